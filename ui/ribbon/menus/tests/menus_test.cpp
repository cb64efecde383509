// The menu bodies in the whole window on the headless harness, clicked like a user: what each row
// sends through the command road (recorded with its parameters), the dialogs it opens, the faces it
// remembers, and the rows that grey out or stay as they are.
#include <nlohmann/json.hpp>

#include "ui/dialogs/dialog_state.hpp"
#include "ui/ribbon/menus/menus.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/dispatch.hpp"
#include "model/sheet_access.hpp"
#include "model/color.hpp"
#include "model/workbook.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/grid/object_painter.hpp"
#include "ui/tests/support/stand_in_views.hpp"
#include "display/display_text.hpp"
#include "model/geometry.hpp"
#include "ui/local_ai/window.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::menus {
namespace {

using platform::InputEvent;
using platform::Key;
using platform::PointerButton;
using platform::Rect;
using platform::Vec2;

// The window with a menu body of the test's drawn in a pop-up, as a ribbon drop-down is.
class MenuTestApp : public UiApp {
 public:
  using UiApp::UiApp;
  std::function<void(UiApp&, widgets::Area&)> body;
  bool open_now = false;
  void frame_ui(platform::Context& ctx) override {
    UiApp::frame_ui(ctx);
    if (!body) return;
    platform::Response anchor;
    anchor.rect = Rect{{300, 200}, {300, 200}};
    widgets::menu_popup(ctx, platform::Id::fixed("menus_test.popup"), anchor, open_now, [&](widgets::Area& m) { body(*this, m); });
    open_now = false;
  }
};

struct MenuFixture {
  std::unique_ptr<MenuTestApp> app;
  std::unique_ptr<platform::Harness> h;
  std::vector<platform::AccessNode> nodes;
  std::string clipboard;

