// Chart scenes as PDF drawing operations.

#include "engine/paper/scene_drawing.hpp"

#include <array>
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/paper/arc_points.hpp"
#include "pdf/fonts.hpp"

namespace quorvel::engine {

namespace scene_drawing {

// The thinnest stroke used, in page points, so that a small scale cannot shrink a line to nothing.
constexpr float MIN_STROKE = 0.1f;

// The visitor for a scene's shapes, with one call operator for each kind. It holds the page and
// the placement by reference, so it must not outlive them.
struct Drawer {
  pdf::PdfPage& page;
  const ScenePlacement& at;
  std::vector<pdf::PdfPoint> placed;  // reused by every polyline and polygon
  std::vector<chart::Point> outline;  // a wedge's points before placing

  // The order of the arguments matters: std::max returns its first one when the comparison fails,
  // so a NaN width becomes MIN_STROKE. Swapped, the NaN would reach the page.
  float width(float w) const { return std::max(MIN_STROKE, at.scale * w); }  // a width that is not a number too
  pdf::PdfPoint place(const chart::Point& p) const { return {at.x + at.scale * p.x, at.y + at.scale * p.y}; }
  std::optional<pdf::PdfStroke> stroke(const std::optional<chart::Stroke>& s) const {
    if (!s) return std::nullopt;
    return pdf::PdfStroke{blend_over_white(s->color), width(s->width)};
  }
  // Overwrites the points of the shape before, so each shape must be drawn before the next one is
  // placed.
  void place_all(std::span<const chart::Point> points) {
    placed.clear();
    placed.reserve(points.size());
    for (const chart::Point& p : points) placed.push_back(place(p));
  }

  void operator()(const chart::Rect& r) {
    const float x = at.x + at.scale * r.x, y = at.y + at.scale * r.y, w = at.scale * r.w, h = at.scale * r.h;
    // The fill goes first, so that the outline lies on top of it.
    if (r.fill) page.fill_rect(x, y, w, h, blend_over_white(*r.fill));
    // The corner radius is not drawn: printed rectangles are square.
    if (r.stroke) page.stroke_rect(x, y, w, h, width(r.stroke->width), blend_over_white(r.stroke->color));
  }
  void operator()(const chart::Polyline& l) {
    place_all(l.points);
    if (l.dashed) {
      // Dashes scale with the scene: at scale 0.5 they are 1.5 points on and 1 point off.
      const std::array<float, 2> dash = {3 * at.scale, 2 * at.scale};
      page.draw_polyline(placed, width(l.width), blend_over_white(l.color), dash);
    } else {
      page.draw_polyline(placed, width(l.width), blend_over_white(l.color));
    }
  }
  void operator()(const chart::Polygon& g) {
    place_all(g.points);
    page.draw_polygon(placed, blend_over_white(g.fill), stroke(g.stroke));
  }
  void operator()(const chart::Wedge& w) {
    outline.clear();
    wedge_points(w, outline);
    place_all(outline);
    page.draw_polygon(placed, blend_over_white(w.fill), stroke(w.stroke));
  }
  void operator()(const chart::Circle& c) {
    if (!c.fill && !c.stroke) return;
    std::optional<std::uint32_t> fill;
    if (c.fill) fill = blend_over_white(*c.fill);
    page.draw_circle(at.x + at.scale * c.cx, at.y + at.scale * c.cy, at.scale * c.radius, fill, stroke(c.stroke));
  }
  void operator()(const chart::Text& t) {
    const float size = at.scale * t.size;
    const pdf::StandardFont font = t.bold ? pdf::StandardFont::HelveticaBold : pdf::StandardFont::Helvetica;
    const float w = pdf::pdf_text_width(font, size, t.text);
    // The shift along the baseline, from the width just measured: a centred text 40 wide starts 20
    // before its anchor. The next value, v, is the shift across the baseline as a share of the
    // text size.
    const float h = t.h_anchor == chart::HAnchor::Start ? 0.0f : t.h_anchor == chart::HAnchor::Center ? -w / 2 : -w;
    const float v = t.v_anchor == chart::VAnchor::Top      ? 0.78f * size
                    : t.v_anchor == chart::VAnchor::Middle ? 0.35f * size
                                                           : -0.21f * size;
    // An angle that is not finite is drawn as 0, both in this shift and in the call that draws the
    // text.
    float c = 1, s = 0;
    if (std::isfinite(t.angle)) {
      c = std::cos(t.angle);
      s = std::sin(t.angle);
    }
    const float ax = at.x + at.scale * t.x, ay = at.y + at.scale * t.y;
    // The shift (h, v) is turned with the text, so the anchor stays put at any angle. With h = -20
    // and v = 7.8, angle 0 starts at (ax - 20, ay + 7.8) and a quarter turn at (ax - 7.8, ay -
    // 20).
    page.draw_text(ax + c * h - s * v, ay + s * h + c * v, size, font, blend_over_white(t.color), t.text,
                   std::isfinite(t.angle) ? t.angle : 0.0f);
  }
};

}  // namespace scene_drawing

std::uint32_t blend_over_white(chart::Rgba color) {
  const std::uint32_t a = color.a;
  // With alpha 128 a channel of 0 becomes 255 * 127 / 255 = 127; alpha 255 keeps the channel and
  // alpha 0 gives white. Red ends up in the lowest byte.
  auto mix = [a](std::uint32_t c) { return (c * a + 255 * (255 - a)) / 255; };
  return mix(color.r) | mix(color.g) << 8 | mix(color.b) << 16;
}

// Draws the shapes in the order given, so later ones cover earlier ones. One drawer serves them
// all, which lets its point lists keep their capacity.
void draw_chart_scene(pdf::PdfPage& page, std::span<const chart::ChartShape> shapes, const ScenePlacement& at) {
  scene_drawing::Drawer drawer{page, at, {}, {}};
  for (const chart::ChartShape& shape : shapes) std::visit(drawer, shape);
}

}  // namespace quorvel::engine
