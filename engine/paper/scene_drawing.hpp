#pragma once
// A chart scene drawn on a PDF page: each scene point lands at origin + scale x point, lengths are
// scaled, colours are blended over white (the page is opaque), wedges become polygons and texts take
// Helvetica or Helvetica-Bold as the chart layout measured them.

#include <cstdint>
#include <span>

#include "chart/scene.hpp"
#include "pdf/document.hpp"

namespace quorvel::engine {

struct ScenePlacement {
  float x = 0;  // where the scene's origin lands on the page
  float y = 0;
  float scale = 1;  // page points per scene unit
};

// The colour as it shows over white, packed for the page: each channel (c a + 255 (255 - a)) / 255.
std::uint32_t blend_over_white(chart::Rgba color);

void draw_chart_scene(pdf::PdfPage& page, std::span<const chart::ChartShape> shapes, const ScenePlacement& at);

}  // namespace quorvel::engine
