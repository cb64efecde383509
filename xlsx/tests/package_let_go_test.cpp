// A large part read once as a stream may give its compressed bytes back to the system as they are
// decoded: the part reads as it would otherwise, the whole pages behind the decoder leave the
// package's bytes, and the part is refused if asked for again instead of decoding what took their
// place. Worksheets are read so only where nothing reads them twice.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "model/cell_store.hpp"
#include "xlsx/package.hpp"
#include "xlsx/read_file.hpp"
#include "xlsx/tests/part_stream_support.hpp"
#include "xlsx/tests/zip_builder.hpp"

namespace quorvel::xlsx {
namespace {

using testing::build_zip;
using testing::TestEntry;

// Letters from a xorshift sequence: deflate gets them down by less than half.
std::string let_go_text(std::size_t size, std::uint64_t seed) {
  std::string out(size, '\0');
  char* at = out.data();
  std::uint64_t x = seed;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    at[i] = char('a' + x % 26);
  }
  return out;
}

// The longest run of zero bytes: compressed letters hold none of more than a few bytes.
std::size_t longest_zero_run(const std::string& bytes) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const char c : bytes) {
    run = c == '\0' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

TEST(LetGoOfParts, AStreamGivesBackWhatItDecodedAndThePartIsNotReadAgain) {
  const std::string text = let_go_text(6'000'000, 88172645463325252ull);
  TestEntry bad_crc{"crc.xml", text};
  bad_crc.crc = 1;
  const std::string zip = build_zip({{"part.xml", text}, bad_crc, {"other.xml", "<a/>"}});

  PartWindows one_thread;
  one_thread.window = 65'536;
  one_thread.ahead = 0;
  one_thread.whole_up_to = 0;
  PartWindows two_threads = one_thread;
  two_threads.ahead = 2;
  two_threads.ahead_from = 0;
  for (const PartWindows& base : {one_thread, two_threads}) {
    for (const bool let_go : {false, true}) {
      SCOPED_TRACE(std::string("ahead ") + std::to_string(base.ahead) + (let_go ? " let go" : " kept"));
      std::string bytes = zip;  // the package's bytes, which the stream may give back
      auto opened = open_package(std::string_view(bytes));
      ASSERT_TRUE(opened.ok());
      Package p = std::move(*opened);
      PartWindows windows = base;
      windows.let_go = let_go;

      auto got = test_support::read_streamed(p, "part.xml", windows);
      ASSERT_TRUE(got.ok()) << got.error().message;
      EXPECT_TRUE(*got == text);
      EXPECT_EQ(p.let_go_of(*p.find_entry("part.xml")), let_go);
      // Megabytes of the compressed part are gone, and a read of them again is refused.
      auto again = read_part_buffer(p, "part.xml", BIG_PART_LIMIT);
      if (let_go) {
        EXPECT_GT(longest_zero_run(bytes), std::size_t(1) << 20);
        ASSERT_FALSE(again.ok());
        EXPECT_EQ(again.error(), (FileError{FileError::Zip, "part.xml: read again after its bytes were let go"}));
      } else {
        EXPECT_TRUE(bytes == zip);
        ASSERT_TRUE(again.ok());
        EXPECT_TRUE((*again)->view() == text);
      }
      // The other parts read as ever.
      auto other = read_part(p, "other.xml");
      ASSERT_TRUE(other.ok());
      EXPECT_EQ(**other, "<a/>");

      // A damaged stream whose bytes are gone keeps the verdict of the whole read.
      auto damaged = test_support::read_streamed(p, "crc.xml", windows);
      ASSERT_FALSE(damaged.ok());
      EXPECT_EQ(damaged.error(), (FileError{FileError::Zip, "crc.xml: checksum mismatch"}));
    }
  }
}

// A workbook of one large sheet read alone, one read by two sheets and one with relationships of
// its own: only the first gives its bytes back, and every sheet holds its cells.
TEST(LetGoOfParts, OnlyASheetReadOnceAndWithoutRelationshipsGivesItsBytesBack) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  std::string xml = "<worksheet><sheetData>";
  const std::string filler = let_go_text(100'000, 2463534242ull);
  std::uint32_t rows = 0;
  while (xml.size() <= 9'000'000) {
    ++rows;
    xml += "<row r=\"" + std::to_string(rows) + "\"><c><v>" + std::to_string(rows) + "</v></c></row><!--" + filler + "-->";
  }
  xml += "</sheetData></worksheet>";
  const auto book = [&](bool twice, bool sheet_rels) {
    std::string sheets = "<sheet name=\"S\" sheetId=\"1\" r:id=\"s\"/>";
    if (twice) sheets += "<sheet name=\"T\" sheetId=\"2\" r:id=\"t\"/>";
    std::vector<TestEntry> entries{
        {"_rels/.rels", "<Relationships><Relationship Id=\"r\" Type=\"" + rel +
                            "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns:r=\"" + rel.substr(0, rel.size() - 1) + "\"><sheets>" + sheets +
                                "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"s\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
             "<Relationship Id=\"t\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", xml}};
    if (sheet_rels) entries.push_back({"xl/worksheets/_rels/sheet1.xml.rels", "<Relationships/>"});
    return build_zip(entries);
  };
  struct Case {
    const char* what;
    bool twice;
    bool sheet_rels;
    bool gives_back;
  };
  for (const Case& c : {Case{"alone", false, false, true}, Case{"read twice", true, false, false},
                        Case{"with relationships", false, true, false}}) {
    SCOPED_TRACE(c.what);
    const std::string zip = book(c.twice, c.sheet_rels);
    std::string bytes = zip;
    ReadFileOptions options;
    options.let_go_of_input = true;
    auto read = read_workbook_file("book.xlsx", bytes, options);
    ASSERT_TRUE(read.ok()) << read.error().text;
    ASSERT_EQ(read->workbook.sheets.size(), c.twice ? 2u : 1u);
    for (const model::SharedSheet& sheet : read->workbook.sheets) {
      std::uint32_t cells = 0;
      for (const auto& e : model::all_cells(sheet->cells)) {
        cells += e.cell.value == core::Value::number(double(e.row + 1)) ? 1 : 0;
      }
      EXPECT_EQ(cells, rows) << sheet->name;
    }
    if (c.gives_back) {
      EXPECT_GT(longest_zero_run(bytes), std::size_t(1) << 20);
    } else {
      EXPECT_TRUE(bytes == zip);
    }
  }
  // Unless the caller lets go of the file's bytes, they stay as they were.
  const std::string zip = book(false, false);
  std::string bytes = zip;
  auto read = read_workbook_file("book.xlsx", bytes, ReadFileOptions{});
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_TRUE(bytes == zip);
}

}  // namespace
}  // namespace quorvel::xlsx
