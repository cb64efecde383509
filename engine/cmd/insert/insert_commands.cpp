// The insert module's table: tables and their options, charts, sparklines, pictures, shapes, links,
// notes and comments, symbols and conditional-format rules, in the order the catalogue lists them. The
// rows whose handlers are still to come are missing here and named by their labels in
// pending_modules.cpp until they arrive.

#include <nlohmann/json.hpp>  // the handlers' result type, for the rows' function objects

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
     requires_open_workbook, insert::insert_table, true, true, "Ctrl+L Cmd+T"},
    {std::nullopt, "home.formatAsTable", "Format as Table", {"Home", "Styles"},
     "{range?, style: \"TableStyleMedium2\", header?}",
     requires_open_workbook, insert::insert_table, true, true, {}},
    {std::nullopt, "table.totalRow", "Total Row", {"Table", "Table Style Options"},
     "{table?, on?: bool}",
     requires_open_workbook, insert::table_total_row, true, true, {}},
    {std::nullopt, "table.bandedRows", "Banded Rows", {"Table", "Table Style Options"},
     "{table?, on?}",
     requires_open_workbook, insert::table_banded_rows, true, true, {}},
    {std::nullopt, "table.bandedColumns", "Banded Columns", {"Table", "Table Style Options"},
     "{table?, on?}",
     requires_open_workbook, insert::table_banded_columns, true, true, {}},
    {std::nullopt, "table.headerRow", "Header Row", {"Table", "Table Style Options"},
     "{table?, on?}",
     requires_open_workbook, insert::table_header_row, true, true, {}},
    {std::nullopt, "table.firstColumn", "First Column", {"Table", "Table Style Options"},
     "{table?, on?}",
     requires_open_workbook, insert::table_first_column, true, true, {}},
    {std::nullopt, "table.lastColumn", "Last Column", {"Table", "Table Style Options"},
     "{table?, on?}",
     requires_open_workbook, insert::table_last_column, true, true, {}},
    {std::nullopt, "table.style", "Table Styles", {"Table", "Table Styles"},
     "{table?, style}",
     requires_open_workbook, insert::table_style, true, true, {}},
    {std::nullopt, "table.rename", "Table Name", {"Table", "Properties"},
     "{table?, name}",
     requires_open_workbook, insert::table_rename, true, true, {}},
    {std::nullopt, "table.convertToRange", "Convert to Range", {"Table", "Tools"},
     "{table?}",
     requires_open_workbook, insert::table_convert_to_range, true, true, {}},
    {std::nullopt, "table.totalFunction", "Totals Function", {},
     "{table?, column: \"Sales\", function: sum|average|count|countNums|max|min|stdDev|var|none}",
     requires_open_workbook, insert::table_total_function, true, true, {}},
    {std::nullopt, "insert.picture", "Picture", {"Insert", "Illustrations"},
     "{path? | base64?: \"...\", mime?, at?: \"B2\", width?, height?, alt?, mode?: moveOnly|moveAndSize|absolute, "
     "placement?: cell|overCells}",
     requires_open_workbook, insert::insert_picture, true, true, {}},
  };
  // clang-format on
}

}  // namespace quorvel::engine
