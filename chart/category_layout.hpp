#pragma once
// Column, bar, line, area and combo charts: series that share one axis of categories, clustered,
// stacked or stacked to 100%, on one or two value axes, with their data labels and trend lines.

#include "chart/chart_data.hpp"
#include "chart/scene.hpp"
#include "model/chart.hpp"

namespace quorvel::chart {

inline constexpr std::size_t MAX_CATEGORY_POINTS = 20'000;
inline constexpr std::size_t DATA_LABEL_POINTS = 201;  // labels only below this many points
inline constexpr std::size_t AREA_EDGE_POINTS = 4'000;

// Appends the plot frame, then areas, bars, lines and last the trend lines with their texts, inside
// `plot`. `horizontal` is set for the three Bar kinds.
void layout_category_chart(ChartScene& scene, const TextMeasure& measure, const model::Chart& chart,
                           const ChartData& data, const PlotRect& plot, bool horizontal);

}  // namespace quorvel::chart
