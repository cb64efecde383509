#pragma once
// The single entry of chart layout: the frame every chart shares (background, title, legend, axis
// titles), then the body of the chart's kind in the area left, then clamping into the box.

#include "chart/chart_data.hpp"
#include "chart/scene.hpp"
#include "model/chart.hpp"

namespace quorvel::chart {

inline constexpr std::size_t MAX_CATEGORIES = 100'000;
inline constexpr std::size_t MAX_SERIES_VALUES = 100'000;
inline constexpr std::size_t MAX_BOUNDED_POINT_COLORS = 100'000;
inline constexpr float MAX_BOX = 10'000'000.0f;

// A copy of the data with every list cut to its cap (the first items remain).
ChartData bounded_chart_data(const ChartData& data);

// Never fails: a box that is not finite, below 1 or above 10,000,000 either way gives an empty scene.
ChartScene build_chart_scene(const model::Chart& chart, const ChartData& data, float w, float h,
                             const TextMeasure& measure);

}  // namespace quorvel::chart
