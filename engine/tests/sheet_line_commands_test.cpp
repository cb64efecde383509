// Inserting and deleting whole rows and columns through the dispatcher.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/sparkline.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace {

// A command that succeeds shows up in where A3's 7 ends, and one that fails has to leave both the
// cell and the undo stack as they were.
TEST(SheetLines, InsertRowsBlocksAndRefusals) {
  struct Case {
    const char* params;
    const char* selection;  // selected before the command, "" for none
    const char* outcome;
    const char* moved_to;  // where A3's value went ("" when the command failed)
  };
  // A given `count` replaces the height of the range: "3:5" with 2.0 moves A3 to A5, while 0 still
  // inserts one row. Without it the height counts, so the selection B3:D5 sends A3 to A6. Adding
  // A1 to the selection does not add a fourth row. At the bottom edge, two rows at 1048575 just
  // fit, but two at 1048576 would need row 1048577 and are refused. A bad `range` is reported
  // under `rows`.
  const std::vector<Case> cases = {
      {"{}", "B3:D5", "null", "A6"},
      {"{}", "A1,B3:D5", "null", "A6"},
      {R"({"rows": "3:5", "count": 0})", "", "null", "A4"},
      {R"({"rows": "3:5", "count": 2.0})", "", "null", "A5"},
      {R"({"rows": "3:5", "count": 1.5})", "",
       "invalid parameters for `count`: `count` must be a whole number of at least 0, not `1.5`", ""},
      {R"({"range": "B3:C3"})", "", "null", "A4"},
      {R"({"rows": "1048575:1048576"})", "", "null", "A3"},
      {R"({"rows": "1048576:1048576", "count": 2})", "",
       "invalid parameters for `home.insertRows`: the inserted lines would extend past the end of the worksheet", ""},
      {R"({"rows": "5"})", "", "invalid parameters for `rows`: not a range: 5", ""},
      {R"({"rows": "3:5,"})", "", "invalid parameters for `rows`: not a range: 3:5,", ""},
      {R"({"range": "x"})", "", "invalid parameters for `rows`: not a range: x", ""},
      {R"({"rows": "3:3", "sheet": "Nope"})", "", "invalid parameters for `sheet`: no sheet named `Nope`", ""},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, {{"A3", "7"}}).ok());
    if (*c.selection != '\0') ASSERT_TRUE(run(engine, "selection.set", std::string(R"({"range": ")") + c.selection + "\"}").ok());
    // Taken after the typing and the selection, so a difference later can come from the insert
    // alone.
    const std::size_t undo = engine.books[0].undo.size();
    EXPECT_EQ(outcome(run(engine, "home.insertRows", c.params)), c.outcome) << c.params;
    if (*c.moved_to == '\0') {
      EXPECT_EQ(engine.books[0].undo.size(), undo) << c.params;
      EXPECT_EQ(formula_at(engine, "A3"), "7");
    } else {
      EXPECT_EQ(formula_at(engine, c.moved_to), "7") << c.params;
    }
  }
}

// Content in the last row blocks an insert at that row and also one far above it, since both would
// shift it past the end. Notes, links and sparklines count as content just like values.
TEST(SheetLines, NothingIsPushedOffTheSheet) {
  struct Case {
    const char* what;
    void (*plant)(model::Sheet&);
  };
  const std::vector<Case> cases = {
      {"a value", [](model::Sheet& s) { model::set_cell_value(s, core::MAX_ROW, 0, core::Value::number(1)); }},
      {"a note", [](model::Sheet& s) { s.comments.insert_or_assign(core::CellRef{core::MAX_ROW, 2}, model::Comment{"a", "n"}); }},
      {"a link", [](model::Sheet& s) { s.hyperlinks.insert_or_assign(core::CellRef{core::MAX_ROW, 2}, model::Hyperlink{"https://x.org"}); }},
      {"a sparkline", [](model::Sheet& s) {
         model::Sparkline sp;
         sp.cell = core::CellRef{core::MAX_ROW, 1};
         s.sparklines.push_back(sp);
       }},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    // The content is planted straight into the model, which adds no undo step. The empty stack
    // checked below therefore shows that neither refused insert recorded one.
    prepare(engine, [&](model::Workbook& wb) { c.plant(*model::sheet_mut(wb, 0)); });
    EXPECT_EQ(outcome(run(engine, "home.insertRows", R"({"rows": "1048576:1048576"})")),
              "To prevent possible loss of data, nonblank cells cannot be shifted off of the worksheet.")
        << c.what;
    EXPECT_EQ(outcome(run(engine, "home.insertRows", R"({"rows": "2:2"})")),
              "To prevent possible loss of data, nonblank cells cannot be shifted off of the worksheet.")
        << c.what;
    EXPECT_TRUE(engine.books[0].undo.empty());
  }
  // With the last used cell in row 10, inserting at row 11 or below succeeds whatever the count.
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A10", "1"}}).ok());
  // Rows 11 to 1048576 are exactly 1048566 rows, the largest count that fits there. A10 lies above
  // the insertion point and does not move.
  EXPECT_EQ(outcome(run(engine, "home.insertRows", R"({"rows": "11:11", "count": 1048566})")), "null");
}

