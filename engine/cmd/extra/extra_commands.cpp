// The extra module's table: chart design and format, object arrangement, sheet view modes and windows,
// in the order the catalogue lists them. The rows of the workbook stores, scripts, table tools, data
// import, checkboxes, theme parts, home extras, function menus and the watch window take their places
// between these when they arrive; until then pending_modules.cpp names them by their labels.

#include <nlohmann/json.hpp>  // the handlers' result type, for the rows' function objects

#include "engine/catalogue.hpp"
#include "engine/cmd/extra/handlers.hpp"

namespace quorvel::engine {

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable.
std::vector<CommandSpec> extra_commands() {
  // clang-format off
  return {
    {std::nullopt, "chart.addElement", "Add Chart Element", {"Chart Design", "Chart Layouts"},
     "{chart?, element: title|legend|dataLabels|gridlines|axisTitles|smooth|trendline, on?: bool, "
     "position?: bottom|top|left|right; trendline: series?: index (default all), type?: linear|exponential|"
     "linearForecast|movingAverage|logarithmic|power|polynomial, order?: 2..6, period?: 2..255, forward?, "
     "backward?, displayEquation?, displayRSquared?}",
     requires_open_workbook, extra::chart_add_element, true, true, {}},
    {std::nullopt, "chart.quickLayout", "Quick Layout", {"Chart Design", "Chart Layouts"},
     "{chart?, layout: 1..6}",
     requires_open_workbook, extra::chart_quick_layout, true, true, {}},
    {std::nullopt, "chart.changeColors", "Change Colors", {"Chart Design", "Chart Styles"},
     "{chart?, palette: colorful|monochrome|accent1..accent6 | colors: [hex\xE2\x80\xA6]}",
     requires_open_workbook, extra::chart_change_colors, true, true, {}},
    {std::nullopt, "chart.selectData", "Select Data\xE2\x80\xA6", {"Chart Design", "Data"},
     "{chart?, range?: \"Sheet1!A1:D7\", byRows?: bool, categories?: \"Sheet1!A2:A7\" (Horizontal (Category) "
     "Axis Labels for every series; \"\" clears), removeSeries?: [index\xE2\x80\xA6]}",
     requires_open_workbook, extra::chart_select_data, true, true, {}},
    {std::nullopt, "chart.changeType", "Change Chart Type\xE2\x80\xA6", {"Chart Design", "Type"},
     "{chart?, type, subtype?}",
     requires_open_workbook, extra::chart_change_type, true, true, {}},
    {std::nullopt, "chart.move", "Move Chart\xE2\x80\xA6", {"Chart Design", "Location"},
     "{chart?, sheet?: name (moves to that sheet), at?: \"B2\"}",
     requires_open_workbook, extra::chart_move, true, true, {}},
    {std::nullopt, "chart.formatSelection", "Format Selection", {"Format", "Current Selection"},
     "{chart?, series?: index, color?: hex}",
     requires_open_workbook, extra::chart_format_selection, true, true, {}},
    {std::nullopt, "chart.shapeFill", "Shape Fill", {"Format", "Shape Styles"},
     "{chart? | kind: shape, id?, series?, color: hex}",
     requires_open_workbook, extra::chart_shape_fill, true, true, {}},
    {std::nullopt, "chart.shapeOutline", "Shape Outline", {"Format", "Shape Styles"},
     "{kind: shape, id?, color: hex}",
     requires_open_workbook, extra::chart_shape_outline, true, true, {}},
    {std::nullopt, "arrange.bringForward", "Bring Forward", {"Page Layout", "Arrange"},
     "{kind: chart|image|shape, id, toFront?: bool}",
     requires_open_workbook, extra::arrange_bring_forward, true, true, {}},
    {std::nullopt, "arrange.sendBackward", "Send Backward", {"Page Layout", "Arrange"},
     "{kind: chart|image|shape, id, toBack?: bool}",
     requires_open_workbook, extra::arrange_send_backward, true, true, {}},
    {std::nullopt, "arrange.selectionPane", "Selection Pane", {"Page Layout", "Arrange"},
     "{} \xE2\x86\x92 objects on the sheet in stacking order",
     requires_open_workbook, extra::arrange_selection_pane, false, false, {}},
    {std::nullopt, "arrange.align", "Align", {"Page Layout", "Arrange"},
     "{kind: chart|image|shape, ids: [..], align: left|center|right|top|middle|bottom}",
     requires_open_workbook, extra::arrange_align, true, true, {}},
    {std::nullopt, "arrange.group", "Group", {"Page Layout", "Arrange"},
     "{kind, ids} (moves objects together: aligns their anchors to the first)",
     requires_open_workbook, extra::arrange_group, true, true, {}},
    {std::nullopt, "arrange.rotate", "Rotate", {"Page Layout", "Arrange"},
     "{kind: shape, id, flip?: horizontal|vertical} (swaps width/height for 90\xC2\xB0 turns)",
     requires_open_workbook, extra::arrange_rotate, true, true, {}},
    {std::nullopt, "view.normal", "Normal", {"View", "Workbook Views"},
     "{sheet?} \xE2\x86\x92 {view} (per sheet, saved with the file)",
     requires_open_workbook, extra::view_normal, true, false, {}},
    {std::nullopt, "view.pageLayout", "Page Layout", {"View", "Workbook Views"},
     "{sheet?} \xE2\x86\x92 {view}: pages on paper with rulers; headers and footers are edited in place (per "
     "sheet, saved with the file)",
     requires_open_workbook, extra::view_page_layout, true, false, {}},
    {std::nullopt, "view.pageBreakPreview", "Page Break Preview", {"View", "Workbook Views"},
     "{sheet?} \xE2\x86\x92 {view} (per sheet, saved with the file)",
     requires_open_workbook, extra::view_page_break_preview, true, false, {}},
    {std::nullopt, "view.split", "Split", {"View", "Window"},
     "{} (toggles a split at the active cell; shown as frozen panes in this version)",
     requires_open_workbook, extra::view_split, true, false, {}},
    {std::nullopt, "view.newWindow", "New Window", {"View", "Window"},
     "{} opens a second window on the same workbook (a linked copy)",
     requires_open_workbook, extra::view_new_window, true, false, {}},
    {std::nullopt, "view.arrangeAll", "Arrange All", {"View", "Window"},
     "{}",
     requires_open_workbook, extra::accept_without_effect, true, false, {}},
    {std::nullopt, "view.hideWindow", "Hide", {"View", "Window"},
     "{}",
     requires_open_workbook, extra::view_hide_window, true, false, {}},
    {std::nullopt, "view.unhideWindow", "Unhide\xE2\x80\xA6", {"View", "Window"},
     "{index?}",
     requires_open_workbook, extra::view_unhide_window, true, false, {}},
    {std::nullopt, "view.switchWindows", "Switch Windows", {"View", "Window"},
     "{} \xE2\x86\x92 open windows",
     always_enabled, extra::view_switch_windows, false, false, {}},
    {std::nullopt, "view.ruler", "Ruler", {"View", "Show"},
     "{on?} \xE2\x86\x92 {on}: rulers in Page Layout view (an application option)",
     requires_open_workbook, extra::view_ruler, true, false, {}},
  };
  // clang-format on
}

}  // namespace quorvel::engine
