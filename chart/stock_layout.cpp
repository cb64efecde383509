/*
 * Draws a stock chart: the number of series decides which of them act as open, high, low and
 * close, all their numbers together set one value axis, and the slots are then walked from left to
 * right. Shapes are appended in paint order, so an open-close body covers the high-low line where
 * they overlap.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/axis.hpp"
#include "chart/kind_layouts.hpp"
#include "chart/plot_frame.hpp"
#include "chart/series_draw.hpp"

namespace quorvel::chart {

namespace {

constexpr Rgba STOCK_INK = rgb(0x404040);

}  // namespace

StockRoles stock_roles(std::size_t series_count) {
  // -1 marks a role that no series fills; value() below turns it into a gap. Three series, for
  // example, give high, low and close but no open.
  switch (series_count) {
    case 0: return {};
    case 1: return {-1, -1, -1, 0};
    case 2: return {-1, 0, 1, -1};
    case 3: return {-1, 0, 1, 2};
    default: return {0, 1, 2, 3};
  }
}

void layout_stock(ChartScene& scene, const TextMeasure& measure, const ChartData& data, const PlotRect& area,
                  bool gridlines) {
  if (data.series.empty()) return;
  std::size_t longest = 0;
  for (const SeriesData& s : data.series) longest = std::max(longest, s.values.size());
  const std::size_t n = std::max(data.categories.size(), longest);
  if (n == 0) return;
  const std::size_t slots = std::min(n, MAX_STOCK_SLOTS);

  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  bool found = false;
  for (const SeriesData& s : data.series) {
    for (const OptionalNumber& v : s.values) {
      if (!v) continue;
      found = true;
      lo = std::min(lo, *v);
      hi = std::max(hi, *v);
    }
  }
  // Without a single number lo and hi are still the starting infinities, which describe no range
  // for an axis.
  if (!found) return;
  const ValueAxis axis{axis_format(data.series.front().number_format), nice_axis_scale(lo, hi, false)};
  const PlotRect plot = layout_plot_frame(scene, measure, area, CategoryAxis{category_labels(data, 0, slots)}, axis,
                                          std::nullopt, false, gridlines);
  if (!usable_plot(plot)) return;

  const StockRoles roles = stock_roles(data.series.size());
  const auto value = [&](int role, std::size_t l) -> OptionalNumber {
    if (role < 0) return std::nullopt;
    const auto& values = data.series[std::size_t(role)].values;
    return l < values.size() ? values[l] : std::nullopt;
  };
  const auto to_y = [&](double v) {
    // y grows downwards, so the axis minimum lies at plot.y + plot.h.
    return plot.y + plot.h - float(axis_fraction(v, axis.scale.min, axis.scale.max)) * plot.h;
  };
  // With a plot 400 wide and 4 slots, band is 100, body 50 and tick 25.
  const float band = plot.w / float(slots);
  const float body = std::max(0.5f * band, 1.0f);
  const float tick = std::max(0.25f * band, 1.0f);
  for (std::size_t l = 0; l < slots; ++l) {
    const float c = plot.x + (float(l) + 0.5f) * band;
    const OptionalNumber high = value(roles.high, l), low = value(roles.low, l);
    if (high && low) scene.shapes.emplace_back(Polyline{{{c, to_y(*high)}, {c, to_y(*low)}}, STOCK_INK, 1.25f, false});
    const OptionalNumber close = value(roles.close, l);
    // A slot without a close still keeps its high-low line.
    if (!close) continue;
    const float yc = to_y(*close);
    if (const OptionalNumber open = value(roles.open, l)) {
      const float yo = to_y(*open);
      // Equal open and close would give a body of no height; the floor of 0.75 keeps it visible.
      scene.shapes.emplace_back(Rect{Stroke{STOCK_INK, 1}, c - body / 2, std::min(yo, yc), body,
                                     std::max(std::fabs(yo - yc), 0.75f), 0,
                                     *open <= *close ? rgb(0xFFFFFF) : STOCK_INK});
    } else if (roles.high >= 0) {
      scene.shapes.emplace_back(Polyline{{{c, yc}, {c + tick, yc}}, STOCK_INK, 1.25f, false});
    } else {
      scene.shapes.emplace_back(Circle{std::nullopt, c, yc, 2.5f, STOCK_INK});
    }
  }
}

}  // namespace quorvel::chart
