// The Data tab, its two drop-downs and the Home tab's Editing drop-downs in the whole window on the
// headless harness. Every control is driven by a click, by the keyboard (focus, then Enter) and by
// its key tip, and what it did is matched against one golden table: the (command, parameters) the
// road recorded, or the dialog it opened. A walk over the tab's accessibility record fails on a
// control the Tab key cannot reach, one that does nothing a user can see, or one that writes the
// workbook without a command.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "engine/dispatch.hpp"
#include "ui/control.hpp"
#include "ui/dialogs/dialog_rows.hpp"
#include "core/cell_ref.hpp"
#include "ui/grid/grid_layout.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/ui_commands.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::menus {
namespace {

using platform::InputEvent;
using platform::Key;
using platform::PointerButton;
using platform::Rect;
using platform::Vec2;

// What a control did: a command with its parameters, a dialog opened, a drop-down opened (by its
// first row) or the host's file picker asked.
struct Did {
  enum class Kind { Command, Dialog, Menu, Picker } kind;
  std::string name;
  Json params = Json::object();
};
Did command(std::string id, Json params = Json::object()) { return {Did::Kind::Command, std::move(id), std::move(params)}; }
Did dialog(std::string name) { return {Did::Kind::Dialog, std::move(name)}; }
Did menu(std::string first_row) { return {Did::Kind::Menu, std::move(first_row)}; }
std::string describe(const Did& d) {
  switch (d.kind) {
    case Did::Kind::Command: return "command " + d.name + " " + d.params.dump();
    case Did::Kind::Dialog: return "dialog " + d.name;
    case Did::Kind::Menu: return "menu " + d.name;
    case Did::Kind::Picker: return "picker";
  }
  return "";
}

// The window with a menu body drawn in a pop-up on request, as a ribbon drop-down draws it.
class DataUiApp : public UiApp {
 public:
  using UiApp::UiApp;
  std::function<void(UiApp&, widgets::Area&)> body;
  bool open_now = false;
  void frame_ui(platform::Context& ctx) override {
    UiApp::frame_ui(ctx);
    if (!body) return;
    platform::Response anchor;
    anchor.rect = Rect{{300, 300}, {300, 300}};
    widgets::menu_popup(ctx, platform::Id::fixed("data_ui_test.popup"), anchor, open_now, [&](widgets::Area& m) { body(*this, m); });
    open_now = false;
  }
};

struct DataUi {
  std::unique_ptr<DataUiApp> app;
  std::unique_ptr<platform::Harness> h;
  std::vector<platform::AccessNode> nodes;
  int picker_calls = 0;

