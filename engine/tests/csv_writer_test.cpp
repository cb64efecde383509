#include "engine/cmd/file/csv_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <map>
#include <random>
#include <utility>
#include <vector>
#include <string>

#include "core/cell_ref.hpp"
#include "display/display_text.hpp"
#include "model/sheet_access.hpp"
#include "numfmt/format_code.hpp"
#include "numfmt/render.hpp"

namespace quorvel::engine::csv_writer_test {
namespace {

// A one-sheet workbook that tests fill cell by cell.
struct Book {
  model::Workbook workbook = model::new_workbook();

  model::Sheet& sheet() { return *model::sheet_mut(workbook, 0); }
  std::uint32_t style(std::string_view code) {
    model::Style s = model::default_style();
    s.set_num_fmt(code);
    return model::intern_style(workbook.styles.mut(), s);
  }
  void put(std::string_view a1, core::Value value, std::uint32_t style = 0) {
    const auto at = core::parse_cell_ref(a1);
    ASSERT_TRUE(at) << a1;
    model::set_cell(sheet(), at->row, at->col, model::Cell{std::move(value), nullptr, style});
  }
  std::string csv(std::uint8_t delimiter = ',', std::uint64_t cap = DELIMITED_TEXT_CAP) {
    auto text = write_delimited_text(*workbook.sheets[0], delimiter, cap, workbook);
    EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error().message);
    return text.ok() ? *text : std::string("<error>");
  }
};

core::Value num(double x) { return core::Value::number(x); }
core::Value text(std::string_view t) { return core::text_value(t); }

TEST(ShortestPlainNumber, FewestDigitsThatReadBackWithoutExponent) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {3, "3"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1000000000000000000000"},
      {1.5e-7, "0.00000015"},
      {-2.5, "-2.5"},
      {-0.0, "-0"},
      {1234.5, "1234.5"},
      {123456789012345680.0, "123456789012345680"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortest_plain_number(c.x), c.text) << c.x;
  // The longest forms still fit.
  EXPECT_EQ(shortest_plain_number(1.7976931348623157e308).size(), 309u);
  EXPECT_EQ(std::strtod(shortest_plain_number(4.9406564584124654e-324).c_str(), nullptr), 4.9406564584124654e-324);
}

TEST(DelimitedText, EmptySheetIsEmptyText) {
  Book b;
  EXPECT_EQ(b.csv(), "");
}

TEST(DelimitedText, StartsAtTheUsedRangeAndEndsEveryRecordWithCrLf) {
  Book b;
  b.put("C3", num(1));
  b.put("E3", text("x"));
  b.put("D5", num(2));
  EXPECT_EQ(b.csv(), "1,,x\r\n,,\r\n,2,\r\n");
  // An empty cell with a style of its own widens the rectangle.
  b.put("F6", core::Value(), b.style("0.00"));
  EXPECT_EQ(b.csv(), "1,,x,\r\n,,,\r\n,2,,\r\n,,,\r\n");
}

// Long runs of positions without a stored cell, wider than the writer's block, between cells and
// across whole rows, under a row style: only separators, of one byte or two.
TEST(DelimitedText, PositionsWithoutCellsAreOnlySeparators) {
  Book b;
  b.put("A1", num(1));
  model::set_cell(b.sheet(), 0, 1300, model::Cell{text("x"), nullptr, 0});
  model::set_cell(b.sheet(), 2, 700, model::Cell{num(2.5), nullptr, 0});
  model::LineInfo row;
  row.style = b.style("0.00");
  b.sheet().rows.insert_or_assign(1, row);
  const struct {
    std::uint8_t delimiter;
    std::string separator;
  } cases[] = {{',', ","}, {'\t', "\t"}, {0xA7, "\xC2\xA7"}};
  for (const auto& c : cases) {
    const auto run = [&c](std::size_t n) {
      std::string out;
      for (std::size_t i = 0; i < n; ++i) out += c.separator;
      return out;
    };
    const std::string expected =
        "1" + run(1300) + "x\r\n" + run(1300) + "\r\n" + run(700) + "2.5" + run(600) + "\r\n";
    EXPECT_TRUE(b.csv(c.delimiter) == expected) << "delimiter " << int(c.delimiter);
  }
}

TEST(DelimitedText, QuotesOnlyWhenTheFieldNeedsIt) {
  const struct {
    const char* field;
    std::uint8_t delimiter;
    const char* written;
  } cases[] = {
      {"a,b", ',', "\"a,b\""},
      {"a,b", '\t', "a,b"},
      {"a\tb", ',', "a\tb"},
      {"a\tb", '\t', "\"a\tb\""},
      {"say \"hi\" now", ',', "\"say \"\"hi\"\" now\""},
      {"two\nlines", ',', "\"two\nlines\""},
      {"cr\rhere", ',', "\"cr\rhere\""},
      {"  padded  ", ',', "  padded  "},
      {"=1+2", ',', "=1+2"},
      {"-5 apples", ',', "-5 apples"},
      {"a;b", ';', "\"a;b\""},
  };
  for (const auto& c : cases) {
    Book b;
    b.put("A1", text(c.field));
    EXPECT_EQ(b.csv(c.delimiter), std::string(c.written) + "\r\n") << c.field;
  }
  Book twelve;  // 12 characters with two quotes: 16 written
  twelve.put("A1", text("ab\"cdefgh\"ij"));
  EXPECT_EQ(twelve.csv().size(), 16u + 2u);
}

TEST(DelimitedText, GeneralNumbersAtFullPrecisionOthersAsDisplayed) {
  Book b;
  const std::uint32_t grouped = b.style("#,##0");
  const std::uint32_t date = b.style("yyyy-mm-dd");
  const std::uint32_t lower = b.style("general");
  b.put("A1", num(1234.5));
  b.put("B1", num(1234), grouped);
  b.put("C1", num(45000));
  b.put("D1", num(45000), date);
  b.put("E1", num(0.1 + 0.2), lower);
  b.put("F1", core::Value::boolean(true));
  b.put("G1", core::Value::error(core::ErrorKind::Div0));
  b.put("H1", num(2.0 / 3.0));
  EXPECT_EQ(b.csv(), "1234.5,\"1,234\",45000,2023-03-15,0.30000000000000004,TRUE,#DIV/0!,0.6666666666666666\r\n");
  EXPECT_EQ(b.csv('\t'),
            "1234.5\t1,234\t45000\t2023-03-15\t0.30000000000000004\tTRUE\t#DIV/0!\t0.6666666666666666\r\n");
}

// What a field is by the general path: General numbers as shortest_plain_number writes them, every
// other value as the display shows it, quoted when it holds the delimiter, a quote or a line break.
std::string general_field(const model::Workbook& workbook, const core::Value& value, std::string_view code) {
  std::string shown;
  if (value.is_number() && std::isfinite(value.as_number()) && code == "General") {
    shown = shortest_plain_number(value.as_number());
  } else {
    shown = display::format_number_with(value, *display::lookup_number_format(code), workbook.date1904());
  }
  if (shown.find_first_of(",\"\r\n") == std::string::npos) return shown;
  std::string quoted = "\"";
  for (const char ch : shown) {
    quoted += ch;
    if (ch == '"') quoted += '"';
  }
  return quoted + "\"";
}

// Numbers where a short form is easy to get wrong: whole numbers at the limits of exactness, few
// decimals and their neighbours, the edges of binades, huge and tiny magnitudes, negative zero.
std::vector<double> awkward_numbers() {
  std::vector<double> xs = {0.0, -0.0, 1, -1, 0.1, 0.5, 0.3, 0.07, 0.1 + 0.2, 2.0 / 3.0, 123456.789, 1e-5, 1.5e-7,
                            1e-22, 1e15 + 0.3, 9.999999999999999e14, 1.0000000000000002, 4503599627370495.5,
                            1125899906842623.75, 1125899906842624.0, 1125899906842625.0, 9007199254740992.0,
                            9007199254740994.0, 1e21, 1e22, 1e23, 1.7976931348623157e308, 2.2250738585072014e-308,
                            4.9406564584124654e-324, 15989.1481, 136.05, 893909.2687, 0.000123, 99.995, 0.995};
  for (int e = -40; e <= 53; ++e) {
    const double p = std::ldexp(1.0, e);
    xs.insert(xs.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), -p});
  }
  std::mt19937_64 rng(54);
  for (int i = 0; i < 20'000; ++i) {
    // A decimal of up to 17 digits with 0 to 17 places, and the doubles either side of it.
    const std::uint64_t digits = rng() % 100'000'000'000'000'000ULL >> (rng() % 57);
    const double x = static_cast<double>(digits) / std::pow(10.0, static_cast<double>(rng() % 18));
    xs.insert(xs.end(), {x, std::nextafter(x, 0.0), std::nextafter(x, 1e300), -x});
    // Any finite double.
    double bits_as;
    const std::uint64_t bits = rng();
    std::memcpy(&bits_as, &bits, sizeof bits_as);
    if (std::isfinite(bits_as)) xs.push_back(bits_as);
  }
  return xs;
}

