/*
 * Checks how a structural edit on one sheet rewrites the references kept in formulas, defined
 * names and array ranges throughout a workbook. The tests build a two-sheet book, apply an edit
 * with adjust_formula_references and compare the resulting texts. The adjustment rewrites
 * references but moves no cells, so results are read back at the addresses where the formulas were
 * first put.
 */
#include "engine/references.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {
namespace {

model::Workbook two_sheets() {
  model::Workbook wb = model::new_workbook();
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2")));
  return wb;
}

// Row and column count from zero: (0, 1) is B1.
void put_formula(model::Workbook& wb, std::size_t sheet, std::uint32_t row, std::uint32_t col, std::string text) {
  model::set_cell(*model::sheet_mut(wb, sheet), row, col,
                  model::Cell{core::Value::empty(), model::share_formula(model::formula_from_text(text)), 0});
}

std::string formula_at(const model::Workbook& wb, std::size_t sheet, std::uint32_t row, std::uint32_t col) {
  const model::Cell* cell = model::get_cell(wb.sheets[sheet]->cells, row, col);
  return cell != nullptr && cell->formula ? cell->formula->text : "<none>";
}

// First line and count, from zero: index 2 is row 3, and two rows go.
const formula::GridEdit DELETE_ROWS_3_4 = formula::GridEdit::DeleteLines{2, 2, formula::LineAxis::Rows};

TEST(AdjustFormulaReferences, DeletedRowsAcrossSheetsAndNames) {
  model::Workbook wb = two_sheets();
  // Rows 3 and 4 lie inside A1:A10, so the range shrinks to A1:A8, while A3 itself is deleted and
  // becomes #REF!. On Sheet2 a plain A3 means Sheet2's own cell and stays.
  put_formula(wb, 0, 0, 1, "SUM(A1:A10)");
  put_formula(wb, 0, 1, 1, "A3");
  put_formula(wb, 1, 0, 0, "Sheet1!B5");
  put_formula(wb, 1, 1, 0, "A3");
  put_formula(wb, 1, 2, 0, "Sheet1:Sheet2!A5");
  put_formula(wb, 1, 3, 0, "SHEET1!A9");
  wb.names.push_back(model::DefinedName{"gone", std::nullopt, "Sheet1!$A$4", "", false});
  wb.names.push_back(model::DefinedName{"kept", std::nullopt, "$A$9", "", false});
  // Kept to show that a formula with nothing to adjust remains the same shared object, not an
  // equal copy.
  const model::SharedFormula untouched = model::get_cell(wb.sheets[1]->cells, 1, 0)->formula;

  // The name is given in lower case and one formula says SHEET1: sheet names match without regard
  // to case, and the formula keeps its own spelling.
  adjust_formula_references(wb, "sheet1", DELETE_ROWS_3_4);

  struct Expect {
    std::size_t sheet;
    std::uint32_t row, col;
    const char* text;
  };
  for (const Expect& e : std::vector<Expect>{{0, 0, 1, "SUM(A1:A8)"},
                                             {0, 1, 1, "#REF!"},
                                             {1, 0, 0, "Sheet1!B3"},
                                             {1, 1, 0, "A3"},
                                             {1, 2, 0, "Sheet1:Sheet2!A5"},
                                             {1, 3, 0, "SHEET1!A7"}}) {
    EXPECT_EQ(formula_at(wb, e.sheet, e.row, e.col), e.text) << e.sheet << ":" << e.row;
  }
  EXPECT_EQ(model::get_cell(wb.sheets[1]->cells, 1, 0)->formula, untouched);
  EXPECT_EQ((*wb.names)[0].formula, "#REF!");
  EXPECT_EQ((*wb.names)[1].formula, "$A$9");
}

TEST(AdjustFormulaReferences, ArrayRangesFollowOrGo) {
  model::Workbook wb = two_sheets();
  model::Formula f = model::formula_from_text("A1:A2*2");
  f.array = core::RangeRef{{2, 1}, {3, 1}};  // B3:B4, deleted with rows 3-4
  model::set_cell(*model::sheet_mut(wb, 0), 2, 1, model::Cell{core::Value::empty(), model::share_formula(f), 0});
  model::Formula g = model::formula_from_text("A1*2");
  g.array = core::RangeRef{{5, 1}, {6, 1}};  // B6:B7 moves up to B4:B5
  model::set_cell(*model::sheet_mut(wb, 0), 5, 1, model::Cell{core::Value::empty(), model::share_formula(g), 0});

  adjust_formula_references(wb, "Sheet1", DELETE_ROWS_3_4);
  const model::Cell* deleted = model::get_cell(wb.sheets[0]->cells, 2, 1);
  ASSERT_NE(deleted, nullptr);
  // The formula survives; just its array range is dropped.
  EXPECT_FALSE(deleted->formula->array.has_value());
  const model::Cell* moved = model::get_cell(wb.sheets[0]->cells, 5, 1);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->formula->array, (core::RangeRef{{3, 1}, {4, 1}}));
}

TEST(AdjustFormulaReferences, BlockMovesFollowTheCells) {
  model::Workbook wb = two_sheets();
  put_formula(wb, 0, 0, 5, "SUM(A1:A3)");
  put_formula(wb, 1, 0, 0, "Sheet1!A2");
  // Block A1:A3 (rows 0 to 2, column 0) goes to row 0, column 2, which is C1.
  adjust_formula_references(wb, "Sheet1", formula::GridEdit::MoveBlock{0, 0, 2, 0, 0, 2});
  EXPECT_EQ(formula_at(wb, 0, 0, 5), "SUM(C1:C3)");
  EXPECT_EQ(formula_at(wb, 1, 0, 0), "Sheet1!C2");

  // Works on the text left by the first move: C1:C3 goes to E5 of Sheet2, so the reference gains a
  // sheet prefix.
  adjust_formula_references(wb, "Sheet1", formula::GridEdit::MoveBlockToSheet{"Sheet2", 0, 2, 2, 2, 4, 4});
  EXPECT_EQ(formula_at(wb, 0, 0, 5), "SUM(Sheet2!E5:E7)");
}

TEST(AdjustFormulaReferences, UnparsableTextStays) {
  model::Workbook wb = two_sheets();
  model::set_cell(
      *model::sheet_mut(wb, 0), 0, 0,
      model::Cell{core::Value::empty(), model::share_formula(model::Formula{"SUM((", std::nullopt, nullptr}), 0});
  adjust_formula_references(wb, "Sheet1", DELETE_ROWS_3_4);
  EXPECT_EQ(formula_at(wb, 0, 0, 0), "SUM((");
}

}  // namespace
}  // namespace quorvel::engine