  explicit DataUi(bool with_book = true) {
    engine::Engine e;
    if (with_book) engine::open_blank_book(e);
    HostServices host;
    host.pick_open_path = [this] {
      ++picker_calls;
      return std::optional<std::string>();
    };
    app = std::make_unique<DataUiApp>(std::move(e), std::move(host));
    grid::install_grid_view(*app);
    ribbon::install_ribbon(*app);
    install_menus(*app);
    h = std::make_unique<platform::Harness>(*app, Vec2{1600, 900});
    app->clock = [this] { return h->now_ms(); };
    app->ui_state.ribbon_tab = "Data";
    for (int i = 0; i < 4; ++i) frame();
    app->record_commands = true;
  }
  void frame(std::vector<InputEvent> events = {}) {
    const platform::HarnessFrame out = h->frame(std::move(events), 16);
    nodes.assign(out.accessibility.begin(), out.accessibility.end());
  }
  void settle() {
    for (int i = 0; i < 3; ++i) frame({}, 1000);
  }
  void frame(std::vector<InputEvent> events, double ms) {
    const platform::HarnessFrame out = h->frame(std::move(events), ms);
    nodes.assign(out.accessibility.begin(), out.accessibility.end());
  }
  // The node of that label in the ribbon's band (the ribbon's controls stand above y = 170), or in
  // the last pop-up drawn.
  std::optional<platform::AccessNode> ribbon_node(std::string_view label) const {
    for (const platform::AccessNode& n : nodes)
      if (n.label == label && n.rect.max.y < 170 && n.kind != "tab") return n;
    return std::nullopt;
  }
  std::optional<platform::AccessNode> menu_node(std::string_view label) const {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
      if (it->label == label && it->kind == "menu_item") return *it;
    return std::nullopt;
  }
  void click_at(Vec2 p) {
    frame({InputEvent::moved(p)});
    frame({InputEvent::button_event(p, PointerButton::Primary, true), InputEvent::button_event(p, PointerButton::Primary, false)});
    frame();
  }
  void key(Key k, char letter = 0) {
    std::vector<InputEvent> events{InputEvent::key_event(k, true)};
    if (letter) events.push_back(InputEvent::text_event(std::string(1, letter)));
    events.push_back(InputEvent::key_event(k, false));
    frame(std::move(events));
  }
  void focus_and_enter(const platform::AccessNode& n) {
    h->ctx().request_focus(n.id);
    frame();
    key(Key::Enter);
    frame();
  }
  // Types a key tip from the start: F10, then its letters.
  void keytip(std::string_view keys) {
    key(Key::F10);
    for (char c : keys) key(static_cast<Key>(std::uint16_t(Key::A) + std::uint16_t(c - 'A')), char(c - 'A' + 'a'));
    frame();
  }
  std::vector<std::pair<std::string, Json>> sent() const {
    std::vector<std::pair<std::string, Json>> out;
    for (const auto& c : app->sent_commands)
      if (!c.first.starts_with("selection.") && c.first != "ui.ribbonTab") out.push_back(c);
    return out;
  }
  // What the last gesture did, then everything it opened closed again.
  std::optional<Did> take() {
    std::optional<Did> out;
    const auto commands = sent();
    if (picker_calls > 0) out = Did{Did::Kind::Picker, ""};
    else if (app->dialog) out = dialog(app->dialog->name);
    else if (!commands.empty()) out = command(commands.back().first, commands.back().second);
    else if (h->ctx().any_popup_open()) {
      // The pop-up is drawn last: its first row is the first of the last run of menu rows.
      for (auto it = nodes.rbegin(); it != nodes.rend() && (it->kind == "menu_item" || !out); ++it)
        if (it->kind == "menu_item") out = menu(it->label);
    }
    reset();
    return out;
  }
  void reset() {
    app->dialog.reset();
    app->message_box.reset();
    app->toast.reset();
    app->keytips.sequence.reset();
    h->ctx().close_popups();
    if (const std::optional<platform::Id> f = h->ctx().focused()) h->ctx().surrender_focus(*f);
    app->sent_commands.clear();
    picker_calls = 0;
    frame();
    frame();
  }
  void open_body(std::function<void(UiApp&, widgets::Area&)> body) {
    app->body = std::move(body);
    app->open_now = true;
    frame();
    frame();
  }
};

// The Data tab, control by control, in drawing order: its accessibility label, what it does, and
// the key tip that does the same (none for the controls reached only by the Tab walk), or what it
// does instead when its row in the key-tip table says otherwise.
struct TabRow {
  std::string label;
  Did did;
  std::string keys = {};
  std::optional<Did> by_keys = {};
};
const std::vector<TabRow>& data_tab_golden() {
  static const std::vector<TabRow> rows = {
      {"Get Data\n(Text/CSV)", Did{Did::Kind::Picker, ""}, "APNG"},
      {"Sort A to Z", command("data.sortAscending"), "ASA"},
      {"Sort Z to A", command("data.sortDescending"), "ASD"},
      {"Sort", dialog("sort"), "ASS"},
      {"Filter", command("data.filter"), "AT"},
      {"Clear", command("data.clearFilter"), "AC"},
      {"Reapply", command("data.reapply"), "AY"},
      {"Text to\nColumns", dialog("textToColumns"), "AE"},
      {"Flash\nFill", command("edit.flashFill"), "AFF"},
      {"Remove\nDuplicates", dialog("removeDuplicates"), "AM"},
      {"Data\nValidation", menu("Data Validation\xE2\x80\xA6"), "AV"},
      {"What-If\nAnalysis", menu("Goal Seek\xE2\x80\xA6"), "AW"},
      // Its key tip is a command row: the forecast of the selection, with no dialog.
      {"Forecast\nSheet", dialog("forecastSheet"), "AFC", command("data.forecastSheet")},
      {"Group", command("data.group"), "AGG"},
      {"Ungroup", command("data.ungroup"), "AUU"},
      {"Subtotal", dialog("subtotal"), "AB"},
      {"Show Detail", command("data.showDetail"), "AJ"},
      {"Hide Detail", command("data.hideDetail"), "AH"},
      {"Data\nAnalysis", dialog("analysisToolPak")},
      {"Solver", dialog("solver")},
  };
  return rows;
}

void expect_did(const std::optional<Did>& got, const Did& want, const std::string& how) {
  ASSERT_TRUE(got) << how << ": did nothing, wanted " << describe(want);
  EXPECT_EQ(describe(*got), describe(want)) << how;
}

TEST(DataTab, EveryControlByClickAndByFocusAndEnter) {
  DataUi u;
  for (const TabRow& row : data_tab_golden()) {
    std::optional<platform::AccessNode> n = u.ribbon_node(row.label);
    ASSERT_TRUE(n) << "no control " << row.label;
    u.click_at(n->rect.center());
    expect_did(u.take(), row.did, "click " + row.label);
    n = u.ribbon_node(row.label);
    ASSERT_TRUE(n);
    u.focus_and_enter(*n);
    expect_did(u.take(), row.did, "Enter " + row.label);
  }
  // A second click on a drop-down button closes it.
  const platform::AccessNode what_if = *u.ribbon_node("What-If\nAnalysis");
  u.click_at(what_if.rect.center());
  EXPECT_TRUE(u.h->ctx().any_popup_open());
  u.click_at(what_if.rect.center());
  EXPECT_FALSE(u.h->ctx().any_popup_open());
  EXPECT_TRUE(u.sent().empty());
}

TEST(DataTab, ARowSendingOtherParametersShowsNoKeyOfItsCommand) {
  // After Alt, A, V the key V runs data.validation with {}, which opens the dialog: the row "Clear
  // Validation" (data.validation with {"clear": true}) must not show it; Circle Invalid Data shows I.
  DataUi u;
  u.keytip("AV");
  const platform::HarnessFrame out = u.h->frame({}, 16);
  u.nodes.assign(out.accessibility.begin(), out.accessibility.end());
  const std::optional<platform::AccessNode> clear = u.menu_node("Clear Validation"), circle = u.menu_node("Circle Invalid Data");
  ASSERT_TRUE(clear && circle);
  const std::uint16_t badges = out.shapes.layer_of("ribbon_keytips");
  auto badge_on = [&](const platform::AccessNode& row) {
    std::string shown;
    for (const platform::Shape& s : out.shapes.shapes())
      if (s.kind == platform::ShapeKind::Text && s.galley && s.layer == badges && s.rect.center().y >= row.rect.min.y &&
          s.rect.center().y <= row.rect.max.y && s.rect.min.x >= row.rect.min.x && s.rect.max.x <= row.rect.max.x + 12)
        shown += s.galley->text;
    return shown;
  };
  EXPECT_EQ(badge_on(*clear), "");
  EXPECT_EQ(badge_on(*circle), "I");
  u.key(Key::V, 'v');
  u.frame();
  expect_did(u.take(), dialog("dataValidation"), "key tip AVV");
}

TEST(DataTab, KeyTipsShowTheirStepsAndTheRowsWithoutOneShowNone) {
  DataUi u;
  u.key(Key::F10);
  u.key(Key::A, 'a');
  u.frame();
  std::vector<std::string> texts;
  for (const platform::Shape& s : u.h->frame({}, 16).shapes.shapes())
    if (s.kind == platform::ShapeKind::Text && s.galley) texts.push_back(s.galley->text);
  auto badge = [&](std::string_view keys) { return std::count(texts.begin(), texts.end(), std::string(keys)); };
  for (std::string_view keys : {"PNG", "SS", "T", "E", "FF", "M", "V", "W"}) EXPECT_GE(badge(keys), 1) << keys;
  // Forecast Sheet has a row in the key-tip table (AFC) but shows no badge.
  EXPECT_EQ(badge("FC"), 0);
  u.reset();

  struct Case {
    std::string keys;
    Did did;
  };
  const Case cases[] = {
      {"APNG", Did{Did::Kind::Picker, ""}},          {"ASS", dialog("sort")},
      {"AT", command("data.filter")},             {"AE", dialog("textToColumns")},
      {"AFF", command("edit.flashFill")},         {"AM", dialog("removeDuplicates")},
      {"AVI", command("data.circleInvalid")},     {"AWG", dialog("goalSeek")},
      {"AWS", dialog("scenarioManager")},   {"AWT", dialog("dataTable")},
      {"ASA", command("data.sortAscending")},     {"ASD", command("data.sortDescending")},
      {"AC", command("data.clearFilter")},        {"AY", command("data.reapply")},
      {"AB", dialog("subtotal")},                 {"AJ", command("data.showDetail")},
      {"AH", command("data.hideDetail")},
  };
  for (const Case& c : cases) {
    u.keytip(c.keys);
    expect_did(u.take(), c.did, "key tip " + c.keys);
  }
  // Typed up to a drop-down's own step, the drop-down opens with its rows' next keys.
  u.keytip("AV");
  EXPECT_TRUE(u.menu_node("Circle Invalid Data"));
  u.reset();
}

TEST(DataTab, EveryControlAndMenuRowByItsKeyTip) {
  DataUi u;
  // Each control's key tip does what its click does (the golden table above).
  for (const TabRow& row : data_tab_golden()) {
    if (row.keys.empty()) continue;
    u.keytip(row.keys);
    expect_did(u.take(), row.by_keys.value_or(row.did), "key tip " + row.keys + " (" + row.label + ")");
  }
  // The rows of the two drop-downs, by the drop-down's key tip and then the row's letter.
  struct Case {
    std::string keys;
    Did did;
  };
  const Case rows[] = {
      {"AVV", dialog("dataValidation")},      {"AVI", command("data.circleInvalid")},
      {"AVR", command("data.clearValidationCircles")},
      {"AWG", dialog("goalSeek")},            {"AWS", dialog("scenarioManager")},
      {"AWT", dialog("dataTable")},
  };
  for (const Case& c : rows) {
    u.keytip(c.keys);
    EXPECT_FALSE(u.h->ctx().any_popup_open()) << c.keys << ": the drop-down closes after its row";
    expect_did(u.take(), c.did, "key tip " + c.keys);
  }
}

TEST(DataTab, TheMenusRowsSendTheirCommandsAndOpenTheirDialogs) {
  DataUi u;
  struct Case {
    std::string button, row;
    Did did;
  };
  // The two what-if rows send their commands without cells: the road opens their forms.
  const Case cases[] = {
      {"Data\nValidation", "Data Validation\xE2\x80\xA6", dialog("dataValidation")},
      {"Data\nValidation", "Circle Invalid Data", command("data.circleInvalid")},
      {"Data\nValidation", "Clear Validation Circles", command("data.clearValidationCircles")},
      {"Data\nValidation", "Clear Validation", command("data.validation", Json{{"clear", true}})},
      {"What-If\nAnalysis", "Goal Seek\xE2\x80\xA6", dialog("goalSeek")},
      {"What-If\nAnalysis", "Scenario Manager\xE2\x80\xA6", dialog("scenarioManager")},
      {"What-If\nAnalysis", "Data Table\xE2\x80\xA6", dialog("dataTable")},
  };
  for (const Case& c : cases) {
    u.click_at(u.ribbon_node(c.button)->rect.center());
    const std::optional<platform::AccessNode> row = u.menu_node(c.row);
    ASSERT_TRUE(row) << c.row;
    u.click_at(row->rect.center());
    EXPECT_FALSE(u.h->ctx().any_popup_open()) << c.row;
    expect_did(u.take(), c.did, c.row);
  }
}

// Circle Invalid Data from its menu row circles in red the cells the command found: four cells of
// A1:A6 break a rule of whole numbers from 1 to 10. An edit that mends one takes its circle away, an
// edit that breaks another adds none, another sheet shows none of them, and Clear Validation Circles
// takes the rest; a sheet without an invalid cell says so in the status bar.
TEST(DataTab, CircleInvalidDataCirclesWhatItFound) {
  DataUi u;
  const auto set = [&](const char* cell, const char* input) {
    ASSERT_TRUE(run_ui_command(*u.app, "cell.set", Json{{"cell", cell}, {"input", input}}));
  };
  const char* inputs[] = {"5", "20", "x", "0", "3", "11"};
  for (int i = 0; i < 6; ++i) set(("A" + std::to_string(i + 1)).c_str(), inputs[i]);
  ASSERT_TRUE(run_ui_command(*u.app, "data.validation",
                             Json{{"range", "A1:A6"}, {"type", "whole"}, {"formula1", "1"}, {"formula2", "10"}}));
  u.settle();
  const auto row = [&](const char* label) {
    u.click_at(u.ribbon_node("Data\nValidation")->rect.center());
    const std::optional<platform::AccessNode> n = u.menu_node(label);
    ASSERT_TRUE(n) << label;
    u.click_at(n->rect.center());
  };
  // The red closed paths of the grid, by the cell under each one's centre.
  const auto circled = [&] {
    const platform::HarnessFrame out = u.h->frame({}, 16);
    const grid::GridLayout& g = *grid::grid_view_state(u.h->ctx()).frame_layout;
    std::vector<std::string> cells;
    for (const platform::Shape& s : out.shapes.shapes()) {
      if (s.kind != platform::ShapeKind::Path || !s.closed || s.stroke.color != platform::Color::rgb(0xE0, 0x10, 0x10))
        continue;
      const std::span<const Vec2> points = out.shapes.points(s);
      float x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
      for (const Vec2 p : points) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
      }
      const core::CellRef at = g.cell_at_point((x0 + x1) / 2, (y0 + y1) / 2);
      // The ellipse goes round the cell: wider and taller than it.
      const Rect cell = g.cell_rect(at.row, at.col);
      EXPECT_GT(x1 - x0, cell.width());
      EXPECT_GT(y1 - y0, cell.height());
      cells.push_back(core::cell_ref_to_a1(at));
    }
    return cells;
  };
  using Cells = std::vector<std::string>;
  EXPECT_EQ(circled(), Cells{});
  row("Circle Invalid Data");
  EXPECT_EQ(circled(), (Cells{"A2", "A3", "A4", "A6"}));
  set("A2", "7");
  EXPECT_EQ(circled(), (Cells{"A3", "A4", "A6"}));
  set("A3", "y");   // still invalid: still circled
  set("A1", "50");  // now invalid, but not found by the command: no circle
  EXPECT_EQ(circled(), (Cells{"A3", "A4", "A6"}));
  // An undo that breaks A2 again brings no circle back either.
  ASSERT_TRUE(run_ui_command(*u.app, "edit.undo", Json::object()));
  ASSERT_TRUE(run_ui_command(*u.app, "edit.undo", Json::object()));
  ASSERT_TRUE(run_ui_command(*u.app, "edit.undo", Json::object()));
  EXPECT_EQ(circled(), (Cells{"A3", "A4", "A6"}));
  // Another sheet shows none; back on the first, they are there.
  ASSERT_TRUE(run_ui_command(*u.app, "home.insertSheet", Json{{"before", 0}}));
  EXPECT_EQ(circled(), Cells{});
  ASSERT_TRUE(run_ui_command(*u.app, "sheet.activate", Json{{"sheet", "Sheet1"}}));
  EXPECT_EQ(u.app->engine.active_book()->model->active_sheet, 1u);  // the sheet moved one place
  EXPECT_EQ(circled(), (Cells{"A3", "A4", "A6"}));
  row("Clear Validation Circles");
  EXPECT_EQ(circled(), Cells{});

