/*
 * Runs commands through the dispatcher and checks what it does around a handler: refusing a call,
 * logging it, recording an undo step and taking everything back when the handler fails. The
 * registered test commands run whatever function current_handler holds, so a test sets that first
 * and then calls run_command. The checks then read the engine's action log and journal and the
 * open workbook's model, selection and history. Later tests use a handler driven by its JSON
 * parameters, which lets one command run others and then fail at a chosen point.
 */
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "test_support.hpp"

namespace quorvel::engine {
namespace {

using testing::current_handler;
using testing::engine_with_blank_book;
using testing::ensure_test_commands;
using testing::number_of;
using testing::type_cells;

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override { ensure_test_commands(); }
  // The handler is shared between tests, and some handlers hold references to local variables of
  // their test. Clearing it here keeps a later test from calling one whose variables are gone.
  void TearDown() override { current_handler() = nullptr; }

  // test.edit types the entries in one transaction.
  static void handle_by_typing(std::vector<std::pair<std::string, std::string>> entries) {
    // The handler keeps its own copy of the entries, since it runs after this function has
    // returned. It ignores the parameters of the command.
    current_handler() = [entries](Engine& e, const Json&) { return type_cells(e, entries); };
  }
};

// Compares whole texts, because they are shown to the user as they stand. An internal error also
// tells the user that the workbook was kept, a promise the rollback tests below check.
TEST_F(Dispatch, ErrorTexts) {
  struct Case {
    EngineError error;
    const char* text;
  };
  const Case cases[] = {
      {EngineError::unknown_command("no.such"), "unknown command `no.such`"},
      {EngineError::not_available("edit.copy", "no workbook open"),
       "command `edit.copy` is not available right now: no workbook open"},
      {invalid_params("sheet", "no such sheet"), "invalid parameters for `sheet`: no such sheet"},
      {EngineError::no_workbook(), "no workbook open"},
      {EngineError::message("Pick up a format first."), "Pick up a format first."},
      {EngineError::internal("cell.set", "boom"),
       "internal error in `cell.set` (the workbook was kept as it was): boom"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.text(), c.text);
}

TEST_F(Dispatch, RefusalsHappenBeforeTheHandler) {
  // This engine has no workbook open, so test.edit is refused for that reason, while test.disabled
  // is refused with the reason it gives itself. The counter shows that none of the refused calls
  // reached the handler.
  Engine engine;
  int calls = 0;
  current_handler() = [&](Engine&, const Json&) -> CommandResult {
    ++calls;
    return Json(nullptr);
  };
  EXPECT_EQ(run_command(engine, "no.such", Json()).error().text(), "unknown command `no.such`");
  EXPECT_EQ(run_command(engine, "test.edit", Json()).error().text(),
            "command `test.edit` is not available right now: no workbook open");
  EXPECT_EQ(run_command(engine, "test.disabled", Json()).error().text(),
            "command `test.disabled` is not available right now: not today");
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(engine.action_log.empty());
  // A command that needs no workbook runs without one.
  EXPECT_TRUE(run_command(engine, "test.logged", Json()).ok());
  EXPECT_EQ(calls, 1);
  // The variant for the interface returns the error as plain text, so it is compared without a
  // call to text().
  auto ui = run_command_for_ui(engine, "no.such", Json());
  ASSERT_FALSE(ui.ok());
  EXPECT_EQ(ui.error(), "unknown command `no.such`");
}

// A null becomes an empty object before both the handler and the log see it, so handlers can look
// up keys without checking for null first. Arrays and plain strings are passed on as they are.
TEST_F(Dispatch, NullParametersReadAsEmptyObjectOthersPassUnchanged) {
  Engine engine = engine_with_blank_book();
  Json seen;
  current_handler() = [&](Engine&, const Json& p) -> CommandResult {
    seen = p;
    return Json(nullptr);
  };
  ASSERT_TRUE(run_command(engine, "test.logged", Json()).ok());
  EXPECT_EQ(seen, Json::object());
  EXPECT_EQ(engine.action_log.back().params, Json::object());
  ASSERT_TRUE(run_command(engine, "test.logged", Json::array({1, 2})).ok());
  EXPECT_EQ(seen, Json::array({1, 2}));
  ASSERT_TRUE(run_command(engine, "test.query", Json("x")).ok());
  EXPECT_EQ(seen, Json("x"));
  EXPECT_EQ(engine.action_log.size(), 2u);  // the query is not logged
}

TEST_F(Dispatch, ActionLogKeepsTenThousandThenTrimsToFiveThousandAndOne) {
  Engine engine;
  current_handler() = [](Engine&, const Json&) -> CommandResult { return Json(nullptr); };
  // Numbers each call, so that after the trim the entries show which of them were kept.
  for (int i = 0; i < 10'000; ++i) ASSERT_TRUE(run_command(engine, "test.logged", Json{{"n", i}}).ok());
  EXPECT_EQ(engine.action_log.size(), 10'000u);
  // The 10,001st entry sets off the trim: entries 0 to 4,999 go, the newest 5,000 of the old ones
  // stay, and the new one follows, which makes 5,001. Trimming in such large blocks means it does
  // not happen again on the next call.
  ASSERT_TRUE(run_command(engine, "test.logged", Json{{"n", 10'000}}).ok());
  ASSERT_EQ(engine.action_log.size(), 5'001u);
  EXPECT_EQ(engine.action_log.front().params["n"], 5'000);  // the 5,001st of the earlier entries
  EXPECT_EQ(engine.action_log.back().params["n"], 10'000);
  // Failed commands leave no entry.
  current_handler() = [](Engine&, const Json&) -> CommandResult { return core::Err{EngineError::message("no")}; };
  EXPECT_FALSE(run_command(engine, "test.logged", Json()).ok());
  EXPECT_EQ(engine.action_log.size(), 5'001u);
}

// Keys are matched whatever their case and also when password is only their ending, as in
// newPassword, at any depth of objects and lists. passwordHint stays because the word is not at
// its end, and the plain string in the list stays because only keys are matched.
TEST_F(Dispatch, PasswordsNeverReachTheLog) {
  Engine engine;
  current_handler() = [](Engine&, const Json&) -> CommandResult { return Json(nullptr); };
  const Json params = Json::parse(R"({"password": "a", "newPassword": "b", "Password": "c", "passwordHint": "h",
      "options": {"PASSWORD": "d", "sheetPassword": "e", "keep": 1},
      "list": [{"password": "f", "x": 2}, "password"]})");
  ASSERT_TRUE(run_command(engine, "test.logged", params).ok());
  EXPECT_EQ(engine.action_log.back().params,
            Json::parse(R"({"passwordHint": "h", "options": {"keep": 1}, "list": [{"x": 2}, "password"]})"));
  EXPECT_EQ(engine.action_log.back().command, "test.logged");
}

TEST_F(Dispatch, UndoStepOnlyWhenTheModelChanged) {
  Engine engine = engine_with_blank_book();
  OpenWorkbook& book = engine.books[0];
  // Nothing changed: logged, but no step.
  current_handler() = [](Engine&, const Json&) -> CommandResult { return Json(nullptr); };
  ASSERT_TRUE(run_command(engine, "test.edit", Json()).ok());
  EXPECT_TRUE(book.undo.empty());
  // The version starts at 1 and goes up with each recorded step, so a command that changes nothing
  // leaves it alone.
  EXPECT_EQ(book.history_version, 1u);
  EXPECT_EQ(engine.action_log.size(), 1u);
  // A failing transaction installs nothing: nothing recorded.
  handle_by_typing({{"A1", "=SUM(1"}, {"B1", "=ROUND(1)"}});
  auto failed = run_command(engine, "test.edit", Json());
  EXPECT_EQ(failed.error().text(), "ROUND has too few arguments. Use ROUND(number, num_digits)");
  EXPECT_TRUE(book.undo.empty());
  EXPECT_EQ(book.history_version, 1u);
  EXPECT_EQ(engine.action_log.size(), 1u);

  // Keeps the model from before the edit, to compare it with the one stored in the undo step. The
  // selection and active cell are moved to B2 first, so the step has to hold real values and not
  // just the defaults.
  const SharedWorkbook before = book.model;
  book.selection = {core::RangeRef{{1, 1}, {2, 2}}};
  book.active_cell = {1, 1};
  handle_by_typing({{"A1", "5"}});
  ASSERT_TRUE(run_command(engine, "test.edit", Json()).ok());
  ASSERT_EQ(book.undo.size(), 1u);
  EXPECT_EQ(book.undo[0].label, "Test Edit");  // the dialog ellipsis is dropped
  EXPECT_EQ(book.undo[0].model, before);
  EXPECT_EQ(book.undo[0].selection, (std::vector<core::RangeRef>{core::RangeRef{{1, 1}, {2, 2}}}));
  EXPECT_EQ(book.undo[0].active_cell, (core::CellRef{1, 1}));
  EXPECT_EQ(book.history_version, 2u);
  EXPECT_EQ(engine.action_log.size(), 2u);
}

TEST_F(Dispatch, UndoStackKeepsAHundredStepsAndEachStepClearsRedo) {
  Engine engine = engine_with_blank_book();
  OpenWorkbook& book = engine.books[0];
  std::vector<SharedWorkbook> models;
  // models[i] is the model before edit i, and each edit types another number, so each one records
  // a step. After 101 edits the stack holds the last 100 and starts at models[1]. The version
  // still counts all of them: 1 plus 101 is 102.
  for (int i = 0; i < 101; ++i) {
    models.push_back(book.model);
    handle_by_typing({{"A1", std::to_string(i)}});
    ASSERT_TRUE(run_command(engine, "test.edit", Json()).ok());
  }
  ASSERT_EQ(book.undo.size(), 100u);
  EXPECT_EQ(book.undo.front().model, models[1]);  // the first step went
  EXPECT_EQ(book.undo.back().model, models[100]);
  EXPECT_EQ(book.history_version, 102u);
  // Puts a redo step in place by hand, since these edits create none; the next edit must clear it.
  book.redo.push_back(book.undo.back());
  handle_by_typing({{"A1", "x"}});
  ASSERT_TRUE(run_command(engine, "test.edit", Json()).ok());
  EXPECT_TRUE(book.redo.empty());
  EXPECT_EQ(book.undo.size(), 100u);
}

// The scripted handler: {"cells": {A1: text}} types the cells, {"nested": [params]} runs test.edit with
// each, {"undo": true} runs edit.undo, {"own": params} runs test.edit as a step of its own, {"throw":
// text or number} then fails unexpectedly and {"fail": text} fails with that message.
CommandResult scripted(Engine& e, const Json& p) {
  // The steps run in a fixed order, with the failures last, so there is already something to take
  // back when they happen. Without cells the result stays null, which counts as success. Checks in
  // here use EXPECT, because the ASSERT macros return without a value and do not compile in a
  // function that returns one.
  CommandResult result = Json(nullptr);
  if (p.contains("cells")) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (auto it = p["cells"].begin(); it != p["cells"].end(); ++it) entries.emplace_back(it.key(), it->get<std::string>());
    result = type_cells(e, entries);
  }
  if (p.contains("nested")) {
    for (const Json& inner : p["nested"]) EXPECT_TRUE(run_command(e, "test.edit", inner).ok()) << inner.dump();
  }
  if (p.contains("undo")) EXPECT_TRUE(run_command(e, "edit.undo", Json::object()).ok());
  if (p.contains("own")) EXPECT_TRUE(run_as_own_step(e, "test.edit", p["own"]).ok());
  // Moves the selection to A1:F6, a change outside the model that a rollback has to undo as well.
  if (p.contains("select")) e.books[0].selection = {core::RangeRef{{0, 0}, {5, 5}}};
  if (p.contains("throw")) {
    if (p["throw"].is_string()) throw std::runtime_error(p["throw"].get<std::string>());
    // Throws something that is not a std::exception and so has no message; the dispatcher then
    // reports the word panic.
    throw 42;
  }
  if (p.contains("fail")) return core::Err{EngineError::message(p["fail"].get<std::string>())};
  return result;
}

TEST_F(Dispatch, ThrowingHandlerPutsTheWorkbookBack) {
  Engine engine = engine_with_blank_book();
  // These cells are typed without a command, so the undo stack and the log are still empty and the
  // checks below can ask for exactly that.
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"B1", "=A1+1"}}).ok());
  OpenWorkbook& book = engine.books[0];
  book.selection = {core::RangeRef{{3, 3}, {3, 3}}};
  book.active_cell = book.anchor_cell = {3, 3};
  const SharedWorkbook before = book.model;
  current_handler() = scripted;

  struct Case {
    const char* params;
    const char* message;
  };
  const Case cases[] = {
      // The change commits (B1 becomes a constant), then the handler fails.
      {R"({"cells": {"B1": "7"}, "select": true, "throw": "boom"})", "boom"},
      {R"({"cells": {"B1": "7"}, "throw": 1})", "panic"},
  };
  for (const Case& c : cases) {
    auto result = run_command(engine, "test.edit", Json::parse(c.params));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text(),
              std::string("internal error in `test.edit` (the workbook was kept as it was): ") + c.message);
    EXPECT_EQ(book.model, before);
    EXPECT_EQ(book.selection, (std::vector<core::RangeRef>{core::RangeRef{{3, 3}, {3, 3}}}));
    EXPECT_EQ(book.active_cell, (core::CellRef{3, 3}));
    EXPECT_TRUE(book.undo.empty());
    EXPECT_TRUE(engine.action_log.empty());
  }
  // The dependency graph follows the restored model: B1 is a formula of A1 again.
  ASSERT_TRUE(type_cells(engine, {{"A1", "10"}}).ok());
  // A1 is 10, so B1 gives 11. A graph left over from the failed edit would treat B1 as a constant
  // and not recalculate it.
  EXPECT_EQ(number_of(engine, "B1"), 11.0);
}

TEST_F(Dispatch, ThrowingHandlerTakesBackWhatItsNestedCommandsRecorded) {
  Engine engine = engine_with_blank_book();
  current_handler() = scripted;
  // An earlier history that the failed command must leave as it was.
  ASSERT_TRUE(run_command(engine, "test.edit", Json::parse(R"({"cells": {"A1": "1"}})")).ok());
  OpenWorkbook& book = engine.books[0];
  book.redo.push_back(book.undo.back());
  // Together with the first edit this makes 9,999 entries, one short of the limit. Two more
  // entries of their own from the nested commands would set off a trim, so the test also covers a
  // failure right at that boundary.
  for (int i = 1; i < 9'999; ++i) engine.action_log.push_back(CommandRequest{"old", Json{{"n", i}}});
  ASSERT_EQ(engine.action_log.size(), 9'999u);
  // A full copy, because the log is compared entry by entry after the failure.
  const std::vector<CommandRequest> log_before = engine.action_log;
  const std::size_t undo_before = book.undo.size();
  const std::uint64_t version_before = book.history_version;

  // Two nested logged, undoable commands, then a failure.
  auto result = run_command(engine, "test.edit", Json::parse(R"({"nested": [{"cells": {"A1": "2"}},
      {"cells": {"A1": "3"}}], "throw": "late failure"})"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(number_of(engine, "A1"), 1.0);
  EXPECT_EQ(book.undo.size(), undo_before);
  EXPECT_EQ(book.redo.size(), 1u);
  EXPECT_EQ(book.history_version, version_before);
  ASSERT_EQ(engine.action_log.size(), log_before.size());
  for (std::size_t i = 0; i < log_before.size(); ++i) {
    ASSERT_EQ(engine.action_log[i].command, log_before[i].command) << i;
    ASSERT_EQ(engine.action_log[i].params, log_before[i].params) << i;
  }
  // The journal must be back at its resting state even though the handler was left by an
  // exception; anything left in it would be carried into the next command.
  EXPECT_TRUE(engine.journal.trimmed.empty());
  EXPECT_EQ(engine.journal.depth, 0u);

  // Without the failure the same command is one entry and one step: its nested commands record
  // nothing of their own.
  ASSERT_TRUE(run_command(engine, "test.edit", Json::parse(R"({"nested": [{"cells": {"A1": "2"}},
      {"cells": {"A1": "3"}}]})")).ok());
  EXPECT_EQ(number_of(engine, "A1"), 3.0);
  // 9,999 entries plus the outer command make exactly 10,000, which does not trim yet. Had the
  // nested commands been logged too, the limit would have been passed.
  EXPECT_EQ(engine.action_log.size(), 10'000u);
  EXPECT_EQ(engine.action_log.back().command, "test.edit");
  EXPECT_EQ(book.undo.size(), undo_before + 1);
  // One undo goes from 3 straight back to 1 and not to the 2 of the first nested command.
  ASSERT_TRUE(run_command(engine, "edit.undo", Json::object()).ok());
  EXPECT_EQ(number_of(engine, "A1"), 1.0);
}

// A command that fails after the commands it ran stepped back through the history and recorded a
// step of their own gives the history back as it found it, whether it throws or returns its error.
TEST_F(Dispatch, FailedCommandGivesBackTheHistoryItsNestedCommandsChanged) {
  // Reduces a history to its models, so that two histories can be compared in content and order.
  const auto models = [](const std::vector<UndoStep>& steps) {
    std::vector<SharedWorkbook> out;
    for (const UndoStep& s : steps) out.push_back(s.model);
    return out;
  };
  for (const char* failure : {R"("throw": "late")", R"("fail": "no")"}) {
    Engine engine = engine_with_blank_book();
    current_handler() = scripted;
    for (const char* v : {"1", "2", "3"}) {
      ASSERT_TRUE(run_command(engine, "test.edit", Json{{"cells", {{"A1", v}}}}).ok());
    }
    // Leaves A1 at 2 with two steps to undo and one to redo, so both stacks have something to
    // lose.
    ASSERT_TRUE(run_command(engine, "edit.undo", Json::object()).ok());
    OpenWorkbook& book = engine.books[0];
    const std::vector<SharedWorkbook> undo_before = models(book.undo);
    const std::vector<SharedWorkbook> redo_before = models(book.redo);
    const std::uint64_t version_before = book.history_version;
    const SharedWorkbook model_before = book.model;

    // The script undoes to 1, then types 9 as a step of its own. A new step clears redo, so
    // without the rollback the way forward to 3 would be lost.
    const std::string params = std::string(R"({"undo": true, "own": {"cells": {"A1": "9"}}, )") + failure + "}";
    ASSERT_FALSE(run_command(engine, "test.edit", Json::parse(params)).ok()) << failure;
    EXPECT_EQ(book.model, model_before) << failure;
    EXPECT_EQ(models(book.undo), undo_before) << failure;
    EXPECT_EQ(models(book.redo), redo_before) << failure;
    EXPECT_EQ(book.history_version, version_before) << failure;
    EXPECT_EQ(number_of(engine, "A1"), 2.0) << failure;
    EXPECT_TRUE(engine.journal.frames.empty());
    // The history still steps as it did.
    ASSERT_TRUE(run_command(engine, "edit.redo", Json::object()).ok());
    EXPECT_EQ(number_of(engine, "A1"), 3.0) << failure;
  }
}

}  // namespace
}  // namespace quorvel::engine
