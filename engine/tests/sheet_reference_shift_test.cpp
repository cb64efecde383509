/*
 * Checks how references follow structural edits, first on bare formula text, then on stored ranges
 * and cells, and last on a whole workbook. The text tests pair an edit with the formula it must
 * produce, going through one helper that fixes the edited sheet as Sheet1 and lets a case vary the
 * sheet the formula sits on. The workbook tests plant references in several kinds of record, run
 * one shift over the workbook and read the records back in place. Edits hold zero-based positions,
 * while the formula texts use the usual one-based rows.
 */
#include "engine/references.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/chart.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/sparkline.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::sheet {
namespace {

using formula::GridEdit;
using formula::LineAxis;
using testing::formula_of;
using testing::range;

// Start index 4 and a count of 3 mean rows 5 to 7 as a user sees them, so row 5 is the first to
// move and row 4 the last to stay.
const SheetShift INSERT_5_7 = GridEdit::InsertLines{4, 3, LineAxis::Rows};
const SheetShift DELETE_5_7 = GridEdit::DeleteLines{4, 3, LineAxis::Rows};

// Cases pass text both with and without a leading "=", and the shifted text comes back without
// one, so the helper puts it in front. The edited sheet is fixed as Sheet1; host is the sheet
// holding the formula, which decides what an unqualified reference means.
std::string shifted(std::string_view text, const SheetShift& shift, std::string_view host = "Sheet1") {
  return "=" + shift_formula_text(text, host, "Sheet1", shift);
}

TEST(ShiftReferences, RowsFiveToSevenInsertedAndDeleted) {
  struct Case {
    const char* formula;
    const char* inserted;
    const char* deleted;
  };
  // Rows 5 to 7 cover the ways a range can meet an edit. Deleting them from A6:A10 takes rows 6
  // and 7, and rows 8 to 10 become 5 to 7; A2:A6 keeps only rows 2 to 4. An insert at row 5
  // stretches A1:A5 to A1:A8 because its last row moves, but pushes A5:A7 down whole. Whole
  // columns and the reference spanning several sheets stay as written.
  const std::vector<Case> cases = {
      {"=A4", "=A4", "=A4"},
      {"=A5", "=A8", "=#REF!"},
      {"=$A$8", "=$A$11", "=$A$5"},
      {"=SUM(A1:A4)", "=SUM(A1:A4)", "=SUM(A1:A4)"},
      {"=SUM(A1:A5)", "=SUM(A1:A8)", "=SUM(A1:A4)"},
      {"=SUM(A5:A7)", "=SUM(A8:A10)", "=SUM(#REF!)"},
      {"=SUM(A6:A10)", "=SUM(A9:A13)", "=SUM(A5:A7)"},
      {"=SUM(A2:A6)", "=SUM(A2:A9)", "=SUM(A2:A4)"},
      {"=SUM(5:7)", "=SUM(8:10)", "=SUM(#REF!)"},
      {"=SUM(4:8)", "=SUM(4:11)", "=SUM(4:5)"},
      {"=SUM(B:C)", "=SUM(B:C)", "=SUM(B:C)"},
      {"=SUM(Sheet1:Sheet3!A5)", "=SUM(Sheet1:Sheet3!A5)", "=SUM(Sheet1:Sheet3!A5)"},
      {"=A6+1", "=A9+1", "=#REF!+1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shifted(c.formula, INSERT_5_7), c.inserted) << c.formula;
    EXPECT_EQ(shifted(c.formula, DELETE_5_7), c.deleted) << c.formula;
  }
}

TEST(ShiftReferences, EdgesOfTheSheetAndOtherSheets) {
  // The grid ends at row 1048576. Three rows inserted on top would put A1048574 in row 1048577, so
  // it is lost.
  const SheetShift three_above = GridEdit::InsertLines{0, 3, LineAxis::Rows};
  EXPECT_EQ(shifted("A1048574", three_above), "=#REF!");
  // The end is held at the last row while the start still fits: 1048570 becomes 1048573. In the
  // next case the start itself falls off the sheet, and the whole range is lost.
  EXPECT_EQ(shifted("SUM(A1048570:A1048576)", three_above), "=SUM(A1048573:A1048576)");
  EXPECT_EQ(shifted("SUM(A1048574:A1048576)", three_above), "=SUM(#REF!)");
  EXPECT_EQ(shifted("SUM(A2:A6)", GridEdit::DeleteLines{0, 3, LineAxis::Rows}), "=SUM(A1:A3)");
  // A formula on another sheet follows only references that name the shifted sheet.
  EXPECT_EQ(shifted("Sheet1!A5", INSERT_5_7, "Sheet2"), "=Sheet1!A8");
  // The sheet name is matched without regard to case, and the formula keeps its own spelling.
  EXPECT_EQ(shifted("sheet1!A5", INSERT_5_7, "Sheet2"), "=sheet1!A8");
  // An unqualified reference belongs to the host, here Sheet2, so an edit of Sheet1 leaves it
  // alone.
  EXPECT_EQ(shifted("A5", INSERT_5_7, "Sheet2"), "=A5");
  // Text that does not parse comes back exactly as given. The call skips the helper, which would
  // put "=" in front.
  EXPECT_EQ(shift_formula_text("SUM((", "Sheet1", "Sheet1", INSERT_5_7), "SUM((");
}

TEST(ShiftReferences, CellBlocksAndMoves) {
  const SheetShift right = GridEdit::InsertCells{1, 1, 2, 2, LineAxis::Columns};  // B2:C3
  // D2 shares row 2 with the block and lies to its right, so it moves by the block's width of two
  // columns. D4 is below the block's rows and stays.
  EXPECT_EQ(shifted("D2", right), "=F2");
  EXPECT_EQ(shifted("D4", right), "=D4");
  // A range moves sideways only when the pushed rows cover all of it; row 1 of B1:B3 stays put, so
  // the reference does too.
  EXPECT_EQ(shifted("SUM(B1:B3)", right), "=SUM(B1:B3)");
  EXPECT_EQ(shifted("SUM(2:3)", right), "=SUM(2:3)");
  const SheetShift up = GridEdit::DeleteCells{1, 1, 2, 2, LineAxis::Rows};
  EXPECT_EQ(shifted("B5", up), "=B3");
  EXPECT_EQ(shifted("B2", up), "=#REF!");
  const SheetShift move = GridEdit::MoveBlock{1, 1, 2, 2, 4, 4};  // B2:C3 to E5
  // A move carries along references lying wholly inside the block. B2:D3 reaches one column beyond
  // it and stays, and a reference to E5, where the block lands, still reads E5.
  EXPECT_EQ(shifted("B2", move), "=E5");
  EXPECT_EQ(shifted("SUM(B2:C3)", move), "=SUM(E5:F6)");
  EXPECT_EQ(shifted("SUM(B2:D3)", move), "=SUM(B2:D3)");
  EXPECT_EQ(shifted("E5", move), "=E5");
  EXPECT_EQ(shifted("B2", GridEdit::MoveBlockToSheet{"Sheet2", 1, 1, 2, 2, 4, 4}), "=Sheet2!E5");
}

TEST(ShiftReferences, StoredRanges) {
  // Index 2 is row 3, so one row of B2:B3 survives, and the result is still a range, with equal
  // ends. An empty result means no cell of the range is left.
  EXPECT_EQ(shift_range(range("B2:B3"), GridEdit::DeleteLines{2, 1, LineAxis::Rows}), range("B2:B2"));
  EXPECT_EQ(shift_range(range("B5:B7"), DELETE_5_7), std::nullopt);
  EXPECT_EQ(shift_range(range("A1:D20"), DELETE_5_7), range("A1:D17"));
  EXPECT_EQ(shift_range(range("C:D"), GridEdit::InsertLines{0, 2, LineAxis::Rows}), range("C:D"));
  EXPECT_EQ(shift_cell(core::CellRef{6, 0}, INSERT_5_7), (core::CellRef{9, 0}));
}

// Builds a Sheet1 with one array formula in A5 and a Sheet2 whose records name Sheet1, so a shift
// of Sheet1 has to reach records kept on another sheet.
model::Workbook workbook_with_texts() {
  model::Workbook wb = model::new_workbook();
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2")));
  model::Sheet& s1 = *model::sheet_mut(wb, 0);
  model::Formula array = model::formula_from_text("A1:B2*2");
  array.array = range("A5:B6");
  model::set_cell(s1, 4, 0, model::Cell{core::Value::empty(), model::share_formula(array), 0});
  model::Sheet& s2 = *model::sheet_mut(wb, 1);
  model::Chart chart;
  model::Series series;
  series.values = "Sheet1!$B$5:$B$10";
  series.categories = "Sheet1!$A$5:$A$10";
  series.name = "=Sheet1!$B$5";
  series.bubble_sizes = "Sheet1!$C$5:$C$10";
  chart.series.push_back(series);
  // The same series object is changed and pushed again, so the second series still carries the
  // categories and bubble sizes of the first.
  series.values = "SUM((";
  series.name = "Q5";  // a literal name that reads like an address
  chart.series.push_back(series);
  chart.source = "Sheet1!$A$5:$C$10";
  s2.charts.push_back(chart);
  model::Sparkline spark;
  spark.source = "Sheet1!B5:B10";
  s2.sparklines.push_back(spark);
  model::CondFormat rule;
  rule.ranges = {range("A1:A3")};
  rule.rule = model::CfExpression{"Sheet1!$A$6>0"};
  s2.cond_formats.push_back(rule);
  s2.hyperlinks.insert_or_assign(core::CellRef{0, 0}, model::Hyperlink{"Sheet1!A6"});
  s2.hyperlinks.insert_or_assign(core::CellRef{1, 0}, model::Hyperlink{"https://example.com/A6"});
  return wb;
}

TEST(ShiftWorkbookReferences, ArraysSeriesSourcesAndRules) {
  model::Workbook wb = workbook_with_texts();
  shift_workbook_references(wb, "Sheet1", INSERT_5_7);
  // The cell is still looked up at row index 4: the call rewrites references and moves no cells,
  // so only the stored array range goes from A5:B6 to A8:B9.
  const model::Cell* array = model::get_cell(wb.sheets[0]->cells, 4, 0);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->formula->array, range("A8:B9"));
  const model::Chart& chart = wb.sheets[1]->charts[0];
  EXPECT_EQ(chart.series[0].values, "Sheet1!$B$8:$B$13");
  EXPECT_EQ(chart.series[0].categories, "Sheet1!$A$8:$A$13");
  EXPECT_EQ(chart.series[0].name, "=Sheet1!$B$8");
  EXPECT_EQ(chart.series[0].bubble_sizes, "Sheet1!$C$8:$C$13");
  EXPECT_EQ(chart.series[1].values, "SUM((");
  EXPECT_EQ(chart.series[1].name, "Q5");
  EXPECT_EQ(chart.source, "Sheet1!$A$8:$C$13");
  EXPECT_EQ(wb.sheets[1]->sparklines[0].source, "Sheet1!B8:B13");
  EXPECT_EQ(std::get<model::CfExpression>(wb.sheets[1]->cond_formats[0].rule).formula, "Sheet1!$A$9>0");
  EXPECT_EQ(wb.sheets[1]->hyperlinks.lookup(core::CellRef{0, 0})->target, "Sheet1!A9");
  EXPECT_EQ(wb.sheets[1]->hyperlinks.lookup(core::CellRef{1, 0})->target, "https://example.com/A6");

  // Moves leave array ranges alone.
  shift_workbook_references(wb, "Sheet1", GridEdit::MoveBlock{0, 0, 20, 5, 0, 8});
  EXPECT_EQ(model::get_cell(wb.sheets[0]->cells, 4, 0)->formula->array, range("A8:B9"));
}

// Thousands of names and records are rewritten on a few threads: each ends as the one-by-one pass
// would leave it, and only the ones the shift reaches change.
TEST(ShiftReferences, ManyNamesAndRecordsEachFollow) {
  constexpr int COUNT = 5'000;
  model::Workbook wb = model::new_workbook();
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Report")));
  model::Sheet& report = *model::sheet_mut(wb, 1);
  for (int i = 0; i < COUNT; ++i) {
    const std::string row = std::to_string(i + 1);
    // Odd indices name Sheet1 and even ones Report, so half of the names must come through
    // unchanged while the formats, which name Sheet1, are reached by the shift from row 5 on.
    wb.names.push_back(model::DefinedName{"N" + row, std::nullopt, i % 2 ? "Sheet1!$A$" + row : "Report!$A$" + row, "", false});
    model::CondFormat f;
    f.ranges = {core::RangeRef::single(core::CellRef{std::uint32_t(i), 3})};
    f.rule = model::CfExpression{"Sheet1!$B$" + row + ">0"};
    report.cond_formats.push_back(std::move(f));
  }
  shift_workbook_references(wb, "Sheet1", INSERT_5_7);
  // Indices 3 and 4 are rows 4 and 5, the two sides of the insertion point; the others sample the
  // start, the middle and the end of the list.
  for (int i : {0, 3, 4, 5, 1999, 4998, 4999}) {
    // Index i stands for row i + 1, and rows from 5 on gain three: index 4 is row 5 and ends as 8,
    // index 3 stays at row 4.
    const std::string moved = std::to_string(i < 4 ? i + 1 : i + 4);
    const std::string same = std::to_string(i + 1);
    EXPECT_EQ((*wb.names)[i].formula, i % 2 ? "Sheet1!$A$" + moved : "Report!$A$" + same) << i;
    EXPECT_EQ(std::get<model::CfExpression>(wb.sheets[1]->cond_formats[i].rule).formula, "Sheet1!$B$" + moved + ">0") << i;
  }
}

}  // namespace
}  // namespace quorvel::engine::sheet