TEST(DelimitedText, EveryFieldIsTheTextOfTheGeneralPath) {
  const char* codes[] = {"General", "0.00", "#,##0", "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", "d mmm yy h:mm AM/PM",
                         "[h]:mm:ss.00", "0.00E+00", "@", "dddd, mmmm d", "\"at\" h:mm"};
  const char* texts[] = {"plain", "a,b", "say \"hi\"", "two\nlines", "cr\r", "", " spaced ", "東京", "\"", ",", "x\r\ny"};
  const std::vector<double> numbers = awkward_numbers();
  for (const bool date1904 : {false, true}) {
    Book b;
    if (date1904) b.workbook.date_system = model::DateSystem::D1904;
    std::vector<std::uint32_t> styles;
    for (const char* code : codes) styles.push_back(b.style(code));
    std::string expected;
    std::uint32_t row = 0;
    auto add = [&](const core::Value& value, std::size_t code) {
      model::set_cell(b.sheet(), row++, 0, model::Cell{value, nullptr, styles[code]});
      expected += general_field(b.workbook, value, codes[code]) + "\r\n";
    };
    for (std::size_t i = 0; i < numbers.size(); ++i) add(num(numbers[i]), i % 5 == 0 ? i / 5 % std::size(codes) : 0);
    // Dates and times again and again, as a column of them repeats days.
    std::mt19937 rng(7);
    for (int i = 0; i < 5'000; ++i) add(num(30'000 + rng() % 300 + (i % 3 == 0 ? (rng() % 86'400) / 86'400.0 : 0)), 3 + i % 5);
    for (std::size_t i = 0; i < 300; ++i) add(text(texts[i % std::size(texts)]), i % std::size(codes));
    for (std::size_t i = 0; i < 40; ++i) add(core::Value::boolean(i % 2 == 0), i % std::size(codes));
    for (std::size_t i = 0; i < 40; ++i) add(core::Value::error(core::ErrorKind::Div0), i % std::size(codes));
    const std::string written = b.csv();
    if (written == expected) continue;
    // The first record that differs.
    std::size_t at = 0;
    while (at < std::min(written.size(), expected.size()) && written[at] == expected[at]) ++at;
    const std::size_t from = expected.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t start = from == std::string::npos ? 0 : from + 1;
    ADD_FAILURE() << "date1904 " << date1904 << ": written " << written.substr(start, 40) << " expected "
                  << expected.substr(start, 40);
  }
}

