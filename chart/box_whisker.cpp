/*
 * Computes quartiles, whiskers, mean and outliers for each series and draws them as one box per
 * series on a common value axis. The layout first scans all the series for the axis extent, then
 * lays out the frame with the series names as categories, and only then summarises each series,
 * because every coordinate depends on the plot rectangle the frame leaves. Shapes are appended
 * from back to front, with the white median and mean marks after the filled box.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/axis.hpp"
#include "chart/kind_layouts.hpp"
#include "chart/plot_frame.hpp"

namespace quorvel::chart {

namespace {

constexpr Rgba WHITE = rgb(0xFFFFFF);

// Interpolates linearly at rank (n - 1) * p, so p = 0.25 over 1, 2, 3, 4 gives rank 0.75 and the
// value 1.75. The input must be sorted and not empty, since size() - 1 would wrap around.
double box_value_at(const std::vector<double>& sorted, double p) {
  const double t = double(sorted.size() - 1) * p;
  const std::size_t j = std::size_t(t);
  const double a = sorted[j];
  const double b = j + 1 < sorted.size() ? sorted[j + 1] : a;
  return a + (b - a) * (t - double(j));
}

}  // namespace

std::optional<BoxStats> box_stats(const std::vector<OptionalNumber>& values) {
  std::vector<double> v;
  v.reserve(values.size());
  // A NaN has no rank: it is left out like a missing value (and would break the sort).
  for (const OptionalNumber& x : values)
    if (x && !std::isnan(*x)) v.push_back(*x);
  if (v.empty()) return std::nullopt;
  std::sort(v.begin(), v.end());
  BoxStats s;
  s.q1 = box_value_at(v, 0.25);
  s.median = box_value_at(v, 0.5);
  s.q3 = box_value_at(v, 0.75);
  // For 1, 2, 3, 4, 100 the quartiles are 2 and 4, so the fences lie at -1 and 7; the whiskers end
  // at the data values 1 and 4, and 100 is an outlier.
  const double iqr = s.q3 - s.q1;
  s.lower_fence = s.q1 - 1.5 * iqr;
  s.upper_fence = s.q3 + 1.5 * iqr;
  // The quartiles stand in when no value passes a fence test, as happens when infinite input makes
  // a fence NaN.
  s.lower = s.q1;
  s.upper = s.q3;
  const auto low = std::find_if(v.begin(), v.end(), [&](double x) { return x >= s.lower_fence; });
  if (low != v.end()) s.lower = *low;
  const auto high = std::find_if(v.rbegin(), v.rend(), [&](double x) { return x <= s.upper_fence; });
  if (high != v.rend()) s.upper = *high;
  // The mean takes in the outliers as well: it is 22 in the example above.
  double sum = 0;
  for (double x : v) sum += x;
  s.mean = sum / double(v.size());
  for (double x : v)
    if (x < s.lower_fence || x > s.upper_fence) s.outliers.push_back(x);
  return s;
}

void layout_box_whisker(ChartScene& scene, const TextMeasure& measure, bool gridlines,
                        const std::vector<SeriesData>& series, const PlotRect& area) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  bool found = false;
  for (const SeriesData& s : series) {
    for (const OptionalNumber& v : s.values) {
      if (!v) continue;
      found = true;
      // The running bound comes first because std::min and std::max return their first argument
      // when the second is NaN, which keeps NaN out of the extent.
      lo = std::min(lo, *v);
      hi = std::max(hi, *v);
    }
  }
  // Past this check there is at least one series, which front() and the division by series.size()
  // below rely on.
  if (!found) return;
  const ValueAxis axis{axis_format(series.front().number_format), nice_axis_scale(lo, hi, false)};
  std::vector<std::string> names;
  names.reserve(series.size());
  for (const SeriesData& s : series) names.push_back(s.name);
  const PlotRect plot = layout_plot_frame(scene, measure, area, CategoryAxis{std::move(names)}, axis, std::nullopt,
                                          false, gridlines);
  if (!usable_plot(plot)) return;
  const float sw = plot.w / float(series.size());
  const float bw = std::min(0.4f * sw, 80.0f);
  // Scene y grows downwards, so larger values get smaller coordinates; q3 is the top edge of the
  // box and q1 - q3 its height.
  const auto c = [&](double v) {
    return plot.y + plot.h - float(axis_fraction(v, axis.scale.min, axis.scale.max)) * plot.h;
  };
  for (std::size_t i = 0; i < series.size(); ++i) {
    const std::optional<BoxStats> st = box_stats(series[i].values);
    // A series without usable values leaves its slot empty, so the other boxes stay above their
    // own names.
    if (!st) continue;
    const Rgba color = series[i].color;
    const float cx = plot.x + (float(i) + 0.5f) * sw;
    const float up = c(st->upper), down = c(st->lower), q1 = c(st->q1), q3 = c(st->q3);
    const auto line = [&](float x0, float y0, float x1, float y1, Rgba ink, float width) {
      scene.shapes.emplace_back(Polyline{{{x0, y0}, {x1, y1}}, ink, width, false});
    };
    line(cx, up, cx, q3, color, 1.25f);
    line(cx, q1, cx, down, color, 1.25f);
    line(cx - bw / 4, up, cx + bw / 4, up, color, 1.25f);
    line(cx - bw / 4, down, cx + bw / 4, down, color, 1.25f);
    // The minimum height keeps a box visible when both quartiles coincide.
    scene.shapes.emplace_back(Rect{std::nullopt, cx - bw / 2, q3, bw, std::max(0.5f, q1 - q3), 0, color});
    const float median = c(st->median);
    line(cx - bw / 2, median, cx + bw / 2, median, WHITE, 1.5f);
    const float mean = c(st->mean);
    line(cx - 3, mean - 3, cx + 3, mean + 3, WHITE, 1.25f);
    line(cx - 3, mean + 3, cx + 3, mean - 3, WHITE, 1.25f);
    // The outliers are in ascending order, so the cap keeps the lowest ones.
    const std::size_t shown = std::min(st->outliers.size(), MAX_BOX_OUTLIERS);
    for (std::size_t k = 0; k < shown; ++k)
      scene.shapes.emplace_back(Circle{Stroke{color, 1}, cx, c(st->outliers[k]), 2.5f, std::nullopt});
  }
}

}  // namespace quorvel::chart
