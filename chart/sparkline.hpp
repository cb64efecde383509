#pragma once
// Sparklines: a line, a row of columns or a row of win/loss bars in one cell's box, with optional
// point markers and no text.

#include <vector>

#include "chart/chart_data.hpp"
#include "chart/scene.hpp"
#include "model/sparkline.hpp"

namespace quorvel::chart {

inline constexpr std::size_t MAX_SPARKLINE_VALUES = 100'000;
inline constexpr std::size_t SPARKLINE_THIN_RUN = 4'000;
inline constexpr Rgba SPARKLINE_NEGATIVE = rgb(0xD64F45);

// An empty scene for a box outside 1..1,000,000 either way, no values or no present value; otherwise
// every shape clamped into the box.
ChartScene build_sparkline_scene(model::SparklineKind kind, const std::vector<OptionalNumber>& values, Rgba color,
                                 bool markers, float width, float height);

}  // namespace quorvel::chart
