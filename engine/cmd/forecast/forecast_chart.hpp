#pragma once
// The chart series of a forecast sheet.

#include <cstdint>
#include <string_view>
#include <vector>
#include "model/chart.hpp"

namespace quorvel::engine {

// One series per column [first_col, last_col) of a forecast sheet.
std::vector<model::Series> forecast_chart_series(std::string_view sheet_name, std::uint32_t last_row,
                                                 std::uint32_t first_col, std::uint32_t last_col,
                                                 model::ChartKind chart_kind);

}  // namespace quorvel::engine
