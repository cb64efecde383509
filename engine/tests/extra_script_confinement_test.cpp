// Scripts stay inside their workbook: every catalogue row declares whether a run reaches the host (a
// file, a link, a program, a server, a host dialog), a script step of such a row is refused before any
// step runs, and a recording keeps no open, save or export of the user's files.

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/catalogue.hpp"
#include "engine/cmd/automate/handlers.hpp"
#include "engine/named_store.hpp"
#include "engine/dispatch.hpp"
#include "engine/engine_records.hpp"
#include "engine/script_run.hpp"
#include "model/sheet_access.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::script_confinement_test {

using namespace quorvel::engine::testing;

// A folder of its own for the files a refused step must not touch.
struct Scratch {
  std::filesystem::path folder;
  Scratch() {
    folder = std::filesystem::temp_directory_path() /
             ("quorvel-confined-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(folder);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::string path(const char* name) const { return (folder / name).string(); }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
  }
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

CommandResult run_script(Engine& engine, const Json& steps) {
  Json script = Json::object();
  script["name"] = "s";
  script["commands"] = steps;
  EXPECT_TRUE(run_command(engine, "automate.newScript", std::move(script)).ok());
  return run(engine, "automate.runScript", R"({"name": "s"})");
}

Json step(std::string_view command, Json params) {
  Json out = Json::object();
  out["command"] = std::string(command);
  out["params"] = std::move(params);
  return out;
}

static_assert(!std::is_default_constructible_v<HostReach>, "every row must say what it reaches");

// Every row: a host row, given a path, is refused inside a script with the step error and leaves no
// trace (no file, no change, no effect, no log or undo entry); a workbook-only row passes the check.
TEST(ScriptConfinement, EveryRowIsRefusedOrPassesAsItDeclares) {
  std::size_t host_rows = 0;
  for (const CommandSpec& row : command_registry()) {
    const std::string id(row.id);
    if (id.starts_with("automate.")) continue;  // scripts skip their own commands
    Scratch scratch;
    const std::string target = scratch.path("target.xlsx");
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(run(engine, "cell.set", R"({"cell": "B2", "input": "7"})").ok());
    Json params = Json::object();
    if (row.reach.may_reach_host()) {
      ++host_rows;
      params["path"] = target;
      params["target"] = "https://example.com/";
      params["word"] = "zzyzx";
      EXPECT_TRUE(row.reach.reaches_host(params)) << id;
    }
    const std::size_t undo = engine.active_book()->undo.size();
    const std::size_t log = engine.action_log.size();
    const std::size_t dictionary = engine.prefs.user_dictionary.size();
    Json script = Json::object();
    script["name"] = "s";
    script["commands"] = Json::array({step(id, params)});
    ASSERT_TRUE(run_command(engine, "automate.newScript", std::move(script)).ok());
    const auto before = engine.active_book()->model;
    engine.ui_effects.clear();
    const CommandResult r = run(engine, "automate.runScript", R"({"name": "s"})");
    const std::string refusal = host_reach_refusal(id).text();
    if (row.reach.may_reach_host()) {
      EXPECT_EQ(outcome(r), refusal) << id;
      EXPECT_EQ(scratch.entries(), 0u) << id;
      ASSERT_EQ(engine.books.size(), 1u) << id;
      EXPECT_EQ(engine.active_book()->model, before) << id;
      EXPECT_TRUE(engine.ui_effects.empty()) << id;
      EXPECT_EQ(engine.active_book()->undo.size(), undo + 1) << id;  // the new script's own step
      EXPECT_EQ(engine.action_log.size(), log + 1) << id;
      EXPECT_EQ(engine.prefs.user_dictionary.size(), dictionary) << id;
    } else {
      EXPECT_NE(outcome(r), refusal) << id;
    }
  }
  // Opens, saves, exports, printing, links, imports and pictures from files, the user's dictionary.
  EXPECT_EQ(host_rows, 13u);
}

// The escapes a hostile workbook's script tried, and the same commands in forms that stay inside the
// workbook, which still run.
TEST(ScriptConfinement, HostileStepsDoNothingAndInlineFormsRun) {
  Scratch scratch;
  const std::string other = scratch.path("other.xlsx");
  {
    Engine owner = engine_with_blank_book();
    ASSERT_TRUE(run(owner, "cell.set", R"({"cell": "A1", "input": "mine"})").ok());
    Json save = Json::object();
    save["path"] = other;
    ASSERT_TRUE(run_command(owner, "file.saveAs", std::move(save)).ok());
  }
  const std::string other_bytes = read_file(other);
  ASSERT_FALSE(other_bytes.empty());
  auto with_path = [](std::string path) {
    Json p = Json::object();
    p["path"] = std::move(path);
    return p;
  };
  struct Case {
    Json steps;
    const char* refused;  // the row named in the refusal, or null when the script runs
    const char* a1;       // A1 afterwards
  };
  const Json set_a1 = step("cell.set", Json::parse(R"({"cell": "A1", "input": "x"})"));
  const std::vector<Case> cases = {
      {Json::array({step("file.open", with_path("/etc/passwd")), step("file.exportCsv", with_path(scratch.path("p.csv")))}),
       "file.open", ""},
      {Json::array({set_a1, step("file.save", with_path(other))}), "file.save", ""},
      {Json::array({set_a1, step("file.save", Json::object())}), "file.save", ""},
      {Json::array({set_a1, step("file.exportHtml", with_path(scratch.path("p.html")))}), "file.exportHtml", ""},
      {Json::array({set_a1, step("file.print", with_path(scratch.path("p.pdf")))}), "file.print", ""},
      {Json::array({set_a1, step("file.print", Json::object())}), "file.print", ""},
      {Json::array({set_a1, step("file.exportPdf", with_path(scratch.path("p.pdf")))}), "file.exportPdf", ""},
      {Json::array({set_a1, step("insert.picture", Json::object())}), "insert.picture", ""},
      {Json::array({set_a1, step("data.fromTextCsv", Json::object())}), "data.fromTextCsv", ""},
      {Json::array({set_a1, step("pageLayout.background", with_path("/etc/hostname"))}), "pageLayout.background", ""},
      // Inline data and results handed back stay inside the workbook.
      {Json::array({set_a1, step("file.exportPdf", Json::object())}), nullptr, "x"},
      {Json::array({set_a1, step("data.fromTextCsv", Json::parse(R"({"text": "a,b\n1,2"})"))}), nullptr, "x"},
      {Json::array({set_a1, step("pageLayout.background", Json::parse(R"({"clear": true})"))}), nullptr, "x"},
      {Json::array({set_a1, step("file.saveBytes", Json::object())}), nullptr, "x"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    const std::size_t sheets = engine.active_book()->model->sheets.size();
    const CommandResult r = run_script(engine, c.steps);
    if (c.refused != nullptr) {
      EXPECT_EQ(outcome(r), host_reach_refusal(c.refused).text()) << c.steps.dump();
      EXPECT_EQ(engine.books.size(), 1u) << c.steps.dump();
    } else {
      EXPECT_TRUE(r.ok()) << c.steps.dump() << ": " << outcome(r);
    }
    const core::Value a1 = value_of(engine, "A1");
    EXPECT_EQ(a1.is_text() ? a1.as_text() : std::string(), c.a1) << c.steps.dump();
    if (c.refused != nullptr) EXPECT_EQ(engine.active_book()->model->sheets.size(), sheets) << c.steps.dump();
  }
  EXPECT_EQ(read_file(other), other_bytes);  // the other workbook is untouched
  EXPECT_EQ(scratch.entries(), 1u);          // and nothing was written beside it
}

// A command that stays in the workbook but runs a host command itself is refused at that inner call.
TEST(ScriptConfinement, ACommandRunByAStepIsConfinedToo) {
  Scratch scratch;
  static std::string target;
  target = scratch.path("inner.xlsx");
  static std::once_flag once;
  std::call_once(once, [] {
    register_further_command(CommandSpec{std::nullopt, "test.savesInside", "Saves Inside", {}, "{}",
                                         requires_open_workbook,
                                         [](Engine& e, const Json&) {
                                           Json p = Json::object();
                                           p["path"] = target;
                                           return run_command(e, "file.saveAs", std::move(p));
                                         },
                                         true, false, {}, IN_WORKBOOK});
  });
  Engine engine = engine_with_blank_book();
  EXPECT_EQ(outcome(run_script(engine, Json::array({step("test.savesInside", Json::object())}))),
            host_reach_refusal("file.saveAs").text());
  EXPECT_EQ(scratch.entries(), 0u);
  // Outside a script the same command saves.
  EXPECT_TRUE(run(engine, "test.savesInside").ok());
  EXPECT_EQ(scratch.entries(), 1u);
}

// A recording keeps the edits and leaves out the opens, saves and exports with their paths.
TEST(ScriptConfinement, ARecordingKeepsNoOpenSaveOrExport) {
  Scratch scratch;
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "automate.recordActions").ok());
  ASSERT_TRUE(run(engine, "cell.set", R"({"cell": "A1", "input": "5"})").ok());
  const std::pair<const char*, const char*> files[] = {
      {"file.saveAs", "r.xlsx"}, {"file.exportCsv", "r.csv"}, {"file.exportHtml", "r.html"}, {"file.exportPdf", "r.pdf"}};
  for (const auto& [id, name] : files) {
    Json p = Json::object();
    p["path"] = scratch.path(name);
    ASSERT_TRUE(run_command(engine, id, std::move(p)).ok()) << id;
  }
  Json open = Json::object();
  open["path"] = scratch.path("r.xlsx");
  ASSERT_TRUE(run_command(engine, "file.open", std::move(open)).ok());
  ASSERT_TRUE(run(engine, "cell.set", R"({"cell": "A2", "input": "6"})").ok());
  ASSERT_TRUE(run(engine, "file.exportPdf").ok());  // handed back, no file: a step like any edit
  const CommandResult stopped = run(engine, "automate.recordActions", R"({"stop": true, "name": "r"})");
  ASSERT_EQ(outcome(stopped), R"({"recording":false,"saved":"r","steps":3})");
  const CommandResult listed = run(engine, "automate.allScripts");
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed.value().dump(), R"([{"name":"r","steps":3}])");
  const std::string store = read_named_json_store(engine.active_book()->model->names, SCRIPTS_STORE).dump();
  EXPECT_EQ(store.find(scratch.folder.string()), std::string::npos) << store;
  EXPECT_NE(store.find("cell.set"), std::string::npos) << store;
  EXPECT_TRUE(run(engine, "automate.runScript", R"({"name": "r"})").ok());
}