  // A sheet with nothing invalid: no circle, and the status bar says so until the book changes.
  const auto status_says = [&] {
    u.frame();
    for (const platform::AccessNode& n : u.nodes)
      if (n.label == "No invalid data on this sheet") return true;
    return false;
  };
  set("A1", "1");
  set("A2", "5");  // 20 again after the undos
  set("A3", "2");
  set("A4", "3");
  set("A6", "4");
  EXPECT_FALSE(status_says());
  row("Circle Invalid Data");
  EXPECT_EQ(circled(), Cells{});
  EXPECT_TRUE(status_says());
  set("B1", "9");
  EXPECT_FALSE(status_says());

  // The circles are the window's: saved, closed and opened again, the book shows none.
  set("A1", "50");
  row("Circle Invalid Data");
  EXPECT_EQ(circled(), Cells{"A1"});
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("data_ui_circles_" + std::to_string(::getpid()) + ".xlsx");
  ASSERT_TRUE(run_ui_command(*u.app, "file.saveAs", Json{{"path", file.string()}, {"overwrite", true}}));
  ASSERT_TRUE(run_ui_command(*u.app, "file.close", Json{{"force", true}}));
  const auto opened = run_ui_command(*u.app, "file.open", Json{{"path", file.string()}});
  std::filesystem::remove(file);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(circled(), Cells{});
  EXPECT_TRUE(u.app->validation_circles.empty());
}

