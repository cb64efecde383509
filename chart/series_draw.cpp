/*
 * Turns series points into scene shapes and keeps the number of shapes and points bounded for long
 * series. A series line is split at its gaps into runs; each run is thinned, optionally smoothed,
 * and added as one polyline. Markers are thinned separately, by remembering which small cells
 * already hold one. The label helpers produce the category texts, with numerals where the data has
 * none.
 */
#include "chart/series_draw.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "chart/text_fit.hpp"

namespace quorvel::chart {

namespace {

constexpr Rgba FRAME_TEXT = rgb(0x595959);
constexpr float TEXT_LINE = 11.7f;

// The unit column of x, or nothing for a value that is not a number.
std::optional<double> column_of(float x) {
  if (std::isnan(x)) return std::nullopt;
  return std::floor(double(x));
}

// Halves the coordinate and drops the fraction, so 5.9 gives 2. Values beyond the 32-bit range
// stick to its ends, because converting them directly would be undefined behaviour.
std::int32_t cell_of(float v) {
  if (std::isnan(v)) return 0;
  const double c = std::trunc(double(v) / 2);
  if (c >= double(INT32_MAX)) return INT32_MAX;
  if (c <= double(INT32_MIN)) return INT32_MIN;
  return std::int32_t(c);
}

std::vector<Point> catmull_rom(const std::vector<Point>& p, const PlotRect& box) {
  const std::size_t n = p.size();
  // Fewer steps per segment as the input grows keep the output near 4,000 points: 3 points get 100
  // steps each, 400 get 10, and more than 4,000 get one. The list must not be empty, since its
  // size is a divisor here.
  const std::size_t steps = n > 4000 ? 1 : std::min<std::size_t>(4000 / n, 100);
  // The box may have a negative size, and std::clamp needs its bounds in order.
  const float x_lo = std::min(box.x, box.x + box.w), x_hi = std::max(box.x, box.x + box.w);
  const float y_lo = std::min(box.y, box.y + box.h), y_hi = std::max(box.y, box.y + box.h);
  auto held = [&](Point q) {
    return Point{std::clamp(q.x, x_lo, x_hi), std::clamp(q.y, y_lo, y_hi)};
  };
  std::vector<Point> out;
  out.reserve((n - 1) * steps + 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // The first and last segments lack an outer neighbour, so the end point stands in for it.
    const Point p0 = p[i == 0 ? 0 : i - 1];
    const Point p1 = p[i];
    const Point p2 = p[i + 1];
    const Point p3 = p[std::min(i + 2, n - 1)];
    for (std::size_t l = 0; l < steps; ++l) {
      // t starts at 0, where the formula gives p1 itself, and stops short of 1. Each segment thus
      // leaves its end to the next one, and the last point is added after the loop.
      const float t = float(l) / float(steps);
      const float t2 = t * t, t3 = t2 * t;
      auto axis = [&](float a0, float a1, float a2, float a3) {
        return 0.5f * (2 * a1 + t * (a2 - a0) + t2 * (2 * a0 - 5 * a1 + 4 * a2 - a3) + t3 * (3 * a1 - a0 - 3 * a2 + a3));
      };
      out.push_back(held(Point{axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y)}));
    }
  }
  out.push_back(held(p.back()));
  return out;
}

void push_run(ChartScene& scene, std::vector<Point> run, Rgba color, float width,
              const std::optional<PlotRect>& smoothing) {
  if (run.size() < 2) return;
  // Thinning comes before smoothing, so the spline is computed only over the points that remain.
  run = decimate_points(std::move(run), LINE_RUN_POINTS);
  Polyline line;
  line.points = (smoothing && run.size() > 2) ? catmull_rom(run, *smoothing) : std::move(run);
  line.color = color;
  line.width = width;
  line.dashed = false;
  scene.shapes.emplace_back(std::move(line));
}

}  // namespace

std::string category_label(const ChartData& data, std::size_t i) {
  if (i < data.categories.size()) return data.categories[i];
  return std::to_string(i + 1);
}

std::vector<std::string> category_labels(const ChartData& data, std::size_t start, std::size_t end) {
  std::vector<std::string> out;
  for (std::size_t i = start; i < end; ++i) out.push_back(category_label(data, i));
  return out;
}

