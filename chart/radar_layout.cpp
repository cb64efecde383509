/*
 * Draws a radar chart: rings at the value ticks, spokes with category labels, and one closed
 * outline per series. All series share a single scale and position count, and on_spoke turns a
 * radius and a position index into a point, so rings, spokes and outlines line up. The radius is
 * settled first from the label widths, and nothing is appended when it comes out too small.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "chart/axis.hpp"
#include "chart/kind_layouts.hpp"
#include "chart/plot_frame.hpp"
#include "chart/series_draw.hpp"
#include "chart/text_fit.hpp"

namespace quorvel::chart {

namespace {

constexpr float TWO_PI = 2 * std::numbers::pi_v<float>;

float radius_of(double v, const AxisScale& scale, float r) { return float(axis_fraction(v, scale.min, scale.max)) * r; }

// Position 0 points straight up and the rest follow clockwise: with n = 4, position 1 lies to the
// right. n must not be 0.
Point on_spoke(Point centre, float r, std::size_t i, std::size_t n) {
  const float a = TWO_PI * float(i) / float(n);
  return {centre.x + r * std::sin(a), centre.y - r * std::cos(a)};
}

}  // namespace

// Missing values are skipped. Without any value the infinite starting bounds are replaced by 0 to
// 0, with found left false.
ValueRange series_value_range(const std::vector<SeriesData>& series) {
  ValueRange out{false, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const SeriesData& s : series) {
    for (const OptionalNumber& v : s.values) {
      if (!v) continue;
      out.found = true;
      out.min = std::min(out.min, *v);
      out.max = std::max(out.max, *v);
    }
  }
  if (!out.found) out.min = out.max = 0;
  return out;
}

std::vector<Point> circle_points(Point centre, float r) {
  std::vector<Point> out;
  out.reserve(49);
  for (int j = 0; j <= 48; ++j) {
    const float a = TWO_PI * float(j) / 48;
    out.push_back({centre.x + r * std::sin(a), centre.y - r * std::cos(a)});
  }
  // sin and cos of a float full turn do not land exactly on the starting point, so the last point
  // is copied from the first to close the circle.
  out.back() = out.front();
  return out;
}

std::vector<Point> radar_points(const SeriesData& series, const AxisScale& scale, Point centre, float r,
                                std::size_t n) {
  std::vector<Point> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // A missing value, or a series shorter than n, is drawn at the scale's minimum so that the
    // outline still has n points.
    const double v = i < series.values.size() && series.values[i] ? *series.values[i] : scale.min;
    out.push_back(on_spoke(centre, radius_of(v, scale, r), i, n));
  }
  return out;
}

void layout_radar(ChartScene& scene, const TextMeasure& measure, const model::Chart& chart, const ChartData& data,
                  const PlotRect& area) {
  if (data.series.empty()) return;
  std::size_t longest = 0;
  for (const SeriesData& s : data.series) longest = std::max(longest, s.values.size());
  // The longer of the category list and the longest series decides: 5 categories and a series of 7
  // values give 7 positions.
  const std::size_t n = std::min(std::max(data.categories.size(), longest), MAX_RADAR_POSITIONS);
  if (n == 0) return;
  const std::vector<std::string> labels = category_labels(data, 0, n);
  float widest = 0;
  for (const std::string& label : labels) widest = std::max(widest, usable_width(measure.text_width(label, 9, false)));
  const float lw = std::min(widest, 0.2f * area.w);
  // Leaves room for a label and a gap of 8 on both sides, as the circle is centred in the area.
  float across = area.w - 2 * (lw + 8);
  const float down = area.h - 37.2f;
  if (!std::isfinite(across)) across = down;
  const float r = std::max(0.0f, std::min(across, down) / 2);
  // The negated test also stops NaN.
  if (!(r >= 5) || !std::isfinite(r)) return;
  const Point centre{area.x + area.w / 2, area.y + area.h / 2};

  const ValueRange range = series_value_range(data.series);
  const AxisScale scale = nice_axis_scale(range.min, range.max, true);
  const SharedAxisFormat format = axis_format(data.series.front().number_format);
  const std::vector<double> ticks = axis_tick_values(scale);

  // Counting at least two ticks avoids dividing by zero. With r = 40 and 6 ticks the rings are 8
  // apart, and 11.7 / 8 rounds up to 2, so every second ring is labelled.
  const float spacing = std::max(r / float(std::max<std::size_t>(ticks.size(), 2) - 1), 0.001f);
  const std::size_t every = std::max<std::size_t>(1, std::size_t(std::ceil(11.7f / spacing)));
  for (std::size_t k = 0; k < ticks.size(); ++k) {
    const float tr = radius_of(ticks[k], scale, r);
    // Only the ring depends on the gridlines setting; the tick labels below are written either
    // way.
    if (tr > 0.5f && chart.gridlines) {
      std::vector<Point> ring;
      // One or two positions cannot enclose an area, so the ring becomes a circle.
      if (n >= 3) {
        ring.reserve(n + 1);
        for (std::size_t i = 0; i < n; ++i) ring.push_back(on_spoke(centre, tr, i, n));
        ring.push_back(ring.front());
      } else {
        ring = circle_points(centre, tr);
      }
      scene.shapes.emplace_back(Polyline{std::move(ring), GRIDLINE_COLOR, 0.75f, false});
    }
    if (k % every == 0)
      push_text(scene, centre.x - 3, centre.y - tr, axis_label_text(*format, ticks[k], true, scale.step), 8.1f,
                FRAME_TEXT_COLOR, HAnchor::End, VAnchor::Middle);
  }

  // Division rounded up: one position more than MAX_RADAR_SPOKES already gives a step of 2. Only
  // spokes and their labels are thinned; outlines keep all n positions.
  const std::size_t step = std::max<std::size_t>(1, (n + MAX_RADAR_SPOKES - 1) / MAX_RADAR_SPOKES);
  for (std::size_t i = 0; i < n; i += step) {
    scene.shapes.emplace_back(Polyline{{centre, on_spoke(centre, r, i, n)}, GRIDLINE_COLOR, 0.75f, false});
    std::string text = fit_text(measure, labels[i], 9, std::max(lw, 20.0f));
    if (text.empty()) continue;
    const float a = TWO_PI * float(i) / float(n);
    const float s = std::sin(a), c = std::cos(a);
    const Point at = on_spoke(centre, r + 6, i, n);
    // The anchors make the text extend away from the circle: right of centre it starts at the
    // point, left of centre it ends there, and above the centre its bottom edge rests on it. The
    // 0.1 band centres labels that are nearly straight above, below or beside the centre.
    scene.shapes.emplace_back(Text{std::move(text), at.x, at.y, 9, FRAME_TEXT_COLOR, 0, false,
                                   s > 0.1f ? HAnchor::Start : s < -0.1f ? HAnchor::End : HAnchor::Center,
                                   c > 0.1f ? VAnchor::Bottom : c < -0.1f ? VAnchor::Top : VAnchor::Middle});
  }

  for (const SeriesData& s : data.series) {
    std::vector<Point> line = radar_points(s, scale, centre, r, n);
    // Repeats the first point to close the outline; n is at least 1 here, so there is one.
    line.push_back(line.front());
    scene.shapes.emplace_back(Polyline{std::move(line), s.color, 2, false});
  }
}

}  // namespace quorvel::chart
