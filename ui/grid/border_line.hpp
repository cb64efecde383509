#pragma once
// One straight border segment of a cell in one of the fourteen border styles, drawn where the caller
// puts it (no snapping, no shortening). The grid and the border previews share it.

#include "model/style.hpp"
#include "ui/platform/painter.hpp"

namespace quorvel::ui::grid {

// The line width of a style (0 for None; Double draws two 1-pixel lines).
float border_width(model::BorderStyle style);

void paint_border_line(platform::Painter& painter, platform::Vec2 from, platform::Vec2 to, model::BorderStyle style,
                       platform::Color color);

}  // namespace quorvel::ui::grid
