// What the writer saves, this program's reader opens again with the same content.

#include <gtest/gtest.h>

#include <string>

#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "writer_test_support.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/writer.hpp"

namespace quorvel::xlsx {
namespace {

using testing::at;
using testing::num;
using testing::put;
using testing::put_formula;
using testing::sheet_of;
using testing::txt;

model::Workbook read_back(const model::Workbook& wb, ImportWarnings* warnings = nullptr) {
  auto bytes = write_xlsx(wb, XlsxKind::Xlsx);
  EXPECT_TRUE(bytes.ok());
  if (!bytes) return {};
  auto read = read_xlsx(*bytes);
  EXPECT_TRUE(read.ok()) << (read.ok() ? "" : file_error_text(read.error()));
  if (!read) return {};
  if (warnings) *warnings = read->warnings;
  return std::move(read->workbook);
}

void expect_same_cells(const model::Sheet& want, const model::Sheet& got, const model::Workbook& wb_want,
                       const model::Workbook& wb_got) {
  EXPECT_EQ(want.cells.len(), got.cells.len()) << want.name;
  for (const model::CellEntry e : model::all_cells(want.cells)) {
    const std::string where = want.name + "!" + core::cell_ref_to_a1(core::CellRef{e.row, e.col});
    const model::Cell* cell = model::get_cell(got.cells, e.row, e.col);
    ASSERT_NE(cell, nullptr) << where;
    EXPECT_EQ(cell->value, e.cell.value) << where;
    EXPECT_EQ(cell->formula != nullptr, e.cell.formula != nullptr) << where;
    if (cell->formula && e.cell.formula) {
      EXPECT_EQ(cell->formula->text, e.cell.formula->text) << where;
      EXPECT_EQ(cell->formula->array, e.cell.formula->array) << where;
    }
    EXPECT_TRUE(model::style_by_id(wb_got.styles, cell->style) == model::style_by_id(wb_want.styles, e.cell.style))
        << where;
  }
}

TEST(WriterRoundTrip, WorkbookContentReadsBack) {
  model::Workbook wb = model::new_workbook();
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Second sheet")));
  sheet_of(wb, 1).visibility = model::SheetVisibility::Hidden;
  model::Style bold = model::default_style();
  bold.font.bold = true;
  bold.fill = model::Fill{model::PatternType::Solid, model::Color::from_rgb(0xFFFF00), model::Color::automatic()};
  bold.set_num_fmt("0.00%");
  bold.align.h = model::HAlign::Center;
  bold.borders.bottom = model::BorderLine{model::BorderStyle::Medium, model::Color::from_theme(4, -250)};
  const std::uint32_t bold_id = model::intern_style(wb.styles.mut(), bold);

  put(wb, "A1", txt("Name & <tag>"), bold_id);
  put(wb, "B1", num(0.125), bold_id);
  put(wb, "C1", core::Value::boolean(true));
  put(wb, "D1", core::Value::error(core::ErrorKind::NA));
  put(wb, "E1", txt("  spaces and\nline  "));
  put(wb, "F1", num(-1.5e-7));
  put(wb, "G1", core::Value(), bold_id);
  put_formula(wb, "A2", "SUM(B1:B3)", num(0.125));
  put_formula(wb, "B2", "IF(C1,\"yes\",\"no\")", txt("yes"));
  put_formula(wb, "C2", "XLOOKUP(1,B1:B3,C1:C3)", core::Value::error(core::ErrorKind::NA));
  put_formula(wb, "D2", "'Second sheet'!A1*2", num(84));
  put(wb, "A1", num(42), 0, 1);
  model::Sheet& s = sheet_of(wb);
  s.merges.push_back(core::RangeRef{{4, 0}, {5, 2}});
  s.freeze = std::make_pair(2u, 1u);
  s.view_active = at("C4");
  model::LineInfo wide;
  wide.size = 100.0f;
  wide.custom = true;
  s.cols.insert_or_assign(0, wide);
  model::LineInfo tall;
  tall.size = 40.0f;
  tall.custom = true;
  s.rows.insert_or_assign(3, tall);
  s.zoom = 150;
  s.show_gridlines = false;
  s.print.orientation = model::Orientation::Landscape;
  s.print.print_area = core::RangeRef{{0, 0}, {9, 3}};
  wb.names.mut().push_back(model::DefinedName{"Rate", std::nullopt, "Sheet1!$B$1", "the rate", false});
  wb.props.title = "Round trip";
  wb.props.company = "ACME";
  wb.calc.mode = model::CalcMode::Manual;

  ImportWarnings warnings;
  const model::Workbook got = read_back(wb, &warnings);
  for (const std::string& w : warnings) ADD_FAILURE() << "notice: " << w;
  ASSERT_EQ(got.sheets.size(), 2u);
  EXPECT_EQ(got.sheets[0]->name, "Sheet1");
  EXPECT_EQ(got.sheets[1]->name, "Second sheet");
  EXPECT_EQ(got.sheets[1]->visibility, model::SheetVisibility::Hidden);
  expect_same_cells(*wb.sheets[0], *got.sheets[0], wb, got);
  expect_same_cells(*wb.sheets[1], *got.sheets[1], wb, got);
  const model::Sheet& r = *got.sheets[0];
  EXPECT_EQ(r.merges, s.merges);
  EXPECT_EQ(r.freeze, s.freeze);
  EXPECT_EQ(r.view_active, s.view_active);
  EXPECT_EQ(r.zoom, 150);
  EXPECT_FALSE(r.show_gridlines);
  ASSERT_TRUE(r.rows.contains(3));
  EXPECT_EQ(r.rows.find(3)->second.size, std::optional<float>(40.0f));
  EXPECT_EQ(r.print.orientation, model::Orientation::Landscape);
  EXPECT_EQ(r.print.print_area, s.print.print_area);
  ASSERT_EQ(got.names->size(), 1u);
  EXPECT_EQ((*got.names)[0].name, "Rate");
  EXPECT_EQ((*got.names)[0].formula, "Sheet1!$B$1");
  EXPECT_EQ((*got.names)[0].comment, "the rate");
  EXPECT_EQ(got.props, wb.props);
  EXPECT_EQ(got.calc.mode, model::CalcMode::Manual);
}

// Saving what was read from our own file writes the same bytes again, part by part.
TEST(WriterRoundTrip, RewriteOfAReadWorkbookIsByteIdentical) {
  model::Workbook wb = model::new_workbook();
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Data 2")));
  model::Style pct = model::default_style();
  pct.font.italic = true;
  pct.set_num_fmt("0.0%");
  const std::uint32_t pct_id = model::intern_style(wb.styles.mut(), pct);
  put(wb, "A1", txt("label"));
  put(wb, "B1", num(0.25), pct_id);
  put(wb, "C1", core::Value::boolean(false));
  put_formula(wb, "A2", "B1*4", num(1));
  put_formula(wb, "B2", "'Data 2'!A1&\"!\"", txt("x!"));
  put(wb, "A1", txt("x"), 0, 1);
  sheet_of(wb).merges.push_back(core::RangeRef{{4, 0}, {4, 3}});
  sheet_of(wb).freeze = std::make_pair(1u, 0u);
  wb.names.mut().push_back(model::DefinedName{"Top", std::nullopt, "Sheet1!$A$1", "", false});

  auto first = write_xlsx(wb, XlsxKind::Xlsx);
  ASSERT_TRUE(first.ok());
  auto read = read_xlsx(*first);
  ASSERT_TRUE(read.ok()) << file_error_text(read.error());
  auto second = write_xlsx(read->workbook, XlsxKind::Xlsx);
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(*first == *second) << "a rewrite of the read workbook differs from the first save";
}

TEST(WriterRoundTrip, SpillsArrayFormulasAndPictures) {
  model::Workbook wb = model::new_workbook();
  put_formula(wb, "A1", "SEQUENCE(3)", num(1));
  model::Sheet& s = sheet_of(wb);
  s.spill_areas.insert_or_assign(at("A1"), core::RangeRef{{0, 0}, {2, 0}});
  s.spill_values.insert_or_assign(at("A2"), num(2));
  s.spill_values.insert_or_assign(at("A3"), num(3));
  const auto picture = testing::picture_of(testing::png_of(3, 3), "dot");
  model::put_cell_picture(s, 5, 1, picture);
  model::put_cell_picture(s, 6, 1, picture);

  ImportWarnings warnings;
  const model::Workbook got = read_back(wb, &warnings);
  for (const std::string& w : warnings) ADD_FAILURE() << "notice: " << w;
  ASSERT_EQ(got.sheets.size(), 1u);
  const model::Sheet& r = *got.sheets[0];
  const model::Cell* anchor = model::get_cell(r.cells, 0, 0);
  ASSERT_TRUE(anchor && anchor->formula);
  EXPECT_EQ(anchor->formula->text, "SEQUENCE(3)");
  EXPECT_EQ(anchor->value, num(1));
  // The spilled values lie inside the anchor's array range and are not taken back as cells.
  EXPECT_EQ(model::get_cell(r.cells, 1, 0), nullptr);
  ASSERT_TRUE(r.cell_pictures.contains(at("B6")));
  ASSERT_TRUE(r.cell_pictures.contains(at("B7")));
  const auto& p6 = r.cell_pictures.find(at("B6"))->second;
  EXPECT_EQ(p6, r.cell_pictures.find(at("B7"))->second);  // still one shared record
  EXPECT_EQ(p6->data, picture->data);
  EXPECT_EQ(p6->alt, "dot");
}

}  // namespace
}  // namespace quorvel::xlsx
