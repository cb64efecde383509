/*
 * Pulls drawing shapes into the box 0..w by 0..h and drops those with nothing left to draw. A
 * single shape and a whole scene take the same path: std::visit hands the variant to Clamper,
 * whose overload for that type edits the shape in place and returns false to reject it. Geometry
 * is tested for finite values before it is clamped, because a clamp would turn a NaN into an
 * ordinary coordinate. The box size is a precondition: finite and not negative.
 */
#include "chart/scene.hpp"

#include <algorithm>
#include <cmath>

namespace quorvel::chart {

float usable_width(float width) { return std::isfinite(width) ? std::max(width, 0.0f) : 0.0f; }

namespace {

// A NaN comes out as lo, and a reversed range gives hi, where std::clamp would be undefined.
float clamp_to(float v, float lo, float hi) { return std::min(hi, std::max(lo, v)); }

bool finite_point(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A stroke survives only with a positive finite width, at most 50.
void clamp_stroke(std::optional<Stroke>& stroke) {
  if (!stroke) return;
  if (!std::isfinite(stroke->width) || stroke->width <= 0) {
    stroke.reset();
    return;
  }
  stroke->width = std::min(stroke->width, 50.0f);
}

// A size whose far edge, start + size, stays at or before `limit` in float arithmetic too.
float within(float start, float size, float limit) {
  while (size > 0 && start + size > limit) size = std::nextafter(size, 0.0f);
  return size;
}

// The radius of a circle at (cx, cy) that stays inside the box.
float inside_radius(float radius, float cx, float cy, float w, float h) {
  // The nearest side limits the radius: in a 100 by 50 box, a circle at (30, 20) asking for 40
  // gets 20. A centre on an edge gives 0, which the callers reject.
  float r = std::min({radius, cx, w - cx, cy, h - cy});
  while (r > 0 && (cx - r < 0 || cx + r > w || cy - r < 0 || cy + r > h)) r = std::nextafter(r, 0.0f);
  return r;
}

struct Clamper {
  float w;
  float h;

  // Sorting the two edges accepts negative sizes: x = 10 with w = -30 spans -20..10 and becomes
  // 0..10. A sum that overflows to infinity is still clamped to the box edge.
  bool operator()(Rect& r) const {
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h)) return false;
    const float left = clamp_to(std::min(r.x, r.x + r.w), 0, w);
    const float right = clamp_to(std::max(r.x, r.x + r.w), 0, w);
    const float top = clamp_to(std::min(r.y, r.y + r.h), 0, h);
    const float bottom = clamp_to(std::max(r.y, r.y + r.h), 0, h);
    const float nw = within(left, right - left, w);
    const float nh = within(top, bottom - top, h);
    if (!(nw > 0) || !(nh > 0)) return false;
    r.x = left;
    r.y = top;
    r.w = nw;
    r.h = nh;
    // A bad corner radius only squares the corners; it does not cost the rectangle.
    r.radius = std::isfinite(r.radius) ? clamp_to(r.radius, 0, std::min(nw, nh) / 2) : 0.0f;
    clamp_stroke(r.stroke);
    return true;
  }

  bool operator()(Polyline& p) const {
    if (p.points.size() < 2 || !std::isfinite(p.width)) return false;
    if (!std::all_of(p.points.begin(), p.points.end(), finite_point)) return false;
    // Points move one by one and segments are not cut at the edge, so a line that leaves the box
    // changes slope and runs along the border.
    clamp_points(p.points, w, h);
    p.width = clamp_to(p.width, 0.1f, 50.0f);
    return true;
  }

  bool operator()(Polygon& p) const {
    if (p.points.size() < 3) return false;
    if (!std::all_of(p.points.begin(), p.points.end(), finite_point)) return false;
    clamp_points(p.points, w, h);
    clamp_stroke(p.stroke);
    return true;
  }

  bool operator()(Wedge& s) const {
    if (!std::isfinite(s.cx) || !std::isfinite(s.cy) || !std::isfinite(s.outer_radius) ||
        !std::isfinite(s.inner_radius) || !std::isfinite(s.start_angle) || !std::isfinite(s.end_angle))
      return false;
    s.cx = clamp_to(s.cx, 0, w);
    s.cy = clamp_to(s.cy, 0, h);
    s.outer_radius = inside_radius(s.outer_radius, s.cx, s.cy, w, h);
    if (!(s.outer_radius > 0)) return false;
    // Must follow the shrinking of the outer radius, or the hole could end up larger than the
    // ring.
    s.inner_radius = clamp_to(s.inner_radius, 0, s.outer_radius);
    clamp_stroke(s.stroke);
    return true;
  }

  bool operator()(Circle& c) const {
    if (!std::isfinite(c.cx) || !std::isfinite(c.cy) || !std::isfinite(c.radius)) return false;
    c.cx = clamp_to(c.cx, 0, w);
    c.cy = clamp_to(c.cy, 0, h);
    c.radius = inside_radius(c.radius, c.cx, c.cy, w, h);
    if (!(c.radius > 0)) return false;
    clamp_stroke(c.stroke);
    return true;
  }

  // Only the anchor point is held in the box; the width of the text is not measured here.
  bool operator()(Text& t) const {
    if (t.text.empty() || !std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.size) ||
        !std::isfinite(t.angle))
      return false;
    t.x = clamp_to(t.x, 0, w);
    t.y = clamp_to(t.y, 0, h);
    t.size = clamp_to(t.size, 1, 200);
    return true;
  }
};

}  // namespace

void clamp_points(std::vector<Point>& points, float w, float h) {
  for (Point& p : points) {
    p.x = clamp_to(p.x, 0, w);
    p.y = clamp_to(p.y, 0, h);
  }
}

std::optional<ChartShape> clamp_shape(ChartShape shape, float w, float h) {
  if (!std::visit(Clamper{w, h}, shape)) return std::nullopt;
  return shape;
}

void clamp_scene(ChartScene& scene, float w, float h) {
  std::size_t kept = 0;
  const Clamper clamper{w, h};
  for (std::size_t i = 0; i < scene.shapes.size(); ++i) {
    if (!std::visit(clamper, scene.shapes[i])) continue;
    // Survivors slide down over the gaps in their old order, which keeps the stacking order. With
    // the second of three shapes dropped, the third moves to slot 1 and the tail is erased. The
    // test avoids moving a shape onto itself.
    if (kept != i) scene.shapes[kept] = std::move(scene.shapes[i]);
    ++kept;
  }
  scene.shapes.erase(scene.shapes.begin() + static_cast<std::ptrdiff_t>(kept), scene.shapes.end());
}

}  // namespace quorvel::chart
