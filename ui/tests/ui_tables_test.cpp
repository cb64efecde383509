// The window's tables: the UI-only commands, the control requests and the dialogs. Each row is
// reachable by its name, names are unique, and a dialog the build cannot draw is named by its title.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "engine/dispatch.hpp"
#include "ui/control.hpp"
#include "ui/dialogs/dialog_host.hpp"
#include "ui/dialogs/dialog_rows.hpp"
#include "ui/error_display.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"
#include "ui/ui_commands.hpp"

namespace quorvel::ui::ui_tables_test {
namespace {

struct Fixture {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  double now = 1'000'000;
  Fixture() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    app->clock = [this] { return now; };
    h = std::make_unique<platform::Harness>(*app, platform::Vec2{1200, 800});
    for (int i = 0; i < 3; ++i) frame();
  }
  void frame() {
    now += 16;
    h->frame({}, 16);
  }
  std::string toast() const { return app->toast ? app->toast->text : std::string(); }
};

TEST(UiTables, NamesAreUniqueAndUiCommandsShadowNoEngineCommand) {
  std::set<std::string_view> ids;
  for (const UiCommandSpec& row : ui_command_rows()) {
    EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    EXPECT_TRUE(row.handler) << row.id;
    EXPECT_FALSE(row.label.empty()) << row.id;
    EXPECT_EQ(engine::find_command(row.id), nullptr) << row.id << " is answered by the window, never by the engine";
  }
  std::set<std::string_view> methods;
  for (std::string_view method : control_request_methods()) EXPECT_TRUE(methods.insert(method).second) << method;
  std::set<std::string_view> dialogs;
  for (const DialogRow& row : dialog_rows()) {
    EXPECT_TRUE(dialogs.insert(row.name).second) << row.name;
    EXPECT_FALSE(row.title.empty()) << row.name;
    EXPECT_FALSE(row.open && row.draw) << row.name << " opens in one place only";
  }
}

// Ctrl+Tab walks a dialog's pages from the one it shows: a dialog that opened on a page its row does
// not list would start the walk from its first page, whatever it showed.
TEST(UiTables, APagedDialogOpensOnOneOfItsPages) {
  std::size_t paged = 0;
  for (const DialogRow& row : dialog_rows()) {
    const std::span<const std::string_view> pages = row.steps.pages;
    if (pages.empty()) continue;
    ++paged;
    Fixture f;
    // Insert Chart charts the selection: a small table of numbers.
    for (const char* cell : {"A1", "A2", "B1", "B2"}) ASSERT_TRUE(run_ui_command(*f.app, "cell.set", Json{{"cell", cell}, {"input", "3"}}));
    ASSERT_TRUE(run_ui_command(*f.app, "selection.set", Json{{"range", "A1:B2"}}));
    const std::optional<DialogState> s = build_dialog_state(*f.app, row.name, Json::object());
    ASSERT_TRUE(s) << row.name;
    EXPECT_NE(std::find(pages.begin(), pages.end(), s->tab), pages.end()) << row.name << " opens on \"" << s->tab << "\"";
  }
  EXPECT_GE(paged, 4u);  // Format Cells, Find and Replace, About, Insert Chart
}

TEST(UiTables, EveryUiCommandIsAnsweredByTheWindow) {
  for (const UiCommandSpec& row : ui_command_rows()) {
    Fixture f;
    f.app->record_commands = true;
    const Outcome r = run_ui_command(*f.app, row.id, Json::object());
    // Answered here: the engine never says it does not know the row's id (an error of the row's
    // own is fine, as for a theme without its mode, and so is one of a command it sends on).
    if (!r) EXPECT_NE(unknown_command_id(r.error()), std::optional<std::string_view>(row.id)) << r.error();
    ASSERT_EQ(f.app->sent_commands.size(), 1u) << row.id;
    EXPECT_EQ(f.app->sent_commands[0].first, row.id);
  }
}

TEST(UiTables, TheListingShowsTheListedRowsOnce) {
  Fixture f;
  const Json listing = list_command_catalogue(f.app->engine, Json::object());
  for (const UiCommandSpec& row : ui_command_rows()) {
    int seen = 0;
    for (const Json& o : listing)
      if (o.value("id", std::string()) == row.id) {
        ++seen;
        EXPECT_EQ(o.value("ui", false), true) << row.id;
        EXPECT_EQ(o.value("label", std::string()), row.label) << row.id;
      }
    EXPECT_EQ(seen, row.listed ? 1 : 0) << row.id;
  }
}

TEST(UiTables, EveryControlRequestHasItsRow) {
  Fixture f;
  for (std::string_view method : control_request_methods()) {
    if (method == "app.quit") continue;  // would close the harness's window
    const ControlResult r = run_control_request(*f.app, f.h->ctx(), method, Json::object());
    if (const Json* reply = std::get_if<Json>(&r)) {
      const std::string error = reply->value("error", std::string());
      EXPECT_EQ(error.find("unknown method"), std::string::npos) << method << ": " << error;
    }
  }
  // A catalogue command is a method too; anything else is refused by name.
  const ControlResult engine_id = run_control_request(*f.app, f.h->ctx(), "edit.undo", Json::object());
  EXPECT_EQ(std::get<Json>(engine_id).value("error", std::string()).find("unknown method"), std::string::npos);
  const ControlResult unknown = run_control_request(*f.app, f.h->ctx(), "ui.nothing", Json::object());
  EXPECT_EQ(std::get<Json>(unknown), error_reply("unknown method `ui.nothing`"));
}

// Every dialog name opens by `ui.dialog`: a window of its own, or its row's other way (a picker, the
// File view, a pane, a command), which leaves the slot empty.
TEST(UiTables, EveryDialogNameOpensItsWindowWithTheRowsTitle) {
  for (const DialogRow& row : dialog_rows()) {
    if (row.open) continue;
    Fixture f;
    Json request{{"name", row.name}};
    // The chart dialogs open over data: Insert Chart over numbers, Select Data on a chart.
    if (row.name == "recommendedCharts" || row.name == "selectData") {
      for (const char* cell : {"A1", "A2", "B1", "B2"})
        ASSERT_TRUE(run_ui_command(*f.app, "cell.set", Json{{"cell", cell}, {"input", "3"}}));
      ASSERT_TRUE(run_ui_command(*f.app, "selection.set", Json{{"range", "A1:B2"}}));
      if (row.name == "selectData") {
        const Outcome made = run_ui_command(*f.app, "insert.chart", Json{{"type", "column"}, {"subtype", ""}});
        ASSERT_TRUE(made);
        request["chart"] = made.value()["chart"];
      }
    }
    const Outcome r = run_ui_command(*f.app, "ui.dialog", request);
    ASSERT_TRUE(r) << row.name;
    ASSERT_TRUE(f.app->dialog) << row.name;
    EXPECT_EQ(r.value(), (Json{{"dialog", f.app->dialog->name}})) << row.name;
    EXPECT_FALSE(f.app->toast) << row.name;
    f.frame();
    bool titled = false;
    for (const platform::AccessNode& n : f.h->ctx().accessibility()) titled = titled || (n.kind == "dialog" && n.label == f.app->dialog->title);
    EXPECT_TRUE(titled) << row.name;
    EXPECT_TRUE(can_draw_view(*f.app, ViewKind::Dialog, row.name)) << row.name;
  }
}

TEST(UiTables, ADialogOpenedElsewhereIsNoViewOfItsOwn) {
  Fixture f;
  for (const DialogRow& row : dialog_rows())
    if (row.open) EXPECT_EQ(find_view(*f.app, ViewKind::Dialog, row.name), nullptr) << row.name;
}

// A dialog's state lives in the slot while it is open, and a reopened dialog starts afresh.
TEST(UiTables, ADialogsStateLastsWhileItIsOpen) {
  Fixture f;
  ASSERT_TRUE(run_ui_command(*f.app, "ui.dialog", Json{{"name", "renameSheet"}}));
  f.frame();
  ASSERT_TRUE(f.app->dialog);
  (void)f.app->dialog->values.set("name", "Typed");
  f.frame();
  f.frame();
  ASSERT_TRUE(f.app->dialog);
  EXPECT_EQ(f.app->dialog->values.to_json().value("name", ""), "Typed");
  f.app->dialog.reset();
  f.frame();
  ASSERT_TRUE(run_ui_command(*f.app, "ui.dialog", Json{{"name", "renameSheet"}}));
  f.frame();
  EXPECT_EQ(f.app->dialog->values.to_json().value("name", ""), "Sheet1");
}

}  // namespace
}  // namespace quorvel::ui::ui_tables_test