TEST(DelimitedText, ARowStyleFormatsCellsItHolds) {
  Book b;
  model::LineInfo row;
  row.style = b.style("0.00");
  b.sheet().rows.insert_or_assign(0, row);
  b.put("A1", num(1.5), *row.style);
  b.put("B1", num(2.25));  // its own style 0 wins over the row's
  EXPECT_EQ(b.csv(), "1.50,2.25\r\n");
}

TEST(DelimitedText, HighDelimiterByteIsWrittenAsUtf8) {
  Book b;
  b.put("A1", num(1));
  b.put("B1", text("x\xC2\xA7y"));
  EXPECT_EQ(b.csv(0xA7), "1\xC2\xA7\"x\xC2\xA7y\"\r\n");
  EXPECT_EQ(b.csv(0), "1,x\xC2\xA7y\r\n");
}

TEST(DelimitedText, RefusesTextOverTheCap) {
  Book huge;  // 1,048,576 rows by 600 columns: at least 601 bytes a row
  huge.put("A1", num(1));
  huge.put("WB1048576", num(1));
  auto refused = write_delimited_text(*huge.workbook.sheets[0], ',', DELIMITED_TEXT_CAP, huge.workbook);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, xlsx::FileError::TooLarge);
  EXPECT_EQ(refused.error().message,
            "the CSV would be at least 601 MiB (1048576 rows by 600 columns), over the limit of 512 MiB; export a "
            "smaller range");

  Book b;
  for (int r = 1; r <= 3; ++r) b.put("A" + std::to_string(r), text(std::string(1'048'576, 'x')));
  // Exactly the cap passes; one byte less stops after the record that passed it.
  const std::uint64_t exact = 3 * (1'048'576 + 2);
  auto fits = write_delimited_text(*b.workbook.sheets[0], ',', exact, b.workbook);
  ASSERT_TRUE(fits.ok());
  EXPECT_EQ(fits->size(), exact);
  auto over = write_delimited_text(*b.workbook.sheets[0], ',', 2 * 1'048'576, b.workbook);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message,
            "the CSV would be more than 2 MiB (stopped at row 2), over the limit of 2 MiB; export a smaller range");
}

