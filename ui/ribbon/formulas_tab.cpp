// The Formulas tab (the function library, defined names, formula auditing, calculation) and the
// Automate tab (the program's own tools). A function category opens its list of functions, from a
// click or from its typed key tip.

#include <array>

#include <nlohmann/json.hpp>

#include "ui/ribbon/ribbon.hpp"
#include "ui/ribbon/tab_controls.hpp"
#include "ui/view_rows.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::ribbon {

namespace {

using icons::IconKind;
using platform::Response;
using widgets::Area;

// Drawn in this order. The third string of a row is its key-tip target, the name of its ribbon
// request and the name of its menu at once, so it has to agree with all three. The array size is
// written out: a row removed without lowering it would leave an empty button at the end.
constexpr std::array<FunctionCategoryButton, 7> CATEGORY_BUTTONS = {{
    {"Financial", "Financial", "formulas.financial"},
    {"Logical", "Logical", "formulas.logical"},
    {"Text", "Text", "formulas.text"},
    {"Date &\nTime", "DateTime", "formulas.dateTime"},
    {"Lookup &\nReference", "Lookup", "formulas.lookup"},
    {"Math &\nTrig", "MathTrig", "formulas.mathTrig"},
    {"More\nFunctions", "Statistical", "formulas.moreFunctions"},
}};

constexpr std::string_view CALCULATION_TARGETS[] = {"formulas.calculationOptions"};
constexpr std::string_view USE_IN_FORMULA_TARGETS[] = {"formulas.pasteName"};

// Draws one category button with its badge and menu. The label serves as the tooltip too, line
// break included.
void category_button(UiApp& app, Area& g, const FunctionCategoryButton& row) {
  const Response r = widgets::ribbon_button(g, IconKind::Book, row.label, row.label, true);
  badge_for_target(app, g, r.rect, row.id);
  // A typed key tip opens the menu once; a click toggles it (the menu frame's rule).
  const bool force = take_ribbon_request(app, row.id);
  // Passes the menu's name and no rows, unlike Calculation Options below, which hands over its own
  // rows. The force flag opens the menu without a click, for a request made under this button's
  // id.
  menu_below(app, g, r, row.id, {}, force);
}

// Uses execute_command because the result is needed: the arrows it returns are kept in the app for
// drawing. If the command fails, the arrows of the previous trace stay as they are.
void trace_arrows_of(UiApp& app, std::string_view command) {
  Outcome r = execute_command(app, command, Json::object());
  if (r) app.trace_arrows = r.value();
}

}  // namespace

// The span views a constant that lives as long as the program, so callers may keep it.
std::span<const FunctionCategoryButton> function_category_buttons() { return CATEGORY_BUTTONS; }

// The three rows run the same command and differ only in the mode they send. They are built on the
// first call and kept in a static, because the returned span owns nothing and would otherwise
// point at destroyed rows.
std::span<const MenuItem> calculation_options_rows() {
  static const MenuItem rows[] = {
      {"Automatic", "formulas.calculationOptions", Json{{"mode", "automatic"}}},
      {"Automatic Except for Data Tables", "formulas.calculationOptions", Json{{"mode", "automaticExceptTables"}}},
      {"Manual", "formulas.calculationOptions", Json{{"mode", "manual"}}},
  };
  return rows;
}


