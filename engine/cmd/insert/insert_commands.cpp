// The insert module's tables: tables and their options, charts, sparklines, pictures, shapes, links,
// notes and comments, symbols and conditional-format rules, in the order the catalogue lists them; then
// chart design and object arrangement, the table tools, and cell checkboxes.

#include "engine/catalogue.hpp"
#include "engine/cmd/insert/handlers.hpp"

namespace quorvel::engine {

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable.
std::vector<CommandSpec> insert_commands() {
  // clang-format off
  return {
    {"Cmd+T", "insert.table", "Table", {"Insert", "Tables"},
     "{range?, header?: true, style?: \"TableStyleMedium2\", name?}",
     requires_open_workbook, insert::insert_table, true, true, "Ctrl+L Cmd+T", IN_WORKBOOK},
    {std::nullopt, "home.formatAsTable", "Format as Table", {"Home", "Styles"},
     "{range?, style: \"TableStyleMedium2\", header?}",
     requires_open_workbook, insert::insert_table, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "table.totalRow", "Total Row", {"Table", "Table Style Options"},
     "{table?, on?: bool}",
     requires_open_workbook, insert::table_total_row, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "table.bandedRows", "Banded Rows", {"Table", "Table Style Options"},
     "{table?, on?}",
     requires_open_workbook, insert::table_banded_rows, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "table.bandedColumns", "Banded Columns", {"Table", "Table Style Options"},
     "{table?, on?}",
     requires_open_workbook, insert::table_banded_columns, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "table.headerRow", "Header Row", {"Table", "Table Style Options"},
     "{table?, on?}",
     requires_open_workbook, insert::table_header_row, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "table.firstColumn", "First Column", {"Table", "Table Style Options"},
     "{table?, on?}",
     requires_open_workbook, insert::table_first_column, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "table.lastColumn", "Last Column", {"Table", "Table Style Options"},
     "{table?, on?}",
     requires_open_workbook, insert::table_last_column, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "table.style", "Table Styles", {"Table", "Table Styles"},
     "{table?, style}",
     requires_open_workbook, insert::table_style, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "table.rename", "Table Name", {"Table", "Properties"},
     "{table?, name}",
     requires_open_workbook, insert::table_rename, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "table.convertToRange", "Convert to Range", {"Table", "Tools"},
     "{table?}",
     requires_open_workbook, insert::table_convert_to_range, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "table.totalFunction", "Totals Function", {},
     "{table?, column: \"Sales\", function: sum|average|count|countNums|max|min|stdDev|var|none}",
     requires_open_workbook, insert::table_total_function, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "insert.chart", "Insert Chart", {"Insert", "Charts"},
     "{range?, type?: column|bar|line|pie|doughnut|area|scatter|bubble|radar|combo|histogram|waterfall|funnel|"
     "treemap|sunburst|boxWhisker|stock, subtype?: clustered|stacked|stacked100|markers, title?, at?: \"H2\", width?, "
     "height?}",
     requires_open_workbook, insert::insert_chart, true, true, "Alt+F1", IN_WORKBOOK},
    {std::nullopt, "insert.recommendedCharts", "Recommended Charts", {"Insert", "Charts"},
     "{range?, type?, subtype?} (no type: the first of insert.chartRecommendations; the ribbon button opens the dialog)",
     requires_open_workbook, insert::insert_recommended_charts, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "insert.chartRecommendations", "Chart Recommendations", {},
     "{range?} \xE2\x86\x92 [{type, subtype, label}] chart types that suit the data's shape, best first",
     requires_open_workbook, insert::insert_chart_recommendations, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "chart.set", "Chart Properties", {"Chart Design"},
     "{chart?: id, type?, title?, legend?: none|bottom|top|left|right, dataLabels?, gridlines?, style?, xTitle?, "
     "yTitle?, at?, width?, height?, dx?, dy?}",
     requires_open_workbook, insert::chart_set, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "chart.switchRowColumn", "Switch Row/Column", {"Chart Design", "Data"},
     "{chart?}",
     requires_open_workbook, insert::chart_switch_row_column, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "chart.delete", "Delete Chart", {},
     "{chart?}",
     requires_open_workbook, insert::chart_delete, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "insert.sparkline", "Sparklines", {"Insert", "Sparklines"},
     "{range: \"B2:M2\", location: \"N2\", type?: line|column|winLoss, markers?}",
     requires_open_workbook, insert::insert_sparkline, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "insert.picture", "Picture", {"Insert", "Illustrations"},
     "{path? | base64?: \"...\", mime?, at?: \"B2\", width?, height?, alt?, mode?: moveOnly|moveAndSize|absolute, "
     "placement?: cell|overCells}",
     requires_open_workbook, insert::insert_picture, true, true, {}, HostReach::host_when(lacks_base64)},
    {std::nullopt, "insert.shape", "Shapes", {"Insert", "Illustrations"},
     "{kind: rectangle|roundedRectangle|ellipse|triangle|line|arrow|textBox, at?, width?, height?, text?, fill?, line?}",
     requires_open_workbook, insert::insert_shape, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "insert.icons", "Icons", {"Insert", "Illustrations"},
     "{name: chart|table|sum|filter|lock|comment|picture|book|folder|search|calc|check|\xE2\x80\xA6 , at?, size?: 48, "
     "color?: hex}",
     requires_open_workbook, insert::insert_icons, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "insert.textBox", "Text Box", {"Insert", "Text"},
     "{at?, width?, height?, text?}",
     requires_open_workbook, insert::insert_text_box, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "shape.setText", "Edit Text Box", {},
     "{id: textBox id, text: string}",
     requires_open_workbook, insert::shape_set_text, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "object.delete", "Delete Object", {},
     "{kind: chart|image|shape, id}",
     requires_open_workbook, insert::object_delete, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "object.move", "Move Object", {},
     "{kind: chart|image|shape, id, at?: \"C3\", dx?, dy?, width?, height?}",
     requires_open_workbook, insert::object_move, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "object.setAnchorMode", "Object Properties", {},
     "{kind: chart|image|shape, id, mode: moveAndSize|moveOnly|absolute}",
     requires_open_workbook, insert::object_set_anchor_mode, true, true, {}, IN_WORKBOOK},
    {"Cmd+K", "insert.link", "Link", {"Insert", "Links"},
     "{cell?, target: \"https://\xE2\x80\xA6\" | \"Book.xlsx\" | \"Sheet2!A1\" | \"mailto:\xE2\x80\xA6\", text?, tooltip?, "
     "remove?: bool}",
     requires_open_workbook, insert::insert_link, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "link.open", "Open Hyperlink", {},
     "{url?: \"https://\xE2\x80\xA6\" | \"mailto:\xE2\x80\xA6\" | \"Sheet2!A1\", cell?} (default: the cell's link); only "
     "http, https and mailto are opened, any other scheme is an error; the UI asks before opening",
     requires_open_workbook, insert::link_open, true, true, {}, REACHES_HOST},
    {"Shift+F2", "review.newNote", "New Note", {"Review", "Notes"},
     "{cell?, text, author?}",
     requires_open_workbook, insert::review_new_note, true, true, {}, IN_WORKBOOK},
    {"Cmd+Shift+F2", "review.newComment", "New Comment", {"Review", "Comments"},
     "{cell?, text, author?}",
     requires_open_workbook, insert::review_new_comment, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "review.replyComment", "Reply", {},
     "{cell?, text, author?}",
     requires_open_workbook, insert::review_reply_comment, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "review.resolveComment", "Resolve Thread", {},
     "{cell?, resolved?: true}",
     requires_open_workbook, insert::review_resolve_comment, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "review.deleteComment", "Delete Comment", {"Review", "Comments"},
     "{cell?}",
     requires_open_workbook, insert::review_delete_comment, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "review.showNote", "Show/Hide Note", {"Review", "Notes"},
     "{cell?}",
     requires_open_workbook, insert::review_show_note, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "insert.symbol", "Symbol", {"Insert", "Symbols"},
     "{char: \"\xE2\x82\xAC\"} (inserted at the end of the active cell's text)",
     requires_open_workbook, insert::insert_symbol, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.conditionalFormat", "Conditional Formatting", {"Home", "Styles"},
     "{range?, rule: {type: cellIs|expression|containsText|beginsWith|endsWith|blanks|noBlanks|errors|noErrors|"
     "duplicate|unique|top10|aboveAverage|timePeriod|colorScale|dataBar|iconSet, operator?, value?, value2?, formula?, "
     "text?, rank?, bottom?, percent?, below?, period?, colors?: [..], color?, set?, style?: {font..fill..}|preset: "
     "lightRedFill|redText|yellowFill|greenFill|redBorder|lightRedFillDarkRedText\xE2\x80\xA6}}",
     requires_open_workbook, insert::home_conditional_format, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.clearRules", "Clear Rules", {"Home", "Styles", "Conditional Formatting"},
     "{range?|sheet: true}",
     requires_open_workbook, insert::home_clear_rules, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.manageRules", "Manage Rules\xE2\x80\xA6", {"Home", "Styles", "Conditional Formatting"},
     "{delete?: index, moveUp?: index, moveDown?: index}",
     requires_open_workbook, insert::home_manage_rules, true, true, {}, IN_WORKBOOK},
  };
  // clang-format on
}

// Chart Design and Format: chart elements, layouts, colours, data, type and place, shape fill and
// outline; then Arrange: stacking order, the Selection Pane, alignment, groups and turns.
std::vector<CommandSpec> insert_chart_design_commands() {
  // clang-format off
  return {
    {std::nullopt, "chart.addElement", "Add Chart Element", {"Chart Design", "Chart Layouts"},
     "{chart?, element: title|legend|dataLabels|gridlines|axisTitles|smooth|trendline, on?: bool, "
     "position?: bottom|top|left|right; trendline: series?: index (default all), type?: linear|exponential|"
     "linearForecast|movingAverage|logarithmic|power|polynomial, order?: 2..6, period?: 2..255, forward?, "
     "backward?, displayEquation?, displayRSquared?}",
     requires_open_workbook, insert::chart_add_element, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "chart.quickLayout", "Quick Layout", {"Chart Design", "Chart Layouts"},
     "{chart?, layout: 1..6}",
     requires_open_workbook, insert::chart_quick_layout, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "chart.changeColors", "Change Colors", {"Chart Design", "Chart Styles"},
     "{chart?, palette: colorful|monochrome|accent1..accent6 | colors: [hex\xE2\x80\xA6]}",
     requires_open_workbook, insert::chart_change_colors, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "chart.selectData", "Select Data\xE2\x80\xA6", {"Chart Design", "Data"},
     "{chart?, range?: \"Sheet1!A1:D7\", byRows?: bool, categories?: \"Sheet1!A2:A7\" (Horizontal (Category) "
     "Axis Labels for every series; \"\" clears), removeSeries?: [index\xE2\x80\xA6]}",
     requires_open_workbook, insert::chart_select_data, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "chart.changeType", "Change Chart Type\xE2\x80\xA6", {"Chart Design", "Type"},
     "{chart?, type, subtype?}",
     requires_open_workbook, insert::chart_change_type, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "chart.move", "Move Chart\xE2\x80\xA6", {"Chart Design", "Location"},
     "{chart?, sheet?: name (moves to that sheet), at?: \"B2\"}",
     requires_open_workbook, insert::chart_move, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "chart.formatSelection", "Format Selection", {"Format", "Current Selection"},
     "{chart?, series?: index, color?: hex}",
     requires_open_workbook, insert::chart_format_selection, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "chart.shapeFill", "Shape Fill", {"Format", "Shape Styles"},
     "{chart? | kind: shape, id?, series?, color: hex}",
     requires_open_workbook, insert::chart_shape_fill, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "chart.shapeOutline", "Shape Outline", {"Format", "Shape Styles"},
     "{kind: shape, id?, color: hex}",
     requires_open_workbook, insert::chart_shape_outline, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "arrange.bringForward", "Bring Forward", {"Page Layout", "Arrange"},
     "{kind: chart|image|shape, id, toFront?: bool}",
     requires_open_workbook, insert::arrange_bring_forward, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "arrange.sendBackward", "Send Backward", {"Page Layout", "Arrange"},
     "{kind: chart|image|shape, id, toBack?: bool}",
     requires_open_workbook, insert::arrange_send_backward, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "arrange.selectionPane", "Selection Pane", {"Page Layout", "Arrange"},
     "{} \xE2\x86\x92 objects on the sheet in stacking order",
     requires_open_workbook, insert::arrange_selection_pane, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "arrange.align", "Align", {"Page Layout", "Arrange"},
     "{kind: chart|image|shape, ids: [..], align: left|center|right|top|middle|bottom}",
     requires_open_workbook, insert::arrange_align, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "arrange.group", "Group", {"Page Layout", "Arrange"},
     "{kind, ids} (moves objects together: aligns their anchors to the first)",
     requires_open_workbook, insert::arrange_group, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "arrange.rotate", "Rotate", {"Page Layout", "Arrange"},
     "{kind: shape, id, flip?: horizontal|vertical} (swaps width/height for 90\xC2\xB0 turns)",
     requires_open_workbook, insert::arrange_rotate, true, true, {}, IN_WORKBOOK},
  };
  // clang-format on
}

// Table Design's Resize Table and Remove Duplicates.
std::vector<CommandSpec> insert_table_tool_commands() {
  // clang-format off
  return {
    {std::nullopt, "table.resize", "Resize Table", {"Table Design", "Properties"},
     "{table?, range: \"A1:F20\"}",
     requires_open_workbook, insert::table_resize, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "table.removeDuplicates", "Remove Duplicates", {"Table Design", "Tools"},
     "{table?, columns?}",
     requires_open_workbook, insert::table_remove_duplicates, true, true, {}, IN_WORKBOOK},
  };
  // clang-format on
}

// Insert Checkbox and the toggle of a checkbox cell.
std::vector<CommandSpec> insert_checkbox_commands() {
  // clang-format off
  return {
    {std::nullopt, "insert.checkbox", "Checkbox", {"Insert", "Cell Controls"},
     "{range?} (TRUE/FALSE and empty cells draw as checkboxes, empty ones become FALSE, other values show as they are; click or Space toggles; Delete unchecks, then removes; Clear Formats removes and keeps the values)",
     requires_open_workbook, insert::insert_checkbox, true, true, {}, IN_WORKBOOK},
    {"Space", "cell.toggleCheckbox", "Toggle Checkbox", {},
     "{cell?}",
     requires_open_workbook, insert::cell_toggle_checkbox, true, true, {}, IN_WORKBOOK},
  };
  // clang-format on
}

}  // namespace quorvel::engine
