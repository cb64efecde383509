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
    {std::nullopt, "insert.chart", "Insert Chart", {"Insert", "Charts"},
     "{range?, type?: column|bar|line|pie|doughnut|area|scatter|bubble|radar|combo|histogram|waterfall|funnel|"
     "treemap|sunburst|boxWhisker|stock, subtype?: clustered|stacked|stacked100|markers, title?, at?: \"H2\", width?, "
     "height?}",
     requires_open_workbook, insert::insert_chart, true, true, "Alt+F1"},
    {std::nullopt, "insert.recommendedCharts", "Recommended Charts", {"Insert", "Charts"},
     "{range?, type?, subtype?} (no type: the first of insert.chartRecommendations; the ribbon button opens the dialog)",
     requires_open_workbook, insert::insert_recommended_charts, true, true, {}},
    {std::nullopt, "insert.chartRecommendations", "Chart Recommendations", {},
     "{range?} \xE2\x86\x92 [{type, subtype, label}] chart types that suit the data's shape, best first",
     requires_open_workbook, insert::insert_chart_recommendations, false, false, {}},
    {std::nullopt, "chart.set", "Chart Properties", {"Chart Design"},
     "{chart?: id, type?, title?, legend?: none|bottom|top|left|right, dataLabels?, gridlines?, style?, xTitle?, "
     "yTitle?, at?, width?, height?, dx?, dy?}",
     requires_open_workbook, insert::chart_set, true, true, {}},
    {std::nullopt, "chart.switchRowColumn", "Switch Row/Column", {"Chart Design", "Data"},
     "{chart?}",
     requires_open_workbook, insert::chart_switch_row_column, true, true, {}},
    {std::nullopt, "chart.delete", "Delete Chart", {},
     "{chart?}",
     requires_open_workbook, insert::chart_delete, true, true, {}},
    {std::nullopt, "insert.sparkline", "Sparklines", {"Insert", "Sparklines"},
     "{range: \"B2:M2\", location: \"N2\", type?: line|column|winLoss, markers?}",
     requires_open_workbook, insert::insert_sparkline, true, true, {}},
    {std::nullopt, "insert.picture", "Picture", {"Insert", "Illustrations"},
     "{path? | base64?: \"...\", mime?, at?: \"B2\", width?, height?, alt?, mode?: moveOnly|moveAndSize|absolute, "
     "placement?: cell|overCells}",
     requires_open_workbook, insert::insert_picture, true, true, {}},
    {std::nullopt, "home.conditionalFormat", "Conditional Formatting", {"Home", "Styles"},
     "{range?, rule: {type: cellIs|expression|containsText|beginsWith|endsWith|blanks|noBlanks|errors|noErrors|"
     "duplicate|unique|top10|aboveAverage|timePeriod|colorScale|dataBar|iconSet, operator?, value?, value2?, formula?, "
     "text?, rank?, bottom?, percent?, below?, period?, colors?: [..], color?, set?, style?: {font..fill..}|preset: "
     "lightRedFill|redText|yellowFill|greenFill|redBorder|lightRedFillDarkRedText\xE2\x80\xA6}}",
     requires_open_workbook, insert::home_conditional_format, true, true, {}},
    {std::nullopt, "home.clearRules", "Clear Rules", {"Home", "Styles", "Conditional Formatting"},
     "{range?|sheet: true}",
     requires_open_workbook, insert::home_clear_rules, true, true, {}},
    {std::nullopt, "home.manageRules", "Manage Rules\xE2\x80\xA6", {"Home", "Styles", "Conditional Formatting"},
     "{delete?: index, moveUp?: index, moveDown?: index}",
     requires_open_workbook, insert::home_manage_rules, true, true, {}},
  };
  // clang-format on
}

}  // namespace quorvel::engine