TEST(DataTab, TheWalkReachesEveryControlAndEachDoesWhatAUserCanSee) {
  DataUi u;
  // Reachable: Tab from the first control visits every control of the tab.
  std::vector<platform::AccessNode> controls;
  for (const platform::AccessNode& n : u.nodes)
    if (n.rect.max.y < 170 && n.rect.min.y > 60 && n.kind == "button") controls.push_back(n);
  ASSERT_GE(controls.size(), data_tab_golden().size());
  std::set<std::string> visited;
  u.h->ctx().request_focus(u.ribbon_node("Get Data\n(Text/CSV)")->id);
  u.frame();
  for (int i = 0; i < 80; ++i) {
    if (const std::optional<platform::Id> f = u.h->ctx().focused())
      for (const platform::AccessNode& n : u.nodes)
        if (n.id == *f) visited.insert(n.label);
    u.key(Key::Tab);
  }
  for (const TabRow& row : data_tab_golden()) EXPECT_TRUE(visited.count(row.label)) << row.label << " is not in the Tab order";
  u.reset();

  // Each control sends a catalogue or window command, opens a dialog the window has a row for, or a
  // drop-down; the workbook changes only through a command the road recorded.
  for (const platform::AccessNode& n : controls) {
    const auto model_before = u.app->engine.active_book()->model;
    u.click_at(n.rect.center());
    const auto commands = u.sent();
    const std::optional<Did> did = u.take();
    ASSERT_TRUE(did) << n.label << " does nothing";
    switch (did->kind) {
      case Did::Kind::Command:
        EXPECT_TRUE(engine::find_command(did->name) || find_ui_command(did->name)) << n.label << " sends " << did->name;
        break;
      case Did::Kind::Dialog: EXPECT_TRUE(find_dialog(did->name)) << n.label; break;
      case Did::Kind::Menu:
      case Did::Kind::Picker: break;
    }
    if (commands.empty()) EXPECT_EQ(u.app->engine.active_book()->model, model_before) << n.label << " wrote the workbook";
    const Json inspected = inspect_ui(*u.app, u.h->ctx());
    EXPECT_TRUE(inspected["dialog"].is_null()) << n.label;
  }
}

