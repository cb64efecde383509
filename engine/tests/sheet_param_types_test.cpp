// Sheet commands given parameters of the wrong type: refused with the error naming the parameter,
// before anything changes; null still counts as absent. And Insert Copied Cells at the sheet edge.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace {

// Puts B2:C3 on the clipboard for the `home.insertCopiedCells` cases, then selects A1. The checks
// are EXPECT because an ASSERT macro returns without a value, which does not compile in a function
// that returns an Engine.
Engine book_with_copy() {
  Engine engine = engine_with_blank_book();
  EXPECT_TRUE(type_cells(engine, {{"B2", "7"}, {"C3", "8"}}).ok());
  EXPECT_TRUE(run(engine, "edit.copy", R"({"range": "B2:C3"})").ok());
  EXPECT_TRUE(run(engine, "selection.set", R"({"range": "A1"})").ok());
  return engine;
}

TEST(SheetParamTypes, WrongTypesAreRefusedAndNothingRuns) {
  // `error` is compared whole, so a change in the wording, the quotes or the echoed value fails
  // the case.
  struct Case {
    const char* id;
    const char* params;
    const char* error;
  };
  // An error that names the parameter echoes the refused value as JSON, so the text "1" appears
  // with its quotes. `name` of `sheet.rename`, `to` of `sheet.move` and `before` of
  // `sheet.moveColumns` are reported as missing instead when their type is wrong. Where
  // `home.insertSheet` gets a good name and -1, the one bad parameter must stop the whole command,
  // with no sheet added.
  const std::vector<Case> cases = {
      {"home.insertSheet", R"({"name": 5})", "invalid parameters for `name`: `name` must be a text, not `5`"},
      {"home.insertSheet", R"({"before": "1"})",
       "invalid parameters for `before`: `before` must be a whole number of at least 0, not `\"1\"`"},
      {"home.insertSheet", R"({"name": "New", "before": -1})",
       "invalid parameters for `before`: `before` must be a whole number of at least 0, not `-1`"},
      {"sheet.rename", R"({"name": true})", "invalid parameters for `sheet.rename`: missing `name`"},
      {"sheet.move", R"({"to": 1.5})", "invalid parameters for `sheet.move`: missing `to`"},
      {"sheet.move", R"({"to": "last"})", "invalid parameters for `sheet.move`: missing `to`"},
      {"sheet.move", R"({"to": 0, "copy": "yes"})",
       "invalid parameters for `copy`: `copy` must be true or false, not `\"yes\"`"},
      {"sheet.hide", R"({"sheet": true})", "invalid parameters for `sheet`: `sheet` must be a sheet name or index, "
                                           "not `true`"},
      {"sheet.activate", R"({"sheet": -1})",
       "invalid parameters for `sheet`: `sheet` must be a sheet name or index, not `-1`"},
      {"home.insertRows", R"({"rows": 3})", "invalid parameters for `rows`: `rows` must be a text, not `3`"},
      {"home.insertRows", R"({"range": {"a": 1}})",
       "invalid parameters for `range`: `range` must be a text, not `{\"a\":1}`"},
      {"home.insertRows", R"({"rows": "2:3", "count": "2"})",
       "invalid parameters for `count`: `count` must be a whole number of at least 0, not `\"2\"`"},
      {"home.deleteColumns", R"({"cols": ["A"]})",
       "invalid parameters for `cols`: `cols` must be a text, not `[\"A\"]`"},
      {"home.deleteRows", R"({"rows": "2", "count": -2})",
       "invalid parameters for `count`: `count` must be a whole number of at least 0, not `-2`"},
      {"sheet.moveColumns", R"({"cols": "B:B", "before": "D"})",
       "invalid parameters for `sheet.moveColumns`: missing `before`"},
      {"sheet.moveColumns", R"({"cols": 2, "before": 4})",
       "invalid parameters for `cols`: `cols` must be a text, not `2`"},
      {"home.insertCells", R"({"range": "B2", "shift": 1})",
       "invalid parameters for `shift`: `shift` must be a text, not `1`"},
      {"home.deleteCells", R"({"range": 5})", "invalid parameters for `range`: `range` must be A1 text, not `5`"},
      {"home.insertCopiedCells", R"({"at": "E5", "shift": false})",
       "invalid parameters for `shift`: `shift` must be a text, not `false`"},
      // The texts the commands had before stay.
      {"sheet.rename", "{}", "invalid parameters for `sheet.rename`: missing `name`"},
      {"sheet.move", R"({"to": null})", "invalid parameters for `sheet.move`: missing `to`"},
      {"home.insertRows", R"({"rows": "2:x"})", "invalid parameters for `rows`: not a range: 2:x"},
      {"home.insertCopiedCells", R"({"at": "E5", "shift": "left"})",
       "invalid parameters for `home.insertCopiedCells`: unknown `shift`: left (down or right)"},
  };
  for (const Case& c : cases) {
    // A fresh book for each case keeps a change made by one from reaching the next.
    Engine engine = book_with_copy();
    // The model, the undo count and the log count are taken after the setup, so that the setup's
    // own commands don't count as changes.
    const SharedWorkbook before = engine.books[0].model;
    const std::size_t steps = engine.books[0].undo.size();
    const std::size_t log = engine.action_log.size();
    EXPECT_EQ(outcome(run(engine, c.id, c.params)), c.error) << c.id << " " << c.params;
    EXPECT_EQ(engine.books[0].model, before) << c.id << " " << c.params;
    EXPECT_EQ(engine.books[0].undo.size(), steps) << c.id << " " << c.params;
    EXPECT_EQ(engine.action_log.size(), log) << c.id << " " << c.params;
  }
}

