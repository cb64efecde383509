/*
 * Checks the icons by painting them into in-memory shape lists, so no window is needed. Each test
 * makes a fresh Painted, paints through it and reads kinds, points, strokes and fills back from
 * its list. The text engine is shared between paints, as some icons hold glyphs. Expected
 * positions follow from the 16 x 16 design grid, scaled by side / 16 and centred in the rectangle.
 */
#include "ui/icons/icons.hpp"

#include <gtest/gtest.h>

#include <set>

#include "ui/platform/text_engine.hpp"

namespace quorvel::ui::icons {
namespace {

using platform::Color;
using platform::Painter;
using platform::Rect;
using platform::Shape;
using platform::ShapeKind;
using platform::ShapeList;
using platform::Vec2;

// A local static, so the font families are defined once, on the first call, and later paints reuse
// the engine.
platform::TextEngine& text_engine() {
  static platform::TextEngine te;
  static const bool defined = [] {
    const std::string dejavu[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    for (const char* f : {"cell", "cell-bold", "cell-italic"}) te.define_family(f, dejavu);
    return true;
  }();
  (void)defined;
  return te;
}

// A new Painter is made for each paint but appends to the same list, so a second paint on one
// Painted adds to the first one's shapes.
struct Painted {
  ShapeList list;
  void paint(Rect r, IconKind icon, Color c = Color::rgb(0x24, 0x24, 0x24)) {
    Painter p(list, &text_engine(), list.layer("main", platform::Order::Middle), Rect::everything());
    paint_icon(p, r, icon, c);
  }
};

const Color C = Color::rgb(0x24, 0x24, 0x24);

TEST(Icons, EveryMemberDrawsAndTheLibraryNamesThirty) {
  for (std::size_t i = 0; i < ICON_COUNT; ++i) {
    Painted p;
    p.paint(Rect::from_size({0, 0}, {16, 16}), IconKind(i));
    EXPECT_GT(p.list.size(), 0u) << icon_name(IconKind(i));
  }
  EXPECT_EQ(icon_name(IconKind::Print), "Print");
  EXPECT_EQ(std::size_t(IconKind::Print), 120u);
  // A set drops duplicates, so the size of 30 below also proves that the names differ.
  std::set<std::string_view> names;
  for (const IconLibraryEntry& e : ICON_LIBRARY) {
    names.insert(e.name);
    EXPECT_EQ(icon_from_library_name(e.name), e.icon);
  }
  EXPECT_EQ(names.size(), 30u);
  EXPECT_EQ(icon_from_library_name("line chart"), IconKind::LineChart);
  EXPECT_FALSE(icon_from_library_name("Check"));
  EXPECT_FALSE(icon_from_library_name("check "));
  EXPECT_FALSE(icon_from_library_name(""));
}

// Shapes compared field by field (the parts a drawing sets).
bool same_shapes(const ShapeList& a, const ShapeList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Shape &x = a[i], &y = b[i];
    if (x.kind != y.kind || !(x.rect == y.rect) || !(x.fill == y.fill) || x.stroke.width != y.stroke.width ||
        !(x.stroke.color == y.stroke.color) || !(x.a == y.a) || !(x.b == y.b) || x.radius != y.radius)
      return false;
    // Points are looked up through the list that holds the shape, hence a for x and b for y; the
    // four-iterator std::equal also rejects different point counts.
    const auto pa = a.points(x), pb = b.points(y);
    if (!std::equal(pa.begin(), pa.end(), pb.begin(), pb.end())) return false;
  }
  return true;
}

TEST(Icons, AliasesDrawIdentically) {
  const std::pair<IconKind, IconKind> aliases[] = {
      {IconKind::Search, IconKind::FindSelect},   {IconKind::Magnifier, IconKind::FindSelect},
      {IconKind::TableGrid, IconKind::Grid},      {IconKind::PrintTitles, IconKind::Grid},
      {IconKind::PaperSize, IconKind::Page},      {IconKind::ColumnChart, IconKind::Chart},
      {IconKind::Sparkline, IconKind::LineChart},
  };
  for (const auto& [alias, base] : aliases) {
    Painted a, b;
    a.paint(Rect::from_size({3, 5}, {24, 24}), alias);
    b.paint(Rect::from_size({3, 5}, {24, 24}), base);
    EXPECT_TRUE(same_shapes(a.list, b.list)) << icon_name(alias);
  }
  // Two different icons must compare unequal, else a comparison that accepts anything would pass
  // the loop above.
  Painted a, b;
  a.paint(Rect::from_size({0, 0}, {24, 24}), IconKind::Grid);
  b.paint(Rect::from_size({0, 0}, {24, 24}), IconKind::Page);
  EXPECT_FALSE(same_shapes(a.list, b.list));
}

TEST(Icons, SquareCanvasCentredOnTheShorterSide) {
  // Minus: (3, 8)-(13, 8), base width 1.3.
  struct Case { Rect rect; Vec2 first; Vec2 last; float width; };
  // First case: side 40 gives scale 2.5 and a left margin of (120 - 40) / 2 = 40, so x runs from
  // 40 + 3 x 2.5 = 47.5 to 40 + 13 x 2.5 = 72.5. Last case: 14 spare pixels of height give a top
  // margin of 7, so y = 7 + 8 = 15.
  const Case cases[] = {
      {Rect::from_size({0, 0}, {120, 40}), {40 + 7.5f, 20}, {40 + 32.5f, 20}, 2.6f},  // scale 2.5, clamp 2
      {Rect::from_size({0, 0}, {12, 12}), {2.25f, 6}, {9.75f, 6}, 1.3f},             // scale 0.75: base width
      {Rect::from_size({0, 0}, {32, 32}), {6, 16}, {26, 16}, 2.6f},                  // scale 2: doubled
      {Rect::from_size({10, 0}, {16, 30}), {13, 15}, {23, 15}, 1.3f},                // taller than wide
  };
  for (const Case& c : cases) {
    Painted p;
    p.paint(c.rect, IconKind::Minus);
    ASSERT_EQ(p.list.size(), 1u);
    const Shape& s = p.list[0];
    ASSERT_EQ(s.kind, ShapeKind::Path);
    const auto pts = p.list.points(s);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_FLOAT_EQ(pts[0].x, c.first.x);
    EXPECT_FLOAT_EQ(pts[0].y, c.first.y);
    EXPECT_FLOAT_EQ(pts[1].x, c.last.x);
    EXPECT_FLOAT_EQ(s.stroke.width, c.width);
  }
}

TEST(Icons, OutlinesStayOnePixelExceptTheClockRing) {
  // The sides give scales 0.75, 1 and 2.5, so the clock ring is expected at 1.15, 1.15 and 2.3.
  for (float side : {12.0f, 16.0f, 40.0f}) {
    for (std::size_t i = 0; i < ICON_COUNT; ++i) {
      Painted p;
      p.paint(Rect::from_size({0, 0}, {side, side}), IconKind(i));
      for (const Shape& s : p.list.shapes()) {
        if ((s.kind != ShapeKind::Rect && s.kind != ShapeKind::Circle) || !s.stroke.visible()) continue;
        const float want = IconKind(i) == IconKind::Clock ? 1.15f * std::clamp(side / 16, 1.0f, 2.0f) : 1.0f;
        EXPECT_FLOAT_EQ(s.stroke.width, want) << icon_name(IconKind(i)) << " at " << side;
      }
    }
  }
}

TEST(Icons, SecondaryToneAndFixedPalette) {
  // 255 x 0.45 + 0.5 = 115.25, cut to 115; a zero alpha gives 0.5, cut to 0.
  EXPECT_EQ(secondary_tone(Color::rgb(0x24, 0x24, 0x24)), Color::rgba(0x24, 0x24, 0x24, 115));
  EXPECT_EQ(secondary_tone(Color::transparent()).a, 0);
  // Paste with a transparent colour: the tan board, grey clip and white sheet still show.
  Painted p;
  p.paint(Rect::from_size({0, 0}, {16, 16}), IconKind::Paste, Color::transparent());
  int opaque_fills = 0;
  for (const Shape& s : p.list.shapes()) {
    if (s.fill.a == 255) ++opaque_fills;
    if (s.kind == ShapeKind::Path) EXPECT_EQ(s.stroke.color.a, 0);
  }
  EXPECT_EQ(opaque_fills, 3);
  // Paste: the sheet's outline is the caller's colour, its lines the secondary tone.
  Painted q;
  q.paint(Rect::from_size({0, 0}, {16, 16}), IconKind::Paste, C);
  // The indexes rest on paint order: shape 2 is the sheet and shape 3 its first line, so
  // reordering the drawing breaks them.
  EXPECT_EQ(q.list[2].stroke.color, C);
  EXPECT_EQ(q.list[3].stroke.color, secondary_tone(C));
  EXPECT_FLOAT_EQ(q.list[3].stroke.width, 1.15f);
}

}  // namespace
}  // namespace quorvel::ui::icons
