// A large worksheet goes to the archive while it is written: the saved file is byte for byte the one
// that compressing every part whole gives, and the sheet's text is the one written in one piece. The
// chart parts written ahead on other threads leave the file as it is on one processor.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/tests/support/one_processor.hpp"
#include "model/cell_store.hpp"
#include "model/chart.hpp"
#include "model/workbook.hpp"
#include "writer_test_support.hpp"
#include "xlsx/chart_parts.hpp"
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

// A sheet streamed in chunks with many charts over it, saved on one processor (one helper writing
// chart parts ahead, the saving thread the ones it has not begun) and on all of them (many helpers,
// the last parts written by threads of the saver's priority, some perhaps twice): the same bytes,
// and those of every part compressed whole (the chart parts at their own level).
TEST(WriterStreamedSheet, ChartsAheadLeaveTheFileAsOnOneProcessor) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& data = sheet_of(wb);
  constexpr std::uint32_t streamed_sheet_cols = 40;
  for (std::uint32_t r = 0; r < 12'000; ++r) {
    for (std::uint32_t c = 0; c < streamed_sheet_cols; ++c) {
      model::Cell cell;
      cell.value = num(double((r * 7919u + c * 104729u) % 100'003u) / 10.0);
      model::store_set_cell(data.cells, r, c, std::move(cell));
    }
  }
  for (std::uint32_t c = 0; c < streamed_sheet_cols; ++c) {
    model::Chart chart;
    chart.id = c + 1;
    chart.kind = c % 3 == 0 ? model::ChartKind::Line : model::ChartKind::ColumnClustered;
    chart.anchor.cell = core::CellRef{c * 20, streamed_sheet_cols + 1};
    chart.anchor.width = 400;
    chart.anchor.height = 300;
    chart.title = "Chart " + std::to_string(c + 1);
    model::Series series;
    std::string column;
    for (std::uint32_t n = c + 1; n > 0; n = (n - 1) / 26) column.insert(column.begin(), char('A' + (n - 1) % 26));
    series.values = "Sheet1!$" + column + "$1:$" + column + "$1000";
    chart.series.push_back(std::move(series));
    data.charts.push_back(std::move(chart));
  }

  std::optional<core::Result<std::string, FileError>> one_processor;
  core::test_support::on_one_processor([&] { one_processor.emplace(write_xlsx(wb, XlsxKind::Xlsx)); });
  ASSERT_TRUE(one_processor.has_value());
  auto alone = std::move(*one_processor);
  ASSERT_TRUE(alone.ok()) << alone.error().message;
  for (int round = 0; round < 3; ++round) {
    auto spread = write_xlsx(wb, XlsxKind::Xlsx);
    ASSERT_TRUE(spread.ok()) << spread.error().message;
    EXPECT_TRUE(*spread == *alone) << "round " << round;
  }

  const testing::Written written = testing::open_written(*alone);
  ASSERT_TRUE(written.has("xl/charts/chart" + std::to_string(streamed_sheet_cols) + ".xml"));
  EXPECT_GT(written.part("xl/worksheets/sheet1.xml").size(), CHUNKED_DEFLATE_MIN);
  // Chart parts at their own level, the others at the archive's.
  ZipWriter whole;
  WholeDeflater chart_level(CHART_PART_LEVEL);
  for (const std::string& name : written.names) {
    if (name.rfind("xl/charts/chart", 0) == 0) {
      const auto deflated = chart_level.deflate(written.part(name));
      ASSERT_TRUE(deflated) << name;
      ASSERT_TRUE(whole.add(name, *deflated).ok()) << name;
    } else {
      ASSERT_TRUE(whole.add(name, written.part(name)).ok()) << name;
    }
  }
  EXPECT_TRUE(whole.finish().value_or("") == *alone);
}

}  // namespace
}  // namespace quorvel::xlsx
