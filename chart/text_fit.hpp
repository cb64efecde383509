#pragma once
// Labels cut to the width they may take, plain labels appended to a scene, and the automatic colour
// of a series or point position.

#include <cstddef>
#include <string>
#include <string_view>

#include "chart/scene.hpp"

namespace quorvel::chart {

// The text whole when its width at `size` (regular) is at most max_width; else its longest prefix
// (of at most 399 characters) followed by "…" that fits; else empty. Never the bare "…"; nothing fits
// a NaN width.
std::string fit_text(const TextMeasure& measure, std::string_view text, float size, float max_width);

// Appends a regular, unrotated Text unless the text is empty.
void push_text(ChartScene& scene, float x, float y, std::string text, float size, Rgba color, HAnchor h_anchor,
               VAnchor v_anchor);

// The default theme's accent 1 + (i mod 6), tinted by 0, 0.4, -0.25, 0.6, -0.5, 0.2 for each further
// round of six; opaque.
Rgba default_series_color(std::size_t i);

// Accent 4 + (i mod 6) of a theme's colour list tinted by the round of i, as default_series_color.
// `colors` holds the twelve theme colours as 0xRRGGBB.
Rgba automatic_color(const std::uint32_t* colors, std::size_t i);

// The luminance rule for labels inside filled shapes: white on dark fills, #262626 on light ones.
Rgba label_color_on(Rgba fill);

}  // namespace quorvel::chart