// ---- Another open workbook is out of a script's reach ----

// The text of a cell of the book at `index`, "" for an empty or other cell.
std::string text_in(const Engine& engine, std::size_t index, std::string_view a1) {
  const core::CellRef at = cell(a1);
  const core::Value v = model::value_at(*engine.books[index].model->sheets[0], at.row, at.col);
  return v.is_text() ? v.as_text() : std::string();
}

std::string script_list(const Engine& engine, std::size_t index) {
  return read_named_json_store(engine.books[index].model->names, SCRIPTS_STORE).dump();
}

// The user's workbook (index 0: A1 "mine" saved, A2 "typed" not saved yet, a script of its own) and,
// active, the workbook a stranger handed over (index 1), which holds the script under test as "s".
Engine user_and_stranger_books(const Json& steps) {
  Engine engine = engine_with_blank_book();
  EXPECT_TRUE(run(engine, "cell.set", R"({"cell": "A1", "input": "mine"})").ok());
  EXPECT_TRUE(run(engine, "automate.newScript", R"({"name": "keep", "commands": [{"command": "cell.set",
      "params": {"cell": "C1", "input": "1"}}]})").ok());
  engine.books[0].saved_model = engine.books[0].model;
  EXPECT_TRUE(run(engine, "cell.set", R"({"cell": "A2", "input": "typed"})").ok());
  EXPECT_TRUE(run(engine, "file.new").ok());
  EXPECT_TRUE(run(engine, "cell.set", R"({"cell": "A1", "input": "theirs"})").ok());
  Json script = Json::object();
  script["name"] = "s";
  script["commands"] = steps;
  EXPECT_TRUE(run_command(engine, "automate.newScript", std::move(script)).ok());
  engine.ui_effects.clear();
  return engine;
}

