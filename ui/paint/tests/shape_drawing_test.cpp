// Shapes by kind: colours, outlines, ellipse points, arrow heads, icons, ink strokes, text placement,
// outline copies and selection handles.
#include "ui/paint/shape_drawing.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/platform/harness.hpp"

namespace quorvel::ui::paint::shape_drawing_test {
namespace {

using platform::Color;
using platform::Rect;
using platform::Shape;
using platform::ShapeKind;
using platform::Vec2;

// One engine serves every test here. It is built on first use and never deleted, so it outlives
// all the lists and galleys that refer to its fonts.
platform::TextEngine& shape_fonts() {
  static platform::TextEngine* engine = [] {
    auto* e = new platform::TextEngine();
    platform::define_test_families(*e);
    return e;
  }();
  return *engine;
}

// Records what draw_shape paints so that a test can inspect it. `list` must stay declared before
// `painter`, because members are initialised in declaration order and the painter is built on the
// list. Repeated draws add to the same list, so most cases take a new Drawn.
struct Drawn {
  platform::ShapeList list;
  platform::Painter painter{list, &shape_fonts(), 0, Rect::everything()};
  model::Theme theme = model::default_theme();
  void draw(const model::Shape& s, Rect r = {{100, 100}, {300, 200}}, float zoom = 1, ShapeSelection sel = {}) {
    draw_shape(painter, s, r, zoom, theme, sel);
  }
  std::size_t count(ShapeKind k) const {
    std::size_t n = 0;
    for (const Shape& s : list.shapes()) n += s.kind == k;
    return n;
  }
  // The earliest match in painting order, or null when there is none; the pointer refers to the
  // list's own element.
  const Shape* first(ShapeKind k) const {
    for (const Shape& s : list.shapes())
      if (s.kind == k) return &s;
    return nullptr;
  }
};

// The fixed id 7 is what the selection tests below pass in ShapeSelection to select or edit this
// shape.
model::Shape shape_of(model::ShapeKind kind, std::string text = {}) {
  model::Shape s;
  s.id = 7;
  s.kind = kind;
  s.text = std::move(text);
  return s;
}

TEST(ShapeDrawing, ColoursResolve) {
  const model::Theme theme = model::default_theme();
  EXPECT_EQ(shape_color(model::Color::from_rgb(0x123456), theme), Color::rgb(0x12, 0x34, 0x56));
  // Slot 12 is the first one past the theme's last slot, 11, and gives black.
  EXPECT_EQ(shape_color(model::Color::from_theme(12, 0), theme), Color::rgb(0, 0, 0));
  EXPECT_FALSE(shape_color(model::Color::automatic(), theme));
  // -250 thousandths is a tint of -0.25. The expected colour comes from the model's own tint
  // function, so this checks the slot and the scale, not the tint arithmetic.
  const model::RgbTriple darker = model::apply_tint(model::rgb_triple(theme.colors[4]), -0.25);
  EXPECT_EQ(shape_color(model::Color::from_theme(4, -250), theme), Color::rgb(darker.r, darker.g, darker.b));
  model::Shape s = shape_of(model::ShapeKind::Rectangle);
  EXPECT_EQ(shape_line_color(s, theme), Color::rgb(0x60, 0x60, 0x60));
  s.format.no_line = true;
  EXPECT_FALSE(shape_line_color(s, theme));
  EXPECT_EQ(shape_text_color(s, theme), Color::rgb(255, 255, 255));
  s.kind = model::ShapeKind::TextBox;
  EXPECT_EQ(shape_text_color(s, theme), Color::rgb(0, 0, 0));
  // An explicit automatic colour acts like an unset one, so the text box stays black.
  s.format.text_color = model::Color::automatic();
  EXPECT_EQ(shape_text_color(s, theme), Color::rgb(0, 0, 0));
}

TEST(ShapeDrawing, TextSizesClamp) {
  model::Shape s = shape_of(model::ShapeKind::TextBox);
  EXPECT_FLOAT_EQ(shape_text_px(s, 1), 14);
  // 0.5 pt is about 0.67 px and rises to 1; 12 pt is 12 × 96 / 72 = 16 px; 2000 pt would be about
  // 2667 px and is held at 2000. NaN takes the 14 px default instead of reaching the clamp.
  const std::pair<float, float> cases[] = {{0.5f, 1}, {12, 16}, {2000, 2000}, {1e9f, 2000}, {NAN, 14}};
  for (const auto& [pt, px] : cases) {
    s.format.font_size = pt;
    EXPECT_FLOAT_EQ(shape_text_px(s, 1), px) << pt;
  }
  s.format.font_size = 12;
  // Zoom multiplies the size after the clamp: 16 px becomes 32.
  EXPECT_FLOAT_EQ(shape_text_px(s, 2), 32);
  // 100 pt gives 100 × 96 / 72 × 0.5, about 66.7, capped at 20; 3 pt is 4 px, and half of that is
  // 2.
  EXPECT_FLOAT_EQ(text_outline_offset(100, 1), 20);
  EXPECT_FLOAT_EQ(text_outline_offset(0, 1), 0.5f);
  EXPECT_FLOAT_EQ(text_outline_offset(3, 1), 2);
}

TEST(ShapeDrawing, IconNamesIgnoreCaseButNotSpaces) {
  EXPECT_EQ(shape_icon("Pie Chart"), icons::IconKind::PieChart);
  EXPECT_EQ(shape_icon("CHECK"), icons::IconKind::Check);
  EXPECT_FALSE(shape_icon("piechart"));
  EXPECT_FALSE(shape_icon(""));
  Drawn d;
  // An unknown name draws nothing at all, not even the name as text. The list is therefore still
  // empty when the valid name is drawn into it next.
  d.draw(shape_of(model::ShapeKind::Icon, "piechart"));
  EXPECT_EQ(d.list.size(), 0u);
  d.draw(shape_of(model::ShapeKind::Icon, "Pie Chart"));
  EXPECT_GT(d.list.size(), 0u);
  EXPECT_EQ(d.count(ShapeKind::Text), 0u);  // an icon's name is not drawn as text
}

TEST(ShapeDrawing, BodiesByKind) {
  {
    Drawn d;  // no fill, no line: nothing but the text
    model::Shape s = shape_of(model::ShapeKind::Rectangle, "Hi");
    s.format.no_line = true;
    d.draw(s);
    // The body is recorded even when it is invisible, so it keeps index 0 and the text follows at
    // index 1.
    ASSERT_EQ(d.list.size(), 2u);
    EXPECT_EQ(d.list[0].fill.a, 0);
    EXPECT_FALSE(d.list[0].stroke.visible());
    EXPECT_EQ(d.list[1].kind, ShapeKind::Text);
  }
  {
    Drawn d;
    model::Shape s = shape_of(model::ShapeKind::RoundedRectangle);
    s.fill = model::Color::from_rgb(0xFF0000);
    d.draw(s, {{0, 0}, {100, 100}}, 1.26f);
    EXPECT_FLOAT_EQ(d.list[0].radii.nw, 13);
    EXPECT_EQ(d.list[0].stroke.align, platform::StrokeAlign::Inside);
    EXPECT_FLOAT_EQ(d.list[0].stroke.width, 1);
  }
  {
    Drawn d;
    d.draw(shape_of(model::ShapeKind::Ellipse), {{0, 0}, {200, 100}});
    const Shape* e = d.first(ShapeKind::Polygon);
    ASSERT_TRUE(e);
    // With 64 points a step is 5.625 degrees. Point 0 is the right-hand midpoint, and point 16, a
    // quarter turn on, is the bottom one, since y grows downwards.
    ASSERT_EQ(e->count, 64u);
    const auto pts = d.list.points(*e);
    EXPECT_NEAR(pts[0].x, 200, 1e-3);
    EXPECT_NEAR(pts[0].y, 50, 1e-3);
    EXPECT_NEAR(pts[16].x, 100, 1e-3);
    EXPECT_NEAR(pts[16].y, 100, 1e-3);
  }
  {
    Drawn d;
    d.draw(shape_of(model::ShapeKind::Triangle), {{0, 0}, {100, 50}});
    const auto pts = d.list.points(*d.first(ShapeKind::Polygon));
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[0], (Vec2{50, 0}));
    EXPECT_EQ(pts[2], (Vec2{0, 50}));
  }
}

TEST(ShapeDrawing, ArrowHeadsIgnoreZoomAndCollapseWithoutLength) {
  Drawn d;
  // The arrow runs from the rectangle's min corner to its max corner. At zoom 3 the line is still
  // 2 wide, and the head still reaches 10 back from the tip and 5 to either side.
  d.draw(shape_of(model::ShapeKind::Arrow), {{0, 0}, {100, 0}}, 3);
  const Shape* line = d.first(ShapeKind::Line);
  ASSERT_TRUE(line);
  EXPECT_FLOAT_EQ(line->stroke.width, 2);
  const auto head = d.list.points(*d.first(ShapeKind::Polygon));
  ASSERT_EQ(head.size(), 3u);
  EXPECT_EQ(head[0], (Vec2{100, 0}));
  EXPECT_EQ(head[1], (Vec2{90, 5}));
  EXPECT_EQ(head[2], (Vec2{90, -5}));
  Drawn z;
  // A zero-length arrow has no direction to normalise; all three head points must land on the tip
  // instead of turning into NaN.
  z.draw(shape_of(model::ShapeKind::Arrow), {{40, 40}, {40, 40}});
  for (Vec2 p : z.list.points(*z.first(ShapeKind::Polygon))) EXPECT_EQ(p, (Vec2{40, 40}));
}

TEST(ShapeDrawing, InkStrokes) {
  // A `points` of 0 means that no path is expected; `width` and `translucent` are then not looked
  // at.
  struct Case {
    std::string text;
    std::uint32_t fill;
    float zoom;
    std::size_t points;
    float width;
    bool translucent;
  };
  // The red byte of the fill is the pen width, so 0x0A0000 is 10 wide. Unreadable points (x, nan,
  // or 1e40, which overflows a float) are skipped and their neighbours joined, and a single point
  // draws nothing. The 10 wide pen is translucent at zoom 1 but opaque at 0.5, where it is 5 wide:
  // the 8 px limit applies to the width after zoom.
  const Case cases[] = {
      {"1,2;x;3,4", 0x020000, 1, 2, 2, false},
      {"1,2", 0x020000, 1, 0, 0, false},
      {"0,0;10,10", 0x0A0000, 1, 2, 10, true},   // a highlighter: wider than 8 px
      {"0,0;10,10", 0x0A0000, 0.5f, 2, 5, false},
      {"0,0;10,10;nan,1;1e40,2", 0x000000, 1, 2, 1, false},  // red 0 still draws 1 wide
  };
  for (const Case& c : cases) {
    Drawn d;
    model::Shape s = shape_of(model::ShapeKind::Ink, c.text);
    s.fill = model::Color::from_rgb(c.fill);
    s.line = model::Color::from_rgb(0x3366FF);
    d.draw(s, {{10, 20}, {100, 100}}, c.zoom);
    const Shape* path = d.first(ShapeKind::Path);
    if (c.points == 0) {
      EXPECT_FALSE(path) << c.text;
      continue;
    }
    ASSERT_TRUE(path) << c.text;
    EXPECT_EQ(path->count, c.points) << c.text;
    EXPECT_FLOAT_EQ(path->stroke.width, c.width) << c.text;
    EXPECT_EQ(path->stroke.color.a, c.translucent ? 115 : 255) << c.text;
    // Points are offsets from the rectangle's min corner, scaled by zoom: "1,2" at zoom 1 starts
    // at (11, 22). The digits are read from characters 0 and 2, so the first point of any new case
    // needs two one-digit coordinates.
    EXPECT_EQ(d.list.points(*path)[0], (Vec2{10 + c.zoom * (c.text[0] - '0'), 20 + c.zoom * (c.text[2] - '0')}));
    EXPECT_EQ(d.count(ShapeKind::Text), 0u);
  }
  // Without a fill set, the pen falls back to a width of 2.
  model::Shape plain = shape_of(model::ShapeKind::Ink, "0,0;1,1");
  EXPECT_FLOAT_EQ(ink_pen_width(plain), 2);
}

TEST(ShapeDrawing, TextPlacementByKind) {
  {
    Drawn d;  // a text box: black, top-left, 4 px in
    d.draw(shape_of(model::ShapeKind::TextBox, "Note"), {{100, 100}, {300, 200}});
    const Shape* t = d.first(ShapeKind::Text);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->anchor, platform::Anchor::LeftTop);
    EXPECT_EQ(t->a, (Vec2{104, 104}));
    EXPECT_EQ(t->fill, Color::rgb(0, 0, 0));
    // The clip is the whole rectangle, not the area left inside the 4 px inset.
    EXPECT_EQ(t->clip, (Rect{{100, 100}, {300, 200}}));
  }
  {
    Drawn d;  // an ellipse: white, centred both ways
    d.draw(shape_of(model::ShapeKind::Ellipse, "Note"), {{100, 100}, {300, 200}});
    const Shape* t = d.first(ShapeKind::Text);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->anchor, platform::Anchor::CenterTop);
    EXPECT_FLOAT_EQ(t->a.x, 200);
    // The anchor gives the top of the text, so half the laid-out height is added to reach its
    // middle, which must match the shape's middle at 150.
    EXPECT_NEAR(t->a.y + t->galley->size.y / 2, 150, 0.01);
    EXPECT_EQ(t->fill, Color::rgb(255, 255, 255));
  }
  {
    Drawn d;  // right and bottom
    model::Shape s = shape_of(model::ShapeKind::Rectangle, "Note");
    s.format.align = model::TextAlign::Right;
    s.format.anchor = model::TextAnchor::Bottom;
    d.draw(s, {{100, 100}, {300, 200}});
    const Shape* t = d.first(ShapeKind::Text);
    // The 4 px inset counts from the far edges here: 300 - 4 = 296 across and 200 - 4 = 196 down.
    EXPECT_FLOAT_EQ(t->a.x, 296);
    EXPECT_NEAR(t->a.y + t->galley->size.y, 196, 0.01);
  }
}