  explicit MenuFixture(bool with_book = true) {
    engine::Engine e;
    if (with_book) engine::open_blank_book(e);
    HostServices host;
    host.read_clipboard_text = [this] { return std::optional<std::string>(clipboard); };
    app = std::make_unique<MenuTestApp>(std::move(e), std::move(host));
    grid::install_grid_view(*app);
    ribbon::install_ribbon(*app);
    install_menus(*app);
    h = std::make_unique<platform::Harness>(*app, Vec2{1440, 900});
    app->clock = [this] { return h->now_ms(); };
    for (int i = 0; i < 3; ++i) frame();
    app->record_commands = true;
  }
  void frame(std::vector<InputEvent> events = {}) {
    const platform::HarnessFrame out = h->frame(std::move(events), 16);
    nodes.assign(out.accessibility.begin(), out.accessibility.end());
  }
  void open(std::function<void(UiApp&, widgets::Area&)> body) {
    app->body = std::move(body);
    app->open_now = true;
    frame();
    frame();
  }
  const platform::AccessNode* node(std::string_view label, std::string_view kind = "") const {
    // The last drawn: pop-ups come after the ribbon and the grid.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
      if (it->label == label && (kind.empty() || it->kind == kind)) return &*it;
    return nullptr;
  }
  bool shows(std::string_view label) const { return node(label) != nullptr; }
  void click_at(Vec2 p, PointerButton b = PointerButton::Primary) {
    frame({InputEvent::moved(p)});
    frame({InputEvent::button_event(p, b, true), InputEvent::button_event(p, b, false)});
    frame();
  }
  // Clicks the row of that label; false when no such row is drawn.
  bool click(std::string_view label) {
    const platform::AccessNode* n = node(label);
    if (!n) return false;
    click_at(n->rect.center());
    return true;
  }
  void hover(std::string_view label) {
    if (const platform::AccessNode* n = node(label)) {
      frame({InputEvent::moved(n->rect.center())});
      frame();
    }
  }
  void key(Key k) { frame({InputEvent::key_event(k, true), InputEvent::key_event(k, false)}); }
  const std::pair<std::string, Json>* last_sent() const {
    return app->sent_commands.empty() ? nullptr : &app->sent_commands.back();
  }
  engine::OpenWorkbook& book() { return *app->engine.active_book(); }
  const model::Sheet& sheet() { return *book().model->sheets[book().model->active_sheet]; }
  bool run(std::string_view id, Json params = Json::object()) { return bool(execute_command(*app, id, std::move(params))); }
  Vec2 cell_centre(std::uint32_t r, std::uint32_t c) {
    return grid::grid_view_state(h->ctx()).frame_layout->cell_rect(r, c).center();
  }
  const model::Style& style(std::uint32_t r, std::uint32_t c) {
    return model::style_by_id(*book().model->styles, model::effective_style_id(sheet(), r, c));
  }
  void select(std::string_view range) { ASSERT_TRUE(run("selection.set", Json{{"range", std::string(range)}})); }
};

// Draws the body once for a UI object without any workbook, clicking every row; "{n} enabled" or
// "{n} grey" by the rows drawn, and nothing may be sent (the rows are only counted without `click`).
std::string bare_rows(const std::function<void(UiApp&, widgets::Area&)>& body, bool click = true) {
  UiApp app(engine::Engine{}, HostServices{});
  app.record_commands = true;
  std::vector<Vec2> rows;
  platform::LambdaApp shell{[&](platform::Context& ctx) {
    widgets::Area area(ctx, platform::Id::fixed("bare"), {{100, 100}, {700, 800}});
    body(app, area);
  }};
  platform::Harness h(shell, Vec2{800, 900});
  const platform::HarnessFrame out = h.frame();
  std::size_t enabled = 0, grey = 0;
  for (const platform::AccessNode& n : out.accessibility) {
    enabled += n.kind == "menu_item";
    grey += n.kind == "menu_item_disabled";
    rows.push_back(n.rect.center());
  }
  for (Vec2 p : rows) {
    if (!click) break;
    h.frame({InputEvent::moved(p)});
    h.frame({InputEvent::button_event(p, PointerButton::Primary, true), InputEvent::button_event(p, PointerButton::Primary, false)});
  }
  if (!app.sent_commands.empty()) return "sent " + app.sent_commands.front().first;
  return std::to_string(grey ? grey : enabled) + (grey ? " grey" : " enabled");
}

platform::Modifiers shift_only() {
  platform::Modifiers m;
  m.shift = true;
  return m;
}

// A row's click, and what must have left: a command with its parameters, or a dialog with its arguments.
struct Sent {
  std::string_view label;
  std::string_view command;  // empty: a dialog opens instead
  Json params;
  std::string_view dialog = {};
};

void expect_rows(MenuFixture& f, const std::function<void(UiApp&, widgets::Area&)>& body, const std::vector<Sent>& cases) {
  for (const Sent& c : cases) {
    f.app->sent_commands.clear();
    f.app->dialog.reset();
    f.app->message_box.reset();
    f.open(body);
    ASSERT_TRUE(f.shows(c.label)) << c.label << " is not drawn";
    // A dialog the row opens may carry the row's label as its title: the row is looked for by kind.
    const std::string kind = f.node(c.label)->kind;
    ASSERT_TRUE(f.click(c.label)) << c.label << " is not drawn";
    if (c.dialog.empty()) {
      ASSERT_FALSE(f.app->sent_commands.empty()) << c.label << " sent nothing";
      EXPECT_EQ(f.app->sent_commands.front().first, c.command) << c.label;
      EXPECT_EQ(f.app->sent_commands.front().second, c.params) << c.label;
    } else {
      ASSERT_TRUE(f.app->dialog) << c.label << " opened no dialog";
      EXPECT_EQ(f.app->dialog->name, c.dialog) << c.label;
      EXPECT_EQ(opening_args(*f.app->dialog), c.params) << c.label;
      EXPECT_TRUE(f.app->sent_commands.empty()) << c.label;
    }
    EXPECT_FALSE(f.node(c.label, kind)) << c.label << ": the menu stays open after the click";
  }
  f.app->body = nullptr;
  f.app->dialog.reset();
  f.app->message_box.reset();
  f.frame();
}

// ---- Clipboard ----

TEST(ClipboardMenus, PasteDropDownRowsSendThePasteCommands) {
  MenuFixture f;
  ASSERT_TRUE(f.run("cell.set", Json{{"cell", "A1"}, {"input", "5"}}));
  ASSERT_TRUE(f.run("edit.copy"));
  f.clipboard = f.app->engine.clipboard->text;
  f.select("C3");
  expect_rows(f, paste_menu,
              {{"Paste Values", "edit.pasteSpecial", Json{{"what", "values"}}},
               {"Paste Formulas", "edit.pasteSpecial", Json{{"what", "formulas"}}},
               {"Paste Formatting", "edit.pasteSpecial", Json{{"what", "formats"}}},
               {"Transpose", "edit.pasteSpecial", Json{{"what", "all"}, {"transpose", true}}},
               {"Paste Link", "edit.pasteSpecial", Json{{"what", "all"}, {"link", true}}},
               {"Paste Special\xE2\x80\xA6", "", Json::object(), "pasteSpecial"}});
  // "Paste" is the Paste action: the clipboard's own text goes in as a paste.
  f.clipboard = "7";
  f.app->sent_commands.clear();
  f.open(paste_menu);
  ASSERT_TRUE(f.click("Paste"));
  ASSERT_FALSE(f.app->sent_commands.empty());
  EXPECT_EQ(f.app->sent_commands.back().first, "edit.paste");
  EXPECT_EQ(f.app->sent_commands.back().second.value("text", ""), "7");
}

TEST(ClipboardMenus, PasteOptionsAlwaysSendWhatAndTransposeAndGreyWithoutABook) {
  MenuFixture f;
  ASSERT_EQ(paste_options().size(), 12u);
  bool acted = false;
  auto body = [&](UiApp& app, widgets::Area& a) { paste_options_menu(app, acted, a); };
  std::vector<Sent> cases;
  for (const PasteOption& o : paste_options())
    if (o.label != "Formulas only")  // sends what "Match destination formatting" sends
      cases.push_back({o.label, "edit.pasteSpecial", Json{{"what", std::string(o.what)}, {"transpose", o.transpose}}});
  expect_rows(f, body, cases);
  EXPECT_TRUE(acted);

  // Spanish: the twelve stay English.
  f.app->ui_state.language = Language::Spanish;
  f.open(body);
  EXPECT_TRUE(f.shows("Values only"));
  f.app->body = nullptr;
  f.frame();

  // With no workbook (the window opens a blank one each frame, so the body is drawn on its own).
  EXPECT_EQ(bare_rows([&](UiApp& app, widgets::Area& a) {
              acted = false;
              paste_options_menu(app, acted, a);
            }),
            "12 grey");
  EXPECT_EQ(bare_rows(paste_menu, false), "7 enabled");
}

// ---- The shortcut menu over cells ----

TEST(CellMenu, TheInsertCopiedRowFollowsTheClipboard) {
  MenuFixture f;
  auto row_label = [&]() -> std::string {
    const std::optional<CellMenuRow> r = insert_copied_row(*f.app);
    return r ? std::string(r->label) + " " + std::string(r->target) : "none";
  };
  struct Case {
    std::string_view range, command, expected;
  } cases[] = {
      {"B2:C3", "edit.copy", "Insert Copied Cells\xE2\x80\xA6 ui:insertPaste"},
      {"B:D", "edit.copy", "Insert Copied Cells home.insertCopiedCells"},
      {"2:5", "edit.copy", "Insert Copied Cells home.insertCopiedCells"},
      {"A1:XFD1048576", "edit.copy", "Insert Copied Cells\xE2\x80\xA6 ui:insertPaste"},
      {"2:5", "edit.cut", "Insert Cut Cells home.insertCopiedCells"},
      {"B2:C3", "edit.cut", "none"},
  };
  EXPECT_EQ(row_label(), "none");
  for (const Case& c : cases) {
    f.select(c.range);
    ASSERT_TRUE(f.run(c.command)) << c.range;
    EXPECT_EQ(row_label(), c.expected) << c.command << " " << c.range;
  }
  // Rows cut in another open workbook are a copy here.
  f.select("2:5");
  ASSERT_TRUE(f.run("edit.cut"));
  ASSERT_TRUE(f.run("file.new"));
  EXPECT_EQ(row_label(), "Insert Copied Cells home.insertCopiedCells");
}

TEST(CellMenu, ARightClickOpensTheMenuAndItsRowsAct) {
  MenuFixture f;
  ASSERT_TRUE(f.run("cell.set", Json{{"cell", "C4"}, {"input", "1234.5"}}));
  f.select("C4");
  ASSERT_TRUE(f.run("home.numberFormat", Json{{"code", "#,##0.00"}}));
  f.frame();
  const Vec2 c4 = f.cell_centre(3, 2);
  auto open_menu = [&] {
    f.click_at(c4, PointerButton::Secondary);
    ASSERT_TRUE(f.app->context_menu_request);
  };
  open_menu();
  for (std::string_view label : {"Ask local AI", "Cut", "Copy", "Paste", "Paste options", "Formatting", "Editing",
                                 "Insert\xE2\x80\xA6", "Delete\xE2\x80\xA6", "Clear Contents", "Link\xE2\x80\xA6"})
    EXPECT_TRUE(f.shows(label)) << label;
  EXPECT_FALSE(f.shows("Insert Copied Cells\xE2\x80\xA6"));
  EXPECT_GE(f.node("Cut")->rect.width(), 190);

  // "Ask local AI" opens the local AI window on the selection, from the menu, and closes the menu.
  ASSERT_TRUE(f.click("Ask local AI"));
  EXPECT_FALSE(f.app->context_menu_request);
  EXPECT_TRUE(f.app->local_ai.open);
  EXPECT_TRUE(f.app->local_ai.from_context_menu);
  EXPECT_FALSE(f.app->toast);
  f.app->local_ai.open = false;
  open_menu();

  // The filter row sends the text the cell shows, and nothing before it.
  f.app->sent_commands.clear();
  ASSERT_TRUE(f.click("Filter by Selected Cell's Value"));
  EXPECT_FALSE(f.app->context_menu_request);
  ASSERT_EQ(f.app->sent_commands.size(), 1u);
  EXPECT_EQ(f.app->sent_commands[0].first, "data.filterBy");
  EXPECT_EQ(f.app->sent_commands[0].second, (Json{{"column", "C"}, {"values", Json::array({"1,234.50"})}}));
  // The command switches an AutoFilter on by itself, and the row of the shown value stays in view.
  ASSERT_TRUE(f.sheet().autofilter);
  EXPECT_FALSE(f.app->toast && f.app->toast->text.find("isn't available yet") != std::string::npos);

  struct DialogCase {
    std::string_view label, dialog;
    Json args;
  } dialogs[] = {
      {"New Comment", "comment", Json{{"threaded", true}}},
      {"New Note", "note", Json{{"threaded", false}}},  // the dialog host names the unthreaded form
      {"Insert\xE2\x80\xA6", "insertCells", Json::object()},
      {"Format Cells\xE2\x80\xA6", "formatCells", Json::object()},
      {"Define Name\xE2\x80\xA6", "defineName", Json::object()},
  };
  for (const DialogCase& d : dialogs) {
    f.app->dialog.reset();
    open_menu();
    ASSERT_TRUE(f.click(d.label)) << d.label;
    ASSERT_TRUE(f.app->dialog) << d.label;
    EXPECT_EQ(f.app->dialog->name, d.dialog);
    EXPECT_EQ(opening_args(*f.app->dialog), d.args);
    EXPECT_FALSE(f.app->context_menu_request);
  }
  f.app->dialog.reset();

  // Escape and a click outside close it with nothing sent.
  f.app->sent_commands.clear();
  open_menu();
  f.key(Key::Escape);
  f.frame();
  EXPECT_FALSE(f.app->context_menu_request);
  open_menu();
  f.click_at({1300, 850});
  EXPECT_FALSE(f.app->context_menu_request);
  EXPECT_TRUE(f.app->sent_commands.empty());

  // From the keyboard: Shift+F10 opens it at the active cell, the arrows walk its rows, Enter runs one.
  f.app->context_menu_request.reset();
  f.frame();
  f.frame({InputEvent::key_event(Key::F10, true, shift_only()), InputEvent::key_event(Key::F10, false, shift_only())});
  f.frame();
  ASSERT_TRUE(f.app->context_menu_request);
  f.app->sent_commands.clear();
  for (int i = 0; i < 3; ++i) f.key(Key::ArrowDown);  // Ask local AI, Cut, Copy
  f.frame();
  ASSERT_TRUE(f.node("Copy") && f.node("Copy")->id == *f.h->ctx().focused()) << "the focus is not on Copy";
  f.key(Key::Enter);
  f.frame();
  EXPECT_FALSE(f.app->context_menu_request);
  ASSERT_FALSE(f.app->sent_commands.empty());
  EXPECT_EQ(f.app->sent_commands.back().first, "edit.copy");

  // A copied block adds "Insert Copied Cells…", which opens insertPaste.
  f.select("B2:C3");
  ASSERT_TRUE(f.run("edit.copy"));
  open_menu();
  ASSERT_TRUE(f.click("Insert Copied Cells\xE2\x80\xA6"));
  ASSERT_TRUE(f.app->dialog);
  EXPECT_EQ(f.app->dialog->name, "insertPaste");
}

// Opened from the shortcut menu, by the mouse or by Shift+F10 and Enter, the local AI window has the
// keys as it has from the status bar: typed while its capture runs or after, nothing reaches the cell
// under it, the question box takes the typing once the capture is in, and Escape closes the window.
TEST(CellMenu, AskLocalAiFromTheMenuTakesTheKeysAndEscapeClosesIt) {
  for (const bool by_keys : {false, true}) {
    SCOPED_TRACE(by_keys ? "Shift+F10" : "right-click");
    MenuFixture f;
    local_ai::install_local_ai_window(*f.app);
    ASSERT_TRUE(f.run("cell.set", Json{{"cell", "A1"}, {"input", "Header"}}));
    f.select("A1");
    f.frame();
    if (by_keys) {
      f.frame({InputEvent::key_event(Key::F10, true, shift_only()), InputEvent::key_event(Key::F10, false, shift_only())});
      f.frame();
      ASSERT_TRUE(f.app->context_menu_request);
      f.key(Key::ArrowDown);
      f.key(Key::Enter);
    } else {
      f.click_at(f.cell_centre(0, 0), PointerButton::Secondary);
      ASSERT_TRUE(f.app->context_menu_request);
      ASSERT_TRUE(f.click("Ask local AI"));
    }
    auto& p = f.app->local_ai;
    ASSERT_TRUE(p.open);
    EXPECT_FALSE(f.app->context_menu_request);
    // At once, while the capture may still run: the keys stay out of the grid.
    f.frame({InputEvent::text_event("q")});
    f.key(Key::Enter);
    for (int i = 0; i < 1000 && !quorvel::local_ai::panel_idle(p); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      f.frame();
    }
    f.frame();
    f.frame({InputEvent::text_event("Sum it up")});
    f.frame();
    EXPECT_EQ(p.question_text.substr(p.question_text.size() - 9), "Sum it up");
    EXPECT_FALSE(f.app->cell_editor);
    f.key(Key::Enter);
    f.frame();
    EXPECT_FALSE(f.app->cell_editor);
    EXPECT_EQ(f.book().active_cell, (core::CellRef{0, 0})) << "Enter moved the cell cursor behind the window";
    const core::Value a1 = model::value_at(f.sheet(), 0, 0);
    ASSERT_TRUE(a1.is_text());
    EXPECT_EQ(*a1.shared_text(), "Header");
    EXPECT_TRUE(model::value_at(f.sheet(), 1, 0).is_empty());
    f.key(Key::Escape);
    f.frame();
    EXPECT_FALSE(p.open);
    // The grid has the keys again.
    f.frame({InputEvent::text_event("7")});
    f.frame();
    EXPECT_TRUE(f.app->cell_editor);
  }
}

// A line chart placed over its own data, the active cell E8 hidden under it, and clicked on its title.
struct ChartOverCells : MenuFixture {
  ChartOverCells() {
    for (int row = 8; row <= 33; ++row)
      EXPECT_TRUE(run("cell.set", Json{{"cell", "E" + std::to_string(row)}, {"input", std::to_string(1000 - row)}}));
    select("E8:E33");
    EXPECT_TRUE(run("insert.chart", Json{{"range", "E8:E33"}, {"type", "line"}, {"at", "E8"}}));
    select("E8");
    app->selected_object.reset();
    test_support::draw_every_view(*app, ViewKind::TaskPane);  // the Format Chart pane's request is kept
    frame();
  }
  platform::Rect chart_rect() {
    return grid::object_rect(*grid::grid_view_state(h->ctx()).frame_layout, sheet().charts[0].anchor);
  }
  Vec2 title() { return {chart_rect().center().x, chart_rect().min.y + 14}; }
  std::string e8() { return display::shown_text(*book().model, sheet(), 7, 4); }
  double chart_x() { return model::column_offset(sheet(), sheet().charts[0].anchor.cell.col) + sheet().charts[0].anchor.dx; }
  double chart_y() { return model::row_offset(sheet(), sheet().charts[0].anchor.cell.row) + sheet().charts[0].anchor.dy; }
};

// With a chart selected no key reaches the cell behind it: typing, Enter, a paste and the keys that
// would move the cell cursor leave every cell as it was; Enter and F2 open the chart's own editing
// (its Format Chart pane, as a double click does), the arrows move it a unit, Delete deletes it and
// Escape lets go of it, after which the cells have the keys again.
TEST(SelectedObject, KeysNeverReachTheCellBehindIt) {
  for (const bool double_click : {false, true}) {
    SCOPED_TRACE(double_click ? "double click" : "click");
    ChartOverCells f;
    ASSERT_EQ(f.sheet().charts.size(), 1u);
    ASSERT_EQ(f.e8(), "992");
    f.click_at(f.title());
    if (double_click) f.frame({InputEvent::button_event(f.title(), PointerButton::Primary, true),
                               InputEvent::button_event(f.title(), PointerButton::Primary, false)});
    f.frame();
    ASSERT_TRUE(f.app->selected_object);
    EXPECT_EQ(f.app->selected_object->kind, "chart");
    f.app->task_pane.clear();
    f.frame();
    f.frame({InputEvent::text_event("Loan balance")});
    f.frame();
    f.key(Key::Enter);
    f.frame();
    EXPECT_FALSE(f.app->cell_editor);
    EXPECT_EQ(f.app->task_pane, "formatChart");
    f.app->task_pane.clear();
    f.frame();
    InputEvent paste;
    paste.kind = platform::EventKind::Paste;
    paste.text = "pasted";
    f.frame({paste});
    for (const Key k : {Key::Tab, Key::Home, Key::PageDown, Key::Space, Key::F2}) f.key(k);
    f.frame();
    EXPECT_FALSE(f.app->cell_editor);
    EXPECT_EQ(f.e8(), "992");
    EXPECT_EQ(f.sheet().charts[0].series.at(0).values, "Sheet1!$E$8:$E$33");
    EXPECT_EQ(f.book().active_cell, (core::CellRef{7, 4}));
    ASSERT_EQ(f.book().selection.size(), 1u);
    EXPECT_EQ(core::range_ref_to_a1(f.book().selection[0]), "E8");
    f.app->task_pane.clear();
    f.frame();

    const double x = f.chart_x(), y = f.chart_y();
    f.key(Key::ArrowRight);
    f.key(Key::ArrowRight);
    f.key(Key::ArrowDown);
    EXPECT_DOUBLE_EQ(f.chart_x(), x + 2);
    EXPECT_DOUBLE_EQ(f.chart_y(), y + 1);
    EXPECT_EQ(f.book().active_cell, (core::CellRef{7, 4}));

    f.key(Key::Escape);
    f.frame();
    EXPECT_FALSE(f.app->selected_object);
    ASSERT_EQ(f.sheet().charts.size(), 1u);
    f.click_at(f.title());
    ASSERT_TRUE(f.app->selected_object);
    f.key(Key::Delete);
    f.frame();
    EXPECT_TRUE(f.sheet().charts.empty());
    EXPECT_FALSE(f.app->selected_object);
    EXPECT_EQ(f.e8(), "992");
    // Nothing is selected now: the cell has the keys again.
    f.frame({InputEvent::text_event("7")});
    f.frame();
    EXPECT_TRUE(f.app->cell_editor);
  }
}

// A right-click on a chart, or Shift+F10 while it is selected, opens the object's menu, whose rows act
// on the chart; the cells' rows, which would act on the hidden cells, are not in it.
TEST(SelectedObject, TheShortcutMenuOfAChartActsOnTheChart) {
  ChartOverCells f;
  f.click_at(f.title(), PointerButton::Secondary);
  ASSERT_TRUE(f.app->context_menu_request);
  ASSERT_TRUE(f.app->selected_object);
  for (std::string_view label : {"Ask local AI", "Chart Title\xE2\x80\xA6", "Select Data\xE2\x80\xA6",
                                 "Format Chart Area\xE2\x80\xA6", "Delete"})
    EXPECT_TRUE(f.shows(label)) << label;
  for (std::string_view label : {"Clear Contents", "Insert\xE2\x80\xA6", "Paste options", "Sort A to Z", "New Note"})
    EXPECT_FALSE(f.shows(label)) << label;
  ASSERT_TRUE(f.click("Chart Title\xE2\x80\xA6"));
  EXPECT_FALSE(f.app->context_menu_request);
  ASSERT_TRUE(f.app->dialog);
  EXPECT_EQ(f.app->dialog->name, "chartTitle");
  EXPECT_EQ(opening_args(*f.app->dialog), (Json{{"chart", f.sheet().charts[0].id}}));
  f.app->dialog.reset();
  f.frame();

  // From the keyboard, and its Delete.
  f.frame({InputEvent::key_event(Key::F10, true, shift_only()), InputEvent::key_event(Key::F10, false, shift_only())});
  f.frame();
  ASSERT_TRUE(f.app->context_menu_request);
  EXPECT_TRUE(f.shows("Format Chart Area\xE2\x80\xA6"));
  EXPECT_FALSE(f.shows("Clear Contents"));
  ASSERT_TRUE(f.click("Delete"));
  EXPECT_TRUE(f.sheet().charts.empty());
  EXPECT_EQ(f.e8(), "992");
  // Over the cells again, the cells' menu.
  f.click_at(f.cell_centre(7, 4), PointerButton::Secondary);
  EXPECT_TRUE(f.shows("Clear Contents"));
}

// A slicer's shortcut menu holds Delete Slicer, which removes it and leaves the table's cells as
// they were; the cells' rows are not in it.
TEST(SelectedObject, TheShortcutMenuOfASlicerDeletesIt) {
  MenuFixture f;
  for (const auto& [cell, input] : {std::pair{"A1", "Region"}, {"A2", "East"}, {"A3", "West"}})
    ASSERT_TRUE(f.run("cell.set", Json{{"cell", cell}, {"input", input}}));
  ASSERT_TRUE(f.run("insert.table", Json{{"range", "A1:A3"}}));
  ASSERT_TRUE(f.run("insert.slicer", Json{{"column", "Region"}, {"at", "D2"}, {"width", 150}, {"height", 180}}));
  f.frame();
  f.frame();
  ASSERT_EQ(f.sheet().slicers.size(), 1u);
  const platform::Rect r = grid::object_rect(*grid::grid_view_state(f.h->ctx()).frame_layout, f.sheet().slicers[0].anchor);
  f.click_at({r.center().x, r.min.y + 8}, PointerButton::Secondary);
  ASSERT_TRUE(f.app->context_menu_request);
  ASSERT_TRUE(f.app->selected_object);
  EXPECT_EQ(f.app->selected_object->kind, "slicer");
  EXPECT_TRUE(f.shows("Delete Slicer"));
  EXPECT_FALSE(f.shows("Clear Contents"));
  ASSERT_TRUE(f.click("Delete Slicer"));
  EXPECT_TRUE(f.sheet().slicers.empty());
  EXPECT_FALSE(f.app->selected_object);
  EXPECT_EQ(display::shown_text(*f.book().model, f.sheet(), 1, 0), "East");
}

TEST(CellMenu, TheFilterRowOnATableAndInASecondWorkbookSendsOnlyTheFilter) {
  MenuFixture f;
  for (const char* cell : {"A1", "B1"}) ASSERT_TRUE(f.run("cell.set", Json{{"cell", cell}, {"input", "Head"}}));
  ASSERT_TRUE(f.run("cell.set", Json{{"cell", "B3"}, {"input", "Pears"}}));
  ASSERT_TRUE(f.run("insert.table", Json{{"range", "A1:B5"}}));
  ASSERT_EQ(f.sheet().tables.size(), 1u);
  f.frame();
  auto filter_from = [&](std::uint32_t row, std::uint32_t col) {
    f.click_at(f.cell_centre(row, col), PointerButton::Secondary);
    EXPECT_TRUE(f.app->context_menu_request);
    f.app->sent_commands.clear();
    EXPECT_TRUE(f.click("Filter by Selected Cell's Value"));
    return f.app->sent_commands;
  };
  const auto on_table = filter_from(2, 1);
  ASSERT_EQ(on_table.size(), 1u);
  EXPECT_EQ(on_table[0], (std::pair<std::string, Json>{"data.filterBy", Json{{"column", "B"}, {"values", Json::array({"Pears"})}}}));
  EXPECT_TRUE(f.sheet().tables[0].filter_button);  // the table's buttons stay

  // A second workbook: its own active cell and shown text.
  ASSERT_TRUE(f.run("file.new"));
  ASSERT_TRUE(f.run("cell.set", Json{{"cell", "D2"}, {"input", "0.5"}}));
  f.select("D2");
  ASSERT_TRUE(f.run("home.percent"));
  f.frame();
  const auto second = filter_from(1, 3);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].second, (Json{{"column", "D"}, {"values", Json::array({"50%"})}}));
}

