/*
 * Checks plot frame layout: the rectangle left for the data once the labels have their room, and
 * the gridlines, axis lines and labels added to the scene. A test passes an empty scene, a fake
 * text measure, an area, a category or numeric axis and one or two value axes, then reads the
 * returned rectangle and the scene's shapes. The expected numbers follow from the measures: one
 * gives the same width for any text, the other 5.4 per character at the label size. Several checks
 * index shapes by position, so they also depend on the drawing order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "chart/plot_frame.hpp"
#include "chart/tests/test_measure.hpp"

namespace quorvel::chart::plot_frame_test {
namespace {

using testing::ConstantMeasure;
using testing::FixedMeasure;

// Copies out the shapes of one variant alternative and keeps their drawing order, which the
// index-based checks rely on.
template <class T>
std::vector<T> shapes_of(const ChartScene& scene) {
  std::vector<T> out;
  for (const ChartShape& s : scene.shapes)
    if (const T* t = std::get_if<T>(&s)) out.push_back(*t);
  return out;
}

// Gridlines and axis lines are both polylines, so colour is what tells them apart here. If the two
// colours were equal, the counts below would mix them.
std::vector<Polyline> lines_of(const ChartScene& scene, Rgba color) {
  std::vector<Polyline> out;
  for (const Polyline& p : shapes_of<Polyline>(scene))
    if (p.color == color) out.push_back(p);
  return out;
}

// The step sets the number of ticks: 0 to 12 by 2 gives 12 / 2 + 1 = 7.
ValueAxis axis(double min, double max, double step) { return ValueAxis{axis_format("General"), {min, max, step}}; }

TEST(PlotFrameTest, VerticalRectangle) {
  ChartScene scene;
  const ConstantMeasure m(20);
  const PlotRect plot = layout_plot_frame(scene, m, {10, 20, 400, 300}, std::vector<std::string>{"a", "b"},
                                          axis(0, 12, 2), std::nullopt, false, true);
  // With every text 20 wide the left reserve is 20 + 6, so x = 10 + 26 = 36 and the width is 400 -
  // 26 - 4 = 370. Above the plot 6.3 is kept, and below it 300 - 6.3 - 277.1 = 16.6.
  EXPECT_FLOAT_EQ(plot.x, 36);
  EXPECT_FLOAT_EQ(plot.y, 26.3f);
  EXPECT_FLOAT_EQ(plot.w, 370);
  EXPECT_FLOAT_EQ(plot.h, 277.1f);
}

TEST(PlotFrameTest, GridlinesLabelsAndCrossing) {
  const FixedMeasure m;
  ChartScene scene;
  const PlotRect plot = layout_plot_frame(scene, m, {0, 0, 400, 300}, std::vector<std::string>{"a", "b", "c"},
                                          axis(-4, 8, 2), std::nullopt, false, true);
  const auto grid = lines_of(scene, GRIDLINE_COLOR);
  ASSERT_EQ(grid.size(), 7u);
  const auto axis_lines = lines_of(scene, AXIS_LINE_COLOR);
  ASSERT_EQ(axis_lines.size(), 1u);
  // Zero lies (0 + 4) / 12 = 1/3 of the way up from -4 to 8. Since y grows downwards, a third of
  // the height is taken off the bottom edge.
  EXPECT_NEAR(axis_lines[0].points[0].y, plot.y + plot.h - plot.h / 3, 1e-3);
  EXPECT_FLOAT_EQ(axis_lines[0].points[0].x, plot.x);
  EXPECT_FLOAT_EQ(axis_lines[0].points[1].x, plot.x + plot.w);
  std::vector<std::string> texts;
  for (const Text& t : shapes_of<Text>(scene)) texts.push_back(t.text);
  // Value labels come first, from minimum to maximum, then the categories, so index 7 below is
  // "a".
  EXPECT_EQ(texts, (std::vector<std::string>{"-4", "-2", "0", "2", "4", "6", "8", "a", "b", "c"}));
  const auto all = shapes_of<Text>(scene);
  EXPECT_EQ(all[0].h_anchor, HAnchor::End);
  EXPECT_FLOAT_EQ(all[0].x, plot.x - 4);
  EXPECT_FLOAT_EQ(all[0].y, plot.y + plot.h);
  EXPECT_EQ(all[7].h_anchor, HAnchor::Center);
  EXPECT_EQ(all[7].v_anchor, VAnchor::Top);
  // Three categories give slots of w / 3, and a label is centred in its slot, which puts the first
  // at w / 6.
  EXPECT_FLOAT_EQ(all[7].x, plot.x + plot.w / 6);
  EXPECT_FLOAT_EQ(all[7].y, plot.y + plot.h + 3);
  // The left reserve is the widest value label ("-4": 10.8) plus 6.
  EXPECT_FLOAT_EQ(plot.x, 16.8f);
}

TEST(PlotFrameTest, AllPositiveCrossesAtMinAndGridlinesOff) {
  const FixedMeasure m;
  ChartScene scene;
  const PlotRect plot =
      layout_plot_frame(scene, m, {0, 0, 400, 300}, std::vector<std::string>{"a"}, axis(9, 10.2, 0.2), std::nullopt,
                        false, false);
  EXPECT_TRUE(lines_of(scene, GRIDLINE_COLOR).empty());
  const auto axis_lines = lines_of(scene, AXIS_LINE_COLOR);
  ASSERT_EQ(axis_lines.size(), 1u);
  // Zero is below the 9 to 10.2 scale, so the axis line falls back to the minimum, the bottom
  // edge.
  EXPECT_FLOAT_EQ(axis_lines[0].points[0].y, plot.y + plot.h);
}

TEST(PlotFrameTest, CategoryStride) {
  // Twelve categories on a plot 360 wide: slot 30; the widest text measures 64 (70 with the 6).
  const ConstantMeasure m(64);
  std::vector<std::string> cats;
  for (int i = 0; i < 12; ++i) cats.push_back("c" + std::to_string(i));
  ChartScene scene;
  // Left reserve min(70, 0.4 w), right 4: the area is 434 wide to leave 360.
  const PlotRect plot = layout_plot_frame(scene, m, {0, 0, 434, 300}, cats, axis(0, 1, 0.2), std::nullopt, false, true);
  ASSERT_FLOAT_EQ(plot.w, 360);
  std::vector<std::string> texts;
  for (const Text& t : shapes_of<Text>(scene))
    if (t.v_anchor == VAnchor::Top) texts.push_back(t.text);
  // 70 / 30 = 2.33 rounds up to a stride of 3, so every third category is labelled, starting with
  // the first.
  EXPECT_EQ(texts, (std::vector<std::string>{"c0", "c3", "c6", "c9"}));
}

TEST(PlotFrameTest, CategoryTextsCutToTheirStride) {
  const FixedMeasure m;
  ChartScene scene;
  const std::vector<std::string> cats{"a rather long category name", "b"};
  const PlotRect plot = layout_plot_frame(scene, m, {0, 0, 120, 100}, cats, axis(0, 1, 0.2), std::nullopt, false, true);
  const float slot = plot.w / 2;
  std::vector<std::string> texts;
  for (const Text& t : shapes_of<Text>(scene))
    if (t.v_anchor == VAnchor::Top) texts.push_back(t.text);
  ASSERT_FALSE(texts.empty());
  // Stride k: ceil((27 * 5.4 + 6) / slot); the text is cut to k * slot - 2.
  const std::size_t k = std::size_t(std::ceil((27 * 5.4 + 6) / slot));
  // The mark that ends a cut text is one code point of three bytes, so size() would overstate the
  // width at 5.4 per character.
  const std::size_t chars = core::code_point_count(texts[0]);
  EXPECT_LE(chars * 5.4, k * slot - 2 + 1e-3);
  EXPECT_EQ(texts[0].substr(texts[0].size() - 3), "\xE2\x80\xA6");
}

TEST(PlotFrameTest, SecondaryAxis) {
  const FixedMeasure m;
  ChartScene scene;
  const PlotRect plot = layout_plot_frame(scene, m, {0, 0, 400, 300}, std::vector<std::string>{"a"}, axis(0, 12, 2),
                                          axis(0, 1000, 200), false, true);
  // Right reserve: "1000" is 21.6 wide, plus 6.
  EXPECT_FLOAT_EQ(plot.w, 400 - (10.8f + 6) - 27.6f);
  // The Start anchor picks out the secondary labels: primary labels are anchored at End and
  // categories at Center.
  std::vector<Text> right;
  for (const Text& t : shapes_of<Text>(scene))
    if (t.h_anchor == HAnchor::Start) right.push_back(t);
  ASSERT_EQ(right.size(), 6u);
  EXPECT_EQ(right.back().text, "1000");
  EXPECT_FLOAT_EQ(right.back().x, plot.x + plot.w + 4);
  // The last label is the maximum, so it sits level with the top edge of the plot.
  EXPECT_NEAR(right.back().y, plot.y, 1e-4);
  EXPECT_EQ(lines_of(scene, GRIDLINE_COLOR).size(), 7u);  // the secondary axis has none
}

TEST(PlotFrameTest, NumericXAxis) {
  const FixedMeasure m;
  ChartScene scene;
  const PlotRect plot = layout_plot_frame(scene, m, {0, 0, 400, 300}, axis(-2, 8, 2), axis(0, 12, 2), std::nullopt,
                                          false, true);
  // Right reserve: half of "8" (5.4 / 2).
  EXPECT_FLOAT_EQ(plot.w, 400 - (10.8f + 6) - 2.7f);
  const auto axis_lines = lines_of(scene, AXIS_LINE_COLOR);
  ASSERT_EQ(axis_lines.size(), 2u);
  // With two numeric axes there are two axis lines. The second stands where x is zero, 2 / 10 =
  // 0.2 of the way from -2 to 8.
  EXPECT_FLOAT_EQ(axis_lines[1].points[0].x, plot.x + plot.w * 0.2f);
  EXPECT_FLOAT_EQ(axis_lines[1].points[0].y, plot.y);
}

TEST(PlotFrameTest, Horizontal) {
  const FixedMeasure m;
  ChartScene scene;
  const std::vector<std::string> cats{"North", "South"};
  const PlotRect plot = layout_plot_frame(scene, m, {0, 0, 400, 300}, cats, axis(0, 12, 2), std::nullopt, true, true);
  const float gc = 5 * 5.4f + 6;
  EXPECT_FLOAT_EQ(plot.x, gc);
  EXPECT_FLOAT_EQ(plot.y, 2);
  EXPECT_FLOAT_EQ(plot.w, 400 - gc - (5.4f + 2));  // half of "12"
  EXPECT_FLOAT_EQ(plot.h, 300 - 18.6f);
  const auto texts = shapes_of<Text>(scene);
  // Category labels are drawn after the value labels, so the two categories are the last two
  // texts.
  const Text& first_category = texts[texts.size() - 2];
  EXPECT_EQ(first_category.text, "North");
  EXPECT_EQ(first_category.h_anchor, HAnchor::End);
  // Two slots of h / 2 put the first centre h / 4 above the bottom: categories run upwards in a
  // horizontal chart.
  EXPECT_FLOAT_EQ(first_category.y, plot.y + plot.h - plot.h / 4);
  const auto axis_lines = lines_of(scene, AXIS_LINE_COLOR);
  ASSERT_EQ(axis_lines.size(), 1u);
  EXPECT_FLOAT_EQ(axis_lines[0].points[0].x, plot.x);
  // A numeric category axis gives no category labels here.
  ChartScene numeric;
  layout_plot_frame(numeric, m, {0, 0, 400, 300}, axis(0, 5, 1), axis(0, 12, 2), std::nullopt, true, false);
  EXPECT_EQ(shapes_of<Text>(numeric).size(), 7u);
}

TEST(PlotFrameTest, TinyOrUnusableAreasDrawNothing) {
  const FixedMeasure m;
  const PlotRect areas[] = {{0, 0, 20, 20}, {0, 0, std::numeric_limits<float>::quiet_NaN(), 300},
                            {0, 0, 400, std::numeric_limits<float>::infinity()}};
  for (const PlotRect& area : areas) {
    for (const bool horizontal : {false, true}) {
      ChartScene scene;
      const PlotRect plot = layout_plot_frame(scene, m, area, std::vector<std::string>{"a"}, axis(0, 1, 0.2),
                                              std::nullopt, horizontal, true);
      EXPECT_TRUE(scene.shapes.empty());
      // The caller learns of the failure from the returned rectangle, which usable_plot must
      // refuse.
      EXPECT_FALSE(usable_plot(plot));
    }
  }
}

TEST(PlotFrameTest, NaNMeasureTakesTheCaps) {
  const ConstantMeasure m(std::numeric_limits<float>::quiet_NaN());
  ChartScene scene;
  const PlotRect plot = layout_plot_frame(scene, m, {0, 0, 400, 300}, std::vector<std::string>{"a"}, axis(0, 1, 0.2),
                                          std::nullopt, false, true);
  EXPECT_FLOAT_EQ(plot.x, 6);  // every width counts as 0, so the widest is 6
}

}  // namespace
}  // namespace quorvel::chart::plot_frame_test
