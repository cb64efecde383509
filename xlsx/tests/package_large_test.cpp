// Worksheet and shared-string parts past the ordinary 64 MiB: read into one buffer within 4 GiB as
// long as the compressed bytes can honestly hold them, while a part that inflates past 64 MiB at
// more than 1,000:1 stays refused with the part-size message.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/cell_store.hpp"
#include "xlsx/package.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/tests/part_stream_support.hpp"
#include "xlsx/tests/zip_builder.hpp"

namespace quorvel::xlsx {
namespace {

using testing::build_zip;
using testing::TestEntry;

// Letters from a xorshift sequence: deflate gets them down by less than half.
std::string varied_text(std::size_t size) {
  // Written through a pointer: the tests are built without optimisation, and a call a letter was
  // most of their time.
  std::string out(size, '\0');
  char* at = out.data();
  std::uint64_t x = 88172645463325252ull;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    at[i] = char('a' + x % 26);
  }
  return out;
}

Package open_ok(const std::string& bytes) {
  auto p = open_package(std::make_shared<const std::string>(bytes));
  EXPECT_TRUE(p.ok()) << (p.ok() ? "" : p.error().message);
  return p.ok() ? std::move(*p) : Package{};
}

FileError too_large(std::string message) { return FileError{FileError::TooLarge, std::move(message)}; }

TEST(LargeParts, AnHonestPartPastTheOrdinaryLimit) {
  const std::string big = varied_text(PART_LIMIT + 4096);
  Package p = open_ok(build_zip({{"xl/worksheets/sheet1.xml", big}, {"xl/styles.xml", big}}));

  // The ordinary limit still holds for every other part.
  auto styles = read_part(p, "xl/styles.xml");
  ASSERT_FALSE(styles.ok());
  EXPECT_EQ(styles.error(), too_large("xl/styles.xml expands to 67112960 bytes"));

  auto buffer = read_part_buffer(p, "xl/worksheets/sheet1.xml", BIG_PART_LIMIT);
  ASSERT_TRUE(buffer.ok()) << buffer.error().message;
  ASSERT_TRUE(buffer->has_value());
  EXPECT_TRUE((*buffer)->view() == big);
  // Large reads count against the package's whole total, not the ordinary budget.
  EXPECT_EQ(p.bytes_read(), 0u);
  EXPECT_EQ(p.total_bytes_read(), big.size());

  // read_part takes the large limit too, with the same bytes.
  auto text = read_part(p, "xl/worksheets/sheet1.xml", BIG_PART_LIMIT);
  ASSERT_TRUE(text.ok());
  EXPECT_TRUE(**text == big);
  EXPECT_EQ(p.total_bytes_read(), 2 * big.size());
}

TEST(LargeParts, BombsStayRefusedWithThePartSizeMessage) {
  const std::string zeros(70'000'000, '\0');
  TestEntry lying{"xl/worksheets/sheet2.xml", zeros};
  lying.declared_size = 1024;  // the stream alone tells
  TestEntry small{"xl/worksheets/sheet3.xml", std::string(PART_LIMIT, '\0')};
  Package p = open_ok(build_zip({{"xl/worksheets/sheet1.xml", zeros}, lying, small}));

  const struct {
    const char* part;
    FileError expected;
  } cases[] = {
      // The declared size alone is past what the compressed bytes can hold.
      {"xl/worksheets/sheet1.xml", too_large("xl/worksheets/sheet1.xml expands to 70000000 bytes")},
      {"xl/worksheets/sheet2.xml", too_large("xl/worksheets/sheet2.xml expands to more than 67108864 bytes")},
  };
  for (const auto& c : cases) {
    auto r = read_part_buffer(p, c.part, BIG_PART_LIMIT);
    ASSERT_FALSE(r.ok()) << c.part;
    EXPECT_EQ(r.error(), c.expected) << c.part;
  }
  // Up to the ordinary limit any ratio passes, as before.
  auto r = read_part_buffer(p, "xl/worksheets/sheet3.xml", BIG_PART_LIMIT);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ((*r)->size(), PART_LIMIT);
  EXPECT_EQ(p.total_bytes_read(), PART_LIMIT);
}

TEST(LargeParts, BuffersOfLyingAndStoredParts) {
  const std::string text = varied_text(300'000);
  TestEntry under{"under.xml", text};
  under.declared_size = 1000;  // grows past what was declared
  TestEntry over{"over.xml", text};
  over.declared_size = 5'000'000;
  TestEntry stored{"stored.xml", text, false};
  TestEntry damaged{"damaged.xml", text};
  damaged.crc = 1;
  Package p = open_ok(build_zip({under, over, stored, damaged}));
  for (const char* name : {"under.xml", "over.xml", "stored.xml"}) {
    auto r = read_part_buffer(p, name, BIG_PART_LIMIT);
    ASSERT_TRUE(r.ok()) << name << ": " << r.error().message;
    EXPECT_TRUE((*r)->view() == text) << name;
  }
  auto bad = read_part_buffer(p, "damaged.xml", BIG_PART_LIMIT);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), (FileError{FileError::Zip, "damaged.xml: checksum mismatch"}));
  auto none = read_part_buffer(p, "missing.xml", BIG_PART_LIMIT);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

TEST(LargeParts, StreamsGiveTheBytesAndErrorsOfTheWholeRead) {
  const std::string text = varied_text(300'000);
  TestEntry under{"under.xml", text};
  under.declared_size = 1000;
  TestEntry over{"over.xml", text};
  over.declared_size = 5'000'000;
  TestEntry stored{"stored.xml", text, false};
  TestEntry bad_crc{"crc.xml", text};
  bad_crc.crc = 1;
  std::string cut = testing::raw_deflate(text);
  cut.resize(cut.size() / 2);
  TestEntry truncated{"truncated.xml", cut, false};
  truncated.method = 8;
  truncated.declared_size = std::uint32_t(text.size());
  TestEntry bomb{"bomb.xml", std::string(70'000'000, ' ')};
  bomb.declared_size = 1024;
  TestEntry empty{"empty.xml", ""};
  const std::string bytes = build_zip({{"honest.xml", text}, under, over, stored, bad_crc, truncated, bomb, empty});

  PartWindows one_thread;
  one_thread.window = 4096;
  one_thread.front = 16;
  one_thread.ahead = 0;
  one_thread.whole_up_to = 0;
  PartWindows two_threads = one_thread;
  two_threads.ahead = 2;
  two_threads.ahead_from = 0;
  for (const char* name : {"honest.xml", "under.xml", "over.xml", "stored.xml", "crc.xml", "truncated.xml", "bomb.xml",
                           "empty.xml", "missing.xml"}) {
    for (const PartWindows& windows : {PartWindows{}, one_thread, two_threads}) {
      SCOPED_TRACE(std::string(name) + " ahead " + std::to_string(windows.ahead));
      Package whole = open_ok(bytes);
      Package stream = open_ok(bytes);
      auto expected = read_part_buffer(whole, name, BIG_PART_LIMIT);
      auto got = test_support::read_streamed(stream, name, windows);
      ASSERT_EQ(got.ok(), expected.ok());
      if (!expected) {
        EXPECT_EQ(got.error(), expected.error());
      } else {
        EXPECT_TRUE(*got == (*expected ? std::string((**expected).view()) : std::string("absent")));
      }
      EXPECT_EQ(stream.total_bytes_read(), whole.total_bytes_read());
    }
  }
}

// A worksheet far past the ordinary limit, at the ratio of real text, reads in windows; a bomb
// whose declared size lies is refused with the part-size message before any of it is read.
TEST(LargeParts, LargeSheetsReadAndBombsAreRefused) {
  std::string xml = "<worksheet><sheetData>";
  const std::string filler = varied_text(100'000);
  std::size_t rows = 0;
  for (int row = 1; xml.size() <= PART_LIMIT + 1'000'000; ++row, ++rows) {
    xml += "<row r=\"" + std::to_string(row) + "\"><c><v>" + std::to_string(row) + "</v></c></row><!--" + filler + "-->";
  }
  xml += "</sheetData></worksheet>";
  std::string bomb_xml = "<worksheet><sheetData><row r=\"1\"><c><v>1</v></c></row>";
  bomb_xml.append(70'000'000, ' ');
  bomb_xml += "</sheetData></worksheet>";
  const auto package = [](const std::string& sheet, std::optional<std::uint32_t> declared, int level) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    TestEntry part{"xl/worksheets/sheet1.xml", testing::raw_deflate(sheet, level), false};
    part.method = 8;
    part.declared_size = declared.value_or(std::uint32_t(sheet.size()));
    part.crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(sheet.data()), uInt(sheet.size())));
    return build_zip({{"_rels/.rels", "<Relationships><Relationship Id=\"r\" Type=\"" + rel +
                                          "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
                      {"xl/workbook.xml", "<workbook xmlns:r=\"" + rel.substr(0, rel.size() - 1) +
                                              "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"s\"/></sheets></workbook>"},
                      {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"s\" Type=\"" + rel +
                                                         "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                      part});
  };
  auto large = read_xlsx(package(xml, std::nullopt, 1));
  ASSERT_TRUE(large.ok()) << large.error().message;
  const model::Sheet& sheet = *large->workbook.sheets.at(0);
  std::size_t cells = 0;
  for (const auto& e : model::all_cells(sheet.cells)) cells += e.cell.value == core::Value::number(double(e.row + 1)) ? 1 : 0;
  EXPECT_EQ(cells, rows);

  auto bomb = read_xlsx(package(bomb_xml, 1000, 6));
  ASSERT_FALSE(bomb.ok());
  EXPECT_EQ(bomb.error(), too_large("xl/worksheets/sheet1.xml expands to more than 67108864 bytes"));
}

}  // namespace
}  // namespace quorvel::xlsx
