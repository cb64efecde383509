// Scripts stay inside their workbook: every catalogue row declares whether a run reaches the host (a
// file, a link, a program, a server, a host dialog), a script step of such a row is refused before any
// step runs, and a recording keeps no open, save or export of the user's files.

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/catalogue.hpp"
#include "engine/cmd/automate/handlers.hpp"
#include "engine/named_store.hpp"
#include "engine/dispatch.hpp"
#include "engine/engine_records.hpp"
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

}  // namespace quorvel::engine::script_confinement_test