TEST(CellMenu, SubMenuRowsRunTheirCommandsAndGreyWhenTheCheckSaysNo) {
  MenuFixture f;
  f.click_at(f.cell_centre(1, 1), PointerButton::Secondary);
  ASSERT_TRUE(f.app->context_menu_request);
  f.hover("Editing");
  // Nothing to redo: the row is grey and a click on it sends nothing.
  ASSERT_TRUE(f.node("Redo", "menu_item_disabled"));
  ASSERT_TRUE(f.node("Fill down", "menu_item"));
  ASSERT_TRUE(f.click("Fill down"));
  ASSERT_FALSE(f.app->sent_commands.empty());
  EXPECT_EQ(f.app->sent_commands.back().first, "edit.fillDown");
  EXPECT_FALSE(f.app->context_menu_request);
  EXPECT_FALSE(f.shows("Fill down"));

  f.click_at(f.cell_centre(1, 1), PointerButton::Secondary);
  f.hover("Formatting");
  ASSERT_TRUE(f.click("Bold"));
  EXPECT_EQ(f.app->sent_commands.back().first, "home.bold");
  EXPECT_TRUE(f.style(1, 1).font.bold);
}

// ---- Font, colour and border menus ----

TEST(ColorMenus, BordersRememberThePresetAndMoreBordersOpensTheBorderTab) {
  MenuFixture f;
  ASSERT_EQ(border_presets().size(), 14u);
  expect_rows(f, borders_menu,
              {{"Thick Outside Borders", "home.borders", Json{{"preset", "thickOutside"}}},
               {"More Borders\xE2\x80\xA6", "", Json{{"tab", "Border"}}, "formatCells"}});
  EXPECT_EQ(f.app->last_borders, "thickOutside");
  EXPECT_EQ(f.style(0, 0).borders.top.style, model::BorderStyle::Thick);
  // The preview rows are at least 254 x 26.
  f.open(borders_menu);
  ASSERT_TRUE(f.node("All Borders"));
  EXPECT_GE(f.node("All Borders")->rect.width(), 254);
  EXPECT_GE(f.node("All Borders")->rect.height(), 26);
}

