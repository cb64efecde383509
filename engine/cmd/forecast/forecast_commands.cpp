// The forecast module's table: the forecast sheet.

#include "engine/catalogue.hpp"
#include "engine/cmd/forecast/handlers.hpp"

namespace quorvel::engine {

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable, key chords.
std::vector<CommandSpec> forecast_commands() {
  // clang-format off
  return {
    {std::nullopt, "data.forecastSheet", "Forecast Sheet", {"Data", "Forecast"},
     "{timeline?: \"A2:A25\", values?: \"B2:B25\" (default: the first two columns of `range`, the selection or the"
     " current region; a text first cell is the header), end?: timeline value or date text | periods?: n (default:"
     " a third of the history, at least 1; \xE2\x89\xA4" "10,000 and history \xC3\x97 periods \xE2\x89\xA4"
     " 500,000; history \xE2\x89\xA4 10,000 rows), forecastStart?: a timeline value or date text on the history,"
     " before its last point (hindcast: the model is fit to the points before it, the forecast columns start"
     " there and run over the actuals; default and the last point: forecast after the history),"
     " confidenceInterval?: bool (default true), confidence?: 0.95 or 95, seasonality?: \"auto\" | 0 (none) |"
     " 2\xE2\x80\x93" "8,760, fillMissing?: interpolate|zeros, aggregate?: average|count|counta|max|median|min|sum,"
     " statistics?: bool, chart?: line|column} \xE2\x86\x92 {sheet, table, chart, history, periods}. Inserts a"
     " sheet before the active one: timeline, values, Forecast (FORECAST.ETS), Lower/Upper Confidence Bound"
     " (FORECAST.ETS.CONFINT), optional FORECAST.ETS.STAT table, and a chart.",
     requires_open_workbook, forecast::forecast_sheet_command, true, true, {}, IN_WORKBOOK},
  };
  // clang-format on
}

}  // namespace quorvel::engine
