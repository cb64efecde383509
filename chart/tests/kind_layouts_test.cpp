// The layouts of charts without a shared category axis: scatter and bubble charts, and the kinds
// that follow them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chart/axis.hpp"
#include "chart/kind_layouts.hpp"
#include "chart/tests/test_measure.hpp"

namespace quorvel::chart::kind_layouts_test {
namespace {

using model::ChartKind;

// Makes the input that nearly all tests below start from; they pass it to a layout function and
// then read the shapes back. The default colour matters: the box tests find their boxes by this
// very fill, so a new default has to be changed there too.
SeriesData series(std::vector<OptionalNumber> values, Rgba color = rgb(0x156082)) {
  SeriesData s;
  s.name = "S";
  s.values = std::move(values);
  s.color = color;
  return s;
}

// Copies the shapes of one kind out of the scene, keeping their order. That is the drawing order,
// and many tests index into the result on the strength of it.
template <typename T>
std::vector<T> shapes_of(const ChartScene& scene) {
  std::vector<T> out;
  for (const ChartShape& s : scene.shapes)
    if (const T* t = std::get_if<T>(&s)) out.push_back(*t);
  return out;
}

std::vector<std::string> texts_of(const ChartScene& scene) {
  std::vector<std::string> out;
  for (const Text& t : shapes_of<Text>(scene)) out.push_back(t.text);
  return out;
}

// The labels below the plot: the x axis of a scatter chart.
std::vector<std::string> x_labels(const ChartScene& scene) {
  // Goes by the anchors alone, not by the position, so another text anchored at its top centre
  // would be taken for an axis label as well.
  std::vector<std::string> out;
  for (const Text& t : shapes_of<Text>(scene))
    if (t.h_anchor == HAnchor::Center && t.v_anchor == VAnchor::Top) out.push_back(t.text);
  return out;
}

// Many expected numbers below come from this size, such as the radar centre at 200, 150 and the
// funnel slots of 75.
const PlotRect AREA{0, 0, 400, 300};

// Circles of radius 3.5 are markers; the x axis labels tell the x scale.
TEST(ScatterTest, PointsAgainstXValuesOrPositions) {
  const testing::FixedMeasure measure;
  model::Chart chart;
  chart.kind = ChartKind::Scatter;
  chart.gridlines = false;
  struct Case {
    // No list at all means that the points stand at positions 1, 2, 3 and so on.
    std::optional<std::vector<OptionalNumber>> x;
    std::size_t markers;
    std::string first_x_label;
  };
  // Each list of x values meets the same four y values. A point needs both, so the marker count is
  // the number of complete pairs.
  const std::vector<Case> cases = {
      {std::nullopt, 4, "1"},                                            // 1, 2, 3, 4
      {std::vector<OptionalNumber>{10.0, 20.0, 30.0, std::nullopt}, 3, "10"},  // a gap in x drops the point
      {std::vector<OptionalNumber>{10.0, 20.0}, 2, "10"},               // x shorter than y
  };
  for (const Case& c : cases) {
    ChartData data;
    data.series.push_back(series({5.0, 7.0, 6.0, 8.0}));
    data.series[0].x_values = c.x;
    ChartScene scene;
    layout_scatter_chart(scene, measure, chart, data, AREA);
    EXPECT_EQ(shapes_of<Circle>(scene).size(), c.markers);
    const std::vector<std::string> texts = x_labels(scene);
    // The label shows which scale was used: 1 for positions, 10 for the given x values.
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.first_x_label), texts.end());
  }
  // Nothing at all when no point is present.
  ChartData none;
  // Two slots without a value count as no data, so the axes are left out too.
  none.series.push_back(series({std::nullopt, std::nullopt}));
  ChartScene empty;
  layout_scatter_chart(empty, measure, chart, none, AREA);
  EXPECT_TRUE(empty.shapes.empty());
}

TEST(ScatterTest, BubbleRadiiOrderAndAlpha) {
  const testing::FixedMeasure measure;
  model::Chart chart;
  chart.kind = ChartKind::Bubble;
  chart.gridlines = false;
  struct Case {
    std::optional<std::vector<OptionalNumber>> sizes;
    std::vector<float> radius_ratio;  // to the largest radius, in drawing order
  };
  // Radii go with the square root of the size, so the areas are in proportion: 1 against 4 gives
  // 0.5. Sizes of 0 or below draw nothing. With no list, or an empty one, all four bubbles are
  // equal. In the last case the second size is missing and the fourth lies past the end of the
  // list, which leaves two bubbles.
  const std::vector<Case> cases = {
      {std::vector<OptionalNumber>{1.0, 4.0, 0.0, -1.0}, {1.0f, 0.5f}},
      {std::nullopt, {1, 1, 1, 1}},
      {std::vector<OptionalNumber>{}, {1, 1, 1, 1}},
      {std::vector<OptionalNumber>{2.0, std::nullopt, 2.0}, {1, 1}},
  };
  for (const Case& c : cases) {
    ChartData data;
    data.series.push_back(series({1.0, 2.0, 3.0, 4.0}));
    data.series[0].bubble_sizes = c.sizes;
    ChartScene scene;
    layout_scatter_chart(scene, measure, chart, data, AREA);
    const std::vector<Circle> circles = shapes_of<Circle>(scene);
    // The test has to stop here on a mismatch, as front() and the indexing below need these
    // circles to exist.
    ASSERT_EQ(circles.size(), c.radius_ratio.size());
    const float largest = circles.front().radius;
    for (std::size_t i = 0; i < circles.size(); ++i) {
      EXPECT_NEAR(circles[i].radius / largest, c.radius_ratio[i], 1e-5);
      // An alpha of 192 out of 255 is about three quarters opaque, so bubbles below still show
      // through.
      EXPECT_EQ(circles[i].fill->a, 192);
      EXPECT_EQ(circles[i].stroke->color, rgb(0xFFFFFF));
      EXPECT_FLOAT_EQ(circles[i].stroke->width, 0.75f);
    }
  }
  // The larger bubble comes first (sizes 1 then 4: the second position is drawn first).
  ChartData data;
  data.series.push_back(series({1.0, 2.0}));
  data.series[0].bubble_sizes = std::vector<OptionalNumber>{1.0, 4.0};
  ChartScene scene;
  layout_scatter_chart(scene, measure, chart, data, AREA);
  const std::vector<Circle> c = shapes_of<Circle>(scene);
  ASSERT_EQ(c.size(), 2u);
  // Without x values the points stand at 1 and 2, so the circle further right is the second one.
  // Drawing the large bubble first keeps a small one from being hidden beneath it.
  EXPECT_GT(c[0].cx, c[1].cx);
}

