#pragma once
// Draws a chart scene with the screen painter: each scene point p at origin + s·p, line widths times
// max(s, 0.5), dashes of 4·s with gaps of 3·s, corner radii times s (whole pixels, 0..255), colours
// premultiplied by their alpha, wedges as triangle strips of 2..400 segments, non-convex polygons as
// bands, texts in the "ui" or "ui-bold" family at size·s.

#include "chart/scene.hpp"
#include "ui/platform/painter.hpp"

namespace quorvel::ui::chartview {

void paint_chart(platform::Painter& painter, platform::Vec2 origin, float scale, const chart::ChartScene& scene);

// The scene colour as the screen draws it: each channel times alpha / 255, rounded.
platform::Color screen_color(chart::Rgba color);

// Whether a closed outline is convex: the cross products of successive edges, those of magnitude
// at most 0.001 left out, all have one sign.
bool is_convex_outline(const std::vector<chart::Point>& points);

}  // namespace quorvel::ui::chartview