std::vector<std::string> slot_labels(const ChartData& data, std::size_t point_count, std::size_t start,
                                     std::size_t end) {
  std::vector<std::string> out;
  // With three categories and a point count of 5, slots 0 to 6 read as the three names, "4", "5"
  // and two empty texts.
  for (std::size_t i = start; i < end; ++i) out.push_back(i < point_count ? category_label(data, i) : std::string());
  return out;
}

std::vector<Point> decimate_points(std::vector<Point> points, std::size_t limit) {
  if (points.size() <= limit) return points;
  std::vector<Point> kept;
  std::size_t i = 0;
  const std::size_t n = points.size();
  while (i < n) {
    const std::optional<double> column = column_of(points[i].x);
    std::size_t end = i + 1;
    // A NaN forms a group of its own; without this test two empty columns would compare equal and
    // be merged.
    if (column) {
      while (end < n && column_of(points[end].x) == column) ++end;
    }
    std::size_t lowest = i, highest = i;
    for (std::size_t j = i + 1; j < end; ++j) {
      if (points[j].y < points[lowest].y) lowest = j;
      if (points[j].y > points[highest].y) highest = j;
    }
    std::size_t picks[4] = {i, lowest, highest, end - 1};
    // Sorting the indices restores the drawing order and puts repeats side by side for the check
    // below. For y values 5, 7, 1, 6, 9, 4 in one column, the points 5, 1, 9, 4 remain.
    std::sort(std::begin(picks), std::end(picks));
    for (std::size_t k = 0; k < 4; ++k) {
      if (k > 0 && picks[k] == picks[k - 1]) continue;
      kept.push_back(points[picks[k]]);
    }
    i = end;
  }
  if (limit > 0 && kept.size() > 4 * limit) {
    // For a limit of 2,000 and 10,000 points kept, the stride is 2: that takes 5,000 points, and
    // the final one is added so the line still reaches its end.
    const std::size_t stride = std::max<std::size_t>(1, kept.size() / (2 * limit));
    std::vector<Point> strided;
    std::size_t last_index = 0;
    for (std::size_t k = 0; k < kept.size(); k += stride) {
      strided.push_back(kept[k]);
      last_index = k;
    }
    if (last_index != kept.size() - 1) strided.push_back(kept.back());
    return strided;
  }
  return kept;
}

void push_series_line(ChartScene& scene, const std::vector<PlotPoint>& points, Rgba color, float width,
                      const std::optional<PlotRect>& smoothing) {
  std::vector<Point> run;
  for (const PlotPoint& p : points) {
    if (p.present) {
      run.push_back(Point{p.x, p.y});
      continue;
    }
    push_run(scene, std::move(run), color, width, smoothing);
    // The vector was moved from, so it is cleared to a known empty state before reuse.
    run.clear();
  }
  push_run(scene, std::move(run), color, width, smoothing);
}

void push_markers(ChartScene& scene, const std::vector<PlotPoint>& points, Rgba color) {
  std::unordered_set<std::uint64_t> cells;
  for (const PlotPoint& p : points) {
    if (cells.size() >= MAX_MARKERS) break;
    if (!p.present) continue;
    // Going through unsigned 32-bit values stops a negative cell number from spreading its sign
    // bits into the other half of the key.
    const std::uint64_t key = (std::uint64_t(std::uint32_t(cell_of(p.x))) << 32) | std::uint32_t(cell_of(p.y));
    if (!cells.insert(key).second) continue;
    scene.shapes.emplace_back(Circle{Stroke{rgb(0xFFFFFF), 0.75f}, p.x, p.y, 3.5f, color});
  }
}

void push_trendline_texts(ChartScene& scene, const TextMeasure& measure, const PlotRect& plot,
                          const std::vector<std::string>& texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const float y = plot.y + 4 + TEXT_LINE * float(i);
    // Stops at the first line that would cross the bottom: a plot 30 high holds two, ending at
    // 15.7 and 27.4, while a third would end at 39.1.
    if (plot.y + plot.h < y + TEXT_LINE) break;
    std::string fitted = fit_text(measure, texts[i], 9, plot.w - 8);
    push_text(scene, plot.x + plot.w - 4, y, std::move(fitted), 9, FRAME_TEXT, HAnchor::End, VAnchor::Top);
  }
}

}  // namespace quorvel::chart