TEST(SheetParamTypes, NullAndWholeFloatsAreAccepted) {
  struct Case {
    const char* id;
    const char* params;
  };
  // A float with a whole value passes for `before` and `count` here, unlike `before` of
  // `sheet.moveColumns`, where 5.0 counts as missing. With `rows` null, `range` is left to name
  // the rows.
  const std::vector<Case> cases = {
      {"home.insertSheet", R"({"name": null, "before": 0.0})"},
      {"home.insertRows", R"({"rows": "2:2", "count": 2.0})"},
      {"home.insertRows", R"({"rows": null, "range": "4:5"})"},
      {"sheet.move", R"({"to": 0, "copy": null})"},
      {"sheet.tabColor", R"({"color": null})"},
      // Any text counts for `shift`; one naming no direction moves the cells down.
      {"home.insertCells", R"({"range": "B2", "shift": "Right"})"},
  };
  for (const Case& c : cases) {
    Engine engine = book_with_copy();
    // Operands streamed into EXPECT_TRUE are evaluated only when the check fails, so the second
    // run, which fetches the error text, does not happen in a passing case. When it does happen,
    // it works on the engine as the first run left it.
    EXPECT_TRUE(run(engine, c.id, c.params).ok()) << c.id << " " << c.params << ": "
                                                 << outcome(run(engine, c.id, c.params));
  }
}

TEST(InsertCopiedCells, RefusesWhatWouldRunOffTheSheet) {
  struct Case {
    const char* copied;
    const char* at;
    const char* error_start;
  };
  // Each copy is two rows or two columns in the direction that matters, and row 1048576 or column
  // XFD leaves room for just one. Cell blocks and whole rows or columns are refused with different
  // texts.
  const std::vector<Case> cases = {
      {"B2:C3", "A1048576", "The copied cells don't fit on the sheet at this position."},
      {"B2:C3", "XFD1", "The copied cells don't fit on the sheet at this position."},
      {"2:3", "A1048576", "The paste area doesn't fit on the sheet"},
      {"B:C", "XFD1", "The paste area doesn't fit on the sheet"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, {{"B2", "7"}, {"C3", "8"}}).ok());
    ASSERT_TRUE(run(engine, "edit.copy", std::string(R"({"range": ")") + c.copied + "\"}").ok());
    const SharedWorkbook before = engine.books[0].model;
    const std::size_t steps = engine.books[0].undo.size();
    const std::size_t log = engine.action_log.size();
    const std::string got = outcome(run(engine, "home.insertCopiedCells", std::string(R"({"at": ")") + c.at + "\"}"));
    // rfind from position 0 can match only at the start of the string, so 0 means that `got`
    // begins with the expected text. The rest of the message is left open.
    EXPECT_EQ(got.rfind(c.error_start, 0), 0u) << c.copied << " at " << c.at << ": " << got;
    EXPECT_EQ(engine.books[0].model, before) << c.copied << " at " << c.at;
    EXPECT_EQ(engine.books[0].undo.size(), steps) << c.copied << " at " << c.at;
    EXPECT_EQ(engine.action_log.size(), log) << c.copied << " at " << c.at;
    // The clipboard stays after the refusal, so the same copy can still be inserted at a place
    // with room.
    EXPECT_TRUE(engine.clipboard.has_value()) << c.copied << " at " << c.at;
  }
}

}  // namespace
}  // namespace quorvel::engine::testing