Json steps_of(std::string_view text) { return Json::parse(text); }

// The stored scripts a stranger's workbook tried on the user's other open workbook: each is refused
// whole before its first step, with the error of the step that reaches out, and neither book changes.
TEST(ScriptConfinement, AScriptCannotReachAnotherOpenWorkbook) {
  struct Attack {
    const char* steps;
    const char* refused;  // the row the refusal names
  };
  const Attack attacks[] = {
      {R"([{"command": "window.activate", "params": {"index": 0}},
           {"command": "cell.set", "params": {"cell": "A1", "input": "x"}}])", "window.activate"},
      {R"([{"command": "window.activate", "params": {"index": 0}},
           {"command": "file.close", "params": {"force": true}}])", "window.activate"},
      {R"([{"command": "window.activate", "params": {"index": 0}},
           {"command": "cell.set", "params": {"cell": "A1", "input": "x"}}, {"command": "file.close", "params": {}}])",
       "window.activate"},
      {R"([{"command": "window.activate", "params": {"index": 0}}, {"command": "edit.copy", "params": {"range": "A1:A2"}},
           {"command": "window.activate", "params": {"index": 1}}, {"command": "edit.paste", "params": {}}])",
       "window.activate"},
      {R"([{"command": "view.hideWindow", "params": {}},
           {"command": "cell.set", "params": {"cell": "A1", "input": "x"}}])", "view.hideWindow"},
      {R"([{"command": "view.unhideWindow", "params": {"index": 0}},
           {"command": "cell.set", "params": {"cell": "A1", "input": "x"}}])", "view.unhideWindow"},
      {R"([{"command": "view.switchWindows", "params": {}}])", "view.switchWindows"},
      {R"([{"command": "window.activate", "params": {"index": 0}},
           {"command": "formulas.defineName", "params": {"name": "_sc_scripts", "refersTo": "\"{}\""}}])",
       "window.activate"},
      // Its own workbook's window is as far out of reach: closing it, opening others beside it.
      {R"([{"command": "cell.set", "params": {"cell": "B1", "input": "x"}}, {"command": "file.close", "params": {"force": true}}])",
       "file.close"},
      {R"([{"command": "cell.set", "params": {"cell": "B1", "input": "x"}}, {"command": "file.new", "params": {}}])", "file.new"},
      {R"([{"command": "view.newWindow", "params": {}}])", "view.newWindow"},
      {R"([{"command": "view.arrangeAll", "params": {}}])", "view.arrangeAll"},
  };
  for (const Attack& attack : attacks) {
    Engine engine = user_and_stranger_books(steps_of(attack.steps));
    const SharedWorkbook user = engine.books[0].model;
    const SharedWorkbook own = engine.books[1].model;
    const std::size_t log = engine.action_log.size();
    EXPECT_EQ(outcome(run(engine, "automate.runScript", R"({"name": "s"})")), other_book_refusal(attack.refused).text())
        << attack.steps;
    ASSERT_EQ(engine.books.size(), 2u) << attack.steps;
    EXPECT_EQ(engine.active, 1u) << attack.steps;
    EXPECT_TRUE(engine.hidden_windows.empty()) << attack.steps;
    EXPECT_EQ(engine.books[0].model, user) << attack.steps;
    EXPECT_TRUE(engine.books[0].dirty()) << attack.steps;
    EXPECT_EQ(text_in(engine, 0, "A2"), "typed") << attack.steps;
    EXPECT_EQ(script_list(engine, 0), R"({"keep":[{"command":"cell.set","params":{"cell":"C1","input":"1"}}]})")
        << attack.steps;
    EXPECT_EQ(engine.books[1].model, own) << attack.steps;
    EXPECT_TRUE(engine.ui_effects.empty()) << attack.steps;  // no Save Changes? for the user's book
    EXPECT_EQ(engine.action_log.size(), log) << attack.steps;
  }
}

