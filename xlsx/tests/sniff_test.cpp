/*
 * Checks how sniff_format tells file kinds apart by their bytes alone. Known signatures decide
 * first; other input faces a text test over its first 4,096 bytes. In a ZIP archive an exact
 * mimetype entry gives Ods, and without one the answer is Xlsx.
 */
#include "xlsx/sniff.hpp"

#include <gtest/gtest.h>

#include <string>

#include "xlsx/tests/zip_builder.hpp"

namespace quorvel::xlsx {
namespace {

// Puts a control byte at every third place. Of 4,096 bytes, 204 are 4.98 percent and pass as text;
// 205 are 5.005 percent and do not.
std::string with_controls(std::size_t count) {
  std::string s(4096, 'a');
  for (std::size_t i = 0; i < count; ++i) s[i * 3] = '\x01';
  return s;
}

TEST(SniffFormat, TextAndBinary) {
  using namespace std::string_literals;
  // The s suffix keeps NULs inside a literal. A byte order mark makes the input text, even with
  // NULs or control bytes behind it.
  struct Case {
    std::string bytes;
    FileKind kind;
  } cases[] = {
      {"", FileKind::Unknown},
      {"a", FileKind::Text},
      {"\0"s, FileKind::Unknown},
      {with_controls(204), FileKind::Text},
      {with_controls(205), FileKind::Unknown},
      {std::string(4096, 'x') + '\0', FileKind::Text},  // a NUL beyond the first 4,096 bytes
      {"a\tb\r\nc\x0B\x0C\x80\xFF", FileKind::Text},
      {"one\0two"s, FileKind::Unknown},
      {"\xFF\xFE\0\0\0\0"s, FileKind::Text},
      {"\xFE\xFF", FileKind::Text},
      {"\xEF\xBB\xBF\x01\x01\x01", FileKind::Text},
      {"a\0b\0c\0"s, FileKind::Unknown},  // UTF-16 without a mark
      {"PK\x03", FileKind::Unknown},       // not a ZIP signature; the text test decides
      {"PK\x03\x04 garbage", FileKind::Xlsx},
      {"PK\x07\x08"s, FileKind::Xlsx},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 not a compound file", FileKind::OtherCompound},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff_format(c.bytes), c.kind) << c.bytes.size() << ": " << c.bytes.substr(0, 16);
}

TEST(SniffFormat, ZipArchives) {
  using testing::build_zip;
  const std::string ods = "application/vnd.oasis.opendocument.spreadsheet";
  EXPECT_EQ(sniff_format(build_zip({})), FileKind::Xlsx);
  EXPECT_EQ(sniff_format(build_zip({{"mimetype", ods, false}})), FileKind::Ods);
  EXPECT_EQ(sniff_format(build_zip({{"mimetype", ods}})), FileKind::Ods);  // compressed is fine
  EXPECT_EQ(sniff_format(build_zip({{"MIMETYPE", ods, false}})), FileKind::Xlsx);
  EXPECT_EQ(sniff_format(build_zip({{"mimetype", ods + " ", false}})), FileKind::Xlsx);
  // The type is 46 bytes long; this entry declares that size but holds one byte more, and must not
  // match.
  testing::TestEntry lying{"mimetype", ods + "x", false};
  lying.declared_size = 46;
  EXPECT_EQ(sniff_format(build_zip({lying})), FileKind::Xlsx);
  testing::TestEntry encrypted{"mimetype", ods, false};
  encrypted.flags = 1;
  EXPECT_EQ(sniff_format(build_zip({encrypted})), FileKind::Xlsx);
}

}  // namespace
}  // namespace quorvel::xlsx
