/*
 * Pins down what clamping does to single chart shapes and then to a whole scene. Each shape test
 * passes hand-made shapes through one helper, which clamps them to a 100 by 100 box and hands back
 * either the adjusted shape or nothing. The expected numbers are worked out by hand, so a change
 * of a limit in the clamping code shows up here as a failed comparison. NaN, infinite, empty,
 * oversized and outlying inputs are covered, because for each of them the rule is either to repair
 * the shape or to remove it whole.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chart/scene.hpp"

namespace quorvel::chart::scene_clamp_test {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Takes the shape by value, so a test can pass the same variable several times. std::get throws if
// clamping returned another alternative of the variant, so the helper also checks that a shape
// keeps its type.
template <class T>
std::optional<T> clamped(T shape, float w = 100, float h = 100) {
  auto out = clamp_shape(ChartShape(std::move(shape)), w, h);
  if (!out) return std::nullopt;
  return std::get<T>(*out);
}

// The order of the alternatives matters to the tests, since the scene test at the end identifies
// shapes by index: 0 for a rectangle, 5 for a text.
TEST(SceneTest, VariantOrderAndColours) {
  EXPECT_EQ(ChartShape(Rect{}).index(), 0u);
  EXPECT_EQ(ChartShape(Polyline{}).index(), 1u);
  EXPECT_EQ(ChartShape(Polygon{}).index(), 2u);
  EXPECT_EQ(ChartShape(Wedge{}).index(), 3u);
  EXPECT_EQ(ChartShape(Circle{}).index(), 4u);
  EXPECT_EQ(ChartShape(Text{}).index(), 5u);
  const Rgba c = rgb(0x156082);
  EXPECT_EQ(c, (Rgba{0x15, 0x60, 0x82, 255}));
  // NaN, negative and infinite widths all count as no width, while an ordinary one passes through
  // unchanged.
  EXPECT_FLOAT_EQ(usable_width(NaN), 0);
  EXPECT_FLOAT_EQ(usable_width(-3), 0);
  EXPECT_FLOAT_EQ(usable_width(INF), 0);
  EXPECT_FLOAT_EQ(usable_width(7), 7);
}

TEST(SceneClampTest, Rects) {
  struct Case {
    Rect in;
    bool kept;
    float x, y, w, h, radius;
  };
  // A reversed width is turned round before the cut: x 10 with width -30 covers -20 to 10, and the
  // box leaves 0 to 10. At the far edges 90 + 30 ends at 120, so 10 of the width remains. The
  // radius 40 falls to min(30, 20) / 2 = 10.
  const Case cases[] = {
      {Rect{{}, 10, 10, -30, 20, 0, rgb(0)}, true, 0, 10, 10, 20, 0},      // reversed width
      {Rect{{}, -50, 10, 20, 20, 0, rgb(0)}, false, 0, 0, 0, 0, 0},       // wholly left of the box
      {Rect{{}, 10, 10, 30, 20, 40, rgb(0)}, true, 10, 10, 30, 20, 10},   // radius to half the side
      {Rect{{}, 10, 10, 30, 20, NaN, rgb(0)}, true, 10, 10, 30, 20, 0},   // NaN radius
      {Rect{{}, 90, 95, 30, 30, 0, rgb(0)}, true, 90, 95, 10, 5, 0},      // cut at the far edges
      {Rect{{}, NaN, 10, 30, 20, 0, rgb(0)}, false, 0, 0, 0, 0, 0},
      {Rect{{}, 10, 10, INF, 20, 0, rgb(0)}, false, 0, 0, 0, 0, 0},
      {Rect{{}, 10, 10, 0, 20, 0, rgb(0)}, false, 0, 0, 0, 0, 0},         // no width
  };
  for (const Case& c : cases) {
    const auto out = clamped(c.in);
    // Rows are told apart in a failure by their x and width. A removed shape has no fields to
    // compare, so its row ends here.
    ASSERT_EQ(out.has_value(), c.kept) << c.in.x << " " << c.in.w;
    if (!out) continue;
    EXPECT_FLOAT_EQ(out->x, c.x);
    EXPECT_FLOAT_EQ(out->y, c.y);
    EXPECT_FLOAT_EQ(out->w, c.w);
    EXPECT_FLOAT_EQ(out->h, c.h);
    EXPECT_FLOAT_EQ(out->radius, c.radius);
  }
}

TEST(SceneClampTest, StrokeRule) {
  // Pairs by position with the expected list: an unusable width removes the stroke, 0.5 stays, and
  // 80 is cut to the limit of 50.
  const float widths[] = {NaN, 0, -1, INF, 0.5f, 80};
  const std::optional<float> expected[] = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.5f, 50.0f};
  for (std::size_t i = 0; i < std::size(widths); ++i) {
    Rect r{Stroke{rgb(0), widths[i]}, 10, 10, 20, 20, 0, rgb(0xFF0000)};
    const auto out = clamped(r);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->fill);  // the shape keeps its fill whatever happens to its stroke
    ASSERT_EQ(out->stroke.has_value(), expected[i].has_value()) << widths[i];
    if (out->stroke) {
      EXPECT_FLOAT_EQ(out->stroke->width, *expected[i]);
    }
    Circle c{Stroke{rgb(0), widths[i]}, 50, 50, 5, std::nullopt};
    ASSERT_TRUE(clamped(c));
    EXPECT_EQ(clamped(c)->stroke.has_value(), expected[i].has_value());
  }
}

TEST(SceneClampTest, Polylines) {
  Polyline one_nan{{{0, 0}, {NaN, 5}, {10, 10}}, rgb(0), 1, false};
  EXPECT_FALSE(clamped(one_nan));  // removed whole, not shortened
  Polyline single{{{1, 1}}, rgb(0), 1, false};
  EXPECT_FALSE(clamped(single));
  // A zero width is raised to 0.1 for a polyline, whereas a zero stroke width on a rectangle or
  // circle removes the stroke. The line is the whole shape here, so a NaN width further down
  // removes it entirely.
  Polyline thin{{{0, 0}, {10, 10}}, rgb(0), 0, true};
  ASSERT_TRUE(clamped(thin));
  EXPECT_FLOAT_EQ(clamped(thin)->width, 0.1f);
  EXPECT_TRUE(clamped(thin)->dashed);
  Polyline thick{{{0, 0}, {10, 10}}, rgb(0), 100, false};
  EXPECT_FLOAT_EQ(clamped(thick)->width, 50);
  Polyline nan_width{{{0, 0}, {10, 10}}, rgb(0), NaN, false};
  EXPECT_FALSE(clamped(nan_width));
  // Each point is moved into the box by itself, so the slope may change: (-20, 50) becomes (0, 50)
  // and (150, 120) becomes (100, 100).
  Polyline outside{{{-20, 50}, {150, 120}}, rgb(0), 1, false};
  const auto out = clamped(outside);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->points, (std::vector<Point>{{0, 50}, {100, 100}}));
}

TEST(SceneClampTest, Polygons) {
  Polygon two{{{0, 0}, {1, 1}}, std::nullopt, rgb(0)};
  EXPECT_FALSE(clamped(two));
  Polygon inf{{{0, 0}, {1, 1}, {INF, 2}}, std::nullopt, rgb(0)};
  EXPECT_FALSE(clamped(inf));
  // A NaN stroke width costs the polygon its outline but not the polygon itself.
  Polygon big{{{-5, -5}, {200, 0}, {50, 300}}, Stroke{rgb(0), NaN}, rgb(0)};
  const auto out = clamped(big);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->points, (std::vector<Point>{{0, 0}, {100, 0}, {50, 100}}));
  EXPECT_FALSE(out->stroke);
}

TEST(SceneClampTest, WedgesAndCircles) {
  // The centre lies 20 from the left edge, the nearest one, so the outer radius 46 shrinks to 20.
  // The inner radius 10 still fits and stays.
  Wedge w{std::nullopt, 20, 50, 46, 10, 0, 3.14f, rgb(0)};
  ASSERT_TRUE(clamped(w));
  EXPECT_FLOAT_EQ(clamped(w)->outer_radius, 20);
  EXPECT_FLOAT_EQ(clamped(w)->inner_radius, 10);
  Wedge ring{std::nullopt, 20, 50, 46, 30, 0, 3.14f, rgb(0)};
  EXPECT_FLOAT_EQ(clamped(ring)->inner_radius, 20);  // never beyond the outer radius
  // A centre on the edge leaves a radius of 0, which removes the wedge.
  Wedge on_edge{std::nullopt, 0, 50, 10, 0, 0, 1, rgb(0)};
  EXPECT_FALSE(clamped(on_edge));
  Wedge nan_angle{std::nullopt, 50, 50, 10, 0, 0, NaN, rgb(0)};
  EXPECT_FALSE(clamped(nan_angle));

  Circle marker{Stroke{rgb(0xFFFFFF), 0.75f}, -5, 10, 3.5f, rgb(0)};
  EXPECT_FALSE(clamped(marker));  // moved to (0, 10): no room left
  Circle near{std::nullopt, 2, 50, 3.5f, rgb(0)};
  ASSERT_TRUE(clamped(near));
  EXPECT_FLOAT_EQ(clamped(near)->radius, 2);
}

TEST(SceneClampTest, Texts) {
  Text t;
  t.text = "x";
  t.size = 0.5f;
  EXPECT_FLOAT_EQ(clamped(t)->size, 1);
  t.size = 500;
  EXPECT_FLOAT_EQ(clamped(t)->size, 200);
  t.size = 9;
  t.x = -4;
  t.y = 140;
  EXPECT_FLOAT_EQ(clamped(t)->x, 0);
  EXPECT_FLOAT_EQ(clamped(t)->y, 100);
  // The copy carries size 9 and an outlying position, both of which clamping repairs, so the NaN
  // angle alone accounts for the removal.
  Text nan_angle = t;
  nan_angle.angle = NaN;
  EXPECT_FALSE(clamped(nan_angle));
  Text empty = t;
  empty.text.clear();
  EXPECT_FALSE(clamped(empty));
}

// Of five shapes the circle without room and the one-point polyline go. The colour rgb(4) proves
// that the remaining polyline is the second one.
TEST(SceneClampTest, SceneKeepsOrderAndDropsRemoved) {
  ChartScene scene;
  scene.shapes.emplace_back(Rect{{}, 0, 0, 10, 10, 0, rgb(1)});
  scene.shapes.emplace_back(Circle{{}, -5, 10, 3.5f, rgb(2)});
  Text t;
  t.text = "a";
  scene.shapes.emplace_back(t);
  scene.shapes.emplace_back(Polyline{{{0, 0}}, rgb(3), 1, false});
  scene.shapes.emplace_back(Polyline{{{0, 0}, {5, 5}}, rgb(4), 1, false});
  clamp_scene(scene, 100, 100);
  ASSERT_EQ(scene.shapes.size(), 3u);
  EXPECT_EQ(scene.shapes[0].index(), 0u);
  EXPECT_EQ(scene.shapes[1].index(), 5u);
  EXPECT_EQ(std::get<Polyline>(scene.shapes[2]).color, rgb(4));
}

}  // namespace
}  // namespace quorvel::chart::scene_clamp_test
