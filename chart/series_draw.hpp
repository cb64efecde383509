#pragma once
// Operations the chart layouts share: category label texts, thinning of long point lists, series
// lines with gaps and optional smoothing, circle markers, and the column of trend-line texts.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart_data.hpp"
#include "chart/scene.hpp"

namespace quorvel::chart {

// One point of a series in scene coordinates; a point that is not present is a gap.
struct PlotPoint {
  bool present = false;
  float x = 0;
  float y = 0;
};

inline constexpr std::size_t LINE_RUN_POINTS = 2'000;
inline constexpr std::size_t MAX_MARKERS = 5'000;

// The chart's category text at i, else the numeral i + 1.
std::string category_label(const ChartData& data, std::size_t i);
std::vector<std::string> category_labels(const ChartData& data, std::size_t start, std::size_t end);
// category_label below the point count, an empty text for the forecast slots beyond it.
std::vector<std::string> slot_labels(const ChartData& data, std::size_t point_count, std::size_t start,
                                     std::size_t end);

// At most four points per unit column of x (first, lowest, highest, last), then a stride when more
// than 4 x limit remain; a list within the limit is returned as it is.
std::vector<Point> decimate_points(std::vector<Point> points, std::size_t limit);

// One Polyline per run of two or more present points; with a smoothing rectangle, runs of more than
// two points become a Catmull-Rom spline held inside it.
void push_series_line(ChartScene& scene, const std::vector<PlotPoint>& points, Rgba color, float width,
                      const std::optional<PlotRect>& smoothing);
// A circle of radius 3.5 per 2 x 2 cell of the present points, at most 5,000.
void push_markers(ChartScene& scene, const std::vector<PlotPoint>& points, Rgba color);
// Right-aligned texts from the plot's top right, one per 11.7 units, as many as fit.
void push_trendline_texts(ChartScene& scene, const TextMeasure& measure, const PlotRect& plot,
                          const std::vector<std::string>& texts);

}  // namespace quorvel::chart