// Column index 1 is B, and the insert at C must look one column to the left. Width and the custom
// flag carry over, but hidden and outline are reset, so a new column is visible and ungrouped even
// beside a hidden, grouped one.
TEST(SheetLines, NewColumnsTakeTheRecordOfTheColumnBefore) {
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) {
    model::LineInfo b;
    b.size = 120.0f;
    b.style = 0;
    b.custom = true;
    b.hidden = true;
    b.outline = 2;
    model::sheet_mut(wb, 0)->cols.insert_or_assign(1, b);
  });
  ASSERT_TRUE(run(engine, "home.insertColumns", R"({"cols": "C:C"})").ok());
  const model::LineInfo* c = model_of(engine).sheets[0]->cols.lookup(2);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->size, 120.0f);
  EXPECT_TRUE(c->custom);
  EXPECT_FALSE(c->hidden);
  EXPECT_EQ(c->outline, 0);
  // Nothing stands before column A, so the new first column gets no record at all instead of
  // borrowing one from the right.
  ASSERT_TRUE(run(engine, "home.insertColumns", R"({"cols": "A:A"})").ok());
  EXPECT_EQ(model_of(engine).sheets[0]->cols.lookup(0), nullptr);
}

// The sum in C1 measures how many of the 20 rows were removed. C1 sits in row 1, which no case
// deletes, so the formula itself survives.
TEST(SheetLines, DeleteRowBlocks) {
  struct Case {
    const char* params;
    const char* outcome;
    const char* sum;  // the formula in column C row 1 afterwards
  };
  // Overlapping blocks are counted once: 3:5, 4:8 and 10:10 cover rows 3 to 8 and 10, seven rows,
  // which leaves A1:A13. A count beyond the sheet is cut at its end, so everything from row 5 down
  // goes. The list is split at commas, which is why "3:5," complains about an empty item, where
  // the insert command quotes the whole text. The valid 3:5 before it is not deleted either.
  const std::vector<Case> cases = {
      {R"({"rows": "3:5,4:8,10:10"})", "null", "=SUM(A1:A13)"},
      {R"({"rows": "3:5,6:7"})", "null", "=SUM(A1:A15)"},
      {R"({"rows": "5:5", "count": 2000000})", "null", "=SUM(A1:A4)"},
      {R"({"rows": "3:5,"})", "invalid parameters for `rows`: not a range: ", "=SUM(A1:A20)"},
      {R"({"range": "x"})", "invalid parameters for `rows`: not a range: x", "=SUM(A1:A20)"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, {{"C1", "=SUM(A1:A20)"}}).ok());
    EXPECT_EQ(outcome(run(engine, "home.deleteRows", c.params)), c.outcome) << c.params;
    EXPECT_EQ(formula_at(engine, "C1"), c.sum) << c.params;
  }
  // Columns B and D selected: D goes first, then B.
  Engine engine = engine_with_blank_book();
  // E1 loses two columns on its left and becomes C1. If B were deleted first, the old D would
  // already have slid to C, and deleting D next would take the cell that the formula reads.
  ASSERT_TRUE(type_cells(engine, {{"A1", "=E1"}, {"E1", "5"}}).ok());
  ASSERT_TRUE(run(engine, "selection.set", R"({"range": "B1,D1"})").ok());
  ASSERT_TRUE(run(engine, "home.deleteColumns").ok());
  EXPECT_EQ(formula_at(engine, "A1"), "=C1");
  EXPECT_EQ(number_of(engine, "A1"), 5.0);
}

