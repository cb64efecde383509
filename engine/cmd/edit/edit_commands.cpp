// The edit module's table: cell entry, selection, Go To, undo and redo, the clipboard, clearing,
// filling, find and replace, the format painter and the cell editor. Each row names its handler;
// handlers.hpp lists them by topic.

#include <string_view>

#include "engine/catalogue.hpp"
#include "engine/cmd/edit/handlers.hpp"

namespace quorvel::engine {

namespace {

// The edit.copy and edit.cut rows share this text because both handlers call copy_or_cut and
// differ only in its cut flag, so a parameter added there needs documenting once, here. A caller
// that asks for html must still cope with a result that has none, since a block that is too large
// comes back without it. The three escaped bytes are the UTF-8 form of a right arrow. The space
// after them matters: a hex escape takes in every hex digit that follows, so a letter from a to f
// or a digit placed directly after \x92 would become part of it.
constexpr std::string_view COPY_PARAMS =
    "{range?, html?: bool} \xE2\x86\x92 {range, text, html?} (html: a styled HTML table, only when requested and "
    "small enough)";

}  // namespace

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable; the key chords that run the row with {} (catalogue.hpp).
std::vector<CommandSpec> edit_commands() {
  // clang-format off
  return {
    {std::nullopt, "cell.set", "Enter Cell", {},
     "{cell?: \"B2\", input: \"text, number or =formula\", sheet?, array?: bool}",
     requires_open_workbook, edit::cell_set, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "range.setValues", "Set Values", {},
     "{range?: \"A1\", values: [[...]] (rows of numbers/strings/bools/null; strings starting with = are formulas)}",
     requires_open_workbook, edit::range_set_values, true, true, {}, IN_WORKBOOK},
    {"Ctrl+Enter", "range.fill", "Fill Range With Input", {},
     "{range?, input}: enters the same input in every selected cell (relative formulas adjust)",
     requires_open_workbook, edit::range_fill, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "selection.set", "Select", {},
     "{range: \"A1:B2,D4\" | cell, active?: \"A1\", sheet?}",
     requires_open_workbook, edit::selection_set, true, false, {}, IN_WORKBOOK},
    {std::nullopt, "selection.move", "Move Selection", {},
     "{dr, dc, extend?: bool, jump?: bool (Ctrl+arrow), page?: bool}",
     requires_open_workbook, edit::selection_move, true, false, {}, IN_WORKBOOK},
    {std::nullopt, "selection.next", "Next Cell in Selection", {},
     "{forward?: true, byRow?: false} (Enter/Tab inside a selection)",
     requires_open_workbook, edit::selection_next, true, false, {}, IN_WORKBOOK},
    {"Cmd+A", "edit.selectAll", "Select All", {"Edit"},
     "{} (current region first, then the whole sheet)",
     requires_open_workbook, edit::select_all, true, false,
     "Ctrl+Shift+Space Cmd+A Cmd+Shift+A", IN_WORKBOOK},
    {"Ctrl+Shift+8", "selection.currentRegion", "Select Current Region", {},
     "{}",
     requires_open_workbook, edit::selection_current_region, true, false,
     "Ctrl+Shift+8", IN_WORKBOOK},
    {"Shift+Space", "selection.row", "Select Entire Row", {},
     "{}",
     requires_open_workbook, edit::selection_row, true, false,
     "Shift+Space", IN_WORKBOOK},
    {"Ctrl+Space", "selection.column", "Select Entire Column", {},
     "{}",
     requires_open_workbook, edit::selection_column, true, false,
     "Ctrl+Space", IN_WORKBOOK},
    {"Ctrl+G", "edit.goTo", "Go To\xE2\x80\xA6", {"Home", "Editing", "Find & Select"},
     "{reference: \"B5\" | \"Sheet2!A1:C3\" | name}",
     requires_open_workbook, edit::go_to, true, false, {}, IN_WORKBOOK},
    {std::nullopt, "edit.goToSpecial", "Go To Special\xE2\x80\xA6", {"Home", "Editing", "Find & Select"},
     "{kind: "
       "blanks|constants|formulas|comments|lastCell|currentRegion|visible|conditionalFormats|dataValidation|errors|"
       "numbers|text}",
     requires_open_workbook, edit::go_to_special, true, false, {}, IN_WORKBOOK},
    {"Cmd+Z", "edit.undo", "Undo", {"Edit"},
     "{steps?: 1}",
     requires_undo_steps, edit::undo, true, false,
     "Cmd+Z", IN_WORKBOOK},
    {"Cmd+Y", "edit.redo", "Redo", {"Edit"},
     "{steps?: 1}",
     requires_redo_steps, edit::redo, true, false,
     "Cmd+Y Cmd+Shift+Y Cmd+Shift+Z", IN_WORKBOOK},
    {"Cmd+C", "edit.copy", "Copy", {"Home", "Clipboard"},
     COPY_PARAMS,
     requires_open_workbook, edit::copy, true, false, {}, IN_WORKBOOK},
    {"Cmd+X", "edit.cut", "Cut", {"Home", "Clipboard"},
     COPY_PARAMS,
     requires_open_workbook, edit::cut, true, false, {}, IN_WORKBOOK},
    {"Cmd+V", "edit.paste", "Paste", {"Home", "Clipboard"},
     "{at?: \"C3\", text?: \"tab-separated text from the system clipboard\", html?: \"the clipboard's HTML flavour; "
       "cells the source recorded as numbers (x:num, sdval) stay numbers\"}",
     requires_open_workbook, edit::paste, true, true, {}, IN_WORKBOOK},
    {"Ctrl+Cmd+V", "edit.pasteSpecial", "Paste Special\xE2\x80\xA6", {"Home", "Clipboard"},
     "{what: "
       "all|formulas|values|formats|comments|validation|allExceptBorders|columnWidths|formulasAndNumberFormats|"
       "valuesAndNumberFormats|textOnly|numbersOnly|datesOnly|formulasOnly, operation?: "
       "none|add|subtract|multiply|divide, skipBlanks?, transpose?, link?}",
     requires_clipboard, edit::paste_special, true, true, {}, IN_WORKBOOK},
    {"Escape", "edit.clearClipboard", "Cancel Copy", {},
     "{}",
     requires_open_workbook, edit::clear_clipboard, true, false, {}, IN_WORKBOOK},
    {std::nullopt, "edit.clearAll", "Clear All", {"Home", "Editing", "Clear"},
     "{range?}",
     requires_open_workbook, edit::clear_all, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "edit.clearFormats", "Clear Formats", {"Home", "Editing", "Clear"},
     "{range?}",
     requires_open_workbook, edit::clear_formats, true, true, {}, IN_WORKBOOK},
    {"Delete", "edit.clearContents", "Clear Contents", {"Home", "Editing", "Clear"},
     "{range?}",
     requires_open_workbook, edit::clear_contents, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "edit.clearComments", "Clear Comments and Notes", {"Home", "Editing", "Clear"},
     "{range?}",
     requires_open_workbook, edit::clear_comments, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "edit.clearHyperlinks", "Clear Hyperlinks", {"Home", "Editing", "Clear"},
     "{range?}",
     requires_open_workbook, edit::clear_hyperlinks, true, true, {}, IN_WORKBOOK},
    {"Cmd+D", "edit.fillDown", "Fill Down", {"Home", "Editing", "Fill"},
     "{range?}",
     requires_open_workbook, edit::fill_down, true, true,
     "Cmd+D Cmd+Shift+D", IN_WORKBOOK},
    {"Cmd+R", "edit.fillRight", "Fill Right", {"Home", "Editing", "Fill"},
     "{range?}",
     requires_open_workbook, edit::fill_right, true, true,
     "Cmd+R Cmd+Shift+R", IN_WORKBOOK},
    {std::nullopt, "edit.fillUp", "Fill Up", {"Home", "Editing", "Fill"},
     "{range?}",
     requires_open_workbook, edit::fill_up, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "edit.fillLeft", "Fill Left", {"Home", "Editing", "Fill"},
     "{range?}",
     requires_open_workbook, edit::fill_left, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "edit.autoFill", "AutoFill", {},
     "{source: \"A1:A2\", target: \"A1:A10\", mode?: series|alternate|copy|formats|values}: the fill-handle drag "
       "(alternate = Ctrl+drag: a lone number counts up, any other series copies)",
     requires_open_workbook, edit::auto_fill, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "edit.fillSeries", "Series\xE2\x80\xA6", {"Home", "Editing", "Fill"},
     "{range?, direction?: columns|rows, type?: linear|growth|date|autofill, step?: 1, stop?, dateUnit?: "
       "day|weekday|month|year}",
     requires_open_workbook, edit::fill_series, true, true, {}, IN_WORKBOOK},
    {"Ctrl+E", "edit.flashFill", "Flash Fill", {"Home", "Editing", "Fill"},
     "{range?}",
     requires_open_workbook, edit::flash_fill, true, true,
     "Cmd+E Cmd+Shift+E", IN_WORKBOOK},
    {"Cmd+F", "edit.find", "Find\xE2\x80\xA6", {"Home", "Editing", "Find & Select"},
     "{what, matchCase?, wholeCell?, lookIn?: formulas|values, byColumns?, all?: bool, within?: sheet|workbook}",
     requires_open_workbook, edit::find, true, false, {}, IN_WORKBOOK},
    {"Ctrl+H", "edit.replace", "Replace\xE2\x80\xA6", {"Home", "Editing", "Find & Select"},
     "{what, with, matchCase?, wholeCell?, all?: true, within?: sheet|workbook}",
     requires_open_workbook, edit::replace, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "edit.formatPainter", "Format Painter", {"Home", "Clipboard"},
     "{sticky?: bool} - first call picks up the selection's formats; with {apply: \"C3:D4\"} pastes them",
     requires_open_workbook, edit::format_painter, true, true, {}, IN_WORKBOOK},
    {"F2", "edit.beginEdit", "Edit Cell", {},
     "{}",
     requires_open_workbook, edit::begin_edit, true, false, {}, IN_WORKBOOK},
  };
  // clang-format on
}

}  // namespace quorvel::engine