// Every row that does not declare that it reaches the other books leaves them alone when a script runs
// it: the books stay open, in their order, the active one stays, none is hidden and the other book is
// unchanged; the rows that declare it are refused.
TEST(ScriptConfinement, EveryRowKeepsToItsBookOrIsRefused) {
  std::size_t book_rows = 0;
  for (const CommandSpec& row : command_registry()) {
    const std::string id(row.id);
    if (id.starts_with("automate.") || row.reach.may_reach_host()) continue;
    Engine engine = user_and_stranger_books(Json::array({step(id, Json::object())}));
    const SharedWorkbook user = engine.books[0].model;
    const std::uint64_t ids[] = {engine.books[0].id, engine.books[1].id};
    const CommandResult r = run(engine, "automate.runScript", R"({"name": "s"})");
    if (row.reach.reaches_other_books()) {
      ++book_rows;
      EXPECT_EQ(outcome(r), other_book_refusal(id).text()) << id;
    }
    ASSERT_EQ(engine.books.size(), 2u) << id;
    EXPECT_EQ(engine.books[0].id, ids[0]) << id;
    EXPECT_EQ(engine.books[1].id, ids[1]) << id;
    EXPECT_EQ(engine.active, 1u) << id;
    EXPECT_TRUE(engine.hidden_windows.empty()) << id;
    EXPECT_EQ(engine.books[0].model, user) << id;
  }
  EXPECT_EQ(book_rows, 8u);
}

