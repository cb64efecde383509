/*
 * Turns a border style into a width and a drawing method through one table, then draws the segment
 * with the painter's lines or circles. The width query and the drawing look up the same row, so a
 * new style needs its row at the enum's position.
 */
#include "ui/grid/border_line.hpp"

#include <cmath>

namespace quorvel::ui::grid {

namespace {

enum class Method { Solid, Dashes, Dots, Double };

struct StyleRow {
  float width;
  Method method;
};

// By BorderStyle, in stored order.
constexpr StyleRow STYLE_TABLE[] = {
    {0, Method::Solid},   // None
    {1, Method::Solid},   // Thin
    {2, Method::Solid},   // Medium
    {3, Method::Solid},   // Thick
    {1, Method::Dashes},  // Dashed
    {1, Method::Dots},    // Dotted
    {1, Method::Double},  // Double
    {1, Method::Dots},    // Hair
    {2, Method::Dashes},  // MediumDashed
    {1, Method::Dashes},  // DashDot
    {2, Method::Dashes},  // MediumDashDot
    {1, Method::Dashes},  // DashDotDot
    {2, Method::Dashes},  // MediumDashDotDot
    {2, Method::Dashes},  // SlantDashDot
};

// A value past the table's end falls back to row 0, width 0, so the lookup stays within the array.
const StyleRow& row_of(model::BorderStyle style) {
  const auto i = static_cast<std::size_t>(style);
  return STYLE_TABLE[i < std::size(STYLE_TABLE) ? i : 0];
}

}  // namespace

float border_width(model::BorderStyle style) { return row_of(style).width; }

void paint_border_line(platform::Painter& painter, platform::Vec2 from, platform::Vec2 to, model::BorderStyle style,
                       platform::Color color) {
  using platform::Stroke;
  using platform::Vec2;
  const StyleRow& row = row_of(style);
  switch (row.method) {
    case Method::Solid:
      painter.line(from, to, Stroke{row.width, color});
      return;
    case Method::Dashes:
      painter.line(from, to, Stroke{row.width, color}, platform::Dash{4, 2, 0});
      return;
    case Method::Dots: {
      const Vec2 d = to - from;
      const float len = platform::length(d);
      // Stops a zero or NaN length before the division.
      if (!(len > 0)) return;
      const Vec2 unit{d.x / len, d.y / len};
      // Dots start at `from` and stop short of the end: length 5 gives 0, 2 and 4.
      for (float t = 0; t < len; t += 2) painter.circle(from + unit * t, row.width / 2, color);
      return;
    }
    case Method::Double: {
      // Diagonals shift sideways like verticals; the centre lines end up 3 apart.
      const Vec2 shift = std::fabs(from.y - to.y) < 0.5f ? Vec2{0, 1.5f} : Vec2{1.5f, 0};
      painter.line(from - shift, to - shift, Stroke{1, color});
      painter.line(from + shift, to + shift, Stroke{1, color});
      return;
    }
  }
}

}  // namespace quorvel::ui::grid
