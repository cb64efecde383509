// A table's slicers saved as other producers save them (a slicers part per sheet, a cache per
// slicer, the references of the worksheet and the workbook) and opened again by this program's
// reader; what cannot be saved is named in the save's notices, what cannot be read in the read's.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/name_list.hpp"
#include "model/slicer.hpp"
#include "model/table.hpp"
#include "model/workbook.hpp"
#include "writer_test_support.hpp"
#include "xlsx/zip_writer.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/writer.hpp"

namespace quorvel::xlsx {
namespace {

using testing::at;
using testing::put;
using testing::sheet_of;
using testing::txt;

// A table named `name` over A1:B4 of the sheet (Region, Amount) with three rows.
void slicers_table(model::Workbook& wb, std::size_t sheet, const std::string& name) {
  model::Sheet& s = sheet_of(wb, sheet);
  s.tables.push_back(model::Table{});
  model::Table& t = s.tables.back();
  t.name = name;
  t.range = core::RangeRef{{0, 0}, {3, 1}};
  t.columns = {testing::column("Region"), testing::column("Amount")};
}

model::Slicer slicer_of(std::string table, std::string column, std::string caption, std::string_view at_cell) {
  model::Slicer s;
  s.table = std::move(table);
  s.column = std::move(column);
  s.caption = std::move(caption);
  s.anchor = model::Anchor{at(at_cell), 4, 4, 168, 200, model::AnchorMode::MoveOnly};
  return s;
}

model::Workbook slicers_book() {
  model::Workbook wb = model::new_workbook();
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Staff")));
  for (std::size_t i = 0; i < 2; ++i) {
    const char* rows[][2] = {{"Region", "Amount"}, {"East", "4"}, {"West", "5"}, {"East", "6"}};
    for (int r = 0; r < 4; ++r) {
      put(wb, "A" + std::to_string(r + 1), txt(rows[r][0]), 0, i);
      put(wb, "B" + std::to_string(r + 1), txt(rows[r][1]), 0, i);
    }
  }
  slicers_table(wb, 0, "Sales");
  slicers_table(wb, 1, "People");
  model::Sheet& first = sheet_of(wb, 0);
  first.slicers.push_back(slicer_of("Sales", "Region", "Region", "D2"));
  first.slicers.back().id = 11;
  first.slicers.push_back(slicer_of("sales", "Amount", "Amount sold", "H2"));
  first.slicers.back().id = 12;
  first.slicers.back().columns = 2;
  // A second slicer of the same column, on the other sheet's table of the same column names.
  sheet_of(wb, 1).slicers.push_back(slicer_of("People", "Region", "Region", "E5"));
  sheet_of(wb, 1).slicers.back().id = 13;
  return wb;
}

TEST(WriterSlicers, TheSlicersOfTablesAreSavedWithTheirCachesAndReferences) {
  std::vector<std::string> warnings;
  auto bytes = write_xlsx(slicers_book(), XlsxKind::Xlsx, &warnings);
  ASSERT_TRUE(bytes.ok());
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  const testing::Written w = testing::open_written(std::move(*bytes));
  // One slicers part per sheet, one cache per slicer, each with its content type.
  for (const char* name : {"xl/slicers/slicer1.xml", "xl/slicers/slicer2.xml", "xl/slicerCaches/slicerCache1.xml",
                           "xl/slicerCaches/slicerCache2.xml", "xl/slicerCaches/slicerCache3.xml"})
    EXPECT_TRUE(w.has(name)) << name;
  const std::string& types = w.part("[Content_Types].xml");
  EXPECT_EQ(testing::occurrences(types, "application/vnd.ms-excel.slicer+xml"), 2u);
  EXPECT_EQ(testing::occurrences(types, "application/vnd.ms-excel.slicerCache+xml"), 3u);
  // The names are apart over the workbook: the second Region slicer and its cache take a number.
  const std::string& first = w.part("xl/slicers/slicer1.xml");
  EXPECT_NE(first.find("<slicer name=\"Region\" cache=\"Slicer_Region\" caption=\"Region\" rowHeight=\"241300\"/>"),
            std::string::npos) << first;
  EXPECT_NE(first.find("name=\"Amount sold\" cache=\"Slicer_Amount\" caption=\"Amount sold\" columnCount=\"2\""),
            std::string::npos) << first;
  EXPECT_NE(w.part("xl/slicers/slicer2.xml").find("name=\"Region 1\" cache=\"Slicer_Region1\""), std::string::npos);
  // The caches name their table by its id as written and the column by its place.
  EXPECT_NE(w.part("xl/slicerCaches/slicerCache2.xml").find("<x15:tableSlicerCache tableId=\"1\" column=\"2\"/>"),
            std::string::npos);
  EXPECT_NE(w.part("xl/slicerCaches/slicerCache3.xml").find("<x15:tableSlicerCache tableId=\"2\" column=\"1\"/>"),
            std::string::npos);
  EXPECT_NE(w.part("xl/tables/table2.xml").find("id=\"2\""), std::string::npos);
  // The references: the workbook's cache list and defined names, the sheet's list and its drawing's
  // frames, each relationship in place.
  const std::string& book = w.part("xl/workbook.xml");
  EXPECT_EQ(testing::occurrences(book, "<x14:slicerCache r:id="), 3u);
  EXPECT_NE(book.find("<definedName name=\"Slicer_Region1\">#N/A</definedName>"), std::string::npos);
  EXPECT_EQ(testing::occurrences(w.part("xl/_rels/workbook.xml.rels"), "relationships/slicerCache\""), 3u);
  EXPECT_NE(w.part("xl/worksheets/sheet1.xml").find("<x14:slicerList"), std::string::npos);
  EXPECT_NE(w.part("xl/worksheets/_rels/sheet1.xml.rels").find("../slicers/slicer1.xml"), std::string::npos);
  const std::string& drawing = w.part("xl/drawings/drawing1.xml");
  EXPECT_EQ(testing::occurrences(drawing, "<sle:slicer "), 2u);
  EXPECT_NE(drawing.find("name=\"Amount sold\"/></a:graphicData>"), std::string::npos);
}

TEST(WriterSlicers, SavedSlicersOpenAgainAndFilterTheirColumns) {
  model::Workbook wb = slicers_book();
  // The table keeps East on its first column: the slicer shows East chosen.
  sheet_of(wb, 0).tables[0].filter = {model::FilterEntry{0, model::FilterValues{{"East"}, false}}};
  auto bytes = write_xlsx(wb, XlsxKind::Xlsx, nullptr);
  ASSERT_TRUE(bytes.ok());
  auto read = read_xlsx(*bytes);
  ASSERT_TRUE(read.ok());
  for (const std::string& notice : read->warnings) ADD_FAILURE() << "notice: " << notice;
  const model::Workbook& got = read->workbook;
  // The caches' names are theirs, not the user's.
  for (const model::DefinedName& n : got.names) EXPECT_NE(n.name.rfind("Slicer_", 0), 0u) << n.name;
  struct Want {
    std::size_t sheet;
    const char *table, *column, *caption;
    std::uint32_t columns;
    bool east_only;
  } wants[] = {{0, "Sales", "Region", "Region", 1, true},
               {0, "Sales", "Amount", "Amount sold", 2, false},
               {1, "People", "Region", "Region", 1, false}};
  std::size_t k = 0;
  for (const Want& want : wants) {
    SCOPED_TRACE(want.caption);
    const model::Sheet& sheet = *got.sheets[want.sheet];
    const std::size_t i = want.sheet == 0 ? k++ : 0;
    ASSERT_LT(i, sheet.slicers.size());
    const model::Slicer& s = sheet.slicers[i];
    const model::Slicer& was = wb.sheets[want.sheet]->slicers[i];
    EXPECT_EQ(s.table, want.table);
    EXPECT_EQ(s.column, want.column);
    EXPECT_EQ(s.caption, want.caption);
    EXPECT_EQ(s.columns, want.columns);
    EXPECT_EQ(s.selected, want.east_only ? std::optional<std::vector<std::string>>({"East"}) : std::nullopt);
    EXPECT_EQ(s.anchor.cell, was.anchor.cell);
    EXPECT_EQ(s.anchor.mode, model::AnchorMode::MoveOnly);
    EXPECT_NEAR(s.anchor.dx, was.anchor.dx, 0.01);
    EXPECT_NEAR(s.anchor.width, was.anchor.width, 0.01);
    EXPECT_NEAR(s.anchor.height, was.anchor.height, 0.01);
    EXPECT_NE(s.id, 0u);
  }
  // Saved again, the same parts come back.
  std::vector<std::string> warnings;
  auto again = write_xlsx(got, XlsxKind::Xlsx, &warnings);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(warnings.empty());
  EXPECT_TRUE(testing::open_written(std::move(*again)).has("xl/slicerCaches/slicerCache3.xml"));
}

TEST(WriterSlicers, ASlicerThatCannotBeSavedIsNamedAndTheRestAreSaved) {
  struct Case {
    const char* table;
    const char* column;
  } cases[] = {{"Gone", "Region"}, {"Sales", "No such column"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.column);
    model::Workbook wb = slicers_book();
    sheet_of(wb, 0).slicers[0].table = c.table;
    sheet_of(wb, 0).slicers[0].column = c.column;
    std::vector<std::string> warnings;
    auto bytes = write_xlsx(wb, XlsxKind::Xlsx, &warnings);
    ASSERT_TRUE(bytes.ok());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "The slicer \"Sheet1\": \"Region\" was not saved: its table or column is no longer on its sheet.");
    const testing::Written w = testing::open_written(std::move(*bytes));
    EXPECT_EQ(testing::occurrences(w.part("xl/workbook.xml"), "<x14:slicerCache r:id="), 2u);
    EXPECT_FALSE(w.has("xl/slicerCaches/slicerCache3.xml"));
  }
  // A defined name of the user's keeps its name: the cache takes the next free one.
  model::Workbook wb = slicers_book();
  model::DefinedName taken;
  taken.name = "slicer_region";
  taken.formula = "Sheet1!$A$1";
  wb.names.push_back(taken);
  const testing::Written w = testing::save(wb);
  EXPECT_NE(w.part("xl/slicers/slicer1.xml").find("cache=\"Slicer_Region1\""), std::string::npos);
  EXPECT_NE(w.part("xl/slicers/slicer2.xml").find("cache=\"Slicer_Region2\""), std::string::npos);
}

// A saved package with one of its slicer pieces changed, read again: each slicer whose pieces no
// longer meet is dropped with a notice naming it, and the others are read.
TEST(WriterSlicers, SlicersWhosePiecesDoNotMeetAreSkippedWithANotice) {
  struct Case {
    const char* part;
    std::string from, to;
    const char* notice;
  } cases[] = {
      // The cache of a PivotTable's slicer names no table.
      {"xl/slicerCaches/slicerCache1.xml", "<x15:tableSlicerCache tableId=\"1\" column=\"1\"/>", "",
       "sheet \"Sheet1\": the slicer \"Region\" filters a PivotTable, which slicers here cannot, and was skipped"},
      // A column past the table's.
      {"xl/slicerCaches/slicerCache1.xml", "column=\"1\"", "column=\"9\"",
       "sheet \"Sheet1\": the slicer \"Region\" names no table column of its sheet and was skipped"},
      // The slicers part names a cache the workbook does not list.
      {"xl/slicers/slicer1.xml", "cache=\"Slicer_Region\"", "cache=\"Slicer_Gone\"",
       "sheet \"Sheet1\": the slicer \"Region\" has no slicer cache and was skipped"},
      // The drawing's frame names a slicer the part does not have.
      {"xl/drawings/drawing1.xml", "<sle:slicer xmlns:sle=\"http://schemas.microsoft.com/office/drawing/2010/slicer\" name=\"Region\"/>",
       "<sle:slicer xmlns:sle=\"http://schemas.microsoft.com/office/drawing/2010/slicer\" name=\"Elsewhere\"/>",
       "sheet \"Sheet1\": the slicer \"Elsewhere\" has no entry in a slicers part and was skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    const testing::Written w = testing::save(slicers_book());
    ZipWriter zip;
    for (const std::string& name : w.names) {
      std::string data = w.part(name);
      if (name == c.part) {
        const std::size_t at = data.find(c.from);
        ASSERT_NE(at, std::string::npos) << data;
        data.replace(at, c.from.size(), c.to);
      }
      ASSERT_TRUE(zip.add(name, data).ok());
    }
    auto archive = zip.finish();
    ASSERT_TRUE(archive.ok());
    auto read = read_xlsx(*archive);
    ASSERT_TRUE(read.ok());
    EXPECT_NE(std::find(read->warnings.begin(), read->warnings.end(), c.notice), read->warnings.end());
    const model::Workbook& got = read->workbook;
    ASSERT_EQ(got.sheets[0]->slicers.size(), 1u);  // the Amount slicer
    EXPECT_EQ(got.sheets[0]->slicers[0].column, "Amount");
    EXPECT_EQ(got.sheets[1]->slicers.size(), 1u);
  }
}

}  // namespace
}  // namespace quorvel::xlsx
