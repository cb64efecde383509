/*
 * Checks the two layers that read BIFF records: splitting a byte stream into records, and reading
 * values out of one record. A record is a type, a length and a body, and the CONTINUE records
 * behind it are attached as further pieces. The cursor tests skip the stream and build the pieces
 * by hand, so that numbers, strings and formulas can be cut at chosen places. Failures are
 * compared by exact message, which makes the wording part of what is tested.
 */
#include "xlsx/xls/records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xlsx/tests/binary_workbook_builder.hpp"

namespace quorvel::xlsx::xls_records_test {
namespace {

using testing::biff;
using testing::le16;
using testing::le32;
using namespace std::string_literals;

// The first string plays the record body and the others its CONTINUE records, without header
// bytes. record_type keeps its default, as the cursor tests do not look at it.
BiffRecord pieces_of(std::vector<std::string>& storage) {
  BiffRecord r;
  for (const auto& s : storage) r.pieces.emplace_back(s);
  return r;
}

TEST(BiffStreamTest, HeadersAndContinuations) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::size_t> piece_sizes;  // of the first record; empty: none
    // Null means that the read must succeed.
    const char* error;
  };
  // A clean end of the stream is a success without a record, but a leftover of one to three bytes
  // is an error. An empty CONTINUE still counts as a piece, hence sizes 2, 0, 3. In the last case
  // the first record is whole, yet the read fails because looking ahead finds a cut CONTINUE
  // header.
  const std::vector<Case> cases = {
      {"empty stream", "", {}, nullptr},
      {"one byte", "\x01"s, {}, "XLS: truncated record header"},
      {"three bytes", "\x01\x02\x03"s, {}, "XLS: truncated record header"},
      {"short body", le16(0x0203) + le16(10) + std::string(9, 'x'), {}, "XLS: truncated record"},
      {"empty record", biff(0x0201), {0}, nullptr},
      {"continued", biff(0x00FC, "ab") + biff(0x003C, "") + biff(0x003C, "cde"), {2, 0, 3}, nullptr},
      {"continue header cut", biff(0x00FC, "ab") + le16(0x003C) + "\x05"s, {}, "XLS: truncated record header"},
  };
  for (const auto& c : cases) {
    BiffStream stream{c.bytes, 0};
    auto r = read_biff_record(stream);
    if (c.error) {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error().message, c.error) << c.what;
      EXPECT_EQ(r.error().kind, FileError::Invalid) << c.what;
      continue;
    }
    ASSERT_TRUE(r) << c.what;
    // No sizes means the end of the stream; an empty record differs by having one piece of size 0.
    if (c.piece_sizes.empty()) {
      EXPECT_FALSE(r->has_value()) << c.what;
      continue;
    }
    ASSERT_TRUE(r->has_value()) << c.what;
    std::vector<std::size_t> sizes;
    for (auto p : (*r)->pieces) sizes.push_back(p.size());
    EXPECT_EQ(sizes, c.piece_sizes) << c.what;
  }
}

TEST(BiffStreamTest, PieceCapLeavesTheRestAsRecords) {
  std::string bytes = biff(0x00FC, "a");
  // The body and these continuations make one piece more than the cap, so exactly one CONTINUE is
  // left over and comes back as a record of its own.
  for (std::size_t i = 0; i < BIFF_MAX_PIECES; ++i) bytes += biff(0x003C, "");
  BiffStream stream{bytes, 0};
  auto first = read_biff_record(stream);
  ASSERT_TRUE(first && first->has_value());
  EXPECT_EQ((*first)->pieces.size(), BIFF_MAX_PIECES);
  auto second = read_biff_record(stream);
  ASSERT_TRUE(second && second->has_value());
  EXPECT_EQ((*second)->record_type, BIFF_CONTINUE);
  EXPECT_EQ((*second)->pieces.size(), 1u);
}

TEST(RecordCursorTest, EmptyRecord) {
  std::vector<std::string> s = {""};
  const BiffRecord r = pieces_of(s);
  RecordCursor c(r);
  EXPECT_EQ(c.remaining_bytes(), 0u);
  EXPECT_EQ(c.read_u8().error().message, "XLS: record is shorter than its contents");
  // A fresh cursor keeps this check independent of the failed read above.
  RecordCursor d(r);
  EXPECT_TRUE(d.read_rest().empty());
}

TEST(RecordCursorTest, NumbersStraddleContinuations) {
  // The little-endian bytes 78 56 34 12 are spread over three pieces, the middle one empty, and
  // must still give 0x12345678; AA is left for the next read.
  std::vector<std::string> s = {"\x78\x56"s, ""s, "\x34\x12\xAA"s};
  const BiffRecord r = pieces_of(s);
  RecordCursor c(r);
  EXPECT_EQ(c.remaining_bytes(), 5u);
  EXPECT_EQ(*c.read_u32(), 0x12345678u);
  EXPECT_EQ(*c.read_u8(), 0xAA);
  EXPECT_FALSE(c.read_u8());
}

