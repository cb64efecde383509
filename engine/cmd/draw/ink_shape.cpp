/*
 * Decides a shape from two tests on a stroke: whether its two ends come close together, and which
 * corners of its box it passes near. Nearness is measured to the recorded points and not to the
 * segments between them, so a corner crossed between two widely spaced points doesn't count.
 */
#include "engine/cmd/draw/ink_shape.hpp"

#include <algorithm>
#include <cmath>

namespace quorvel::engine::draw {

namespace {

float distance(float ax, float ay, float bx, float by) { return std::hypot(ax - bx, ay - by); }

bool touched(const std::vector<model::InkPoint>& points, float x, float y, float tolerance) {
  const float limit = tolerance * tolerance;
  return std::any_of(points.begin(), points.end(), [&](const model::InkPoint& p) {
    const float dx = p.x - x, dy = p.y - y;
    return dx * dx + dy * dy < limit;
  });
}

}  // namespace

model::ShapeKind recognize_ink_shape(const std::vector<model::InkPoint>& points, float w, float h) {
  using K = model::ShapeKind;
  if (points.empty()) return K::Line;
  const model::InkPoint& first = points.front();
  const model::InkPoint& last = points.back();
  // The negated less-than also sends a NaN distance to Line.
  if (!(distance(first.x, first.y, last.x, last.y) < 0.25f * std::max(w, h))) return K::Line;
  // A 100 by 40 box gives a reach of 0.15 * 40 = 6 units; the floor of 8 keeps it at 1.2 or more
  // for a very flat stroke.
  const float t = 0.15f * std::max(std::min(w, h), 8.0f);
  const bool top_left = touched(points, 0, 0, t), top_right = touched(points, w, 0, t);
  const bool bottom_left = touched(points, 0, h, t), bottom_right = touched(points, w, h, t);
  const int corners = int(top_left) + int(top_right) + int(bottom_left) + int(bottom_right);
  if (corners >= 3) return K::Rectangle;
  if (bottom_left && bottom_right && touched(points, w / 2, 0, t)) return K::Triangle;
  return K::Ellipse;
}

}  // namespace quorvel::engine::draw