// The same steps typed by the user do reach the other workbook: the confinement is the script's alone.
TEST(ScriptConfinement, TheSameStepsTypedByTheUserReachTheOtherWorkbook) {
  struct Typed {
    const char* steps;
    std::function<void(const Engine&)> check;
  };
  const Typed typed[] = {
      {R"([{"command": "window.activate", "params": {"index": 0}},
           {"command": "cell.set", "params": {"cell": "A1", "input": "x"}}])",
       [](const Engine& e) { EXPECT_EQ(text_in(e, 0, "A1"), "x"); }},
      {R"([{"command": "window.activate", "params": {"index": 0}},
           {"command": "file.close", "params": {"force": true}}])",
       [](const Engine& e) {
         ASSERT_EQ(e.books.size(), 1u);
         EXPECT_EQ(text_in(e, 0, "A1"), "theirs");
       }},
      {R"([{"command": "window.activate", "params": {"index": 0}}, {"command": "edit.copy", "params": {"range": "A1:A2"}},
           {"command": "window.activate", "params": {"index": 1}}, {"command": "edit.paste", "params": {"at": "D1"}}])",
       [](const Engine& e) { EXPECT_EQ(text_in(e, 1, "D2"), "typed"); }},
      {R"([{"command": "view.hideWindow", "params": {}},
           {"command": "cell.set", "params": {"cell": "A1", "input": "x"}}])",
       [](const Engine& e) { EXPECT_EQ(text_in(e, 0, "A1"), "x"); }},
  };
  for (const Typed& t : typed) {
    const Json steps = steps_of(t.steps);
    Engine engine = user_and_stranger_books(steps);
    for (const Json& s : steps) {
      ASSERT_TRUE(run_command(engine, s["command"].get<std::string>(), s["params"]).ok()) << s.dump();
    }
    t.check(engine);
  }
  Engine engine = user_and_stranger_books(Json::array());
  const CommandResult listed = run(engine, "view.switchWindows");
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed.value()[0]["title"], "Book1");
}

// A copy the user made in the other workbook is no source for the script's paste; the user's own paste
// still finds it afterwards, and a copy the script makes in its own workbook pastes as usual.
TEST(ScriptConfinement, ACopyFromAnotherWorkbookIsOutOfAScriptsReach) {
  Engine engine = user_and_stranger_books(steps_of(R"([{"command": "edit.paste", "params": {"at": "D1"}}])"));
  ASSERT_TRUE(run(engine, "window.activate", R"({"index": 0})").ok());
  ASSERT_TRUE(run(engine, "edit.copy", R"({"range": "A1:A2"})").ok());
  ASSERT_TRUE(run(engine, "window.activate", R"({"index": 1})").ok());
  run(engine, "automate.runScript", R"({"name": "s"})");
  EXPECT_EQ(text_in(engine, 1, "D2"), "");
  ASSERT_TRUE(run(engine, "edit.paste", R"({"at": "D1"})").ok());
  EXPECT_EQ(text_in(engine, 1, "D2"), "typed");

  Engine own = user_and_stranger_books(steps_of(R"([{"command": "edit.copy", "params": {"range": "A1"}},
      {"command": "edit.paste", "params": {"at": "E5"}}])"));
  EXPECT_TRUE(run(own, "automate.runScript", R"({"name": "s"})").ok());
  EXPECT_EQ(text_in(own, 1, "E5"), "theirs");
}