TEST(ColorMenus, TopButtonsSendTheirWordAndLeaveTheFaces) {
  MenuFixture f;
  expect_rows(f, font_color_menu, {{"Automatic", "home.fontColor", Json{{"color", "auto"}}}});
  expect_rows(f, fill_color_menu, {{"No Fill", "home.fillColor", Json{{"color", "none"}}}});
  EXPECT_EQ(f.app->last_font_color, "#C00000");
  EXPECT_EQ(f.app->last_fill_color, "#FFFF00");
  expect_rows(f, [](UiApp& app, widgets::Area& a) { tab_color_menu(app, 0, a); },
              {{"No Color", "sheet.tabColor", Json{{"sheet", 0}, {"color", "none"}}}});
  const std::array<std::uint32_t, 12> theme = workbook_theme_colors(*f.app);
  expect_rows(f, [&](UiApp& app, widgets::Area& a) { series_color_menu(theme, app, 3, 1, a); },
              {{"Automatic", "chart.formatSelection", Json{{"chart", 3}, {"series", 1}, {"color", nullptr}}}});
}

TEST(ColorMenus, AThemeSwatchSendsItsTintedColourAndBecomesTheFace) {
  MenuFixture f;
  f.open(fill_color_menu);
  ASSERT_TRUE(f.node("No Fill"));
  // The theme grid starts under the top button and its heading: 16 x 14 swatches, 2 apart.
  const Rect top = f.node("No Fill")->rect;
  const float grid_top = top.max.y + 18;
  const Vec2 accent1_row1{top.min.x + 4 * 18 + 8, grid_top + 1 * 16 + 7};
  f.click_at(accent1_row1);
  ASSERT_FALSE(f.app->sent_commands.empty());
  EXPECT_EQ(f.app->sent_commands.back().second, (Json{{"color", "#C1E5F5"}}));
  EXPECT_EQ(f.app->last_fill_color, "#C1E5F5");
  EXPECT_FALSE(f.shows("No Fill"));
  f.app->body = nullptr;
  f.frame();
}

