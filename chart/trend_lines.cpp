// Drawing of trend lines: fitted curves sampled across the data's x range (extended forward and
// backward), moving averages over the finite points, both clipped to the plot's unit square.

#include <algorithm>
#include <cmath>

#include "chart/series_draw.hpp"
#include "chart/trend.hpp"

namespace quorvel::chart {

namespace {

constexpr double EXTENSION_CAP = 1e9;
constexpr double UNIT_LIMIT = 1e9;
constexpr std::size_t PIECE_POINTS = 2'000;

using Sample = std::optional<DataPoint>;

// NaN, infinite, zero and negative lengths all mean no extension, so the sampled range can grow
// but not shrink.
double extension(double v) { return (std::isfinite(v) && v > 0) ? std::min(v, EXTENSION_CAP) : 0.0; }

// Each sample sits at the x of the last point in its window, in the order the points were given.
// With a window of 3 and y values 1, 2, 6, 4 the first mean is 3 at the third point and the next
// is 4 at the fourth. Fewer finite points than the window give no samples.
std::vector<Sample> moving_average_samples(std::uint32_t period, const std::vector<DataPoint>& points,
                                           const UnitMapping& unit_mapping) {
  std::vector<DataPoint> finite;
  for (const DataPoint& p : points) {
    if (std::isfinite(p.first) && std::isfinite(p.second)) finite.push_back(p);
  }
  const std::size_t window = moving_average_window(period);
  std::vector<Sample> samples;
  if (finite.size() < window) return samples;
  // A running sum, summed afresh where it cannot be trusted: when it overflowed, or when a value
  // leaving the window was so much larger than what remains that the subtraction lost the rest.
  auto window_sum = [&](std::size_t last) {
    double fresh = 0;
    for (std::size_t j = last + 1 - window; j <= last; ++j) fresh += finite[j].second;
    return fresh;
  };
  double sum = 0;
  for (std::size_t i = 0; i < finite.size(); ++i) {
    sum += finite[i].second;
    if (i + 1 < window) continue;
    if (i + 1 > window) {
      const double leaving = finite[i - window].second;
      sum -= leaving;
      // With values 1e20, 1, 1 and a window of 2, the running sum loses both small values and ends
      // at 0 after the subtraction; the fresh sum gives 2. An infinite sum must also be replaced,
      // since later subtractions would not bring it back.
      if (!std::isfinite(sum) || std::fabs(leaving) > 1e6 * std::fabs(sum)) sum = window_sum(i);
    }
    double mean = sum / double(window);
    // The sum can overflow although the mean is representable, so here each value is divided
    // before it is added.
    if (!std::isfinite(mean)) {
      mean = 0;
      for (std::size_t j = i + 1 - window; j <= i; ++j) mean += finite[j].second / double(window);
    }
    samples.emplace_back(unit_mapping(finite[i].first, mean));
  }
  return samples;
}

std::vector<Sample> curve_samples(const TrendModel& model, double start, double end, const UnitMapping& unit_mapping) {
  // These numbers are positions in the TrendlineKind variant and must follow its order, just as
  // fit_of in trend.cpp does.
  const std::size_t kind = model.kind.index();
  const bool log_x = kind == 2 || kind == 4;  // Logarithmic, Power
  const bool exp_y = kind == 1 || kind == 4;  // Exponential, Power
  std::vector<Sample> samples;
  samples.reserve(TREND_SAMPLES);
  for (std::size_t i = 0; i < TREND_SAMPLES; ++i) {
    const double x = double(i) * (end - start) / double(TREND_SAMPLES - 1) + start;
    if (log_x && !(x > 0)) {
      // An empty sample marks a gap. Leaving it out instead would let clip_pieces join the
      // neighbours on both sides with a straight line.
      samples.emplace_back(std::nullopt);
      continue;
    }
    double y = evaluate_trend(model, log_x ? std::log(x) : x);
    if (exp_y) y = std::exp(y);
    if (!std::isfinite(y)) {
      samples.emplace_back(std::nullopt);
      continue;
    }
    samples.emplace_back(unit_mapping(x, y));
  }
  return samples;
}

// Liang-Barsky against the unit square: the entry and exit parameters, or nothing when the segment
// misses it.
std::optional<std::pair<double, double>> clip_unit(const DataPoint& a, const DataPoint& b) {
  // The parameters run from 0 at a to 1 at b. A negative p means the segment is entering past that
  // edge and can raise t0; a positive p means it is leaving and can lower t1. From (-1, 0.5) to
  // (1, 0.5) the result is 0.5 to 1.
  double t0 = 0, t1 = 1;
  const double dx = b.first - a.first, dy = b.second - a.second;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.first, 1 - a.first, a.second, 1 - a.second};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to an edge has no crossing to compute: it either lies outside that edge
    // or is not limited by it.
    if (p[i] == 0) {
      if (q[i] < 0) return std::nullopt;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, r);
    } else {
      t1 = std::min(t1, r);
    }
    if (t0 > t1) return std::nullopt;
  }
  return std::make_pair(t0, t1);
}