TEST(SheetLines, ProtectedSheets) {
  // Writes the protection straight into the model. With `unlocked_default`, style 0 is changed in
  // place and the style index is emptied with it, so the index can hold no entry made for the old
  // style 0.
  auto protect = [](Engine& engine, bool insert_rows, bool delete_rows, bool unlocked_default) {
    prepare(engine, [&](model::Workbook& wb) {
      model::SheetProtection p;
      p.insert_rows = insert_rows;
      p.delete_rows = delete_rows;
      model::sheet_mut(wb, 0)->protection = p;
      if (unlocked_default) {
        model::StyleTable& styles = wb.styles.mut();
        styles.styles[0].protection.locked = false;
        styles.index.clear();
      }
    });
  };
  const std::string refused = "The cell or chart you're trying to change is on a protected sheet.";
  {
    // Without the two permissions both commands are refused, even the delete at row 5, which holds
    // nothing.
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, {{"A3", "1"}}).ok());
    protect(engine, false, false, false);
    EXPECT_EQ(outcome(run(engine, "home.insertRows", R"({"rows": "2:2"})")), refused);
    EXPECT_EQ(outcome(run(engine, "home.deleteRows", R"({"rows": "5:5"})")), refused);
  }
  {
    // Insertion allowed: moving locked cells is no refusal.
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, {{"A3", "1"}}).ok());
    protect(engine, true, true, false);
    EXPECT_EQ(outcome(run(engine, "home.insertRows", R"({"rows": "2:2"})")), "null");
    // Deleting rows without a row style fails while the default style is locked.
    EXPECT_EQ(outcome(run(engine, "home.deleteRows", R"({"rows": "9:9"})")), refused);
  }
  {
    // Same delete of row 9 as above, but with style 0 unlocked. The lock of the default style
    // alone turns the refusal into success.
    Engine engine = engine_with_blank_book();
    protect(engine, true, true, true);
    EXPECT_EQ(outcome(run(engine, "home.deleteRows", R"({"rows": "9:9"})")), "null");
  }
}

// An insert anywhere in the copied workbook drops the clipboard: row 9 lies well below B2:C3, so
// the copied cells are not even moved.
TEST(SheetLines, ClipboardOfThisWorkbookIsDropped) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"B2", "1"}}).ok());
  ASSERT_TRUE(run(engine, "edit.copy", R"({"range": "B2:C3"})").ok());
  ASSERT_TRUE(run(engine, "home.insertRows", R"({"rows": "9:9", "sheet": "Nope"})").ok() == false);
  EXPECT_TRUE(engine.clipboard.has_value());  // a failed command keeps it
  ASSERT_TRUE(run(engine, "home.insertRows", R"({"rows": "9:9"})").ok());
  EXPECT_FALSE(engine.clipboard.has_value());

  // A clipboard taken from another workbook stays.
  ASSERT_TRUE(run(engine, "edit.copy", R"({"range": "B2"})").ok());
  // The new workbook becomes the target of the next command, while the clipboard still belongs to
  // the first one.
  open_blank_book(engine);
  ASSERT_TRUE(run(engine, "home.insertRows", R"({"rows": "1:1"})").ok());
  EXPECT_TRUE(engine.clipboard.has_value());
}

TEST(SheetLines, UndoRestoresAndNamesFollow) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A5", "3"}, {"B1", "=A5*2"}}).ok());
  prepare(engine, [](model::Workbook& wb) {
    // Three rows go in above row 5, so a reference that follows must read row 8. The name with a
    // sheet does; the bare A5 has no sheet to tie it to this edit and keeps its text.
    wb.names.push_back(model::DefinedName{"plain", std::nullopt, "A5"});
    wb.names.push_back(model::DefinedName{"qualified", std::nullopt, "Sheet1!$A$5"});
  });
  ASSERT_TRUE(run(engine, "home.insertRows", R"({"rows": "2:4"})").ok());
  EXPECT_EQ(formula_at(engine, "B1"), "=A8*2");
  EXPECT_EQ(number_of(engine, "B1"), 6.0);
  EXPECT_EQ((*model_of(engine).names)[0].formula, "A5");
  EXPECT_EQ((*model_of(engine).names)[1].formula, "Sheet1!$A$8");
  EXPECT_EQ(engine.books[0].undo.back().label, "Insert Sheet Rows");
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(formula_at(engine, "B1"), "=A5*2");
}

