// Every control of the program's window used as a user uses it, in the headless harness with the
// views the program installs: each row of the key-tip table typed after Alt, each button of every
// ribbon tab clicked (and each row of the drop-down a button opens), and each button of every task
// pane. No control may answer with a parameter error ("missing `range`", "invalid parameters ..."):
// a control that needs cells or a name asks for them in a form.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "ui/backstage/backstage.hpp"
#include "ui/formula_bar/formula_bar.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/keytips/keytip_table.hpp"
#include "ui/panes/panes.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::control_walk_test {
namespace {

using platform::AccessNode;
using platform::InputEvent;
using platform::Key;
using platform::PointerButton;
using platform::Vec2;

// The texts of the engine's parameter errors as the window shows them (the reason after the
// command's name) or whole.
bool parameter_error(std::string_view text) {
  // A command that waits for a selection says so; that is no parameter error.
  if (text.find("is not available right now") != std::string_view::npos) return false;
  static const std::regex pattern(R"((^|[^a-z])(missing|invalid|unknown|give) `|invalid parameters|` (must|is not|should) )");
  return std::regex_search(std::string(text), pattern);
}

TEST(ControlWalk, TheParameterErrorTextsAreTold) {
  for (const char* text : {"missing `range`", "invalid parameters for `data.dataTable`: missing `range`",
                           "give `rowInput`, `columnInput` or both", "`commands` must be an array", "invalid `kind`"})
    EXPECT_TRUE(parameter_error(text)) << text;
  for (const char* text : {"There are no scenarios on this sheet.", "no workbook open", "Cannot run the script.",
                           "command `table` is not available right now: select a cell in a table"})
    EXPECT_FALSE(parameter_error(text)) << text;
}

// What a click acts on (a text field only takes the caret).
bool clickable(const AccessNode& n) {
  static const std::set<std::string> kinds = {"button", "toggle", "checkbox", "combo", "menu_item", "radio", "selectable", "tab"};
  return kinds.count(n.kind) != 0;
}

struct Window {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  std::vector<AccessNode> nodes;
  std::vector<std::string> faults;

