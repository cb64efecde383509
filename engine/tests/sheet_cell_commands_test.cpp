// Inserting and deleting cell blocks through the dispatcher.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace {

// Compared in full with the command's outcome, so a refusal for another reason does not pass.
const char* const TABLE_CUT = "This operation isn't allowed: it would shift cells in a table on your worksheet.";

TEST(SheetCells, ShiftWordsAndFormulas) {
  // Without a shift word cells move down on insertion and up on deletion: inserting B2:D3 takes D2
  // to D4, deleting D1 brings it to D1. The words are case-sensitive, and "Right", or "left" for
  // an insertion, falls back to down, which leaves column D alone when B2:C3 is inserted. Shifting
  // right moves by the width of the range, so B2:C3 takes D2 to F2.
  struct Case {
    const char* id;
    const char* params;
    const char* value_at;  // where D2's value (4) is afterwards
    const char* formula;   // what =D2 in A1 reads afterwards
  };
  const std::vector<Case> cases = {
      {"home.insertCells", R"({"range": "B2:C3"})", "D2", "=D2"},  // down: column D is not shifted
      {"home.insertCells", R"({"range": "B2:D3"})", "D4", "=D4"},
      {"home.insertCells", R"({"range": "B2:C3", "shift": "right"})", "F2", "=F2"},
      {"home.insertCells", R"({"range": "B2:C3", "shift": "Right"})", "D2", "=D2"},
      {"home.insertCells", R"({"range": "B2:C3", "shift": "left"})", "D2", "=D2"},
      {"home.insertCells", R"({"range": "B2:C3,E5", "shift": "right"})", "F2", "=F2"},
      {"home.insertCells", R"({"range": "B2:C3", "shift": "entireRow"})", "D4", "=D4"},
      {"home.insertCells", R"({"range": "B2:D2", "shift": "column"})", "G2", "=G2"},
      {"home.deleteCells", R"({"range": "B2:C3", "shift": "left"})", "B2", "=B2"},
      {"home.deleteCells", R"({"range": "D1:D1"})", "D1", "=D1"},
      {"home.deleteCells", R"({"range": "D2:D2"})", "", "=#REF!"},
  };
  for (const Case& c : cases) {
    // A new engine for each case, since the command changes the sheet that the next case starts
    // from.
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, {{"D2", "4"}, {"A1", "=D2"}}).ok());
    EXPECT_EQ(outcome(run(engine, c.id, c.params)), "null") << c.params;
    // An empty address means that the value was deleted, and then the #REF! in A1 is the whole
    // check.
    if (*c.value_at != '\0') EXPECT_EQ(formula_at(engine, c.value_at), "4") << c.params;
    EXPECT_EQ(formula_at(engine, "A1"), c.formula) << c.params;
  }
}