TEST(RecordCursorTest, StringsAcrossContinuations) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::string want;
    std::string then;  // the next byte read after the string, as a one-character text ("" for none)
  };
  // Inside a string, a new piece starts with an option byte whose low bit selects two-byte
  // characters. A piece holding just that byte passes its width on, so the piece after it starts
  // with character data. Once all characters are read, the next piece is ordinary data, as Z and Q
  // show. A lone surrogate becomes U+FFFD, while D83D DE00 joins into U+1F600.
  const std::vector<Case> cases = {
      // 5 characters, option 0x00; the third starts a CONTINUE whose option byte is 0x01.
      {"width changes", {le16(5) + "\x00"s + "ab", "\x01"s + le16('c') + le16(0x00E9) + le16('e')}, "abc\xC3\xA9" "e", ""},
      {"ends at piece end", {le16(2) + "\x00"s + "ab", "Z"}, "ab", "Z"},
      {"one-byte option piece", {le16(2) + "\x00"s + "a", "\x01"s, le16('b')}, "ab", ""},
      {"count zero", {le16(0) + "\x00"s, "Q"}, "", "Q"},
      {"lone surrogate", {le16(2) + "\x01"s + le16(0xD800) + le16('x')}, "\xEF\xBF\xBDx", ""},
      {"pair", {le16(2) + "\x01"s + le16(0xD83D) + le16(0xDE00)}, "\xF0\x9F\x98\x80", ""},
  };
  for (const auto& c : cases) {
    // The case is const and pieces_of takes a non-const reference, so the pieces are copied into a
    // local first.
    std::vector<std::string> s = c.pieces;
    const BiffRecord r = pieces_of(s);
    RecordCursor cursor(r);
    auto text = cursor.read_unicode_string();
    ASSERT_TRUE(text) << c.what << ": " << text.error().message;
    EXPECT_EQ(*text, c.want) << c.what;
    if (!c.then.empty()) {
      auto b = cursor.read_u8();
      ASSERT_TRUE(b) << c.what;
      EXPECT_EQ(char(*b), c.then[0]) << c.what;
    } else {
      EXPECT_EQ(cursor.remaining_bytes(), 0u) << c.what;
    }
  }
}

TEST(RecordCursorTest, StringLimitsAndRichStrings) {
  {
    // 1,048,577 characters are refused before any character is read.
    std::vector<std::string> s = {"abc"};
    const BiffRecord r = pieces_of(s);
    RecordCursor c(r);
    EXPECT_EQ(c.read_string_chars(BIFF_MAX_STRING_CHARS + 1, false).error().message, "XLS: string too long");
    // The refusal leaves the position alone, so the next call still sees all 3 bytes; there the
    // limit itself is accepted and the missing data is what fails.
    EXPECT_EQ(c.remaining_bytes(), 3u);
    EXPECT_EQ(c.read_string_chars(BIFF_MAX_STRING_CHARS, false).error().message,
              "XLS: record is shorter than its contents");
  }
  // 2 runs and 10 bytes of phonetic data: 18 bytes skipped after the characters.
  const std::string head = le16(2) + "\x0C"s + le16(2) + le32(10) + "hi";
  {
    // Option 0x0C sets the flags for both runs and phonetic data, so their counts stand before the
    // characters. Two runs of 4 bytes plus 10 make 18, and N proves that the skip ends exactly
    // there.
    std::vector<std::string> s = {head + std::string(18, 'r') + "N"};
    const BiffRecord r = pieces_of(s);
    RecordCursor c(r);
    EXPECT_EQ(*c.read_rich_string(), "hi");
    EXPECT_EQ(char(*c.read_u8()), 'N');
  }
  {
    // One byte fewer than the counts announce.
    std::vector<std::string> s = {head + std::string(17, 'r')};
    const BiffRecord r = pieces_of(s);
    RecordCursor c(r);
    EXPECT_EQ(c.read_rich_string().error().message, "XLS: string formatting runs past the end of the record");
  }
}

TEST(RecordCursorTest, FormulaBytes) {
  {
    // The first two bytes give the token length. With 0 there are no tokens, and all that follows
    // becomes extra data, joined across the pieces.
    std::vector<std::string> s = {le16(0) + "abc", "def"};
    const BiffRecord r = pieces_of(s);
    RecordCursor c(r);
    auto f = c.read_formula_bytes();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->rgce.empty());
    EXPECT_EQ(f->extra, "abcdef");
  }
  {
    // The length says 7 but 6 bytes follow.
    std::vector<std::string> s = {le16(7) + "abcdef"};
    const BiffRecord r = pieces_of(s);
    RecordCursor c(r);
    EXPECT_EQ(c.read_formula_bytes().error().message, "XLS: formula runs past the end of its record");
  }
}

TEST(BiffErrorCodeTest, Codes) {
  // 0x99 is no known code and falls back to #N/A, whereas the formula decoder refuses an unknown
  // error constant.
  const std::vector<std::pair<std::uint8_t, core::ErrorKind>> cases = {
      {0x00, core::ErrorKind::Null}, {0x07, core::ErrorKind::Div0}, {0x0F, core::ErrorKind::Value},
      {0x17, core::ErrorKind::Ref},  {0x1D, core::ErrorKind::Name}, {0x24, core::ErrorKind::Num},
      {0x2A, core::ErrorKind::NA},   {0x2B, core::ErrorKind::GettingData}, {0x99, core::ErrorKind::NA}};
  // The cast prints the code as a number; a uint8_t would be written as a character.
  for (const auto& [code, kind] : cases) EXPECT_EQ(biff_error_kind(code), kind) << int(code);
}

}  // namespace
}  // namespace quorvel::xlsx::xls_records_test
