/*
 * Checks that what a sheet keeps beside its cells (tables, merges, rules, print settings, notes,
 * drawings, pivots) follows when lines or blocks of cells are inserted or deleted. The first group
 * calls the shift functions on a bare sheet. In shift_sheet_for_lines the first flag picks columns
 * over rows, positions count from 0, and the last flag picks insertion over deletion. Several
 * tests chain edits on one sheet, so later expectations build on earlier steps and their order
 * matters. The last group runs whole commands on an engine, where the references inside rule
 * formulas are rewritten as well.
 */
#include "engine/references.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/chart.hpp"
#include "model/pivot.hpp"
#include "model/sparkline.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::sheet {
namespace {

using formula::GridEdit;
using formula::LineAxis;
using testing::a1;
using testing::range;

model::Table region_table() {
  model::Table t;
  t.name = "Sales";
  t.range = range("A1:C5");
  // Three names for the three columns A to C: the list of names and the width of the range have to
  // stay in step through each edit.
  for (const char* name : {"Region", "Q1", "Q2"}) t.columns.push_back(model::TableColumn{name});
  return t;
}

std::vector<std::string> column_names(const model::Table& t) {
  std::vector<std::string> out;
  for (const model::TableColumn& c : t.columns) out.push_back(c.name);
  return out;
}

TEST(ShiftSheetForLines, TableColumns) {
  struct Case {
    bool insert;
    std::uint32_t at, count;
    const char* range;  // "" when the table goes
    std::vector<std::string> columns;
  };
  // An insertion at 1 falls inside the table and widens it, and the new columns are named by
  // number from 4 on, as three exist already. An insertion at 0 is at the table's left edge and
  // moves it whole, from A to C, with no new column. Deleting all three columns removes the table.
  const std::vector<Case> cases = {
      {true, 1, 2, "A1:E5", {"Region", "Column4", "Column5", "Q1", "Q2"}},
      {true, 0, 2, "C1:E5", {"Region", "Q1", "Q2"}},
      {false, 0, 3, "", {}},
      {false, 1, 1, "A1:B5", {"Region", "Q2"}},
  };
  for (const Case& c : cases) {
    model::Sheet sheet = model::new_sheet("Sheet1");
    sheet.tables.push_back(region_table());
    shift_sheet_for_lines(sheet, true, c.at, c.count, c.insert);
    if (*c.range == '\0') {
      EXPECT_TRUE(sheet.tables.empty()) << c.at;
      continue;
    }
    ASSERT_EQ(sheet.tables.size(), 1u);
    EXPECT_EQ(a1(sheet.tables[0].range), c.range);
    EXPECT_EQ(column_names(sheet.tables[0]), c.columns);
  }
  // A taken name is skipped.
  model::Table t = region_table();
  // The name differs in case from Column4 and still counts as taken, so the new column becomes
  // Column5.
  t.columns[1].name = "column4";
  adjust_table_columns(t, 1, 1, true);
  EXPECT_EQ(column_names(t), (std::vector<std::string>{"Region", "Column5", "column4", "Q2"}));
}

TEST(ShiftSheetForLines, RangesOfMergesRulesFiltersAndPrinting) {
  model::Sheet sheet = model::new_sheet("Sheet1");
  // With row 3 deleted, B2:B3 shrinks to B2:B2 while D3:E3 has nothing left and goes. Rules work
  // the same way range by range: `kept` loses A3 but lives on through A8:A9, `gone` has no other
  // range and is dropped.
  sheet.merges = {range("B2:B3"), range("D3:E3")};
  model::CondFormat gone;
  gone.ranges = {range("A3:A3")};
  model::CondFormat kept;
  kept.ranges = {range("A3:A3"), range("A8:A9")};
  sheet.cond_formats = {gone, kept};
  model::Validation v;
  v.ranges = {range("C3:C3")};
  sheet.validations = {v};
  sheet.autofilter = model::AutoFilter{range("A1:D10"), {}};
  sheet.print.print_area = range("A1:D20");
  sheet.print.title_rows = std::pair<std::uint32_t, std::uint32_t>{3, 4};
  // Breaks are row indexes from 0: 2 is the deleted row and disappears, 10 becomes 9, and the
  // later insertion of three rows makes it 12.
  sheet.print.row_breaks = {2, 10};
  shift_sheet_for_lines(sheet, false, 2, 1, false);  // row 3 goes
  EXPECT_EQ(sheet.merges, (std::vector<core::RangeRef>{range("B2:B2")}));
  ASSERT_EQ(sheet.cond_formats.size(), 1u);
  EXPECT_EQ(sheet.cond_formats[0].ranges, (std::vector<core::RangeRef>{range("A7:A8")}));
  EXPECT_TRUE(sheet.validations.empty());
  EXPECT_EQ(a1(sheet.autofilter->range), "A1:D9");
  EXPECT_EQ(a1(*sheet.print.print_area), "A1:D19");
  EXPECT_EQ(sheet.print.title_rows, (std::pair<std::uint32_t, std::uint32_t>{2, 3}));
  EXPECT_EQ(sheet.print.row_breaks, (std::vector<std::uint32_t>{9}));

  shift_sheet_for_lines(sheet, false, 4, 3, true);  // rows 5:7 in
  EXPECT_EQ(a1(sheet.autofilter->range), "A1:D12");
  EXPECT_EQ(sheet.print.row_breaks, (std::vector<std::uint32_t>{12}));
  // The filter covers exactly the twelve deleted rows and is removed. The print area had grown to
  // A1:D22, so ten rows of it remain.
  shift_sheet_for_lines(sheet, false, 0, 12, false);
  EXPECT_FALSE(sheet.autofilter.has_value());
  EXPECT_EQ(a1(*sheet.print.print_area), "A1:D10");
}

TEST(ShiftSheetForLines, RuleFormulasFollowTheirFirstCell) {
  model::Sheet sheet = model::new_sheet("Sheet1");
  model::CondFormat f;
  f.ranges = {range("A5:A10")};
  f.rule = model::CfExpression{"A5>0"};
  sheet.cond_formats = {f};
  model::Validation v;
  v.ranges = {range("B5:B10")};
  v.f1 = "B5<C5";
  sheet.validations = {v};
  // A deletion that takes the first cell moves the formulas to the new first cell first (A7 here),
  // which the workbook pass then shifts to A5.
  shift_sheet_for_lines(sheet, false, 4, 2, false);
  // The range is already in the layout after the deletion, but the formulas still use the old one:
  // they move by the two deleted rows and wait for the workbook pass, which this test does not
  // run.
  EXPECT_EQ(std::get<model::CfExpression>(sheet.cond_formats[0].rule).formula, "A7>0");
  EXPECT_EQ(sheet.validations[0].f1, "B7<C7");
  EXPECT_EQ(sheet.cond_formats[0].ranges[0], range("A5:A8"));
}

TEST(ShiftSheetForLines, LineRecordsNotesLinksAndSparklines) {
  model::Sheet sheet = model::new_sheet("Sheet1");
  sheet.rows.insert_or_assign(5, model::LineInfo{30.0f});
  // A record on the last row has nowhere to go when a row is inserted above it, so it is dropped.
  sheet.rows.insert_or_assign(core::MAX_ROW, model::LineInfo{40.0f});
  sheet.cols.insert_or_assign(5, model::LineInfo{90.0f});
  sheet.comments.insert_or_assign(core::CellRef{4, 0}, model::Comment{"a", "in the deleted row"});
  sheet.comments.insert_or_assign(core::CellRef{9, 0}, model::Comment{"a", "below"});
  sheet.hyperlinks.insert_or_assign(core::CellRef{9, 1}, model::Hyperlink{"https://example.com"});
  model::Sparkline in_deleted;
  in_deleted.cell = core::CellRef{5, 3};
  model::Sparkline below = in_deleted;
  below.cell = core::CellRef{12, 3};
  sheet.sparklines = {in_deleted, below};

  shift_sheet_for_lines(sheet, false, 0, 1, true);
  EXPECT_TRUE(sheet.rows.contains(6));
  EXPECT_FALSE(sheet.rows.contains(core::MAX_ROW));
  EXPECT_TRUE(sheet.cols.contains(5));

  shift_sheet_for_lines(sheet, false, 4, 3, false);  // rows 5:7 of the shifted sheet
  EXPECT_FALSE(sheet.rows.contains(6));
  // The first note went from row index 4 to 5 with the insertion and was then deleted with 4 to 6.
  // The second went from 9 to 10 and then back by three to 7.
  EXPECT_EQ(sheet.comments.size(), 1u);
  EXPECT_TRUE(sheet.comments.contains(core::CellRef{7, 0}));
  EXPECT_TRUE(sheet.hyperlinks.contains(core::CellRef{7, 1}));
  EXPECT_EQ(sheet.sparklines[0].cell, (core::CellRef{6, 3}));  // was in a deleted row: keeps its address
  EXPECT_EQ(sheet.sparklines[1].cell, (core::CellRef{10, 3}));

  // Under a cell insertion that shifts right, a note in the block's rows moves by the block's width.
  shift_sheet_for_cells(sheet, GridEdit::InsertCells{7, 0, 7, 1, LineAxis::Columns});
  // The block covers columns 0 and 1 of row index 7, so it is two wide and the note goes from
  // column 0 to 2.
  EXPECT_TRUE(sheet.comments.contains(core::CellRef{7, 2}));
  // Under a cell deletion that removes its cell, a sparkline keeps its address.
  shift_sheet_for_cells(sheet, GridEdit::DeleteCells{6, 3, 6, 3, LineAxis::Rows});
  EXPECT_EQ(sheet.sparklines[0].cell, (core::CellRef{6, 3}));
}

model::Chart chart_at(std::uint32_t row, float height, model::AnchorMode mode) {
  model::Chart c;
  c.anchor.cell = core::CellRef{row, 1};
  c.anchor.width = 100;
  c.anchor.height = height;
  c.anchor.mode = mode;
  return c;
}

TEST(ShiftSheetForLines, DrawingAnchors) {
  model::Sheet sheet = model::new_sheet("Sheet1");
  // Rows are 20 high: a chart over rows 3 to 10 (from row 3's top, 160 high, its corner in row 11).
  sheet.charts = {chart_at(2, 160, model::AnchorMode::MoveAndSize), chart_at(12, 40, model::AnchorMode::MoveOnly),
                  chart_at(12, 40, model::AnchorMode::Absolute), chart_at(5, 10, model::AnchorMode::MoveOnly)};
  shift_sheet_for_lines(sheet, false, 4, 2, false);  // rows 5:6
  // The first chart starts above the deleted rows and spans them, so its corner stays and it loses
  // 2 * 20 of its height: 160 - 40 = 120. The second lies below and moves up by two rows at full
  // height.
  EXPECT_EQ(sheet.charts[0].anchor.cell.row, 2u);
  EXPECT_FLOAT_EQ(sheet.charts[0].anchor.height, 120.0f);
  EXPECT_EQ(sheet.charts[1].anchor.cell.row, 10u);
  EXPECT_FLOAT_EQ(sheet.charts[1].anchor.height, 40.0f);
  EXPECT_EQ(sheet.charts[2].anchor.cell.row, 12u);
  EXPECT_EQ(sheet.charts[3].anchor.cell.row, 4u);  // inside the deleted rows: to the row after them

  shift_sheet_for_lines(sheet, false, 3, 2, true);  // two rows inside the first chart stretch it
  EXPECT_EQ(sheet.charts[0].anchor.cell.row, 2u);
  EXPECT_FLOAT_EQ(sheet.charts[0].anchor.height, 160.0f);
}

TEST(ShiftSheetForLines, PivotPlacesFollow) {
  model::Sheet sheet = model::new_sheet("Sheet1");
  model::PivotTable p;
  p.anchor = core::CellRef{9, 0};
  p.last_range = range("A10:C20");
  sheet.pivots.push_back(p);
  shift_sheet_for_lines(sheet, false, 4, 3, true);
  // The anchor is the top left corner of the last range, A10, so both must move by the same three
  // rows.
  EXPECT_EQ(sheet.pivots[0].anchor, (core::CellRef{12, 0}));
  EXPECT_EQ(a1(*sheet.pivots[0].last_range), "A13:C23");
}

}  // namespace
}  // namespace quorvel::engine::sheet

