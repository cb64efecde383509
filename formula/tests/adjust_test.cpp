/*
 * Checks how formula text changes when sheets are renamed or deleted and when cells and lines are
 * inserted, deleted or moved. Each table case is parsed, rewritten by one step and printed as A1
 * text, which is compared with the expected text. A reference that has lost its target shows as
 * #REF!. The last tests work on references directly: they compare deleting several runs of rows in
 * one edit with deleting them one at a time, and check the row arithmetic of the run set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/adjust.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"

namespace quorvel::formula {
namespace {

// A text that does not parse records a failure and gives "", so the remaining cases of the table
// still run.
std::string rewritten(std::string_view text, const RewriteStep& step) {
  auto tree = parse_formula(text);
  EXPECT_TRUE(tree.ok()) << text;
  if (!tree) return "";
  return print_formula_a1(*rewrite_expr(*tree, step));
}

struct Case {
  const char* before;
  const char* after;
};

void expect_all(const RewriteStep& step, std::initializer_list<Case> cases, const char* what) {
  for (const auto& c : cases) EXPECT_EQ(rewritten(c.before, step), c.after) << what << ": " << c.before;
}

TEST(Adjust, RenameSheet) {
  // The sheet name matches in any case but as a whole, so DataX stays. Either end of a span such
  // as Jan:Data is renamed, and so is the prefix of a defined name.
  expect_all(rename_sheet_references("Data", "Input"),
             {
                 {"Data!A1", "Input!A1"},
                 {"data!A1:B2", "Input!A1:B2"},
                 {"Jan:Data!B2", "Jan:Input!B2"},
                 {"Data:Data!B2", "Input:Input!B2"},
                 {"Data!Total", "Input!Total"},
                 {"DataX!A1", "DataX!A1"},
                 {"Database", "Database"},
                 {"A1", "A1"},
             },
             "rename Data");
  // The new name contains a blank, so the printed prefix gains apostrophes, before a cell and
  // before a name alike.
  EXPECT_EQ(rewritten("Data!A1+Data!Rate", rename_sheet_references("Data", "My Data")), "'My Data'!A1+'My Data'!Rate");
}

TEST(Adjust, DeleteSheet) {
  // The list gives the sheet order with Feb still in it. A span that ends on Feb shrinks to the
  // neighbour inside the span: Feb:Apr becomes Mar:Apr, and the reversed Apr:Feb becomes Apr:Mar.
  // Jan:Feb has one sheet left and prints as Jan. Feb:Other stays because Other is not in the
  // list.
  expect_all(delete_sheet_references("Feb", {"Jan", "Feb", "Mar", "Apr"}),
             {
                 {"Feb!A1", "#REF!"},
                 {"feb!A1+1", "#REF!+1"},
                 {"Feb:Apr!A1", "Mar:Apr!A1"},
                 {"Jan:Feb!A1", "Jan!A1"},
                 {"Apr:Feb!A1", "Apr:Mar!A1"},
                 {"Feb:Feb!A1", "#REF!"},
                 {"Jan:Mar!A1", "Jan:Mar!A1"},
                 {"Feb:Other!A1", "Feb:Other!A1"},
                 {"A1", "A1"},
             },
             "delete Feb");
  expect_all(delete_sheet_references("Jan", {"Jan", "Feb"}), {{"Jan:Feb!A1", "Feb!A1"}, {"Feb:Jan!A1", "Feb!A1"}},
             "delete Jan");
}

// Lines are given as a 0-based start and a count, so {4, 2} means two rows starting at row 5.
const GridEdit insert_rows{GridEdit::InsertLines{4, 2, LineAxis::Rows}};   // two rows before row 5
const GridEdit delete_rows{GridEdit::DeleteLines{4, 3, LineAxis::Rows}};   // rows 5 to 7
const GridEdit insert_cols{GridEdit::InsertLines{1, 1, LineAxis::Columns}};  // one column before B
const GridEdit delete_cols{GridEdit::DeleteLines{1, 2, LineAxis::Columns}};  // columns B and C

TEST(Adjust, InsertAndDeleteLines) {
  // A cell pushed past row 1048576 is lost, and so is a range whose first row is pushed out. A
  // range that merely ends on the last row keeps that end: A10:A1048576 becomes A12:A1048576.
  // Reversed ends come back in order, and the sheet span S:T is left alone.
  expect_all(adjust_references_for_edit("S", "S", insert_rows),
             {
                 {"A5", "A7"},
                 {"A4", "A4"},
                 {"A3:A8", "A3:A10"},
                 {"A8:A3", "A3:A10"},
                 {"$A$5", "$A$7"},
                 {"5:6", "7:8"},
                 {"B:C", "B:C"},
                 {"A1048575", "#REF!"},
                 {"A10:A1048576", "A12:A1048576"},
                 {"A1048575:A1048576", "#REF!"},
                 {"S!A5", "S!A7"},
                 {"Other!A5", "Other!A5"},
                 {"S:T!A5", "S:T!A5"},
             },
             "insert rows");
  // A range shrinks to its surviving rows and is lost when none survive. A6:A12 loses rows 6 and
  // 7; rows 8 to 12 move up by three, giving A5:A9. In a larger expression just the lost reference
  // turns into #REF!.
  expect_all(adjust_references_for_edit("S", "S", delete_rows),
             {
                 {"A6", "#REF!"},
                 {"A5", "#REF!"},
                 {"A4", "A4"},
                 {"A9", "A6"},
                 {"A3:A10", "A3:A7"},
                 {"A5:A7", "#REF!"},
                 {"A2:A6", "A2:A4"},
                 {"A6:A12", "A5:A9"},
                 {"5:9", "5:6"},
                 {"B:C", "B:C"},
                 {"SUM(A1:A9)*A6", "SUM(A1:A6)*#REF!"},
             },
             "delete rows");
  // With the deletion at the very top, a range that starts inside it restarts at row 1: A2:A5
  // keeps rows 3 to 5, now 1 to 3.
  expect_all(adjust_references_for_edit("S", "S", GridEdit::DeleteLines{0, 2, LineAxis::Rows}),
             {{"A1:A2", "#REF!"}, {"A2:A5", "A1:A3"}, {"A1:A1048576", "A1:A1048574"}}, "delete first rows");
  // XFD is the last column, so XFD1 has nowhere to go. Absolute coordinates move like relative
  // ones and keep their dollar signs; whole rows are unaffected by a column edit.
  expect_all(adjust_references_for_edit("S", "S", insert_cols),
             {{"B1", "C1"}, {"A1", "A1"}, {"A:B", "A:C"}, {"1:2", "1:2"}, {"XFD1", "#REF!"}, {"$B$1:C2", "$C$1:D2"}},
             "insert columns");
  // A1:E1 keeps columns A, D and E and so prints as A1:C1, while A:B is left with A alone.
  expect_all(adjust_references_for_edit("S", "S", delete_cols),
             {{"B1", "#REF!"}, {"D1", "B1"}, {"A1:E1", "A1:C1"}, {"1:3", "1:3"}, {"B:C", "#REF!"}, {"A:B", "A:A"}},
             "delete columns");
}

TEST(Adjust, MoveBlock) {
  // The numbers are the first row and column, the last row and column, then the target row and
  // column, all 0-based. A reference moves when it lies wholly inside the block, so A1:C3 stays as
  // it is.
  const GridEdit move{GridEdit::MoveBlock{0, 0, 1, 1, 4, 3}};  // A1:B2 to D5
  expect_all(adjust_references_for_edit("S", "S", move),
             {{"A1", "D5"}, {"A1:B2", "D5:E6"}, {"A1:C3", "A1:C3"}, {"$B$2", "$E$6"}, {"C3", "C3"}}, "move A1:B2 to D5");
  // MAX_ROW is the last 0-based row, so A1 still fits there while A2 would land one row below the
  // grid.
  const GridEdit to_edge{GridEdit::MoveBlock{0, 0, 1, 1, core::MAX_ROW, 0}};
  expect_all(adjust_references_for_edit("S", "S", to_edge), {{"A1", "A1048576"}, {"A2", "#REF!"}}, "move to last row");
  // Whole rows lie inside a block only when it spans every column.
  const GridEdit rows_block{GridEdit::MoveBlock{0, 0, 4, core::MAX_COL, 10, 0}};
  // The block moves from row 1 to row 11, so 2:3 goes down by ten to 12:13.
  expect_all(adjust_references_for_edit("S", "S", rows_block), {{"2:3", "12:13"}, {"B:B", "B:B"}}, "move whole rows");
}

TEST(Adjust, InsertAndDeleteCells) {
  const GridEdit right{GridEdit::InsertCells{1, 1, 2, 2, LineAxis::Columns}};  // B2:C3, shift right
  // The shift equals the block's width of two columns. B1:B3 includes row 1, which does not shift,
  // so the range stays whole and unmoved.
  expect_all(adjust_references_for_edit("S", "S", right),
             {{"B2", "D2"}, {"A2", "A2"}, {"B4", "B4"}, {"B2:B3", "D2:D3"}, {"B1:B3", "B1:B3"}}, "insert cells right");
  const GridEdit down{GridEdit::InsertCells{1, 1, 2, 2, LineAxis::Rows}};  // B2:C3, shift down
  // Here the shift is two rows, and A2:C2 stays because column A lies outside the shifted columns.
  expect_all(adjust_references_for_edit("S", "S", down), {{"B2", "B4"}, {"D2", "D2"}, {"B2:C2", "B4:C4"}, {"A2:C2", "A2:C2"}},
             "insert cells down");
  const GridEdit left{GridEdit::DeleteCells{1, 1, 2, 2, LineAxis::Columns}};
  // Cells to the right of the gap close it: D2 moves two columns left to B2. D4 is outside rows 2
  // and 3.
  expect_all(adjust_references_for_edit("S", "S", left), {{"D2", "B2"}, {"B2", "#REF!"}, {"D4", "D4"}}, "delete cells left");
  const GridEdit up{GridEdit::DeleteCells{1, 1, 2, 2, LineAxis::Rows}};
  expect_all(adjust_references_for_edit("S", "S", up), {{"B5", "B3"}, {"C3", "#REF!"}, {"D5", "D5"}}, "delete cells up");
}

TEST(Adjust, MoveBlockToAnotherSheet) {
  const GridEdit move{GridEdit::MoveBlockToSheet{"Dest", 0, 0, 2, 0, 0, 2}};  // S1!A1:A3 to Dest!C1
  // A moved reference gains the Dest prefix, since the formula itself stays on S1.
  expect_all(adjust_references_for_edit("S1", "S1", move), {{"A2", "Dest!C2"}, {"A1:A3", "Dest!C1:C3"}, {"B2", "B2"}},
             "on the edited sheet");
  // The first argument is the sheet holding the formula and the second the edited one. A plain A2
  // on S3 means S3's own cell and is left alone.
  expect_all(adjust_references_for_edit("S3", "S1", move), {{"S1!A2", "Dest!C2"}, {"A2", "A2"}, {"Dest!A2", "Dest!A2"}}, "on another sheet");
}

TEST(Adjust, OnlyTheEditedSheetIsAdjusted) {
  const GridEdit insert_on_sheet1{GridEdit::InsertLines{4, 2, LineAxis::Rows}};
  expect_all(adjust_references_for_edit("Sheet2", "Sheet1", insert_on_sheet1),
             {{"A5", "A5"}, {"Sheet1!A5", "Sheet1!A7"}, {"SHEET1!A5", "SHEET1!A7"}, {"Sheet1:Sheet3!A5", "Sheet1:Sheet3!A5"}},
             "formula on Sheet2");
  // The host sheet is matched without regard to case, so the unprefixed A5 counts as lying on
  // Sheet1.
  expect_all(adjust_references_for_edit("sheet1", "Sheet1", insert_on_sheet1), {{"A5", "A7"}}, "host named in other case");
}

TEST(Adjust, ReferenceLevelResult) {
  const FormulaRef a5{RefSheet::current(), RefArea::make_cell({4, 0})};
  const auto moved = adjust_ref_for_edit(a5, insert_rows);
  // The optional must hold a value before the next line reads it; 0-based row 4 plus the two
  // inserted rows gives 6.
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->area.cell.row, 6u);
  EXPECT_FALSE(adjust_ref_for_edit(a5, delete_rows));
}

}  // namespace
}  // namespace quorvel::formula

namespace quorvel::formula {
namespace adjust_row_runs_test {

// Every reference among the first rows and columns B:D: cells, ranges (either end first), whole rows
// and whole columns.
std::vector<FormulaRef> small_references() {
  std::vector<FormulaRef> out;
  constexpr std::uint32_t ROWS = 16;
  for (std::uint32_t a = 0; a < ROWS; ++a) {
    for (std::uint32_t col = 1; col <= 3; ++col) {
      // Column D lies outside the edited B:C, so cells that must not shift are covered too.
      out.push_back(FormulaRef{RefSheet{}, RefArea::make_cell(CellAddress{a, col, false, false})});
    }
    for (std::uint32_t b = 0; b < ROWS; ++b) {
      out.push_back(FormulaRef{RefSheet{}, RefArea::make_range(CellAddress{a, 1, false, false}, CellAddress{b, 2, false, false})});
      // A:F is wider than B:C, which covers ranges the cell edit touches in part.
      out.push_back(FormulaRef{RefSheet{}, RefArea::make_range(CellAddress{a, 0, false, false}, CellAddress{b, 5, false, false})});
      // Whole rows are built with the smaller row first.
      if (a <= b) out.push_back(FormulaRef{RefSheet{}, RefArea::make_rows(a, b, false, false)});
    }
  }
  out.push_back(FormulaRef{RefSheet{}, RefArea::make_cols(1, 2, false, false)});
  return out;
}

// A lost reference prints as #REF!, so both ways of deleting can be compared as text even when
// nothing is left.
std::string ref_text(const std::optional<FormulaRef>& ref) {
  return ref ? print_formula_a1(*make_ref(*ref)) : "#REF!";
}

// Runs of rows deleted at once move every reference as the runs deleted one by one, from the last up,
// move it: whole rows, and cells of B:C shifted up (which leave references reaching outside B:C).
TEST(AdjustRowRuns, OneEditEndsAsTheRunsDeletedOneByOne) {
  // Each run is an inclusive pair of 0-based rows, all within the 16 rows that small_references
  // covers, including runs at its very top and bottom.
  const std::vector<std::vector<LineRun>> cases{
      {{1, 1}, {3, 3}, {5, 5}, {7, 7}, {9, 9}},
      {{0, 1}, {4, 6}, {8, 8}, {12, 15}},
      {{2, 2}, {4, 4}, {10, 13}},
      {{3, 5}, {6, 7}},  // touching: one run
  };
  for (const std::vector<LineRun>& runs : cases) {
    const auto set = std::make_shared<const RowRunSet>(runs);
    for (const bool cells : {false, true}) {
      GridEdit::DeleteRowRuns edit{set, cells, 1, 2};
      for (const FormulaRef& ref : small_references()) {
        std::optional<FormulaRef> one_by_one = ref;
        // The runs are numbered as the rows were before any deletion, so the lowest goes first.
        // Deleting row 1 first would turn row 3 into row 2 and make the next run hit the wrong
        // row. The loop ends early once the reference is lost.
        for (auto it = runs.rbegin(); it != runs.rend() && one_by_one; ++it) {
          const GridEdit step = cells ? GridEdit{GridEdit::DeleteCells{it->first, 1, it->last, 2, LineAxis::Rows}}
                                      : GridEdit{GridEdit::DeleteLines{it->first, it->last - it->first + 1, LineAxis::Rows}};
          one_by_one = adjust_ref_for_edit(*one_by_one, step);
        }
        EXPECT_EQ(ref_text(adjust_ref_for_edit(ref, edit)), ref_text(one_by_one))
            << ref_text(ref) << (cells ? " (cells of B:C)" : " (rows)") << " after " << runs.size() << " runs from row "
            << runs.front().first + 1;
      }
    }
  }
}

TEST(AdjustRowRuns, RowsLandAndAreFoundAgain) {
  const RowRunSet set({{4, 6}, {1, 2}, {10, 10}});  // given in any order
  EXPECT_EQ(set.runs(), (std::vector<LineRun>{{1, 2}, {4, 6}, {10, 10}}));
  // The index is the old row and the value its new one, empty for a deleted row. Row 7 has five
  // deleted rows above it and lands on 2; row 11 has six and lands on 5.
  const std::vector<std::optional<std::uint32_t>> after{0, std::nullopt, std::nullopt, 1, std::nullopt, std::nullopt,
                                                        std::nullopt, 2, 3, 4, std::nullopt, 5, 6};
  for (std::uint32_t row = 0; row < after.size(); ++row) {
    EXPECT_EQ(set.row_after(row), after[row]) << row;
    if (after[row]) {
      // For surviving rows row_before undoes row_after.
      EXPECT_EQ(set.row_before(*after[row]), row) << row;
    }
  }
  // A record kept at a deleted row's address moves up by the runs above its run only.
  EXPECT_EQ(set.row_kept(2), 2u);
  // Row 5 lies in the run 4 to 6, so just the two rows of the run 1 to 2 count: 5 - 2 = 3.
  EXPECT_EQ(set.row_kept(5), 3u);
  EXPECT_EQ(set.row_kept(10), 5u);
  // Unlike row_kept, this also counts deleted rows of the same run: 1, 2 and 4 lie before row 5.
  EXPECT_EQ(set.deleted_before(5), 3u);
  EXPECT_EQ(set.deleted_before(20), 6u);
}

}  // namespace adjust_row_runs_test
}  // namespace quorvel::formula
