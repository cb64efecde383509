/*
 * Draws one row of values as a line with optional markers, or as bars around a zero baseline. A
 * first pass limits the values and finds their range, which both forms use to map values to
 * heights inside a padded box. Missing values keep their horizontal slot, so they show as gaps.
 * Shapes reach the scene through emit, which clamps each one and discards what cannot be drawn.
 */
#include "chart/sparkline.hpp"

#include <algorithm>
#include <cmath>

namespace quorvel::chart {

namespace {

// Keeps hi - lo finite: two limited values differ by at most 2e300, while the extremes of a double
// would overflow to infinity.
constexpr double VALUE_LIMIT = 1e300;
constexpr float SPARKLINE_LINE_WIDTH = 1.25f;
constexpr std::size_t THINNED_POINTS = 2'000;
constexpr std::size_t MARKER_SPACING = 500;

void emit(ChartScene& scene, ChartShape shape, float w, float h) {
  if (std::optional<ChartShape> kept = clamp_shape(std::move(shape), w, h)) scene.shapes.push_back(std::move(*kept));
}

}  // namespace

ChartScene build_sparkline_scene(model::SparklineKind kind, const std::vector<OptionalNumber>& raw, Rgba color,
                                 bool markers, float width, float height) {
  ChartScene scene;
  const auto bad = [](float v) { return !std::isfinite(v) || v < 1 || v > 1'000'000.0f; };
  if (bad(width) || bad(height)) return scene;
  const std::size_t n = std::min(raw.size(), MAX_SPARKLINE_VALUES);
  if (n == 0) return scene;
  std::vector<OptionalNumber> values(raw.begin(), raw.begin() + std::ptrdiff_t(n));
  bool any = false;
  double lo = 0, hi = 0;
  for (OptionalNumber& v : values) {
    if (!v) continue;
    v = std::clamp(*v, -VALUE_LIMIT, VALUE_LIMIT);
    if (!any) lo = hi = *v;
    lo = std::min(lo, *v);
    hi = std::max(hi, *v);
    any = true;
  }
  if (!any) return scene;
  const float pad = std::clamp(0.1f * height, 0.5f, 2.0f);
  // The floor of 0.5 keeps the drawing area positive when the padding uses up a tiny box.
  const float pw = std::max(width - 2 * pad, 0.5f);
  const float ph = std::max(height - 2 * pad, 0.5f);
  const float yb = pad + ph;

  if (kind == model::SparklineKind::Line) {
    const auto x_at = [&](std::size_t i) {
      const double f = n == 1 ? 0.5 : double(i) / double(n - 1);
      return pad + pw * float(f);
    };
    const auto y_at = [&](double v) {
      // Equal values would divide by zero, so a flat series runs at mid-height.
      const double f = hi > lo ? (v - lo) / (hi - lo) : 0.5;
      return yb - ph * float(f);
    };
    std::size_t i = 0;
    while (i < n) {
      if (!values[i]) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < n && values[end]) ++end;
      const std::size_t run = end - i;
      if (run >= 2) {
        // Runs of up to 4,000 values are drawn in full; a run of 5,000 has step 3 and yields 1,667
        // points.
        const std::size_t step = run > SPARKLINE_THIN_RUN ? run / THINNED_POINTS + 1 : 1;
        Polyline line{{}, color, SPARKLINE_LINE_WIDTH, false};
        line.points.reserve(run / step + 1);
        for (std::size_t k = i; k < end; k += step) line.points.push_back({x_at(k), y_at(*values[k])});
        emit(scene, std::move(line), width, height);
      }
      i = end;
    }
    // A single value makes no line, so it gets a marker even when markers are off.
    if (markers || n == 1) {
      const float r = std::clamp(0.08f * height, 1.0f, 3.0f);
      const std::size_t step = std::max<std::size_t>(1, n / MARKER_SPACING);
      for (std::size_t k = 0; k < n; k += step) {
        if (values[k]) emit(scene, Circle{std::nullopt, x_at(k), y_at(*values[k]), r, color}, width, height);
      }
    }
    return scene;
  }

  const bool win_loss = kind == model::SparklineKind::WinLoss;
  // Zero is always part of the range, so the baseline lies inside the box. Win/loss uses a fixed
  // -1..1, which gives its bars equal length.
  const double low = win_loss ? -1 : std::min(lo, 0.0);
  const double high = win_loss ? 1 : std::max(hi, 0.0);
  const double range = high - low;
  const auto y_at = [&](double v) { return range > 0 ? yb - ph * float((v - low) / range) : yb; };
  const float y0 = y_at(0);
  const float slot = pw / float(n);
  const float bw = std::max(0.8f * slot, 0.25f);
  for (std::size_t i = 0; i < n; ++i) {
    if (!values[i]) continue;
    double v = *values[i];
    if (win_loss) {
      if (v == 0) continue;
      v = v > 0 ? 1 : -1;
    }
    const float y = y_at(v);
    // The bar spans from the baseline to the value. At height 20 with values -5 and 10, the
    // baseline is at 12.67 and the bar for -5 reaches down to 18. The minimum height of 0.5 keeps
    // a zero column visible.
    emit(scene,
         Rect{std::nullopt, pad + float(i) * slot + (slot - bw) / 2, std::min(y, y0), bw,
              std::max(std::fabs(y - y0), 0.5f), 0, v < 0 ? SPARKLINE_NEGATIVE : color},
         width, height);
  }
  return scene;
}

}  // namespace quorvel::chart
