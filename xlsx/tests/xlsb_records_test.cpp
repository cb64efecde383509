/*
 * Checks the reading of binary workbook parts by building byte strings by hand and comparing what
 * the readers return with expected values, errors and warnings. Small helpers assemble the input:
 * integers and UTF-16 strings become payloads, rec frames each payload as a record, and records
 * are joined into parts or zipped into packages. Most tests are tables of named cases run through
 * one loop, and the case name is printed when a check fails. The groups climb from record framing
 * and extension blocks, through strings, content types and shared strings, to recognising a whole
 * package. Errors are compared as whole values, so a changed message breaks the matching case.
 */
#include "xlsx/xlsb_records.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/sniff.hpp"
#include "xlsx/tests/zip_builder.hpp"

namespace quorvel::xlsx::xlsb_records_test {
namespace {

using testing::build_zip;
using testing::put16;
using testing::put32;
using namespace std::string_literals;

// The warning test compares the whole list of entries with this text, so it must match the
// reader's wording exactly.
constexpr std::string_view SKIPPED = "Unsupported XLSB future-record and alternate-content blocks were skipped.";

// A record with a correctly framed header.
std::string rec(std::uint32_t type, std::string_view payload = {}) {
  std::string out;
  // Types below 128 take one byte. Larger ones put the low seven bits first with the high bit set,
  // then the rest: 129 becomes 0x81 0x01. Two bytes hold 14 bits, so callers must stay at or below
  // 16383.
  if (type < 0x80) {
    out.push_back(char(type));
  } else {
    out.push_back(char(0x80 | (type & 0x7F)));
    out.push_back(char(type >> 7));
  }
  std::uint32_t size = std::uint32_t(payload.size());
  // The size goes out seven bits at a time, lowest first, with the high bit set while more
  // follows: 200 becomes 0xC8 0x01. The loop tests at the end so that an empty payload still
  // writes its one zero size byte.
  do {
    std::uint8_t b = size & 0x7F;
    size >>= 7;
    if (size != 0) b |= 0x80;
    out.push_back(char(b));
  } while (size != 0);
  out.append(payload);
  return out;
}

std::string u32(std::uint32_t v) {
  std::string s;
  put32(s, v);
  return s;
}
std::string u16(std::uint32_t v) {
  std::string s;
  put16(s, v);
  return s;
}
// A wide string from UTF-16 code units.
std::string wide(const std::vector<std::uint16_t>& units) {
  // The count is in UTF-16 units, not characters or bytes, so a surrogate pair counts as two and
  // takes four bytes after the count.
  std::string s = u32(std::uint32_t(units.size()));
  for (const auto u : units) put16(s, u);
  return s;
}
// A flags byte followed by the rest of a rich string.
std::string flagged(char flags, std::string rest) {
  rest.insert(rest.begin(), flags);
  return rest;
}
// Each char becomes one unit, which is right for ASCII only. Text beyond that must be given as
// units to the other overload, as the surrogate cases do.
std::string wide(std::string_view ascii) {
  std::vector<std::uint16_t> units(ascii.begin(), ascii.end());
  return wide(units);
}

// A future-record begin carries exactly four payload bytes; the tests below show three and five
// being refused. Their values play no part in the expected results.
const std::string FRT_BEGIN = rec(35, "\x01\x02\x03\x04");
const std::string FRT_END = rec(36);
// The payload is a 16-bit version count followed by four bytes for each version, so a count of 1
// goes with the four letters here.
const std::string AC_BEGIN = rec(37, u16(1) + "vers");
const std::string AC_END = rec(38);

// What a reader delivered before it stopped. types and payloads run in parallel, and error stays
// empty when the part ended normally, so records read before a failure can still be checked.
struct Read {
  std::vector<std::uint16_t> types;
  std::vector<std::string> payloads;
  std::optional<FileError> error;
  ImportWarnings warnings;
};

// Reads until the first error or the end of the part. The result of each call has two layers: a
// failed result ends with the error, a good result without a value means the part is finished, and
// otherwise the value is a record. Payloads are copied into strings, so the returned Read does not
// depend on the bytes of the part.
Read read_all(std::string_view part) {
  Read out;
  XlsbRecordReader reader(part);
  for (;;) {
    auto next = xlsb_next_record(reader, out.warnings);
    if (!next) {
      out.error = next.error();
      return out;
    }
    if (!next->has_value()) return out;
    out.types.push_back((*next)->record_type);
    out.payloads.emplace_back((*next)->payload);
  }
}

FileError invalid(std::string_view message) { return xlsb_error(message); }
// The limit errors carry the TooLarge kind, so they are built directly here instead of through
// xlsb_error.
FileError too_large(std::string_view message) { return FileError{FileError::TooLarge, std::string(message)}; }

// ---- Record framing and extension blocks --------------------------------------------------------

TEST(XlsbRecords, Framing) {
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::uint16_t> types;
    std::optional<FileError> error;
  };
  // The raw cases give an explicit length because they contain zero bytes, which would end an
  // ordinary literal. For 0xFF 0x7F the type is 127 + 127 * 128 = 16383. A second type byte whose
  // low seven bits are zero is refused, because such a type would have fitted in one byte.
  const std::vector<Case> cases = {
      {"one-byte type", rec(1, "ab") + rec(0), {1, 0}, std::nullopt},
      {"two-byte type 129", std::string("\x81\x01\x00", 3), {129}, std::nullopt},
      {"largest type", std::string("\xFF\x7F\x00", 3), {16383}, std::nullopt},
      {"second byte's high bit ignored", std::string("\x81\x81\x00", 3), {129}, std::nullopt},
      {"second type byte of zero", std::string("\x80\x00\x00", 3), {}, invalid("invalid two-byte record type")},
      {"second type byte 0x80", std::string("\x80\x80\x00", 3), {}, invalid("invalid two-byte record type")},
      {"fourth size byte ends the size", std::string("\x01\x85\x80\x80\x80", 5) + "abcde", {1}, std::nullopt},
      {"size past the part", std::string("\x01\x05", 2) + "abc", {}, invalid("truncated record or string")},
      {"largest size, nothing there",
       std::string("\x01\xFF\xFF\xFF\xFF", 5),
       {},
       invalid("truncated record or string")},
      {"type cut off", std::string("\x81", 1), {}, invalid("truncated record or string")},
      {"size cut off", std::string("\x01\x80", 2), {}, invalid("truncated record or string")},
  };
  for (const auto& c : cases) {
    const Read r = read_all(c.bytes);
    EXPECT_EQ(r.types, c.types) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
  }
  // The table compares types only, so the payload is checked here. The four size bytes give 5
  // although the last has its high bit set; a reader that went on to a fifth would take the letter
  // a as part of the size.
  EXPECT_EQ(read_all(std::string("\x01\x85\x80\x80\x80", 5) + "abcde").payloads, std::vector<std::string>{"abcde"});
}

TEST(XlsbRecords, ExtensionBlocks) {
  std::string nested64;
  std::string closed64;
  // Sixty-four begins and as many ends are the deepest nesting accepted. One more begin must fail
  // at once, before the missing ends could be reported.
  for (int i = 0; i < 64; ++i) {
    nested64 += FRT_BEGIN;
    closed64 += FRT_END;
  }
  struct Case {
    std::string name;
    std::string bytes;
    // Only records outside blocks are listed, including those delivered before an error. The
    // unterminated case therefore expects 1 but not the 2 that sits inside the open block.
    std::vector<std::uint16_t> types;
    std::optional<FileError> error;
  };
  // Begin payloads must match their count exactly: two versions need 8 bytes, so 7 are truncated,
  // while one version with 5 bytes has one too many. An end record must have the kind of the
  // innermost open block and an empty payload. In the first case a block of one kind lies within
  // the other, and records at both depths are dropped.
  const std::vector<Case> cases = {
      {"records inside blocks are dropped",
       rec(1) + AC_BEGIN + rec(8, "cell") + FRT_BEGIN + rec(9) + FRT_END + AC_END + rec(2),
       {1, 2},
       std::nullopt},
      {"alternate content with two versions",
       rec(37, u16(2) + "12345678") + rec(8) + AC_END + rec(3),
       {3},
       std::nullopt},
      {"64 nested blocks", nested64 + rec(5) + closed64 + rec(6), {6}, std::nullopt},
      {"a 65th nested block", nested64 + FRT_BEGIN, {}, invalid("extension blocks nested too deeply")},
      {"future-record begin of 5 bytes", rec(35, "12345"), {}, invalid("unexpected bytes after record payload")},
      {"future-record begin of 3 bytes", rec(35, "123"), {}, invalid("truncated record or string")},
      {"no versions", rec(37, u16(0)), {}, invalid("empty alternate-content version list")},
      {"versions cut short", rec(37, u16(2) + "1234567"), {}, invalid("truncated record or string")},
      {"versions with extra bytes", rec(37, u16(1) + "12345"), {}, invalid("unexpected bytes after record payload")},
      {"future-record block closed by alternate-content end",
       FRT_BEGIN + AC_END,
       {},
       invalid("mismatched extension block end")},
      {"end without begin", rec(1) + FRT_END, {1}, invalid("mismatched extension block end")},
      {"end with a payload", FRT_BEGIN + rec(36, "x"), {}, invalid("mismatched extension block end")},
      {"unterminated", rec(1) + AC_BEGIN + rec(2), {1}, invalid("unterminated extension block")},
  };
  for (const auto& c : cases) {
    const Read r = read_all(c.bytes);
    EXPECT_EQ(r.types, c.types) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
  }
  // Three blocks of both kinds follow each other, yet a single entry is expected: the warning is
  // given once, not once per block.
  const Read many = read_all(AC_BEGIN + AC_END + FRT_BEGIN + FRT_END + AC_BEGIN + AC_END);
  EXPECT_EQ(many.warnings.entries(), std::vector<std::string>{std::string(SKIPPED)});
  // A part without blocks must leave the warnings untouched.
  EXPECT_TRUE(read_all(rec(1)).warnings.empty());
}

// Pins the record limit from both sides: a part with exactly the limit reads to its end, and one
// record more is refused. Blocks offer no way round it, since their begin, end and inner records
// are counted as well.
TEST(XlsbRecords, RecordLimitPerPart) {
  // XLSB_MAX_RECORDS empty records of type 1, written through a pointer (the tests are built
  // without optimisation).
  std::string part(2 * XLSB_MAX_RECORDS, '\0');
  for (char* at = part.data(); at != part.data() + part.size(); at += 2) at[0] = '\x01';
  {
    XlsbRecordReader reader(part);
    ImportWarnings w;
    std::uint64_t n = 0;
    for (;;) {
      auto next = xlsb_next_record(reader, w);
      // A failure here leaves the test at once; going on would use a result that holds no value.
      ASSERT_TRUE(next.ok()) << next.error().message;
      if (!next->has_value()) break;
      ++n;
    }
    EXPECT_EQ(n, XLSB_MAX_RECORDS);
  }
  // The error a part ends with; its records are not kept (millions of them).
  const auto error_of = [](std::string_view bytes) -> std::optional<FileError> {
    XlsbRecordReader reader(bytes);
    ImportWarnings w;
    for (;;) {
      auto next = xlsb_next_record(reader, w);
      if (!next) return next.error();
      if (!next->has_value()) return std::nullopt;
    }
  };
  const FileError limit = too_large("XLSB part contains too many records");
  EXPECT_EQ(error_of(part + rec(1)), limit);
  // Skipped records count too.
  std::string blocked = AC_BEGIN + part.substr(2) + AC_END;  // 5,000,001 records
  EXPECT_EQ(error_of(blocked), limit);
}

// Checks what may follow the record that closes a part. Complete extension blocks are accepted,
// while any ordinary record is refused, and a closing record with a payload of its own gives the
// same error.
TEST(XlsbRecords, PartEnd) {
  // Takes the bytes behind the closing record and the size of that record's payload, and turns the
  // result into an optional error that is empty on success.
  const auto finish = [](const std::string& after, std::size_t end_payload) {
    XlsbRecordReader reader(after);
    ImportWarnings w;
    auto r = xlsb_expect_part_end(reader, end_payload, w);
    return r.ok() ? std::optional<FileError>() : std::optional<FileError>(r.error());
  };
  EXPECT_EQ(finish("", 0), std::nullopt);
  EXPECT_EQ(finish(AC_BEGIN + rec(4) + AC_END, 0), std::nullopt);
  EXPECT_EQ(finish(rec(4), 0), invalid("records after part end"));
  EXPECT_EQ(finish("", 2), invalid("records after part end"));
  EXPECT_EQ(finish(FRT_BEGIN, 0), invalid("unterminated extension block"));
}

// ---- Strings ------------------------------------------------------------------------------------

TEST(XlsbStrings, WideStrings) {
  struct Case {
    std::string name;
    std::string bytes;
    // Counted in UTF-16 units and inclusive: four units pass a limit of 4 and five do not.
    std::uint32_t limit;
    // Decides whether a count of 0xFFFFFFFF is accepted as the absent string or treated as an
    // ordinary, far too large length.
    bool nullable;
    std::optional<std::string> text;  // none with no error: the absent string
    std::optional<FileError> error;
  };
  // The limit of 0xFFFFFFFE puts the absent marker just one above it, so the refusal holds even at
  // the widest limit used. The pair 0xD83D 0xDE00 joins to U+1F600, four bytes in UTF-8. In the
  // cut-short case three units need six bytes but only three follow; the s suffix keeps the zero
  // inside that literal.
  const std::vector<Case> cases = {
      {"ascii", wide("abc"), 10, false, "abc", std::nullopt},
      {"empty", wide(""), 0, false, "", std::nullopt},
      {"at the limit", wide("abcd"), 4, false, "abcd", std::nullopt},
      {"over the limit", wide("abcde"), 4, false, std::nullopt, too_large("XLSB string length exceeds its limit")},
      {"absent", u32(0xFFFFFFFF), 10, true, std::nullopt, std::nullopt},
      {"absent where not allowed", u32(0xFFFFFFFF), 0xFFFFFFFF - 1, false, std::nullopt,
       too_large("XLSB string length exceeds its limit")},
      {"surrogate pair", wide(std::vector<std::uint16_t>{0xD83D, 0xDE00}), 10, false, "\xF0\x9F\x98\x80", std::nullopt},
      {"two-byte and three-byte characters", wide(std::vector<std::uint16_t>{0xE9, 0x6570}), 10, false, "é数",
       std::nullopt},
      {"lone high surrogate at the end", wide(std::vector<std::uint16_t>{'a', 0xD83D}), 10, false, std::nullopt,
       invalid("invalid UTF-16 string")},
      {"high surrogate before a letter", wide(std::vector<std::uint16_t>{0xD83D, 'a'}), 10, false, std::nullopt,
       invalid("invalid UTF-16 string")},
      {"lone low surrogate", wide(std::vector<std::uint16_t>{0xDE00}), 10, false, std::nullopt,
       invalid("invalid UTF-16 string")},
      {"cut short", u32(3) + "a\0b"s, 10, false, std::nullopt, invalid("truncated record or string")},
      {"count cut short", "ab", 10, false, std::nullopt, invalid("truncated record or string")},
  };
  for (const auto& c : cases) {
    XlsbCursor cursor{c.bytes};
    auto r = xlsb_read_wide_string(cursor, c.limit, c.nullable);
    if (c.error) {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message;
      EXPECT_EQ(*r, c.text) << c.name;
      // The reader must take the count and the units and nothing else, since whatever comes next
      // in a payload is read from the same cursor.
      EXPECT_TRUE(cursor.rest.empty()) << c.name;
    }
  }
}

TEST(XlsbStrings, RichStrings) {
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<std::string> text;
    std::size_t left = 0;  // bytes left in the cursor
    std::optional<FileError> error;
  };
  // Two formatting runs of four bytes each. The cut-short case uses the same count with seven
  // bytes.
  const std::string runs2 = u32(2) + "12345678";
  const std::string phonetic = wide("ph") + u32(1) + "0123456789";
  // Flag bit 0x01 announces runs after the text and 0x02 phonetic data; with both set the runs
  // come first. The other bits, 0xFC together, change nothing. The oversized counts have no data
  // behind them and still report the limit, so a count must be checked before its bytes are read.
  // Extra bytes stay in the cursor after plain text, but with phonetic data the rest of the
  // payload is consumed.
  const std::vector<Case> cases = {
      {"plain", flagged('\x00', wide("hello")), "hello", 0, std::nullopt},
      {"plain with extra bytes", flagged('\x00', wide("hi") + "xyz"), "hi", 3, std::nullopt},
      {"with runs", flagged('\x01', wide("ab") + runs2), "ab", 0, std::nullopt},
      {"runs cut short", flagged('\x01', wide("ab") + u32(2) + "1234567"), std::nullopt, 0,
       invalid("truncated record or string")},
      {"too many runs", flagged('\x01', wide("ab") + u32(32768)), std::nullopt, 0, invalid("too many rich-text runs")},
      {"phonetic data with extra bytes", flagged('\x02', wide("kanji") + phonetic + "trailing"), "kanji", 0,
       std::nullopt},
      {"runs and phonetic data", flagged('\x03', wide("x") + runs2 + phonetic), "x", 0, std::nullopt},
      {"too many phonetic runs", flagged('\x02', wide("a") + wide("p") + u32(40000)), std::nullopt, 0,
       invalid("too many phonetic runs")},
      {"phonetic runs cut short", flagged('\x02', wide("a") + wide("p") + u32(2) + "123456789"), std::nullopt, 0,
       invalid("truncated record or string")},
      {"text over 32767 characters", flagged('\x00', u32(32768)), std::nullopt, 0,
       too_large("XLSB string length exceeds its limit")},
      {"other flag bits ignored", flagged('\xFC', wide("z")), "z", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    XlsbCursor cursor{c.bytes};
    auto r = xlsb_read_rich_string(cursor);
    if (c.error) {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message;
      EXPECT_EQ(*r, *c.text) << c.name;
      EXPECT_EQ(cursor.rest.size(), c.left) << c.name;
    }
  }
  // The string reader leaves extra bytes behind without an error, so refusing them takes this
  // separate check.
  XlsbCursor leftover{"x"};
  EXPECT_EQ(xlsb_expect_consumed(leftover).error(), invalid("unexpected bytes after record payload"));
}

// ---- Content types ------------------------------------------------------------------------------

MetadataElement element(std::string name, std::vector<XmlAttribute> attributes) {
  return MetadataElement{std::move(name), std::move(attributes)};
}

// Checks how the content type of a part is found. The first override whose name matches decides,
// even when it carries no type; only without such an override does the first default for the
// extension count. Names and extensions match regardless of letter case, and backslashes count as
// slashes.
TEST(XlsbContentTypes, OverrideThenDefault) {
  const std::string main = "application/vnd.ms-excel.main";
  // Accepted as a second name for the main type, as the macro-enabled case shows.
  const std::string macro = "application/vnd.ms-excel.sheet.binary.macroEnabled.main";
  const auto def = [](std::string ext, std::string type) {
    return element("Default", {{"Extension", std::move(ext)}, {"ContentType", std::move(type)}});
  };
  const auto over = [](std::string part, std::string type) {
    return element("Override", {{"PartName", std::move(part)}, {"ContentType", std::move(type)}});
  };
  struct Case {
    std::string name;
    std::vector<MetadataElement> types;
    std::string part;
    bool passes;
  };
  // Order matters in these lists. Two defaults for bin, the wrong one first, must fail although
  // the second would fit, and a matching override of another type must not fall back to a good
  // default.
  const std::vector<Case> cases = {
      {"default of extension BIN", {def("BIN", main)}, "xl/workbook.bin", true},
      {"override in other letter case", {over("/XL/Workbook.bin", main)}, "xl/workbook.bin", true},
      {"macro-enabled main type", {over("/xl/workbook.bin", macro)}, "xl/workbook.bin", true},
      {"override decides over default",
       {def("bin", main), over("/xl/workbook.bin", "application/other")},
       "xl/workbook.bin",
       false},
      {"override without a content type", {over("/xl/workbook.bin", main), def("bin", main)}, "xl/workbook.bin", true},
      {"first matching override decides",
       {element("Override", {{"PartName", "/xl/workbook.bin"}}), def("bin", main)},
       "xl/workbook.bin",
       false},
      {"backslashes in the part name", {over("\\xl\\workbook.bin", main)}, "xl/workbook.bin", true},
      {"first default decides", {def("bin", "x"), def("bin", main)}, "xl/workbook.bin", false},
      {"no entry", {def("xml", main)}, "xl/workbook.bin", false},
      {"other content type",
       {def("bin", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml")},
       "xl/workbook.bin",
       false},
      {"a name without a dot is its own extension", {def("xl/workbook", main)}, "xl/workbook", true},
  };
  for (const auto& c : cases) {
    auto r = xlsb_check_content_type(c.types, c.part, main);
    EXPECT_EQ(r.ok(), c.passes) << c.name;
    if (!r.ok()) {
      // The message repeats the part name as the caller gave it, without a leading slash.
      EXPECT_EQ(r.error(), invalid("wrong or missing content type for " + c.part)) << c.name;
    }
  }
  // The alias holds only for the workbook's main type.
  EXPECT_FALSE(xlsb_check_content_type({def("bin", macro)}, "xl/x.bin", "application/vnd.ms-excel.worksheet").ok());
}

// ---- Shared strings -----------------------------------------------------------------------------

std::string sst_item(std::string_view text) { return rec(19, std::string("\x00", 1) + wide(text)); }
// The total comes first, then the number of unique strings. The item records must match the second
// number; the first only has to be no smaller, so 3 and 2 with two items is valid.
std::string sst_begin(std::uint32_t total, std::uint32_t unique) { return rec(159, u32(total) + u32(unique)); }

TEST(XlsbSharedStringsTest, Table) {
  struct Case {
    std::string name;
    std::string part;
    std::vector<std::string> items;
    std::optional<FileError> error;
  };
  const std::string end = rec(160);
  // The record inside the skipped block has type 19 but no payload, so it would fail if it were
  // read as an item. The case over a million gives a total of two million, so the unique count
  // alone is at fault. A surplus item is refused when it appears, while a shortage shows only at
  // the end record.
  const std::vector<Case> cases = {
      {"two items", sst_begin(3, 2) + sst_item("a") + sst_item("bc") + end, {"a", "bc"}, std::nullopt},
      {"none", sst_begin(0, 0) + end, {}, std::nullopt},
      {"blocks between items",
       sst_begin(2, 2) + sst_item("a") + AC_BEGIN + rec(19) + AC_END + sst_item("b") + end,
       {"a", "b"},
       std::nullopt},
      {"empty part", "", {}, invalid("missing shared-string begin record")},
      {"wrong first record", sst_item("a"), {}, invalid("missing shared-string begin record")},
      {"begin with extra bytes",
       rec(159, u32(1) + u32(1) + "x") + sst_item("a") + end,
       {},
       invalid("unexpected bytes after record payload")},
      {"begin cut short", rec(159, u32(1)), {}, invalid("truncated record or string")},
      {"total below unique", sst_begin(5, 6), {}, too_large("invalid or oversized shared-string count")},
      {"over a million unique",
       sst_begin(2'000'000, 1'000'001),
       {},
       too_large("invalid or oversized shared-string count")},
      {"more items than declared",
       sst_begin(1, 1) + sst_item("a") + sst_item("b") + end,
       {},
       invalid("too many shared-string items")},
      {"fewer items than declared",
       sst_begin(2, 2) + sst_item("a") + end,
       {},
       invalid("shared-string count does not match records")},
      {"item with extra bytes",
       sst_begin(1, 1) + rec(19, std::string("\x00", 1) + wide("a") + "z") + end,
       {},
       invalid("unexpected bytes after record payload")},
      {"foreign record", sst_begin(1, 1) + rec(1) + end, {}, invalid("unexpected shared-string record")},
      {"no end", sst_begin(1, 1) + sst_item("a"), {}, invalid("missing shared-string end record")},
      {"record after the end", sst_begin(0, 0) + end + rec(1), {}, invalid("records after part end")},
      {"end with a payload", sst_begin(0, 0) + rec(160, "x"), {}, invalid("records after part end")},
  };
  for (const auto& c : cases) {
    // A fresh budget for each case keeps the text of one table from counting against the next.
    XlsbBudget budget;
    ImportWarnings w;
    auto r = xlsb_read_shared_strings(c.part, budget, w);
    if (c.error) {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), *c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message;
    std::vector<std::string> items;
    for (const auto& t : r->items) items.push_back(*t);
    EXPECT_EQ(items, c.items) << c.name;
  }
}

// One million is the largest unique count accepted, as 1,000,001 fails in the table above. The
// second half fixes the text budget to the byte: filling it exactly is allowed, going past it is
// not.
TEST(XlsbSharedStringsTest, AMillionItemsAndTheTextBudget) {
  std::string part = sst_begin(1'000'000, 1'000'000);
  // An empty string makes an item of 7 bytes: type, size, flags and a four-byte count. A million
  // of them is about 7 MB and adds no text to the budget.
  const std::string item = sst_item("");
  part.reserve(part.size() + item.size() * 1'000'000 + 2);
  for (int i = 0; i < 1'000'000; ++i) part += item;
  part += rec(160);
  XlsbBudget budget;
  ImportWarnings w;
  auto r = xlsb_read_shared_strings(part, budget, w);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->items.size(), 1'000'000u);

  // The decoded text counts against the whole import's budget.
  XlsbBudget nearly_full{0, XLSB_MAX_TEXT_BYTES - 2};
  const std::string three = sst_begin(1, 1) + sst_item("abc") + rec(160);
  EXPECT_EQ(xlsb_read_shared_strings(three, nearly_full, w).error(), too_large("XLSB decoded text exceeds 64 MiB"));
  XlsbBudget room{0, XLSB_MAX_TEXT_BYTES - 3};
  ASSERT_TRUE(xlsb_read_shared_strings(three, room, w).ok());
  // The reader adds the decoded size to the caller's budget: three bytes on top of the maximum
  // less three land exactly on the maximum. This running total is what lets several parts share
  // one limit.
  EXPECT_EQ(room.text_bytes, XLSB_MAX_TEXT_BYTES);
}

// ---- The sniffer's package test -----------------------------------------------------------------

const std::string CT_NS = "http://schemas.openxmlformats.org/package/2006/content-types";
const std::string REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships";
const std::string OFFICE_DOC = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

std::string content_types(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"" + CT_NS + "\">" + entries + "</Types>";
}
std::string relationships(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" + REL_NS + "\">" + entries +
         "</Relationships>";
}
// Writes one relationship of the office document type, the kind that points at the main part. The
// external flag adds the mode that places the target outside the package.
std::string office_rel(const std::string& id, const std::string& target, bool external = false) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + OFFICE_DOC + "\" Target=\"" + target + "\"" +
         (external ? " TargetMode=\"External\"" : "") + "/>";
}

// A small binary workbook package as a spreadsheet program lays it out.
std::string xlsb_package(const std::string& rels) {
  // The default for bin names a different type from the main one, so the workbook part is
  // recognised only through its override. The sheet has its own override, which lets a case below
  // point the main relationship at a part of the wrong type.
  const std::string types = content_types(
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"bin\" ContentType=\"application/vnd.ms-excel.sheetBinaryMacroEnabled\"/>"
      "<Override PartName=\"/xl/workbook.bin\" "
      "ContentType=\"application/vnd.ms-excel.sheet.binary.macroEnabled.main\"/>"
      "<Override PartName=\"/xl/worksheets/sheet1.bin\" ContentType=\"application/vnd.ms-excel.worksheet\"/>");
  const std::string workbook = rec(131) + rec(132);  // BrtBeginBook, BrtEndBook
  return build_zip({{"[Content_Types].xml", types},
                    {"_rels/.rels", rels},
                    {"xl/workbook.bin", workbook},
                    {"xl/worksheets/sheet1.bin", rec(129) + rec(130)}});
}

// A package counts as a binary workbook only when a single internal main relationship leads to a
// part with the binary main type. Any other package here is reported as Xlsx.
TEST(XlsbSniff, BinaryWorkbookPackages) {
  const std::string one = relationships(office_rel("rId1", "xl/workbook.bin"));
  const std::string xlsb = xlsb_package(one);
  EXPECT_TRUE(is_xlsb_package(xlsb));
  EXPECT_EQ(sniff_format(xlsb), FileKind::Xlsb);

  // The kind comes from the content: a binary workbook saved under an .xlsx name is still one.
  const std::filesystem::path renamed = std::filesystem::temp_directory_path() / "quorvel_xlsb_renamed.xlsx";
  {
    // The inner scope closes the file before it is opened for reading; otherwise bytes still in
    // the stream's buffer could be missing. Binary mode on both sides keeps the zip bytes
    // unchanged on platforms that translate line ends.
    std::ofstream out(renamed, std::ios::binary);
    out << xlsb;
  }
  std::ifstream in(renamed, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::filesystem::remove(renamed);
  // The sniffer receives only the bytes, so the .xlsx name cannot influence the answer.
  EXPECT_EQ(sniff_format(bytes.str()), FileKind::Xlsb);

  struct Case {
    std::string name;
    std::string bytes;
  };
  // Apart from the last case, which is a genuine xlsx package, the parts are the same as in the
  // accepted package and only the relationships differ. The damaged entry has neither an Id nor a
  // Target.
  const std::vector<Case> not_xlsb = {
      {"two main relationships",
       xlsb_package(relationships(office_rel("rId1", "xl/workbook.bin") + office_rel("rId2", "xl/workbook.bin")))},
      {"external main part", xlsb_package(relationships(office_rel("rId1", "xl/workbook.bin", true)))},
      {"no main relationship", xlsb_package(relationships(""))},
      {"main part of another type", xlsb_package(relationships(office_rel("rId1", "xl/worksheets/sheet1.bin")))},
      {"damaged relationships", xlsb_package(relationships("<Relationship Type=\"" + OFFICE_DOC + "\"/>"))},
      {"an xlsx package",
       build_zip({{"[Content_Types].xml",
                   content_types("<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                                 "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>")},
                  {"_rels/.rels", relationships(office_rel("rId1", "xl/workbook.xml"))},
                  {"xl/workbook.xml", "<workbook/>"}})},
  };
  for (const auto& c : not_xlsb) {
    EXPECT_FALSE(is_xlsb_package(c.bytes)) << c.name;
    // Failing the binary test is not an error for the sniffer: the packages fall back to the xlsx
    // kind, even those that hold binary parts.
    EXPECT_EQ(sniff_format(c.bytes), FileKind::Xlsx) << c.name;
  }
}

}  // namespace
}  // namespace quorvel::xlsx::xlsb_records_test