// Undo and redo of a structural edit swap the dependency graph kept with the step; the model they
// step to must then recalculate exactly as one whose graph was rebuilt.
TEST(SheetLines, KeptGraphsFollowUndoAndRedo) {
  // B5 lies below the inserted row and moves to B6, while its input A1 stays put. A graph from the
  // wrong side of the edit would therefore recalculate the wrong cell.
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"B5", "=A1*2"}, {"C1", "=SUM(A1:A3)"}}).ok());
  ASSERT_TRUE(run(engine, "home.insertRows", R"({"rows": "2:2"})").ok());
  ASSERT_TRUE(engine.books[0].undo.back().graph != nullptr);
  ASSERT_TRUE(type_cells(engine, {{"A1", "4"}}).ok());
  EXPECT_EQ(number_of(engine, "B6"), 8.0);

  // Two steps back take away the typed 4 and then the insert, so the graph kept with the insert is
  // put to use.
  ASSERT_TRUE(run(engine, "edit.undo", R"({"steps": 2})").ok());
  EXPECT_EQ(formula_at(engine, "B5"), "=A1*2");
  ASSERT_TRUE(type_cells(engine, {{"A1", "5"}, {"A3", "1"}}).ok());  // drops the redo steps
  EXPECT_EQ(number_of(engine, "B5"), 10.0);
  EXPECT_EQ(number_of(engine, "C1"), 6.0);

  // Undo followed by redo swaps the graph twice, and the result has to fit the model with the
  // extra row again: B6 and SUM(A1:A4).
  ASSERT_TRUE(run(engine, "home.insertRows", R"({"rows": "2:2"})").ok());
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  ASSERT_TRUE(run(engine, "edit.redo").ok());
  EXPECT_EQ(formula_at(engine, "B6"), "=A1*2");
  ASSERT_TRUE(type_cells(engine, {{"A1", "7"}, {"A4", "2"}}).ok());
  EXPECT_EQ(number_of(engine, "B6"), 14.0);
  EXPECT_EQ(number_of(engine, "C1"), 7.0 + 2.0);  // SUM(A1:A4) after the redo: A2 is the new empty row

  // A copied engine shares the kept graphs; stepping in one leaves the other's intact.
  Engine copy = engine;
  // Both engines go back past the insert, the copy first, so the formula is in B5 again. Different
  // values then show that each recalculates on its own: 9 gives 18 and 8 gives 16.
  ASSERT_TRUE(run(copy, "edit.undo", R"({"steps": 3})").ok());
  ASSERT_TRUE(run(engine, "edit.undo", R"({"steps": 3})").ok());
  ASSERT_TRUE(type_cells(engine, {{"A1", "9"}}).ok());
  ASSERT_TRUE(type_cells(copy, {{"A1", "8"}}).ok());
  EXPECT_EQ(number_of(engine, "B5"), 18.0);
  EXPECT_EQ(number_of(copy, "B5"), 16.0);
}

// Only the steps nearest the present keep a graph.
TEST(SheetLines, FewStepsKeepGraphs) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"B9", "=A1"}}).ok());
  // Six inserts at row 2 push B9 down to B15 and leave more structural steps than graphs are kept
  // for.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(run(engine, "home.insertRows", R"({"rows": "2:2"})").ok());
  std::size_t kept = 0;
  for (const UndoStep& step : engine.books[0].undo) kept += step.graph != nullptr;
  EXPECT_EQ(kept, KEPT_UNDO_GRAPHS);
  // Going back six steps crosses some with a graph and some without. B9 must recalculate correctly
  // in the end, whichever way its graph was obtained.
  ASSERT_TRUE(run(engine, "edit.undo", R"({"steps": 6})").ok());
  ASSERT_TRUE(type_cells(engine, {{"A1", "3"}}).ok());
  EXPECT_EQ(number_of(engine, "B9"), 3.0);
}

}  // namespace
}  // namespace quorvel::engine::testing