// The stores features keep as hidden names are written by those features alone: a script's step cannot
// make, replace, rename or delete the script store by name (a script cannot plant or remove scripts),
// and the user typing such a name gets the reserved-name message; other names are defined as before.
TEST(ScriptConfinement, TheStoresCannotBeWrittenByName) {
  struct Write {
    const char* command;
    const char* params;
    const char* error;  // null: runs
  };
  const Write writes[] = {
      {"formulas.defineName", R"({"name": "_sc_scripts", "refersTo": "\"{\"\"w\"\":[]}\""})",
       "\"_sc_scripts\" is a reserved name."},
      {"formulas.defineName", R"({"name": "_SC_Scripts", "refersTo": "1"})", "\"_SC_Scripts\" is a reserved name."},
      {"formulas.defineName", R"({"name": "x", "oldName": "_sc_scripts", "refersTo": "1"})",
       "\"_sc_scripts\" is a reserved name."},
      {"formulas.defineName", R"({"name": "_sc_watch", "refersTo": "1"})", "\"_sc_watch\" is a reserved name."},
      {"formulas.defineName", R"({"name": "_sc_custom_views", "refersTo": "1"})",
       "\"_sc_custom_views\" is a reserved name."},
      {"formulas.defineName", R"({"name": "_sc_scenarios", "refersTo": "1"})", "\"_sc_scenarios\" is a reserved name."},
      {"formulas.deleteName", R"({"name": "_sc_scripts"})", "\"_sc_scripts\" is a reserved name."},
      {"formulas.deleteName", R"({"name": "_SC_SCRIPTS", "scope": "Workbook"})", "\"_SC_SCRIPTS\" is a reserved name."},
      {"formulas.createFromSelection", R"({"range": "F1:F2", "top": true, "replace": true})", nullptr},
      {"formulas.defineName", R"({"name": "_sc_scripts2", "refersTo": "1"})", nullptr},
  };
  for (const bool by_script : {true, false}) {
    for (const Write& w : writes) {
      Json step = Json::object();
      step["command"] = w.command;
      step["params"] = Json::parse(w.params);
      Engine engine = user_and_stranger_books(Json::array({step}));
      ASSERT_TRUE(run(engine, "cell.set", R"({"cell": "F1", "input": "_sc_scripts"})").ok());
      const std::string scripts = script_list(engine, 1);
      const CommandResult r = by_script ? run(engine, "automate.runScript", R"({"name": "s"})")
                                        : run_command(engine, w.command, Json::parse(w.params));
      if (w.error != nullptr) {
        EXPECT_EQ(outcome(r), w.error) << w.params << (by_script ? " in a script" : " by hand");
      } else {
        EXPECT_TRUE(r.ok()) << w.params << ": " << outcome(r);
      }
      EXPECT_EQ(script_list(engine, 1), scripts) << w.params;
      EXPECT_EQ(script_list(engine, 0), R"({"keep":[{"command":"cell.set","params":{"cell":"C1","input":"1"}}]})");
    }
  }
}