TEST(ScatterTest, LinesMarkersAndLabels) {
  const testing::FixedMeasure measure;
  model::Chart chart;
  chart.kind = ChartKind::ScatterLines;
  chart.gridlines = false;
  // Markers stop above 500 points: 500 still has them and 501 does not. The line is drawn in
  // either case.
  for (const auto& [n, markers] : {std::pair{500, true}, std::pair{501, false}, std::pair{600, false}}) {
    std::vector<OptionalNumber> v;
    for (int k = 0; k < n; ++k) v.push_back(double(k % 7));
    ChartData data;
    data.series.push_back(series(v));
    ChartScene scene;
    layout_scatter_chart(scene, measure, chart, data, PlotRect{0, 0, 4000, 300});
    EXPECT_FALSE(shapes_of<Polyline>(scene).empty()) << n;
    EXPECT_EQ(!shapes_of<Circle>(scene).empty(), markers) << n;
  }
  // A Scatter chart draws a ScatterLines series as a line too.
  model::Chart scatter;
  scatter.kind = ChartKind::Scatter;
  scatter.gridlines = false;
  scatter.data_labels = true;
  ChartData data;
  data.series.push_back(series({2.0, 4.0, 3.0}));
  // The kind of the series overrides the kind of the chart, which asks for points only.
  data.series[0].kind = ChartKind::ScatterLines;
  ChartScene scene;
  layout_scatter_chart(scene, measure, scatter, data, AREA);
  const std::vector<Polyline> lines = shapes_of<Polyline>(scene);
  // The width of 2 tells the series line from the lines of the axes.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const Polyline& p) { return p.width == 2; }));
  const std::vector<Text> texts = shapes_of<Text>(scene);
  // Data labels stand above their points and so are anchored at the bottom. The first one found
  // belongs to the first point.
  const auto label = std::find_if(texts.begin(), texts.end(), [](const Text& t) { return t.v_anchor == VAnchor::Bottom; });
  // Must hold before the iterator is read, since the end of the list has no element.
  ASSERT_NE(label, texts.end());
  EXPECT_EQ(label->text, "2");
  // Labels only up to 200 points.
  ChartData many;
  // One point more than the limit, on the same chart with labels switched on.
  many.series.push_back(series(std::vector<OptionalNumber>(201, 1.0)));
  ChartScene crowded;
  layout_scatter_chart(crowded, measure, scatter, many, AREA);
  for (const Text& t : shapes_of<Text>(crowded)) EXPECT_NE(t.v_anchor, VAnchor::Bottom);
}

TEST(ScatterTest, TrendLineBackwardWidensTheXScale) {
  const testing::FixedMeasure measure;
  model::Chart chart;
  chart.kind = ChartKind::Scatter;
  chart.gridlines = false;
  ChartData data;
  data.series.push_back(series({1.0, 2.0, 3.0, 4.0, 5.0, 6.0}));
  // The x values lie far from 0, so a wider scale shows up in the labels at once.
  data.series[0].x_values = std::vector<OptionalNumber>{105.0, 106.0, 107.0, 108.0, 109.0, 110.0};
  ChartScene plain;
  layout_scatter_chart(plain, measure, chart, data, AREA);
  const std::vector<std::string> before = x_labels(plain);
  // Makes sure the later result is due to the trend line: without it the scale has no label 100.
  EXPECT_EQ(std::find(before.begin(), before.end(), "100"), before.end());
  TrendlineData trend;
  // The line then starts at 105 - 8 = 97, so the scale has to reach down to a tick at or below
  // that, which is 96.
  trend.backward = 8;
  // No other shape in this chart has this colour, so the trend line can be found by it.
  trend.resolved_color = rgb(0xC00000);
  data.series[0].trendlines = {trend};
  ChartScene widened;
  layout_scatter_chart(widened, measure, chart, data, AREA);
  const std::vector<std::string> after = x_labels(widened);
  EXPECT_NE(std::find(after.begin(), after.end(), "96"), after.end());
  // The fitted line starts 8 units before the first point.
  const std::vector<Polyline> lines = shapes_of<Polyline>(widened);
  const auto trend_line = std::find_if(lines.begin(), lines.end(), [](const Polyline& p) { return p.color == rgb(0xC00000); });
  ASSERT_NE(trend_line, lines.end());
  const std::vector<Circle> markers = shapes_of<Circle>(widened);
  // The first marker stands at x = 105. The margin of 20 demands a clear distance to the left and
  // not just a rounding difference.
  EXPECT_LT(trend_line->points.front().x, markers.front().cx - 20);
}

// ---- Histogram ----