// Fields quoted by the rule itself, one byte at a time: the writer tests eight bytes at a time and
// gathers fields in blocks, and must write exactly this.
std::string quoted_by_rule(std::string_view field, std::string_view separator) {
  const bool quote = field.find_first_of("\"\r\n") != std::string_view::npos ||
                     field.find(separator) != std::string_view::npos;
  if (!quote) return std::string(field);
  std::string out = "\"";
  for (const char c : field) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  return out + "\"";
}

TEST(DelimitedText, RandomFieldsAreWrittenAsTheQuotingRuleSays) {
  std::mt19937 random(7);
  static const char alphabet[] = {'a', 'b', ' ', ',', ';', '\t', '"', '\r', '\n', '\xC2', '\xA7', 'x'};
  for (const std::uint8_t delimiter : {std::uint8_t(','), std::uint8_t(';'), std::uint8_t('\t'), std::uint8_t(0xA7)}) {
    const std::string separator = delimiter < 0x80 ? std::string(1, char(delimiter)) : std::string("\xC2\xA7");
    Book b;
    std::string expected;
    for (int r = 1; r <= 300; ++r) {
      for (int c = 0; c < 4; ++c) {
        // Mostly short fields, some longer than a word, a few longer than the writer's block.
        const std::size_t length = r % 97 == 0 && c == 0 ? 40'000 + random() % 50'000 : random() % 30;
        std::string field(length, 'x');
        for (char& ch : field) {
          ch = random() % 4 == 0 ? alphabet[random() % sizeof alphabet] : char('a' + random() % 26);
        }
        if (c != 0) expected += separator;
        if (field.empty()) continue;
        b.put(std::string(1, char('A' + c)) + std::to_string(r), text(field));
        expected += quoted_by_rule(field, separator);
      }
      b.put("E" + std::to_string(r), num(r * 0.25 - 7));
      expected += separator + shortest_plain_number(r * 0.25 - 7) + "\r\n";
    }
    EXPECT_EQ(b.csv(delimiter), expected) << "delimiter " << int(delimiter);
  }
}

