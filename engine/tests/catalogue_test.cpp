/*
 * Checks the command registry and what is built on it: lookup by id, the checks that say why a
 * command is disabled, the JSON descriptor of a command, and the app.commands search. An engine
 * without books stands for the state with no workbook open, and one with a blank book for the
 * state where each check must give its own reason. Several expectations list ids outright, so a
 * change to the registry's rows can call for a change here.
 */
#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "test_support.hpp"

namespace quorvel::engine {
namespace {

using testing::engine_with_blank_book;

// The handler and the enable check are both required on every row, and a repeated id shows up as a
// failed insert into the set.
TEST(Catalogue, RowsHaveUniqueIdsAndComeInModuleOrder) {
  const CommandRegistry& rows = command_registry();
  std::set<std::string_view> ids;
  for (const CommandSpec& row : rows) {
    EXPECT_TRUE(ids.insert(row.id).second) << "repeated id " << row.id;
    EXPECT_TRUE(row.handler) << row.id;
    EXPECT_NE(row.enable_check, nullptr) << row.id;
  }
  // The file module's eleven rows come first, in their order; then the edit module's and the
  // inspection module's rows, each in its order.
  std::vector<std::string_view> first;
  // The second bound keeps a registry with fewer than eleven rows from being read past its end;
  // the comparison below then fails instead.
  for (std::size_t i = 0; i < 11 && i < rows.size(); ++i) first.push_back(rows[i].id);
  EXPECT_EQ(first, (std::vector<std::string_view>{"file.new", "file.open", "file.save", "file.saveAs",
                                                  "file.saveBytes", "file.close", "file.exportCsv",
                                                  "file.exportHtml", "file.properties", "file.options",
                                                  "window.activate"}));
  // The inspection module's rows, in its order, after the edit module's.
  std::vector<std::string_view> order;
  // Picks out eight known ids and compares only their relative order, so rows added between them
  // do not disturb the test.
  for (const CommandSpec& row : rows) {
    if (row.id == "cell.set" || row.id == "edit.beginEdit" || row.id == "document.inspect" || row.id == "sheet.read" ||
        row.id == "cell.get" || row.id == "selection.stats" || row.id == "history.list" || row.id == "app.commands") {
      order.push_back(row.id);
    }
  }
  const std::vector<std::string_view> expected{"cell.set",        "edit.beginEdit", "document.inspect", "sheet.read",
                                               "cell.get",        "selection.stats", "history.list",    "app.commands"};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(&command_registry(), &rows);  // built once
}

// Lookup is by the whole id with case respected: a different case, a missing last letter and an
// empty text all find nothing. The test commands must be registered first, or "test.edit" would
// not be found.
TEST(Catalogue, FindCommandMatchesExactlyAndSeesFurtherRecords) {
  testing::ensure_test_commands();
  ASSERT_NE(find_command("app.commands"), nullptr);
  EXPECT_EQ(find_command("app.commands")->id, "app.commands");
  EXPECT_EQ(find_command("App.Commands"), nullptr);
  EXPECT_EQ(find_command("app.command"), nullptr);
  EXPECT_EQ(find_command(""), nullptr);
  ASSERT_NE(find_command("test.edit"), nullptr);
  // An id no row carries is not there at all.
  EXPECT_EQ(find_command("automate.recordAction"), nullptr);
}

// With no workbook open, each check that needs one reports that before its own reason. Once a
// blank book is there, the specific reasons appear: no undo steps, no clipboard, no comments.
TEST(Catalogue, EnableChecksGiveTheirReasons) {
  Engine none;
  EXPECT_EQ(requires_open_workbook(none), "no workbook open");
  EXPECT_EQ(requires_undo_steps(none), "no workbook open");
  EXPECT_EQ(requires_redo_steps(none), "no workbook open");
  EXPECT_EQ(requires_clipboard(none), "no workbook open");
  EXPECT_EQ(requires_comments(none), "no workbook open");
  EXPECT_EQ(always_enabled(none), std::nullopt);

  Engine engine = engine_with_blank_book();
  EXPECT_EQ(requires_open_workbook(engine), std::nullopt);
  EXPECT_EQ(can_undo(engine), "nothing to undo");
  EXPECT_EQ(can_redo(engine), "nothing to redo");
  EXPECT_EQ(requires_clipboard(engine), "the clipboard is empty");
  EXPECT_EQ(requires_comments(engine), "there are no comments in this workbook");
  // Even a default clipboard object counts as content; the check looks at its presence, not at
  // what it holds.
  engine.clipboard = EngineClipboard{};
  EXPECT_EQ(requires_clipboard(engine), std::nullopt);
  engine.books[0].undo.push_back(UndoStep{"x", {}, {}, {}, engine.books[0].model, nullptr});
  EXPECT_EQ(can_undo(engine), std::nullopt);
}

// The whole dump is compared as one text, so the keys must come out in alphabetical order, and a
// missing shortcut must be written as null rather than left out.
TEST(Catalogue, DescriptorJsonListsReasonOnlyWhenDisabled) {
  Engine none;
  const CommandSpec* read = find_command("sheet.read");
  ASSERT_NE(read, nullptr);
  const Json disabled = write_command_descriptor_json(describe_command(*read, none));
  EXPECT_EQ(disabled.dump(),
            "{\"disabled_reason\":\"no workbook open\",\"enabled\":false,\"id\":\"sheet.read\",\"label\":\"Read "
            "Range\",\"menu\":[],\"params\":" +
                Json(std::string(read->params)).dump() + ",\"shortcut\":null}");
  const Json enabled = write_command_descriptor_json(describe_command(*find_command("app.commands"), none));
  EXPECT_FALSE(enabled.contains("disabled_reason"));
  EXPECT_TRUE(enabled["enabled"].get<bool>());
}

// Null, an array, an object without "search" and an empty search all list every command. Otherwise
// the search text may occur anywhere in the id or the label, in any case. Ids are compared in
// order, so the matches must keep the registry's order.
TEST(Catalogue, AppCommandsFiltersByIdOrLabel) {
  Engine engine;
  struct Case {
    const char* params;
    std::vector<std::string> ids;
  };
  std::vector<std::string> every;
  for (const CommandSpec& row : command_registry()) every.emplace_back(row.id);
  const Case cases[] = {
      {"{}", every},
      {"null", every},
      {"[1]", every},
      {R"({"search": ""})", every},
      {R"({"search": "UNDO HISTORY"})", {"history.list"}},  // by label, in any case
      {R"({"search": "export"})", {"file.exportCsv", "file.exportHtml", "file.exportPdf"}},
      {R"({"search": "APP."})", {"app.commands"}},           // by id
      {R"({"search": "read range"})", {"sheet.read"}},
      {R"({"search": "nothing like it"})", {}},
  };
  for (const Case& c : cases) {
    auto result = run_command(engine, "app.commands", Json::parse(c.params));
    ASSERT_TRUE(result.ok()) << c.params;
    std::vector<std::string> ids;
    for (const Json& d : *result) ids.push_back(d["id"].get<std::string>());
    EXPECT_EQ(ids, c.ids) << c.params;
  }
  const auto wrong_type = run_command(engine, "app.commands", Json::parse(R"({"search": 42})"));
  ASSERT_FALSE(wrong_type.ok());
  EXPECT_EQ(wrong_type.error().text(), "invalid parameters for `search`: `search` must be a text, not `42`");
  // With no workbook open only the always-enabled rows are enabled.
  auto all = run_command(engine, "app.commands", Json::object());
  for (const Json& d : *all) {
    const bool always =
        d["id"] == "app.commands" || d["id"] == "file.new" || d["id"] == "file.open" || d["id"] == "file.options" ||
        d["id"] == "view.formulaBar" || d["id"] == "formulas.functions" || d["id"] == "view.switchWindows" ||
        d["id"] == "home.addIns" || d["id"] == "formulas.financial" || d["id"] == "formulas.logical" ||
        d["id"] == "formulas.text" || d["id"] == "formulas.dateTime" || d["id"] == "formulas.lookupReference" ||
        d["id"] == "formulas.mathTrig" || d["id"] == "formulas.moreFunctions";
    EXPECT_EQ(d["enabled"].get<bool>(), always) << d.dump();
    EXPECT_EQ(d.contains("disabled_reason"), !always) << d.dump();
  }
}

}  // namespace
}  // namespace quorvel::engine