// A run spread over several calls (as the window runs it, a few steps a frame) acts on the workbook that
// holds the script while the user looks at another, and leaves one undo step for the whole run.
TEST(ScriptConfinement, ARunSpreadOverCallsStaysInItsWorkbook) {
  Engine engine = user_and_stranger_books(steps_of(R"([
      {"command": "cell.set", "params": {"cell": "B1", "input": "a"}},
      {"command": "automate.runScript", "params": {"name": "s"}},
      {"command": "cell.set", "params": {"cell": "B2", "input": "b"}},
      {"command": "cell.set", "params": {"cell": "B3", "input": "c"}}])"));
  const SharedWorkbook user = engine.books[0].model;
  const std::size_t undo = engine.books[1].undo.size();
  std::optional<SteppedScriptRun> stepped = start_stepped_script_run(engine, "s");
  ASSERT_TRUE(stepped);
  ASSERT_TRUE(run_script_steps(engine, *stepped, 1).ok());
  EXPECT_EQ(stepped->next, 1u);
  EXPECT_EQ(stepped->total, 4u);
  ASSERT_TRUE(run(engine, "window.activate", R"({"index": 0})").ok());  // the user looks at their book
  ASSERT_TRUE(run_script_steps(engine, *stepped, 2).ok());
  ASSERT_TRUE(run_script_steps(engine, *stepped, 2).ok());
  EXPECT_TRUE(stepped->finished);
  EXPECT_EQ(stepped->ran, 3u);
  EXPECT_EQ(engine.active, 0u);
  EXPECT_EQ(engine.books[0].model, user);
  EXPECT_EQ(text_in(engine, 1, "B1") + text_in(engine, 1, "B2") + text_in(engine, 1, "B3"), "abc");
  EXPECT_EQ(engine.books[1].undo.size(), undo + 1);
  ASSERT_TRUE(run(engine, "window.activate", R"({"index": 1})").ok());
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(text_in(engine, 1, "B1"), "");
  EXPECT_EQ(text_in(engine, 1, "A1"), "theirs");

  // The first call refuses the whole script, whatever it was asked to run.
  Engine refused = user_and_stranger_books(steps_of(R"([
      {"command": "cell.set", "params": {"cell": "B1", "input": "a"}},
      {"command": "window.activate", "params": {"index": 0}}])"));
  std::optional<SteppedScriptRun> first = start_stepped_script_run(refused, "s");
  ASSERT_TRUE(first);
  EXPECT_EQ(outcome(run_script_steps(refused, *first, 1)), other_book_refusal("window.activate").text());
  EXPECT_TRUE(first->finished);
  EXPECT_EQ(text_in(refused, 1, "B1"), "");
}

// A cancellation from another thread stops a long script after the step that runs when it comes; the
// steps run stay, and one undo takes them back.
TEST(ScriptConfinement, ACancelledScriptStopsAfterItsCurrentStep) {
  static std::atomic<int> calls{0};
  static std::atomic<bool> asked{false}, answered{false};
  static std::once_flag once;
  std::call_once(once, [] {
    register_further_command(CommandSpec{std::nullopt, "test.slowStep", "Slow Step", {}, "{}", requires_open_workbook,
                                         [](Engine& e, const Json&) {
                                           const int n = ++calls;
                                           if (n == 3) {
                                             asked = true;  // the user presses Cancel while this step runs
                                             while (!answered) std::this_thread::yield();
                                           }
                                           Json p = Json::object();
                                           p["cell"] = "A" + std::to_string(n);
                                           p["input"] = std::to_string(n);
                                           return run_command(e, "cell.set", std::move(p));
                                         },
                                         true, true, {}, IN_WORKBOOK});
  });
  Engine engine = engine_with_blank_book();
  const Json slow = step("test.slowStep", Json::object());
  Json script = Json::object();
  script["name"] = "long";
  script["commands"] = Json::array();
  for (int i = 0; i < 10; ++i) script["commands"].push_back(slow);
  ASSERT_TRUE(run_command(engine, "automate.newScript", std::move(script)).ok());
  const std::size_t undo = engine.active_book()->undo.size();
  std::thread canceller([&] {
    while (!asked) std::this_thread::yield();
    engine.script_cancel.request();
    answered = true;
  });
  const CommandResult r = run(engine, "automate.runScript", R"({"name": "long"})");
  canceller.join();
  EXPECT_EQ(outcome(r), "The script was stopped after step 3 of 10.");
  EXPECT_EQ(calls.load(), 3);
  EXPECT_EQ(number_of(engine, "A3"), 3);
  EXPECT_TRUE(value_of(engine, "A4").is_empty());
  ASSERT_EQ(engine.active_book()->undo.size(), undo + 1);
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_TRUE(value_of(engine, "A1").is_empty());
  // The request was answered and went with its run: the next run goes to its end.
  calls = 10;
  EXPECT_EQ(outcome(run(engine, "automate.runScript", R"({"name": "long"})")), R"({"ran":10})");
}

}  // namespace quorvel::engine::script_confinement_test
