/*
 * Turns a span of columns into chart series made only of reference text: row 1 names each series,
 * column A gives the shared categories, and rows 2 to `last_row` give the values.
 */
#include "engine/cmd/forecast/forecast_chart.hpp"

#include <string>
#include "core/cell_ref.hpp"

namespace quorvel::engine {

std::vector<model::Series> forecast_chart_series(std::string_view sheet_name, std::uint32_t last_row,
                                                 std::uint32_t first_col, std::uint32_t last_col,
                                                 model::ChartKind chart_kind) {
  std::vector<model::Series> out;
  const std::string sheet(sheet_name);
  const std::string last = std::to_string(last_row);
  const bool column_chart = chart_kind == model::ChartKind::ColumnClustered ||
                            chart_kind == model::ChartKind::ColumnStacked ||
                            chart_kind == model::ChartKind::ColumnStacked100;
  for (std::uint32_t c = first_col; c < last_col; ++c) {
    const std::string letters = core::column_letters(c);
    model::Series s;
    s.name = sheet + "!$" + letters + "$1";
    s.categories = sheet + "!$A$2:$A$" + last;
    s.values = sheet + "!$" + letters + "$2:$" + letters + "$" + last;
    // Column index 3 and up holds the confidence bounds, so a column chart draws them as lines
    // over the value and forecast columns.
    if (column_chart && c > 2) s.kind = model::ChartKind::Line;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace quorvel::engine
