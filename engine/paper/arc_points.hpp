#pragma once
// Circular arcs as points, for the pie and doughnut wedges the page renderer fills as polygons.
// Angles are radians, 0 straight up from the centre and growing clockwise in a space whose y grows
// downward: an angle t lies at (cx + r sin t, cy - r cos t). Everything is single precision.

#include <cstdint>
#include <vector>

#include "chart/scene.hpp"

namespace quorvel::engine {

enum class ArcDirection : std::uint8_t { Forward, Backward };

// Appends n + 1 points of the arc from a0 to a1 in n equal steps (k = 0 .. n forward, n .. 0
// backward), with t = (a1 - a0) * k / n + a0. Nothing for n = 0.
void arc_points(float cx, float cy, float radius, float a0, float a1, std::uint32_t n, ArcDirection direction,
                std::vector<chart::Point>& points);

// The steps of a wedge's arcs: the span, at most one turn, in steps of 5 degrees rounded up; 2 when
// that is below 3 (a span that is not a number included), at most 400.
std::uint32_t wedge_steps(float a0, float a1);

// The outline of a wedge, appended: its outer arc forward, then its inner arc backward for a doughnut
// slice (inner radius above 0) or the centre for a pie slice.
void wedge_points(const chart::Wedge& wedge, std::vector<chart::Point>& points);

}  // namespace quorvel::engine