// Draws the groups from left to right in the order of the calls, so moving a block moves its
// controls on the screen.
void formulas_tab_body(UiApp& app, Area& g) {
  target_button(app, g, IconKind::InsertFunction, "Insert\nFunction", "Insert Function (\xE2\x87\xA7" "F3)", "dialog:insertFunction");
  // AutoSum is drawn with the arrow but owns no menu.
  const Response sum = widgets::ribbon_button(g, IconKind::Sum, "AutoSum", "AutoSum", true);
  badge_for_target(app, g, sum.rect, "formulas.autoSum");
  // A click runs the command at once, with no parameters.
  if (sum.clicked) invoke_command(app, "formulas.autoSum", Json::object());
  for (const FunctionCategoryButton& row : CATEGORY_BUTTONS) category_button(app, g, row);
  widgets::ribbon_group_separator(g);

  target_button(app, g, IconKind::Name, "Name\nManager", "Name Manager", "dialog:nameManager");
  // The three small controls share one column of fixed width. The middle one is drawn by hand
  // because it opens a menu, and its badge and menu are given the column, not the tab's row.
  stack_column(g, 176, [&](Area& col) {
    stack_button(app, col, IconKind::Name, "Define Name", "Define Name", "dialog:defineName", "dialog:defineName");
    const Response use = widgets::small_ribbon_button(col, IconKind::InsertFunction, "Use in Formula", "Use in Formula", true);
    badge_for_group(app, col, use.rect, USE_IN_FORMULA_TARGETS);
    menu_below(app, col, use, "use_in_formula", {});
    stack_button(app, col, IconKind::Table, "Create from Selection", "Create from Selection", "formulas.createFromSelection",
                 "formulas.createFromSelection");
  });
  widgets::ribbon_group_separator(g);

  // The first two buttons are drawn step by step, without stack_button, because a click has to
  // store the arrows the command returns. A new trace replaces the one before, so precedents and
  // dependents traced one after the other do not add up.
  stack_column(g, 140, [&](Area& col) {
    const Response pre = widgets::small_ribbon_button(col, IconKind::Trace, "Trace Precedents", "Trace Precedents", false);
    badge_for_target(app, col, pre.rect, "formulas.tracePrecedents");
    if (pre.clicked) trace_arrows_of(app, "formulas.tracePrecedents");
    const Response dep = widgets::small_ribbon_button(col, IconKind::Trace, "Trace Dependents", "Trace Dependents", false);
    badge_for_target(app, col, dep.rect, "formulas.traceDependents");
    if (dep.clicked) trace_arrows_of(app, "formulas.traceDependents");
    const Response remove = widgets::small_ribbon_button(col, IconKind::Close, "Remove Arrows", "Remove Arrows", false);
    // The command name serves only to find the key tip here; a click does not run it.
    badge_for_target(app, col, remove.rect, "formulas.removeArrows");
    // The arrows are the window's drawing of the last trace: clearing them changes no workbook.
    if (remove.clicked) app.trace_arrows.reset();
  });
  // These three need nothing beyond a target, so stack_button does the whole job. One runs a
  // command and the other two open dialogs, which the "dialog:" prefix tells apart.
  stack_column(g, 140, [&](Area& col) {
    stack_button(app, col, IconKind::Fx, "Show Formulas", "Show Formulas (\xE2\x8C\x83`)", "formulas.showFormulas", "formulas.showFormulas");
    stack_button(app, col, IconKind::Validation, "Error Checking", "Error Checking", "dialog:errorChecking", "dialog:errorChecking");
    stack_button(app, col, IconKind::Calculator, "Evaluate Formula", "Evaluate Formula", "dialog:evaluateFormula", "dialog:evaluateFormula");
  });
  // Watch Window shows its pane; it runs no command and leaves the Comments pane as it is.
  if (widgets::ribbon_button(g, IconKind::Search, "Watch\nWindow", "Watch Window", false).clicked) open_task_pane(app, "watch");
  widgets::ribbon_group_separator(g);

  const Response calc = widgets::ribbon_button(g, IconKind::Calculator, "Calculation\nOptions", "Calculation Options", true);
  badges_for_steps(app, g, calc.rect, CALCULATION_TARGETS);
  // The same rows are available to other callers through calculation_options_rows, so a mode added
  // there shows up in this menu as well.
  menu_below(app, g, calc, "calculation_options", calculation_options_rows());
  stack_column(g, 130, [&](Area& col) {
    stack_button(app, col, IconKind::Calculator, "Calculate Now", "Calculate Now (F9)", "formulas.calculateNow", "formulas.calculateNow");
    stack_button(app, col, IconKind::PrintTitles, "Calculate Sheet", "Calculate Sheet (\xE2\x87\xA7" "F9)", "formulas.calculateSheet",
                 "formulas.calculateSheet");
  });
}

// Draws a row of large buttons that differ only in their text and in the dialog they open.
void automate_tab_body(UiApp& app, Area& g) {
  // The target is the bare name of a dialog, without the "dialog:" prefix used on the Formulas
  // tab, because it goes straight to open_dialog.
  struct AutomateButton {
    std::string_view label, tooltip, target;
  };
  static constexpr AutomateButton BUTTONS[] = {
      {"Macros", "Macros and scripts in this workbook (Alt+F8)", "macros"},
      {"Command\nPalette", "Search and run any command", "commandSearch"},
      {"Agent\nControl", "Commands and automation", "agents"},
      {"Action\nJournal", "Every command run in this session (replayable)", "journal"},
      {"About\nOmbrisk", "Version, contributors and the AI models that helped", "about"},
  };
  for (const AutomateButton& b : BUTTONS) {
    const Response r = widgets::ribbon_button(g, IconKind::Console, b.label, b.tooltip, false);
    // Macros looks up no key tip; the others have no row in the table, so no badge shows.
    if (b.target != "macros") badge_for_target(app, g, r.rect, b.target);
    // All five buttons, Macros included, open their dialog with empty parameters. A new row in the
    // table therefore needs no code here as long as its target names a dialog.
    if (r.clicked) open_dialog(app, b.target, Json::object());
  }
}

}  // namespace quorvel::ui::ribbon
