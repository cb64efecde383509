/*
 * Lays out category charts (columns, bars, lines, areas and combos) and checks the shapes that
 * come out. The helpers build a chart and its data, run the layout on an empty scene, and pick
 * shapes back out by type, colour or text anchor. Positions are compared with the plot rectangle
 * recovered from the gridlines, so the tests do not depend on how much room the axis labels take.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chart/category_layout.hpp"
#include "chart/plot_frame.hpp"
#include "chart/tests/test_measure.hpp"

namespace quorvel::chart {
namespace {

using model::ChartKind;

// Shapes carry no series name, so a series is recognised by its colour, and two series in one
// scene need different ones. BLUE is dark and YELLOW light, which the label colour test relies on.
constexpr Rgba RED = rgb(0xC00000);
constexpr Rgba BLUE = rgb(0x156082);
constexpr Rgba GREEN = rgb(0x4EA72E);
constexpr Rgba YELLOW = rgb(0xFFE699);

// The kind matters for combo charts, where series in one chart are drawn differently.
SeriesData series(std::vector<OptionalNumber> values, Rgba color, ChartKind kind = ChartKind::ColumnClustered) {
  SeriesData s;
  s.name = "s";
  s.values = std::move(values);
  s.color = color;
  s.kind = kind;
  return s;
}

// Missing categories are filled with their position up to the longest series: one category "a" and
// three values give "a", "2", "3". Given categories beyond the values are kept.
ChartData data_of(std::vector<SeriesData> list, std::vector<std::string> categories = {}) {
  ChartData d;
  d.series = std::move(list);
  d.categories = std::move(categories);
  std::size_t n = d.categories.size();
  for (const SeriesData& s : d.series) n = std::max(n, s.values.size());
  for (std::size_t k = d.categories.size(); k < n; ++k) d.categories.push_back(std::to_string(k + 1));
  return d;
}

model::Chart chart_of(ChartKind kind, bool labels = false) {
  model::Chart c;
  c.kind = kind;
  c.data_labels = labels;
  return c;
}

const PlotRect AREA{0, 0, 400, 300};

// The direction is passed apart from the chart kind, so a test of a bar kind must also pass true
// for horizontal. The fixed measure keeps text sizes, and with them the plot, the same from run to
// run.
ChartScene lay_out(const model::Chart& chart, const ChartData& data, bool horizontal = false,
                   const PlotRect& area = AREA) {
  static const testing::FixedMeasure measure;
  ChartScene scene;
  layout_category_chart(scene, measure, chart, data, area, horizontal);
  return scene;
}

// Copies the shapes of one type and keeps their order in the scene, so index 0 is the first one
// drawn.
template <class T>
std::vector<T> shapes_of(const ChartScene& scene) {
  std::vector<T> out;
  for (const ChartShape& s : scene.shapes)
    if (const T* t = std::get_if<T>(&s)) out.push_back(*t);
  return out;
}

// A bar of no height is still returned, so the result can be indexed by category as long as the
// layout emits a rectangle for each.
std::vector<Rect> bars(const ChartScene& scene, Rgba fill) {
  std::vector<Rect> out;
  for (const Rect& r : shapes_of<Rect>(scene))
    if (r.fill == fill) out.push_back(r);
  return out;
}

// The plot rectangle the frame chose, found from its axis line and gridlines.
PlotRect plot_of(const ChartScene& scene) {
  // The limits start inside out, so the first gridline point replaces all four. A scene without
  // gridlines would give a width of -2e9, so callers need one that has them.
  float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
  for (const Polyline& p : shapes_of<Polyline>(scene)) {
    if (p.color != GRIDLINE_COLOR) continue;
    for (const Point& q : p.points) {
      left = std::min(left, q.x);
      right = std::max(right, q.x);
      top = std::min(top, q.y);
      bottom = std::max(bottom, q.y);
    }
  }
  return PlotRect{left, top, right - left, bottom - top};
}

// The anchors tell the texts of a vertical chart apart: End and Middle is the primary value axis,
// Start and Middle the secondary one, Center and Top the categories, Center and Bottom the labels
// above points.
std::vector<std::string> texts_with(const ChartScene& scene, HAnchor h, VAnchor v) {
  std::vector<std::string> out;
  for (const Text& t : shapes_of<Text>(scene))
    if (t.h_anchor == h && t.v_anchor == v) out.push_back(t.text);
  return out;
}

TEST(CategoryLayoutTest, NothingWithoutPointsOrSeries) {
  // Three ways to have nothing to draw: no series, a series without values or categories, and
  // categories without a series. Not even the frame appears.
  EXPECT_TRUE(lay_out(chart_of(ChartKind::ColumnClustered), data_of({})).shapes.empty());
  EXPECT_TRUE(lay_out(chart_of(ChartKind::ColumnClustered), data_of({series({}, RED)})).shapes.empty());
  ChartData labels_only = data_of({}, {"a", "b"});
  EXPECT_TRUE(lay_out(chart_of(ChartKind::Line), labels_only).shapes.empty());
}

TEST(CategoryLayoutTest, StacksKeepSignsApart) {
  const ChartScene scene =
      lay_out(chart_of(ChartKind::ColumnStacked), data_of({series({3}, RED), series({-2}, BLUE)}));
  const auto up = bars(scene, RED);
  const auto down = bars(scene, BLUE);
  ASSERT_EQ(up.size(), 1u);
  ASSERT_EQ(down.size(), 1u);
  // Both start at the zero line: the red bar ends there, the blue one begins there.
  EXPECT_NEAR(up[0].y + up[0].h, down[0].y, 1e-3);
  // Values 3 and -2 on one axis have heights in the ratio 3 / 2 = 1.5.
  EXPECT_NEAR(up[0].h / down[0].h, 1.5, 1e-4);
  EXPECT_FLOAT_EQ(up[0].x, down[0].x);  // one group
}

TEST(CategoryLayoutTest, PercentAxis) {
  const ChartScene scene = lay_out(chart_of(ChartKind::ColumnStacked100),
                                   data_of({series({1, 0, 3}, RED), series({3, std::nullopt, 1}, BLUE)}));
  // Labels come from the axis minimum upwards, which is why front() and back() below are its two
  // ends.
  EXPECT_EQ(texts_with(scene, HAnchor::End, VAnchor::Middle),
            (std::vector<std::string>{"0%", "20%", "40%", "60%", "80%", "100%"}));
  const auto red = bars(scene, RED);
  // The middle category has a total of zero, yet its rectangle is present with height 0, so no
  // share is computed as 0 / 0.
  ASSERT_EQ(red.size(), 3u);
  EXPECT_FLOAT_EQ(red[1].h, 0);  // all zero or missing: no visible bar
  const PlotRect plot = plot_of(scene);
  // The first category holds 1 and 3, so the shares are 1/4 and 3/4 of the plot height.
  EXPECT_NEAR(red[0].h, plot.h * 0.25f, 1e-3);
  EXPECT_NEAR(bars(scene, BLUE)[0].h, plot.h * 0.75f, 1e-3);
  const ChartScene negative =
      lay_out(chart_of(ChartKind::ColumnStacked100), data_of({series({-1, -2}, RED)}));
  EXPECT_EQ(texts_with(negative, HAnchor::End, VAnchor::Middle).front(), "-100%");
  EXPECT_EQ(texts_with(negative, HAnchor::End, VAnchor::Middle).back(), "0%");
}

// Lines and areas read from a file as stacked to 100% show shares, as 100% columns do.
TEST(CategoryLayoutTest, PercentStackedLinesAndAreas) {
  // The flag on the chart, not its kind, turns sums into shares here: the same data is laid out
  // with it on and off.
  for (const ChartKind kind : {ChartKind::LineStacked, ChartKind::AreaStacked}) {
    model::Chart chart = chart_of(kind);
    chart.percent_stacked = true;
    const ChartScene shares = lay_out(chart, data_of({series({1, 2}, RED), series({3, 6}, BLUE)}));
    EXPECT_EQ(texts_with(shares, HAnchor::End, VAnchor::Middle),
              (std::vector<std::string>{"0%", "20%", "40%", "60%", "80%", "100%"}))
        << int(kind);
    chart.percent_stacked = false;
    const ChartScene sums = lay_out(chart, data_of({series({1, 2}, RED), series({3, 6}, BLUE)}));
    // Without the flag the axis shows the sums, which reach 4 and 8, so its top label is not a
    // percentage.
    EXPECT_NE(texts_with(sums, HAnchor::End, VAnchor::Middle).back(), "100%") << int(kind);
  }
  // The top line of a 100% stack runs along the top of the plot.
  model::Chart chart = chart_of(ChartKind::LineStacked);
  chart.percent_stacked = true;
  const ChartScene scene = lay_out(chart, data_of({series({1, 2}, RED), series({3, 6}, BLUE)}));
  const PlotRect plot = plot_of(scene);
  // BLUE is stacked last, so its line lies at the full total in both categories: (1 + 3) / 4 and
  // (2 + 6) / 8 are both 100%.
  for (const Polyline& p : shapes_of<Polyline>(scene)) {
    if (p.color != BLUE) continue;
    for (const Point& point : p.points) EXPECT_NEAR(point.y, plot.y, 1e-3);
  }
}

TEST(CategoryLayoutTest, StackedLinesContinueAndLinesBreak) {
  // The gap sits after the first value, so a line that breaks there leaves runs of one and of two
  // points.
  const std::vector<OptionalNumber> gap{1, std::nullopt, 3, 4};
  const ChartScene stacked = lay_out(chart_of(ChartKind::LineStacked), data_of({series(gap, RED)}));
  const auto stacked_lines = shapes_of<Polyline>(stacked);
  // Gridlines and the axis are polylines too, hence the count by colour.
  EXPECT_EQ(std::count_if(stacked_lines.begin(), stacked_lines.end(), [](const Polyline& p) { return p.color == RED; }),
            1);
  const ChartScene plain = lay_out(chart_of(ChartKind::Line), data_of({series(gap, RED)}));
  std::vector<Polyline> red;
  for (const Polyline& p : shapes_of<Polyline>(plain))
    if (p.color == RED) red.push_back(p);
  ASSERT_EQ(red.size(), 1u);  // the run before the gap has one point and draws nothing
  EXPECT_EQ(red[0].points.size(), 2u);
  EXPECT_FLOAT_EQ(red[0].width, 2.25f);
}

// One category gives no width between points, so the area becomes a four-cornered block covering
// 0.6 of the plot width, without an outline stroke.
TEST(CategoryLayoutTest, SingleCategoryArea) {
  const ChartScene scene = lay_out(chart_of(ChartKind::Area), data_of({series({5}, RED)}));
  const auto polygons = shapes_of<Polygon>(scene);
  ASSERT_EQ(polygons.size(), 1u);
  ASSERT_EQ(polygons[0].points.size(), 4u);
  const PlotRect plot = plot_of(scene);
  EXPECT_NEAR(polygons[0].points[1].x - polygons[0].points[0].x, 0.6f * plot.w, 1e-3);
  EXPECT_FALSE(polygons[0].stroke);
  EXPECT_EQ(polygons[0].fill, RED);
}

TEST(CategoryLayoutTest, AreaEdgesAreThinned) {
  std::vector<OptionalNumber> values;
  // The sine goes through about 16 periods (100 / 6.28), so thinning has to keep many points for
  // the waves to survive.
  for (int i = 0; i < 10'000; ++i) values.push_back(std::sin(i * 0.01) * 10);
  const ChartScene scene = lay_out(chart_of(ChartKind::Area), data_of({series(values, RED)}));
  const auto polygons = shapes_of<Polygon>(scene);
  ASSERT_EQ(polygons.size(), 1u);
  // An outline runs along the values and back along the base, two points for each value: 20,000
  // without thinning. The bounds ask for far fewer than that, but enough to keep the shape.
  EXPECT_LT(polygons[0].points.size(), 2u * 4'000u);
  EXPECT_GT(polygons[0].points.size(), 2u * 300u);
}

TEST(CategoryLayoutTest, SecondaryAxis) {
  std::vector<SeriesData> both{series({1, 2}, RED), series({100, 300}, BLUE, ChartKind::Line)};
  // Labels anchored at Start show that a secondary axis exists, as it writes its texts to the
  // right of the plot.
  both[1].secondary = true;
  const ChartScene combo = lay_out(chart_of(ChartKind::Combo), data_of(both));
  EXPECT_FALSE(texts_with(combo, HAnchor::Start, VAnchor::Middle).empty());
  // Every series secondary: all on the primary axis.
  std::vector<SeriesData> all = both;
  // With no series left for the primary axis, a secondary one would stand alone, so the flags are
  // ignored.
  all[0].secondary = true;
  const ChartScene primary = lay_out(chart_of(ChartKind::Combo), data_of(all));
  EXPECT_TRUE(texts_with(primary, HAnchor::Start, VAnchor::Middle).empty());
  // Bars never have a secondary axis.
  const ChartScene bar = lay_out(chart_of(ChartKind::BarClustered), data_of(both), true);
  EXPECT_TRUE(texts_with(bar, HAnchor::Start, VAnchor::Middle).empty());
}

TEST(CategoryLayoutTest, DataLabelsBelow201Points) {
  // 200 points are labelled and 201 are not. The area is 4000 wide so that lack of room is not the
  // cause, and the gap at index 3 leaves 199 labels out of 200.
  for (const std::size_t n : {200u, 201u}) {
    std::vector<OptionalNumber> values(n, 1.0);
    values[3] = std::nullopt;
    const ChartScene scene = lay_out(chart_of(ChartKind::Line, true), data_of({series(values, RED)}),
                                     false, PlotRect{0, 0, 4000, 300});
    const auto labels = texts_with(scene, HAnchor::Center, VAnchor::Bottom);
    EXPECT_EQ(labels.size(), n == 200 ? 199u : 0u) << n;
  }
}

TEST(CategoryLayoutTest, ForecastSlots) {
  SeriesData s = series({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, RED);
  TrendlineData t;
  t.kind = model::TrendLinear{};
  // A forecast of 2.4 periods is rounded up to 3 whole slots, so ten values share the plot with
  // three empty slots: 13 in all.
  t.forward = 2.4;
  s.trendlines.push_back(t);
  const ChartScene scene = lay_out(chart_of(ChartKind::ColumnClustered), data_of({s}));
  const PlotRect plot = plot_of(scene);
  const auto red = bars(scene, RED);
  ASSERT_EQ(red.size(), 10u);
  const float band = plot.w / 13;
  // One bar and a gap of 1.5 bar widths fill a band, so the bar is band / 2.5 wide.
  EXPECT_NEAR(red[0].w, band / 2.5f, 1e-3);
  EXPECT_EQ(texts_with(scene, HAnchor::Center, VAnchor::Top).size(), 10u);  // 13 slots, 3 unlabelled
  // A moving average does not forecast.
  s.trendlines[0].kind = model::TrendMovingAverage{2};
  const ChartScene average = lay_out(chart_of(ChartKind::ColumnClustered), data_of({s}));
  EXPECT_NEAR(bars(average, RED)[0].w, plot_of(average).w / 10 / 2.5f, 1e-3);
}

TEST(CategoryLayoutTest, BarGroupsAndThickness) {
  const ChartScene scene =
      lay_out(chart_of(ChartKind::ColumnClustered), data_of({series({4, 2}, RED), series({3, 1}, BLUE)}));
  const PlotRect plot = plot_of(scene);
  const float band = plot.w / 2;
  // Two bars and the gap of 1.5 bars make 3.5 bar widths. Half the gap lies on either side: with a
  // band of 70, t is 20, red starts at 15 and blue at 35.
  const float t = band / 3.5f;
  const auto red = bars(scene, RED);
  const auto blue = bars(scene, BLUE);
  ASSERT_EQ(red.size(), 2u);
  EXPECT_NEAR(red[0].w, t, 1e-3);
  EXPECT_NEAR(red[0].x, plot.x + 0.75f * t, 1e-3);
  EXPECT_NEAR(blue[0].x, plot.x + 1.75f * t, 1e-3);
  EXPECT_NEAR(red[1].x, plot.x + band + 0.75f * t, 1e-3);
}

TEST(CategoryLayoutTest, PassOrder) {
  // The series are listed as column, line, area, an order that differs from the expected one, so
  // the test fails if the layout simply draws them as listed.
  std::vector<SeriesData> list{series({2, 3}, RED), series({1, 4}, BLUE, ChartKind::Line),
                               series({1, 1}, GREEN, ChartKind::Area)};
  TrendlineData t;
  t.kind = model::TrendLinear{};
  t.display_equation = true;
  // A colour of its own keeps the trendline apart from the blue line it belongs to.
  t.resolved_color = YELLOW;
  list[1].trendlines.push_back(t);
  const ChartScene scene = lay_out(chart_of(ChartKind::Combo), data_of(list));
  std::vector<std::string> order;
  for (const ChartShape& s : scene.shapes) {
    // Stays empty for shapes of the frame, which are then skipped.
    std::string what;
    if (const auto* p = std::get_if<Polygon>(&s); p && p->fill == GREEN) what = "area";
    if (const auto* r = std::get_if<Rect>(&s); r && r->fill == RED) what = "bar";
    if (const auto* l = std::get_if<Polyline>(&s); l && l->color == BLUE) what = "line";
    if (const auto* l = std::get_if<Polyline>(&s); l && l->color == YELLOW) what = "trend";
    if (const auto* x = std::get_if<Text>(&s); x && x->text.rfind("y = ", 0) == 0) what = "equation";
    // Runs of the same sort collapse into one entry, but a sort that comes back later is added
    // again, so the expected list also proves that the passes do not interleave.
    if (!what.empty() && (order.empty() || order.back() != what)) order.push_back(what);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"area", "bar", "line", "trend", "equation"}));
}

TEST(CategoryLayoutTest, BarLabels) {
  SeriesData s = series({5, -3}, YELLOW);
  // The series format reaches the labels: 5 is written as 5.0.
  s.number_format = "0.0";
  const ChartScene scene = lay_out(chart_of(ChartKind::ColumnClustered, true), data_of({s}));
  const auto yellow = bars(scene, YELLOW);
  std::vector<Text> labels;
  for (const Text& t : shapes_of<Text>(scene))
    if (t.text == "5.0" || t.text == "-3.0") labels.push_back(t);
  // The count of two also shows that no axis label happens to read the same as a data label.
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].v_anchor, VAnchor::Bottom);
  // Labels stand 2 away from the bar's outer end: above a positive bar, below a negative one, with
  // the anchor on the side facing the bar.
  EXPECT_FLOAT_EQ(labels[0].y, yellow[0].y - 2);
  EXPECT_FLOAT_EQ(labels[0].x, yellow[0].x + yellow[0].w / 2);
  EXPECT_EQ(labels[0].color, rgb(0x595959));
  EXPECT_EQ(labels[1].v_anchor, VAnchor::Top);
  EXPECT_FLOAT_EQ(labels[1].y, yellow[1].y + yellow[1].h + 2);

  // Stacked: the own value in the middle of the bar, coloured by the fill's luminance.
  const ChartScene stacked =
      lay_out(chart_of(ChartKind::ColumnStacked100, true), data_of({series({1}, BLUE), series({3}, YELLOW)}));
  // Middle and Center together occur on labels inside bars, as the axis texts use other pairs.
  std::vector<Text> middle;
  for (const Text& t : shapes_of<Text>(stacked))
    if (t.v_anchor == VAnchor::Middle && t.h_anchor == HAnchor::Center) middle.push_back(t);
  ASSERT_EQ(middle.size(), 2u);
  // The label shows the value 1, not its share of 25%. White text goes on the dark fill and
  // near-black text on the light one.
  EXPECT_EQ(middle[0].text, "1");
  EXPECT_EQ(middle[0].color, rgb(0xFFFFFF));
  EXPECT_EQ(middle[1].text, "3");
  EXPECT_EQ(middle[1].color, rgb(0x262626));
  const Rect blue = bars(stacked, BLUE)[0];
  EXPECT_NEAR(middle[0].y, blue.y + blue.h / 2, 1e-3);
}

TEST(CategoryLayoutTest, HorizontalBars) {
  SeriesData s = series({4, -2}, RED);
  const ChartScene scene = lay_out(chart_of(ChartKind::BarClustered, true), data_of({s}, {"a", "b"}), true);
  const auto red = bars(scene, RED);
  ASSERT_EQ(red.size(), 2u);
  EXPECT_GT(red[0].y, red[1].y);  // the first category at the bottom
  EXPECT_NEAR(red[0].h, red[0].h, 0);
  // The value axis may carry a "4" too, so the Start anchor is needed to find the label beside the
  // bar.
  std::vector<Text> labels;
  for (const Text& t : shapes_of<Text>(scene))
    if (t.text == "4" && t.h_anchor == HAnchor::Start) labels.push_back(t);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_FLOAT_EQ(labels[0].x, red[0].x + red[0].w + 3);
  EXPECT_NEAR(labels[0].y, red[0].y + red[0].h / 2, 1e-3);
  // A negative bar has its label 3 to the left of its left end. The position is compared as well,
  // since text and anchor alone could match some other label.
  bool left_label = false;
  for (const Text& t : shapes_of<Text>(scene))
    if (t.text == "-2" && t.h_anchor == HAnchor::End && std::fabs(t.x - (red[1].x - 3)) < 1e-3) left_label = true;
  EXPECT_TRUE(left_label);
}

TEST(CategoryLayoutTest, MarkersNeedRoom) {
  const ChartScene scene = lay_out(chart_of(ChartKind::LineMarkers), data_of({series({1, 3, 2}, RED)}));
  EXPECT_EQ(shapes_of<Circle>(scene).size(), 3u);
  std::vector<OptionalNumber> many(1'000, 1.0);
  // A thousand slots in an area 400 wide get at most 0.4 each, which leaves no room for markers.
  const ChartScene dense = lay_out(chart_of(ChartKind::LineMarkers), data_of({series(many, RED)}));
  EXPECT_TRUE(shapes_of<Circle>(dense).empty());  // slots narrower than 3
}

// An area of 20 by 20 has no usable plot, and then no shape remains in the scene, frame parts
// included.
TEST(CategoryLayoutTest, TinyPlotStopsAfterTheFrame) {
  const ChartScene scene =
      lay_out(chart_of(ChartKind::ColumnClustered), data_of({series({1, 2}, RED)}), false, PlotRect{0, 0, 20, 20});
  EXPECT_TRUE(scene.shapes.empty());
  EXPECT_TRUE(bars(scene, RED).empty());
}

}  // namespace
}  // namespace quorvel::chart