TEST(SheetCells, TablesMoveWholeOrRefuse) {
  // The table starts as A1:C5. An edit across its full width resizes it: A3:C3 inserted gives
  // A1:C6, deleted gives A1:C4. An edit that cuts through part of it, or deletes its header row
  // alone, is refused. E2 lies to its right, so shifting there does not touch it.
  struct Case {
    const char* id;
    const char* params;
    const char* table;  // the table's range afterwards, "refused", or "" when it is gone
  };
  const std::vector<Case> cases = {
      {"home.insertCells", R"({"range": "B3"})", "refused"},
      {"home.insertCells", R"({"range": "A3:C3"})", "A1:C6"},
      {"home.insertCells", R"({"range": "E2", "shift": "right"})", "A1:C5"},
      {"home.insertCells", R"({"range": "A2", "shift": "right"})", "refused"},
      {"home.deleteCells", R"({"range": "A1:C1"})", "refused"},
      {"home.deleteCells", R"({"range": "A3:C3"})", "A1:C4"},
      {"home.deleteCells", R"({"range": "A1:C5"})", ""},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, {{"A1", "a"}, {"B1", "b"}, {"C1", "c"}}).ok());
    prepare(engine, [](model::Workbook& wb) {
      model::Table t;
      t.name = "T";
      t.range = range("A1:C5");
      // The column names repeat the header cells typed above, so table and sheet agree before the
      // command runs.
      for (const char* n : {"a", "b", "c"}) t.columns.push_back(model::TableColumn{n});
      model::sheet_mut(wb, 0)->tables.push_back(t);
    });
    const CommandResult r = run(engine, c.id, c.params);
    // Taken after the command, so that it shows the sheet the command left.
    const auto& tables = model_of(engine).sheets[0]->tables;
    if (std::string(c.table) == "refused") {
      EXPECT_EQ(outcome(r), TABLE_CUT) << c.params;
      // A refused command must not leave an undo step. The check also relies on the setup leaving
      // none behind.
      EXPECT_TRUE(engine.books[0].undo.empty());
    } else if (*c.table == '\0') {
      EXPECT_TRUE(tables.empty()) << c.params;
    } else {
      ASSERT_EQ(tables.size(), 1u) << c.params;
      EXPECT_EQ(a1(tables[0].range), c.table) << c.params;
    }
  }
  // Cells inserted right over a table's full height add a column in its second place.
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"B2", "a"}, {"C2", "b"}, {"D2", "c"}}).ok());
  prepare(engine, [](model::Workbook& wb) {
    model::Table t;
    t.name = "T";
    t.range = range("B2:D4");
    for (const char* n : {"a", "b", "c"}) t.columns.push_back(model::TableColumn{n});
    model::sheet_mut(wb, 0)->tables.push_back(t);
  });
  // The table has three rows, 2 to 4. C2:C3 covers two of them and would tear it apart; C2:C4
  // covers its full height and widens it from B2:D4 to B2:E4.
  EXPECT_EQ(outcome(run(engine, "home.insertCells", R"({"range": "C2:C3", "shift": "right"})")), TABLE_CUT);
  ASSERT_TRUE(run(engine, "home.insertCells", R"({"range": "C2:C4", "shift": "right"})").ok());
  const model::Table& t = model_of(engine).sheets[0]->tables[0];
  EXPECT_EQ(a1(t.range), "B2:E4");
  ASSERT_EQ(t.columns.size(), 4u);
  // The number follows the new count of columns, not the place: the column stands second but is
  // the fourth.
  EXPECT_EQ(t.columns[1].name, "Column4");
  EXPECT_EQ(formula_at(engine, "C2"), "Column4");  // the header cell shows the new name
  EXPECT_EQ(t.columns[2].name, "b");
}

TEST(SheetCells, LockedCellsAndTheSheetEdge) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"B5", "1"}}).ok());
  // No style is changed, so the cells have their default locking, and protecting the sheet is
  // enough to refuse the insertion.
  prepare(engine, [](model::Workbook& wb) { model::sheet_mut(wb, 0)->protection = model::SheetProtection{}; });
  EXPECT_EQ(outcome(run(engine, "home.insertCells", R"({"range": "B2"})")),
            "The cell or chart you're trying to change is on a protected sheet.");
  // Had the insertion gone through, this value would have moved down to B6.
  EXPECT_EQ(formula_at(engine, "B5"), "1");

  // A stored cell or a note at the far edge of the shifted band refuses the insertion.
  Engine edge = engine_with_blank_book();
  prepare(edge, [](model::Workbook& wb) {
    model::Sheet& s = *model::sheet_mut(wb, 0);
    // Row index 3 is row 4, so this cell stands in the last column of the band that C4 shifts
    // right. The note stands in the last row of column G, in the way of the shift down from G2.
    model::set_cell_value(s, 3, core::MAX_COL, core::Value::number(1));
    s.comments.insert_or_assign(core::CellRef{core::MAX_ROW, 6}, model::Comment{"a", "n"});
  });
  const std::string lost = "To prevent possible loss of data, nonblank cells cannot be shifted off of the worksheet.";
  EXPECT_EQ(outcome(run(edge, "home.insertCells", R"({"range": "C4", "shift": "right"})")), lost);
  EXPECT_EQ(outcome(run(edge, "home.insertCells", R"({"range": "G2"})")), lost);
  // Row 5 has nothing at its far edge, so the same shift is allowed there: the refusal looks at
  // the shifted band, not at the whole sheet.
  EXPECT_EQ(outcome(run(edge, "home.insertCells", R"({"range": "C5", "shift": "right"})")), "null");
}

}  // namespace
}  // namespace quorvel::engine::testing
