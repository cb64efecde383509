// Cells of a fill group hold the group's one tree and their displacement from the cell it was
// written for. Evaluated, scanned for the graph and printed there, they must give exactly what their
// own moved tree gives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/scan.hpp"
#include "calc/tests/test_book.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"
#include "model/table.hpp"

namespace quorvel::calc::testing {
namespace {

struct GroupCase {
  const char* text;  // written for E6
  std::int32_t rows;
  std::int32_t cols;
  bool on_grid;  // whether every reference stays on the grid in the move
};

constexpr GroupCase GROUP_CASES[] = {
    {"A1*B2", 3, 0, true},
    {"$A$1+A1", 2, 1, true},                    // absolute and relative corners
    {"A$1+$A1+SUM($B2:C$3)", 4, 2, true},       // mixed corners
    {"SUM($A$1:B2)", 5, 0, true},               // a running total
    {"SUM(1:2)+SUM($2:3)", 2, 0, true},         // whole rows
    {"SUM(A:B)+SUM(B:$C)", 0, 2, true},         // whole columns
    {"Data!B2+'My Data'!A1", 1, 1, true},       // other sheets
    {"SUM(Data:'My Data'!A1:B2)", 1, 0, true},  // a span of sheets
    {"Near*2+Fixed", 1, 1, true},               // names: written for the cell, not moved
    {"SUM(Sales[Amount])+A1", 3, 0, true},      // structured references
    {"LET(x,A1,y,B2,x*y)", 2, 2, true},
    {"LAMBDA(v,v+B1)(A2)", 1, 0, true},
    {"SUM(MAP(A1:A3,LAMBDA(v,v*B1)))", 2, 1, true},
    {"SUMIF(A1:A3,\">12\",B1)", 3, 0, true},     // the implied sum range
    {"AVERAGEIF(A1:B3,\">0\",C$1)", 2, 1, true},
    {"INDIRECT(\"A1\")+INDIRECT(\"R1C1\",FALSE)+A2", 2, 0, true},
    {"ROW(A1)+COLUMN(B2)+ROWS(A1:A4)", 3, 1, true},
    {"SUM(OFFSET(A1,1,1,2,2))", 1, 1, true},
    {"SUM(A1:B2 B1:C3)", 1, 1, true},           // intersection
    {"SUM(A1:B2,C1)", 2, 0, true},              // union within a call
    {"SUM(A1:B2:C4)", 1, 0, true},              // a range operator between references
    {"{1,2;3,4}*A1", 1, 0, true},               // array constants, spilled
    {"A1:B2", 2, 2, true},                      // a spilled reference
    {"SUM(J10#)", 1, 0, true},                  // a spill of another cell
    {"IF(A1>20,\"high\",IF(A1>5,\"mid\",\"low\"))", 2, 0, true},
    {"VLOOKUP(A1,$A$1:$C$12,2,FALSE)", 4, 0, true},
    {"A1+1", -1, 0, false},                     // moved above row 1: #REF!
    {"SUM($A$1:B2)+C3", 0, -3, false},          // moved left of column A
    {"SUMIF(A1:A2,\">0\",B1)", -1, 0, false},   // both arguments #REF!
    {"SUMIF($A$1:$A$2,\">0\",B1)", -1, 0, false},
    {"A1#", -1, 0, false},
};

// A book with numbers in A1:H12 of each sheet, names, a table and a spilling formula at J10.
void fill_book(TestBook& book) {
  book.add_sheet("Data").add_sheet("My Data");
  for (std::uint64_t s = 0; s < 3; ++s) {
    for (std::uint32_t r = 0; r < 12; ++r) {
      for (std::uint32_t c = 0; c < 8; ++c) {
        model::set_cell_value(book.sheet(s), r, c, num(double(s * 1000 + r * 10 + c + 1)));
      }
    }
  }
  book.wb.names.mut().push_back(model::DefinedName{"Near", std::nullopt, "B1", "", false});
  book.wb.names.mut().push_back(model::DefinedName{"Fixed", std::nullopt, "$B$1", "", false});
  model::Table sales;
  sales.name = "Sales";
  sales.range = core::RangeRef{{13, 0}, {16, 1}};
  sales.columns.resize(2);
  sales.columns[0].name = "Item";
  sales.columns[1].name = "Amount";
  book.sheet().tables.push_back(sales);
  book.set("A14", txt("Item")).set("B14", txt("Amount")).set("B15", 5).set("B16", 6).set("B17", 7);
  book.formula("J10", "SEQUENCE(3,2)");
}

std::string show_scan(const ScanResult& r) {
  std::string out;
  for (const SheetRange& range : r.precedents) {
    out += 's';
    out += std::to_string(range.sheet);
    out += '!';
    out += core::range_ref_to_a1(range.rect());
    out += ',';
  }
  return out + (r.is_volatile ? "volatile" : "");
}

std::string show_block(const TestBook& book, core::CellRef at) {
  std::string out;
  for (std::uint32_t r = at.row; r < at.row + 2; ++r) {
    for (std::uint32_t c = at.col; c < at.col + 2; ++c) {
      out += show(model::value_at(*book.wb.sheets[0], r, c));
      out += ' ';
    }
  }
  return out;
}

TEST(FillGroup, ReadAtItsDisplacementAsTheMovedTree) {
  const core::CellRef origin{5, 4};  // E6
  for (const GroupCase& c : GROUP_CASES) {
    SCOPED_TRACE(std::string(c.text) + " moved " + std::to_string(c.rows) + "," + std::to_string(c.cols));
    auto parsed = formula::parse_formula(c.text);
    ASSERT_TRUE(parsed.ok());
    const formula::ExprPtr tree = std::move(parsed).value();
    const formula::ExprPtr moved = formula::shift_references(tree, c.rows, c.cols);
    const std::string moved_text = formula::print_formula_a1(*moved);

    std::string printed;
    EXPECT_EQ(formula::print_formula_shifted(*tree, printed, c.rows, c.cols), c.on_grid);
    if (c.on_grid) EXPECT_EQ(printed, moved_text);

    model::Formula grouped{moved_text, std::nullopt, tree};
    grouped.shift_rows = c.rows;
    grouped.shift_cols = c.cols;
    EXPECT_TRUE(formula::expr_equal(model::formula_expr(grouped), moved));

    const core::CellRef at{origin.row + std::uint32_t(c.rows), origin.col + std::uint32_t(c.cols)};
    TestBook group_book;
    TestBook own_book;
    fill_book(group_book);
    fill_book(own_book);
    model::Cell group_cell;
    group_cell.formula = model::share_formula(grouped);
    model::set_cell(group_book.sheet(), at.row, at.col, std::move(group_cell));
    model::Cell own_cell;
    own_cell.formula = model::share_formula(model::formula_from_expr(moved));
    model::set_cell(own_book.sheet(), at.row, at.col, std::move(own_cell));

    EXPECT_EQ(show_scan(scan_volatile(*tree, 0, group_book.wb, TreeShift{c.rows, c.cols})),
              show_scan(scan_volatile(*moved, 0, own_book.wb)));

    group_book.recalc();
    own_book.recalc();
    const std::string before = show_block(own_book, at);
    EXPECT_EQ(show_block(group_book, at), before);
    // The graph registered what the cell reads: a change there reaches it.
    for (TestBook* book : {&group_book, &own_book}) {
      for (std::uint32_t r = 0; r < 3; ++r) model::set_cell_value(book->sheet(), r, 1, num(100 + r));
      book->changed({"B1", "B2", "B3"});
    }
    EXPECT_EQ(show_block(group_book, at), show_block(own_book, at));
  }
}

// A moved one-cell reference (a fill group member's usual read) lands where shift_area moves it, or
// nowhere when a relative part leaves the grid; absolute parts stay, off the grid or not.
TEST(FillGroup, MovedCellBoundsAsShiftArea) {
  struct MoveCase {
    std::uint32_t row, col;
    bool row_abs, col_abs;
    std::int32_t rows, cols;
  };
  constexpr std::uint32_t R = core::MAX_ROW;
  constexpr std::uint32_t C = core::MAX_COL;
  constexpr std::int32_t FAR = 2'000'000'000;
  constexpr MoveCase MOVE_CASES[] = {
      {4, 2, false, false, 3, 1},   {4, 2, false, false, -4, -2},   {4, 2, false, false, -5, 0},
      {4, 2, false, false, 0, -3},  {R, C, false, false, 1, 0},     {R, C, false, false, 0, 1},
      {R, C, false, false, -std::int32_t(R), -std::int32_t(C)}, {4, 2, true, false, -5, 1},     {4, 2, false, true, 1, -3},
      {4, 2, true, true, -9, -9},   {4, 2, false, false, FAR, 0},   {4, 2, false, false, -FAR, -FAR},
      {R + 5, 2, true, false, 0, 1}, {R + 5, 2, false, false, -6, 0}, {3, C + 1, false, true, 1, 0},
  };
  for (const MoveCase& c : MOVE_CASES) {
    SCOPED_TRACE(std::to_string(c.row) + (c.row_abs ? "$" : "") + "," + std::to_string(c.col) + (c.col_abs ? "$" : "") +
                 " moved " + std::to_string(c.rows) + "," + std::to_string(c.cols));
    const formula::FormulaRef ref{formula::RefSheet{},
                                  formula::RefArea::make_cell(formula::CellAddress{c.row, c.col, c.row_abs, c.col_abs})};
    formula::RefArea area = ref.area;
    std::optional<core::RangeRef> want;
    if (formula::shift_area(area, c.rows, c.cols)) {
      want = formula::reference_bounds(formula::FormulaRef{formula::RefSheet{}, area});
    }
    const TreeShift shift{c.rows, c.cols};
    EXPECT_EQ(shift.bounds(ref), want);
  }
}

}  // namespace
}  // namespace quorvel::calc::testing
