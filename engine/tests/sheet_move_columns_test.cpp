// Moving columns, and inserting copied cells.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/chart.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace {

// Columns A..H hold their own letters in row 1; J1 reads =SUM(B1:C1)-like references.
Engine lettered_book() {
  Engine engine = engine_with_blank_book();
  std::vector<std::pair<std::string, std::string>> cells;
  for (char c = 'A'; c <= 'H'; ++c) cells.emplace_back(std::string(1, c) + "1", std::string(1, c));
  // J1 weighs the two numbers differently, so its value is 2*10+4 = 24, and a move that swapped
  // the two references would give 4*10+2 = 42.
  cells.emplace_back("B2", "2");
  cells.emplace_back("D2", "4");
  cells.emplace_back("J1", "=B2*10+D2");
  EXPECT_TRUE(type_cells(engine, cells).ok());
  return engine;
}

// Joins A1 to H1 into one string that reads as the column order: ADEBCFGH means that D and E now
// stand in front of B and C.
std::string row_one(const Engine& engine) {
  std::string out;
  for (char c = 'A'; c <= 'H'; ++c) out += formula_at(engine, std::string(1, c) + "1");
  return out;
}

TEST(MoveColumns, BlocksMoveAndTheRestClosesUp) {
  // `outcome` is the result text of an accepted move or the error of a refused one. `letters` and
  // `formula` are row 1 and J1 afterwards, and a refused move must leave both as lettered_book
  // made them.
  struct Case {
    const char* params;
    const char* outcome;
    const char* letters;
    const char* formula;
  };
  // `before` counts columns from 0 in the layout before the move. B:C before 5 goes in front of F,
  // and taking the two columns out of their old place puts the block at 5 - 2 = 3, which is D:E. 1
  // and 3 are the block's own edges and change nothing. XFD is column 16383, so two columns have
  // no room there. `before` must be written as an integer: 5.0 and "5" both count as missing.
  const std::vector<Case> cases = {
      {R"({"cols": "B:C", "before": 5})", R"({"cols":"D:E"})", "ADEBCFGH", "=D2*10+B2"},
      {R"({"cols": "D:E", "before": 1})", R"({"cols":"B:C"})", "ADEBCFGH", "=D2*10+B2"},
      {R"({"cols": "B:C", "before": 1})", R"({"cols":"B:C"})", "ABCDEFGH", "=B2*10+D2"},
      {R"({"cols": "B:C", "before": 3})", R"({"cols":"B:C"})", "ABCDEFGH", "=B2*10+D2"},
      {R"({"cols": "B:C", "before": 16384})",
       "invalid parameters for `sheet.moveColumns`: destination columns are outside the worksheet", "ABCDEFGH",
       "=B2*10+D2"},
      {R"({"cols": "B:C", "before": 16383})",
       "invalid parameters for `sheet.moveColumns`: destination columns are outside the worksheet", "ABCDEFGH",
       "=B2*10+D2"},
      {R"({"cols": "B:C", "before": 5.0})", "invalid parameters for `sheet.moveColumns`: missing `before`",
       "ABCDEFGH", "=B2*10+D2"},
      {R"({"cols": "B:C", "before": "5"})", "invalid parameters for `sheet.moveColumns`: missing `before`",
       "ABCDEFGH", "=B2*10+D2"},
      {R"({"cols": "XFD:XFD", "before": 0})",
       "invalid parameters for `sheet.moveColumns`: the move is too close to the worksheet boundary", "ABCDEFGH",
       "=B2*10+D2"},
  };
  for (const Case& c : cases) {
    Engine engine = lettered_book();
    const std::size_t steps = engine.books[0].undo.size();
    EXPECT_EQ(outcome(run(engine, "sheet.moveColumns", c.params)), c.outcome) << c.params;
    EXPECT_EQ(row_one(engine), c.letters) << c.params;
    EXPECT_EQ(formula_at(engine, "J1"), c.formula) << c.params;
    // The comparison adds 0 or 1: a move that leaves the order as it was succeeds without an undo
    // step.
    EXPECT_EQ(engine.books[0].undo.size(), steps + (std::string(c.letters) != "ABCDEFGH")) << c.params;
  }
  Engine engine = lettered_book();
  ASSERT_TRUE(run(engine, "sheet.moveColumns", R"({"cols": "B:C", "before": 5})").ok());
  EXPECT_EQ(engine.books[0].selection, (std::vector<core::RangeRef>{range("D:E")}));
  // J1 is now =D2*10+B2, with the old B2 in D2 and the old D2 in B2, so the value is still 2*10+4.
  EXPECT_EQ(number_of(engine, "J1"), 24.0);
}

