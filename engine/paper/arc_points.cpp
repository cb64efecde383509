// Arcs of chart wedges flattened into points.

#include "engine/paper/arc_points.hpp"

#include <cmath>

namespace quorvel::engine {

namespace arc_points_detail {
constexpr float FULL_TURN = 6.2831855f;
constexpr float STEP = 0.08726647f;  // 5 degrees
constexpr std::uint32_t MAX_STEPS = 400;
}  // namespace arc_points_detail

void arc_points(float cx, float cy, float radius, float a0, float a1, std::uint32_t n, ArcDirection direction,
                std::vector<chart::Point>& points) {
  if (n == 0) return;
  const float span = a1 - a0;
  const float steps = static_cast<float>(n);
  for (std::uint32_t i = 0; i <= n; ++i) {
    const std::uint32_t k = direction == ArcDirection::Forward ? i : n - i;
    // The product first, then the division, then a0: k = 0 gives a0 and k = n gives a1 exactly.
    const float t = span * static_cast<float>(k) / steps + a0;
    points.push_back({cx + radius * std::sin(t), cy - radius * std::cos(t)});
  }
}

std::uint32_t wedge_steps(float a0, float a1) {
  namespace d = arc_points_detail;
  float span = std::fabs(a1 - a0);
  if (span > d::FULL_TURN) span = d::FULL_TURN;  // a span that is not a number stays one
  const float steps = std::ceil(span / d::STEP);
  std::uint32_t n = 0;
  if (steps > 0) n = steps >= float(d::MAX_STEPS) ? d::MAX_STEPS : static_cast<std::uint32_t>(steps);
  if (n < 3) n = 2;
  return n;
}

void wedge_points(const chart::Wedge& wedge, std::vector<chart::Point>& points) {
  const std::uint32_t n = wedge_steps(wedge.start_angle, wedge.end_angle);
  const bool ring = wedge.inner_radius > 0;
  points.reserve(points.size() + (n + 1) * (ring ? 2 : 1) + 1);
  arc_points(wedge.cx, wedge.cy, wedge.outer_radius, wedge.start_angle, wedge.end_angle, n, ArcDirection::Forward,
             points);
  if (ring) {
    arc_points(wedge.cx, wedge.cy, wedge.inner_radius, wedge.start_angle, wedge.end_angle, n, ArcDirection::Backward,
               points);
  } else {
    points.push_back({wedge.cx, wedge.cy});
  }
}

}  // namespace quorvel::engine