// Counts checked against LibreOffice 7.4.7's FREQUENCY over the same values and the upper bounds
// below (FREQUENCY counts a value equal to a bound in the lower bin, as here).
TEST(HistogramTest, BinsAndCounts) {
  struct Case {
    std::vector<OptionalNumber> values;
    // The upper bound of each bin; the lower bound is the one before it or, for the first bin, the
    // smallest value.
    std::vector<double> upper;
    std::vector<std::size_t> counts;
  };
  // Ten values give four bins of (10 - 1) / 4 = 2.25, ending at 3.25, 5.5, 7.75 and 10. The bin
  // counts here equal the square root of the number of present values, rounded up: 10 gives 4 and
  // 4 gives 2. When all values are equal there is one bin without width that holds them all.
  const std::vector<Case> cases = {
      {{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0}, {3.25, 5.5, 7.75, 10}, {3, 2, 2, 3}},
      {{1.0, std::nullopt, 3.25, 3.0, 10.0}, {5.5, 10}, {3, 1}},  // four present values: 2 bins
      {{5.0}, {5}, {1}},
      {{2.0, 2.0, 2.0}, {2}, {3}},
      {{0.5, 1.5, 2.5, 3.5}, {2, 3.5}, {2, 2}},  // 1.5 below 2, 3.5 on the last bound
  };
  for (const Case& c : cases) {
    const HistogramBins b = histogram_bins(c.values);
    // The sizes must agree before the loop reads both lists by index.
    ASSERT_EQ(b.upper.size(), c.upper.size());
    for (std::size_t i = 0; i < c.upper.size(); ++i) EXPECT_NEAR(b.upper[i], c.upper[i], 1e-12);
    EXPECT_EQ(b.counts, c.counts);
  }
  std::vector<OptionalNumber> many;
  for (int i = 0; i < 20'000; ++i) many.push_back(double(i));
  // The square root of 20,000 is about 141, so this meets the upper limit of 100 bins.
  EXPECT_EQ(histogram_bins(many).counts.size(), 100u);
  // No present value means no bin at all, not one empty bin.
  EXPECT_TRUE(histogram_bins({std::nullopt}).counts.empty());
  // A value on a bound counts low.
  const HistogramBins on = histogram_bins({0.0, 1.0, 2.0, 3.0});  // bins of 1.5: 0..1.5, 1.5..3
  EXPECT_EQ(on.counts, (std::vector<std::size_t>{2, 2}));
}

TEST(HistogramTest, LabelsAndBars) {
  // The bins are 2.25 wide. The bounds 3.25 and 7.75 lie halfway between two decimals and go to
  // the even digit, 3.2 and 7.8. Only the first label opens with a square bracket, as the smallest
  // value belongs to its bin while later lower bounds belong to the bin before.
  const HistogramBins b = histogram_bins({1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0});
  // The texts are shown at the resolution of a tenth of the bin width (0.225 here: one decimal).
  EXPECT_EQ(bin_labels(b, "General"), (std::vector<std::string>{"[1, 3.2]", "(3.2, 5.5]", "(5.5, 7.8]", "(7.8, 10]"}));
  // A single value makes a bin that starts and ends on it.
  EXPECT_EQ(bin_labels(histogram_bins({5.0}), "General"), (std::vector<std::string>{"[5, 5]"}));
  const testing::FixedMeasure measure;
  model::Chart chart;
  chart.kind = ChartKind::Histogram;
  chart.data_labels = true;
  chart.gridlines = false;
  ChartData data;
  // Four values give two bins of 4.5, from 1 to 5.5 and on to 10, holding 3 and 1.
  data.series.push_back(series({1.0, 1.0, 1.0, 10.0}));
  // Only the first series is counted. If this 100 were included, the bins and the counts below
  // would change.
  data.series.push_back(series({100.0}));
  ChartScene scene;
  layout_histogram(scene, measure, chart, data, AREA);
  const std::vector<Rect> bars = shapes_of<Rect>(scene);
  // Gridlines are off and the two bins are the only rectangles in the scene.
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_FLOAT_EQ(bars[0].x + bars[0].w, bars[1].x);  // bars touch
  EXPECT_EQ(bars[0].stroke->color, rgb(0xFFFFFF));
  std::vector<std::string> counts;
  // Count labels stand on top of their bars and are found by the bottom anchor, like data labels
  // elsewhere.
  for (const Text& t : shapes_of<Text>(scene))
    if (t.v_anchor == VAnchor::Bottom) counts.push_back(t.text);
  EXPECT_EQ(counts, (std::vector<std::string>{"3", "1"}));
}

// ---- Waterfall ----

TEST(WaterfallTest, StepsAndTotals) {
  struct Case {
    std::vector<std::string> labels;
    std::vector<OptionalNumber> values;
    // Start and end level of each bar. An end below the start is a decrease, as in 10 to 6.
    std::vector<std::pair<double, double>> spans;
    std::string total_label;
  };
  // In the first case the level goes 10, 6, 12 and a total from 0 to 12 is appended. A last label
  // containing "total", in upper or lower case, makes that row the total instead: a value of 0
  // takes the running sum of 6, while 15 is used as given. In the last case "Subtotal" comes first
  // and is an ordinary step, and the missing value keeps the level at 5.
  const std::vector<Case> cases = {
      {{"A", "B", "C"}, {10.0, -4.0, 6.0}, {{0, 10}, {10, 6}, {6, 12}, {0, 12}}, "Total"},
      {{"A", "B", "Grand TOTAL"}, {10.0, -4.0, 0.0}, {{0, 10}, {10, 6}, {0, 6}}, "Grand TOTAL"},
      {{"A", "B", "grand total"}, {10.0, -4.0, 15.0}, {{0, 10}, {10, 6}, {0, 15}}, "grand total"},
      {{"Subtotal", "B"}, {5.0, std::nullopt}, {{0, 5}, {5, 5}, {0, 5}}, "Total"},
  };
  for (const Case& c : cases) {
    ChartData data;
    data.categories = c.labels;
    data.series.push_back(series(c.values));
    const std::vector<WaterfallBar> bars = waterfall_bars(data);
    ASSERT_EQ(bars.size(), c.spans.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
      // Exact comparison works because sums of small whole numbers have no rounding error in a
      // double.
      EXPECT_EQ(bars[i].base, c.spans[i].first) << i;
      EXPECT_EQ(bars[i].top, c.spans[i].second) << i;
    }
    // The last bar is a total in each case, whether it was appended or came from the data.
    EXPECT_EQ(bars.back().kind, WaterfallKind::Total);
    EXPECT_EQ(bars.back().label, c.total_label);
    EXPECT_EQ(bars[0].kind, WaterfallKind::Increase);
  }
}

TEST(WaterfallTest, BarsConnectorsAndLabels) {
  const testing::FixedMeasure measure;
  model::Chart chart;
  chart.kind = ChartKind::Waterfall;
  chart.data_labels = true;
  chart.gridlines = false;
  ChartData data;
  data.categories = {"A", "B", "C", "D"};
  // The series colour is unlike the two step colours, so it identifies the total bar.
  data.series.push_back(series({10.0, -4.0, 0.0, 6.0}, rgb(0x123456)));
  ChartScene scene;
  layout_waterfall(scene, measure, chart, data, AREA);
  std::vector<Rect> bars = shapes_of<Rect>(scene);
  // Four steps and the appended total.
  ASSERT_EQ(bars.size(), 5u);
  // The first step rises and the second falls; each direction has a fixed colour and ignores that
  // of the series.
  EXPECT_EQ(bars[0].fill, rgb(0x3E9B5F));
  EXPECT_EQ(bars[1].fill, rgb(0xD64F45));
  // A step of 0 would have no height, so its bar is raised to half a unit and stays visible.
  EXPECT_FLOAT_EQ(bars[2].h, 0.5f);
  EXPECT_EQ(bars[4].fill, rgb(0x123456));
  std::size_t dashed = 0;
  for (const Polyline& p : shapes_of<Polyline>(scene)) dashed += p.dashed ? 1 : 0;
  // One connector between each pair of neighbours: five bars have four gaps.
  EXPECT_EQ(dashed, 4u);
  std::vector<std::string> labels;
  for (const Text& t : shapes_of<Text>(scene))
    if (t.v_anchor == VAnchor::Bottom) labels.push_back(t.text);
  // Steps are labelled with their signed change and not with the level reached. The total shows 10
  // - 4 + 0 + 6 = 12.
  EXPECT_EQ(labels, (std::vector<std::string>{"10", "-4", "0", "6", "12"}));
  // The appended total counts: 499 values make 500 points (connectors), 500 values 501 (none); 199
  // values make 200 points (labels), 200 values 201 (none).
  for (const auto& [n, connectors, labelled] : {std::tuple{499, true, false}, std::tuple{500, false, false},
                                                std::tuple{199, true, true}, std::tuple{200, true, false}}) {
    ChartData big;
    // There are no category names, so no row counts as the total and one is appended.
    big.series.push_back(series(std::vector<OptionalNumber>(std::size_t(n), 1.0)));
    ChartScene s;
    // Wide enough to give even 501 bars about 16 units each, so the limits depend on the count and
    // not on a lack of room.
    layout_waterfall(s, measure, chart, big, PlotRect{0, 0, 8000, 300});
    std::size_t d = 0, l = 0;
    for (const Polyline& p : shapes_of<Polyline>(s)) d += p.dashed ? 1 : 0;
    for (const Text& t : shapes_of<Text>(s)) l += t.v_anchor == VAnchor::Bottom ? 1 : 0;
    // Only the presence matters here; the exact number of connectors is checked above.
    EXPECT_EQ(d > 0, connectors) << n;
    EXPECT_EQ(l > 0, labelled) << n;
  }
}

}  // namespace
}  // namespace quorvel::chart::kind_layouts_test

