/*
 * Paints chart scenes by visiting each shape and passing it to the `draw` overload for its type,
 * with one origin and scale for the whole scene. The preview path first fits the chart into a
 * rectangle, resolves its data and lays out the scene with a text measure at that same scale, then
 * joins the common path through `paint_chart`. The `draw` overloads share thread-local buffers,
 * which each one clears before filling.
 */
#include "ui/chartview/chart_painter.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "chart/chart_data.hpp"
#include "chart/scene_builder.hpp"
#include "model/chart.hpp"
#include "ui/platform/text_engine.hpp"

namespace quorvel::ui::chartview {

using platform::Vec2;

namespace {

// Buffers reused from shape to shape and frame to frame, so a steady frame allocates nothing here.
struct Buffers {
  std::vector<Vec2> points, outer, inner;
  std::vector<platform::MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
};
// One set per thread. The contents last only until the next shape clears them, so a `draw` must
// not count on what an earlier one left; clearing keeps the capacity for reuse.
thread_local Buffers buffers;

struct Mapping {
  Vec2 origin;
  float s = 1;
  Vec2 at(float x, float y) const { return {origin.x + s * x, origin.y + s * y}; }
  // The floor keeps thin lines visible in small charts: at scale 0.25 a width of 2 gives 1, not
  // 0.5.
  float width(float w) const { return w * std::max(s, 0.5f); }
};

platform::Stroke stroke_of(const std::optional<chart::Stroke>& stroke, const Mapping& m) {
  if (!stroke) return {};
  return platform::Stroke{m.width(stroke->width), screen_color(stroke->color)};
}

platform::Anchor text_anchor(chart::HAnchor h, chart::VAnchor v) {
  using A = platform::Anchor;
  // Rows follow the numeric order of `HAnchor` and columns that of `VAnchor`, so reordering either
  // enum means reordering this table.
  static constexpr A table[3][3] = {{A::LeftTop, A::LeftCenter, A::LeftBottom},
                                    {A::CenterTop, A::Center, A::CenterBottom},
                                    {A::RightTop, A::RightCenter, A::RightBottom}};
  return table[std::size_t(h)][std::size_t(v)];
}

void draw(platform::Painter& p, const Mapping& m, const chart::Rect& r) {
  const platform::Rect box{m.at(r.x, r.y), m.at(r.x + r.w, r.y + r.h)};
  const float radius = std::clamp(std::round(r.radius * m.s), 0.0f, 255.0f);
  // A shape without a fill is still issued with a transparent one, so its outline appears.
  p.rect(box, platform::CornerRadii::same(radius), r.fill ? screen_color(*r.fill) : platform::Color::transparent(),
         stroke_of(r.stroke, m));
}

void draw(platform::Painter& p, const Mapping& m, const chart::Polyline& l) {
  if (l.points.size() < 2) return;
  std::vector<Vec2>& pts = buffers.points;
  pts.clear();
  for (const chart::Point& q : l.points) pts.push_back(m.at(q.x, q.y));
  const platform::Dash dash = l.dashed ? platform::Dash{4 * m.s, 3 * m.s, 0} : platform::Dash{};
  p.path(pts, false, platform::Stroke{m.width(l.width), screen_color(l.color)}, dash);
}

void draw(platform::Painter& p, const Mapping& m, const chart::Polygon& g) {
  const std::size_t n = g.points.size();
  if (n < 3) return;
  std::vector<Vec2>& pts = buffers.points;
  pts.clear();
  for (const chart::Point& q : g.points) pts.push_back(m.at(q.x, q.y));
  const platform::Color fill = screen_color(g.fill);
  // Convexity is judged on the scene points rather than the mapped ones, so the choice between
  // polygon and mesh does not change with the scale.
  if (is_convex_outline(g.points)) {
    p.polygon(pts, fill);
  } else {
    // A band: its first half runs along one edge, its second half back along the other.
    std::vector<platform::MeshVertex>& vertices = buffers.vertices;
    vertices.clear();
    for (const Vec2& v : pts) vertices.push_back({v, {0, 0}, fill});
    std::vector<std::uint32_t>& indices = buffers.indices;
    indices.clear();
    // Step i joins points i and i+1 to the points facing them, n-1-i and n-2-i, with two
    // triangles. For n = 6 the steps are 0 and 1, covering the quads 0,1,4,5 and 1,2,3,4.
    for (std::size_t i = 0; i + 2 <= n / 2; ++i) {
      const auto a = std::uint32_t(i), b = std::uint32_t(i + 1), c = std::uint32_t(n - 2 - i),
                 d = std::uint32_t(n - 1 - i);
      indices.insert(indices.end(), {a, b, c, a, c, d});
    }
    if (!indices.empty()) p.mesh(vertices, indices);
  }
  // The outline comes after the fill so that it lies on top.
  if (g.stroke) p.path(pts, true, stroke_of(g.stroke, m));
}

void draw(platform::Painter& p, const Mapping& m, const chart::Wedge& w) {
  const float sweep = w.end_angle - w.start_angle;
  // A NaN or infinite sweep gives no step count, and converting it to int would be undefined.
  if (!std::isfinite(sweep)) return;
  // About 0.05 radians per segment: a full circle gives 6.283 / 0.05, rounded up to 126. The
  // absolute value lets a wedge run backwards.
  const int segments = std::clamp(int(std::ceil(std::fabs(sweep) / 0.05f)), 2, 400);
  const platform::Color fill = screen_color(w.fill);
  const auto point = [&](float radius, float angle) {
    // Angle 0 points up and angles grow clockwise, because y grows downwards on the screen.
    return m.at(w.cx + radius * std::sin(angle), w.cy - radius * std::cos(angle));
  };
  std::vector<platform::MeshVertex>& vertices = buffers.vertices;
  std::vector<std::uint32_t>& indices = buffers.indices;
  std::vector<Vec2>& outer = buffers.outer;
  std::vector<Vec2>& inner = buffers.inner;
  vertices.clear();
  indices.clear();
  outer.clear();
  inner.clear();
  for (int k = 0; k <= segments; ++k) {
    const float a = w.start_angle + sweep * float(k) / float(segments);
    outer.push_back(point(w.outer_radius, a));
    // Without a hole each inner point is the centre, so the same strip code also fills plain pie
    // slices.
    inner.push_back(w.inner_radius > 0 ? point(w.inner_radius, a) : m.at(w.cx, w.cy));
  }
  for (int k = 0; k <= segments; ++k) {
    vertices.push_back({outer[std::size_t(k)], {0, 0}, fill});
    vertices.push_back({inner[std::size_t(k)], {0, 0}, fill});
  }
  for (std::uint32_t k = 0; k < std::uint32_t(segments); ++k) {
    // Outer and inner vertices alternate, so step k has its outer vertex at 2k and its inner one
    // at 2k+1; two triangles fill the quad up to step k+1.
    const std::uint32_t o0 = 2 * k, i0 = o0 + 1, o1 = o0 + 2, i1 = o0 + 3;
    indices.insert(indices.end(), {o0, i0, o1, o1, i0, i1});
  }
  p.mesh(vertices, indices);
  if (w.stroke) {
    std::vector<Vec2>& edge = buffers.points;
    edge.assign(outer.begin(), outer.end());
    // The inner arc is added in reverse so the closed outline runs out along one arc and back
    // along the other without crossing itself. A plain slice closes through the centre instead.
    if (w.inner_radius > 0) edge.insert(edge.end(), inner.rbegin(), inner.rend());
    else edge.push_back(m.at(w.cx, w.cy));
    p.path(edge, true, stroke_of(w.stroke, m));
  }
}

void draw(platform::Painter& p, const Mapping& m, const chart::Circle& c) {
  p.circle(m.at(c.cx, c.cy), c.radius * m.s, c.fill ? screen_color(*c.fill) : platform::Color::transparent(),
           stroke_of(c.stroke, m));
}

void draw(platform::Painter& p, const Mapping& m, const chart::Text& t) {
  if (t.text.empty()) return;
  const platform::TextEngine* engine = p.text_engine();
  if (engine == nullptr) return;
  const std::optional<platform::FamilyId> family = engine->family(t.bold ? "ui-bold" : "ui");
  p.text(m.at(t.x, t.y), text_anchor(t.h_anchor, t.v_anchor), t.text, family.value_or(0), t.size * m.s,
         screen_color(t.color), t.angle);
}

}  // namespace

platform::Color screen_color(chart::Rgba c) { return platform::Color::rgba(c.r, c.g, c.b, c.a); }

float ui_text_width(const UiTextMeasure& measure, std::string_view text, float size, bool bold) {
  platform::TextEngine* engine = measure.text_engine();
  if (engine == nullptr || text.empty()) return 0;
  const std::optional<platform::FamilyId> family = engine->family(bold ? "ui-bold" : "ui");
  const float scale = measure.scale();
  const float px = size * scale;
  // A size that is zero, negative or not finite is never laid out.
  if (!std::isfinite(px) || px <= 0) return 0;
  const std::shared_ptr<const platform::Galley> g =
      engine->layout_text(text, family.value_or(0), px, platform::Color::rgb(0, 0, 0));
  if (!g) return 0;
  // Layout happens in pixels, so dividing by the scale returns to chart units; the floor keeps a
  // tiny scale from blowing up the result.
  return g->size.x / std::max(scale, 0.01f);
}

float UiTextMeasure::text_width(std::string_view text, float size, bool bold) const {
  return ui_text_width(*this, text, size, bold);
}

float chart_preview_scale(platform::Rect rect, float w, float h) {
  w = std::isfinite(w) ? std::max(w, 1.0f) : 1.0f;
  h = std::isfinite(h) ? std::max(h, 1.0f) : 1.0f;
  const float sx = rect.width() / w, sy = rect.height() / h;
  // `std::min` with a NaN would depend on the argument order, so a NaN quotient is replaced by the
  // other one. If both are NaN, the check below returns 0.
  float scale = std::isnan(sx) ? sy : std::isnan(sy) ? sx : std::min(sx, sy);
  if (!std::isfinite(scale) || scale <= 0) return 0;
  return scale;
}

void paint_chart_preview(platform::Painter& painter, platform::Rect rect, const model::Workbook& workbook,
                         std::size_t sheet_index, const model::Chart& chart) {
  // The sides are cleaned by the same rule as in `chart_preview_scale`, because the scene size and
  // the centring below must agree with the scale found there.
  const float w = std::isfinite(chart.anchor.width) ? std::max(chart.anchor.width, 1.0f) : 1.0f;
  const float h = std::isfinite(chart.anchor.height) ? std::max(chart.anchor.height, 1.0f) : 1.0f;
  const float scale = chart_preview_scale(rect, w, h);
  if (scale <= 0) return;
  const chart::ChartData data = chart::resolve_chart_data(workbook, sheet_index, chart);
  const UiTextMeasure measure(painter, scale);
  const chart::ChartScene scene = chart::build_chart_scene(chart, data, w, h, measure);
  platform::Painter narrowed = painter.with_clip(rect);
  const Vec2 c = rect.center();
  paint_chart(narrowed, Vec2{c.x - w * scale / 2, c.y - h * scale / 2}, scale, scene);
}

bool is_convex_outline(const std::vector<chart::Point>& pts) {
  const std::size_t n = pts.size();
  int sign = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const chart::Point& a = pts[(i + n - 1) % n];
    const chart::Point& b = pts[i];
    const chart::Point& c = pts[(i + 1) % n];
    // The sign tells which way the outline turns at b. For a = (0,0), b = (50,40), c = (100,0) it
    // is 50·(-40) - 40·50 = -4000; a corner with a positive product elsewhere makes the outline
    // non-convex.
    const float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    // Nearly straight corners are skipped, so rounding on collinear points cannot supply a false
    // sign.
    if (std::fabs(cross) <= 0.001f) continue;
    const int s = cross > 0 ? 1 : -1;
    if (sign == 0) sign = s;
    else if (s != sign) return false;
  }
  return true;
}

void paint_chart(platform::Painter& painter, Vec2 origin, float scale, const chart::ChartScene& scene) {
  const Mapping m{origin, scale};
  for (const chart::ChartShape& shape : scene.shapes) {
    // Shapes are drawn in scene order, later ones over earlier ones. A new shape type needs its
    // own `draw` overload or this call will not compile.
    std::visit([&](const auto& s) { draw(painter, m, s); }, shape);
  }
}

}  // namespace quorvel::ui::chartview
