// Border lines, conditional-format visuals and the effective format, read back from recorded shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/grid/border_line.hpp"
#include "ui/grid/cf_visuals.hpp"
#include "ui/grid/effective_format.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::ui::grid {
namespace {

using model::BorderStyle;
using platform::Color;
using platform::ShapeKind;

// Members are initialised in declaration order, so the list has to stand before the painter built
// on it. Shapes painted through painter turn up in list, and the tests make a new Recorder for
// each call so that indexes start at 0.
struct Recorder {
  platform::ShapeList list;
  platform::Painter painter{list, nullptr, 0, platform::Rect::everything()};
};

TEST(BorderLine, EachStyleDrawsItsShapes) {
  const Color ink = Color::rgb(1, 2, 3);
  // Width and dash are checked for Line rows only; the Circle rows carry 0 and false as fillers.
  struct Case {
    BorderStyle style;
    std::size_t shapes;
    ShapeKind kind;
    float width;
    bool dashed;
  };
  // The dot counts go with the 10-pixel edge painted below: a dot every 2 pixels at 0, 2, 4, 6 and
  // 8, none at the end point, makes 5.
  const Case cases[] = {
      {BorderStyle::Thin, 1, ShapeKind::Line, 1, false},        {BorderStyle::Medium, 1, ShapeKind::Line, 2, false},
      {BorderStyle::Thick, 1, ShapeKind::Line, 3, false},       {BorderStyle::Dashed, 1, ShapeKind::Line, 1, true},
      {BorderStyle::DashDot, 1, ShapeKind::Line, 1, true},      {BorderStyle::MediumDashDot, 1, ShapeKind::Line, 2, true},
      {BorderStyle::SlantDashDot, 1, ShapeKind::Line, 2, true}, {BorderStyle::Dotted, 5, ShapeKind::Circle, 0, false},
      {BorderStyle::Hair, 5, ShapeKind::Circle, 0, false},      {BorderStyle::Double, 2, ShapeKind::Line, 1, false},
  };
  for (const Case& c : cases) {
    Recorder r;
    paint_border_line(r.painter, {0, 5}, {10, 5}, c.style, ink);
    // Fatal, because list[0] is read next. The style's number is printed to tell the cases apart.
    ASSERT_EQ(r.list.size(), c.shapes) << int(c.style);
    EXPECT_EQ(r.list[0].kind, c.kind) << int(c.style);
    if (c.kind == ShapeKind::Line) {
      EXPECT_EQ(r.list[0].stroke.width, c.width) << int(c.style);
      EXPECT_EQ(r.list[0].dash.on(), c.dashed) << int(c.style);
      // The pattern is 4 on and 2 off for widths 1 and 2 alike; it does not grow with the stroke.
      if (c.dashed) EXPECT_EQ((std::pair{r.list[0].dash.dash, r.list[0].dash.gap}), (std::pair{4.0f, 2.0f}));
    }
  }
  Recorder none;
  paint_border_line(none.painter, {0, 0}, {10, 0}, BorderStyle::None, ink);
  // None may record nothing or record strokes that can't be seen; the loop accepts both, and an
  // empty list passes.
  for (const platform::Shape& s : none.list.shapes()) EXPECT_FALSE(s.stroke.visible());
}

TEST(BorderLine, DotsAndDoubleLinesLieWhereTheyShould) {
  Recorder dots;
  paint_border_line(dots.painter, {0, 0}, {10, 0}, BorderStyle::Dotted, Color::rgb(0, 0, 0));
  // Centres lie at x = 0, 2, 4, 6 and 8, so spacing is counted from the start point. Radius 0.5
  // makes each dot 1 pixel wide.
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(dots.list[i].a.x, 2.0f * float(i));
    EXPECT_FLOAT_EQ(dots.list[i].radius, 0.5f);
  }
  // An edge of zero length has no room for even the first dot, so nothing is recorded.
  Recorder empty;
  paint_border_line(empty.painter, {3, 3}, {3, 3}, BorderStyle::Dotted, Color::rgb(0, 0, 0));
  EXPECT_EQ(empty.list.size(), 0u);