TEST(ShapeDrawing, WrappedLinesAreAlignedOneByOne) {
  Drawn d;
  model::Shape s = shape_of(model::ShapeKind::Ellipse, "Quarterly results by region and month");
  d.draw(s, {{0, 0}, {120, 200}});
  std::vector<const Shape*> lines;
  for (const Shape& sh : d.list.shapes())
    if (sh.kind == ShapeKind::Text) lines.push_back(&sh);
  // The text is too long for a shape 120 wide, and each wrapped line is recorded as a Text shape
  // of its own.
  ASSERT_GE(lines.size(), 2u);
  for (const Shape* l : lines) {
    EXPECT_EQ(l->anchor, platform::Anchor::CenterTop);
    EXPECT_FLOAT_EQ(l->a.x, 60);  // each line centred, not the block
  }
  EXPECT_GT(lines[1]->a.y, lines[0]->a.y);
  // The block, from the first line's top to the last line's bottom, is centred in the height of
  // 200.
  EXPECT_NEAR(lines[0]->a.y + (lines.back()->a.y + lines.back()->galley->size.y - lines[0]->a.y) / 2, 100, 0.5);
}

TEST(ShapeDrawing, OutlineCopiesEditingAndHandles) {
  model::Shape s = shape_of(model::ShapeKind::TextBox, "Big");
  s.format.text_outline = model::TextOutline{model::Color::from_rgb(0xFF0000), 100};
  {
    Drawn d;
    d.draw(s, {{0, 0}, {200, 100}});
    // Eight displaced copies and the text itself. The first one recorded is a copy, hence the
    // outline's red in the next check.
    ASSERT_EQ(d.count(ShapeKind::Text), 9u);
    const Shape* first = d.first(ShapeKind::Text);
    EXPECT_EQ(first->fill, Color::rgb(255, 0, 0));
    EXPECT_EQ(first->a, (Vec2{4 - 20, 4 - 20}));  // the displacement is capped at 20 px
  }
  {
    Drawn d;  // being edited and selected: no text, the handles still come
    // Id 7 is both selected and being edited; editing drops the outline copies along with the
    // text.
    d.draw(s, {{0, 0}, {200, 100}}, 1, ShapeSelection{7, 7});
    EXPECT_EQ(d.count(ShapeKind::Text), 0u);
    EXPECT_EQ(d.count(ShapeKind::Circle), 8u);
  }
  for (const model::ShapeKind kind : {model::ShapeKind::Rectangle, model::ShapeKind::Ellipse, model::ShapeKind::Arrow}) {
    Drawn d;  // a selected shape of any kind shows its handles; another shape's selection none
    d.draw(shape_of(kind), {{0, 0}, {200, 100}}, 1, ShapeSelection{7, std::nullopt});
    EXPECT_EQ(d.count(ShapeKind::Circle), 8u) << int(kind);
    Drawn other;
    other.draw(shape_of(kind), {{0, 0}, {200, 100}}, 1, ShapeSelection{8, std::nullopt});
    EXPECT_EQ(other.count(ShapeKind::Circle), 0u) << int(kind);
  }
}