TEST(MoveColumns, RecordsAndObjectsTravel) {
  Engine engine = lettered_book();
  prepare(engine, [](model::Workbook& wb) {
    model::Sheet& s = *model::sheet_mut(wb, 0);
    // Width records are keyed by the column counted from 0. The move takes old B from 1 to 3 and
    // old D from 3 to 1, so the two keys trade their widths.
    s.cols.insert_or_assign(1, model::LineInfo{150.0f});
    s.cols.insert_or_assign(3, model::LineInfo{90.0f});
    model::Chart moving;
    moving.anchor.cell = core::CellRef{4, 2};
    moving.anchor.width = 200;
    model::Chart fixed = moving;
    // Differs from the first chart in its anchor mode alone: the first goes with its block from
    // column 2 to 4, the absolute one stays at 2.
    fixed.anchor.mode = model::AnchorMode::Absolute;
    s.charts = {moving, fixed};
    s.merges = {range("B5:C5")};
  });
  ASSERT_TRUE(run(engine, "sheet.moveColumns", R"({"cols": "B:C", "before": 5})").ok());
  const model::Sheet& s = *model_of(engine).sheets[0];
  ASSERT_NE(s.cols.lookup(3), nullptr);
  EXPECT_EQ(s.cols.lookup(3)->size, 150.0f);
  ASSERT_NE(s.cols.lookup(1), nullptr);
  EXPECT_EQ(s.cols.lookup(1)->size, 90.0f);
  EXPECT_EQ(s.charts[0].anchor.cell, (core::CellRef{4, 4}));
  EXPECT_FLOAT_EQ(s.charts[0].anchor.width, 200.0f);
  EXPECT_EQ(s.charts[1].anchor.cell, (core::CellRef{4, 2}));
  EXPECT_EQ(s.merges, (std::vector<core::RangeRef>{range("D5:E5")}));
}

TEST(MoveColumns, ProtectionAndClipboard) {
  Engine engine = lettered_book();
  ASSERT_TRUE(run(engine, "edit.copy", R"({"range": "A1"})").ok());
  // B:C covers columns 1 and 2, so 2 points inside the block and the command succeeds without
  // moving anything.
  ASSERT_TRUE(run(engine, "sheet.moveColumns", R"({"cols": "B:C", "before": 2})").ok());
  EXPECT_TRUE(engine.clipboard.has_value());  // nothing moved
  ASSERT_TRUE(run(engine, "sheet.moveColumns", R"({"cols": "B:C", "before": 5})").ok());
  EXPECT_FALSE(engine.clipboard.has_value());

  prepare(engine, [](model::Workbook& wb) {
    wb.sheets.push_back(model::share_sheet(model::new_sheet("Locked")));
    model::sheet_mut(wb, 1)->protection = model::SheetProtection{};
  });
  EXPECT_EQ(outcome(run(engine, "sheet.moveColumns", R"({"cols": "B:C", "before": 5, "sheet": "Locked"})")),
            "The cell or chart you're trying to change is on a protected sheet.");
  // A value in the last column changes the refusal: with XFD empty the same command reports a move
  // too close to the boundary, with XFD1 filled a possible loss of data.
  prepare(engine, [](model::Workbook& wb) {
    model::set_cell_value(*model::sheet_mut(wb, 0), 0, core::MAX_COL, core::Value::number(1));
  });
  EXPECT_EQ(outcome(run(engine, "sheet.moveColumns", R"({"cols": "XFD:XFD", "before": 0})")),
            "To prevent possible loss of data, columns cannot be shifted off of the worksheet.");
}