  Recorder vertical;  // a vertical Double edge at x = 100: lines at 98.5 and 101.5, the left first
  paint_border_line(vertical.painter, {100, 0}, {100, 20}, BorderStyle::Double, Color::rgb(0, 0, 0));
  EXPECT_FLOAT_EQ(vertical.list[0].a.x, 98.5f);
  EXPECT_FLOAT_EQ(vertical.list[1].a.x, 101.5f);
  // A slanted edge is shifted along x only, by 1.5, and not at right angles to itself: the first
  // line starts at (-1.5, 0).
  Recorder diagonal;
  paint_border_line(diagonal.painter, {0, 0}, {20, 20}, BorderStyle::Double, Color::rgb(0, 0, 0));
  EXPECT_FLOAT_EQ(diagonal.list[0].a.x, -1.5f);
  EXPECT_FLOAT_EQ(diagonal.list[0].a.y, 0);
  // A level edge is shifted along y instead: 50 - 1.5 = 48.5 for the first line.
  Recorder horizontal;
  paint_border_line(horizontal.painter, {0, 50}, {20, 50}, BorderStyle::Double, Color::rgb(0, 0, 0));
  EXPECT_FLOAT_EQ(horizontal.list[0].a.y, 48.5f);
}

TEST(CfVisuals, DataBars) {
  // The cell is 100 by 20. Bars keep 2 pixels clear on each side, which leaves 96 by 16 to fill.
  const platform::Rect cell{{10, 10}, {110, 30}};
  Recorder solid;
  paint_data_bar(solid.painter, cell, display::CfDataBar{0.5f, {0x63, 0x8E, 0xC6}, false});
  ASSERT_EQ(solid.list.size(), 1u);
  // Half of the 96 usable pixels is 48, so the bar runs from x = 12 to 60.
  EXPECT_EQ(solid.list[0].rect, (platform::Rect{{12, 12}, {12 + 48, 28}}));
  EXPECT_FALSE(solid.list[0].stroke.visible());
  Recorder full;
  paint_data_bar(full.painter, cell, display::CfDataBar{1.0f, {0, 0, 0}, false});
  // A full bar ends at 12 + 96 = 108, still 2 pixels short of the cell's edge.
  EXPECT_EQ(full.list[0].rect, (platform::Rect{{12, 12}, {108, 28}}));

  Recorder gradient;
  paint_data_bar(gradient.painter, cell, display::CfDataBar{1.0f, {0x63, 0x8E, 0xC6}, true});
  // A gradient bar is two shapes: the coloured area with four vertices first, then its outline.
  ASSERT_EQ(gradient.list.size(), 2u);
  const auto v = gradient.list.vertices(gradient.list[0]);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].color, Color::rgb(0x63, 0x8E, 0xC6));
  // The pale end is one part bar colour to three parts white, in whole numbers: (99 + 765) / 4 =
  // 216, (142 + 765) / 4 = 226 and (198 + 765) / 4 = 240, fractions dropped.
  EXPECT_EQ(v[1].color, Color::rgb((0x63 + 765) / 4, (0x8E + 765) / 4, (0xC6 + 765) / 4));
  // The outline is stroked inside the bar's edge, so it doesn't widen the bar.
  EXPECT_EQ(gradient.list[1].stroke.align, platform::StrokeAlign::Inside);
}