TEST(DataTab, TheSameControlsWithoutABookOnAProtectedSheetAndWithAFilterOn) {
  auto expect_all = [](const DataUi& u, const std::string& state) {
    for (const TabRow& row : data_tab_golden()) {
      const std::optional<platform::AccessNode> n = u.ribbon_node(row.label);
      ASSERT_TRUE(n) << row.label << " " << state;
      EXPECT_EQ(n->kind, "button") << row.label << " " << state;
      EXPECT_FALSE(n->selected) << row.label << " " << state;
    }
  };
  DataUi none(false);
  expect_all(none, "without a book");
  // Without a book a command still goes through the road (which answers it) and a dialog opens.
  none.click_at(none.ribbon_node("Filter")->rect.center());
  expect_did(none.take(), command("data.filter"), "Filter without a book");
  none.click_at(none.ribbon_node("Sort")->rect.center());
  expect_did(none.take(), dialog("sort"), "Sort without a book");
  DataUi u;
  ASSERT_TRUE(run_ui_command(*u.app, "cell.set", Json{{"cell", "A1"}, {"input", "x"}}));
  ASSERT_TRUE(run_ui_command(*u.app, "data.filter", Json::object()));
  u.settle();
  expect_all(u, "with a filter on");
  ASSERT_TRUE(run_ui_command(*u.app, "review.protectSheet", Json::object()));
  u.settle();
  expect_all(u, "on a protected sheet");
}

