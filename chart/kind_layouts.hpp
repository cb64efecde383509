#pragma once
// The layouts of the chart kinds without a category axis of their own: each fills the chart area the
// scene builder leaves after the title, legend and axis titles.

#include <vector>

#include "chart/chart_data.hpp"
#include "chart/scene.hpp"
#include "model/chart.hpp"

namespace quorvel::chart {

inline constexpr std::size_t MAX_PIE_SLICES = 20'000;
inline constexpr std::size_t MAX_PIE_LABELS = 200;

// The magnitudes of the first 20,000 points of the first series, 0 for a missing one.
std::vector<double> pie_slice_values(const ChartData& data);

// One wedge per slice clockwise from 12 o'clock, then the slice labels. A hole ratio above 0 makes a
// ring; `category_labels` shows category names instead of values.
void layout_pie(ChartScene& scene, const TextMeasure& measure, const ChartData& data, const PlotRect& area,
                float hole_ratio, bool category_labels, bool data_labels);

}  // namespace quorvel::chart

namespace quorvel::chart {

inline constexpr std::size_t MAX_BUBBLES = 5'000;
inline constexpr std::size_t MARKED_LINE_POINTS = 500;
inline constexpr std::size_t SCATTER_LABEL_POINTS = 200;

// Scatter, ScatterLines and Bubble: two value axes; bubbles, lines or markers series by series, each
// followed by its data labels, then the trend lines and their texts.
void layout_scatter_chart(ChartScene& scene, const TextMeasure& measure, const model::Chart& chart,
                          const ChartData& data, const PlotRect& area);

}  // namespace quorvel::chart
