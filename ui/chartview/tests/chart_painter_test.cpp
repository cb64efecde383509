// Chart scenes on the screen painter: mapping, stroke and dash scaling, wedge steps, the mesh of
// concave bands, colours, text placement; the preview's fit; the text measure.
#include "ui/chartview/chart_painter.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "model/chart.hpp"
#include "model/workbook.hpp"
#include "ui/platform/harness.hpp"

namespace quorvel::ui::chartview::chart_painter_test {
namespace {

using platform::Shape;
using platform::ShapeKind;
using platform::Vec2;

platform::TextEngine& chart_fonts() {
  // Built on first use and never deleted, so painters and galleys in all the tests can refer to it
  // until the process ends.
  static platform::TextEngine* engine = [] {
    auto* e = new platform::TextEngine();
    platform::define_test_families(*e);
    return e;
  }();
  return *engine;
}

// Records what the painter emits for one shape at a time. `list` must stay declared before
// `painter`, which is built from it, since members are initialised in declaration order.
struct Drawn {
  platform::ShapeList list;
  platform::Painter painter{list, &chart_fonts(), 0, platform::Rect::everything()};
  // Shapes add up in the same list over several calls, which is why tests compare list sizes. The
  // default origin is the source of the 10 and 20 in the expected positions.
  void draw(chart::ChartShape shape, float scale, Vec2 origin = {10, 20}) {
    chart::ChartScene scene;
    scene.shapes.push_back(std::move(shape));
    paint_chart(painter, origin, scale, scene);
  }
  // Needs at least one recorded shape; on an empty list the index would wrap around.
  const Shape& last() const { return list[list.size() - 1]; }
};

TEST(ChartPainter, RectsMapScaleAndClampTheirCorners) {
  struct Case {
    float scale, radius, stroke;
    float want_radius, want_width;
  };
  const Case cases[] = {
      {1, 4, 2, 4, 2},
      {0.25f, 8, 2, 2, 1},      // strokes never below half their width; radii follow the scale
      {2, 200, 1.5f, 255, 3},   // 400 px clamps to 255
  };
  for (const Case& c : cases) {
    Drawn d;
    chart::Rect r;
    r.x = 5, r.y = 6, r.w = 50, r.h = 30, r.radius = c.radius;
    r.fill = chart::rgb(0x112233);
    r.stroke = chart::Stroke{chart::rgb(0x445566), c.stroke};
    d.draw(r, c.scale);
    ASSERT_EQ(d.list.size(), 1u);
    const Shape& s = d.last();
    EXPECT_FLOAT_EQ(s.rect.min.x, 10 + 5 * c.scale);
    // 36 is the rectangle's y of 6 plus its height of 30, so at scale 2 the lower edge lies at 20
    // + 72 = 92.
    EXPECT_FLOAT_EQ(s.rect.max.y, 20 + 36 * c.scale);
    EXPECT_FLOAT_EQ(s.radii.nw, c.want_radius) << c.scale;
    EXPECT_FLOAT_EQ(s.stroke.width, c.want_width) << c.scale;
    EXPECT_EQ(s.fill, platform::Color::rgb(0x11, 0x22, 0x33));
  }
}

TEST(ChartPainter, ColoursStayStraight) {
  // The toolkit blends straight alpha: half alpha must not also halve the channels.
  EXPECT_EQ(screen_color(chart::Rgba{200, 100, 50, 128}), platform::Color::rgba(200, 100, 50, 128));
  // Full transparency must survive the conversion.
  EXPECT_EQ(screen_color(chart::Rgba{200, 100, 50, 0}).a, 0);
  EXPECT_EQ(screen_color(chart::Rgba{1, 2, 3, 255}), platform::Color::rgb(1, 2, 3));
}

TEST(ChartPainter, PolylinesDashAndSkipSinglePoints) {
  Drawn d;
  chart::Polyline one;
  one.points = {{1, 1}};
  d.draw(one, 1);
  EXPECT_EQ(d.list.size(), 0u);
  chart::Polyline dashed;
  dashed.points = {{0, 0}, {100, 0}};
  dashed.dashed = true;
  dashed.width = 1;
  d.draw(dashed, 2);
  ASSERT_EQ(d.list.size(), 1u);
  // At scale 2 the pattern of 4 on and 3 off becomes 8 and 6.
  EXPECT_FLOAT_EQ(d.last().dash.dash, 8);
  EXPECT_FLOAT_EQ(d.last().dash.gap, 6);
  EXPECT_FLOAT_EQ(d.last().stroke.width, 2);
}

TEST(ChartPainter, WedgeStepsAndDoughnutHoles) {
  struct Case {
    float sweep, inner;
    std::size_t steps;
  };
  // Steps are the sweep over 0.05, rounded up: 0.01 gives 1, raised to the minimum of 2; a full
  // turn gives 126; 25 gives 500, cut to 400; 1 gives 20.
  const Case cases[] = {{0.01f, 0, 2}, {float(2 * M_PI), 0, 126}, {25, 0, 400}, {1, 10, 20}};
  for (const Case& c : cases) {
    Drawn d;
    chart::Wedge w;
    w.cx = 50, w.cy = 50, w.outer_radius = 40, w.inner_radius = c.inner;
    w.start_angle = 0, w.end_angle = c.sweep;
    w.fill = chart::rgb(0xFF0000);
    w.stroke = chart::Stroke{chart::rgb(0), 1};
    d.draw(w, 1, {0, 0});
    // One mesh for the fill, then one path for the outline.
    ASSERT_EQ(d.list.size(), 2u);
    const Shape& mesh = d.list[0];
    EXPECT_EQ(mesh.kind, ShapeKind::Mesh);
    // Each of the steps + 1 angles adds an outer and an inner vertex, and each step adds two
    // triangles, hence six indices.
    EXPECT_EQ(mesh.count, 2 * (c.steps + 1)) << c.sweep;
    EXPECT_EQ(mesh.index_count, 6 * c.steps);
    const auto v = d.list.vertices(mesh);
    // Angle 0 is straight up.
    EXPECT_NEAR(v[0].pos.x, 50, 1e-3);
    // The centre's y of 50 less the outer radius of 40.
    EXPECT_NEAR(v[0].pos.y, 10, 1e-3);
    if (c.inner > 0) {
      EXPECT_NEAR(v[1].pos.y, 40, 1e-3);  // the hole stays open
      EXPECT_EQ(d.list[1].count, 2 * (c.steps + 1));  // both arcs outlined
    } else {
      // Without a hole the inner vertex sits on the centre.
      EXPECT_NEAR(v[1].pos.y, 50, 1e-3);
      // The outer arc has steps + 1 points, and the centre adds one more.
      EXPECT_EQ(d.list[1].count, c.steps + 2);
    }
  }
}

TEST(ChartPainter, ConcaveBandsBecomeALadderConvexOnesAPolygon) {
  Drawn d;
  chart::Polygon band;
  // Upper edge left to right, lower edge back: a V-shaped band, not convex.
  band.points = {{0, 0}, {50, 40}, {100, 0}, {100, 10}, {50, 50}, {0, 10}};
  band.fill = chart::rgb(0x00FF00);
  d.draw(band, 1, {0, 0});
  ASSERT_EQ(d.list.size(), 1u);
  EXPECT_EQ(d.last().kind, ShapeKind::Mesh);
  const auto idx = d.list.indices(d.last());
  // The first six indices join edge 0-1 to the facing edge 4-5, the next six join 1-2 to 3-4.
  const std::vector<std::uint32_t> want{0, 1, 4, 0, 4, 5, 1, 2, 3, 1, 3, 4};
  EXPECT_EQ(std::vector<std::uint32_t>(idx.begin(), idx.end()), want);
  chart::Polygon straight;
  // The point at (50, 0) gives a cross product of 0, which must not count as a change of
  // direction.
  straight.points = {{0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 100}};  // a collinear vertex
  d.draw(straight, 1);
  EXPECT_EQ(d.last().kind, ShapeKind::Polygon);
  const std::size_t before = d.list.size();
  chart::Polygon two;
  two.points = {{0, 0}, {1, 1}};
  d.draw(two, 1);
  // Two points enclose no area, so nothing may be added.
  EXPECT_EQ(d.list.size(), before);
}

TEST(ChartPainter, TextsAnchorScaleAndTurn) {
  Drawn d;
  chart::Text t;
  t.text = "Sales";
  t.x = 100, t.y = 50, t.size = 10;
  t.h_anchor = chart::HAnchor::End;
  t.v_anchor = chart::VAnchor::Middle;
  t.angle = float(M_PI / 2);
  d.draw(t, 2, {0, 0});
  ASSERT_EQ(d.list.size(), 1u);
  const Shape& s = d.last();
  // End and Middle select the third row and second column of the anchor table.
  EXPECT_EQ(s.anchor, platform::Anchor::RightCenter);
  EXPECT_FLOAT_EQ(s.a.x, 200);
  EXPECT_FLOAT_EQ(s.a.y, 100);
  // The position and font size scale, but the angle passes through unchanged.
  EXPECT_FLOAT_EQ(s.angle, float(M_PI / 2));
  ASSERT_TRUE(s.galley);
  // Size 10 at scale 2 must be laid out as 20 pixel text, so the row height is compared with the
  // font's own at 20.
  EXPECT_NEAR(s.galley->rows.front().height, chart_fonts().row_height(*chart_fonts().family("ui"), 20), 0.5);
  chart::Text empty;
  d.draw(empty, 1);
  EXPECT_EQ(d.list.size(), 1u);
}

TEST(ChartPainter, MeasureIsInChartUnitsAtTheDrawingScale) {
  // The last scale makes a size of 10 only 0.001 pixels, which exercises the floor of 0.01 in the
  // division.
  const UiTextMeasure at1(&chart_fonts(), 1), at2(&chart_fonts(), 2), tiny(&chart_fonts(), 0.0001f);
  const float w1 = at1.text_width("Quarterly", 10, false);
  EXPECT_GT(w1, 20);
  // Text is laid out at 20 pixels and the width halved, so both scales should nearly agree; the
  // tolerance allows for layout differences between pixel sizes.
  EXPECT_NEAR(at2.text_width("Quarterly", 10, false), w1, w1 * 0.1);
  EXPECT_GT(at1.text_width("Quarterly", 10, true), 0);
  // The cast gives the null argument the engine pointer type, choosing that constructor. Without
  // fonts the width is 0.
  EXPECT_EQ(UiTextMeasure(static_cast<platform::TextEngine*>(nullptr), 1).text_width("x", 10, false), 0);
  EXPECT_TRUE(std::isfinite(tiny.text_width("Quarterly", 10, false)));
}

TEST(ChartPainter, PreviewFitsCentresAndRefusesDegenerateRects) {
  // The smaller of 200 / 400 and 100 / 100 wins, so the whole chart fits.
  EXPECT_FLOAT_EQ(chart_preview_scale({{0, 0}, {200, 100}}, 400, 100), 0.5f);
  EXPECT_FLOAT_EQ(chart_preview_scale({{0, 0}, {200, 100}}, 0.25f, 0.5f), 100);  // sides below 1 count as 1
  EXPECT_EQ(chart_preview_scale({{0, 0}, {0, 100}}, 400, 100), 0);
  EXPECT_EQ(chart_preview_scale({{0, 0}, {NAN, 100}}, 400, 100), 1);  // the NaN quotient gives way
  EXPECT_EQ(chart_preview_scale({{0, 0}, {NAN, NAN}}, 400, 100), 0);
  // Both quotients are infinite here, and an infinite scale is refused.
  EXPECT_EQ(chart_preview_scale({{0, 0}, {INFINITY, INFINITY}}, 1, 1), 0);

  model::Workbook wb = model::new_workbook();
  model::Chart c;
  c.anchor.width = 400;
  c.anchor.height = 200;
  c.title = "T";
  platform::ShapeList list;
  platform::Painter p(list, &chart_fonts(), 0, platform::Rect::everything());
  const platform::Rect box{{0, 0}, {200, 200}};
  paint_chart_preview(p, box, wb, 0, c);
  ASSERT_GT(list.size(), 0u);
  // The preview must pass its clip on to each shape, not just to the background.
  for (const Shape& s : list.shapes()) EXPECT_EQ(s.clip, box);
  // The background fills the fitted area, centred vertically: 200 × 100 at y 50.
  EXPECT_FLOAT_EQ(list[0].rect.min.y, 50);
  EXPECT_FLOAT_EQ(list[0].rect.max.x, 200);
  platform::ShapeList none;
  platform::Painter q(none, &chart_fonts(), 0, platform::Rect::everything());
  // An empty rectangle gives scale 0, so the preview returns before it draws anything.
  paint_chart_preview(q, {{0, 0}, {0, 0}}, wb, 0, c);
  EXPECT_EQ(none.size(), 0u);
}

}  // namespace
}  // namespace quorvel::ui::chartview::chart_painter_test