// [SECTION] The Editing drop-downs of the Home tab

TEST(EditingMenus, EveryRowByClickAndByFocusAndEnter) {
  struct Case {
    std::function<void(UiApp&, widgets::Area&)> body;
    std::string row;
    Did did;
  };
  const Json none = Json::object();
  auto kind = [](const char* k) { return Json{{"kind", k}}; };
  const std::vector<Case> cases = {
      {fill_menu, "Down", command("edit.fillDown")},
      {fill_menu, "Right", command("edit.fillRight")},
      {fill_menu, "Up", command("edit.fillUp")},
      {fill_menu, "Left", command("edit.fillLeft")},
      {fill_menu, "Series\xE2\x80\xA6", dialog("series")},
      {fill_menu, "Flash Fill", command("edit.flashFill")},
      {clear_menu, "Clear All", command("edit.clearAll")},
      {clear_menu, "Clear Formats", command("edit.clearFormats")},
      {clear_menu, "Clear Contents", command("edit.clearContents")},
      {clear_menu, "Clear Comments and Notes", command("edit.clearComments")},
      {clear_menu, "Clear Hyperlinks", command("edit.clearHyperlinks")},
      {sort_filter_menu, "Sort A to Z", command("data.sortAscending")},
      {sort_filter_menu, "Sort Z to A", command("data.sortDescending")},
      {sort_filter_menu, "Custom Sort\xE2\x80\xA6", dialog("sort")},
      {sort_filter_menu, "Filter", command("data.filter")},
      {sort_filter_menu, "Clear", command("data.clearFilter")},
      {sort_filter_menu, "Reapply", command("data.reapply")},
      {find_select_menu, "Find\xE2\x80\xA6", dialog("find")},
      {find_select_menu, "Replace\xE2\x80\xA6", dialog("find")},
      {find_select_menu, "Go To\xE2\x80\xA6", dialog("goTo")},
      {find_select_menu, "Go To Special\xE2\x80\xA6", dialog("goToSpecial")},
      {find_select_menu, "Formulas", command("edit.goToSpecial", kind("formulas"))},
      {find_select_menu, "Notes", command("edit.goToSpecial", kind("notes"))},
      {find_select_menu, "Conditional Formatting", command("edit.goToSpecial", kind("conditionalFormats"))},
      {find_select_menu, "Constants", command("edit.goToSpecial", kind("constants"))},
      {find_select_menu, "Data Validation", command("edit.goToSpecial", kind("dataValidation"))},
      {autosum_menu, "SUM", command("formulas.autoSum", Json{{"function", "SUM"}})},
      {autosum_menu, "AVERAGE", command("formulas.autoSum", Json{{"function", "AVERAGE"}})},
      {autosum_menu, "COUNT", command("formulas.autoSum", Json{{"function", "COUNT"}})},
      {autosum_menu, "MAX", command("formulas.autoSum", Json{{"function", "MAX"}})},
      {autosum_menu, "MIN", command("formulas.autoSum", Json{{"function", "MIN"}})},
      {autosum_menu, "More Functions\xE2\x80\xA6", dialog("insertFunction")},
  };
  DataUi u;
  for (const Case& c : cases) {
    for (const bool by_keyboard : {false, true}) {
      u.open_body(c.body);
      const std::optional<platform::AccessNode> row = u.menu_node(c.row);
      ASSERT_TRUE(row) << c.row;
      if (by_keyboard) u.focus_and_enter(*row);
      else u.click_at(row->rect.center());
      EXPECT_FALSE(u.h->ctx().any_popup_open()) << c.row;
      if (c.did.kind == Did::Kind::Dialog) ASSERT_TRUE(u.app->dialog) << c.row;
      // "Find…" opens the find form with an empty object, "Replace…" the replace form.
      if (c.row == "Find\xE2\x80\xA6") EXPECT_EQ(u.app->dialog->tab, "Find");
      if (c.row == "Replace\xE2\x80\xA6") EXPECT_EQ(u.app->dialog->tab, "Replace");
      expect_did(u.take(), c.did, (by_keyboard ? "Enter " : "click ") + c.row);
    }
  }
  // A secondary click on an AutoSum button sends nothing.
  u.open_body(autosum_menu);
  const platform::Vec2 at = u.menu_node("AVERAGE")->rect.center();
  u.frame({InputEvent::moved(at)});
  u.frame({InputEvent::button_event(at, PointerButton::Secondary, true), InputEvent::button_event(at, PointerButton::Secondary, false)});
  EXPECT_TRUE(u.sent().empty());
}

}  // namespace
}  // namespace quorvel::ui::menus