// ---- Alignment, number format and cells ----

TEST(FormatMenus, RowsCarryTheirParametersAndTheCommandsDoWhatTheySay) {
  MenuFixture f;
  auto rows_body = [](std::span<const ribbon::MenuItem> (*rows)()) {
    return [rows](UiApp& app, widgets::Area& a) { (void)ribbon::show_menu_items(app, a, rows()); };
  };
  expect_rows(f, rows_body(orientation_rows),
              {{"Horizontal", "home.orientation", Json{{"angle", 0}}},
               {"Vertical Text", "home.orientation", Json{{"angle", "vertical"}}},
               {"Format Cell Alignment\xE2\x80\xA6", "", Json{{"tab", "Alignment"}}, "formatCells"}});
  EXPECT_TRUE(orientation_rows()[5].argument["angle"].is_number());
  EXPECT_EQ(f.style(0, 0).align.rotation, 255);

  // The euro code has a space before each "*", the pound and yen codes none.
  const std::string euro = accounting_rows()[2].argument["code"], pound = accounting_rows()[1].argument["code"],
                    yen = accounting_rows()[3].argument["code"];
  EXPECT_NE(euro.find("[$\xE2\x82\xAC-x-euro2] *"), std::string::npos);
  EXPECT_EQ(pound.find("] *"), std::string::npos);
  EXPECT_EQ(yen.find("] *"), std::string::npos);
  expect_rows(f, rows_body(accounting_rows),
              {{"More Accounting Formats\xE2\x80\xA6", "", Json{{"tab", "Number"}}, "formatCells"}});

  std::size_t rows = 0;
  for (const ribbon::MenuItem& r : cells_format_rows()) rows += r.label != "-";
  EXPECT_EQ(rows, 16u);
  // "Unhide Sheet…" with no sheet hidden: the engine's answer, shown.
  f.open(rows_body(cells_format_rows));
  ASSERT_TRUE(f.click("Unhide Sheet\xE2\x80\xA6"));
  EXPECT_EQ(f.app->sent_commands.back().first, "sheet.unhide");
  ASSERT_TRUE(f.app->message_box);
  EXPECT_EQ(f.app->message_box->text, "No sheets are hidden.");
  f.app->message_box.reset();
  f.app->body = nullptr;
  f.frame();
}