  Window() {
    app = std::make_unique<UiApp>(book(), HostServices{});
    grid::install_grid_view(*app);
    formula_bar::install_formula_bar(*app);
    ribbon::install_ribbon(*app);
    menus::install_menus(*app);
    panes::install_panes(*app);
    backstage::install_backstage(*app);
    h = std::make_unique<platform::Harness>(*app, Vec2{1600, 900});
    app->clock = [this] { return h->now_ms(); };
    for (int i = 0; i < 4; ++i) frame();
  }
  // A workbook a user works in: a small list, a comment, a chart.
  static engine::Engine book() {
    engine::Engine e;
    engine::open_blank_book(e);
    fill(e);
    return e;
  }
  static void fill(engine::Engine& e) {
    for (const auto& [a1, input] : {std::pair{"A1", "Item"}, std::pair{"B1", "Qty"}, std::pair{"A2", "a"}, std::pair{"B2", "1"},
                                    std::pair{"A3", "b"}, std::pair{"B3", "2"}, std::pair{"A4", "c"}, std::pair{"B4", "=B2+B3"}})
      (void)engine::run_command_for_ui(e, "cell.set", Json{{"cell", a1}, {"input", input}});
    (void)engine::run_command_for_ui(e, "edit.goTo", Json{{"reference", "A1"}});
  }
  void frame(std::vector<InputEvent> events = {}) {
    const platform::HarnessFrame out = h->frame(std::move(events), 16);
    nodes.assign(out.accessibility.begin(), out.accessibility.end());
  }
  void key(Key k, char letter = 0) {
    std::vector<InputEvent> events{InputEvent::key_event(k, true)};
    if (letter) events.push_back(InputEvent::text_event(std::string(1, letter)));
    events.push_back(InputEvent::key_event(k, false));
    frame(std::move(events));
  }
  void click_at(Vec2 p) {
    frame({InputEvent::moved(p)});
    frame({InputEvent::button_event(p, PointerButton::Primary, true), InputEvent::button_event(p, PointerButton::Primary, false)});
    frame();
    frame();
  }
  // What the gesture answered, written down when it is a parameter error.
  void check(const std::string& control) {
    if (app->message_box && parameter_error(app->message_box->text))
      faults.push_back(control + ": \"" + app->message_box->text + "\"");
    if (app->toast && parameter_error(app->toast->text)) faults.push_back(control + ": \"" + app->toast->text + "\"");
  }
  // Back to a quiet window on the Home tab with the workbook open.
  void reset(std::string_view tab = "Home") {
    app->dialog.reset();
    app->message_box.reset();
    app->toast.reset();
    app->keytips = KeyTipState{};
    app->cell_editor.reset();
    app->backstage.reset();
    app->task_pane.clear();
    app->context_menu_request.reset();
    h->ctx().close_popups();
    if (const std::optional<platform::Id> f = h->ctx().focused()) h->ctx().surrender_focus(*f);
    if (!app->engine.has_workbook()) {
      engine::open_blank_book(app->engine);
      fill(app->engine);
    }
    app->ui_state.ribbon_tab = std::string(tab);
    frame();
    frame();
  }
  // The ribbon's controls (below the tab row, above the formula bar) but the tabs themselves.
  std::vector<AccessNode> ribbon_controls() const {
    float top = 0;
    for (const AccessNode& n : nodes)
      if (n.kind == "tab" && n.label == "Home") top = n.rect.max.y;
    std::vector<AccessNode> out;
    for (const AccessNode& n : nodes)
      if (clickable(n) && n.kind != "tab" && n.rect.min.y >= top && n.rect.max.y <= top + 120) out.push_back(n);
    return out;
  }
  std::vector<AccessNode> menu_rows() const {
    std::vector<AccessNode> out;
    for (const AccessNode& n : nodes)
      if (n.kind == "menu_item") out.push_back(n);
    return out;
  }
};

std::string faults_text(const std::vector<std::string>& faults) {
  std::string s;
  for (const std::string& f : faults) s += "\n  " + f;
  return s;
}

TEST(ControlWalk, EveryKeyTipRowAnswersWithoutAParameterError) {
  Window w;
  for (const keytips::KeyTipEntry& row : keytips::keytip_table()) {
    w.reset();
    w.key(Key::F10);
    for (char c : row.keys) {
      if (c >= 'A' && c <= 'Z') w.key(static_cast<Key>(std::uint16_t(Key::A) + std::uint16_t(c - 'A')), char(c - 'A' + 'a'));
      else w.key(static_cast<Key>(std::uint16_t(Key::Num0) + std::uint16_t(c - '0')), c);
    }
    w.frame();
    w.frame();
    w.check("key tip " + std::string(row.keys) + " (" + std::string(row.target) + ")");
  }
  EXPECT_TRUE(w.faults.empty()) << faults_text(w.faults);
}

TEST(ControlWalk, EveryRibbonButtonAndMenuRowAnswersWithoutAParameterError) {
  Window w;
  int clicked = 0;
  for (std::string_view tab : {"Home", "Insert", "Draw", "Page Layout", "Formulas", "Data", "Review", "View", "Automate"}) {
    w.reset(tab);
    const std::vector<AccessNode> controls = w.ribbon_controls();
    ASSERT_FALSE(controls.empty()) << tab;
    for (const AccessNode& control : controls) {
      const std::string name = std::string(tab) + " › " + control.label;
      w.reset(tab);
      w.click_at(control.rect.center());
      ++clicked;
      w.check(name);
      if (!w.h->ctx().any_popup_open() || w.app->dialog) continue;
      // A drop-down: each of its rows, the drop-down opened again for each.
      const std::vector<AccessNode> rows = w.menu_rows();
      for (const AccessNode& row : rows) {
        w.reset(tab);
        w.click_at(control.rect.center());
        w.click_at(row.rect.center());
        ++clicked;
        w.check(name + " › " + row.label);
      }
    }
  }
  EXPECT_GT(clicked, 200);
  EXPECT_TRUE(w.faults.empty()) << faults_text(w.faults);
}

TEST(ControlWalk, EveryTaskPaneButtonAnswersWithoutAParameterError) {
  Window w;
  (void)run_ui_command(*w.app, "review.newComment", Json{{"text", "Check"}});
  (void)run_ui_command(*w.app, "formulas.watchWindow", Json{{"add", "Sheet1!B4"}});
  (void)run_ui_command(*w.app, "edit.goTo", Json{{"reference", "A1:B4"}});
  (void)run_ui_command(*w.app, "insert.chart", Json{{"type", "column"}});
  int clicked = 0;
  for (std::string_view pane : {"comments", "watch", "selection", "formatChart"}) {
    w.reset();
    std::set<std::uint64_t> before;
    for (const AccessNode& n : w.nodes) before.insert(n.id.value());
    w.app->task_pane = std::string(pane);
    w.frame();
    w.frame();
    std::vector<AccessNode> controls;
    for (const AccessNode& n : w.nodes)
      if (clickable(n) && !before.count(n.id.value())) controls.push_back(n);
    for (const AccessNode& control : controls) {
      w.reset();
      w.app->task_pane = std::string(pane);
      w.frame();
      w.frame();
      w.click_at(control.rect.center());
      ++clicked;
      w.check(std::string(pane) + " pane › " + control.label);
    }
  }
  // The PivotTable Fields pane (and the pivot's own tab) while a cell of the report is active.
  ASSERT_TRUE(run_ui_command(*w.app, "insert.pivotTable",
                             Json{{"source", "Sheet1!$A$1:$B$4"}, {"destination", "Sheet1!H3"}, {"rows", {"Item"}}, {"values", {"Qty"}}}));
  const auto in_report = [&](bool inside) {
    (void)run_ui_command(*w.app, "edit.goTo", Json{{"reference", inside ? "H4" : "A1"}});
    w.frame();
    w.frame();
  };
  w.reset();
  in_report(false);
  std::set<std::uint64_t> outside;
  for (const AccessNode& n : w.nodes) outside.insert(n.id.value());
  in_report(true);
  std::vector<AccessNode> pivot_controls;
  for (const AccessNode& n : w.nodes)
    if (clickable(n) && !outside.count(n.id.value())) pivot_controls.push_back(n);
  EXPECT_FALSE(pivot_controls.empty());
  for (const AccessNode& control : pivot_controls) {
    w.reset();
    in_report(true);
    w.click_at(control.rect.center());
    ++clicked;
    w.check("pivot › " + control.label);
  }
  EXPECT_GT(clicked, 0);
  EXPECT_TRUE(w.faults.empty()) << faults_text(w.faults);
}

}  // namespace
}  // namespace quorvel::ui::control_walk_test
