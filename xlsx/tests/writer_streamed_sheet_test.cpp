// A large worksheet goes to the archive while it is written: the saved file is byte for byte the one
// that compressing every part whole gives, and the sheet's text is the one written in one piece.

#include <gtest/gtest.h>

#include <string>

#include "model/cell_store.hpp"
#include "model/workbook.hpp"
#include "writer_test_support.hpp"
#include "xlsx/write_parts.hpp"
#include "xlsx/zip_writer.hpp"

namespace quorvel::xlsx {
namespace {

using testing::num;
using testing::put;
using testing::sheet_of;
using testing::txt;

TEST(WriterStreamedSheet, SavedFileIsTheOneOfWholeParts) {
  model::Workbook wb = model::new_workbook();
  // Rows like those of a large imported table: numbers, fractions and texts, some 10 MiB of XML, so
  // rows straddle the chunk edges; a second sheet small enough to be compressed whole.
  model::Sheet& data = sheet_of(wb);
  for (std::uint32_t r = 0; r < 70'000; ++r) {
    for (std::uint32_t c = 0; c < 6; ++c) {
      model::Cell cell;
      cell.value = c == 5 ? txt("item " + std::to_string(r % 977)) : num(r * 7.0 + c / 8.0);
      model::store_set_cell(data.cells, r, c, std::move(cell));
    }
  }
  wb.sheets.push_back(model::share_sheet(model::new_sheet("small")));
  put(wb, "B2", txt("tail"), 0, 1);

  auto saved = write_xlsx(wb, XlsxKind::Xlsx);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  const testing::Written written = testing::open_written(*saved);
  ASSERT_FALSE(written.names.empty());

  PackageParts parts;
  const std::string sheet = write_worksheet(wb, 0, true, parts).text;
  EXPECT_GT(sheet.size(), CHUNKED_DEFLATE_MIN + 4 * DEFLATE_CHUNK);
  EXPECT_TRUE(written.part("xl/worksheets/sheet1.xml") == sheet);

  ZipWriter whole;
  for (const std::string& name : written.names) ASSERT_TRUE(whole.add(name, written.part(name)).ok()) << name;
  EXPECT_TRUE(whole.finish().value_or("") == *saved);
}

}  // namespace
}  // namespace quorvel::xlsx