namespace quorvel::chart::kind_layouts_test {
namespace {

// The dark grey of the stock chart's own strokes. The tests tell its lines and candles from the
// frame by this colour, so it has to match the layout.
constexpr Rgba INK = rgb(0x404040);

// The stock chart's own lines: #404040 of width 1.25 (the frame draws in lighter greys).
std::vector<Polyline> stock_lines(const ChartScene& scene) {
  std::vector<Polyline> out;
  for (const Polyline& p : shapes_of<Polyline>(scene))
    if (p.color == INK && p.width == 1.25f) out.push_back(p);
  return out;
}

// Roles are indexes into the series in the order open, high, low, close, with -1 for a role that
// no series fills. One series is the close, two are high and low, and three add the close. The
// open comes first only from four series on, and any beyond the fourth are left out.
TEST(StockTest, RolesFollowTheSeriesCount) {
  struct Case {
    std::size_t series;
    StockRoles roles;
  };
  for (const Case& c : {Case{0, {-1, -1, -1, -1}}, Case{1, {-1, -1, -1, 0}}, Case{2, {-1, 0, 1, -1}},
                        Case{3, {-1, 0, 1, 2}}, Case{4, {0, 1, 2, 3}}, Case{7, {0, 1, 2, 3}}}) {
    EXPECT_EQ(stock_roles(c.series), c.roles) << c.series;
  }
}

TEST(StockTest, LinesTicksMarkersAndCandles) {
  const testing::FixedMeasure measure;
  // Three days; the third has no open in the four-series case.
  const std::vector<OptionalNumber> open = {10.0, 14.0, std::nullopt}, high = {15.0, 16.0, 13.0},
                                    low = {8.0, 9.0, 7.0}, close = {12.0, 11.0, 9.0}, extra = {100.0, 100.0, 100.0};
  struct Case {
    std::vector<std::vector<OptionalNumber>> series;
    std::size_t lines;  // high-low lines plus close ticks
    std::size_t circles;
    std::size_t candles;
  };
  // Three closes alone give three markers. High and low give three lines, and a close adds a tick
  // to each, making 6. With an open, two days get candles and the third falls back to a tick: 3 +
  // 1 = 4 lines. The fifth series changes nothing.
  const std::vector<Case> cases = {
      {{close}, 0, 3, 0},
      {{high, low}, 3, 0, 0},
      {{high, low, close}, 6, 0, 0},
      {{open, high, low, close}, 4, 0, 2},  // the day without an open gets a tick
      {{open, high, low, close, extra}, 4, 0, 2},
  };
  for (const Case& c : cases) {
    ChartData data;
    for (const auto& v : c.series) data.series.push_back(series(v));
    ChartScene scene;
    layout_stock(scene, measure, data, AREA, false);
    EXPECT_EQ(stock_lines(scene).size(), c.lines) << c.series.size();
    EXPECT_EQ(shapes_of<Circle>(scene).size(), c.circles) << c.series.size();
    std::size_t candles = 0;
    // A rectangle may have no stroke, so that is tested before its colour is read.
    for (const Rect& r : shapes_of<Rect>(scene)) candles += r.stroke && r.stroke->color == INK;
    EXPECT_EQ(candles, c.candles) << c.series.size();
  }
}

TEST(StockTest, CandleBodiesAndTicks) {
  const testing::FixedMeasure measure;
  ChartData data;
  // The days run from 10 to 12, from 14 to 11, and from 12 to 12: one rising, one falling and one
  // unchanged.
  data.series = {series({10.0, 14.0, 12.0}), series({15.0, 16.0, 13.0}), series({8.0, 9.0, 7.0}),
                 series({12.0, 11.0, 12.0})};
  ChartScene scene;
  layout_stock(scene, measure, data, AREA, false);
  std::vector<Rect> bodies;
  for (const Rect& r : shapes_of<Rect>(scene))
    if (r.stroke && r.stroke->color == INK) bodies.push_back(r);
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0].fill, rgb(0xFFFFFF));  // rising: hollow
  EXPECT_EQ(bodies[1].fill, INK);            // falling: dark
  // An unchanged day would give a body without height, so it is drawn 0.75 high.
  EXPECT_FLOAT_EQ(bodies[2].h, 0.75f);       // open equal to close
  EXPECT_EQ(bodies[0].stroke->width, 1);
  // Bodies are half a band wide and centred on their high-low line.
  const std::vector<Polyline> lines = stock_lines(scene);
  // Each day has an open and gets a candle, so these are the high-low lines alone, with no ticks
  // among them.
  ASSERT_EQ(lines.size(), 3u);
  // High-low lines stand in the middle of their bands, so the distance between two neighbours is
  // one band.
  const float band = lines[1].points[0].x - lines[0].points[0].x;
  EXPECT_NEAR(bodies[0].w, 0.5f * band, 1e-3);
  EXPECT_NEAR(bodies[0].x + bodies[0].w / 2, lines[0].points[0].x, 1e-3);

  // Three series: the close tick runs right from the line, a quarter band long.
  data.series.erase(data.series.begin());
  ChartScene ticks;
  layout_stock(ticks, measure, data, AREA, false);
  const std::vector<Polyline> t = stock_lines(ticks);
  // Each day adds its high-low line and then its tick, so t[0] and t[1] belong to the first day.
  ASSERT_EQ(t.size(), 6u);
  EXPECT_FLOAT_EQ(t[1].points[0].x, t[0].points[0].x);
  // The band measured in the first scene still applies: the area is the same, and the removed
  // opens lay within the range of 7 to 16 set by the lows and highs.
  EXPECT_NEAR(t[1].points[1].x - t[1].points[0].x, 0.25f * band, 1e-3);
  EXPECT_FLOAT_EQ(t[1].points[0].y, t[1].points[1].y);
}