TEST(ShapeDrawing, SelectionHandlesDoNotFollowTheZoom) {
  Drawn d;
  draw_selection_handles(d.painter, {{10, 10}, {110, 60}});
  // The frame comes first, then the handles row by row from the top left. The rectangle's centre
  // gets none, which leaves eight; the midpoints are (10 + 110) / 2 = 60 and (10 + 60) / 2 = 35.
  ASSERT_EQ(d.list.size(), 9u);
  EXPECT_EQ(d.list[0].stroke.color, Color::rgb(0x78, 0x78, 0x78));
  EXPECT_EQ(d.list[0].stroke.align, platform::StrokeAlign::Outside);
  const Vec2 want[] = {{10, 10}, {60, 10}, {110, 10}, {10, 35}, {110, 35}, {10, 60}, {60, 60}, {110, 60}};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(d.list[i + 1].a, want[i]);
    EXPECT_FLOAT_EQ(d.list[i + 1].radius, 4);
    EXPECT_EQ(d.list[i + 1].stroke.color, Color::rgb(0x64, 0x64, 0x64));
  }
}

TEST(ShapeDrawing, HugeTextAtHighZoomLaysOutWithoutCrashing) {
  Drawn d;
  model::Shape s = shape_of(model::ShapeKind::TextBox, "W");
  // 2000 pt is held at 2000 px, and zoom 4 then asks for 8000 px, well beyond the size at which
  // glyphs are rasterised.
  s.format.font_size = 2000;
  d.draw(s, {{0, 0}, {20000, 20000}}, 4);
  const Shape* t = d.first(ShapeKind::Text);
  ASSERT_TRUE(t);
  // The layout keeps the large size; the cap applies to the glyph bitmap alone.
  EXPECT_GT(t->galley->size.y, 5000);
  // The glyphs come from a capped raster, scaled up.
  const auto quads = shape_fonts().glyph_quads(*t->galley);
  ASSERT_FALSE(quads.empty());
  // The lookup uses the galley's own face, glyph and size, so it finds the glyph that the laid-out
  // text uses.
  const platform::AtlasGlyph* g = shape_fonts().glyph(t->galley->glyphs[0].face, t->galley->glyphs[0].glyph, t->galley->glyphs[0].px);
  ASSERT_TRUE(g);
  EXPECT_LE(g->raster_px, 512);
}

}  // namespace
}  // namespace quorvel::ui::paint::shape_drawing_test
