#pragma once
// One floating shape in its screen rectangle: fill and outline by kind, lines and arrows, icons, ink
// strokes and the shape's text; and the selection frame with its eight handles that every selected
// object gets.

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/color.hpp"
#include "model/drawing.hpp"
#include "ui/icons/icons.hpp"
#include "ui/platform/painter.hpp"

namespace quorvel::ui::paint {

// What the drawing of a shape needs to know about the window: the selected shape and the shape the
// text box editor has open on the active sheet, when any.
struct ShapeSelection {
  std::optional<std::uint32_t> selected;
  std::optional<std::uint32_t> editing;
};

// An opaque colour from a model colour: its RGB value, or the theme's slot (black above 11) tinted by
// tint / 1000; none for `Auto`.
std::optional<platform::Color> shape_color(const model::Color& color, const model::Theme& theme);
// The outline colour: none with `no_line`, #606060 for `Auto`.
std::optional<platform::Color> shape_line_color(const model::Shape& shape, const model::Theme& theme);
// The text colour: `text_color` when set and not `Auto`, else black in a text box and white elsewhere.
platform::Color shape_text_color(const model::Shape& shape, const model::Theme& theme);
// The text size on screen: `font_size` × 96 / 72 (else 14 px), clamped to 1..2000, times zoom.
float shape_text_px(const model::Shape& shape, float zoom);
// The icon an `Icon` shape's text names, compared whole and ignoring ASCII letter case.
std::optional<icons::IconKind> shape_icon(std::string_view name);
// The pen width of an ink stroke before zoom is model::ink_pen_width.
using model::ink_pen_width;
// The displacement of the eight outline copies of a shape's text: width × 96 / 72 × zoom × 0.5,
// clamped to 0.5..20 pixels.
float text_outline_offset(float width_pt, float zoom);

// Draws the shape into `rect` (its screen rectangle at `zoom`).
void draw_shape(platform::Painter& painter, const model::Shape& shape, platform::Rect rect, float zoom,
                const model::Theme& theme, const ShapeSelection& selection);

// A 1-pixel #787878 frame just outside the rectangle and eight handles of radius 4 (white, ringed
// #646464) at its corners and edge midpoints; neither follows the zoom.
void draw_selection_handles(platform::Painter& painter, platform::Rect rect);

}  // namespace quorvel::ui::paint