TEST(InsertCopiedCells, CopiesAndCuts) {
  struct Case {
    const char* copy_id;
    const char* copied;
    const char* params;
    const char* outcome;   // "" for the paste result, else the error
    const char* selected;  // the selection afterwards
    const char* check;     // a cell holding the value 7 afterwards
  };
  // Cut rows leave their old place, so rows 2:3 inserted at row 10 end up at 8:9. Row 4 lies
  // inside 2:5, which refuses that cut. B2:B4 needs three rows, and from row 1048575 on only two
  // remain.
  const std::vector<Case> cases = {
      {"edit.copy", "B2:C3", R"({"at": "E5"})", "", "E5:F6", "E5"},
      {"edit.copy", "B2:C3", R"({"at": "E5", "shift": "right"})", "", "E5:F6", "E5"},
      {"edit.copy", "B2:C3", R"({"at": "E5", "shift": "left"})",
       "invalid parameters for `home.insertCopiedCells`: unknown `shift`: left (down or right)", "A1", "B2"},
      {"edit.copy", "2:3", R"({"at": "A10"})", "", "10:11", "B10"},
      {"edit.cut", "2:3", R"({"at": "A10"})", "", "8:9", "B8"},
      {"edit.cut", "2:5", R"({"at": "A4"})", "The cut rows or columns can't be inserted inside themselves.", "A1",
       "B2"},
      {"edit.cut", "B2:C3", R"({"at": "E5"})",
       "Insert Cut Cells works on whole rows or columns; cut whole rows or columns, or use Paste.", "A1", "B2"},
      {"edit.copy", "B2:B4", R"({"at": "A1048575"})", "The copied cells don't fit on the sheet at this position.", "A1",
       "B2"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, {{"B2", "7"}, {"H1", "=B2"}}).ok());
    ASSERT_TRUE(run(engine, c.copy_id, std::string(R"({"range": ")") + c.copied + "\"}").ok());
    // Selecting A1 gives the refused cases a known selection, which they must leave alone.
    ASSERT_TRUE(run(engine, "selection.set", R"({"range": "A1"})").ok());
    const std::size_t steps = engine.books[0].undo.size();
    const std::size_t log = engine.action_log.size();
    const CommandResult r = run(engine, "home.insertCopiedCells", c.params);
    if (*c.outcome == '\0') {
      EXPECT_TRUE(r.ok()) << c.params << ": " << outcome(r);
      // The insertion and the paste together make one undo step and one log entry.
      EXPECT_EQ(engine.books[0].undo.size(), steps + 1) << c.params;
      EXPECT_EQ(engine.books[0].undo.back().label, "Insert Copied Cells");
      EXPECT_EQ(engine.action_log.size(), log + 1) << c.params;
      EXPECT_FALSE(engine.clipboard.has_value());
    } else {
      EXPECT_EQ(outcome(r), c.outcome);
      EXPECT_EQ(engine.books[0].undo.size(), steps) << c.params;
      EXPECT_TRUE(engine.clipboard.has_value());
    }
    EXPECT_EQ(a1(engine.books[0].selection.back()), c.selected) << c.params;
    EXPECT_EQ(formula_at(engine, c.check), "7") << c.params;
  }
}

TEST(InsertCopiedCells, FailedPasteLeavesNothing) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"B2", "7"}}).ok());
  ASSERT_TRUE(run(engine, "edit.copy", R"({"range": "B2:C3"})").ok());
  // The copied sheet is gone from the snapshot the paste reads: the paste refuses after the insertion.
  engine.clipboard->sheet = 5;
  // The insertion has already run when the paste refuses, so comparing with this handle shows that
  // the inserted cells did not stay in the book.
  const SharedWorkbook before = engine.books[0].model;
  const std::size_t steps = engine.books[0].undo.size();
  EXPECT_FALSE(run(engine, "home.insertCopiedCells", R"({"at": "E5"})").ok());
  EXPECT_EQ(engine.books[0].model, before);
  EXPECT_EQ(engine.books[0].undo.size(), steps);
  ASSERT_TRUE(engine.clipboard.has_value());
  EXPECT_EQ(engine.clipboard->sheet, 5u);
}

}  // namespace
}  // namespace quorvel::engine::testing