// Numbers shown through a format are remembered by style and value: a sheet of many repeated and
// a few unique values under several formats must read as each cell written alone.
TEST(DelimitedText, RepeatedFormattedNumbersReadAsEachCellAlone) {
  const char* const codes[] = {"yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", "0.00", "#,##0", "0%"};
  Book b;
  std::vector<std::uint32_t> styles;
  for (const char* code : codes) styles.push_back(b.style(code));
  std::mt19937 random(11);
  std::map<std::pair<std::uint32_t, double>, std::string> alone;
  std::string expected;
  for (int r = 1; r <= 6000; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Column A repeats a few hundred dates, B is mostly unique, C mixes the formats.
      const std::uint32_t style = c == 2 ? styles[random() % styles.size()] : styles[std::size_t(c)];
      const double x = c == 0 ? 40000 + double(random() % 300)
                              : (random() % 2 ? 40000 + random() % 100000 / 7.0 : -double(random() % 50) / 4);
      const std::string at = std::string(1, char('A' + c)) + std::to_string(r);
      b.put(at, num(x), style);
      auto [it, fresh] = alone.try_emplace({style, x});
      if (fresh) {
        Book one;
        for (const char* code : codes) one.style(code);  // the same style ids
        one.put("A1", num(x), style);
        it->second = one.csv();
        it->second.resize(it->second.size() - 2);  // without its CR LF
      }
      if (c != 0) expected += ',';
      expected += it->second;
    }
    expected += "\r\n";
  }
  EXPECT_EQ(b.csv(), expected);
}

// A text written through a small reused buffer is the whole text, piece by piece: fields of every
// length land across the buffer's edges, and dates shown by the quick path (one format with a comma,
// so its texts are quoted) read as the general renderer shows them.
TEST(DelimitedText, WrittenInBlocksIsTheWholeText) {
  Book b;
  const std::uint32_t stamp = b.style("yyyy-mm-dd hh:mm:ss");
  const std::uint32_t day = b.style("mmm d, yyyy");
  const numfmt::SharedNumberFormat stamp_format = numfmt::parse_number_format("yyyy-mm-dd hh:mm:ss");
  const numfmt::SharedNumberFormat day_format = numfmt::parse_number_format("mmm d, yyyy");
  std::mt19937 random(5);
  std::string expected;
  for (int r = 1; r <= 400; ++r) {
    const std::string row = std::to_string(r);
    // A text whose length walks past the buffer sizes below, with a quote now and then.
    std::string field(std::size_t(r * 37 % 2900), 'a' + char(r % 26));
    if (r % 5 == 0 && !field.empty()) field[field.size() / 2] = '"';
    const double x = 30000 + double(random() % 20000) + double(random() % 86400) / 86400;
    const double y = r % 9 == 0 ? -double(r) : double(40000 + r);  // the negative ones are no dates
    b.put("A" + row, text(field));
    b.put("B" + row, num(x), stamp);
    b.put("C" + row, num(y), day);
    b.put("D" + row, num(r / 8.0));
    expected += quoted_by_rule(field, ",") + "," +
                numfmt::render_number_format(num(x), *stamp_format, false).text + "," +
                quoted_by_rule(numfmt::render_number_format(num(y), *day_format, false).text, ",") + "," +
                shortest_plain_number(r / 8.0) + "\r\n";
  }
  EXPECT_EQ(b.csv(), expected);
  for (const std::size_t block : {std::size_t(0), std::size_t(1024), std::size_t(1500), std::size_t(4096)}) {
    std::vector<std::string> pieces;
    auto written = write_delimited_blocks(*b.workbook.sheets[0], ',', DELIMITED_TEXT_CAP, b.workbook, block,
                                          [&](std::string_view piece) { pieces.emplace_back(piece); });
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, expected.size());
    std::string joined;
    const std::size_t size = std::max<std::size_t>(block, 1024);
    for (const std::string& piece : pieces) {
      joined += piece;
      // Only one long field is handed on alone.
      if (piece.size() > size) EXPECT_EQ(piece.find(','), std::string::npos) << "block " << block;
    }
    EXPECT_EQ(joined, expected) << "block " << block;
    EXPECT_GT(pieces.size(), 100u) << "block " << block;
  }
  // Over the cap the answer is the same error, after some pieces have gone.
  std::size_t handed = 0;
  auto over = write_delimited_blocks(*b.workbook.sheets[0], ',', 100'000, b.workbook, 4096,
                                     [&](std::string_view piece) { handed += piece.size(); });
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), write_delimited_text(*b.workbook.sheets[0], ',', 100'000, b.workbook).error());
  EXPECT_GT(handed, 0u);
}

