// A large worksheet goes to the archive while it is written: the saved file is byte for byte the one
// that compressing every part whole gives, and the sheet's text is the one written in one piece. The
// chart parts written ahead on other threads leave the file as it is on one processor.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/tests/support/one_processor.hpp"
#include "model/cell_store.hpp"
#include "model/chart.hpp"
#include "model/formula.hpp"
#include "model/style.hpp"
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

// Rows like those of a large imported table: five numeric columns (whole numbers and eighths) and
// a text of 977 repeated ones.
void fill_table(model::Sheet& sheet, std::uint32_t rows) {
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < 6; ++c) {
      model::Cell cell;
      cell.value = c == 5 ? txt("item " + std::to_string(r % 977)) : num(r * 7.0 + c / 8.0);
      model::store_set_cell(sheet.cells, r, c, std::move(cell));
    }
  }
}

TEST(WriterStreamedSheet, SavedFileIsTheOneOfWholeParts) {
  model::Workbook wb = model::new_workbook();
  // Rows like those of a large imported table: numbers, fractions and texts, some 10 MiB of XML, so
  // rows straddle the chunk edges; a second sheet small enough to be compressed whole.
  fill_table(sheet_of(wb), 70'000);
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

  // Handed out entry by entry as they are made: the same bytes, in more than one piece.
  std::string sent;
  std::size_t pieces = 0;
  auto size = write_xlsx_to(wb, XlsxKind::Xlsx, nullptr, [&](std::string_view bytes) {
    sent += bytes;
    ++pieces;
  });
  ASSERT_TRUE(size.ok()) << size.error().message;
  EXPECT_EQ(*size, sent.size());
  EXPECT_GT(pieces, 1u);
  EXPECT_TRUE(sent == *saved);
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

// A sheet of many cells is written in stretches of rows on several threads, its shared texts numbered
// ahead: the file is the one written on one processor. The texts repeat across the stretches and
// across the sheets (the later sheets continue the numbering of the earlier, large and small), and
// come also from table headers, spilled values and an array's first element; formula cells keep
// their texts inline; row settings lie between, among and past the stored rows.
TEST(WriterStreamedSheet, RowsWrittenOnThreadsAreTheOnesOfOneThread) {
  model::Workbook wb = model::new_workbook();
  const auto fill = [](model::Sheet& sheet, std::uint32_t rows, std::uint32_t salt) {
    for (std::uint32_t r = 0; r < rows; ++r) {
      for (std::uint32_t c = 0; c < 6; ++c) {
        model::Cell cell;
        if (c == 2 || c == 4) {
          cell.value = txt("item " + std::to_string((r * 31 + c + salt) % (r < rows / 2 ? 4001 : 9001)));
        } else if (c == 5 && r % 97 == 0) {
          cell.value = txt("once " + std::to_string(r + salt));
        } else if (c == 5 && r % 89 == 0) {
          cell.formula = model::share_formula(model::formula_from_text("\"item \"&ROW()"));
          cell.value = txt("item 7");  // written inline, not shared
        } else {
          cell.value = num(r * 3.0 + c / 4.0);
        }
        cell.style = c == 3 && r % 5 == 0 ? 1 : 0;
        model::store_set_cell(sheet.cells, r, c, std::move(cell));
      }
    }
  };
  model::Sheet& first = sheet_of(wb);
  fill(first, 30'000, 0);
  model::Cell uncached;
  uncached.formula = model::share_formula(model::formula_from_text("A1+1"));
  model::store_set_cell(first.cells, 20'000, 7, std::move(uncached));
  model::Cell array;
  array.value = core::array_value(core::column_array({txt("item 12"), num(2)}));
  model::store_set_cell(first.cells, 25'000, 6, std::move(array));
  model::Table table;
  table.name = "Middle";
  table.range = core::RangeRef{{15'000, 8}, {15'010, 9}};
  table.columns = {testing::column("item 3"), testing::column("header only")};
  first.tables.push_back(table);
  model::Cell anchor;
  anchor.formula = model::share_formula(model::formula_from_text("SEQUENCE(3)"));
  anchor.value = txt("item 5");
  model::store_set_cell(first.cells, 12'000, 10, std::move(anchor));
  first.spill_areas.insert_or_assign(core::CellRef{12'000, 10}, core::RangeRef{{12'000, 10}, {12'002, 10}});
  first.spill_values.insert_or_assign(core::CellRef{12'001, 10}, txt("spilled"));
  first.spill_values.insert_or_assign(core::CellRef{12'002, 10}, txt("item 4000"));
  model::LineInfo tall;
  tall.size = 40.0f;
  tall.custom = true;
  for (const std::uint32_t row : {0u, 4'999u, 12'001u, 29'999u, 31'000u, 1'000'000u}) first.rows.insert_or_assign(row, tall);
  model::LineInfo hidden;
  hidden.hidden = true;
  first.rows.insert_or_assign(18'000, hidden);

  wb.sheets.push_back(model::share_sheet(model::new_sheet("small")));
  put(wb, "A1", txt("item 9000"), 0, 1);
  put(wb, "A2", txt("small only"), 0, 1);
  wb.sheets.push_back(model::share_sheet(model::new_sheet("again")));
  fill(sheet_of(wb, 2), 25'000, 17);
  model::StyleTable& styles = wb.styles.mut();
  model::Style bold = model::style_by_id(styles, 0);
  bold.set_num_fmt("0.00");
  model::intern_style(styles, std::move(bold));

  std::optional<core::Result<std::string, FileError>> one_processor;
  core::test_support::on_one_processor([&] { one_processor.emplace(write_xlsx(wb, XlsxKind::Xlsx)); });
  ASSERT_TRUE(one_processor.has_value());
  const auto alone = std::move(*one_processor);
  ASSERT_TRUE(alone.ok()) << alone.error().message;
  const auto spread = write_xlsx(wb, XlsxKind::Xlsx);
  ASSERT_TRUE(spread.ok()) << spread.error().message;
  const testing::Written a = testing::open_written(*alone);
  const testing::Written b = testing::open_written(*spread);
  for (const std::string& name : a.names) EXPECT_TRUE(a.part(name) == b.part(name)) << name;
  EXPECT_TRUE(*spread == *alone);
  // What the numbering must keep: the first sheet's texts numbered as met, the count of references.
  const std::string& strings = a.part("xl/sharedStrings.xml");
  EXPECT_NE(strings.find("<si><t>item 2</t></si><si><t>item 4</t></si><si><t>once 0</t></si>"), std::string::npos);
  EXPECT_NE(strings.find("<t>header only</t>"), std::string::npos);
  EXPECT_NE(strings.find("<t>spilled</t>"), std::string::npos);
  EXPECT_NE(a.part("xl/workbook.xml").find("fullCalcOnLoad=\"1\""), std::string::npos);
}

// A sink like a file: bytes written in order, bytes put further on, and a skip past them; what lies past
// the end of the bytes written is cut off at the end, as a save does.
struct FileLikeSink {
  std::string file;
  std::uint64_t at = 0;
  std::size_t puts = 0;
  std::uint64_t skipped = 0;

  void put(std::uint64_t offset, std::string_view bytes) {
    if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size(), '\xEE');
    file.replace(offset, bytes.size(), bytes);
  }
  ArchiveSink sink() {
    return ArchiveSink{[this](std::string_view bytes) {
                         put(at, bytes);
                         at += bytes.size();
                       },
                       [this](std::uint64_t offset, std::string_view bytes) {
                         EXPECT_GE(offset, at);
                         put(offset, bytes);
                         ++puts;
                       },
                       [this](std::uint64_t bytes) {
                         at += bytes;
                         skipped += bytes;
                       }};
  }
  std::string saved() const { return file.substr(0, at); }
};

TEST(WriterStreamedSheet, FirstSheetPutAtItsPlaceAheadGivesTheSameFile) {
  // The entries before the first sheet are guessed from the workbook without its cells. A formula
  // without a result makes the workbook part ask for a full calculation, which the guess cannot
  // know: the sheet's bytes put ahead are then in the wrong place, and the file is written in order.
  struct Case {
    const char* what;
    bool formula_without_result;
    bool second_sheet;
    bool placed;
  };
  for (const Case& c : {Case{"values alone", false, false, true}, Case{"and a second sheet", false, true, true},
                        Case{"a formula without a result", true, false, false}}) {
    SCOPED_TRACE(c.what);
    model::Workbook wb = model::new_workbook();
    fill_table(sheet_of(wb), 36'000);
    if (c.formula_without_result) testing::put_formula(wb, "H1", "A1+1");
    if (c.second_sheet) {
      wb.sheets.push_back(model::share_sheet(model::new_sheet("second")));
      put(wb, "B2", txt("tail"), 0, 1);
    }
    auto whole = write_xlsx(wb, XlsxKind::Xlsx);
    ASSERT_TRUE(whole.ok()) << whole.error().message;

    FileLikeSink file;
    auto size = write_xlsx_to(wb, XlsxKind::Xlsx, nullptr, file.sink());
    ASSERT_TRUE(size.ok()) << size.error().message;
    EXPECT_GT(file.puts, 1u);  // the sheet's chunks, each as it was done
    EXPECT_EQ(file.skipped != 0, c.placed);
    EXPECT_EQ(*size, file.at);
    EXPECT_TRUE(file.saved() == *whole);
  }
}

}  // namespace
}  // namespace quorvel::xlsx