TEST(StockTest, NothingWithoutValuesAndAtMostTwentyThousandSlots) {
  const testing::FixedMeasure measure;
  ChartData none;
  // The lists differ in length and neither holds a value.
  none.series = {series({std::nullopt, std::nullopt}), series({std::nullopt})};
  ChartScene empty;
  layout_stock(empty, measure, none, AREA, true);
  EXPECT_TRUE(empty.shapes.empty());  // not even the axes

  ChartData many;
  // A single series is drawn as close markers, so the number of circles equals the number of slots
  // used.
  many.series.push_back(series(std::vector<OptionalNumber>(30'000, 5.0)));
  // One different value gives the scale a range to cover.
  many.series[0].values[0] = 1.0;
  ChartScene scene;
  layout_stock(scene, measure, many, PlotRect{0, 0, 4000, 300}, false);
  EXPECT_EQ(shapes_of<Circle>(scene).size(), MAX_STOCK_SLOTS);
}

}  // namespace
}  // namespace quorvel::chart::kind_layouts_test

namespace quorvel::chart::kind_layouts_test {
namespace {

// The shapes of a radar chart sorted by purpose, since the scene itself only knows lines and
// texts.
struct RadarParts {
  std::vector<Polyline> rings, spokes, lines;
  std::vector<Text> value_labels, category_labels;
};

// Sorts by properties the layout gives its shapes. Width 2 marks a series line and has to be
// tested first; of the thinner lines, those with two points are spokes and the rest rings. Texts
// of size 8.1 are value labels. A change of these widths or sizes in the layout must be repeated
// here.
RadarParts radar_parts(const ChartScene& scene) {
  RadarParts out;
  for (const ChartShape& shape : scene.shapes) {
    if (const auto* p = std::get_if<Polyline>(&shape)) {
      if (p->width == 2) out.lines.push_back(*p);
      else if (p->points.size() == 2) out.spokes.push_back(*p);
      else out.rings.push_back(*p);
    } else if (const auto* t = std::get_if<Text>(&shape)) {
      (t->size == 8.1f ? out.value_labels : out.category_labels).push_back(*t);
    }
  }
  return out;
}

// The number of categories sets the number of positions; where the value list is shorter, the
// remaining positions have no value.
ChartData radar_data(std::size_t n, std::vector<OptionalNumber> values) {
  ChartData data;
  for (std::size_t i = 0; i < n; ++i) data.categories.push_back("c" + std::to_string(i));
  data.series.push_back(series(std::move(values)));
  return data;
}

TEST(RadarTest, RingsSpokesAndLines) {
  const testing::FixedMeasure measure;
  model::Chart chart;
  chart.kind = ChartKind::Radar;
  struct Case {
    std::size_t categories;
    bool gridlines;
    std::size_t ring_points;  // 0: no rings
    std::size_t spokes;
  };
  // A ring is a closed polygon with one point more than it has corners, so 3 categories give 4
  // points. Two categories cannot span a polygon and get a circle of 49 points. For 200 categories
  // only every third spoke is drawn, at 0, 3 and so on up to 198, which makes 67. Switching the
  // gridlines off removes the rings but not the spokes.
  for (const Case& c : {Case{2, true, 49, 2}, Case{3, true, 4, 3}, Case{8, true, 9, 8}, Case{8, false, 0, 8},
                        Case{200, true, 201, 67}}) {
    chart.gridlines = c.gridlines;
    ChartScene scene;
    // Only the first two positions have values, yet the line below still has to visit each
    // position.
    layout_radar(scene, measure, chart, radar_data(c.categories, {4.0, 8.0}), AREA);
    const RadarParts parts = radar_parts(scene);
    if (c.ring_points == 0) {
      EXPECT_TRUE(parts.rings.empty());
    } else {
      ASSERT_FALSE(parts.rings.empty()) << c.categories;
      for (const Polyline& ring : parts.rings) {
        EXPECT_EQ(ring.points.size(), c.ring_points) << c.categories;
        // First and last point must be the very same, or the ring would show a gap.
        EXPECT_EQ(ring.points.front(), ring.points.back());
      }
    }
    EXPECT_EQ(parts.spokes.size(), c.spokes) << c.categories;
    // A category is labelled only where its spoke is drawn.
    EXPECT_EQ(parts.category_labels.size(), c.spokes) << c.categories;
    EXPECT_FALSE(parts.value_labels.empty());
    ASSERT_EQ(parts.lines.size(), 1u);
    EXPECT_EQ(parts.lines[0].points.size(), c.categories + 1);  // closed, every position drawn
  }
}

TEST(RadarTest, GeometryAndMissingValues) {
  const testing::FixedMeasure measure;
  model::Chart chart;
  chart.kind = ChartKind::Radar;
  chart.gridlines = true;
  // Four positions, the last missing; the scale is the nice one from 0 (zero included).
  ChartScene scene;
  // Three values for four categories, so the fourth position is the missing one.
  layout_radar(scene, measure, chart, radar_data(4, {10.0, 5.0, 0.0}), AREA);
  const RadarParts parts = radar_parts(scene);
  ASSERT_EQ(parts.lines.size(), 1u);
  const auto& p = parts.lines[0].points;
  // Spokes start at the centre, which is the middle of the 400 by 300 area.
  const Point centre = parts.spokes[0].points[0];
  EXPECT_FLOAT_EQ(centre.x, 200);
  EXPECT_FLOAT_EQ(centre.y, 150);
  const float r = centre.y - parts.spokes[0].points[1].y;  // first spoke points straight up
  // The two-letter labels take 0.6 * 9 * 2 = 10.8, below their cap of 80, plus 8 on each side,
  // which leaves 400 - 37.6 = 362.4 across. The height leaves 300 - 37.2 = 262.8. The smaller one
  // decides, so the radius is 131.4.
  EXPECT_FLOAT_EQ(r, std::max(0.0f, std::min(400 - 2 * (std::min(0.6f * 9 * 2, 80.0f) + 8), 300 - 37.2f) / 2));
  // Asks the same scale function for the range 0 to 10, so the test does not fix what the maximum
  // is.
  const AxisScale scale = nice_axis_scale(0, 10, true);
  ASSERT_EQ(scale.min, 0);
  EXPECT_NEAR(p[0].y, centre.y - r * float(10 / scale.max), 1e-3);  // 10 straight up
  EXPECT_NEAR(p[1].x, centre.x + r * float(5 / scale.max), 1e-3);   // 5 at 3 o'clock
  EXPECT_NEAR(p[3].x, centre.x, 1e-3);           // missing: at the minimum (0), the centre
  // Labels face away from the centre.
  EXPECT_EQ(parts.category_labels[0].v_anchor, VAnchor::Bottom);
  // Positions run clockwise from the top, so the four labels stand above, right, below and left.
  // Each is anchored on the side that faces the chart.
  EXPECT_EQ(parts.category_labels[1].h_anchor, HAnchor::Start);
  EXPECT_EQ(parts.category_labels[2].v_anchor, VAnchor::Top);
  EXPECT_EQ(parts.category_labels[3].h_anchor, HAnchor::End);
  // Value labels at least 11.7 apart.
  for (std::size_t k = 1; k < parts.value_labels.size(); ++k)
    EXPECT_GE(parts.value_labels[k - 1].y - parts.value_labels[k].y, 11.7f - 1e-3f);

  // All negative: the scale reaches 0, so every point lies within the outer radius.
  ChartScene negative;
  // The data spans -8 to -1. If the scale ended at -1, zero would lie beyond the outer ring.
  layout_radar(negative, measure, chart, radar_data(5, {-3.0, -8.0, -1.0, -6.0, -2.0}), AREA);
  const RadarParts negative_parts = radar_parts(negative);
  // The centre and radius of the first scene are reused. They still hold, because the area and the
  // length of the labels are unchanged.
  for (const Point& q : negative_parts.lines.at(0).points)
    EXPECT_LE(std::hypot(q.x - centre.x, q.y - centre.y), r + 1e-3);

  // Too small for a radius of 5: nothing.
  ChartScene small;
  // The height leaves (45 - 37.2) / 2 = 3.9, less than the smallest radius, although the width
  // would be enough.
  layout_radar(small, measure, chart, radar_data(4, {1.0}), PlotRect{0, 0, 100, 45});
  EXPECT_TRUE(small.shapes.empty());
}

TEST(RadarTest, CirclePointsAndCaps) {
  // The circle has 48 steps and repeats its first point at the end. It starts at the top and runs
  // clockwise, so 12 steps are a quarter turn and 24 are half a turn, with y growing downwards.
  const std::vector<Point> c = circle_points({10, 20}, 5);
  ASSERT_EQ(c.size(), 49u);
  EXPECT_EQ(c.front(), c.back());
  EXPECT_NEAR(c[12].x, 15, 1e-4);  // 3 o'clock
  EXPECT_NEAR(c[24].y, 25, 1e-4);  // 6 o'clock
  // Without any value there is no range, and the flag says so; min and max are not looked at.
  const ValueRange none = series_value_range({series({std::nullopt})});
  EXPECT_FALSE(none.found);
  // The range spans all series, -2 to 9, and passes over the missing value.
  const ValueRange some = series_value_range({series({3.0, std::nullopt}), series({-2.0, 9.0})});
  EXPECT_TRUE(some.found);
  EXPECT_EQ(some.min, -2);
  EXPECT_EQ(some.max, 9);

  const testing::FixedMeasure measure;
  model::Chart chart;
  chart.kind = ChartKind::Radar;
  ChartScene scene;
  layout_radar(scene, measure, chart, radar_data(5'000, {1.0, 2.0}), PlotRect{0, 0, 800, 600});
  const RadarParts parts = radar_parts(scene);
  // The positions beyond the limit are cut off, and the extra point closes the line.
  EXPECT_EQ(parts.lines.at(0).points.size(), MAX_RADAR_POSITIONS + 1);
  EXPECT_LE(parts.spokes.size(), MAX_RADAR_SPOKES);
}

}  // namespace
}  // namespace quorvel::chart::kind_layouts_test

namespace quorvel::chart::kind_layouts_test {
namespace {

// Keeps only rectangles with a fill, which here are the bars, and leaves out those that are merely
// outlined.
std::vector<Rect> filled_rects(const ChartScene& scene) {
  std::vector<Rect> out;
  for (const Rect& r : shapes_of<Rect>(scene))
    if (r.fill) out.push_back(r);
  return out;
}

TEST(FunnelTest, BarsByMagnitudeAndTexts) {
  const testing::FixedMeasure measure;
  model::Chart chart;
  chart.kind = ChartKind::Funnel;
  chart.data_labels = true;
  ChartData data;
  data.categories = {"Leads", "Calls", "Deals", "Lost"};
  // Only the first series is drawn: if the 1e9 of the second counted, the bars of the first would
  // shrink to nothing. The dark colour decides the text colour checked below.
  data.series = {series({100.0, 50.0, -25.0, std::nullopt}, rgb(0x1F3A5F)), series({1e9, 1e9})};
  ChartScene scene;
  layout_funnel(scene, measure, chart, data, AREA);
  const std::vector<Rect> bars = filled_rects(scene);
  ASSERT_EQ(bars.size(), 3u);  // the missing value keeps its slot but has no bar
  // Room for the category names at the left: 8 + 0.6 * 9 * 5 = 35 for the five letters of the
  // longest, with a limit of 35 percent of the width, which is 140. That leaves 365 for the bars.
  const float lw = std::min(8 + 0.6f * 9 * 5, 0.35f * 400);
  const float bw = 400 - lw;
  // The largest magnitude fills the width and the others follow in proportion, -25 by its absolute
  // value: 365, 182.5 and 91.25.
  const float widths[] = {bw, bw / 2, bw / 4};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(bars[i].w, widths[i], 1e-3) << i;
    EXPECT_NEAR(bars[i].x + bars[i].w / 2, lw + bw / 2, 1e-3) << i;  // centred
    // Four slots share the height of 300. A bar takes 85 percent of its slot of 75, or 63.75, with
    // 5.625 free above and below.
    EXPECT_NEAR(bars[i].y, 75 * float(i) + 0.075f * 75, 1e-3) << i;
    EXPECT_NEAR(bars[i].h, 0.85f * 75, 1e-3) << i;
  }
  const std::vector<std::string> texts = texts_of(scene);
  // Each slot writes its value first and then its category. The missing value reads as 0.
  const std::vector<std::string> expected = {"100", "Leads", "50", "Calls", "-25", "Deals", "0", "Lost"};
  EXPECT_EQ(texts, expected);
  // A label on its bar follows the bar's luminance; one wider than its bar (none here) stays grey.
  const std::vector<Text> labels = shapes_of<Text>(scene);
  // White on the dark fill of the bar.
  EXPECT_EQ(labels[0].color, rgb(0xFFFFFF));
  EXPECT_EQ(labels[6].color, rgb(0x595959));  // "0" on no bar
  EXPECT_EQ(labels[1].h_anchor, HAnchor::End);
}

TEST(FunnelTest, SmallSlotsAndEmptyData) {
  const testing::FixedMeasure measure;
  model::Chart chart;
  chart.data_labels = true;
  ChartData many;
  // A hundred slots in a height of 300 are 3 high. The bars still fit but no text does, so all
  // texts are left out.
  many.series.push_back(series(std::vector<OptionalNumber>(100, 3.0)));
  ChartScene scene;
  layout_funnel(scene, measure, chart, many, AREA);  // slots of 3
  EXPECT_EQ(filled_rects(scene).size(), 100u);
  EXPECT_TRUE(shapes_of<Text>(scene).empty());

  // With only zeros or no values there is no largest magnitude to measure the widths against, so
  // nothing is drawn.
  for (const std::vector<OptionalNumber>& values :
       {std::vector<OptionalNumber>{0.0, std::nullopt}, std::vector<OptionalNumber>{}}) {
    ChartData none;
    none.series.push_back(series(values));
    ChartScene empty;
    layout_funnel(empty, measure, chart, none, AREA);
    EXPECT_TRUE(empty.shapes.empty());
  }
  ChartData huge;
  huge.series.push_back(series(std::vector<OptionalNumber>(30'000, 1.0)));
  ChartScene capped;
  layout_funnel(capped, measure, chart, huge, AREA);
  // Slots past the limit are cut off and not merged into others.
  EXPECT_EQ(filled_rects(capped).size(), MAX_FUNNEL_POSITIONS);
}

TEST(TreemapTest, SquarifiedTiles) {
  // 6, 6, 4, 3, 2, 2, 1 in 6 x 4: the areas equal the values.
  const SeriesData s = series({2.0, 6.0, 1.0, 4.0, 6.0, 3.0, 2.0});
  const std::vector<TreemapTile> tiles = treemap_tiles(s, PlotRect{0, 0, 6, 4});
  ASSERT_EQ(tiles.size(), 7u);
  // The first row is a column of the two sixes, 3 x 2 each, in position order.
  EXPECT_EQ(tiles[0].position, 1u);
  EXPECT_EQ(tiles[1].position, 4u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(tiles[i].x, 0, 1e-9);
    EXPECT_NEAR(tiles[i].y, 2.0 * double(i), 1e-9);
    // Together the sixes need an area of 12. Along the height of 4 that makes a column 3 wide,
    // split into two tiles 2 high.
    EXPECT_NEAR(tiles[i].w, 3, 1e-9);
    EXPECT_NEAR(tiles[i].h, 2, 1e-9);
  }
  // The rest fills the free 3 x 4 at the right.
  double area = 0;
  for (std::size_t i = 2; i < tiles.size(); ++i) {
    const TreemapTile& t = tiles[i];
    area += t.w * t.h;
    EXPECT_GE(t.x, 3 - 1e-9);
    EXPECT_LE(t.x + t.w, 6 + 1e-9);
    EXPECT_LE(t.y + t.h, 4 + 1e-9);
  }
  // The remaining values are 4 + 3 + 2 + 2 + 1 = 12. With the bounds checked above, an equal area
  // leaves no part of the 3 by 4 rectangle unaccounted for.
  EXPECT_NEAR(area, 12, 1e-9);

  // One value fills the area; zero, negative and missing values get nothing.
  const std::vector<TreemapTile> one = treemap_tiles(series({0.0, -3.0, std::nullopt, 5.0}), PlotRect{10, 20, 30, 40});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].position, 3u);
  EXPECT_NEAR(one[0].x, 10, 1e-9);
  EXPECT_NEAR(one[0].y, 20, 1e-9);
  EXPECT_NEAR(one[0].w, 30, 1e-9);
  EXPECT_NEAR(one[0].h, 40, 1e-9);
  // Each value is finite, but the sum of 2e308 exceeds the range of a double and becomes infinite,
  // so no share can be found.
  EXPECT_TRUE(treemap_tiles(series({1e308, 1e308}), PlotRect{0, 0, 10, 10}).empty());
  // A rectangle without width has no area to divide.
  EXPECT_TRUE(treemap_tiles(series({1.0}), PlotRect{0, 0, 0, 10}).empty());
  // Of the 6,000 values only as many as the limit allows are kept.
  EXPECT_EQ(positive_points(series(std::vector<OptionalNumber>(6'000, 1.0)), MAX_TREEMAP_POINTS).size(), 5'000u);

  // A strip along the top when the free rectangle is higher than wide.
  TreemapRect free{0, 0, 2, 5};
  // The pairs hold a position and an area. Together they need 4, which across the width of 2 makes
  // a strip 2 high with two tiles 1 wide. The free part then starts at 2 and is 3 high.
  const std::vector<TreemapTile> strip = squarify_row({{0, 2}, {1, 2}}, free);
  ASSERT_EQ(strip.size(), 2u);
  EXPECT_NEAR(strip[1].x, 1, 1e-9);
  EXPECT_NEAR(strip[1].h, 2, 1e-9);
  EXPECT_NEAR(free.y, 2, 1e-9);
  EXPECT_NEAR(free.h, 3, 1e-9);
}

TEST(TreemapTest, ColoursAndTexts) {
  const testing::FixedMeasure measure;
  model::Chart chart;
  chart.kind = ChartKind::Treemap;
  chart.data_labels = true;
  ChartData data;
  data.categories = {"Big", "Gone", "Small", "Tiny"};
  data.series = {series({60.0, std::nullopt, 30.0, 0.5}, rgb(0x202020))};
  // Fewer colours than positions, so they repeat by the remainder of the position. Position 0 does
  // not use the list but the colour of its series.
  data.point_colors = {rgb(0xE8E8E8), rgb(0x101010), rgb(0xF0F0F0)};
  ChartScene scene;
  layout_treemap(scene, measure, chart, data, AREA);
  const std::vector<Rect> tiles = shapes_of<Rect>(scene);
  // The missing value gets no tile, so the tiles stand for positions 0, 2 and 3, largest value
  // first.
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_EQ(tiles[0].fill, rgb(0x202020));  // position 0: the series colour
  EXPECT_EQ(tiles[1].fill, rgb(0xF0F0F0));  // position 2: point colour 2 mod 3, kept though 1 is missing
  EXPECT_EQ(tiles[2].fill, rgb(0xE8E8E8));  // position 3: 3 mod 3
  EXPECT_EQ(tiles[0].stroke->color, rgb(0xFFFFFF));
  EXPECT_EQ(tiles[0].stroke->width, 1.5f);
  const std::vector<Text> texts = shapes_of<Text>(scene);
  // Enough texts must exist before the first three are read; the exact number is checked at the
  // end.
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[0].text, "Big");
  EXPECT_EQ(texts[0].color, rgb(0xFFFFFF));  // dark tile
  EXPECT_FLOAT_EQ(texts[0].x, tiles[0].x + 4);
  // The value stands on a second line, 16.6 below the top of the tile.
  EXPECT_FLOAT_EQ(texts[1].y, tiles[0].y + 16.6f);
  EXPECT_EQ(texts[1].text, "60");
  EXPECT_EQ(texts[2].text, "Small");
  EXPECT_EQ(texts[2].color, rgb(0x262626));  // light tile
  // The tiny tile is too small for texts.
  EXPECT_TRUE(tiles[2].w <= 24 || tiles[2].h <= 14.4f);
  // A name and a value for each of the two large tiles.
  EXPECT_EQ(texts.size(), 4u);
}

}  // namespace
}  // namespace quorvel::chart::kind_layouts_test

namespace quorvel::chart::kind_layouts_test {
namespace {

// Quartiles from LibreOffice 7.4.7's QUARTILE.INC (quarts 1, 2, 3) over the same values.
TEST(BoxWhiskerTest, QuartilesAgreeWithLibreOffice) {
  struct Case {
    std::vector<OptionalNumber> values;
    double q1, median, q3;
  };
  // A quartile lies at a fraction of the way from the first to the last sorted value. For 1 to 4
  // the steps are 0.75, 1.5 and 2.25, which gives 1.75, 2.5 and 3.25. Replacing 5 by 100 moves no
  // quartile, as they depend on the order and the neighbours and not on the extremes.
  const std::vector<Case> cases = {
      {{1.0, 2.0, 3.0, 4.0, 5.0}, 2, 3, 4},
      {{1.0, 2.0, 3.0, 4.0, 100.0}, 2, 3, 4},
      {{1.0, 2.0, 3.0, 4.0}, 1.75, 2.5, 3.25},
      {{55.0, 60.0, 57.5, 58.0, 59.0, 56.0}, 56.375, 57.75, 58.75},
      {{-3.5, 12.25, 0.0, 8.0, -1.75, 4.0, 31.0, 2.5}, -0.4375, 3.25, 9.0625},
      {{7.0, std::nullopt, 7.0}, 7, 7, 7},  // missing values are left out
      {{std::nan(""), 1.0, 2.0, 3.0, 4.0, std::nan("")}, 1.75, 2.5, 3.25},  // and so are NaNs
  };
  for (const Case& c : cases) {
    const std::optional<BoxStats> s = box_stats(c.values);
    // Must hold before the result is read, since a list without values returns none.
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->q1, c.q1);
    EXPECT_DOUBLE_EQ(s->median, c.median);
    EXPECT_DOUBLE_EQ(s->q3, c.q3);
  }
  // A list with only missing values and an empty list are treated alike.
  EXPECT_FALSE(box_stats({std::nullopt}));
  EXPECT_FALSE(box_stats({}));
}

TEST(BoxWhiskerTest, FencesWhiskersAndOutliers) {
  struct Case {
    std::vector<OptionalNumber> values;
    double lower_fence, upper_fence, lower, upper;
    std::vector<double> outliers;
    double mean;
  };
  // The fences lie 1.5 times the quartile distance outside the box: quartiles 2 and 4 give -1 and
  // 7. The whiskers end on the outermost values inside the fences and not on the fences
  // themselves, so with 100 in the list the upper one stops at 4. The mean still counts the
  // outliers: 110 / 5 = 22. For a single value everything falls on it.
  const std::vector<Case> cases = {
      {{1.0, 2.0, 3.0, 4.0, 5.0}, -1, 7, 1, 5, {}, 3},
      {{1.0, 2.0, 3.0, 4.0, 100.0}, -1, 7, 1, 4, {100}, 22},
      {{-50.0, 1.0, 2.0, 3.0, 4.0, 5.0, 60.0}, -3, 9, 1, 5, {-50, 60}, 25.0 / 7},  // Q1 1.5, Q3 4.5
      {{4.0}, 4, 4, 4, 4, {}, 4},
  };
  for (const Case& c : cases) {
    // Each list here has at least one value, so there is a result to read.
    const BoxStats s = *box_stats(c.values);
    EXPECT_DOUBLE_EQ(s.lower_fence, c.lower_fence);
    EXPECT_DOUBLE_EQ(s.upper_fence, c.upper_fence);
    EXPECT_DOUBLE_EQ(s.lower, c.lower);
    EXPECT_DOUBLE_EQ(s.upper, c.upper);
    EXPECT_EQ(s.outliers, c.outliers);
    EXPECT_DOUBLE_EQ(s.mean, c.mean);
  }
}

TEST(BoxWhiskerTest, ShapesAndBoxWidths) {
  const testing::FixedMeasure measure;
  ChartScene scene;
  // The upper quartile and the largest value inside the fence are both 4, so the upper whisker has
  // no length.
  const std::vector<SeriesData> one = {series({1.0, 2.0, 3.0, 4.0, 100.0}, rgb(0x156082))};
  layout_box_whisker(scene, measure, false, one, AREA);
  std::vector<ChartShape> body;
  for (const ChartShape& s : scene.shapes) {
    const auto* p = std::get_if<Polyline>(&s);
    // Keeps the shapes of the box itself and drops the frame, whose lines have other colours. The
    // scene order is kept, and the indexes below rely on it.
    if ((p && (p->color == rgb(0x156082) || p->color == rgb(0xFFFFFF))) || std::holds_alternative<Circle>(s) ||
        (std::holds_alternative<Rect>(s) && std::get<Rect>(s).fill == rgb(0x156082)))
      body.push_back(s);
  }
  // Whiskers, caps, box, median, the mean's two strokes, one outlier.
  ASSERT_EQ(body.size(), 9u);
  // A get of the wrong kind throws, so these lines also check which kind of shape stands at each
  // index.
  const Polyline& upper = std::get<Polyline>(body[0]);
  const Rect& box = std::get<Rect>(body[4]);
  const Polyline& median = std::get<Polyline>(body[5]);
  const Circle& outlier = std::get<Circle>(body[8]);
  EXPECT_FLOAT_EQ(upper.points[1].y, box.y);  // the upper whisker ends on Q3
  EXPECT_EQ(upper.width, 1.25f);
  EXPECT_EQ(median.width, 1.5f);
  EXPECT_FLOAT_EQ(median.points[1].x - median.points[0].x, box.w);
  // The box has a fill and no outline, while the outlier is the reverse.
  EXPECT_FALSE(box.stroke);
  EXPECT_FALSE(outlier.fill);
  EXPECT_EQ(outlier.stroke->color, rgb(0x156082));
  EXPECT_FLOAT_EQ(outlier.radius, 2.5f);
  // A higher value has a smaller y, as y grows downwards.
  EXPECT_LT(outlier.cy, upper.points[0].y);  // 100 lies above the whisker's end at 4
  const Polyline& cap = std::get<Polyline>(body[2]);
  // The caps at the whisker ends are half as wide as the box.
  EXPECT_FLOAT_EQ(cap.points[1].x - cap.points[0].x, box.w / 2);

  // Box width: 0.4 of the slot, at most 80.
  for (const std::size_t count : {std::size_t(1), std::size_t(3), std::size_t(10)}) {
    std::vector<SeriesData> list(count, series({55.0, 57.0, 60.0}));
    ChartScene s;
    layout_box_whisker(s, measure, false, list, PlotRect{0, 0, 700, 300});
    std::vector<Rect> boxes;
    for (const Rect& r : shapes_of<Rect>(s))
      if (r.fill == rgb(0x156082)) boxes.push_back(r);
    ASSERT_EQ(boxes.size(), count);
    // Boxes of equal width stand in the middle of their slots, so the distance between two left
    // edges is one slot. A single box has no neighbour to measure from; its slot is wide enough
    // for the limit of 80 to apply. Ten series have slots of at most 70 and boxes of at most 28.
    const float slot = count > 1 ? boxes[1].x - boxes[0].x : 0;
    EXPECT_FLOAT_EQ(boxes[0].w, count > 1 ? std::min(0.4f * slot, 80.0f) : 80.0f) << count;
  }
}

TEST(BoxWhiskerTest, EmptySeriesAndNoZeroForced) {
  const testing::FixedMeasure measure;
  ChartScene none;
  // One series has only a missing value and the other no entries; neither leaves anything to scale
  // an axis by.
  layout_box_whisker(none, measure, true, {series({std::nullopt}), series({})}, AREA);
  EXPECT_TRUE(none.shapes.empty());
  ChartScene empty_list;
  layout_box_whisker(empty_list, measure, true, {}, AREA);
  EXPECT_TRUE(empty_list.shapes.empty());

  // A series without values keeps its slot; one value draws a box 0.5 high.
  ChartScene scene;
  // The three series take three slots but only two have values. With 57 alone both quartiles
  // coincide, and the box would have no height without the minimum.
  layout_box_whisker(scene, measure, true, {series({std::nullopt}), series({57.0}), series({55.0, 60.0})}, AREA);
  std::vector<Rect> boxes;
  for (const Rect& r : shapes_of<Rect>(scene))
    if (r.fill == rgb(0x156082)) boxes.push_back(r);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_FLOAT_EQ(boxes[0].h, 0.5f);
  const std::vector<std::string> texts = texts_of(scene);
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "0"), texts.end());  // 55..60: the axis leaves out 0
}

}  // namespace
}  // namespace quorvel::chart::kind_layouts_test
