// The automation, annotation, link, Solver, Data Analysis, About and inspection dialogs control by
// control in the headless harness. Each control is driven by a click and by the keyboard (Tab to
// it, then Enter or Space), and what it did is matched against one golden table: the (command, parameters) the
// road recorded, the dialog open afterwards and what changed in its state. A walk over each
// dialog's accessibility record fails on a control the Tab key cannot reach, one that does nothing
// a user can see, one that sends an id the catalogue does not know, or one that writes the
// workbook without a command.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "ui/control.hpp"
#include "ui/dialogs/dialog_rows.hpp"
#include "ui/tests/support/dialog_window.hpp"
#include "ui/ui_commands.hpp"

namespace quorvel::ui::dialogs2_walk_test {
namespace {

using platform::Key;
using test_support::DialogWindow;

// What a control did: the commands sent, the dialog open afterwards ("" none) and the members of
// its state that changed (values by key, and "tab").
struct Did {
  // Kept in sending order, and the order is part of the comparison: OK on a renamed scenario has
  // to add the new name before it deletes the old one.
  std::vector<std::pair<std::string, Json>> sent;
  std::string dialog;
  // Starts as an empty object, so an unchanged state prints as {} and matches a golden row that
  // names no change; a default Json would print null.
  Json changed = Json::object();
};
// Observed and golden results are compared through this text, so a failing row prints both sides
// in full. A control that just closes its dialog reads "-> closed {}". Comparing text is stricter
// than comparing JSON: 5 and 5.0 are equal numbers but print differently.
std::string describe(const Did& d) {
  std::string s;
  for (const auto& [id, params] : d.sent) s += id + " " + params.dump() + "; ";
  return s + "-> " + (d.dialog.empty() ? "closed" : d.dialog) + " " + d.changed.dump();
}

// The kind and label must match the accessibility record exactly, spaces included. The padding
// matters: "Close" is the title bar's button, while " Close " is a button in the dialog's body.
struct Control {
  std::string kind, label;
  Did did;
};
// One dialog in one starting situation. The two hooks are plain function pointers, so a lambda in
// the table must not capture anything.
struct DialogCase {
  std::string name;
  Json args;
  void (*sheet)(DialogWindow&);  // before the dialog opens
  void (*state)(DialogState&);   // once it is open
  // The list may leave controls out, as the histogram case does with OK. A control left out is
  // still clicked by the second test, but that one asks only for some visible effect, not for an
  // exact result.
  std::vector<Control> controls;
};

// The command's result is dropped, so a setup step that fails shows up later, as a golden mismatch
// and not as an error here.
void walk_set(DialogWindow& w, const char* a1, const char* input) {
  (void)run_ui_command(*w.app, "cell.set", Json{{"cell", a1}, {"input", input}});
}
// The sheet helpers that select a cell do it last, because the active cell can supply a dialog's
// starting values: lp_model never sets an objective, yet the golden Solver command carries B10,
// the cell lp_sheet ends on.
void walk_select(DialogWindow& w, const char* a1) { (void)run_ui_command(*w.app, "edit.goTo", Json{{"reference", a1}}); }
// open_case calls both hooks without a null check, so a case that needs no setup passes these
// empty functions, never nullptr.
void no_sheet(DialogWindow&) {}
void no_state(DialogState&) {}
// Above A3: "a" and a formula showing 2.
void pick_sheet(DialogWindow& w) {
  walk_set(w, "A1", "a");
  // A formula, so that the pick list has to offer the shown value: the golden button is "2", and
  // choosing it enters 2, not =1+1. The text in A1 comes back with a leading apostrophe, as 'a.
  walk_set(w, "A2", "=1+1");
  walk_select(w, "A3");
}
// max 3x + 5y with x <= 4, 2y <= 12, 3x + 2y <= 18: 36 at (2, 6).
void lp_sheet(DialogWindow& w) {
  // Both variables start at 1, which gives B10 = 8, C1 = 2 and C2 = 5, away from the optimum. C1
  // and C2 hold the left sides of the last two constraints, which lp_model refers to by cell.
  for (const auto& [a1, input] : {std::pair{"B2", "1"}, std::pair{"B3", "1"}, std::pair{"B10", "=3*B2+5*B3"},
                                  std::pair{"C1", "=2*B3"}, std::pair{"C2", "=3*B2+2*B3"}})
    walk_set(w, a1, input);
  walk_select(w, "B10");
}
// Sets only what the dialog cannot know from its defaults. The goal "max" and the non-negative box
// are left alone, so their golden values in SOLVER_LP check the defaults. At (2, 6) C1 = 12 and C2
// = 18 are both at their limits, while B2 <= 4 has room to spare.
void lp_model(DialogState& s) {
  (void)s.values.set("variables", "B2:B3");
  (void)s.values.set("constraints", {"B2 <= 4", "C1 <= 12", "C2 <= 18"});
  (void)s.values.set("method", "simplex");
}
void histogram_sheet(DialogWindow& w) {
  for (const auto& [a1, input] : {std::pair{"A1", "1"}, std::pair{"A2", "2"}, std::pair{"A3", "2"}, std::pair{"A4", "5"}})
    walk_set(w, a1, input);
  walk_select(w, "A1");
}
// Filling in the output cell does not choose the output range: the golden row for that radio
// button still expects outputTo to change to "range".
void histogram_ranges(DialogState& s) {
  (void)s.values.set("range", "A1:A4");
  (void)s.values.set("output", "D1");
}

// A script "Fill" of one step.
void script_sheet(DialogWindow& w) {
  (void)run_ui_command(*w.app, "automate.newScript",
                       Json{{"name", "Fill"}, {"commands", Json::array({Json{{"command", "cell.set"}, {"params", {{"cell", "A1"}, {"input", "7"}}}}})}});
}
// A scenario "Best" setting B1 (1 now) to 5, with =B1*2 in B2.
void scenario_sheet(DialogWindow& w) {
  walk_set(w, "B1", "1");
  // Gives the scenario something to act on: B2 is 2 now and would be 10 with Best's value of 5 in
  // B1.
  walk_set(w, "B2", "=B1*2");
  (void)run_ui_command(*w.app, "data.scenarioAdd", Json{{"name", "Best"}, {"changing", "B1"}, {"values", {5}}});
  walk_select(w, "B2");
}
// A list A1:B4 (Name, Qty) and a criteria range D1:D2 (Qty, >1); D4:E6 as a data table's frame.
void list_sheet(DialogWindow& w) {
  // With the criterion >1 on Qty, rows b and c match and row a does not. D4:E6 stays empty here;
  // the data table case names it as its range, with B2 as the column input.
  for (const auto& [a1, input] : {std::pair{"A1", "Name"}, std::pair{"B1", "Qty"}, std::pair{"A2", "a"}, std::pair{"B2", "1"},
                                  std::pair{"A3", "b"}, std::pair{"B3", "2"}, std::pair{"A4", "c"}, std::pair{"B4", "3"},
                                  std::pair{"D1", "Qty"}, std::pair{"D2", ">1"}})
    walk_set(w, a1, input);
  walk_select(w, "A1");
}

// The changed part is always empty here, since observe compares state only while the same dialog
// is still open.
Did closes(std::vector<std::pair<std::string, Json>> sent = {}) { return {std::move(sent), "", Json::object()}; }
// For a control that sends nothing and leaves some dialog open. That need not be the one it was
// in: the scenario manager's Add row uses it with "scenarioAdd".
Did stays(std::string dialog, Json changed = Json::object()) { return {{}, std::move(dialog), std::move(changed)}; }
// The whole parameter object that Solve must send for lp_sheet and lp_model. It includes fields
// neither of them sets, such as value and newOp, so a changed default in the dialog shows up as a
// mismatch.
const Json SOLVER_LP{{"objective", "B10"}, {"goal", "max"}, {"value", "0"}, {"variables", "B2:B3"},
                     {"constraints", {"B2 <= 4", "C1 <= 12", "C2 <= 18"}}, {"nonNegative", true},
                     {"method", "simplex"}, {"newOp", "<="}};
// Opens the results dialog directly, without running a solve. The figures agree with lp_sheet: B2
// and B3 go from 1 and 1 to 2 and 6.
const Json SOLVER_RESULTS{{"message", "Solver found an optimal solution."}, {"changed", true}, {"values", {{"B2", 2}, {"B3", 6}}},
                          {"original", {{"B2", 1}, {"B3", 1}}}, {"model", {{"objective", "B10"}}}};

// Some rows need their setup to make sense. Run and Delete do nothing in the first macros case
// because there is no script. Delete and Show in the managers send a second command that opens the
// manager again, so the dialog stays. OK on the analysis list turns to the chosen tool's page, so
// its change lists that page's starting fields; pick is missing there because the hook set it
// before the snapshot.
const std::vector<DialogCase>& walk_cases() {
  // Built on the first call, from inside a test, when SOLVER_LP and SOLVER_RESULTS above are
  // already initialised.
  static const std::vector<DialogCase> cases = {
      {"macros", Json::object(), no_sheet, no_state,
       {{"button", "Close", closes()},
        {"button", "Run", stays("macros")},
        {"button", "Delete", stays("macros")},
        {"button", "Record", closes({{"automate.recordActions", Json::object()}})},
        {"button", " Close ", closes()}}},
      {"macros", Json::object(), script_sheet, no_state,
       {{"button", "Close", closes()},
        {"selectable", "Fill", stays("macros")},
        {"button", "Run", closes({{"automate.runScript", Json{{"name", "Fill"}, {"from", 0}, {"count", 1}}}})},
        {"button", "Delete", {{{"automate.deleteScript", Json{{"name", "Fill"}}}, {"view.macros", Json::object()}}, "macros", Json::object()}},
        {"button", "Record", closes({{"automate.recordActions", Json::object()}})},
        {"button", " Close ", closes()}}},
      {"scenarioManager", Json::object(), scenario_sheet, no_state,
       {{"button", "Close", closes()},
        {"selectable", "Best", stays("scenarioManager")},
        {"button", "Add\xE2\x80\xA6", stays("scenarioAdd")},
        {"button", "Delete",
         {{{"data.scenarioDelete", Json{{"name", "Best"}}}, {"data.scenarioManager", Json::object()}}, "scenarioManager", Json::object()}},
        {"button", "Edit\xE2\x80\xA6", stays("scenarioAdd")},
        {"button", "Show",
         {{{"data.scenarioShow", Json{{"name", "Best"}}}, {"data.scenarioManager", Json::object()}}, "scenarioManager", Json::object()}},
        {"button", "Summary\xE2\x80\xA6", stays("scenarioSummary")},
        {"button", " Close ", closes()}}},
      {"scenarioAdd", Json{{"edit", {{"name", "Best"}, {"changing", "B1"}, {"values", {5}}, {"comment", ""}}}}, scenario_sheet,
       [](DialogState& s) { (void)s.values.set("name", "Worst"); (void)s.values.set("valuesText", "0"); },
       {{"button", "Close", closes()},
        {"button", "   OK   ",
         closes({{"data.scenarioAdd", Json{{"changing", "B1"}, {"comment", ""}, {"name", "Worst"}, {"replace", true}, {"values", {"0"}}}},
                 {"data.scenarioDelete", Json{{"name", "Best"}}}})},
        {"button", " Cancel ", closes()}}},
      {"scenarioSummary", Json::object(), scenario_sheet, no_state,
       {{"button", "Close", closes()},
        {"button", "   OK   ", closes({{"data.scenarioSummary", Json{{"resultCells", "B2"}}}})},
        {"button", " Cancel ", closes()}}},
      {"dataTable", Json::object(), list_sheet, [](DialogState& s) { (void)s.values.set("range", "D4:E6"); (void)s.values.set("columnInput", "B2"); },
       {{"button", "Close", closes()},
        {"button", "   OK   ", closes({{"data.dataTable", Json{{"columnInput", "B2"}, {"range", "D4:E6"}}}})},
        {"button", " Cancel ", closes()}}},
      {"advancedFilter", Json::object(), list_sheet, [](DialogState& s) { (void)s.values.set("criteria", "D1:D2"); },
       {{"button", "Close", closes()},
        {"checkbox", "Unique records only", stays("advancedFilter", Json{{"unique", true}})},
        {"button", "   OK   ", closes({{"data.advancedFilter", Json{{"criteria", "D1:D2"}, {"unique", false}}}})},
        {"button", " Cancel ", closes()}}},
      {"newCellStyle", Json::object(), no_sheet, no_state,
       {{"button", "Close", closes()},
        {"button", "Format\xE2\x80\xA6", stays("formatCells")},
        {"button", "   OK   ", closes({{"home.newCellStyle", Json{{"name", "Style 1"}}}})},
        {"button", " Cancel ", closes()}}},
      {"journal", Json::object(), no_sheet, no_state, {{"button", "Close", closes()}}},
      {"agents", Json::object(), no_sheet, no_state,
       {{"button", "Close", closes()}, {"button", " Search Commands ", stays("commandSearch")}}},
      {"pickList", Json::object(), pick_sheet, no_state,
       {{"button", "Close", closes()},
        {"button", "2", closes({{"cell.set", Json{{"input", "2"}}}})},
        {"button", "a", closes({{"cell.set", Json{{"input", "'a"}}}})}}},
      {"comment", Json::object(), no_sheet, [](DialogState& s) { (void)s.values.set("text", "Check"); },
       {{"button", "Close", closes()},
        {"button", "   OK   ", closes({{"review.newComment", Json{{"text", "Check"}}}})},
        {"button", " Cancel ", closes()}}},
      {"comment", Json{{"threaded", false}}, no_sheet, [](DialogState& s) { (void)s.values.set("text", "Check"); },
       {{"button", "Close", closes()},
        {"button", "   OK   ", closes({{"review.newNote", Json{{"text", "Check"}}}})},
        {"button", " Cancel ", closes()}}},
      {"openLink", Json{{"url", "https://example.com/"}}, no_sheet, no_state,
       {{"button", "Close", closes()},
        {"button", "   OK   ", closes({{"link.open", Json{{"url", "https://example.com/"}}}})},
        {"button", " Cancel ", closes()}}},
      {"solver", Json::object(), lp_sheet, lp_model,
       {{"button", "Close", closes()},
        {"radio", "Min", stays("solver", Json{{"goal", "min"}})},
        {"radio", "Value Of:", stays("solver", Json{{"goal", "value"}})},
        {"button", "Add", stays("solver")},
        {"checkbox", "Make Unconstrained Variables Non-Negative", stays("solver", Json{{"nonNegative", false}})},
        {"button", "  Solve  ", {{{"data.solver", SOLVER_LP}}, "solverResults", Json::object()}},
        {"button", " Close ", closes()}}},
      {"solverResults", SOLVER_RESULTS, no_sheet, no_state,
       {{"button", "Close", closes()},
        {"radio", "Restore Original Values", stays("solverResults", Json{{"restore", true}})},
        {"checkbox", "Answer", stays("solverResults", Json{{"answerReport", true}})},
        {"checkbox", "Limits", stays("solverResults", Json{{"limitsReport", true}})},
        {"button", "   OK   ", closes()},
        {"button", " Cancel ", closes()}}},
      {"analysisToolPak", Json::object(), no_sheet, [](DialogState& s) { (void)s.values.set("pick", "regression"); },
       {{"button", "Close", closes()},
        {"selectable", "Histogram", stays("analysisToolPak", Json{{"pick", "histogram"}})},
        {"button", "   OK   ",
         stays("analysisToolPak",
               Json{{"alpha", "0.05"}, {"bins", ""}, {"confidence", "95"}, {"damping", "0.3"}, {"groupedBy", "columns"},
                    {"hypothesizedDifference", "0"}, {"inputX", ""}, {"inputY", "A1"}, {"interval", "3"}, {"kthLargest", ""},
                    {"kthSmallest", ""}, {"labels", false}, {"newSheet", ""}, {"output", ""}, {"outputTo", "newSheet"},
                    {"range", "A1"}, {"range1", "A1"}, {"range2", ""}, {"summary", true}, {"tool", "regression"}})},
        {"button", " Cancel ", closes()}}},
      {"analysisToolPak", Json{{"tool", "histogram"}}, histogram_sheet, histogram_ranges,
       {{"button", "Close", closes()},
        {"checkbox", "Labels in first row", stays("analysisToolPak", Json{{"labels", true}})},
        {"checkbox", "Pareto (sorted histogram)", stays("analysisToolPak", Json{{"pareto", true}})},
        {"radio", "Output Range:", stays("analysisToolPak", Json{{"outputTo", "range"}})},
        {"button", " Cancel ", closes()}}},
      {"about", Json::object(), no_sheet, no_state,
       {{"button", "Close", closes()}, {"selectable", "Contributors", stays("about", Json{{"tab", "Contributors"}})},
        {"selectable", "Models", stays("about", Json{{"tab", "Models"}})}}},
      {"statistics", Json::object(), no_sheet, no_state, {{"button", "Close", closes()}}},
      {"accessibility", Json::object(), no_sheet, no_state, {{"button", "Close", closes()}}},
      {"errorChecking", Json::object(), no_sheet, no_state, {{"button", "Close", closes()}}},
      {"evaluateFormula", Json::object(), no_sheet, no_state, {{"button", "Close", closes()}}},
  };
  return cases;
}

// A freshly opened dialog together with a snapshot of its state, which observe compares against
// after the control was used. It owns the window, so every open_case starts from a new application
// and nothing carries over between controls.
struct Opened {
  std::unique_ptr<DialogWindow> w;
  // Null if the dialog did not open.
  Json values, tab;
  // Taken after the sheet hook ran, so the setup's own writes are not blamed on the control under
  // test.
  engine::SharedWorkbook model;
  std::size_t selected = 0;
};
Opened open_case(const DialogCase& c) {
  Opened o{std::make_unique<DialogWindow>(), nullptr, nullptr, nullptr};
  // The order matters: the sheet has to be ready before the dialog opens and reads it, and the
  // state hook needs an open dialog to write to.
  c.sheet(*o.w);
  o.w->open(c.name, c.args);
  if (o.w->app->dialog) c.state(*o.w->app->dialog);
  // Drawn before the snapshot, so that values a dialog fills in while it is drawn count as its
  // starting state and not as the control's doing.
  o.w->frame();
  o.w->frame();
  // Forgets the commands of the setup and of opening the dialog; otherwise they would appear in
  // front of what the control sent.
  o.w->app->sent_commands.clear();
  o.values = o.w->app->dialog ? o.w->app->dialog->values.to_json() : Json(nullptr);
  o.tab = o.w->app->dialog ? Json(o.w->app->dialog->tab) : Json(nullptr);
  o.model = o.w->app->engine.active_book()->model;
  o.selected = o.w->app->dialog ? o.w->app->dialog->selected : 0;
  return o;
}
// The interactive nodes inside the dialog's window.
std::vector<platform::AccessNode> dialog_controls(DialogWindow& w) {
  std::vector<platform::AccessNode> out;
  std::optional<platform::Rect> window;
  // The window is looked up in a pass of its own, so its place in the record relative to its
  // controls does not matter. If there are several dialog nodes, the last one counts.
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.kind == "dialog") window = n.rect;
  if (!window) return out;
  // Kinds missing from this set, such as label, are not walked. A new kind of interactive control
  // has to be added here before the second test notices it.
  static const std::set<std::string> kinds = {"button", "checkbox", "radio", "combo", "selectable", "text_field", "toggle"};
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (kinds.count(n.kind) && window->contains(n.rect.center())) out.push_back(n);
  return out;
}
// Returns a copy, as the list it searches is a temporary. With two controls of the same kind and
// label, the first one is found.
std::optional<platform::AccessNode> find_control(DialogWindow& w, const std::string& kind, const std::string& label) {
  for (const platform::AccessNode& n : dialog_controls(w))
    if (n.kind == kind && n.label == label) return n;
  return std::nullopt;
}
Did observe(const Opened& o, const std::string& name) {
  DialogWindow& w = *o.w;
  Did d{w.sent(), w.app->dialog ? w.app->dialog->name : "", Json::object()};
  // Once another dialog is open, its values have nothing in common with the snapshot, so only its
  // name is reported.
  if (w.app->dialog && w.app->dialog->name == name) {
    const Json now = w.app->dialog->values.to_json();
    // Looks at the keys present now: a new or altered value is reported, a key that has vanished
    // is not.
    for (const auto& [key, v] : now.items())
      if (!o.values.contains(key) || o.values[key] != v) d.changed[key] = v;
    if (Json(w.app->dialog->tab) != o.tab) d.changed["tab"] = w.app->dialog->tab;
    // No golden row names "selected", so a click that moves the list's selection fails its row.
    // Clicking "Fill", the sole script, must leave the index as it was.
    if (w.app->dialog->selected != o.selected) d.changed["selected"] = w.app->dialog->selected;
  }
  return d;
}
// The first button of every dialog window is its title bar's Close.
bool is_window_close(const Control& c) { return c.kind == "button" && c.label == "Close"; }
// The arguments are part of the name because some dialogs appear twice, such as comment with and
// without threaded set to false.
std::string case_name(const DialogCase& c) { return c.name + " " + c.args.dump(); }
// Solver results and the report command's parameters are long: the golden names their id and
// where they lead; the Solver's own test checks them whole.
Did comparable(Did d) {
  // Only the observed side passes through here, so a golden row for this command has to give an
  // empty object as its parameters.
  for (auto& [id, params] : d.sent)
    if (id == "data.solverReport") params = Json::object();
  return d;
}

TEST(DialogsWalk, EveryControlByClickAndByTheKeyboard) {
  for (const DialogCase& c : walk_cases()) {
    for (const Control& control : c.controls) {
      SCOPED_TRACE(case_name(c) + " " + control.kind + " " + control.label);
      {
        Opened o = open_case(c);
        // A missing control ends the whole test at this point, and the rows after it do not run.
        ASSERT_TRUE(o.w->click(control.kind, control.label));
        EXPECT_EQ(describe(comparable(observe(o, c.name))), describe(control.did)) << "click";
      }
      {
        // The keyboard: the window's own Close is Escape; any other control is reached by Tab, then
        // a button takes Enter and a check box, radio button or list row Space.
        Opened o = open_case(c);
        // Tested by Escape because the title bar's button is exempt from the Tab order, as the
        // second test's check also allows.
        if (is_window_close(control)) {
          o.w->key(Key::Escape);
        } else {
          ASSERT_TRUE(o.w->tab_to(control.kind, control.label));
          o.w->key(control.kind == "button" ? Key::Enter : Key::Space);
        }
        o.w->frame();
        EXPECT_EQ(describe(comparable(observe(o, c.name))), describe(control.did)) << "keyboard";
      }
    }
  }
}

TEST(DialogsWalk, TabReachesEveryControlAndEachDoesWhatAUserCanSee) {
  for (const DialogCase& c : walk_cases()) {
    SCOPED_TRACE(case_name(c));
    Opened o = open_case(c);
    const std::vector<platform::AccessNode> controls = dialog_controls(*o.w);
    // Catches a golden row whose control was renamed or removed, with a message that names it.
    for (const Control& g : c.controls)
      EXPECT_TRUE(std::any_of(controls.begin(), controls.end(), [&](const auto& n) { return n.kind == g.kind && n.label == g.label; }))
          << "the golden table names " << g.label << ", the dialog has no such control";
    // Reachable: Tab from wherever the focus is visits every control of the window.
    std::set<std::pair<std::string, std::string>> visited;
    std::vector<std::string> trail;
    // The limit ends the walk even if the focus never comes round: 5 controls give 25 steps,
    // several rounds' worth. The focus is noted before each Tab, so the control focused on opening
    // counts as reached.
    for (int i = 0; i < 3 * int(controls.size()) + 10 && o.w->app->dialog; ++i) {
      if (const platform::AccessNode* f = o.w->focused()) {
        // Keyed by kind and label, so two controls that share both count as one: reaching either
        // satisfies the check for both.
        visited.insert({f->kind, f->label});
        trail.push_back(f->label);
      } else {
        trail.push_back("(none)");
      }
      o.w->tab();
    }
    std::string walked;
    for (const std::string& t : trail) walked += "[" + t + "]";
    // Adds the path the focus took to every failure below, which shows where the Tab order skipped
    // a control.
    SCOPED_TRACE(walked);
    for (const platform::AccessNode& n : controls)
      if (n.kind != "button" || n.label != "Close")  // the window's own Close is Escape
        EXPECT_TRUE(visited.count({n.kind, n.label})) << n.kind << " " << n.label << " is not in the Tab order";
    // Each control sends catalogue commands only, or changes what the user sees; the workbook
    // changes only through a command the road recorded.
    for (const platform::AccessNode& n : controls) {
      if (n.kind == "text_field") continue;  // a click puts the caret there
      // A new window for each control, since the click before may have closed the dialog or
      // changed its state.
      Opened fresh = open_case(c);
      const std::optional<platform::AccessNode> again = find_control(*fresh.w, n.kind, n.label);
      ASSERT_TRUE(again) << n.label;
      const platform::Vec2 at = again->rect.center();
      // The pointer arrives in a frame of its own before the press, and one more frame follows the
      // release so that its effects are drawn before they are read.
      fresh.w->frame({platform::InputEvent::moved(at)});
      fresh.w->frame({platform::InputEvent::button_event(at, platform::PointerButton::Primary, true),
                      platform::InputEvent::button_event(at, platform::PointerButton::Primary, false)});
      fresh.w->frame();
      const Did did = observe(fresh, c.name);
      for (const auto& [id, params] : did.sent)
        EXPECT_TRUE(engine::find_command(id) || find_ui_command(id)) << n.label << " sends " << id;
      // Opening a list changes neither the values nor the commands sent, so an open popup counts
      // as a visible effect of its own.
      const bool popup = fresh.w->h->ctx().any_popup_open();
      const Json inspected = inspect_ui(*fresh.w->app, fresh.w->h->ctx());
      // A choice already made stays made; Add with a blank left side adds nothing.
      const bool seen = !did.sent.empty() || did.dialog != c.name || !did.changed.empty() || popup ||
                        !inspected["message"].is_null() || again->selected || (n.kind == "button" && n.label == "Add");
      EXPECT_TRUE(seen) << n.kind << " " << n.label << " does nothing a user can see";
      // A control that sent a command may change the workbook, so the comparison is made only for
      // those that sent none.
      if (did.sent.empty())
        EXPECT_EQ(fresh.w->app->engine.active_book()->model, fresh.model) << n.label << " wrote the workbook";
    }
  }
}

}  // namespace
}  // namespace quorvel::ui::dialogs2_walk_test
