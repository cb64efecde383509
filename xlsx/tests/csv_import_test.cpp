#include "xlsx/csv_import.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.hpp"
#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "model/cell_store.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"
#include "xlsx/huge_pages.hpp"

namespace quorvel::xlsx {
namespace {

using namespace std::string_literals;
using Records = std::vector<std::vector<std::string>>;

Records split_all(std::string_view text, std::uint8_t delimiter = ',', std::uint8_t quote = '"') {
  Records out;
  CsvSplitter splitter(text, delimiter, quote);
  while (splitter.next_record()) {
    out.emplace_back(splitter.fields().begin(), splitter.fields().end());
  }
  return out;
}

// The same, reading the records of bare line ends a run at a time where the splitter can.
Records split_in_runs(std::string_view text, std::uint8_t delimiter = ',', std::uint8_t quote = '"') {
  Records out;
  CsvSplitter splitter(text, delimiter, quote);
  for (;;) {
    const std::size_t blank = splitter.skip_blank_records();
    if (blank != 0) {
      out.insert(out.end(), blank, std::vector<std::string>{""});
      EXPECT_EQ(Records(1, {splitter.fields().begin(), splitter.fields().end()}), Records(1, {""})) << "after a run";
      continue;
    }
    if (!splitter.next_record()) break;
    out.emplace_back(splitter.fields().begin(), splitter.fields().end());
  }
  return out;
}

model::Workbook import(std::string_view bytes, CsvOptions options = {}) {
  auto result = read_csv(bytes, options);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
  return std::move(result).value();
}

const model::Cell* cell_at(const model::Workbook& wb, std::uint32_t row, std::uint32_t col) {
  return model::get_cell(wb.sheets.at(0)->cells, row, col);
}

std::string text_at(const model::Workbook& wb, std::uint32_t row, std::uint32_t col) {
  const model::Cell* cell = cell_at(wb, row, col);
  if (cell == nullptr) return "<none>";
  if (!cell->value.is_text()) return "<not text>";
  return cell->value.as_text();
}

// ---- Encoding ----

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string text;
};

TEST(CsvDecode, ChoosesTheEncodingByItsFirstBytes) {
  const DecodeCase cases[] = {
      {"utf8 unchanged", "h\xC3\xA9llo,\xE2\x82\xAC", "h\xC3\xA9llo,\xE2\x82\xAC"},
      {"utf8 bom dropped", "\xEF\xBB\xBF" "a,b", "a,b"},
      {"bom alone", "\xEF\xBB\xBF", ""},
      {"bom then ill-formed bytes", "\xEF\xBB\xBF" "a\xFF" "b\xC3", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {"bom wins over utf16 look", "\xEF\xBB\xBF\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"utf16le", "\xFF\xFE" "a\0,\0\xE9\0"s, "a,\xC3\xA9"},
      {"utf16be", "\xFE\xFF" "\0a\0,\x20\xAC"s, "a,\xE2\x82\xAC"},
      {"utf16 odd last byte ignored", "\xFF\xFE" "a\0b"s, "a"},
      {"utf16 mark alone", "\xFF\xFE", ""},
      {"utf16 surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
      {"utf16 high surrogate then letter", "\xFF\xFE\x3D\xD8" "a\0"s, "\xEF\xBF\xBD" "a"},
      {"utf16 lone low surrogate", "\xFE\xFF\xDE\x00\x00z"s, "\xEF\xBF\xBDz"},
      {"utf16 high surrogate at the end", "\xFF\xFE" "x\0\x3D\xD8"s, "x\xEF\xBF\xBD"},
      {"utf16 nul kept", "\xFF\xFE\0\0"s, "\0"s},
      {"cp1252 euro", "\x80", "\xE2\x82\xAC"},
      {"cp1252 unassigned keep value", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"cp1252 table end", "\x9F\x9E", "\xC5\xB8\xC5\xBE"},
      {"cp1252 latin-1 range", "caf\xE9 \xFF", "caf\xC3\xA9 \xC3\xBF"},
      // One ill-formed byte sends the whole content through Windows-1252, well-formed pairs included.
      {"cp1252 whole content", "\xC3\xA9\x80", "\xC3\x83\xC2\xA9\xE2\x82\xAC"},
      {"single byte ff", "\xFF", "\xC3\xBF"},
      {"nul bytes are utf8", "a\0b"s, "a\0b"s},
  };
  for (const auto& c : cases) {
    std::string storage;
    EXPECT_EQ(decode_csv_text(c.bytes, storage), c.text) << c.name;
    bool windows_1252 = true;
    std::string again;
    EXPECT_EQ(decode_csv_text(c.bytes, again, windows_1252), c.text) << c.name;
    EXPECT_EQ(windows_1252, std::string_view(c.name).starts_with("cp1252") || std::string_view(c.name) == "single byte ff")
        << c.name;
  }
}

// A large text is checked in pieces cut before the first byte of a character: characters of two,
// three and four bytes across every cut, and one ill-formed sequence at a cut or deep in a late
// piece, give the answer of the text checked whole.
TEST(CsvDecode, LargeTextsCheckedInPiecesAsAWhole) {
  constexpr std::size_t PIECE = 4u << 20;
  // Four-byte, three-byte and two-byte characters and ASCII, in a cycle that shifts against the cuts.
  // Whole cycles up to 5 pieces or just past, made by doubling (the tests are built without
  // optimisation, where appending the cycle a million and a half times took a good share of the test).
  const std::string cycle = "\xF0\x9F\x98\x80,\xE2\x82\xAC\xC3\xA9x\r\n";
  std::string large = cycle;
  while (large.size() < 5 * PIECE) large += large;
  large.resize((5 * PIECE + cycle.size() - 1) / cycle.size() * cycle.size());
  struct Case {
    const char* name;
    std::size_t at;    // where the bytes go (npos: nowhere)
    std::string bytes;
    bool windows_1252;
  };
  const Case cases[] = {
      {"well-formed", std::string::npos, "", false},
      {"lead byte with no continuation at a cut", PIECE - 1, "\xE2,", true},
      {"continuation bytes after a cut run too long", PIECE, "\x80\x80\x80\x80\x80", true},
      {"stray byte deep in the last piece", 4 * PIECE + 12345, "\xFF", true},
      {"truncated character at the end", std::string::npos, "\xF0\x9F", true},
  };
  for (const Case& c : cases) {
    std::string text = large;
    if (c.at != std::string::npos) {
      text.replace(c.at, c.bytes.size(), c.bytes);
    } else {
      text += c.bytes;
    }
    std::string storage;
    bool windows_1252 = !c.windows_1252;
    const std::string_view decoded = decode_csv_text(text, storage, windows_1252);
    EXPECT_EQ(windows_1252, c.windows_1252) << c.name;
    EXPECT_EQ(windows_1252, !core::is_valid_utf8(text)) << c.name;
    if (!c.windows_1252) {
      EXPECT_EQ(decoded.data(), text.data()) << c.name;  // the bytes themselves, no copy
    }
  }
}

// ---- Delimiter detection ----

struct DetectCase {
  const char* name;
  std::string text;
  std::uint8_t expected;
  std::uint8_t quote = 0;
};

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(CsvDetect, PicksTheCandidateOnEveryLine) {
  const DetectCase cases[] = {
      {"empty", "", ','},
      {"semicolons only", "a;b;c\n1;2;3\n", ';'},
      {"tabs only", "a\tb\n1\t2", '\t'},
      {"one comma and one semicolon: comma wins the tie", "a,b;c\n1,2;3\n", ','},
      {"greater smallest count wins", "a;b;c,d\n1;2;3,4\n", ';'},
      {"equal smallest count, greater sum wins", "a;b;c,d\n1;2,3\n", ';'},
      {"title line without delimiter falls back to comma", "Title\na;b\n1;2\n", ','},
      {"quoted semicolons do not count", "\"a;b;c\",x\n\"1;2;3\",y\n", ','},
      {"lf inside quotes continues the line", "\"a\nb\";c\n1;2\n", ';'},
      {"blank and cr-only lines not sampled", "a;b\n\n\r\n1;2\r\n\n", ';'},
      {"last line without lf is sampled", "a;b\n1;2\nzzz", ','},
      {"spaces-only line is sampled", "a;b\n   \n1;2\n", ','},
      {"only twenty lines sampled", repeat("a;b\n", 20) + "zzz\n", ';'},
      {"twentieth line counts", repeat("a;b\n", 19) + "zzz\n", ','},
      {"other quote character", "'a;b',c\n'1;2',d\n", ',', '\''},
      {"semicolon as quote never detected", "a;b\n1;2\n", ',', ';'},
      // The walk stops after 65,536 characters: the line without semicolons is never reached.
      {"character limit", repeat("a;", 32768) + "\nzzz\n", ';'},
      {"limit cuts a long line, which is sampled", "a;b\n" + repeat("x", 70000) + ";\n", ','},
      // The limit counts characters: 40,002 two-byte characters reach the semicolon of line 1.
      {"limit counts characters not bytes", repeat("\xC3\xA9", 40000) + ";\na;b\n", ';'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(int(detect_csv_delimiter(c.text, c.quote)), int(c.expected)) << c.name;
  }
}

// ---- Splitting ----

struct SplitCase {
  const char* name;
  std::string text;
  Records records;
  std::uint8_t delimiter = ',';
  std::uint8_t quote = '"';
};

TEST(CsvSplit, RecordsFieldsAndQuoting) {
  const SplitCase cases[] = {
      {"empty", "", {}},
      {"two records", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"final lf adds no record", "a\n", {{"a"}}},
      {"lone lf is one empty record", "\n", {{""}}},
      {"lf, cr lf and lone cr end records", "a,b\r\nc\rd\ne", {{"a", "b"}, {"c"}, {"d"}, {"e"}}},
      {"blank line in the middle", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
      {"cr cr is two records", "\r\r", {{""}, {""}}},
      {"cr lf blank line", "a\r\n\r\nb", {{"a"}, {""}, {"b"}}},
      {"trailing delimiter", "a,b,", {{"a", "b", ""}}},
      {"delimiters only", ",\n", {{"", ""}}},
      {"quoted delimiter", "\"a,b\",c", {{"a,b", "c"}}},
      {"quoted line ends kept", "\"a\nb\",\"c\r\nd\"\n", {{"a\nb", "c\r\nd"}}},
      {"doubled quote", "\"say \"\"hi\"\"\"", {{"say \"hi\""}}},
      {"quote mid-field is ordinary", "ab\"c\",d", {{"ab\"c\"", "d"}}},
      {"text after closing quote joins", "\"ab\"cd,e", {{"abcd", "e"}}},
      {"quote after closing quote is ordinary", "\"ab\"c\"d\"", {{"abc\"d\""}}},
      {"quoted empty field at the end", "a\n\"\"", {{"a"}, {""}}},
      {"quoted empty field then delimiter", "\"\",x", {{"", "x"}}},
      {"closing quote then cr lf", "\"a\"\r\nb", {{"a"}, {"b"}}},
      {"unclosed quote runs to the end", "\"unclosed,\nx", {{"unclosed,\nx"}}},
      {"unclosed after doubled quote", "\"a\"\"", {{"a\""}}},
      {"fields joined from pieces beside fields in place",
       "\"a\"\"b\",plain,\"c\"\"d\"\"e\",\"q\",x\"y,\"\"\"\"\nz,\"w\"v\"\"",
       {{"a\"b", "plain", "c\"d\"e", "q", "x\"y", "\""}, {"z", "wv\"\""}}},
      {"nul is ordinary", "a\0b,c"s, {{"a\0b"s, "c"}}},
      {"spaces kept", " a , b ", {{" a ", " b "}}},
      {"tab delimiter leaves commas", "a,b\tc", {{"a,b", "c"}}, '\t'},
      {"other quote", "'a,b',\"c", {{"a,b", "\"c"}}, ',', '\''},
      // Two-byte delimiter and quote; a character sharing their lead byte (C2) stays in the field.
      {"non-ascii delimiter and quote", "a\xC2\xA7\xC2\xA9" "b\n\xC2\xA8x\xC2\xA7y\xC2\xA8\xC2\xA8\xC2\xA8\xC2\xA7z",
       {{"a", "\xC2\xA9" "b"}, {"x\xC2\xA7y\xC2\xA8", "z"}}, 0xA7, 0xA8},
      {"cr as delimiter", "a\rb\nc", {{"a", "b"}, {"c"}}, '\r'},
      {"blank lines of every line end", "\n\r\n\r\ra\n\n\r\n,\n\n", {{""}, {""}, {""}, {""}, {"a"}, {""}, {""}, {"", ""}, {""}}},
      {"blank lines then an unclosed quote", "\r\n\n\"x\n\n", {{""}, {""}, {"x\n\n"}}},
      {"cr as delimiter and blank lines", "\r\n\n\ra", {{"", ""}, {""}, {"", "a"}}, '\r'},
      {"lf as quote", "\n\n\r\r", {{""}, {""}}, ',', '\n'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_all(c.text, c.delimiter, c.quote), c.records) << c.name;
    EXPECT_EQ(split_in_runs(c.text, c.delimiter, c.quote), c.records) << c.name << ", in runs";
  }
}

// The quoting rule read one character at a time, for texts with a one-byte delimiter and the
// double quote: what the splitter's readings of whole stretches must agree with.
Records split_by_characters(std::string_view t, char delimiter) {
  Records records;
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  bool has = false;
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '"' && !has && !quoted) {
      quoted = true;
      ++i;
      while (i < t.size()) {
        if (t[i] == '"') {
          if (i + 1 < t.size() && t[i + 1] == '"') {
            field += '"';
            has = true;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += t[i++];
        has = true;
      }
    } else if (c == delimiter) {
      fields.push_back(std::exchange(field, {}));
      quoted = has = false;
      ++i;
    } else if (c == '\n' || c == '\r') {
      fields.push_back(std::exchange(field, {}));
      records.push_back(std::exchange(fields, {}));
      quoted = has = false;
      i += c == '\r' && i + 1 < t.size() && t[i + 1] == '\n' ? 2 : 1;
    } else {
      field += c;
      has = true;
      ++i;
    }
  }
  if (!fields.empty() || has || quoted) {
    fields.push_back(field);
    records.push_back(fields);
  }
  return records;
}

// Texts of every length around the sixteen bytes read at once, quoted fields among plain ones, line
// ends of each kind and ends without one: records and fields as the rule read a character at a time.
TEST(CsvSplit, AgreesWithTheRuleReadACharacterAtATime) {
  const std::string alphabet[] = {"a", "b", ",", ",", ";", "\"", "\r", "\n", "\r\n", " ", "\xC3\xA9", "12345678"};
  std::mt19937 random(123);
  std::vector<std::string> texts = {"", ",", "\"", "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r", "5433012,item 970,1,1,0.5\r\n"};
  for (int k = 0; k < 4000; ++k) {
    std::string text;
    const std::size_t parts = random() % 40;
    for (std::size_t j = 0; j < parts; ++j) {
      // Mostly plain texts, so that whole records go by without a quote.
      std::size_t pick = random() % std::size(alphabet);
      if (alphabet[pick] == "\"" && k % 3 != 0) pick = 0;
      text += alphabet[pick];
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    for (const char delimiter : {',', ';'}) {
      ASSERT_EQ(split_all(text, static_cast<std::uint8_t>(delimiter)), split_by_characters(text, delimiter))
          << "text \"" << text << "\", delimiter " << delimiter;
    }
  }
}

TEST(CsvSplit, TellsARecordWhoseQuoteIsNeverClosed) {
  const struct {
    const char* text;
    std::vector<bool> unclosed;  // per record
  } cases[] = {
      {"a,\"b\"\nc", {false, false}},
      {"a\n\"b,\nc", {false, true}},
      {"\"a\"\"", {true}},
      {"\"a\"\"\"", {false}},
      {"x\"y", {false}},  // a quote inside a field opens nothing
  };
  for (const auto& c : cases) {
    CsvSplitter splitter(c.text, ',', '"');
    std::vector<bool> seen;
    while (splitter.next_record()) seen.push_back(splitter.unclosed_quote());
    EXPECT_EQ(seen, c.unclosed) << c.text;
  }
}

TEST(CsvSplit, FieldsPastTheLastColumnAreConsumedNotKept) {
  // A dropped field holding a quote mid-field must not open quotes and swallow the line end.
  const std::string line = repeat("x,", CsvSplitter::max_kept_fields) + "a\"b\nnext";
  CsvSplitter splitter(line, ',', '"');
  ASSERT_TRUE(splitter.next_record());
  ASSERT_EQ(splitter.fields().size(), CsvSplitter::max_kept_fields);
  EXPECT_EQ(splitter.fields().back(), "x");
  ASSERT_TRUE(splitter.next_record());
  ASSERT_EQ(splitter.fields().size(), 1u);
  EXPECT_EQ(splitter.fields()[0], "next");
  EXPECT_FALSE(splitter.next_record());
}

// Long lines and many records, far past what a quadratic pass could finish.
TEST(CsvSplit, LargeInputsInOnePass) {
  const std::string field = repeat("ab\"\"", 1 << 20);  // 4 MiB quoted, quotes doubled
  const std::string quoted = "\"" + field + "\",tail";
  CsvSplitter one(quoted, ',', '"');
  ASSERT_TRUE(one.next_record());
  ASSERT_EQ(one.fields().size(), 2u);
  EXPECT_EQ(one.fields()[0].size(), 3u << 20);
  EXPECT_EQ(one.fields()[0].substr(0, 6), "ab\"ab\"");
  EXPECT_EQ(one.fields()[1], "tail");

  const std::string wide = repeat(",", 1'000'000) + "\nlast";
  CsvSplitter many(wide, ',', '"');
  ASSERT_TRUE(many.next_record());
  EXPECT_EQ(many.fields().size(), CsvSplitter::max_kept_fields);
  ASSERT_TRUE(many.next_record());
  EXPECT_EQ(many.fields()[0], "last");

  const model::Workbook wb = import(repeat("1,x,2.5\n", 100'000));
  EXPECT_EQ(wb.sheets[0]->cells.len(), 300'000u);
  ASSERT_NE(cell_at(wb, 99'999, 2), nullptr);
  EXPECT_EQ(cell_at(wb, 99'999, 2)->value.as_number(), 2.5);
}

// ---- The import ----

TEST(CsvRead, EmptyContentGivesOneEmptySheet) {
  for (const std::string_view bytes : {std::string_view(""), std::string_view("\xEF\xBB\xBF")}) {
    const model::Workbook wb = import(bytes);
    ASSERT_EQ(wb.sheets.size(), 1u);
    EXPECT_EQ(wb.sheets[0]->name, "Sheet1");
    EXPECT_TRUE(wb.sheets[0]->cells.empty());
    EXPECT_EQ(wb.csv_delimiter, std::optional<std::uint8_t>(','));
    EXPECT_EQ(wb.active_sheet, 0u);
    EXPECT_EQ(wb.styles->styles.size(), 1u);
  }
}

TEST(CsvRead, DelimiterEqualToQuoteIsRefused) {
  struct Case {
    const char* name;
    CsvOptions options;
  };
  const Case cases[] = {
      {"double quote as delimiter", {0, true, '"', 0}},
      {"same explicit pair", {0, true, ';', ';'}},
      // Detection falls back to comma, which is the quote here.
      {"detected comma equals quote", {0, true, 0, ','}},
  };
  for (const auto& c : cases) {
    const auto result = read_csv("a;b\nc\n", c.options);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), (FileError{FileError::Invalid, "the delimiter and quote character must differ"}))
        << c.name;
  }
}

TEST(CsvRead, RecordsTheDelimiterUsed) {
  EXPECT_EQ(import("a;b\n1;2\n").csv_delimiter, std::optional<std::uint8_t>(';'));
  EXPECT_EQ(import("a;b\n", {0, true, '\t', 0}).csv_delimiter, std::optional<std::uint8_t>('\t'));
  // UTF-16 content is detected on its characters.
  const model::Workbook wb = import("\xFF\xFE" "a\0;\0b\0\n\0"s);
  EXPECT_EQ(wb.csv_delimiter, std::optional<std::uint8_t>(';'));
  EXPECT_EQ(text_at(wb, 0, 1), "b");
}

TEST(CsvRead, RowsAndColumnsFollowRecordsAndFields) {
  const model::Workbook wb = import("h1,h2,h3\n\n\"x,\ny\",,z\n\"\"", {0, false, 0, 0});
  EXPECT_EQ(text_at(wb, 0, 0), "h1");
  EXPECT_EQ(text_at(wb, 0, 2), "h3");
  EXPECT_EQ(text_at(wb, 1, 0), "<none>");  // the blank line is an empty row
  EXPECT_EQ(text_at(wb, 2, 0), "x,\ny");
  EXPECT_EQ(text_at(wb, 2, 1), "<none>");  // an empty field makes no cell
  EXPECT_EQ(text_at(wb, 2, 2), "z");
  EXPECT_EQ(wb.sheets[0]->cells.len(), 5u);  // the quoted empty last field stores nothing
  EXPECT_EQ(text_at(import("\x80" "5"), 0, 0), "\xE2\x82\xAC" "5");
}

struct TypedCase {
  std::string field;
  core::Value value;
  std::string format;  // of the cell's style
};

TEST(CsvRead, TypedFieldsGoThroughTypedInput) {
  const double jan2 = *core::date_to_serial(false, 2024, 1, 2);
  const TypedCase cases[] = {
      {"TRUE", core::Value::boolean(true), "General"},
      {"false", core::Value::boolean(false), "General"},
      {"12.5", core::Value::number(12.5), "General"},
      {"-3", core::Value::number(-3), "General"},
      {"50%", core::Value::number(0.5), "0%"},
      {"1,234", core::text_value("1,234"), "General"},  // comma is the delimiter; quoted below
      {"#N/A", core::Value::error(core::ErrorKind::NA), "General"},
      {"=1+2", core::text_value("=1+2"), "General"},
      {"=SUM(A1:A2)", core::text_value("=SUM(A1:A2)"), "General"},
      {"   ", core::text_value("   "), "General"},
      // The apostrophe is data here, not the typed-entry text mark.
      {"'007", core::text_value("'007"), "General"},
      {"'Twas", core::text_value("'Twas"), "General"},
      {"hello", core::text_value("hello"), "General"},
      {"1e999", core::text_value("1e999"), "General"},
  };
  std::string content;
  for (const auto& c : cases) content += (c.field == "1,234" ? "\"1,234\"" : c.field) + "\n";
  content += "1/2/2024\n\"1,234\"";
  const model::Workbook wb = import(content);
  std::uint32_t row = 0;
  for (const auto& c : cases) {
    const model::Cell* cell = cell_at(wb, row++, 0);
    ASSERT_NE(cell, nullptr) << c.field;
    EXPECT_FALSE(cell->formula) << c.field;
    if (c.field == "1,234") continue;  // checked below with its quotes
    EXPECT_EQ(cell->value, c.value) << c.field;
    EXPECT_EQ(model::style_by_id(wb.styles, cell->style).num_fmt_code(), c.format) << c.field;
  }
  const model::Cell* date = cell_at(wb, row, 0);
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->value.as_number(), jan2);
  EXPECT_NE(date->style, 0u);
  EXPECT_NE(model::style_by_id(wb.styles, date->style).num_fmt_code(), "General");
  const model::Cell* thousands = cell_at(wb, row + 1, 0);
  ASSERT_NE(thousands, nullptr);
  EXPECT_EQ(thousands->value, core::Value::number(1234));
}

// Every field is typed as typed input reads it in general, whichever way the reader takes to the
// answer: each field alone on its line, quoted where it must be, on one thread and on several.
TEST(CsvRead, FieldsAreTypedAsTheGeneralReadingTypesThem) {
  const std::string long_digits(400, '7');
  const std::vector<std::string> fields = {
      "0", "-0", "00", "007", "-007", "0.5", "-0.0", "5433012", "-2294629.5647", "136.05", "999999999999999",
      "9999999999999999", "1234567890123456789", long_digits, long_digits + ".5", "0." + long_digits, "1.", ".5",
      "-.5", "+1", "+0.5", "--1", "1-", "-", ".", "1.2.3", "1e5", "1E-5", "-1e5", "1e309", "-1e309", "1e-400",
      "1,234", "1,234.5", "12,34", "1 234", "50%", "-7.5%", "%", "$1", "$1,234.50", "-$5", "($5)", "(1)", "()",
      "\xE2\x82\xAC" "5", "5\xE2\x82\xAC", "1/2", "5 1/2", "2017-04-17", "2017-4-7", "2017-02-30", "1900-02-29",
      "1899-12-31", "2024-10-03 21:50:10", "2024-10-03 21:50", "2024-10-03 25:00", "2017-04-17 23:60",
      "1/2/2024", "Mar 5, 2020", "jan-20", "5-Jan", "12:30", "12:30:45", "25:00", "1:30 pm", "12:30:45.5",
      "TRUE", "true", "False", "fAlSe", " true", "true ", "truex", "t", "f", "#N/A", "#DIV/0!", "#n/a", "#",
      "item 970", "item", "Voti", "Zebra", "cat-17", "ok", "x1", "q", "Q1 2020", "Jan", "may", "October",
      "day", "sun", "\xC3\x87" "asazeze", "\xE6\x9D\xB1\xE4\xBA\xAC", "caf\xC3\xA9", "  ", " 5", "5 ", " padded ",
      "\t7", "7\t", "\xC2\xA0" "1", "1\xC2\xA0", "'007", "'", "said \"so\"", "\"", "a\nb", "a\r\nb", "1\r", "\r",
      "=1+2", "-abc", "inf", "nan", "-inf", "0x1F", "1_000", "\xEF\xBC\x91",
  };
  std::string content;
  for (const std::string& field : fields) {
    const bool quoted = field.find_first_of(",\"\r\n") != std::string::npos;
    if (!quoted) {
      content += field;
    } else {
      content += '"';
      for (const char c : field) content += c == '"' ? std::string("\"\"") : std::string(1, c);
      content += '"';
    }
    content += "\r\n";
  }
  for (const bool date1904 : {false, true}) {
    for (const unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(std::string(date1904 ? "1904" : "1900") + ", threads " + std::to_string(threads));
      CsvOptions options;
      options.date_system = date1904 ? 1 : 0;
      options.threads = threads;
      const model::Workbook wb = import(content, options);
      for (std::uint32_t row = 0; row < fields.size(); ++row) {
        const std::string& field = fields[row];
        SCOPED_TRACE("field \"" + field + "\"");
        const model::Cell* cell = cell_at(wb, row, 0);
        ASSERT_NE(cell, nullptr);
        // A leading apostrophe is data in a file: the field is its text.
        const core::ParsedInput general =
            field.front() == '\'' ? core::ParsedInput{core::text_value(field), std::nullopt}
                                  : core::parse_input_general(field, date1904);
        ASSERT_EQ(cell->value.type(), general.value.type());
        if (general.value.is_number()) {
          EXPECT_EQ(std::bit_cast<std::uint64_t>(cell->value.as_number()),
                    std::bit_cast<std::uint64_t>(general.value.as_number()));
        } else {
          EXPECT_EQ(cell->value, general.value);
        }
        EXPECT_EQ(model::style_by_id(wb.styles, cell->style).num_fmt_code(),
                  general.implied_format ? std::string(*general.implied_format) : std::string("General"));
      }
    }
  }
}

TEST(CsvRead, UntypedFieldsStayText) {
  const model::Workbook wb = import("TRUE,12,50%,=A1", {0, false, 0, 0});
  for (std::uint32_t col = 0; col < 4; ++col) {
    const model::Cell* cell = cell_at(wb, 0, col);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->value.is_text());
    EXPECT_EQ(cell->style, 0u);
  }
  EXPECT_EQ(text_at(wb, 0, 2), "50%");
}

TEST(CsvRead, RepeatedShortTextsAreStoredOnce) {
  const std::string long_text(80, 'w');
  struct Case {
    const char* name;
    CsvOptions options;
  };
  const Case cases[] = {{"typed", {}}, {"untyped", {0, false, 0, 0}}};
  for (const auto& c : cases) {
    const model::Workbook wb = import("open,cat-7," + long_text + "\nopen,cat-7," + long_text + "\n", c.options);
    for (std::uint32_t col = 0; col < 3; ++col) {
      ASSERT_NE(cell_at(wb, 1, col), nullptr) << c.name;
      EXPECT_EQ(cell_at(wb, 1, col)->value, cell_at(wb, 0, col)->value) << c.name << " column " << col;
    }
    EXPECT_EQ(cell_at(wb, 0, 0)->value.shared_text(), cell_at(wb, 1, 0)->value.shared_text()) << c.name;
    EXPECT_EQ(cell_at(wb, 0, 1)->value.shared_text(), cell_at(wb, 1, 1)->value.shared_text()) << c.name;
    EXPECT_EQ(text_at(wb, 1, 2), long_text) << c.name;
  }

  // A file of many megabytes (its cells stored on large pages where the system has them) reads
  // the same cells, the last one included.
  const std::string line = "7,open," + std::string(4000, 'z') + "\n";
  const std::size_t rows = (HUGE_PAGE_INPUT / line.size()) + 1;
  const model::Workbook big = import(repeat(line, rows));
  EXPECT_EQ(big.sheets[0]->cells.len(), 3 * rows);
  ASSERT_NE(cell_at(big, std::uint32_t(rows - 1), 0), nullptr);
  EXPECT_EQ(cell_at(big, std::uint32_t(rows - 1), 0)->value.as_number(), 7.0);
  EXPECT_EQ(text_at(big, std::uint32_t(rows - 1), 1), "open");
  EXPECT_EQ(text_at(big, std::uint32_t(rows - 1), 2), std::string(4000, 'z'));
}

TEST(CsvRead, RepeatedTextsShareOnlyEqualTexts) {
  // Pairs of texts that agree in their first bytes, their length or their hash's low bits: each
  // reads back as itself, and only a text met again shares the first one's storage.
  const std::string head(15, 'h');
  const std::string sixty_four(64, 's');
  const std::pair<std::string, std::string> pairs[] = {
      {head + "X", head + "Y"},
      {head, head + "h"},
      {"abc", "abd"},
      {"a", "b"},
      {"ab", "ba"},
      {"wxyz", "wxyZ"},
      {std::string(7, 'q') + "1", std::string(7, 'q') + "2"},
      {head + std::string(20, 'l') + "1", head + std::string(20, 'l') + "2"},
      {sixty_four, sixty_four.substr(1) + "t"},
      {sixty_four + "u", sixty_four + "v"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA8"},
  };
  std::string first, second;
  for (const auto& [a, b] : pairs) {
    first += (first.empty() ? "" : ",") + a;
    second += (second.empty() ? "" : ",") + b;
  }
  for (const CsvOptions& options : {CsvOptions{}, CsvOptions{0, false, 0, 0}}) {
    const model::Workbook wb = import(first + "\n" + second + "\n" + first + "\n", options);
    for (std::uint32_t col = 0; col < std::size(pairs); ++col) {
      SCOPED_TRACE("column " + std::to_string(col));
      EXPECT_EQ(text_at(wb, 0, col), pairs[col].first);
      EXPECT_EQ(text_at(wb, 1, col), pairs[col].second);
      EXPECT_EQ(text_at(wb, 2, col), pairs[col].first);
      EXPECT_NE(cell_at(wb, 0, col)->value.shared_text(), cell_at(wb, 1, col)->value.shared_text());
      if (pairs[col].first.size() <= MAX_REPEATED_TEXT_BYTES) {
        EXPECT_EQ(cell_at(wb, 0, col)->value.shared_text(), cell_at(wb, 2, col)->value.shared_text());
      }
    }
  }
}

// Texts of every length a key holds whole and a little past it, each differing from the other in
// one byte: each reads back as itself, and each met again shares the storage of the first.
TEST(CsvRead, RepeatedTextsOfEveryShortLengthShareOnlyEqualTexts) {
  std::vector<std::string> texts;
  for (std::size_t length = 1; length <= 18; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string text(length, 'k');
      text[at] = 'K';
      texts.push_back(text);
    }
  }
  std::string line;
  for (const std::string& text : texts) line += (line.empty() ? "" : ",") + text;
  const model::Workbook wb = import(line + "\n" + line + "\n");
  for (std::uint32_t col = 0; col < texts.size(); ++col) {
    SCOPED_TRACE(texts[col]);
    EXPECT_EQ(text_at(wb, 0, col), texts[col]);
    EXPECT_EQ(text_at(wb, 1, col), texts[col]);
    EXPECT_EQ(cell_at(wb, 0, col)->value.shared_text(), cell_at(wb, 1, col)->value.shared_text());
  }
}

TEST(CsvRead, OneStylePerNumberFormat) {
  const model::Workbook wb = import("50%,25%,1/2/2024\n10%,3/4/2024,7\n");
  const std::uint32_t percent = cell_at(wb, 0, 0)->style;
  EXPECT_NE(percent, 0u);
  EXPECT_EQ(cell_at(wb, 0, 1)->style, percent);
  EXPECT_EQ(cell_at(wb, 1, 0)->style, percent);
  EXPECT_EQ(cell_at(wb, 0, 2)->style, cell_at(wb, 1, 1)->style);
  EXPECT_NE(cell_at(wb, 0, 2)->style, percent);
  EXPECT_EQ(cell_at(wb, 1, 2)->style, 0u);
  EXPECT_EQ(wb.styles->styles.size(), 3u);  // the default and one per distinct format code
}

TEST(CsvRead, DateSystemReachesParsingAndWorkbook) {
  const model::Workbook wb1900 = import("1/2/2024");
  const model::Workbook wb1904 = import("1/2/2024", {1, true, 0, 0});
  EXPECT_EQ(wb1900.date_system, model::DateSystem::D1900);
  EXPECT_EQ(wb1904.date_system, model::DateSystem::D1904);
  EXPECT_EQ(cell_at(wb1900, 0, 0)->value.as_number() - cell_at(wb1904, 0, 0)->value.as_number(), 1462);
}

TEST(CsvRead, GridLimitsDropTheExcessSilently) {
  // 16,385 fields: the last is beyond the last column.
  const model::Workbook wide = import(repeat("x,", 16384) + "y");
  EXPECT_EQ(wide.sheets[0]->cells.len(), 16384u);
  EXPECT_EQ(text_at(wide, 0, 16383), "x");

  // 1,048,577 records: the last is beyond the last row; the workbook is still returned.
  const model::Workbook tall = import(repeat("\n", 1'048'575) + "a\nb\n");
  EXPECT_EQ(tall.sheets[0]->cells.len(), 1u);
  EXPECT_EQ(text_at(tall, 1'048'575, 0), "a");
}

// ---- Reading on several threads ----

// The two imports hold the same cells (values to the bit, styles), styles and notices.
// The text read on `threads` threads gives the workbook and notices `a` and `dropped_one` of its read
// on one thread (made once for every thread count); `dropped_many` is what the threads noticed.
void expect_same_import(const core::Result<model::Workbook, FileError>& a, const CsvDropped& dropped_one,
                        std::string_view bytes, unsigned threads, CsvDropped& dropped_many) {
  CsvOptions many;
  many.threads = threads;
  auto b = read_csv(bytes, many, dropped_many);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->csv_delimiter, b->csv_delimiter);
  const model::StyleTable& styles_a = a->styles;
  const model::StyleTable& styles_b = b->styles;
  ASSERT_EQ(styles_a.styles.size(), styles_b.styles.size());
  for (std::size_t k = 0; k < styles_a.styles.size(); ++k) {
    EXPECT_EQ(styles_a.styles[k].num_fmt_code(), styles_b.styles[k].num_fmt_code()) << "style " << k;
  }
  const model::CellStore& cells_a = a->sheets[0]->cells;
  const model::CellStore& cells_b = b->sheets[0]->cells;
  ASSERT_EQ(cells_a.len(), cells_b.len());
  auto it = model::all_cells(cells_b).begin();
  std::size_t differences = 0;
  for (const model::CellEntry x : model::all_cells(cells_a)) {
    const model::CellEntry y = *it++;
    const bool same = x.row == y.row && x.col == y.col && x.cell.style == y.cell.style &&
                      x.cell.value.type() == y.cell.value.type() &&
                      (!x.cell.value.is_number() ? x.cell.value == y.cell.value
                                                 : std::bit_cast<std::uint64_t>(x.cell.value.as_number()) ==
                                                       std::bit_cast<std::uint64_t>(y.cell.value.as_number()));
    if (!same && ++differences <= 5) ADD_FAILURE() << "cell " << x.row << "," << x.col << " vs " << y.row << "," << y.col;
  }
  EXPECT_EQ(differences, 0u);
  EXPECT_EQ(dropped_one.rows, dropped_many.rows);
  EXPECT_EQ(dropped_one.fields, dropped_many.fields);
  EXPECT_EQ(dropped_one.windows_1252, dropped_many.windows_1252);
  EXPECT_EQ(dropped_one.unclosed_quote_at, dropped_many.unclosed_quote_at);
}

// Lines of typed fields; from `formats_from` on, a percentage comes before the date on each line, so
// a piece read alone meets the two formats in the other order.
std::string typed_lines(std::size_t count, std::size_t formats_from, std::string_view end = "\n") {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += std::to_string(i) + ",\"Lee, \"\"J\"\"\"," + (i >= formats_from ? std::to_string(i % 90) + "%" : "x") +
           ",2017-04-" + std::to_string(1 + i % 28) + ",-" + std::to_string(i % 977) + ".25,cat-" +
           std::to_string(i % 13) + ",2024-10-03 21:" + std::to_string(i % 60) + ":07,TRUE,'7" + std::string(end);
  }
  return out;
}

TEST(CsvRead, TextsReadOnThreadsAsOnOne) {
  const std::string quoted_lines = "\"" + repeat("a\nb,c\r\n", 3'000) + "\"";
  const std::string wide = repeat("x,", 16'400) + "y\n";
  const std::string unquoted = repeat("5,x,2017-04-17,7%\n", 2'000);
  const std::string full = repeat("\n", 1'048'575) + "1\n";  // every row of the grid
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"typed lines", typed_lines(3'000, 1'000'000)},
      {"formats met in another order later", typed_lines(3'000, 1'500)},
      {"line ends CR LF", typed_lines(3'000, 2'000, "\r\n")},
      {"no line end at the end", typed_lines(3'000, 0) + "1,2"},
      {"a quoted field across pieces at the start", quoted_lines + "\n" + typed_lines(1'000, 500)},
      {"a quoted field across pieces later", typed_lines(2'000, 0) + quoted_lines + ",z\n" + typed_lines(1'000, 0)},
      {"a quote never closed", typed_lines(2'000, 1'000) + "1,\"open\n" + unquoted},
      {"fields past the last column", typed_lines(2'000, 0) + wide + typed_lines(2'000, 0)},
      {"records past the last row holding nothing", full + "\n,,\n" + repeat("\n", 50'000)},
      {"records past the last row, then text", full + repeat("\n", 50'000) + ",x\n"},
      {"records past the last row, then a quoted field", full + "\n" + quoted_lines + "\n"},
      {"a format met only past the last row", typed_lines(10, 5) + full + "5%\n7.5%\n" + repeat("\n", 50'000)},
      {"not UTF-8", typed_lines(3'000, 0) + "caf\xE9\n"},
      {"one line", "1,2,3"},
      {"empty", ""},
      {"a quote never closed in the first piece", "1,\"open\n" + typed_lines(3'000, 0) + quoted_lines},
  };
  // What eight threads noticed in each text.
  std::vector<std::optional<CsvDropped>> on_eight(std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    CsvOptions one;
    one.threads = 1;
    CsvDropped dropped_one;
    const auto a = read_csv(c.bytes, one, dropped_one);
    for (const unsigned threads : {2u, 3u, 8u, 16u}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      CsvDropped dropped_many;
      expect_same_import(a, dropped_one, c.bytes, threads, dropped_many);
      if (threads == 8 && a.ok()) on_eight[k] = dropped_many;
    }
  }
  // The notices come out as they should, not only alike.
  for (const std::size_t k : {6, 7, 8, 9, 10}) ASSERT_TRUE(on_eight[k]) << cases[k].name;
  EXPECT_EQ(on_eight[6]->unclosed_quote_at, std::make_optional(std::pair<std::uint32_t, std::uint32_t>(2'000, 1)));
  EXPECT_TRUE(on_eight[7]->fields);
  EXPECT_FALSE(on_eight[8]->rows);
  EXPECT_TRUE(on_eight[9]->rows);
  EXPECT_TRUE(on_eight[10]->rows);
}

// An import says whether a field may hold a line feed: always when a text read holds one, and not
// for texts without, quoted or not, on one thread or several.
TEST(CsvRead, SaysWhetherAFieldMayHoldALineFeed) {
  const std::string quoted_lines = "\"" + repeat("a\nb,c\r\n", 3'000) + "\"";
  const struct {
    const char* name;
    std::string bytes;
    bool line_feeds;
  } cases[] = {
      {"typed lines with quoted fields", typed_lines(3'000, 1'000), false},
      {"line ends CR LF", typed_lines(3'000, 2'000, "\r\n"), false},
      {"a carriage return alone in quotes", "1,\"a\rb\"\n2,3\n", false},
      {"a line feed in quotes", "1,\"a\nb\"\n2,3\n", true},
      {"a line break in quotes at the end", "1,\"a\r\n\"", true},
      {"a quoted field across pieces later", typed_lines(2'000, 0) + quoted_lines + ",z\n" + typed_lines(1'000, 0), true},
      {"a quote never closed", typed_lines(2'000, 1'000) + "1,\"open\n" + typed_lines(10, 0), true},
      {"one line", "1,2,3", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    for (const unsigned threads : {1u, 2u, 8u}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      CsvOptions options;
      options.threads = threads;
      CsvDropped dropped;
      const auto read = read_csv(c.bytes, options, dropped);
      ASSERT_TRUE(read.ok());
      bool held = false;
      for (const model::CellEntry e : model::all_cells(read->sheets[0]->cells)) {
        held = held || (e.cell.value.is_text() && e.cell.value.as_text().find('\n') != std::string::npos);
      }
      EXPECT_EQ(held, c.line_feeds);
      EXPECT_EQ(dropped.line_feeds, c.line_feeds);
    }
  }
}

// A large text is read on threads of its own accord, into the same workbook.
TEST(CsvRead, LargeTextsReadOnThreadsAsOnOne) {
  const std::string bytes = typed_lines(80'000, 40'000);
  ASSERT_GE(bytes.size(), std::size_t(4) << 20);
  CsvOptions one;
  one.threads = 1;
  auto a = read_csv(bytes, one);
  auto b = read_csv(bytes, CsvOptions{});
  ASSERT_TRUE(a.ok() && b.ok());
  ASSERT_EQ(a->sheets[0]->cells.len(), b->sheets[0]->cells.len());
  ASSERT_EQ(a->styles.get().styles.size(), b->styles.get().styles.size());
  auto it = model::all_cells(b->sheets[0]->cells).begin();
  for (const model::CellEntry x : model::all_cells(a->sheets[0]->cells)) {
    const model::CellEntry y = *it++;
    ASSERT_TRUE(x.row == y.row && x.col == y.col && x.cell.style == y.cell.style && x.cell.value == y.cell.value)
        << x.row << "," << x.col;
  }
}

// ---- Styles with a number format ----

TEST(CsvStyle, StyleWithNumberFormatCopiesTheBaseAndInternsOnce) {
  model::StyleTable table = model::default_style_table();
  model::Style bold = model::default_style();
  bold.font.bold = true;
  const std::uint32_t bold_id = model::intern_style(table, bold);

  const std::uint32_t pct = style_with_number_format(table, 0, "0%");
  EXPECT_EQ(pct, 2u);
  EXPECT_EQ(style_with_number_format(table, 0, "0%"), pct);
  EXPECT_FALSE(model::style_by_id(table, pct).font.bold);
  EXPECT_EQ(model::style_by_id(table, pct).num_fmt_code(), "0%");

  const std::uint32_t bold_pct = style_with_number_format(table, bold_id, "0%");
  EXPECT_NE(bold_pct, pct);
  EXPECT_TRUE(model::style_by_id(table, bold_pct).font.bold);

  // A base past the end stands for the first style; "General" on it is the first style itself.
  EXPECT_EQ(style_with_number_format(table, 99, "0%"), pct);
  EXPECT_EQ(style_with_number_format(table, 99, "General"), 0u);

  model::StyleTable empty;
  empty.styles.clear();
  const std::uint32_t id = style_with_number_format(empty, 0, "0.00");
  EXPECT_EQ(id, 0u);
  ASSERT_EQ(empty.styles.size(), 1u);
  EXPECT_EQ(empty.styles[0].font, model::builtin_default_style().font);
  EXPECT_EQ(empty.styles[0].num_fmt_code(), "0.00");
}

}  // namespace
}  // namespace quorvel::xlsx
