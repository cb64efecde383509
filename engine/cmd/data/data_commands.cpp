// The data module's tables: sorting, the filter commands, remove duplicates, text to columns and flash
// fill, with validation, outline and subtotals between text to columns and flash fill, in the order the
// catalogue lists them; then Get & Transform's imports.

#include "engine/catalogue.hpp"
#include "engine/cmd/data/handlers.hpp"

namespace quorvel::engine {

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable, key chords.
std::vector<CommandSpec> data_commands() {
  // clang-format off
  return {
    {std::nullopt, "data.sortAscending", "Sort A to Z", {"Data", "Sort & Filter"},
     "{range?, column?: \"B\"}",
     requires_open_workbook, data::sort_ascending, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.sortDescending", "Sort Z to A", {"Data", "Sort & Filter"},
     "{range?, column?}",
     requires_open_workbook, data::sort_descending, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.sort", "Sort\xE2\x80\xA6", {"Data", "Sort & Filter"},
     "{range?, header?: bool, keys: [{column: \"B\", order: asc|desc, by?: values|cellColor|fontColor, "
     "customList?: [..]}], orientation?: rows|columns, matchCase?}",
     requires_open_workbook, data::sort, true, true, {}, IN_WORKBOOK},
    {"Ctrl+Shift+L", "data.filter", "Filter", {"Data", "Sort & Filter"},
     "{range?} toggles AutoFilter on the current region",
     requires_open_workbook, data::filter, true, true, "Ctrl+Shift+L Cmd+Shift+F", IN_WORKBOOK},
    {std::nullopt, "data.filterBy", "Filter Column", {},
     "{column: \"B\" (or 0-based offset), values?: [..], blanks?: bool, custom?: {op: \">\", value: \"10\", op2?, "
     "value2?, and?}, top?: {count, bottom?, percent?}, aboveAverage?: bool, clear?: bool}",
     requires_open_workbook, data::filter_by, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.clearFilter", "Clear", {"Data", "Sort & Filter"},
     "{}",
     requires_open_workbook, data::clear_filter, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.reapply", "Reapply", {"Data", "Sort & Filter"},
     "{}",
     requires_open_workbook, data::reapply, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.removeDuplicates", "Remove Duplicates", {"Data", "Data Tools"},
     "{range?, columns?: [\"A\",\"C\"], header?: bool}",
     requires_open_workbook, data::remove_duplicates, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.textToColumns", "Text to Columns", {"Data", "Data Tools"},
     "{range?, delimiters?: [\",\", \"\\t\", \" \", \";\"], other?: \"|\", fixedWidths?: [5, 10], "
     "treatConsecutive?: bool, textQualifier?: \"\\\"\", destination?: \"B1\"}",
     requires_open_workbook, data::text_to_columns, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.validation", "Data Validation\xE2\x80\xA6", {"Data", "Data Tools"},
     "{range?, type: any|whole|decimal|list|date|time|textLength|custom, operator?: between|notBetween|equal|"
     "notEqual|greater|less|greaterOrEqual|lessOrEqual, formula1, formula2?, ignoreBlank?, dropdown?, inputTitle?, "
     "inputMessage?, errorStyle?: stop|warning|information, errorTitle?, errorMessage?, clear?: bool}",
     requires_open_workbook, data::validation, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.validate", "Check Value Against Validation", {},
     "{cell?, input} \xE2\x86\x92 {ok, message?}",
     requires_open_workbook, data::validate, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "data.circleInvalid", "Circle Invalid Data", {"Data", "Data Tools", "Data Validation"},
     "{} \xE2\x86\x92 invalid cells",
     requires_open_workbook, data::circle_invalid, true, false, {}, IN_WORKBOOK},
    {"Alt+Shift+Right", "data.group", "Group", {"Data", "Outline"},
     "{rows?: \"2:5\" | cols?: \"B:C\" | by?: rows|cols (the selection's rows or columns; a block of cells groups "
     "rows by default)}",
     requires_open_workbook, data::group, true, true, "Alt+Shift+ArrowRight", IN_WORKBOOK},
    {"Alt+Shift+Left", "data.ungroup", "Ungroup", {"Data", "Outline"},
     "{rows? | cols? | by?: rows|cols}",
     requires_open_workbook, data::ungroup, true, true, "Alt+Shift+ArrowLeft", IN_WORKBOOK},
    {std::nullopt, "data.hideDetail", "Hide Detail", {"Data", "Outline"},
     "{rows? | cols? | by?, level?: 1-7} (the innermost group, or the one at `level`, holding the lines or "
     "summarised by them)",
     requires_open_workbook, data::hide_detail, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.showDetail", "Show Detail", {"Data", "Outline"},
     "{rows? | cols? | by?, level?: 1-7}",
     requires_open_workbook, data::show_detail, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.showLevels", "Show Outline Levels", {},
     "{rows?: 1-8, cols?: 1-8} (1 shows only the top-level summaries, as the outline's level buttons)",
     requires_open_workbook, data::show_levels, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.subtotal", "Subtotal", {"Data", "Outline"},
     "{range?, groupBy: \"A\", function?: sum|count|average|max|min|product, columns: [\"C\"], header?: true}",
     requires_open_workbook, data::subtotal, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.flashFill", "Flash Fill", {"Data", "Data Tools"},
     "{range?}",
     requires_open_workbook, data::flash_fill, true, true, {}, IN_WORKBOOK},
  };
  // clang-format on
}

// Get & Transform: From Text/CSV, Get Data, From Table/Range, and Queries & Connections.
std::vector<CommandSpec> data_import_commands() {
  // clang-format off
  return {
    {std::nullopt, "data.fromTextCsv", "From Text/CSV", {"Data", "Get & Transform Data"},
     "{path | text, delimiter?: \",\", sheet?: new sheet name} \xE2\x86\x92 imports into a new sheet as a table",
     requires_open_workbook, data::import_text_data, true, true, {}, HostReach::host_when(lacks_text)},
    {std::nullopt, "data.getData", "Get Data", {"Data", "Get & Transform Data"},
     "{path | text} (CSV/TSV/JSON array of objects) \xE2\x86\x92 new sheet table",
     requires_open_workbook, data::import_text_data, true, true, {}, HostReach::host_when(lacks_text)},
    {std::nullopt, "data.fromTableRange", "From Table/Range", {"Data", "Get & Transform Data"},
     "{range?} \xE2\x86\x92 copies the table/range to a new sheet as a table",
     requires_open_workbook, data::data_from_table_range, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.queriesConnections", "Queries & Connections", {"Data", "Queries & Connections"},
     "{} \xE2\x86\x92 imported tables",
     requires_open_workbook, data::data_queries_connections, false, false, {}, IN_WORKBOOK},
  };
  // clang-format on
}

}  // namespace quorvel::engine
