// A script's undo and redo act on the run's own steps: the user's history before the run stays whole,
// and after the run one undo takes the whole run back.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/automate/handlers.hpp"
#include "engine/dispatch.hpp"
#include "engine/engine_records.hpp"
#include "engine/named_store.hpp"
#include "engine/open_workbook.hpp"
#include "engine/script_run.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::script_history_test {

using namespace quorvel::engine::testing;

Json set_step(const char* cell, const char* input) {
  return Json{{"command", "cell.set"}, {"params", {{"cell", cell}, {"input", input}}}};
}
Json history_step(const char* command) { return Json{{"command", command}, {"params", Json::object()}}; }

// The user's own typing before the run: one, two, three in Q1:Q3, each one undo step.
Engine engine_with_user_steps(const Json& script) {
  Engine engine = engine_with_blank_book();
  Json save = Json::object();
  save["name"] = "s";
  save["commands"] = script;
  EXPECT_TRUE(run_command(engine, "automate.newScript", std::move(save)).ok());
  for (const auto& [at, input] : {std::pair{"Q1", "one"}, {"Q2", "two"}, {"Q3", "three"}}) {
    EXPECT_TRUE(run_command(engine, "cell.set", Json{{"cell", at}, {"input", input}}).ok());
  }
  return engine;
}

std::string text_at(const Engine& engine, const char* a1) { return formula_at(engine, a1); }

// Ctrl+Z typed while recording is recorded as a step of its own.
Json recorded_script() {
  Engine engine = engine_with_blank_book();
  EXPECT_TRUE(run(engine, "automate.recordActions").ok());
  EXPECT_TRUE(run(engine, "cell.set", R"({"cell": "Z1", "input": "a"})").ok());
  EXPECT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_TRUE(run(engine, "cell.set", R"({"cell": "Z2", "input": "b"})").ok());
  EXPECT_TRUE(run(engine, "automate.recordActions", R"({"name": "rec"})").ok());
  return read_named_json_store(model_of(engine).names, SCRIPTS_STORE)["rec"];
}

enum class RunKind { OneCall, StepByStep };

TEST(ScriptHistory, UndoAndRedoInARunStayInTheRun) {
  struct Case {
    const char* what;
    Json script;
    bool user_undid_q3;         // the user took Q3 back before the run (Q3 then waits on the redo stack)
    const char* error;          // the run's error, "" when it runs to its end
    std::vector<std::string> after;  // Z1, Z2, Q3 after the run
    bool one_more_step;         // the run leaves one step on the user's stack
    bool user_redo_kept;        // the user's redo of Q3 is still there
  };
  const std::vector<Case> cases = {
      {"set, undo, set", Json::array({set_step("Z1", "a"), history_step("edit.undo"), set_step("Z2", "b")}), false, "",
       {"", "b", "three"}, true, false},
      {"recorded with Ctrl+Z", recorded_script(), false, "", {"", "b", "three"}, true, false},
      {"set, set, undo, redo", Json::array({set_step("Z1", "a"), set_step("Z2", "b"), history_step("edit.undo"), history_step("edit.redo")}),
       false, "", {"a", "b", "three"}, true, false},
      {"set, undo leaves nothing changed", Json::array({set_step("Z1", "a"), history_step("edit.undo")}), true, "",
       {"", "", ""}, false, true},
      {"undo with no step of the run", Json::array({history_step("edit.undo")}), false,
       "command `edit.undo` is not available right now: nothing to undo", {"", "", "three"}, false, false},
      {"redo of the user's undone step", Json::array({set_step("Z1", "z"), history_step("edit.redo")}), true,
       "command `edit.redo` is not available right now: nothing to redo", {"z", "", ""}, true, false},
  };
  for (const RunKind kind : {RunKind::OneCall, RunKind::StepByStep}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (kind == RunKind::OneCall ? " (one call)" : " (step by step)"));
      Engine engine = engine_with_user_steps(c.script);
      if (c.user_undid_q3) ASSERT_TRUE(run(engine, "edit.undo").ok());
      const std::size_t undo_before = engine.active_book()->undo.size();
      const std::size_t redo_before = engine.active_book()->redo.size();
      std::string error;
      if (kind == RunKind::OneCall) {
        const CommandResult r = run(engine, "automate.runScript", R"({"name": "s"})");
        if (!r.ok()) error = r.error().text();
      } else {
        std::optional<SteppedScriptRun> stepped = start_stepped_script_run(engine, "s");
        ASSERT_TRUE(stepped.has_value());
        while (!stepped->finished) {
          const CommandResult r = run_script_steps(engine, *stepped, 1);
          if (!r.ok()) error = r.error().text();
        }
      }
      EXPECT_EQ(error, c.error);
      EXPECT_EQ((std::vector<std::string>{text_at(engine, "Z1"), text_at(engine, "Z2"), text_at(engine, "Q3")}), c.after);
      const OpenWorkbook& book = *engine.active_book();
      EXPECT_EQ(book.undo.size(), undo_before + (c.one_more_step ? 1 : 0));
      // A run spread over calls has cleared the user's redo with its first change, even when its later
      // steps take that change back.
      const bool redo_kept = c.user_redo_kept && kind == RunKind::OneCall;
      EXPECT_EQ(book.redo.size(), redo_kept ? redo_before : 0u);
      if (c.one_more_step) {
        EXPECT_EQ(book.undo.back().label, "Run Script");
        // One undo takes the run back; the user's steps before it are one undo each.
        ASSERT_TRUE(run(engine, "edit.undo").ok());
        EXPECT_EQ(text_at(engine, "Z1"), "");
        EXPECT_EQ(text_at(engine, "Z2"), "");
        EXPECT_EQ(text_at(engine, "Q3"), c.user_undid_q3 ? "" : "three");
      }
      ASSERT_TRUE(run(engine, "edit.undo").ok());
      EXPECT_EQ(text_at(engine, "Q2"), c.user_undid_q3 ? "" : "two");
      EXPECT_EQ(text_at(engine, "Q1"), "one");
      EXPECT_EQ(text_at(engine, "Q3"), "");
    }
  }
}

// A run spread over calls whose first call changes nothing in the end ("set, undo") still leaves
// its own step, apart from the step of the run before it.
TEST(ScriptHistory, ARunOverSeveralCallsNeverJoinsTheRunBefore) {
  Engine engine = engine_with_user_steps(
      Json::array({set_step("Z1", "a"), history_step("edit.undo"), set_step("Z2", "b"), set_step("Z3", "c")}));
  Json first = Json::object();
  first["name"] = "first";
  first["commands"] = Json::array({set_step("Y1", "y")});
  ASSERT_TRUE(run_command(engine, "automate.newScript", std::move(first)).ok());
  ASSERT_TRUE(run(engine, "automate.runScript", R"({"name": "first"})").ok());
  const std::size_t undo_before = engine.active_book()->undo.size();
  std::optional<SteppedScriptRun> stepped = start_stepped_script_run(engine, "s");
  ASSERT_TRUE(stepped.has_value());
  while (!stepped->finished) ASSERT_TRUE(run_script_steps(engine, *stepped, 2).ok());
  EXPECT_EQ(engine.active_book()->undo.size(), undo_before + 1);
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(text_at(engine, "Z2"), "");
  EXPECT_EQ(text_at(engine, "Z3"), "");
  EXPECT_EQ(text_at(engine, "Y1"), "y");
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(text_at(engine, "Y1"), "");
  EXPECT_EQ(text_at(engine, "Q3"), "three");
}

}  // namespace quorvel::engine::script_history_test