TEST(CfVisuals, IconClassesColoursAndShapes) {
  // The count comes from the digit that starts the set's name and ends up within 3 to 5: 0 gives
  // 3, 9 gives 5, and a name without a digit gives 3.
  EXPECT_EQ(icon_class_count("3Arrows"), 3);
  EXPECT_EQ(icon_class_count("0x"), 3);
  EXPECT_EQ(icon_class_count("9x"), 5);
  EXPECT_EQ(icon_class_count("Arrows"), 3);
  EXPECT_EQ(icon_color(3, 0), Color::rgb(0xD1, 0x3B, 0x2F));
  EXPECT_EQ(icon_color(3, 1), Color::rgb(0xF2, 0xB8, 0x2E));
  // With three classes the last index is 2, so 3 is out of range and gets grey.
  EXPECT_EQ(icon_color(3, 3), Color::rgb(0xA0, 0xA0, 0xA0));
  // The ends of the five-class scale; the lowest is the same red as in the three-class set, 0xD1
  // being 209.
  EXPECT_EQ(icon_color(5, 0), Color::rgb(209, 59, 47));
  EXPECT_EQ(icon_color(5, 4), Color::rgb(46, 158, 79));
  // The middle of five is a straight mix of the two ends with fractions dropped, not the
  // three-class amber: (209 + 46) / 2 = 127, (59 + 158) / 2 = 108, (47 + 79) / 2 = 63.
  EXPECT_EQ(icon_color(5, 2), Color::rgb(127, 108, 63));

  const platform::Rect cell{{0, 0}, {80, 16}};
  const float s = 0.8f;
  // Gives the kind of the first shape and the height of its first point relative to y = 8, the
  // middle of the 16-pixel cell. Negative is above, as y grows downwards; a shape without points
  // gives 0.
  const auto first_point_y = [&](std::string_view set, std::uint32_t index) {
    Recorder r;
    paint_cf_icon(r.painter, cell, set, index, s);
    const auto pts = r.list.points(r.list[0]);
    return std::pair{r.list[0].kind, pts.empty() ? 0.0f : pts[0].y - 8};
  };
  EXPECT_LT(first_point_y("3Arrows", 2).second, 0);  // up: its tip above the centre
  EXPECT_GT(first_point_y("3Arrows", 0).second, 0);  // down
  EXPECT_EQ(first_point_y("5Arrows", 2).second, 0);  // right: its tip on the centre line
  EXPECT_EQ(first_point_y("3Symbols", 1).first, ShapeKind::Circle);

  Recorder rating;
  paint_cf_icon(rating.painter, cell, "4Rating", 1, s);
  // Index 1 draws two bars, the second one checked below.
  ASSERT_EQ(rating.list.size(), 2u);
  // The icon's side is 12 * 0.8 = 9.6 pixels, so the height is (9.6 - 4) / 3, about 1.867. The
  // tolerance absorbs float rounding.
  EXPECT_NEAR(rating.list[1].rect.height(), (12 * s - 4) / 3, 1e-4);
  Recorder box;
  paint_cf_icon(box.painter, cell, "3Symbols", 0, s);
  EXPECT_FLOAT_EQ(box.list[0].a.x, 2 + 6 * s);  // the 9.6-pixel box starts 2 pixels in
}

TEST(EffectiveFormat, FillsAndColours) {
  model::Theme theme = model::default_theme();
  model::Fill gray;
  gray.pattern = model::PatternType::Gray125;
  gray.fg = model::Color::from_rgb(0xFF0000);
  // The pattern is shown as one flat colour, a quarter foreground and three quarters white: green
  // and blue are 255 * 3 / 4 = 191.
  EXPECT_EQ(fill_color(gray, theme), Color::rgb(255, 191, 191));
  model::Fill solid_auto;
  solid_auto.pattern = model::PatternType::Solid;
  // A solid pattern whose foreground was left automatic yields no colour at all, just like a fill
  // with no pattern.
  EXPECT_FALSE(fill_color(solid_auto, theme));
  EXPECT_FALSE(fill_color(model::Fill{}, theme));
  // Index 12 gives black, not the fallback passed as the third argument.
  EXPECT_EQ(screen_color(model::Color::from_theme(12, 0), theme, Color::rgb(9, 9, 9)), Color::rgb(0, 0, 0));
  EXPECT_EQ(screen_color(model::Color::from_theme(4, 0), theme, Color::rgb(9, 9, 9)), Color::rgb(0x15, 0x60, 0x82));
  // An automatic colour takes the fallback but makes it opaque: alpha 0 goes in and a full colour
  // comes out.
  EXPECT_EQ(screen_color(model::Color::automatic(), theme, Color::rgba(9, 9, 9, 0)), Color::rgb(9, 9, 9));
}

