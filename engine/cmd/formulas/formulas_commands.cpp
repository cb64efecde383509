// The formulas module's tables: AutoSum and the function library, defined names, formula auditing,
// evaluation and calculation; then the Function Library's category menus, Use in Formula and the Watch
// Window. Each row names its handler; handlers.hpp lists them by topic.

#include <string_view>

#include "engine/catalogue.hpp"
#include "engine/cmd/formulas/handlers.hpp"

namespace quorvel::engine {

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable, key chords.
std::vector<CommandSpec> formulas_commands() {
  // clang-format off
  return {
    {"Cmd+Shift+T", "formulas.autoSum", "AutoSum", {"Formulas", "Function Library"},
     "{function?: SUM|AVERAGE|COUNT|MAX|MIN, range?}",
     requires_open_workbook, formulas::autosum, true, true, "Alt+Equals Cmd+Shift+T", IN_WORKBOOK},
    {"Shift+F3", "formulas.insertFunction", "Insert Function\xE2\x80\xA6", {"Formulas", "Function Library"},
     "{name?: \"VLOOKUP\"} (UI opens the dialog; with a name, starts the formula in the active cell)",
     requires_open_workbook, formulas::insert_function, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "formulas.functions", "List Functions", {},
     "{category?, search?} \xE2\x86\x92 [{name, category, signature, description}]",
     always_enabled, formulas::list_functions, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "formulas.defineName", "Define Name\xE2\x80\xA6", {"Formulas", "Defined Names"},
     "{name, refersTo?: \"=Sheet1!$A$1:$A$10\" (default: the selection), scope?: \"Workbook\"|sheet name, comment?, "
     "oldName?, oldScope?} (oldName: edit that name (Name Manager \xE2\x80\xBA Edit); a new name also renames it in "
     "formulas)",
     requires_open_workbook, formulas::define_name, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "formulas.deleteName", "Delete Name", {},
     "{name, scope?: \"Workbook\"|sheet name (default: every scope)}",
     requires_open_workbook, formulas::delete_name, true, true, {}, IN_WORKBOOK},
    {"Cmd+F3", "formulas.nameManager", "Name Manager", {"Formulas", "Defined Names"},
     "{} \xE2\x86\x92 names with values",
     requires_open_workbook, formulas::name_manager, false, false, {}, IN_WORKBOOK},
    {"Cmd+Shift+F3", "formulas.createFromSelection", "Create from Selection", {"Formulas", "Defined Names"},
     "{range?, top?: true, left?: false, bottom?: false, right?: false, replace?: false (existing names are kept and "
     "listed in `skipped`)}",
     requires_open_workbook, formulas::create_from_selection, true, true, "Ctrl+Shift+F3", IN_WORKBOOK},
    {std::nullopt, "formulas.tracePrecedents", "Trace Precedents", {"Formulas", "Formula Auditing"},
     "{cell?} \xE2\x86\x92 ranges",
     requires_open_workbook, formulas::trace_precedents, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "formulas.traceDependents", "Trace Dependents", {"Formulas", "Formula Auditing"},
     "{cell?} \xE2\x86\x92 cells",
     requires_open_workbook, formulas::trace_dependents, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "formulas.removeArrows", "Remove Arrows", {"Formulas", "Formula Auditing"},
     "{}",
     requires_open_workbook, formulas::remove_arrows, true, false, {}, IN_WORKBOOK},
    {"Ctrl+`", "formulas.showFormulas", "Show Formulas", {"Formulas", "Formula Auditing"},
     "{on?}",
     requires_open_workbook, formulas::show_formulas, true, true, "Cmd+Backquote Cmd+Shift+Backquote", IN_WORKBOOK},
    {std::nullopt, "formulas.errorChecking", "Error Checking", {"Formulas", "Formula Auditing"},
     "{} \xE2\x86\x92 cells with errors",
     requires_open_workbook, formulas::error_checking, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "formulas.evaluateFormula", "Evaluate Formula", {"Formulas", "Formula Auditing"},
     "{cell?, formula?} \xE2\x86\x92 steps",
     requires_open_workbook, formulas::evaluate_formula, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "formulas.evaluate", "Evaluate", {},
     "{formula: \"=SUM(A1:A3)\", cell?} \xE2\x86\x92 value without changing the sheet",
     requires_open_workbook, formulas::evaluate, false, false, {}, IN_WORKBOOK},
    {"F9", "formulas.calculateNow", "Calculate Now", {"Formulas", "Calculation"},
     "{}",
     requires_open_workbook, formulas::calculate_now, true, false, "Ctrl+Alt+F9 Ctrl+Alt+Shift+F9", IN_WORKBOOK},
    {"Shift+F9", "formulas.calculateSheet", "Calculate Sheet", {"Formulas", "Calculation"},
     "{}",
     requires_open_workbook, formulas::calculate_now, true, false, "Shift+F9", IN_WORKBOOK},
    {std::nullopt, "formulas.calculationOptions", "Calculation Options", {"Formulas", "Calculation"},
     "{mode?: automatic|automaticExceptTables|manual, iterative?: bool (Enable iterative calculation), "
     "maxIterations?: 1\xE2\x80\x93" "32767 (100), maxChange?: number (0.001)} \xE2\x86\x92 the settings. File \xE2\x80\xBA "
     "Options \xE2\x80\xBA Formulas \xE2\x80\xBA Calculation options; stored in the workbook.",
     requires_open_workbook, formulas::calculation_options, true, true, {}, IN_WORKBOOK},
  };
  // clang-format on
}

// The Function Library's category menus, Use in Formula and the Watch Window.
std::vector<CommandSpec> formulas_library_commands() {
  // clang-format off
  return {
    {std::nullopt, "formulas.recentlyUsed", "Recently Used", {"Formulas", "Function Library"},
     "{} \xE2\x86\x92 recently used functions in this workbook",
     requires_open_workbook, formulas::formulas_recently_used, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "formulas.financial", "Financial", {"Formulas", "Function Library"},
     "{}",
     always_enabled, formulas::formulas_financial, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "formulas.logical", "Logical", {"Formulas", "Function Library"},
     "{}",
     always_enabled, formulas::formulas_logical, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "formulas.text", "Text", {"Formulas", "Function Library"},
     "{}",
     always_enabled, formulas::formulas_text, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "formulas.dateTime", "Date & Time", {"Formulas", "Function Library"},
     "{}",
     always_enabled, formulas::formulas_date_time, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "formulas.lookupReference", "Lookup & Reference", {"Formulas", "Function Library"},
     "{}",
     always_enabled, formulas::formulas_lookup_reference, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "formulas.mathTrig", "Math & Trig", {"Formulas", "Function Library"},
     "{}",
     always_enabled, formulas::formulas_math_trig, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "formulas.moreFunctions", "More Functions", {"Formulas", "Function Library"},
     "{category?: Statistical|Engineering|Information|Database|Compatibility|Web|Cube}",
     always_enabled, formulas::formulas_more_functions, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "formulas.useInFormula", "Use in Formula", {"Formulas", "Defined Names"},
     "{name} (inserts the name into the cell being edited)",
     requires_open_workbook, formulas::formulas_use_in_formula, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "formulas.watchWindow", "Watch Window", {"Formulas", "Formula Auditing"},
     "{add?: \"Sheet1!B5\", remove?: \"\xE2\x80\xA6\"} \xE2\x86\x92 watched cells with current values",
     requires_open_workbook, formulas::formulas_watch_window, false, false, {}, IN_WORKBOOK},
  };
  // clang-format on
}

}  // namespace quorvel::engine
