// The what-if module's table: goal seek, the scenario commands and their summary, data tables, the
// advanced filter and consolidate, in the order the catalogue lists them.

#include "engine/catalogue.hpp"
#include "engine/cmd/whatif/handlers.hpp"

namespace quorvel::engine {

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable, key chords.
std::vector<CommandSpec> whatif_commands() {
  // clang-format off
  return {
    {std::nullopt, "data.goalSeek", "Goal Seek\xE2\x80\xA6", {"Data", "Forecast", "What-If Analysis"},
     "{set: \"B5\" (formula cell), to: number, changing: \"B2\" (constant cell)} \xE2\x86\x92 {value,"
     " result, iterations, converged}. Secant search with bisection once the answer is bracketed;"
     " stops within Maximum Change (0.001) or after Maximum Iterations (100) from File \xE2\x80\xBA"
     " Options \xE2\x80\xBA Formulas. Writes the found value into `changing`.",
     requires_open_workbook, whatif::goal_seek_command, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.scenarioManager", "Scenario Manager\xE2\x80\xA6", {"Data", "Forecast", "What-If Analysis"},
     "{sheet?} \xE2\x86\x92 {scenarios: [{name, sheet, changing, values, comment}]} (scenarios of the"
     " active sheet; `sheet: \"*\"` lists all)",
     requires_open_workbook, whatif::scenario_manager_command, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "data.scenarioAdd", "Add Scenario", {},
     "{name, changing: \"B2:B4\" or \"B2,B4\" (\xE2\x89\xA4" "32 cells, active sheet), values?: [..]"
     " (default: the cells' current values), comment?, replace?: bool}",
     requires_open_workbook, whatif::scenario_add_command, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.scenarioShow", "Show Scenario", {},
     "{name} writes the scenario's values into its changing cells",
     requires_open_workbook, whatif::scenario_show_command, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.scenarioDelete", "Delete Scenario", {},
     "{name}",
     requires_open_workbook, whatif::scenario_delete_command, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.scenarioSummary", "Scenario Summary", {},
     "{resultCells?: \"B10\" or \"B10:B12,D4\"} inserts a \"Scenario Summary\" sheet: changing cells and result"
     " cells for the current values and each scenario",
     requires_open_workbook, whatif::scenario_summary_command, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.dataTable", "Data Table\xE2\x80\xA6", {"Data", "Forecast", "What-If Analysis"},
     "{range: \"D2:E10\", rowInput?: \"B1\", columnInput?: \"B2\"} one-variable (values down the first"
     " column with columnInput, or across the top row with rowInput; formulas in the other edge) or"
     " two-variable (formula in the top-left corner). Computes every result by substitution and writes"
     " static values (a snapshot, not a live {=TABLE()}); \xE2\x89\xA4" "100,000 cells.",
     requires_open_workbook, whatif::data_table_command, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.advancedFilter", "Advanced\xE2\x80\xA6", {"Data", "Sort & Filter"},
     "{range? (list with headers; default current region), criteria: \"H1:I3\" (header row of field names; rows"
     " OR'ed, columns AND'ed; \">100\", \"=abc\", \"a*\", \"<>\"; blank-headed formula cells are computed criteria"
     " for the first data row), copyTo?: \"K1\" (else filter in place by hiding rows), unique?: bool}",
     requires_open_workbook, whatif::advanced_filter_command, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "data.consolidate", "Consolidate\xE2\x80\xA6", {"Data", "Data Tools"},
     "{sources: [\"Sheet2!A1:C10\", ..], destination?: \"A1\" (default active cell), function?:"
     " sum|count|countNums|average|max|min|product, topRow?: bool, leftColumn?: bool (consolidate by"
     " labels; else by position)}",
     requires_open_workbook, whatif::consolidate_command, true, true, {}, IN_WORKBOOK},
  };
  // clang-format on
}

}  // namespace quorvel::engine
