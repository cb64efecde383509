#pragma once
// The plot frame of charts with axes: the plot rectangle inside the area left for it, value labels
// on the left (and a secondary axis's on the right), category or x labels below (on the left for
// horizontal bars), optional gridlines and the axis line where the value axis crosses zero.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "chart/axis.hpp"
#include "chart/scene.hpp"

namespace quorvel::chart {

// Category texts in category order, or a numeric x axis (scatter and bubble charts).
using CategoryAxis = std::variant<std::vector<std::string>, ValueAxis>;

inline constexpr Rgba FRAME_TEXT_COLOR = rgb(0x595959);
inline constexpr Rgba GRIDLINE_COLOR = rgb(0xD9D9D9);
inline constexpr Rgba AXIS_LINE_COLOR = rgb(0xBFBFBF);

// Appends the frame's shapes and gives the plot rectangle; the caller draws series only when its
// width and height are finite and above 4 (otherwise nothing was appended).
PlotRect layout_plot_frame(ChartScene& scene, const TextMeasure& measure, const PlotRect& area,
                           const CategoryAxis& categories, const ValueAxis& values,
                           const std::optional<ValueAxis>& secondary, bool horizontal, bool gridlines);

// Whether a plot rectangle is large enough to draw series in.
bool usable_plot(const PlotRect& plot);

// The value at which an axis line crosses: 0 when the range holds it, else the range's minimum.
double crossing_value(const AxisScale& scale);

}  // namespace quorvel::chart
