#pragma once
// The layouts of the chart kinds without a category axis of their own: each fills the chart area the
// scene builder leaves after the title, legend and axis titles.

#include <vector>

#include "chart/chart_data.hpp"
#include "chart/scene.hpp"
#include "model/chart.hpp"

namespace quorvel::chart {

inline constexpr std::size_t MAX_PIE_SLICES = 20'000;
inline constexpr std::size_t MAX_PIE_LABELS = 200;

// The magnitudes of the first 20,000 points of the first series, 0 for a missing one.
std::vector<double> pie_slice_values(const ChartData& data);

// One wedge per slice clockwise from 12 o'clock, then the slice labels. A hole ratio above 0 makes a
// ring; `category_labels` shows category names instead of values.
void layout_pie(ChartScene& scene, const TextMeasure& measure, const ChartData& data, const PlotRect& area,
                float hole_ratio, bool category_labels, bool data_labels);

}  // namespace quorvel::chart

namespace quorvel::chart {

inline constexpr std::size_t MAX_BUBBLES = 5'000;
inline constexpr std::size_t MARKED_LINE_POINTS = 500;
inline constexpr std::size_t SCATTER_LABEL_POINTS = 200;

// Scatter, ScatterLines and Bubble: two value axes; bubbles, lines or markers series by series, each
// followed by its data labels, then the trend lines and their texts.
void layout_scatter_chart(ChartScene& scene, const TextMeasure& measure, const model::Chart& chart,
                          const ChartData& data, const PlotRect& area);

}  // namespace quorvel::chart

namespace quorvel::chart {

inline constexpr std::size_t MAX_HISTOGRAM_BINS = 100;
inline constexpr std::size_t MAX_WATERFALL_POINTS = 20'000;
inline constexpr std::size_t WATERFALL_CONNECTOR_POINTS = 500;
inline constexpr std::size_t WATERFALL_LABEL_POINTS = 201;  // labels only below this many points

struct HistogramBins {
  double min = 0;
  double width = 1;
  std::vector<double> upper;        // upper bound of each bin
  std::vector<std::size_t> counts;  // values in each bin
};

// ceil(sqrt n) bins (1..100) of equal width from the least present value; a value on a bound counts
// in the lower bin. No bins without a present value.
HistogramBins histogram_bins(const std::vector<OptionalNumber>& values);
// "[a, b]" for the first bin, "(a, b]" for the others, in the series' number format.
std::vector<std::string> bin_labels(const HistogramBins& bins, std::string_view number_format);

void layout_histogram(ChartScene& scene, const TextMeasure& measure, const model::Chart& chart,
                      const ChartData& data, const PlotRect& area);

enum class WaterfallKind : std::uint8_t { Increase, Decrease, Total };

struct WaterfallBar {
  std::string label;
  double base = 0;
  double top = 0;
  WaterfallKind kind = WaterfallKind::Increase;
};

// The steps of the first series and the total (its last point when labelled with "total" in any case,
// else an appended "Total").
std::vector<WaterfallBar> waterfall_bars(const ChartData& data);

void layout_waterfall(ChartScene& scene, const TextMeasure& measure, const model::Chart& chart,
                      const ChartData& data, const PlotRect& area);

}  // namespace quorvel::chart

namespace quorvel::chart {

inline constexpr std::size_t MAX_STOCK_SLOTS = 20'000;

// Which series (by index, -1 for none) gives each price of a stock chart, by the number of series.
struct StockRoles {
  int open = -1;
  int high = -1;
  int low = -1;
  int close = -1;
  friend bool operator==(const StockRoles&, const StockRoles&) = default;
};
StockRoles stock_roles(std::size_t series_count);

// A high-low line per category and a candle (open and close), a close tick or a close marker.
void layout_stock(ChartScene& scene, const TextMeasure& measure, const ChartData& data, const PlotRect& area,
                  bool gridlines);

}  // namespace quorvel::chart

namespace quorvel::chart {

struct AxisScale;

inline constexpr std::size_t MAX_RADAR_POSITIONS = 1'000;
inline constexpr std::size_t MAX_RADAR_SPOKES = 72;

struct ValueRange {
  bool found = false;
  double min = 0;
  double max = 0;
};

// The least and greatest present value of all the series; found is false (and both 0) without any.
ValueRange series_value_range(const std::vector<SeriesData>& series);
// 49 points round a circle from 12 o'clock, the last equal to the first.
std::vector<Point> circle_points(Point centre, float r);
// A series' point on each of n spokes; a missing value sits at the radius of the scale's minimum.
std::vector<Point> radar_points(const SeriesData& series, const AxisScale& scale, Point centre, float r,
                                std::size_t n);

// Rings and value labels, spokes and category labels, then one closed line per series.
void layout_radar(ChartScene& scene, const TextMeasure& measure, const model::Chart& chart, const ChartData& data,
                  const PlotRect& area);

}  // namespace quorvel::chart

namespace quorvel::chart {

inline constexpr std::size_t MAX_FUNNEL_POSITIONS = 20'000;
inline constexpr std::size_t FUNNEL_MEASURED_LABELS = 2'000;
inline constexpr std::size_t MAX_TREEMAP_POINTS = 5'000;

// The magnitude of each value from start to end (exclusive), 0 where none is present.
std::vector<double> absolute_values(const SeriesData& series, std::size_t start, std::size_t end);

// Centred bars of the first series, widths relative to the largest magnitude, names on the left.
void layout_funnel(ChartScene& scene, const TextMeasure& measure, const model::Chart& chart, const ChartData& data,
                   const PlotRect& area);

struct TreemapItem {
  std::size_t position = 0;
  double value = 0;  // the point's value, or its area once scaled
};

struct TreemapRect {
  double x = 0, y = 0, w = 0, h = 0;
};

struct TreemapTile {
  std::size_t position = 0;
  double x = 0, y = 0, w = 0, h = 0;
};

// The points among the first `limit` whose value is present and above 0, in position order.
std::vector<TreemapItem> positive_points(const SeriesData& series, std::size_t limit);
// Places a row of areas as a column at the left of `free` (when it is at least as wide as high) or a
// strip along its top, and takes that room from `free`.
std::vector<TreemapTile> squarify_row(const std::vector<TreemapItem>& row, TreemapRect& free);
// The squarified tiles of the first series' positive values, largest first.
std::vector<TreemapTile> treemap_tiles(const SeriesData& series, const PlotRect& area);

// One tile per positive value, coloured by position, with its category name and optionally its value.
void layout_treemap(ChartScene& scene, const TextMeasure& measure, const model::Chart& chart, const ChartData& data,
                    const PlotRect& area);

}  // namespace quorvel::chart

namespace quorvel::chart {

inline constexpr std::size_t MAX_BOX_OUTLIERS = 5'000;

// The five-number summary of a series' present values (quartiles interpolated between ranks, as
// QUARTILE.INC), its fences at 1.5 interquartile ranges, mean and the outliers in ascending order.
struct BoxStats {
  double q1 = 0, median = 0, q3 = 0;
  double lower_fence = 0, upper_fence = 0;
  double lower = 0, upper = 0;  // whisker ends
  double mean = 0;
  std::vector<double> outliers;
};
std::optional<BoxStats> box_stats(const std::vector<OptionalNumber>& values);

// One box per series, side by side, with whiskers, median, mean cross and outlier circles.
void layout_box_whisker(ChartScene& scene, const TextMeasure& measure, bool gridlines,
                        const std::vector<SeriesData>& series, const PlotRect& area);

}  // namespace quorvel::chart
