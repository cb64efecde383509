// The whole window on the headless harness after a key, a menu row or a command: a dialog opens
// with a way out, what the build cannot draw or run yet says so in the toast, and Escape, typing and
// Ctrl+S still work.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "engine/dispatch.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/grid/grid_menus.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid::unavailable_keys_test {

namespace fs = std::filesystem;
using platform::InputEvent;
using platform::Key;
using platform::Modifiers;

Modifiers mods(bool ctrl, bool shift = false, bool alt = false) {
  Modifiers m;
  m.ctrl = m.command = ctrl;
  m.shift = shift;
  m.alt = alt;
  return m;
}
const Modifiers CTRL = mods(true), CTRL_SHIFT = mods(true, true), SHIFT = mods(false, true),
                ALT = mods(false, false, true), CTRL_ALT = mods(true, false, true), ALT_SHIFT = mods(false, true, true);

std::uint32_t position_of(Key k) {
  for (std::uint32_t code = 1; code < 256; ++code)
    if (platform::key_at_position(code) == k) return code;
  return 0;
}
InputEvent press(Key k, Modifiers m = {}) { return InputEvent::key_event(k, true, m, false, position_of(k)); }

// The program's window: the UI object with the grid view, on a blank book saved to a file of its own.
struct Window {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  fs::path dir;
  double now = 1'000'000;
  Window() {
    engine::Engine e;
    engine::open_blank_book(e);
    HostServices host;
    host.submit_print = [](std::string, PrintSettings) { return plenk::make_reply_channel<PrintReply>().second; };
    app = std::make_unique<UiApp>(std::move(e), std::move(host));
    app->clock = [this] { return now; };
    install_grid_view(*app);
    h = std::make_unique<platform::Harness>(*app, platform::Vec2{1200, 800});
    static int counter = 0;
    dir = fs::temp_directory_path() / ("quorvel-unavailable-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(dir);
    const auto saved = run_ui_command(*app, "file.save", Json{{"path", (dir / "book.xlsx").string()}});
    EXPECT_TRUE(saved) << saved.error();
    for (int i = 0; i < 4; ++i) frame();
  }
  ~Window() { fs::remove_all(dir); }
  platform::HarnessFrame frame(std::vector<InputEvent> events = {}) {
    now += 16;
    return h->frame(std::move(events), 16);
  }
  std::string toast() const { return app->toast ? app->toast->text : std::string(); }
  const engine::OpenWorkbook& book() const { return *app->engine.active_book(); }
  // Nothing open that nobody draws, and the keyboard back on the grid: Escape clears what is open,
  // typing starts an entry.
  void expect_a_way_back(const std::string& what) {
    EXPECT_TRUE(!app->dialog || can_draw_view(*app, ViewKind::Dialog, app->dialog->name)) << what;
    EXPECT_FALSE(app->backstage) << what;
    EXPECT_FALSE(app->context_menu_request) << what;
    EXPECT_TRUE(app->task_pane.empty()) << what;
    frame({press(Key::Escape)});
    frame({press(Key::Escape)});
    EXPECT_FALSE(app->message_box) << what;
    EXPECT_FALSE(app->cell_editor) << what << ": " << (app->cell_editor ? app->cell_editor->text : "") << " at "
                                   << core::cell_ref_to_a1(book().active_cell) << " zoom "
                                   << book().model->sheets[book().model->active_sheet]->zoom << " sheet "
                                   << book().model->active_sheet << " focus " << (h->ctx().focused() ? 1 : 0);
    frame({InputEvent::text_event("q")});
    ASSERT_TRUE(app->cell_editor) << what;
    EXPECT_EQ(app->cell_editor->text, "q") << what;
  }
};

TEST(UnavailableKeys, DialogKeysThenEscapeTypingAndSave) {
  struct Case {
    std::string name;
    std::vector<InputEvent> keys;
    std::string toast;   // for what the build cannot show yet
    std::string dialog;  // else the dialog that opens
  };
  const std::vector<Case> cases = {
      {"Ctrl+1", {press(Key::Num1, CTRL)}, "", "formatCells"},
      {"Ctrl+Shift+F", {press(Key::F, CTRL_SHIFT)}, "", "formatCells"},
      {"Ctrl+F", {press(Key::F, CTRL)}, "", "find"},
      {"Ctrl+H", {press(Key::H, CTRL)}, "", "find"},
      {"Shift+F5", {press(Key::F5, SHIFT)}, "", "find"},
      {"Ctrl+G", {press(Key::G, CTRL)}, "", "goTo"},
      {"F5", {press(Key::F5)}, "", "goTo"},
      {"Ctrl+K", {press(Key::K, CTRL)}, "", "insertLink"},
      {"Ctrl+Alt+V", {press(Key::V, CTRL_ALT)}, "", "pasteSpecial"},
      {"Ctrl+F3", {press(Key::F3, CTRL)}, "", "nameManager"},
      {"Shift+F3", {press(Key::F3, SHIFT)}, "", "insertFunction"},
      {"Shift+F2", {press(Key::F2, SHIFT)}, "", "note"},
      {"F7", {press(Key::F7)}, "", "spelling"},
      {"Alt+F8", {press(Key::F8, ALT)}, "", "macros"},
      {"Ctrl+Shift+G", {press(Key::G, CTRL_SHIFT)}, "", "statistics"},
      {"Ctrl+-", {press(Key::Minus, CTRL)}, "", "deleteCells"},
      {"Ctrl+Shift+=", {press(Key::Equals, CTRL_SHIFT)}, "", "insertCells"},
      {"Shift+F10", {press(Key::F10, SHIFT)}, "The shortcut menu isn't available yet", ""},
      {"Ctrl+P", {press(Key::P, CTRL)}, "Print isn't available yet", ""},
      {"Alt+Shift+Right", {press(Key::ArrowRight, ALT_SHIFT)}, "", ""},  // groups the active row
      {"Alt+=", {press(Key::Equals, ALT)}, "", ""},  // AutoSum runs: the editor starts with =SUM()
  };
  for (const Case& c : cases) {
    Window w;
    w.frame(c.keys);
    EXPECT_EQ(w.toast(), c.toast) << c.name;
    if (c.dialog.empty()) EXPECT_FALSE(w.app->dialog) << c.name;
    else EXPECT_EQ(w.app->dialog ? w.app->dialog->name : "", c.dialog) << c.name;
    EXPECT_FALSE(w.app->message_box) << c.name << ": " << (w.app->message_box ? w.app->message_box->text : "");
    w.expect_a_way_back(c.name);
    // The entry goes in, and Ctrl+S saves it.
    w.frame({press(Key::Enter)});
    EXPECT_TRUE(w.book().dirty()) << c.name;
    w.frame({press(Key::S, CTRL)});
    EXPECT_FALSE(w.book().dirty()) << c.name;
  }
}

// The column header's menu as a user reaches it: a right-click on the header, a click on the row.
TEST(UnavailableKeys, ColumnWidthFromTheHeaderMenuThenEscapeTypingAndSave) {
  Window w;
  const GridLayout& g = *grid_view_state(w.h->ctx()).frame_layout;
  const platform::Vec2 header{g.column_x(1) + float(g.column_width(1)) * g.scale / 2, g.cells.min.y - g.col_header_height / 2};
  w.frame({InputEvent::moved(header), InputEvent::button_event(header, platform::PointerButton::Secondary, true)});
  w.frame({InputEvent::button_event(header, platform::PointerButton::Secondary, false)});
  std::optional<platform::Rect> row;
  for (const platform::AccessNode& n : w.frame().accessibility)
    if (n.label == "Column Width\xE2\x80\xA6") row = n.rect;
  ASSERT_TRUE(row) << "no Column Width row in the header menu";
  const platform::Vec2 at = row->center();
  w.frame({InputEvent::moved(at), InputEvent::button_event(at, platform::PointerButton::Primary, true)});
  w.frame({InputEvent::button_event(at, platform::PointerButton::Primary, false)});
  w.frame();
  ASSERT_TRUE(w.app->dialog);
  EXPECT_EQ(w.app->dialog->name, "columnWidth");
  EXPECT_FALSE(w.app->message_box);
  w.expect_a_way_back("Column Width…");
  w.frame({press(Key::Enter)});
  EXPECT_TRUE(w.book().dirty());
  w.frame({press(Key::S, CTRL)});
  EXPECT_FALSE(w.book().dirty());
}

TEST(UnavailableKeys, HeaderMenuRowsThenEscapeAndTyping) {
  struct Case {
    std::string command;
    std::string toast;
    std::string dialog;
  };
  const std::vector<Case> cases = {
      {"ui:columnWidth", "", "columnWidth"},
      {"ui:rowHeight", "", "rowHeight"},
      {"data.sortAscending", "", ""},  // runs: one cell is sorted already
      {"data.group", "", ""},  // groups the menu's rows
  };
  for (const Case& c : cases) {
    Window w;
    run_header_menu_command(*w.app, w.h->ctx(), c.command);
    EXPECT_EQ(w.toast(), c.toast) << c.command;
    EXPECT_EQ(w.app->dialog ? w.app->dialog->name : "", c.dialog) << c.command;
    EXPECT_FALSE(w.app->message_box) << c.command;
    w.expect_a_way_back(c.command);
  }
}

// Every command a control can send, and every header menu row: afterwards the window still takes
// Escape and typing.
TEST(UnavailableKeys, EveryCommandLeavesAWayBack) {
  std::vector<std::string> ids;
  for (const engine::CommandSpec& row : engine::command_registry()) ids.emplace_back(row.id);
  for (const std::string& id : ids) {
    Window w;
    invoke_command(*w.app, id, Json::object());
    apply_ui_effects(*w.app);
    w.frame();
    EXPECT_EQ(w.app->message_box ? w.app->message_box->text.find("unknown command") : std::string::npos,
              std::string::npos)
        << id;
    w.expect_a_way_back(id);
  }
  for (bool rows : {true, false}) {
    Window probe;
    for (const MenuEntry& e : header_menu_entries(*probe.app, rows)) {
      if (e.command.empty()) continue;
      Window w;
      run_header_menu_command(*w.app, w.h->ctx(), e.command);
      w.frame();
      w.expect_a_way_back(std::string(e.label));
    }
  }
}

// Every key with every set of modifiers, one after the other in one window: whatever a chord or
// shortcut asks for, Escape and typing still reach the grid afterwards.
TEST(UnavailableKeys, EveryChordLeavesAWayBack) {
  Window w;
  const Modifiers sets[] = {Modifiers{}, CTRL, SHIFT, ALT, CTRL_SHIFT, CTRL_ALT, ALT_SHIFT, mods(true, true, true)};
  for (std::uint16_t k = std::uint16_t(Key::A); k < std::uint16_t(Key::Count); ++k) {
    const Key key = Key(k);
    if (key == Key::Escape) continue;
    for (const Modifiers& m : sets) {
      const std::string what = "key " + std::to_string(k) + (m.ctrl ? " ctrl" : "") + (m.shift ? " shift" : "") +
                               (m.alt ? " alt" : "");
      w.frame({press(key, m)});
      apply_ui_effects(*w.app);
      w.frame();
      w.expect_a_way_back(what);
      if (testing::Test::HasFatalFailure()) return;
      w.frame({press(Key::Escape)});
    }
  }
}

}  // namespace quorvel::ui::grid::unavailable_keys_test
