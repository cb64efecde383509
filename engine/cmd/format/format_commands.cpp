// The format module's tables: fonts, fills, borders, alignment, merges, number formats, cell styles,
// Format Cells, and row and column sizes; then Home's Draw Border, New Cell Style and Add-ins. Each
// row names its handler; handlers.hpp lists them by family.

#include <string_view>

#include <nlohmann/json.hpp>  // the handlers' result type, for the rows' function objects

#include "engine/catalogue.hpp"
#include "engine/cmd/format/handlers.hpp"

namespace quorvel::engine {

namespace {

// Builds the rows that tie command ids, labels and menu paths to the format handlers. Rows that
// share a handler differ only in the constant their lambda passes, such as a style toggle, an
// alignment, a step of 1 or -1, or a merge mode. A handler receives the engine and the JSON
// parameters, and reads its own options from them. The formatting rows need an open workbook,
// change state and can be undone; home.addIns is always enabled and does neither.
constexpr std::string_view BORDERS_PARAMS =
    "{range?, preset: bottom|top|left|right|none|all|outside|thickOutside|thickBottom|doubleBottom|topBottom|"
    "topThickBottom|topDoubleBottom|insideHorizontal|insideVertical|inside|diagonalDown|diagonalUp, "
    "style?: thin|medium|thick|dashed|dotted|double|hair\xE2\x80\xA6, color?}";

// Describes two ways to call home.numberFormat: a named format under `format`, or a format code
// under `code`. Editing the list changes the documentation and not what the handler accepts. The
// accounting, percent and comma rows do not go through these names; they pass a code straight to
// apply_number_format, "0%" in the case of percent. The adjacent literals are joined at compile
// time, and the view stays valid because string literals live as long as the program.
constexpr std::string_view NUMBER_FORMAT_PARAMS =
    "{range?, format: \"General\"|\"Number\"|\"Currency\"|\"Accounting\"|\"Short Date\"|\"Long Date\"|"
    "\"Time\"|\"Percentage\"|\"Fraction\"|\"Scientific\"|\"Text\" | code: \"0.00\"}";

}  // namespace

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable; the key chords that run the row with {} (catalogue.hpp).
std::vector<CommandSpec> format_commands() {
  // clang-format off
  return {
    {"Cmd+B", "home.bold", "Bold", {"Home", "Font"},
     "{range?, on?: bool}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::run_style_toggle(e, p, format::BOLD); }, true, true,
     "Ctrl+2 Cmd+B Cmd+Shift+B", IN_WORKBOOK},
    {"Cmd+I", "home.italic", "Italic", {"Home", "Font"},
     "{range?, on?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::run_style_toggle(e, p, format::ITALIC); }, true, true,
     "Ctrl+3 Cmd+I Cmd+Shift+I", IN_WORKBOOK},
    {"Cmd+U", "home.underline", "Underline", {"Home", "Font"},
     "{range?, on?, style?: single|double|singleAccounting|doubleAccounting}",
     requires_open_workbook, format::underline, true, true,
     "Ctrl+4 Cmd+U Cmd+Shift+U", IN_WORKBOOK},
    {std::nullopt, "home.doubleUnderline", "Double Underline", {"Home", "Font"},
     "{range?}",
     requires_open_workbook, format::double_underline, true, true, {}, IN_WORKBOOK},
    {"Cmd+Shift+X", "home.strikethrough", "Strikethrough", {"Home", "Font"},
     "{range?, on?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::run_style_toggle(e, p, format::STRIKE); }, true, true,
     "Ctrl+5", IN_WORKBOOK},
    {std::nullopt, "home.superscript", "Superscript", {"Home", "Font"},
     "{range?, on?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::run_style_toggle(e, p, format::SUPERSCRIPT); }, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.subscript", "Subscript", {"Home", "Font"},
     "{range?, on?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::run_style_toggle(e, p, format::SUBSCRIPT); }, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.fontName", "Font", {"Home", "Font"},
     "{range?, name: \"Calibri\"}",
     requires_open_workbook, format::font_name, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.fontSize", "Font Size", {"Home", "Font"},
     "{range?, size: 11}",
     requires_open_workbook, format::font_size, true, true, {}, IN_WORKBOOK},
    {"Cmd+Shift+>", "home.increaseFontSize", "Increase Font Size", {"Home", "Font"},
     "{range?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::step_font_size(e, p, true); }, true, true,
     "Ctrl+Shift+Period", IN_WORKBOOK},
    {"Cmd+Shift+<", "home.decreaseFontSize", "Decrease Font Size", {"Home", "Font"},
     "{range?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::step_font_size(e, p, false); }, true, true,
     "Ctrl+Shift+Comma", IN_WORKBOOK},
    {std::nullopt, "home.fontColor", "Font Color", {"Home", "Font"},
     "{range?, color: \"#C00000\" | \"auto\" | {theme: 4, tint: -0.25}}",
     requires_open_workbook, format::font_color, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.fillColor", "Fill Color", {"Home", "Font"},
     "{range?, color: \"#FFFF00\" | \"none\" | {theme, tint}}",
     requires_open_workbook, format::fill_color, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.borders", "Borders", {"Home", "Font"},
     BORDERS_PARAMS,
     requires_open_workbook, format::set_borders, true, true, {}, IN_WORKBOOK},
    {"Cmd+1", "home.formatCells", "Format Cells\xE2\x80\xA6", {"Home", "Cells", "Format"},
     "{range?, style: {font?, fill?, borders?, align?, numFmt?, protection?}} (partial Style JSON merged in)",
     requires_open_workbook, format::format_cells, true, true, {}, IN_WORKBOOK},
    {"Cmd+L", "home.alignLeft", "Align Left", {"Home", "Alignment"},
     "{range?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::set_horizontal_alignment(e, p, model::HAlign::Left); }, true, true, {}, IN_WORKBOOK},
    {"Cmd+E", "home.alignCenter", "Center", {"Home", "Alignment"},
     "{range?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::set_horizontal_alignment(e, p, model::HAlign::Center); }, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.alignRight", "Align Right", {"Home", "Alignment"},
     "{range?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::set_horizontal_alignment(e, p, model::HAlign::Right); }, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.justify", "Justify", {"Home", "Alignment"},
     "{range?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::set_horizontal_alignment(e, p, model::HAlign::Justify); }, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.alignTop", "Top Align", {"Home", "Alignment"},
     "{range?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::set_vertical_alignment(e, p, model::VAlign::Top); }, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.alignMiddle", "Middle Align", {"Home", "Alignment"},
     "{range?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::set_vertical_alignment(e, p, model::VAlign::Center); }, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.alignBottom", "Bottom Align", {"Home", "Alignment"},
     "{range?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::set_vertical_alignment(e, p, model::VAlign::Bottom); }, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.wrapText", "Wrap Text", {"Home", "Alignment"},
     "{range?, on?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::run_style_toggle(e, p, format::WRAP); }, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.shrinkToFit", "Shrink to Fit", {},
     "{range?, on?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::run_style_toggle(e, p, format::SHRINK); }, true, true, {}, IN_WORKBOOK},
    {"Ctrl+Alt+Tab", "home.increaseIndent", "Increase Indent", {"Home", "Alignment"},
     "{range?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::step_indent(e, p, 1); }, true, true, {}, IN_WORKBOOK},
    {"Ctrl+Alt+Shift+Tab", "home.decreaseIndent", "Decrease Indent", {"Home", "Alignment"},
     "{range?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::step_indent(e, p, -1); }, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.orientation", "Orientation", {"Home", "Alignment"},
     "{range?, angle: -90..90 | \"vertical\" | \"counterclockwise\" | \"clockwise\" | \"up\" | \"down\" | 0}",
     requires_open_workbook, format::set_orientation, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.mergeCenter", "Merge & Center", {"Home", "Alignment"},
     "{range?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::run_merge_command(e, p, "center"); }, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.mergeAcross", "Merge Across", {"Home", "Alignment"},
     "{range?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::run_merge_command(e, p, "across"); }, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.mergeCells", "Merge Cells", {"Home", "Alignment"},
     "{range?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::run_merge_command(e, p, "cells"); }, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.unmergeCells", "Unmerge Cells", {"Home", "Alignment"},
     "{range?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::run_merge_command(e, p, "unmerge"); }, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.numberFormat", "Number Format", {"Home", "Number"},
     NUMBER_FORMAT_PARAMS,
     requires_open_workbook, format::number_format, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.accounting", "Accounting Number Format", {"Home", "Number"},
     "{range?, symbol?: \"$\"}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::apply_number_format(e, p, format::ACCOUNTING_CODE); }, true, true, {}, IN_WORKBOOK},
    {"Ctrl+Shift+%", "home.percent", "Percent Style", {"Home", "Number"},
     "{range?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::apply_number_format(e, p, "0%"); }, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.comma", "Comma Style", {"Home", "Number"},
     "{range?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::apply_number_format(e, p, format::COMMA_CODE); }, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.increaseDecimal", "Increase Decimal", {"Home", "Number"},
     "{range?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::step_decimal_places(e, p, 1); }, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.decreaseDecimal", "Decrease Decimal", {"Home", "Number"},
     "{range?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::step_decimal_places(e, p, -1); }, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.cellStyle", "Cell Styles", {"Home", "Styles"},
     "{range?, name: \"Good\"|\"Bad\"|\"Neutral\"|\"Heading 1\"|\"Title\"|\"Total\"|\"Accent1\"\xE2\x80\xA6|\"Normal\"}",
     requires_open_workbook, format::cell_style, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.rowHeight", "Row Height\xE2\x80\xA6", {"Home", "Cells", "Format"},
     "{rows?: \"2:5\" | \"2:2,4:5\", height: 20 (points on screen)}",
     requires_open_workbook, format::row_height, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.columnWidth", "Column Width\xE2\x80\xA6", {"Home", "Cells", "Format"},
     "{cols?: \"B:D\" | \"B:B,D:F\", width: 64 (points) | chars: 8.43}",
     requires_open_workbook, format::column_width, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.autofitRowHeight", "AutoFit Row Height", {"Home", "Cells", "Format"},
     "{rows?}",
     requires_open_workbook, format::autofit_row_height, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.autofitColumnWidth", "AutoFit Column Width", {"Home", "Cells", "Format"},
     "{cols?}",
     requires_open_workbook, format::autofit_column_width, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.defaultWidth", "Default Width\xE2\x80\xA6", {"Home", "Cells", "Format"},
     "{width: 64}",
     requires_open_workbook, format::default_width, true, true, {}, IN_WORKBOOK},
    {"Cmd+9", "home.hideRows", "Hide Rows", {"Home", "Cells", "Format", "Hide & Unhide"},
     "{rows?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::set_lines_hidden(e, p, true, true); }, true, true,
     "Cmd+9", IN_WORKBOOK},
    {"Cmd+0", "home.hideColumns", "Hide Columns", {"Home", "Cells", "Format", "Hide & Unhide"},
     "{cols?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::set_lines_hidden(e, p, false, true); }, true, true,
     "Cmd+0", IN_WORKBOOK},
    {"Cmd+Shift+9", "home.unhideRows", "Unhide Rows", {"Home", "Cells", "Format", "Hide & Unhide"},
     "{rows?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::set_lines_hidden(e, p, true, false); }, true, true,
     "Cmd+Shift+9", IN_WORKBOOK},
    {"Cmd+Shift+0", "home.unhideColumns", "Unhide Columns", {"Home", "Cells", "Format", "Hide & Unhide"},
     "{cols?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::set_lines_hidden(e, p, false, false); }, true, true,
     "Cmd+Shift+0", IN_WORKBOOK},
    {std::nullopt, "home.lockCell", "Lock Cell", {"Home", "Cells", "Format"},
     "{range?, on?}",
     requires_open_workbook, [](Engine& e, const Json& p) { return format::run_style_toggle(e, p, format::LOCKED); }, true, true, {}, IN_WORKBOOK},
  };
  // clang-format on
}

// Home's Draw Border, New Cell Style and Add-ins.
std::vector<CommandSpec> format_home_commands() {
  // clang-format off
  return {
    {std::nullopt, "home.drawBorder", "Draw Border", {"Home", "Font"},
     "{range, edge: top|bottom|left|right|grid, style?, color?}",
     requires_open_workbook, format::home_draw_border, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.newCellStyle", "New Cell Style\xE2\x80\xA6", {"Home", "Styles"},
     "{name, fromCell?: \"A1\" (default: active cell)}",
     requires_open_workbook, format::home_new_cell_style, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.addIns", "Add-ins", {"Home", "Add-ins"},
     "{} \xE2\x86\x92 Quorvel extends through MCP and scripts instead of add-ins",
     always_enabled, format::home_add_ins, false, false, {}, IN_WORKBOOK},
  };
  // clang-format on
}

}  // namespace quorvel::engine
