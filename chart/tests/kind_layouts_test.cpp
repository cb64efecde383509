// The layouts of charts without a shared category axis: scatter and bubble charts, and the kinds
// that follow them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chart/kind_layouts.hpp"
#include "chart/tests/test_measure.hpp"

namespace quorvel::chart {
namespace {

using model::ChartKind;

SeriesData series(std::vector<OptionalNumber> values, Rgba color = rgb(0x156082)) {
  SeriesData s;
  s.name = "S";
  s.values = std::move(values);
  s.color = color;
  return s;
}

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
  std::vector<std::string> out;
  for (const Text& t : shapes_of<Text>(scene))
    if (t.h_anchor == HAnchor::Center && t.v_anchor == VAnchor::Top) out.push_back(t.text);
  return out;
}

const PlotRect AREA{0, 0, 400, 300};

// Circles of radius 3.5 are markers; the x axis labels tell the x scale.
TEST(ScatterTest, PointsAgainstXValuesOrPositions) {
  const testing::FixedMeasure measure;
  model::Chart chart;
  chart.kind = ChartKind::Scatter;
  chart.gridlines = false;
  struct Case {
    std::optional<std::vector<OptionalNumber>> x;
    std::size_t markers;
    std::string first_x_label;
  };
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
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.first_x_label), texts.end());
  }
  // Nothing at all when no point is present.
  ChartData none;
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
    ASSERT_EQ(circles.size(), c.radius_ratio.size());
    const float largest = circles.front().radius;
    for (std::size_t i = 0; i < circles.size(); ++i) {
      EXPECT_NEAR(circles[i].radius / largest, c.radius_ratio[i], 1e-5);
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
  EXPECT_GT(c[0].cx, c[1].cx);
}

TEST(ScatterTest, LinesMarkersAndLabels) {
  const testing::FixedMeasure measure;
  model::Chart chart;
  chart.kind = ChartKind::ScatterLines;
  chart.gridlines = false;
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
  data.series[0].kind = ChartKind::ScatterLines;
  ChartScene scene;
  layout_scatter_chart(scene, measure, scatter, data, AREA);
  const std::vector<Polyline> lines = shapes_of<Polyline>(scene);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const Polyline& p) { return p.width == 2; }));
  const std::vector<Text> texts = shapes_of<Text>(scene);
  const auto label = std::find_if(texts.begin(), texts.end(), [](const Text& t) { return t.v_anchor == VAnchor::Bottom; });
  ASSERT_NE(label, texts.end());
  EXPECT_EQ(label->text, "2");
  // Labels only up to 200 points.
  ChartData many;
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
  data.series[0].x_values = std::vector<OptionalNumber>{105.0, 106.0, 107.0, 108.0, 109.0, 110.0};
  ChartScene plain;
  layout_scatter_chart(plain, measure, chart, data, AREA);
  const std::vector<std::string> before = x_labels(plain);
  EXPECT_EQ(std::find(before.begin(), before.end(), "100"), before.end());
  TrendlineData trend;
  trend.backward = 8;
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
  EXPECT_LT(trend_line->points.front().x, markers.front().cx - 20);
}

}  // namespace
}  // namespace quorvel::chart
