// Sparkline scenes: box checks, margins, line runs and thinning, markers, columns and win/loss bars.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "chart/sparkline.hpp"

namespace quorvel::chart::sparkline_test {
namespace {

using model::SparklineKind;

constexpr Rgba BLUE = rgb(0x156082);

// Copies keep the drawing order, so index 0 is the first shape of type T that was pushed.
template <typename T>
std::vector<T> shapes_of(const ChartScene& scene) {
  std::vector<T> out;
  for (const ChartShape& s : scene.shapes)
    if (const T* t = std::get_if<T>(&s)) out.push_back(*t);
  return out;
}

// Cycles through 0 to 12 without gaps, so the values form a single run whatever the length.
std::vector<OptionalNumber> run(std::size_t n) {
  std::vector<OptionalNumber> v;
  for (std::size_t i = 0; i < n; ++i) v.push_back(double(i % 13));
  return v;
}

TEST(SparklineTest, BoxesAndEmptyInput) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float w, h;
    std::vector<OptionalNumber> values;
    bool empty;
  };
  // Sides from 1 to 1e6 are accepted, both ends included; smaller, larger or infinite ones yield
  // an empty scene. A list holding nothing but gaps counts as empty too.
  const std::vector<Case> cases = {
      {0.5f, 10, {1.0, 2.0}, true},   {10, 0.5f, {1.0, 2.0}, true},  {2e6f, 10, {1.0, 2.0}, true},
      {inf, 10, {1.0, 2.0}, true},    {1, 1, {1.0, 2.0}, false},     {1e6f, 1e6f, {1.0, 2.0}, false},
      {50, 10, {}, true},             {50, 10, {std::nullopt, std::nullopt}, true},
  };
  for (const Case& c : cases) {
    for (SparklineKind kind : {SparklineKind::Line, SparklineKind::Column, SparklineKind::WinLoss}) {
      const ChartScene scene = build_sparkline_scene(kind, c.values, BLUE, false, c.w, c.h);
      EXPECT_EQ(scene.shapes.empty(), c.empty) << c.w << "x" << c.h << " kind " << int(kind);
    }
  }
}

TEST(SparklineTest, MarginFollowsHeight) {
  // A column of the maximum reaches the top of the plot: y = pad.
  for (const auto& [h, pad] : {std::pair{4.0f, 0.5f}, std::pair{40.0f, 2.0f}, std::pair{10.0f, 1.0f}}) {
    // The margins fit a tenth of the height held between 0.5 and 2: height 4 would give 0.4 and
    // gets 0.5, height 40 would give 4 and gets 2.
    const ChartScene scene = build_sparkline_scene(SparklineKind::Column, {1.0}, BLUE, false, 100, h);
    const std::vector<Rect> r = shapes_of<Rect>(scene);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_FLOAT_EQ(r[0].y, pad) << h;
    // The single column spans the whole plot because the range of a column chart includes zero;
    // from the value alone it would have no extent.
    EXPECT_FLOAT_EQ(r[0].h, h - 2 * pad) << h;
  }
}

TEST(SparklineTest, LineRunsGapsAndMarkers) {
  // One value: no line, one marker in the middle even with markers off.
  const ChartScene one = build_sparkline_scene(SparklineKind::Line, {5.0}, BLUE, false, 100, 20);
  ASSERT_EQ(one.shapes.size(), 1u);
  const Circle& c = std::get<Circle>(one.shapes[0]);
  EXPECT_FLOAT_EQ(c.cx, 50);
  EXPECT_FLOAT_EQ(c.cy, 10);
  EXPECT_FLOAT_EQ(c.radius, 1.6f);
  // Equal values: a flat line through the middle.
  const ChartScene flat = build_sparkline_scene(SparklineKind::Line, {2.0, 2.0, 2.0}, BLUE, false, 100, 20);
  const std::vector<Polyline> fl = shapes_of<Polyline>(flat);
  ASSERT_EQ(fl.size(), 1u);
  // Equal values leave a range of zero, which cannot be divided by, so the line goes to half of
  // the height 20.
  for (const Point& p : fl[0].points) EXPECT_FLOAT_EQ(p.y, 10);
  EXPECT_FLOAT_EQ(fl[0].width, 1.25f);
  // 1, gap, 3, 4: one polyline through the third and fourth points; markers at 0, 2, 3 after it.
  const ChartScene gaps = build_sparkline_scene(SparklineKind::Line, {1.0, std::nullopt, 3.0, 4.0}, BLUE, true, 62, 20);
  // One polyline and three circles: the value before the gap has no neighbour to join but still
  // gets its marker.
  ASSERT_EQ(gaps.shapes.size(), 4u);
  const Polyline& line = std::get<Polyline>(gaps.shapes[0]);
  ASSERT_EQ(line.points.size(), 2u);
  // A gap keeps its slot. Four slots over a plot 58 wide stand at thirds, so the third lies at 2 +
  // 38.67.
  EXPECT_FLOAT_EQ(line.points[0].x, 2 + 58 * 2 / 3.0f);
  EXPECT_FLOAT_EQ(std::get<Circle>(gaps.shapes[1]).cx, 2);
  // Unlike columns, a line scales from its own minimum: 4 sits on the top margin at 2 and 1 on the
  // bottom one at 18.
  EXPECT_FLOAT_EQ(std::get<Circle>(gaps.shapes[3]).cy, 2);
  EXPECT_FLOAT_EQ(std::get<Circle>(gaps.shapes[1]).cy, 18);
}