DataPoint lerp(const DataPoint& a, const DataPoint& b, double t) {
  return {a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)};
}

bool trend_usable(const Sample& s) { return s && std::isfinite(s->first) && std::isfinite(s->second); }

// Differences between huge finite coordinates could overflow to infinity in clip_unit, so they are
// limited before clipping.
DataPoint held(const DataPoint& p) {
  return {std::clamp(p.first, -UNIT_LIMIT, UNIT_LIMIT), std::clamp(p.second, -UNIT_LIMIT, UNIT_LIMIT)};
}

// A piece keeps growing while each segment enters at 0 and leaves at 1. An unusable sample, a
// segment that misses the square, a late entry or an early exit ends it, so a curve that leaves
// the plot and returns becomes several polylines.
std::vector<std::vector<DataPoint>> clip_pieces(const std::vector<Sample>& samples) {
  std::vector<std::vector<DataPoint>> pieces;
  std::vector<DataPoint> piece;
  auto close = [&] {
    // A lone point makes no line and is discarded; the clear gives the next piece an empty start
    // in either case.
    if (piece.size() >= 2) pieces.push_back(std::move(piece));
    piece.clear();
  };
  for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
    if (!trend_usable(samples[i]) || !trend_usable(samples[i + 1])) {
      close();
      continue;
    }
    const DataPoint a = held(*samples[i]);
    const DataPoint b = held(*samples[i + 1]);
    const auto clipped = clip_unit(a, b);
    if (!clipped) {
      close();
      continue;
    }
    const auto [t_in, t_out] = *clipped;
    if (t_in > 0) {
      close();
      piece.push_back(lerp(a, b, t_in));
    } else if (piece.empty()) {
      // The start is added only to a new piece; in a running one it is already there as the end of
      // the previous segment.
      piece.push_back(a);
    }
    piece.push_back(lerp(a, b, t_out));
    if (t_out < 1) close();
  }
  close();
  return pieces;
}

}  // namespace

void layout_trendlines(ChartScene& scene, const std::vector<TrendlineData>& trendlines,
                       const std::vector<DataPoint>& points, const UnitMapping& unit_mapping,
                       const SceneMapping& scene_mapping, std::vector<std::string>& texts) {
  if (points.empty()) return;
  // If every x is NaN these bounds stay infinite, but they go unused, because fit_trend then finds
  // no usable point.
  double xmin = INFINITY, xmax = -INFINITY;
  for (const DataPoint& p : points) {
    if (std::isnan(p.first)) continue;
    xmin = std::min(xmin, p.first);
    xmax = std::max(xmax, p.first);
  }
  const std::size_t count = std::min(trendlines.size(), MAX_TRENDLINES);
  for (std::size_t n = 0; n < count; ++n) {
    const TrendlineData& trend = trendlines[n];
    std::vector<Sample> samples;
    if (const auto* average = std::get_if<model::TrendMovingAverage>(&trend.kind)) {
      samples = moving_average_samples(average->period, points, unit_mapping);
    } else {
      const std::optional<TrendModel> model = fit_trend(trend, points);
      // Without a model there is no curve and no text. With one, the texts are added even if
      // clipping later leaves nothing to draw.
      if (!model) continue;
      const double start = xmin - extension(trend.backward);
      const double end = xmax + extension(trend.forward);
      if (trend.display_equation) texts.push_back(trend_equation_text(*model));
      if (trend.display_r_squared) texts.push_back(r_squared_text(*model));
      samples = curve_samples(*model, start, end, unit_mapping);
    }
    float width = (trend.width && std::isfinite(*trend.width)) ? *trend.width : 1.5f;
    width = std::clamp(width, 0.25f, 12.0f);
    // A missing dash setting counts as dashed; only an explicit Solid gives an unbroken line.
    const bool dashed = !(trend.dash && *trend.dash == model::LineDash::Solid);
    for (const std::vector<DataPoint>& piece : clip_pieces(samples)) {
      std::vector<Point> mapped;
      mapped.reserve(piece.size());
      for (const DataPoint& u : piece) mapped.push_back(scene_mapping(u.first, u.second));
      // Points are reduced after mapping, so the reduction works on scene positions. The size is
      // checked again because a polyline needs two points.
      mapped = decimate_points(std::move(mapped), PIECE_POINTS);
      if (mapped.size() < 2) continue;
      scene.shapes.emplace_back(Polyline{std::move(mapped), trend.resolved_color, width, dashed});
    }
  }
}

}  // namespace quorvel::chart