// A sheet of every kind of field over a few hundred rows: numbers under General and under formats,
// dates and times shown by the quick path and by the general renderer, texts that need quotes (the
// two-byte delimiter among them), booleans, errors, empty cells, empty rows, row and column styles
// and spilled values where no cell is stored.
Book mixed_sheet() {
  Book b;
  const std::uint32_t styles[] = {
      b.style("0.00"),       b.style("#,##0"),          b.style("yyyy-mm-dd"),  b.style("yyyy-mm-dd hh:mm:ss"),
      b.style("mmm d, yyyy"), b.style("[<40000]\"early\";yyyy-mm-dd"), b.style("@\"!\""), b.style("0%"),
  };
  const char* const texts[] = {"plain", "a,b", "say \"hi\"", "two\nlines", "x\xC2\xA7y", "Z\xC3\xBCrich", "tab\there", ""};
  std::mt19937 random(3);
  model::Sheet& sheet = b.sheet();
  for (std::uint32_t r = 1; r < 420; ++r) {
    if (r % 37 == 0) continue;  // a row with nothing stored
    for (std::uint32_t c = 0; c < 9; ++c) {
      const unsigned x = random();
      if (x % 11 == 0) continue;  // a gap
      core::Value value;
      std::uint32_t style = 0;
      switch ((c + r) % 9) {
        case 0: value = num(double(x % 2'000'000) / 64 - 15'000); break;
        case 1: value = num(double(x % 100'000) / 7); style = styles[x % 2]; break;
        case 2: value = num(30'000 + double(x % 30'000)); style = styles[2 + x % 4]; break;
        case 3: value = num(30'000 + double(x % 30'000) + double(x % 86'400) / 86'400); style = styles[3]; break;
        case 4: value = text(texts[x % 8]); style = x % 3 == 0 ? styles[6] : 0; break;
        case 5: value = core::Value::boolean(x & 1); style = x % 4 == 0 ? styles[6] : 0; break;
        case 6: value = core::Value::error(x & 1 ? core::ErrorKind::Div0 : core::ErrorKind::NA); break;
        case 7: value = num(double(x % 1000) / 1000); style = styles[7]; break;
        default: style = styles[x % 8]; break;  // a style and nothing else
      }
      model::set_cell(sheet, r, c, model::Cell{value, nullptr, style});
    }
  }
  // A long text now and then, longer than the small blocks below.
  for (std::uint32_t r = 50; r < 420; r += 97) b.put("J" + std::to_string(r), text(std::string(3000, 'w') + ","));
  // Row and column styles over spilled values, and a spilled block crossing many rows.
  for (std::uint32_t r = 200; r < 420; r += 5) {
    model::LineInfo row;
    row.style = styles[r % 8];
    sheet.rows.insert_or_assign(r, row);
    sheet.spill_values.insert_or_assign(core::CellRef{r, 10}, num(40'000 + r / 3.0));
  }
  model::LineInfo col;
  col.style = styles[4];
  sheet.cols.insert_or_assign(11, col);
  std::vector<core::Value> spilled;
  for (int i = 0; i < 300; ++i) spilled.push_back(i % 3 == 0 ? text(texts[i % 8]) : num(41'000.5 + i));
  auto array = core::array_from_values(300, 1, std::move(spilled));
  sheet.spill_values.place(core::CellRef{60, 11}, core::RangeRef{{60, 11}, {359, 11}},
                           std::make_shared<const core::Array>(std::move(*array)));
  b.put("A420", num(1));
  return b;
}

// Spreads that take the bands whatever the sheet's size, on one, two and several workers.
const DelimitedSpread band_spreads[] = {{0, 7, 1}, {0, 7, 2}, {0, 13, 5}, {0, 1, 3}, {0, 64, 4}, {0, 500, 2}};
const DelimitedSpread one_thread{std::numeric_limits<std::uint64_t>::max(), 0, 0};

TEST(DelimitedBands, WrittenInBandsIsTheTextOfOneThread) {
  Book b = mixed_sheet();
  const model::Sheet& sheet = *b.workbook.sheets[0];
  for (const std::uint8_t delimiter : {std::uint8_t(','), std::uint8_t('\t'), std::uint8_t(0xA7)}) {
    auto alone = write_delimited_text(sheet, delimiter, DELIMITED_TEXT_CAP, b.workbook, one_thread);
    ASSERT_TRUE(alone.ok());
    ASSERT_GT(alone->size(), 20'000u);
    ASSERT_NE(alone->find("early"), std::string::npos);  // the general renderer's dates
    for (const DelimitedSpread& spread : band_spreads) {
      const std::string name = "delimiter " + std::to_string(delimiter) + ", bands of " +
                               std::to_string(spread.band_rows) + " on " + std::to_string(spread.threads);
      auto text = write_delimited_text(sheet, delimiter, DELIMITED_TEXT_CAP, b.workbook, spread);
      ASSERT_TRUE(text.ok()) << name;
      EXPECT_TRUE(*text == *alone) << name;
      for (const std::size_t block : {std::size_t(0), std::size_t(1500), std::size_t(1'048'576)}) {
        std::string joined;
        std::size_t longest = 0;
        auto written = write_delimited_blocks(sheet, delimiter, DELIMITED_TEXT_CAP, b.workbook, block,
                                              [&](std::string_view piece) {
                                                joined += piece;
                                                longest = std::max(longest, piece.size());
                                              }, spread);
        ASSERT_TRUE(written.ok()) << name;
        EXPECT_EQ(*written, alone->size()) << name << ", block " << block;
        EXPECT_TRUE(joined == *alone) << name << ", block " << block;
        EXPECT_LE(longest, std::max<std::size_t>(block, 1024)) << name << ", block " << block;
      }
    }
  }
}

TEST(DelimitedBands, TheCapStopsAtTheSameRowWithTheSameMessage) {
  Book b = mixed_sheet();
  const model::Sheet& sheet = *b.workbook.sheets[0];
  auto alone = write_delimited_text(sheet, ',', DELIMITED_TEXT_CAP, b.workbook, one_thread);
  ASSERT_TRUE(alone.ok());
  // The end of every record, so that caps fall just before, at and after them in every band.
  std::vector<std::uint64_t> ends;
  for (std::size_t at = alone->find("\r\n"); at != std::string::npos; at = alone->find("\r\n", at + 2)) {
    ends.push_back(at + 2);
  }
  std::vector<std::uint64_t> caps = {0, 1, alone->size() - 1, alone->size()};
  for (std::size_t i = 3; i < ends.size(); i += 97) {
    caps.insert(caps.end(), {ends[i] - 1, ends[i], ends[i] + 1});
  }
  std::size_t refused = 0;
  for (const std::uint64_t cap : caps) {
    auto expected = write_delimited_blocks(sheet, ',', cap, b.workbook, 4096, [](std::string_view) {}, one_thread);
    refused += expected.ok() ? 0 : 1;
    for (const DelimitedSpread& spread : band_spreads) {
      const std::string name = "cap " + std::to_string(cap) + ", bands of " + std::to_string(spread.band_rows) +
                               " on " + std::to_string(spread.threads);
      std::uint64_t handed = 0;
      auto written = write_delimited_blocks(sheet, ',', cap, b.workbook, 4096,
                                            [&](std::string_view piece) { handed += piece.size(); }, spread);
      ASSERT_EQ(written.ok(), expected.ok()) << name;
      if (expected.ok()) {
        EXPECT_EQ(*written, *expected) << name;
        continue;
      }
      EXPECT_EQ(written.error(), expected.error()) << name;
      EXPECT_LE(handed, cap) << name;
      if (spread.threads != 2) continue;
      auto text = write_delimited_text(sheet, ',', cap, b.workbook, spread);
      ASSERT_FALSE(text.ok()) << name;
      EXPECT_EQ(text.error(), expected.error()) << name;
    }
  }
  EXPECT_GT(refused, caps.size() / 2);  // most caps stop the text
  EXPECT_LT(refused, caps.size());
}

}  // namespace
}  // namespace quorvel::engine::csv_writer_test
