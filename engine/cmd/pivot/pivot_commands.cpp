// The rows of the pivot commands.

#include "engine/catalogue.hpp"
#include "engine/cmd/pivot/handlers.hpp"

namespace quorvel::engine {

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler,
// changes_state, undoable, chords.
std::vector<CommandSpec> pivot_commands() {
  using namespace pivot_cmd;
  // Fields are matched by position, so a new row must keep the order given above. The workbook
  // check guards every row. `pivot.fields`, `pivot.fieldList` and `pivot.list` just read, and pass
  // false for both changes_state and undoable; the other rows pass true for both. Some ids share a
  // handler: `pivot.layout`, `pivot.reportLayout` and `pivot.style` all run pivot_layout, so its
  // parameters must go on serving all three. Non-ASCII characters are written as UTF-8 hex
  // escapes; such an escape swallows any hex digits that follow it, so keep a space or another
  // non-hex character after it.
  return {
      {std::nullopt, "insert.pivotTable", "PivotTable", {"Insert", "Tables"},
       "{source?: \"Sheet1!$A$1:$E$200\" | table name (default: the table or current region of the selection), "
       "destination?: \"new\" (default: new sheet before the current one, report at A3) | \"Sheet1!H3\", name?, "
       "rows?: [field | {field, group?: years|quarters|months|days}], columns?: [..], values?: [field | {field, "
       "func?, name?}], filters?: [field], replace?: bool} \xE2\x86\x92 {id, name, sheet, anchor, fields}",
       requires_open_workbook, insert_pivot_table, true, true, {}, IN_WORKBOOK},
      {std::nullopt, "insert.recommendedPivotTables", "Recommended PivotTables", {"Insert", "Tables"},
       "{source?, apply?: index, destination?} \xE2\x86\x92 suggestions [{index, title, rows, columns, values}]; with "
       "apply, creates that one",
       requires_open_workbook, recommended_pivot_tables, true, true, {}, IN_WORKBOOK},
      {std::nullopt, "table.summarizePivot", "Summarize with PivotTable", {"Table Design", "Tools"},
       "{table?, destination?} creates a PivotTable from the table", requires_open_workbook, summarize_pivot, true,
       true, {}, IN_WORKBOOK},
      {std::nullopt, "pivot.calculatedField", "Calculated Field", {"PivotTable Analyze", "Calculations"},
       "{pivot?, name, formula?: \"=Sales*0.1\" (fields bare or 'quoted'; evaluated on each cell's sums), delete?: "
       "bool, values?: bool (add a new field to Values, default true)} adds, changes or deletes a calculated field; "
       "without `name` opens the dialog \xE2\x86\x92 {name, formula, calculatedFields}",
       requires_open_workbook, pivot_calculated_field, true, true, {}, IN_WORKBOOK},
      {std::nullopt, "insert.pivotChart", "PivotChart", {"Insert", "Charts"},
       "{pivot?: name | id | a cell of the report (\"Sheet2!B5\"; default: the PivotTable at the active cell), "
       "type?: column|bar|line|pie|area|\xE2\x80\xA6 (default column), subtype?, title?, at?: \"H2\", width?, height?} "
       "adds a chart bound to the PivotTable's report: categories are the innermost row items, series the column "
       "items \xC3\x97 value fields; it follows refreshes and layout changes \xE2\x86\x92 {chart, pivot, series}",
       requires_open_workbook, insert_pivot_chart, true, true, {}, IN_WORKBOOK},
      {std::nullopt, "pivot.fields", "PivotTable Fields", {},
       "{pivot?} \xE2\x86\x92 source fields (name, numeric, date, samples, areas) and the current layout",
       requires_open_workbook, pivot_fields, false, false, {}, IN_WORKBOOK},
      {std::nullopt, "pivot.fieldList", "Field List", {"PivotTable Analyze", "Show"}, "{pivot?} (same as pivot.fields)",
       requires_open_workbook, pivot_fields, false, false, {}, IN_WORKBOOK},
      {std::nullopt, "pivot.list", "PivotTables", {}, "{} \xE2\x86\x92 every PivotTable in the workbook",
       requires_open_workbook, pivot_list, false, false, {}, IN_WORKBOOK},
      {std::nullopt, "pivot.addField", "Add Field", {},
       "{pivot?, field, area: rows|columns|values|filters, func?: "
       "sum|count|average|max|min|product|countNumbers|stdDev|stdDevP|var|varP, name?, position?: index, replace?}",
       requires_open_workbook, pivot_add_field, true, true, {}, IN_WORKBOOK},
      {std::nullopt, "pivot.removeField", "Remove Field", {},
       "{pivot?, field (or value caption), area?: rows|columns|values|filters, replace?}", requires_open_workbook,
       pivot_remove_field, true, true, {}, IN_WORKBOOK},
      {std::nullopt, "pivot.moveField", "Move Field", {},
       "{pivot?, field (\"\xCE\xA3 Values\" moves the value fields between rows and columns; in columns it stays "
       "after the last field), from: rows|columns|values|filters, to: rows|columns|values|filters, position?: "
       "index, replace?}",
       requires_open_workbook, pivot_move_field, true, true, {}, IN_WORKBOOK},
      {std::nullopt, "pivot.valueSettings", "Value Field Settings", {"PivotTable Analyze", "Active Field"},
       "{pivot?, field: caption or source field | index: n, func?, name?, showAs?: "
       "normal|percentOfGrandTotal|percentOfColumnTotal|percentOfRowTotal|runningTotal|rank, numberFormat?: "
       "\"#,##0\" | null, replace?}",
       requires_open_workbook, pivot_value_settings, true, true, {}, IN_WORKBOOK},
      {std::nullopt, "pivot.filter", "Filter Items", {},
       "{pivot?, field, selected: [\"East\", ..] | null (all), replace?}", requires_open_workbook, pivot_filter, true,
       true, {}, IN_WORKBOOK},
      {std::nullopt, "pivot.sort", "Sort Field", {}, "{pivot?, field, order: asc|desc|none, replace?}",
       requires_open_workbook, pivot_sort, true, true, {}, IN_WORKBOOK},
      {std::nullopt, "pivot.group", "Group Field", {"PivotTable Analyze", "Group"},
       "{pivot?, field, by: years|quarters|months|days|none, replace?}", requires_open_workbook, pivot_group, true,
       true, {}, IN_WORKBOOK},
      {std::nullopt, "pivot.collapse", "Expand/Collapse Field", {"PivotTable Analyze", "Active Field"},
       "{pivot?, field, items?: [labels] (default: all), collapse?: true, replace?}", requires_open_workbook,
       pivot_collapse, true, true, {}, IN_WORKBOOK},
      {std::nullopt, "pivot.layout", "PivotTable Layout", {"PivotTable Design", "Layout"},
       "{pivot?, layout?: compact|outline|tabular, grandTotalsRows?: bool, grandTotalsCols?: bool, subtotals?: "
       "bool|top|bottom|none, style?: \"PivotStyleLight16\", showHeaders?: bool, replace?}",
       requires_open_workbook, pivot_layout, true, true, {}, IN_WORKBOOK},
      {std::nullopt, "pivot.grandTotals", "Grand Totals", {"PivotTable Design", "Layout"},
       "{pivot?, mode?: off|on|rows|columns, rows?: bool, cols?: bool}", requires_open_workbook, pivot_grand_totals,
       true, true, {}, IN_WORKBOOK},
      {std::nullopt, "pivot.subtotals", "Subtotals", {"PivotTable Design", "Layout"},
       "{pivot?, mode: none|top|bottom}", requires_open_workbook, pivot_subtotals, true, true, {}, IN_WORKBOOK},
      {std::nullopt, "pivot.reportLayout", "Report Layout", {"PivotTable Design", "Layout"},
       "{pivot?, layout: compact|outline|tabular}", requires_open_workbook, pivot_layout, true, true, {}, IN_WORKBOOK},
      {std::nullopt, "pivot.style", "PivotTable Styles", {"PivotTable Design", "PivotTable Styles"},
       "{pivot?, style: \"PivotStyleMedium9\"}", requires_open_workbook, pivot_layout, true, true, {}, IN_WORKBOOK},
      {"Alt+F5", "pivot.refresh", "Refresh", {"PivotTable Analyze", "Data"}, "{pivot?, replace?}",
       requires_open_workbook, pivot_refresh, true, true, "Alt+F5", IN_WORKBOOK},
      {"Cmd+Alt+F5", "data.refreshAll", "Refresh All", {"Data", "Queries & Connections"},
       "{replace?} refreshes every PivotTable \xE2\x86\x92 {refreshed, errors}", requires_open_workbook,
       refresh_all_pivots, true, true, "Ctrl+Alt+F5", IN_WORKBOOK},
      {std::nullopt, "pivot.changeSource", "Change Data Source", {"PivotTable Analyze", "Data"},
       "{pivot?, source: \"Sheet1!$A$1:$E$300\" | table name, replace?} (fields missing from the new source are "
       "removed)",
       requires_open_workbook, change_pivot_source, true, true, {}, IN_WORKBOOK},
      {std::nullopt, "pivot.delete", "Delete PivotTable", {"PivotTable Analyze", "Actions"},
       "{pivot?} clears the report and removes the PivotTable", requires_open_workbook, pivot_delete, true, true, {}, IN_WORKBOOK},
  };
}

}  // namespace quorvel::engine