// ---- Conditional formatting ----

TEST(ConditionalFormatMenus, TheDropDownOpensItsDialogsAndSubMenus) {
  MenuFixture f;
  f.app->ui_state.language = Language::Spanish;
  f.open(conditional_format_menu);
  for (std::string_view label : {"Highlight Cells Rules", "Top/Bottom Rules", "Data Bars", "Color Scales", "Icon Sets",
                                 "New Rule\xE2\x80\xA6", "Clear Rules", "Manage Rules\xE2\x80\xA6"})
    EXPECT_TRUE(f.shows(label)) << label;
  // "Clear Rules" opens its sub-menu and clears nothing.
  ASSERT_TRUE(f.click("Clear Rules"));
  EXPECT_TRUE(f.app->sent_commands.empty());
  EXPECT_TRUE(f.shows("Manage Rules\xE2\x80\xA6"));
  f.app->body = nullptr;
  f.frame();
  f.app->ui_state.language = Language::English;
  expect_rows(f, conditional_format_menu,
              {{"New Rule\xE2\x80\xA6", "", Json{{"type", "expression"}, {"title", "New Formatting Rule"}}, "cfQuick"},
               {"Manage Rules\xE2\x80\xA6", "", Json::object(), "manageRules"}});
}

TEST(ConditionalFormatMenus, SubMenuRowsSendTheirRules) {
  MenuFixture f;
  auto rule = [](Json r) { return Json{{"rule", std::move(r)}}; };
  auto rows_body = [](std::span<const ribbon::MenuItem> (*rows)()) {
    return [rows](UiApp& app, widgets::Area& a) { (void)ribbon::show_menu_items(app, a, rows()); };
  };
  expect_rows(f, highlight_cells_rules_menu,
              {{"Greater Than\xE2\x80\xA6", "", Json{{"type", "cellIs"}, {"operator", "greater"}, {"title", "Greater Than\xE2\x80\xA6"}}, "cfQuick"},
               {"Between\xE2\x80\xA6", "", Json{{"type", "cellIs"}, {"operator", "between"}, {"title", "Between\xE2\x80\xA6"}}, "cfQuick"},
               {"Text that Contains\xE2\x80\xA6", "", Json{{"type", "containsText"}, {"title", "Text that Contains"}}, "cfQuick"},
               {"A Date Occurring\xE2\x80\xA6", "", Json{{"type", "timePeriod"}, {"title", "A Date Occurring"}}, "cfQuick"},
               {"Duplicate Values\xE2\x80\xA6", "home.conditionalFormat", rule(Json{{"type", "duplicate"}})}});
  expect_rows(f, rows_body(top_bottom_rows),
              {{"Top 10 Items", "home.conditionalFormat", rule(Json{{"type", "top10"}, {"rank", 10}})},
               {"Bottom 10%", "home.conditionalFormat", rule(Json{{"type", "top10"}, {"rank", 10}, {"bottom", true}, {"percent", true}})},
               {"Above Average", "home.conditionalFormat", rule(Json{{"type", "aboveAverage"}})},
               {"Below Average", "home.conditionalFormat", rule(Json{{"type", "aboveAverage"}, {"below", true}})}});
  EXPECT_TRUE(top_bottom_rows()[0].argument["rule"]["rank"].is_number_integer());
  expect_rows(f, data_bars_menu,
              {{"Blue", "home.conditionalFormat", rule(Json{{"type", "dataBar"}, {"color", "#638EC6"}})},
               {"Purple", "home.conditionalFormat", rule(Json{{"type", "dataBar"}, {"color", "#D6007B"}})}});
  expect_rows(f, color_scales_menu,
              {{"Green - Yellow - Red", "home.conditionalFormat",
                rule(Json{{"type", "colorScale"}, {"colors", Json::array({"#63BE7B", "#FFEB84", "#F8696B"})}})},
               {"White - Red", "home.conditionalFormat",
                rule(Json{{"type", "colorScale"}, {"colors", Json::array({"#FCFCFF", "#F8696B"})}})}});
  expect_rows(f, icon_sets_menu,
              {{"3 Traffic Lights", "home.conditionalFormat", rule(Json{{"type", "iconSet"}, {"set", "3TrafficLights1"}})},
               {"4 Ratings", "home.conditionalFormat", rule(Json{{"type", "iconSet"}, {"set", "4Rating"}})}});
  expect_rows(f, rows_body(clear_rules_rows),
              {{"Clear Rules from Selected Cells", "home.clearRules", Json::object()},
               {"Clear Rules from Entire Sheet", "home.clearRules", Json{{"sheet", true}}}});
}

// The texts a frame shows: drawn and not clipped away.
std::vector<std::string> shown_texts(const platform::HarnessFrame& f) {
  std::vector<std::string> out;
  for (const platform::Shape& s : f.shapes.shapes())
    if (s.kind == platform::ShapeKind::Text && s.galley && !s.rect.intersect(s.clip).empty()) out.push_back(s.galley->text);
  return out;
}

