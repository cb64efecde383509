#pragma once
// The series of a PivotChart over a placed report: absolute references to the report's data rows
// and the link text that ties a chart to its PivotTable.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/chart.hpp"

namespace quorvel::engine::pivot {

struct PivotReport;

inline constexpr std::size_t MAX_CHART_ROWS = 10'000;

std::vector<model::Series> build_pivot_chart_series(std::string_view sheet_name, std::uint32_t top_row,
                                                    std::uint32_t left_col, const PivotReport& report);
// ('Sheet'!$D$7:$D$9,'Sheet'!$D$12) style text of one column over runs of row offsets; none for none.
std::optional<std::string> rows_reference_text(std::string_view sheet_name, std::uint32_t top_row,
                                               std::uint32_t left_col, std::uint32_t column_offset,
                                               const std::vector<std::uint32_t>& row_offsets);
std::string pivot_link_text(std::string_view sheet_name, std::string_view pivot_name);

}  // namespace quorvel::engine::pivot
