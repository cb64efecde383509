/*
 * Counts the first series' values into bins for a histogram, and runs up its values into floating
 * bars for a waterfall. In both cases a pure step computes the data first, then the layout picks a
 * value axis from it, lets the plot frame take its room and draws the bars in the plot that is
 * left. Bars can be placed only after the frame, since to_y needs both the final plot and the axis
 * scale.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/axis.hpp"
#include "chart/kind_layouts.hpp"
#include "chart/plot_frame.hpp"
#include "chart/series_draw.hpp"
#include "chart/text_fit.hpp"
#include "core/text.hpp"

namespace quorvel::chart {

namespace {

// Bounds the running sum of a waterfall, so that the difference of two sums is at most 2e300 and
// stays finite.
constexpr double SUM_LIMIT = 1e300;

// Subtracts from the bottom edge because y grows downwards: a fraction of 0 lands on the bottom, 1
// on the top.
float to_y(const PlotRect& plot, const AxisScale& scale, double v) {
  return plot.y + plot.h - float(axis_fraction(v, scale.min, scale.max)) * plot.h;
}

}  // namespace

// Takes two passes, one for the count and range, one to fill the bins. The values 1, 2, 3, 5 give
// ceil(sqrt 4) = 2 bins of width 2 with upper bounds 3 and 5, and counts 3 and 1.
HistogramBins histogram_bins(const std::vector<OptionalNumber>& values) {
  HistogramBins bins;
  std::size_t n = 0;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const OptionalNumber& v : values) {
    if (!v) continue;
    ++n;
    lo = std::min(lo, *v);
    hi = std::max(hi, *v);
  }
  if (n == 0) return bins;
  const double spread = hi - lo;
  // One bin remains when all values are equal or when the spread overflows to infinity.
  std::size_t k = 1;
  if (std::isfinite(spread) && spread > 0)
    k = std::clamp<std::size_t>(std::size_t(std::ceil(std::sqrt(double(n)))), 1, MAX_HISTOGRAM_BINS);
  bins.min = lo;
  bins.width = spread > 0 ? spread / double(k) : 1;
  for (std::size_t i = 0; i + 1 < k; ++i) bins.upper.push_back(lo + double(i + 1) * bins.width);
  // The last bound is taken from the greatest value itself, as lo + k * width could round to just
  // below it. The max with the bound before keeps the list ascending, which the binary search
  // relies on.
  bins.upper.push_back(std::max(hi, lo + double(k - 1) * bins.width));
  bins.counts.assign(k, 0);
  for (const OptionalNumber& v : values) {
    if (!v) continue;
    // Finds the first bound not below the value, so 3 with bounds 3 and 5 goes to the first bin.
    const auto it = std::lower_bound(bins.upper.begin(), bins.upper.end(), *v);
    const std::size_t i = it == bins.upper.end() ? k - 1 : std::size_t(it - bins.upper.begin());
    ++bins.counts[i];
  }
  return bins;
}

std::vector<std::string> bin_labels(const HistogramBins& bins, std::string_view number_format) {
  const SharedAxisFormat format = axis_format(number_format);
  const double step = bins.width / 10;
  std::vector<std::string> out;
  out.reserve(bins.upper.size());
  for (std::size_t i = 0; i < bins.upper.size(); ++i) {
    // The same formula as the upper bound of the bin before, so neighbouring labels show the same
    // number at their common edge.
    const double lo = bins.min + double(i) * bins.width;
    out.push_back(core::concat(i == 0 ? "[" : "(", axis_label_text(*format, lo, true, step), ", ",
                               axis_label_text(*format, bins.upper[i], true, step), "]"));
  }
  return out;
}

void layout_histogram(ChartScene& scene, const TextMeasure& measure, const model::Chart& chart,
                      const ChartData& data, const PlotRect& area) {
  if (data.series.empty()) return;
  const SeriesData& s = data.series.front();
  const HistogramBins bins = histogram_bins(s.values);
  if (bins.counts.empty()) return;
  const std::size_t most = *std::max_element(bins.counts.begin(), bins.counts.end());
  // The axis shows counts, so it uses "General", while the bin labels keep the number format of
  // the series.
  const ValueAxis axis{axis_format("General"), nice_axis_scale(0, double(most), true)};
  const PlotRect plot = layout_plot_frame(scene, measure, area, CategoryAxis{bin_labels(bins, s.number_format)}, axis,
                                          std::nullopt, false, chart.gridlines);
  if (!usable_plot(plot)) return;
  const float bw = plot.w / float(bins.counts.size());
  for (std::size_t i = 0; i < bins.counts.size(); ++i) {
    const float top = to_y(plot, axis.scale, double(bins.counts[i]));
    // Bars fill their whole slot and touch; the white outline is what separates them.
    scene.shapes.emplace_back(
        Rect{Stroke{rgb(0xFFFFFF), 0.75f}, plot.x + float(i) * bw, top, bw, plot.y + plot.h - top, 0, s.color});
    if (chart.data_labels)
      push_text(scene, plot.x + float(i) * bw + bw / 2, top - 2, std::to_string(bins.counts[i]), 9, FRAME_TEXT_COLOR,
                HAnchor::Center, VAnchor::Bottom);
  }
}

// The sum before a step is its base and the sum after it its top. Values 10, -4 and 0, the last
// labelled "Total", give bars from 0 to 10, from 10 to 6 and a total from 0 to 6.
std::vector<WaterfallBar> waterfall_bars(const ChartData& data) {
  std::vector<WaterfallBar> bars;
  if (data.series.empty()) return bars;
  const SeriesData& s = data.series.front();
  const std::size_t count = std::min(std::max(data.categories.size(), s.values.size()), MAX_WATERFALL_POINTS);
  if (count == 0) return bars;
  const std::vector<std::string> labels = category_labels(data, 0, count);
  std::vector<double> values(count, 0.0);
  for (std::size_t i = 0; i < count && i < s.values.size(); ++i) values[i] = s.values[i].value_or(0.0);
  // Only the last label is looked at, and a part of it is enough: "Subtotal" matches too, while a
  // "total" further up is an ordinary step.
  const bool data_total = core::ascii_lower(labels.back()).find("total") != std::string::npos;
  const std::size_t steps = data_total ? count - 1 : count;
  double r = 0;
  bars.reserve(steps + 1);
  for (std::size_t i = 0; i < steps; ++i) {
    const double v = values[i];
    // Must read r before the step is added; top is filled in once the new sum is known. A step of
    // 0 or a gap counts as an increase.
    WaterfallBar bar{labels[i], r, 0, v >= 0 ? WaterfallKind::Increase : WaterfallKind::Decrease};
    const double next = r + v;
    r = std::isfinite(next) ? std::clamp(next, -SUM_LIMIT, SUM_LIMIT) : 0.0;
    bar.top = r;
    bars.push_back(std::move(bar));
  }
  // A value given for the total wins over the computed sum; 0 or a gap falls back to the sum.
  if (data_total && values.back() != 0) r = values.back();
  bars.push_back({data_total ? labels.back() : std::string("Total"), 0, r, WaterfallKind::Total});
  return bars;
}

void layout_waterfall(ChartScene& scene, const TextMeasure& measure, const model::Chart& chart,
                      const ChartData& data, const PlotRect& area) {
  const std::vector<WaterfallBar> bars = waterfall_bars(data);
  if (bars.empty()) return;
  // Bars exist only when there is a series, so front() is valid after the check above.
  const SeriesData& s = data.series.front();
  // Starting both at 0 keeps 0 within the range passed to the axis, since the total stands on it.
  double lo = 0, hi = 0;
  for (const WaterfallBar& b : bars) {
    lo = std::min({lo, b.base, b.top});
    hi = std::max({hi, b.base, b.top});
  }
  const ValueAxis axis{axis_format(s.number_format), nice_axis_scale(lo, hi, true)};
  std::vector<std::string> labels;
  labels.reserve(bars.size());
  for (const WaterfallBar& b : bars) labels.push_back(b.label);
  const PlotRect plot = layout_plot_frame(scene, measure, area, CategoryAxis{std::move(labels)}, axis, std::nullopt,
                                          false, chart.gridlines);
  if (!usable_plot(plot)) return;
  const std::size_t n = bars.size();
  const float sw = plot.w / float(n);
  // The bar takes two thirds of its slot: a slot of 30 holds a bar of 20 with 5 free on each side.
  const float bw = sw / 1.5f;
  for (std::size_t k = 0; k < n; ++k) {
    const WaterfallBar& b = bars[k];
    const float left = plot.x + (float(k) + 0.5f) * sw - bw / 2;
    const float yb = to_y(plot, axis.scale, b.base), yt = to_y(plot, axis.scale, b.top);
    const Rgba fill = b.kind == WaterfallKind::Increase   ? rgb(0x3E9B5F)
                      : b.kind == WaterfallKind::Decrease ? rgb(0xD64F45)
                                                          : s.color;
    // A decrease has its top value below its base, so the upper edge is whichever of the two lies
    // higher.
    const float bar_top = std::min(yb, yt);
    // The minimum height keeps a step of 0 visible as a thin line.
    scene.shapes.emplace_back(Rect{std::nullopt, left, bar_top, bw, std::max(0.5f, std::fabs(yb - yt)), 0, fill});
    // The connector runs at the level of the sum after this step, from this bar's right edge to
    // the next bar's left edge.
    if (n <= WATERFALL_CONNECTOR_POINTS && k + 1 < n)
      scene.shapes.emplace_back(Polyline{{{left + bw, yt}, {left + sw, yt}}, AXIS_LINE_COLOR, 0.75f, true});
    if (chart.data_labels && n < WATERFALL_LABEL_POINTS) {
      // Steps show their signed change, -4 for a bar from 10 to 6, and the total shows its full
      // value.
      const double shown = b.kind == WaterfallKind::Total ? b.top : b.top - b.base;
      push_text(scene, left + bw / 2, bar_top - 2, axis_label_text(*axis.format, shown, false, 0), 9, FRAME_TEXT_COLOR,
                HAnchor::Center, VAnchor::Bottom);
    }
  }
}

}  // namespace quorvel::chart