namespace quorvel::engine::testing {
namespace {

// Rule formulas through the commands: an insertion above, a deletion of the first cell, a rename
// and the deletion of the sheet a rule reads.
TEST(RuleFormulas, FollowCommands) {
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) {
    wb.sheets.push_back(model::share_sheet(model::new_sheet("Rates")));
    model::Sheet& s = *model::sheet_mut(wb, 0);
    model::CondFormat f;
    f.ranges = {range("A5:A10")};
    // This rule reads another sheet, so row edits on the first sheet must leave its reference
    // alone, while a rename or deletion of Rates must reach it.
    f.rule = model::CfCellIs{model::CompareOp::Greater, "Rates!$B$1", std::nullopt};
    model::CondFormat own;
    own.ranges = {range("B5:B10")};
    own.rule = model::CfExpression{"B5>0"};
    s.cond_formats = {f, own};
    model::Validation v;
    v.ranges = {range("C5:C10")};
    v.f1 = "C5<Rates!$A$1";
    s.validations = {v};
  });
  // Reads the model anew on each call, so it sees the state after the latest command. A rule of
  // neither kind would make std::get throw.
  auto rule_text = [&](std::size_t i) {
    const model::CfRule& r = model_of(engine).sheets[0]->cond_formats[i].rule;
    if (const auto* e = std::get_if<model::CfExpression>(&r)) return e->formula;
    return std::get<model::CfCellIs>(r).a;
  };
  ASSERT_TRUE(run(engine, "home.insertRows", R"({"rows": "2:4"})").ok());
  EXPECT_EQ(rule_text(1), "B8>0");
  EXPECT_EQ(a1(model_of(engine).sheets[0]->cond_formats[1].ranges[0]), "B8:B13");
  // The rule covers B8:B13 here. Its formula first moves to B10, the first cell that survives, and
  // the deletion of two rows then brings that back to B8.
  ASSERT_TRUE(run(engine, "home.deleteRows", R"({"rows": "8:9"})").ok());
  EXPECT_EQ(rule_text(1), "B8>0");  // the old B10, now the first cell
  EXPECT_EQ(a1(model_of(engine).sheets[0]->cond_formats[1].ranges[0]), "B8:B11");
  EXPECT_EQ(model_of(engine).sheets[0]->validations[0].f1, "C8<Rates!$A$1");
  ASSERT_TRUE(run(engine, "sheet.rename", R"({"sheet": "Rates", "name": "Old Rates"})").ok());
  // The new name contains a space, so the rewritten reference has to put it in quotes.
  EXPECT_EQ(rule_text(0), "'Old Rates'!$B$1");
  EXPECT_EQ(model_of(engine).sheets[0]->validations[0].f1, "C8<'Old Rates'!$A$1");
  ASSERT_TRUE(run(engine, "home.deleteSheet", R"({"sheet": "Old Rates"})").ok());
  EXPECT_EQ(rule_text(0), "#REF!");
  // Only the reference to the deleted sheet turns into #REF!; the rest of the formula stays.
  EXPECT_EQ(model_of(engine).sheets[0]->validations[0].f1, "C8<#REF!");
}

TEST(InsertCopiedCells, ACutFromAnotherWorkbookIsPastedLikeACopy) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A2", "7"}}).ok());
  ASSERT_TRUE(run(engine, "edit.cut", R"({"range": "2:2"})").ok());
  // The insertion goes into this second book, while books[0] stays the source of the cut. Within
  // one book the command would take the cut rows out of their old place.
  open_blank_book(engine);
  ASSERT_TRUE(run(engine, "home.insertCopiedCells", R"({"at": "A5"})").ok());
  EXPECT_EQ(formula_at(engine, "A5"), "7");
  EXPECT_EQ(formula_of(*engine.books[0].model, "A2"), "7");  // nothing deleted at the source
}

}  // namespace
}  // namespace quorvel::engine::testing
