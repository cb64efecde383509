/*
 * Exercises the helpers that turn series data into chart shapes: category labels, point thinning,
 * polylines with gaps and smoothing, markers and the column of trendline texts. Label and thinning
 * tests compare returned vectors directly. Drawing tests hand a fresh ChartScene to a push
 * function and read back the shapes of one type with shapes_of, so the tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "chart/series_draw.hpp"
#include "chart/tests/test_measure.hpp"

namespace quorvel::chart::series_draw_test {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Copies the shapes of type T in scene order and skips the others, so a size check on the result
// says nothing about shapes of other types.
template <class T>
std::vector<T> shapes_of(const ChartScene& scene) {
  std::vector<T> out;
  for (const ChartShape& s : scene.shapes)
    if (const T* t = std::get_if<T>(&s)) out.push_back(*t);
  return out;
}

TEST(CategoryLabelTest, FallsBackToNumerals) {
  ChartData data;
  data.categories = {"a", "b", "c"};
  EXPECT_EQ(category_label(data, 1), "b");
  // Index 4 lies past the three categories, so the label is its one-based position, 5.
  EXPECT_EQ(category_label(data, 4), "5");
  EXPECT_EQ(category_labels(data, 2, 5), (std::vector<std::string>{"c", "4", "5"}));
  // The range 2 to 6 excludes its end. Slots 2 and 3 lie below the count of 4 and get a label or
  // numeral; slots 4 and 5 stay blank.
  EXPECT_EQ(slot_labels(data, 4, 2, 6), (std::vector<std::string>{"c", "4", "", ""}));
}

TEST(DecimatePointsTest, WithinLimitUnchanged) {
  const std::vector<Point> points{{0, 1}, {0.5f, 9}, {0.7f, -3}};
  // All three points share column 0, yet none is merged, because three does not exceed the limit.
  EXPECT_EQ(decimate_points(points, 3), points);
}

TEST(DecimatePointsTest, KeepsEnvelopePerColumn) {
  // Column 0: first (0, 5), lowest (0.2, 1), highest (0.4, 9), last (0.8, 4); column 1 has two points.
  const std::vector<Point> points{{0, 5}, {0.1f, 3}, {0.2f, 1}, {0.3f, 1}, {0.4f, 9}, {0.6f, 2}, {0.8f, 4},
                                  {1.0f, 6}, {1.5f, 7}, {NaN, 3}, {NaN, 4}, {2.2f, 8}};
  // Twelve points exceed the limit of 4. Column 0 keeps 4, column 1 both of its points, each NaN
  // itself and 2.2 itself: 4 + 2 + 2 + 1 = 9. The limit starts the thinning but does not bound the
  // result.
  const std::vector<Point> kept = decimate_points(points, 4);
  // Every NaN x is a run of its own.
  ASSERT_EQ(kept.size(), 9u);
  // The lowest value, 1, occurs at 0.2 and at 0.3; the earlier point stands for it.
  EXPECT_EQ(kept[1], (Point{0.2f, 1}));
  EXPECT_EQ(kept[2], (Point{0.4f, 9}));
  EXPECT_EQ(kept[3], (Point{0.8f, 4}));
}

TEST(DecimatePointsTest, DenseDataAtMostFourPerColumnWithoutStride) {
  std::vector<Point> points;
  // A step of 0.1 puts about ten points in each of 1,000 columns. Four per column make at most
  // 4,000, under four times the limit, so no stride applies.
  for (int i = 0; i < 10'000; ++i) points.push_back({float(i) * 0.1f, std::sin(float(i))});
  const std::vector<Point> kept = decimate_points(points, 2'000);
  std::map<int, int> per_column;
  for (const Point& p : kept) ++per_column[int(std::floor(p.x))];
  for (const auto& [column, count] : per_column) EXPECT_LE(count, 4) << column;
  EXPECT_GE(per_column.size(), 999u);
  EXPECT_EQ(kept.front(), points.front());
  EXPECT_EQ(kept.back(), points.back());
}

TEST(DecimatePointsTest, StrideWhenFarTooMany) {
  std::vector<Point> points;
  for (int i = 0; i < 1'000; ++i) points.push_back({float(i), float(i % 7)});
  const std::vector<Point> kept = decimate_points(points, 100);  // 1,000 columns of one point each
  // 1,000 > 400 remain: every 5th (1000 / 200) and then the last.
  ASSERT_EQ(kept.size(), 201u);
  // Indices 0, 5, ... 995 are 200 points; 999 is off the stride and is added so that the line
  // still reaches its end.
  EXPECT_EQ(kept[1], points[5]);
  EXPECT_EQ(kept.back(), points.back());
}

TEST(SeriesLineTest, GapsSplitRuns) {
  ChartScene scene;
  // The lone point before the gap is a run of one and draws nothing, so only (2, 2) to (3, 3)
  // becomes a polyline.
  push_series_line(scene, {{true, 0, 0}, {false, 1, 1}, {true, 2, 2}, {true, 3, 3}}, rgb(0x112233), 2.25f,
                   std::nullopt);
  const auto lines = shapes_of<Polyline>(scene);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].points, (std::vector<Point>{{2, 2}, {3, 3}}));
  EXPECT_FLOAT_EQ(lines[0].width, 2.25f);
  EXPECT_FALSE(lines[0].dashed);
  EXPECT_EQ(lines[0].color, rgb(0x112233));
}

TEST(SeriesLineTest, Smoothing) {
  const PlotRect box{0, 0, 100, 50};
  ChartScene straight;
  // Two points have no bend to smooth, so the segment stays straight although a rectangle is
  // given.
  push_series_line(straight, {{true, 0, 0}, {true, 10, 40}}, rgb(0), 1, box);
  EXPECT_EQ(shapes_of<Polyline>(straight)[0].points.size(), 2u);

  ChartScene smooth;
  push_series_line(smooth, {{true, 0, 10}, {true, 10, 49}, {true, 20, 10}, {true, 30, 49}}, rgb(0), 1, box);
  const auto line = shapes_of<Polyline>(smooth)[0];
  // 4 points: 100 steps per segment (4000 / 4 capped at 100), three segments and the last point.
  ASSERT_EQ(line.points.size(), 301u);
  EXPECT_EQ(line.points.front(), (Point{0, 10}));
  // With 100 steps per segment, index 100 is the second input point: the curve passes through the
  // data.
  EXPECT_EQ(line.points[100], (Point{10, 49}));
  EXPECT_EQ(line.points.back(), (Point{30, 49}));
  for (const Point& p : line.points) {
    EXPECT_GE(p.y, 0);
    EXPECT_LE(p.y, 50);  // the overshoot past 49 is held inside the rectangle
  }
}

TEST(MarkersTest, OnePerCell) {
  ChartScene scene;
  // With cells two units wide, the first two points both fall in cell (5, 5) and give one circle;
  // (14, 10) falls in (7, 5). The absent point gives none.
  push_markers(scene, {{true, 10.2f, 10.9f}, {true, 11.9f, 11.5f}, {false, 30, 30}, {true, 14, 10}}, rgb(0xFF0000));
  const auto circles = shapes_of<Circle>(scene);
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_FLOAT_EQ(circles[0].radius, 3.5f);
  EXPECT_EQ(circles[0].fill, rgb(0xFF0000));
  ASSERT_TRUE(circles[0].stroke);
  EXPECT_EQ(circles[0].stroke->color, rgb(0xFFFFFF));
  EXPECT_FLOAT_EQ(circles[0].stroke->width, 0.75f);
}

TEST(MarkersTest, StopsAt5000) {
  std::vector<PlotPoint> points;
  // Points two units apart do not share a cell, so only the cap can reduce the count.
  for (int i = 0; i < 6'000; ++i) points.push_back({true, float(i) * 2, 0});
  ChartScene scene;
  push_markers(scene, points, rgb(0));
  EXPECT_EQ(scene.shapes.size(), 5'000u);
  ChartScene odd;
  push_markers(odd, {{true, NaN, NaN}, {true, 1, 1}, {true, 1e30f, -1e30f}}, rgb(0));
  EXPECT_EQ(odd.shapes.size(), 2u);  // NaN and (1, 1) share cell (0, 0)
}

TEST(TrendlineTextsTest, ColumnFromTopRight) {
  const testing::FixedMeasure m;
  ChartScene scene;
  push_trendline_texts(scene, m, PlotRect{10, 20, 200, 40}, {"one", "two", "three", "four"});
  const auto texts = shapes_of<Text>(scene);
  ASSERT_EQ(texts.size(), 3u);
  // Lines start 4 below the top edge and step by 11.7. A fourth would start at 59.1 and cross the
  // bottom at 60, so it is dropped.
  EXPECT_FLOAT_EQ(texts[0].y, 24);
  EXPECT_FLOAT_EQ(texts[1].y, 35.7f);
  EXPECT_FLOAT_EQ(texts[2].y, 47.4f);
  // The right edge is 10 + 200, less a margin of 4; the End anchor makes the text grow leftwards
  // from there.
  EXPECT_FLOAT_EQ(texts[0].x, 206);
  EXPECT_EQ(texts[0].h_anchor, HAnchor::End);
  EXPECT_EQ(texts[0].v_anchor, VAnchor::Top);
  EXPECT_EQ(texts[0].color, rgb(0x595959));
  ChartScene narrow;
  push_trendline_texts(narrow, m, PlotRect{0, 0, 30, 100}, {"y = 1.5714x + 1", "abc"});
  const auto cut = shapes_of<Text>(narrow);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].text, "y =\xE2\x80\xA6");  // 22 units: four characters at 5.4, the ellipsis one of them
  EXPECT_EQ(cut[1].text, "abc");
}

}  // namespace
}  // namespace quorvel::chart::series_draw_test