TEST(SparklineTest, LongRunsAreThinnedAndMarkersSpaced) {
  struct Case {
    std::size_t n, points, markers;
  };
  // Point counts match keeping every 6th of 10,000 and every 3rd of 5,999, with 4,000 still whole.
  // Marker counts match a step of n / 500 rounded down, at least 1, over the full run: 5,999 steps
  // by 11 and gives 546, 1,200 steps by 2 and gives 600.
  for (const Case c : {Case{10'000, 1'667, 500}, Case{5'999, 2'000, 546}, Case{4'000, 4'000, 500},
                       Case{1'200, 1'200, 600}, Case{400, 400, 400}}) {
    const ChartScene scene = build_sparkline_scene(SparklineKind::Line, run(c.n), BLUE, true, 5000, 40);
    const std::vector<Polyline> lines = shapes_of<Polyline>(scene);
    ASSERT_EQ(lines.size(), 1u) << c.n;
    EXPECT_EQ(lines[0].points.size(), c.points) << c.n;
    EXPECT_EQ(shapes_of<Circle>(scene).size(), c.markers) << c.n;
  }
}

TEST(SparklineTest, ColumnsAndWinLoss) {
  // 3, -2, 5 in 100 x 20: pad 2, plot 96 x 16, range -2..5.
  const ChartScene cols = build_sparkline_scene(SparklineKind::Column, {3.0, -2.0, 5.0}, BLUE, true, 100, 20);
  const std::vector<Rect> r = shapes_of<Rect>(cols);
  ASSERT_EQ(r.size(), 3u);
  // Markers were asked for, but they belong to lines only.
  EXPECT_TRUE(shapes_of<Circle>(cols).empty());
  // Zero lies 2/7 of the way up the 16-unit plot, measured from its bottom at 18. Positive columns
  // end on this line and negative ones hang from it.
  const float y0 = 18 - 16 * 2 / 7.0f;
  EXPECT_FLOAT_EQ(r[0].y + r[0].h, y0);
  EXPECT_FLOAT_EQ(r[1].y, y0);
  EXPECT_EQ(r[1].fill, SPARKLINE_NEGATIVE);
  EXPECT_EQ(r[0].fill, BLUE);
  // Each of three slots is 96 / 3 = 32 wide; the column takes 0.8 of it and leaves 3.2 on either
  // side.
  EXPECT_FLOAT_EQ(r[0].w, 0.8f * 32);
  EXPECT_FLOAT_EQ(r[0].x, 2 + 3.2f);
  // All zeros: columns of 0.5 from the bottom edge.
  const ChartScene zeros = build_sparkline_scene(SparklineKind::Column, {0.0, 0.0}, BLUE, false, 100, 20);
  for (const Rect& z : shapes_of<Rect>(zeros)) {
    EXPECT_FLOAT_EQ(z.y, 18);
    EXPECT_FLOAT_EQ(z.h, 0.5f);
  }
  // 5, 0, -0.1: half the plot up, nothing, half down in red.
  const ChartScene wl = build_sparkline_scene(SparklineKind::WinLoss, {5.0, 0.0, -0.1}, BLUE, false, 100, 20);
  const std::vector<Rect> w = shapes_of<Rect>(wl);
  // A zero gets no bar here, whereas a zero in a column chart still gets its 0.5 stub.
  ASSERT_EQ(w.size(), 2u);
  // Only the sign counts: 5 and -0.1 both fill 8, half of the 16-unit plot, on their side of the
  // middle at 10.
  EXPECT_FLOAT_EQ(w[0].h, 8);
  EXPECT_FLOAT_EQ(w[0].y, 2);
  EXPECT_FLOAT_EQ(w[1].y, 10);
  EXPECT_EQ(w[1].fill, SPARKLINE_NEGATIVE);
  // Hostile values stay inside the box.
  const ChartScene wild = build_sparkline_scene(SparklineKind::Column, {1e308, -1e308, std::nullopt, 1e-310}, BLUE,
                                                false, 30, 8);
  // The span from -1e308 to 1e308 exceeds the largest double, so subtracting the two directly
  // gives infinity. Coordinates must stay finite regardless; the 1e-4 allows for float rounding.
  for (const Rect& x : shapes_of<Rect>(wild)) {
    EXPECT_TRUE(std::isfinite(x.y) && x.y >= 0 && x.y + x.h <= 8 + 1e-4);
  }
}

}  // namespace
}  // namespace quorvel::chart::sparkline_test
