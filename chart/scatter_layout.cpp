/*
 * Draws scatter, scatter-with-lines and bubble charts on two numeric axes. A first pass over the
 * series finds the x and y ranges, widened in x for trendline extensions; these give the scales
 * that the frame and all later mapping share. Each series is then drawn with its data labels, and
 * trendlines follow once all series are in the scene. data_point is the one place that decides
 * whether a point exists, so the passes agree on which points count.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/axis.hpp"
#include "chart/kind_layouts.hpp"
#include "chart/plot_frame.hpp"
#include "chart/series_draw.hpp"
#include "chart/text_fit.hpp"
#include "chart/trend.hpp"

namespace quorvel::chart {

namespace {

using model::ChartKind;

constexpr double SCATTER_FORECAST_CAP = 1e9;
// Partly transparent, so overlapping bubbles stay visible through one another.
constexpr std::uint8_t BUBBLE_ALPHA = 192;

struct DataPointAt {
  bool present = false;
  double x = 0, y = 0;
};

// Without x values the position counts from 1, so k = 0 lies at x = 1. With them, a missing or
// absent x drops the point even if it has a y. k must be below the number of values.
DataPointAt data_point(const SeriesData& s, std::size_t k) {
  DataPointAt p;
  const OptionalNumber& y = s.values[k];
  if (!y) return p;
  double x = double(k + 1);
  if (s.x_values) {
    if (k >= s.x_values->size() || !(*s.x_values)[k]) return p;
    x = *(*s.x_values)[k];
  }
  return {true, x, *y};
}

// Negative, NaN and infinite extensions count as 0, so they cannot distort the x range.
double scatter_extension(double v) { return std::isfinite(v) && v > 0 ? std::min(v, SCATTER_FORECAST_CAP) : 0.0; }

}  // namespace

void layout_scatter_chart(ChartScene& scene, const TextMeasure& measure, const model::Chart& chart,
                          const ChartData& data, const PlotRect& area) {
  double xlo = std::numeric_limits<double>::infinity(), xhi = -xlo, ylo = xlo, yhi = -xlo;
  bool any = false;
  for (const SeriesData& s : data.series) {
    // The series' own x range is kept apart from the overall one because trendlines extend from
    // the ends of their own series.
    double e = std::numeric_limits<double>::infinity(), f = -e;
    bool has = false;
    for (std::size_t k = 0; k < s.values.size(); ++k) {
      const DataPointAt p = data_point(s, k);
      if (!p.present) continue;
      has = true;
      e = std::min(e, p.x);
      f = std::max(f, p.x);
      ylo = std::min(ylo, p.y);
      yhi = std::max(yhi, p.y);
    }
    if (!has) continue;
    any = true;
    xlo = std::min(xlo, e);
    xhi = std::max(xhi, f);
    double back = 0, fwd = 0;
    for (const TrendlineData& t : s.trendlines) {
      // A moving average's extension settings do not widen the axis.
      if (std::holds_alternative<model::TrendMovingAverage>(t.kind)) continue;
      back = std::max(back, scatter_extension(t.backward));
      fwd = std::max(fwd, scatter_extension(t.forward));
    }
    if (!s.trendlines.empty()) {
      // For x from 2 to 8, with 1 backward and 3 forward, the range becomes 1 to 11.
      xlo = std::min(xlo, e - back);
      xhi = std::max(xhi, f + fwd);
    }
  }
  if (!any) return;

  const ValueAxis x_axis{axis_format("General"), nice_axis_scale(xlo, xhi, false)};
  // The number format of the first series serves the y axis and the data labels of every series.
  const ValueAxis y_axis{axis_format(data.series.empty() ? "General" : data.series.front().number_format),
                         nice_axis_scale(ylo, yhi, false)};
  const PlotRect plot = layout_plot_frame(scene, measure, area, CategoryAxis{x_axis}, y_axis, std::nullopt, false,
                                          chart.gridlines);
  if (!usable_plot(plot)) return;
  const AxisScale& xs = x_axis.scale;
  const AxisScale& ys = y_axis.scale;
  const auto to_scene = [&](double dx, double dy) {
    return PlotPoint{true, plot.x + float(axis_fraction(dx, xs.min, xs.max)) * plot.w,
                     plot.y + plot.h - float(axis_fraction(dy, ys.min, ys.max)) * plot.h};
  };

  for (const SeriesData& s : data.series) {
    // Keeps one slot per value, present or not, so index k also fits the values and the bubble
    // sizes.
    std::vector<PlotPoint> points(s.values.size());
    for (std::size_t k = 0; k < s.values.size(); ++k) {
      const DataPointAt p = data_point(s, k);
      if (p.present) points[k] = to_scene(p.x, p.y);
    }
    if (chart.kind == ChartKind::Bubble) {
      const bool sized = s.bubble_sizes && !s.bubble_sizes->empty();
      struct Bubble {
        std::size_t k;
        double size;
      };
      std::vector<Bubble> bubbles;
      // Without sizes every bubble is 1 out of 1 and gets the full radius.
      double largest = sized ? 0.0 : 1.0;
      if (sized)
        for (const OptionalNumber& v : *s.bubble_sizes)
          if (v) largest = std::max(largest, *v);
      // The limit applies in data order, before sorting, so the points left out are the last ones
      // and not the smallest.
      for (std::size_t k = 0; k < points.size() && bubbles.size() < MAX_BUBBLES; ++k) {
        if (!points[k].present) continue;
        double size = 1;
        if (sized) {
          // With sizes given, a point whose size is missing, zero, negative or NaN gets no bubble.
          if (k >= s.bubble_sizes->size() || !(*s.bubble_sizes)[k] || !(*(*s.bubble_sizes)[k] > 0)) continue;
          size = *(*s.bubble_sizes)[k];
        }
        bubbles.push_back({k, size});
      }
      // Larger bubbles go in first so that smaller ones come after them in the scene; equal sizes
      // keep their data order.
      std::stable_sort(bubbles.begin(), bubbles.end(), [](const Bubble& a, const Bubble& b) { return a.size > b.size; });
      const float most = 0.12f * std::min(plot.w, plot.h);
      Rgba fill = s.color;
      fill.a = BUBBLE_ALPHA;
      for (const Bubble& b : bubbles) {
        const double ratio = largest > 0 ? b.size / largest : 0.0;
        // The square root makes the area, not the radius, follow the size: 25 out of 100 gives
        // half the largest radius.
        float radius = float(std::sqrt(ratio)) * most;
        // Tiny bubbles are raised to a radius of 1, and the negated test catches a NaN ratio as
        // well.
        if (!(radius >= 1)) radius = 1;
        scene.shapes.emplace_back(
            Circle{Stroke{rgb(0xFFFFFF), 0.75f}, points[b.k].x, points[b.k].y, radius, fill});
      }
    } else if (chart.kind == ChartKind::ScatterLines || s.kind == ChartKind::ScatterLines) {
      push_series_line(scene, points, s.color, 2, s.smooth ? std::optional<PlotRect>(plot) : std::nullopt);
      if (points.size() <= MARKED_LINE_POINTS) push_markers(scene, points, s.color);
    } else {
      push_markers(scene, points, s.color);
    }
    if (chart.data_labels && s.values.size() <= SCATTER_LABEL_POINTS) {
      for (std::size_t k = 0; k < points.size(); ++k) {
        // A present point has a y value, which the dereference below relies on.
        if (!points[k].present) continue;
        push_text(scene, points[k].x, points[k].y - 6, axis_label_text(*y_axis.format, *s.values[k], false, 0), 9,
                  FRAME_TEXT_COLOR, HAnchor::Center, VAnchor::Bottom);
      }
    }
  }

  std::vector<std::string> texts;
  const double xr = xs.max - xs.min, yr = ys.max - ys.min;
  // Maps data to fractions of the axis ranges, and place maps those fractions to the scene with y
  // flipped: on an x range of 0 to 10, 5 becomes 0.5, the middle of the plot.
  const UnitMapping unit = [&](double dx, double dy) { return DataPoint{(dx - xs.min) / xr, (dy - ys.min) / yr}; };
  const SceneMapping place = [&](double u, double t) {
    return Point{plot.x + float(u) * plot.w, plot.y + plot.h - float(t) * plot.h};
  };
  for (const SeriesData& s : data.series) {
    if (s.trendlines.empty()) continue;
    std::vector<DataPoint> present;
    for (std::size_t k = 0; k < s.values.size(); ++k) {
      const DataPointAt p = data_point(s, k);
      if (p.present) present.emplace_back(p.x, p.y);
    }
    layout_trendlines(scene, s.trendlines, present, unit, place, texts);
  }
  // The texts of all series are gathered first and pushed in one call.
  push_trendline_texts(scene, measure, plot, texts);
}

}  // namespace quorvel::chart