// The window's driver draws a frame for each event and then only while one is asked for. The frame
// it leaves on screen once idle must be the one a fresh frame would draw: a sub-menu opened for the
// first time whole (not its first row alone), and no sub-menu left over from the row pointed at before.
TEST(ConditionalFormatMenus, ASubMenuIsDrawnWholeInTheFramesAfterItOpens) {
  MenuFixture f;
  f.open(conditional_format_menu);
  const auto settle = [&](std::vector<InputEvent> events) {
    std::vector<std::string> shown = shown_texts(f.h->frame(std::move(events), 16));
    for (int i = 0; i < 40 && f.h->scheduler().due(); ++i) shown = shown_texts(f.h->frame({}, 16));
    return shown;
  };
  const struct {
    const char* row;    // pointed at, then clicked
    const char* first;  // the sub-menu's first row and its last
    const char* last;
  } cases[] = {
      {"Color Scales", "Green - Yellow - Red", "White - Red"},
      {"Highlight Cells Rules", "Greater Than\xE2\x80\xA6", "Duplicate Values\xE2\x80\xA6"},
      {"Data Bars", "Blue", "Purple"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    f.frame();
    const platform::AccessNode* row = f.node(c.row);
    ASSERT_TRUE(row);
    const Vec2 at = row->rect.center();
    for (std::vector<InputEvent> events : {std::vector<InputEvent>{InputEvent::moved(at)},
                                           std::vector<InputEvent>{InputEvent::button_event(at, PointerButton::Primary, true),
                                                                   InputEvent::button_event(at, PointerButton::Primary, false)}}) {
      const std::vector<std::string> idle = settle(std::move(events));
      EXPECT_NE(std::find(idle.begin(), idle.end(), c.first), idle.end());
      EXPECT_NE(std::find(idle.begin(), idle.end(), c.last), idle.end()) << "only the first rows are drawn";
      EXPECT_EQ(idle, shown_texts(f.h->frame({}, 16))) << "the idle frame is not the frame drawn afresh";
    }
  }
}

// With a drop-down of the ribbon open, what is typed goes to the menu, never into the cell behind it.
TEST(ConditionalFormatMenus, TypingWithTheRibbonsMenuOpenWritesNoCell) {
  MenuFixture f;
  f.frame();
  const platform::AccessNode* button = f.node("Conditional\nFormatting");
  ASSERT_TRUE(button);
  f.click_at(button->rect.center());
  ASSERT_TRUE(f.shows("Color Scales"));
  f.frame({InputEvent::key_event(Key::W, true), InputEvent::text_event("w"), InputEvent::key_event(Key::W, false)});
  f.frame({InputEvent::key_event(Key::ArrowDown, true), InputEvent::key_event(Key::ArrowDown, false)});
  f.frame();
  EXPECT_FALSE(f.app->cell_editor) << "the letter started an edit behind the menu";
  EXPECT_TRUE(model::value_at(f.sheet(), 0, 0).is_empty());
  EXPECT_EQ(core::cell_ref_to_a1(f.book().active_cell), "A1") << "the arrow moved the cell cursor behind the menu";
  // Closed, the grid has its keys again.
  f.key(Key::Escape);
  f.frame();
  f.frame({InputEvent::text_event("w")});
  f.frame();
  EXPECT_TRUE(f.app->cell_editor);
}

// ---- Cell styles ----

TEST(StyleGallery, FiveSectionsOfTilesAndAClickAppliesTheStyle) {
  std::size_t counts[5] = {};
  for (std::size_t i = 0; i < cell_style_sections().size(); ++i) counts[i] = cell_style_sections()[i].names.size();
  EXPECT_EQ(std::vector<std::size_t>(counts, counts + 5), (std::vector<std::size_t>{4, 8, 6, 24, 5}));
  MenuFixture f;
  f.open(show_cell_style_gallery);
  ASSERT_TRUE(f.node("Heading 1"));
  EXPECT_FLOAT_EQ(f.node("Heading 1")->rect.width(), 82);
  expect_rows(f, show_cell_style_gallery, {{"Good", "home.cellStyle", Json{{"name", "Good"}}}});
  // No workbook: an empty area and no tiles.
  EXPECT_EQ(bare_rows(show_cell_style_gallery), "0 enabled");
}

TEST(StyleGallery, ATableStyleThumbnailIsFiveRowsOfDashesInItsColours) {
  // The shapes one thumbnail paints, in a 54 x 38 tile of the default theme.
  auto paint = [](std::string_view style, Rect r) {
    std::vector<platform::Shape> shapes;
    platform::LambdaApp shell{[&](platform::Context& ctx) {
      platform::Painter p = ctx.painter();
      const std::size_t from = p.next_index();
      const model::Theme theme = model::default_theme();
      paint_table_style_thumbnail(p, r, style, std::span<const std::uint32_t>(theme.colors.data(), 12));
      for (std::size_t i = from; i < ctx.shapes().size(); ++i) shapes.push_back(ctx.shapes()[i]);
    }};
    platform::Harness h(shell, Vec2{200, 200});
    h.frame();
    return shapes;
  };
  using platform::Color;
  using platform::ShapeKind;
  const Rect tile{{10, 10}, {64, 48}};
  const std::vector<platform::Shape> medium = paint("TableStyleMedium2", tile);
  ASSERT_FALSE(medium.empty());
  EXPECT_EQ(medium.front().fill, Color::rgb(0xFF, 0xFF, 0xFF));  // the white tile first
  std::vector<const platform::Shape*> dashes, fills;
  for (const platform::Shape& s : medium) {
    if (s.kind == ShapeKind::Line && s.b.x - s.a.x == 10) dashes.push_back(&s);
    if (s.kind == ShapeKind::Rect && s.fill.a > 0 && &s != &medium.front()) fills.push_back(&s);
  }
  ASSERT_EQ(dashes.size(), 15u);  // three per row
  EXPECT_EQ(dashes[0]->a, (Vec2{14, 10 + 38.0f / 10}));
  EXPECT_FLOAT_EQ(dashes[1]->a.x, 14 + 46.0f / 3);
  EXPECT_EQ(dashes[0]->stroke.color, Color::rgb(0xFF, 0xFF, 0xFF));  // the header's text colour
  for (std::size_t i = 3; i < 15; ++i) EXPECT_EQ(dashes[i]->stroke.color, Color::rgb(0x78, 0x78, 0x78)) << i;
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(fills[0]->fill, Color::rgb(0x15, 0x60, 0x82));  // the header row in accent 1
  EXPECT_EQ(medium.back().stroke.color, Color::rgb(0xD2, 0xD2, 0xD2));  // the frame last
  EXPECT_EQ(medium.back().stroke.width, 1);
}

// ---- The sheet tab menu ----

struct TabFixture : MenuFixture {
  TabFixture() {
    EXPECT_TRUE(run("home.insertSheet"));  // Sheet2, active, before Sheet1
    EXPECT_TRUE(run("sheet.activate", Json{{"sheet", 0}}));
    frame();
    app->sent_commands.clear();
  }
  // Right-clicks the tab of that name.
  void open_tab(std::string_view name) {
    const platform::AccessNode* tab = node(name, "tab");
    ASSERT_TRUE(tab) << name;
    click_at(tab->rect.center(), PointerButton::Secondary);
    ASSERT_TRUE(app->sheet_tab_menu);
  }
};

TEST(SheetTabMenu, RowsActOnTheClickedTabAndProtectFollowsTheActiveSheet) {
  TabFixture f;
  const std::string second = f.book().model->sheets[1]->name;
  f.open_tab(second);
  EXPECT_EQ(f.book().model->active_sheet, 0u);  // a right click does not activate
  EXPECT_TRUE(f.shows("Protect Sheet\xE2\x80\xA6"));
  ASSERT_TRUE(f.click("Duplicate"));
  ASSERT_FALSE(f.app->sent_commands.empty());
  EXPECT_EQ(f.app->sent_commands.front().first, "sheet.move");
  EXPECT_EQ(f.app->sent_commands.front().second, (Json{{"sheet", 1}, {"to", 2}, {"copy", true}}));
  EXPECT_EQ(f.book().model->sheets.size(), 3u);
  EXPECT_FALSE(f.app->sheet_tab_menu);

  f.app->sent_commands.clear();
  f.open_tab(second);
  ASSERT_TRUE(f.click("Insert Sheet"));
  EXPECT_EQ(f.app->sent_commands.front(), (std::pair<std::string, Json>{"home.insertSheet", Json{{"before", 1}}}));

  f.app->sent_commands.clear();
  f.open_tab(second);
  f.hover("Tab Color");
  ASSERT_TRUE(f.click("No Color"));
  EXPECT_EQ(f.app->sent_commands.front(), (std::pair<std::string, Json>{"sheet.tabColor", Json{{"sheet", 2}, {"color", "none"}}}));

  // From the keyboard: the arrows walk the rows, Enter runs one; Tab Color's palette takes the
  // arrows while it is open, and the menu opens again without it.
  f.app->sent_commands.clear();
  f.open_tab(second);
  for (int i = 0; i < 6; ++i) f.key(Key::ArrowDown);
  f.key(Key::Enter);
  f.frame();
  ASSERT_TRUE(f.shows("No Color"));
  for (int i = 0; i < 7; ++i) f.key(Key::ArrowDown);  // the cursor appears, then down to the standard row
  f.key(Key::Enter);
  f.frame();
  ASSERT_FALSE(f.app->sent_commands.empty());
  EXPECT_EQ(f.app->sent_commands.back(), (std::pair<std::string, Json>{"sheet.tabColor", Json{{"sheet", 2}, {"color", "#C00000"}}}));
  EXPECT_FALSE(f.shows("No Color"));
  EXPECT_FALSE(f.app->sheet_tab_menu);
  f.app->sent_commands.clear();
  f.open_tab(second);
  EXPECT_FALSE(f.shows("No Color"));
  for (int i = 0; i < 5; ++i) f.key(Key::ArrowDown);  // Insert Sheet, Delete, Rename, Move or Copy…, Duplicate
  f.key(Key::Enter);
  f.frame();
  ASSERT_FALSE(f.app->sent_commands.empty());
  EXPECT_EQ(f.app->sent_commands.front(), (std::pair<std::string, Json>{"sheet.move", Json{{"sheet", 2}, {"to", 3}, {"copy", true}}}));
  EXPECT_FALSE(f.app->sheet_tab_menu);

  // The active sheet protected: the row reads Unprotect whichever tab is clicked.
  {
    auto wb = std::make_shared<model::Workbook>(*f.book().model);
    model::sheet_mut(*wb, std::size_t(wb->active_sheet))->protection = model::SheetProtection{};
    f.book().model = wb;
    f.frame();
    f.open_tab(second);
    EXPECT_TRUE(f.shows("Unprotect Sheet\xE2\x80\xA6"));
    ASSERT_TRUE(f.click("Unprotect Sheet\xE2\x80\xA6"));
    ASSERT_TRUE(f.app->dialog);
    EXPECT_EQ(f.app->dialog->name, "unprotectSheet");
    f.app->dialog.reset();
  }

  // Rename fills the field with the tab's name; Select All Sheets only closes.
  f.open_tab(second);
  ASSERT_TRUE(f.click("Rename"));
  EXPECT_EQ(f.app->sheet_tab_rename, 2u);
  EXPECT_EQ(f.app->sheet_tab_rename_text, second);
  f.key(Key::Escape);
  f.frame();
  EXPECT_EQ(f.book().model->sheets[2]->name, second);
  f.app->sent_commands.clear();
  f.open_tab(second);
  ASSERT_TRUE(f.click("Select All Sheets"));
  EXPECT_TRUE(f.app->sent_commands.empty());
  EXPECT_FALSE(f.app->sheet_tab_menu);
}

TEST(SheetTabMenu, DeletingTheOnlyVisibleSheetIsRefusedAndChangesNothing) {
  MenuFixture f;
  f.frame();
  const platform::AccessNode* tab = f.node("Sheet1", "tab");
  ASSERT_TRUE(tab);
  f.click_at(tab->rect.center(), PointerButton::Secondary);
  ASSERT_TRUE(f.app->sheet_tab_menu);
  const auto before = f.book().model;
  ASSERT_TRUE(f.click("Delete"));
  EXPECT_EQ(f.app->sent_commands.front(), (std::pair<std::string, Json>{"home.deleteSheet", Json{{"sheet", 0}}}));
  EXPECT_EQ(f.book().model, before);
  EXPECT_TRUE(f.app->message_box || f.app->toast);
  f.app->message_box.reset();
  f.frame();
  tab = f.node("Sheet1", "tab");
  f.click_at(tab->rect.center(), PointerButton::Secondary);
  ASSERT_TRUE(f.click("Hide"));
  EXPECT_EQ(f.book().model, before);
}

}  // namespace
}  // namespace quorvel::ui::menus