TEST(EffectiveFormat, DifferentialStylesOnlySwitchOn) {
  model::Style bold = model::default_style();
  bold.font.bold = true;
  bold.set_num_fmt("0.00");
  // A default value in the differential style means "leave as it is", so it can't turn bold off or
  // put General back over 0.00.
  model::Style dxf = model::default_style();  // not bold, General, no lines
  dxf.font.italic = true;
  dxf.borders.left.style = BorderStyle::Thick;
  model::Style out = bold;
  apply_differential_style(out, dxf);
  EXPECT_TRUE(out.font.bold);
  EXPECT_TRUE(out.font.italic);
  EXPECT_EQ(out.num_fmt_code(), "0.00");
  EXPECT_EQ(out.borders.left.style, BorderStyle::Thick);
  EXPECT_EQ(out.borders.right.style, BorderStyle::None);
}

TEST(EffectiveFormat, StyleInForceRowColumnAndTable) {
  model::Workbook wb = model::new_workbook();
  model::Style red = model::default_style();
  red.fill.pattern = model::PatternType::Solid;
  red.fill.fg = model::Color::from_rgb(0xFF0000);
  model::Style blue = red;
  blue.fill.fg = model::Color::from_rgb(0x0000FF);
  const std::uint32_t red_id = model::intern_style(wb.styles.mut(), red);
  const std::uint32_t blue_id = model::intern_style(wb.styles.mut(), blue);
  // The reference points into wb, so the lines, the cell and the styles set through it are what
  // the calls below read.
  model::Sheet& s = *model::sheet_mut(wb, 0);
  model::LineInfo col;
  col.style = red_id;
  s.cols.insert_or_assign(2, col);
  model::LineInfo row;
  row.style = blue_id;
  s.rows.insert_or_assign(4, row);
  display::CfStatsCache cf;
  // Row 10 has no style of its own, so column 2's red shows through although no cell is stored
  // there.
  EXPECT_EQ(effective_cell_format(wb, 0, s, 10, 2, cf).fill, Color::rgb(255, 0, 0));
  EXPECT_EQ(effective_cell_format(wb, 0, s, 4, 2, cf).fill, Color::rgb(0, 0, 255));  // the row wins
  EXPECT_FALSE(effective_cell_format(wb, 0, s, 10, 3, cf).fill);
  // Neither row 7 nor column 7 has a style, so the result depends on the cell's own style number
  // alone.
  model::set_cell(s, 7, 7, model::Cell{core::Value::number(1), nullptr, 999});  // past the table: style 0
  EXPECT_FALSE(effective_cell_format(wb, 0, s, 7, 7, cf).fill);
  EXPECT_EQ(effective_cell_format(wb, 0, s, 7, 7, cf).font_color, Color::rgb(0, 0, 0));
}

TEST(EffectiveFormat, TableCellsDrawTheTableLook) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = *model::sheet_mut(wb, 0);
  model::Table t;
  t.name = "T";
  // Both ends are included: row 0 is the header, rows 1 to 3 are data, and columns 0 and 1 match
  // the two entries made below.
  t.range = {{0, 0}, {3, 1}};
  t.columns.resize(2);
  t.style = "TableStyleMedium2";
  s.tables.push_back(t);
  display::CfStatsCache cf;
  // No cell is stored anywhere on the sheet, so fill, white text and bold all come from the table
  // style.
  const EffectiveFormat header = effective_cell_format(wb, 0, s, 0, 0, cf);
  EXPECT_EQ(header.fill, Color::rgb(0x15, 0x60, 0x82));  // accent 1 of the default theme
  EXPECT_EQ(header.font_color, Color::rgb(255, 255, 255));
  EXPECT_TRUE(header.style().font.bold);
  EXPECT_TRUE(effective_cell_format(wb, 0, s, 1, 1, cf).fill);   // first data row: a band
  EXPECT_FALSE(effective_cell_format(wb, 0, s, 2, 1, cf).fill);  // second: none
  EXPECT_FALSE(effective_cell_format(wb, 0, s, 4, 0, cf).fill);  // below the table
}

}  // namespace
}  // namespace quorvel::ui::grid