namespace quorvel::ui::menus {
namespace {

// Alt, H, B opens the Borders menu with a letter on each of its rows; the letter runs that row's
// preset, as the row does when clicked (A is All Borders, O the bottom border).
TEST(BordersKeyTips, HBOpensTheMenuAndEachLetterPassesItsPreset) {
  const struct {
    Key key;
    const char* preset;
  } cases[] = {{Key::A, "all"}, {Key::O, "bottom"}, {Key::S, "outside"}, {Key::T, "thickOutside"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    MenuFixture f;
    f.select("B2:C3");
    constexpr std::uint32_t LEFT_ALT = 226;
    platform::Modifiers alt;
    alt.alt = true;
    f.frame({InputEvent::key_event(Key::Unknown, true, alt, false, LEFT_ALT), InputEvent::key_event(Key::Unknown, false, {}, false, LEFT_ALT)});
    f.frame();
    for (Key k : {Key::H, Key::B}) {
      f.frame({InputEvent::key_event(k, true), InputEvent::key_event(k, false)});
      f.frame();
    }
    ASSERT_TRUE(f.app->keytips.sequence);
    EXPECT_EQ(*f.app->keytips.sequence, "HB");
    EXPECT_TRUE(f.shows("All Borders")) << "the Borders menu is open";
    std::vector<std::string> badges;
    const auto layer = f.h->ctx().shapes().layer_of("ribbon_keytips");
    for (const platform::Shape& s : f.h->ctx().shapes().shapes())
      if (s.layer == layer && s.kind == platform::ShapeKind::Text && s.galley) badges.push_back(s.galley->text);
    for (const char* letter : {"A", "O", "P", "S", "T", "N"})
      EXPECT_NE(std::find(badges.begin(), badges.end(), letter), badges.end()) << letter;
    f.app->sent_commands.clear();
    f.frame({InputEvent::key_event(c.key, true), InputEvent::key_event(c.key, false)});
    f.frame();
    ASSERT_NE(f.last_sent(), nullptr);
    EXPECT_EQ(f.last_sent()->first, "home.borders");
    EXPECT_EQ(f.last_sent()->second, (Json{{"preset", c.preset}}));
    EXPECT_EQ(f.app->last_borders, c.preset) << "the button's face repeats it";
    EXPECT_FALSE(f.app->keytips.sequence);
  }
}

}  // namespace
}  // namespace quorvel::ui::menus
