// The draw module's table: the ink tools, strokes and Ink to Shape, in the order the catalogue lists them.

#include "engine/catalogue.hpp"
#include "engine/cmd/draw/handlers.hpp"

namespace quorvel::engine {

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable.
std::vector<CommandSpec> draw_commands() {
  // clang-format off
  return {
    {std::nullopt, "draw.pen", "Pen", {"Draw", "Tools"},
     "{on?: bool, color?: hex, width?: 2}",
     requires_open_workbook, draw::pen, true, false, {}, IN_WORKBOOK},
    {std::nullopt, "draw.eraser", "Eraser", {"Draw", "Tools"},
     "{on?: bool}",
     requires_open_workbook, draw::eraser, true, false, {}, IN_WORKBOOK},
    {std::nullopt, "draw.lasso", "Lasso Select", {"Draw", "Tools"},
     "{} (selects ink by dragging; same as Select Objects)",
     requires_open_workbook, draw::lasso, true, false, {}, IN_WORKBOOK},
    {std::nullopt, "draw.stroke", "Ink Stroke", {},
     "{points: [[x,y],\xE2\x80\xA6] in sheet points, color?: hex, width?: 2}",
     requires_open_workbook, draw::draw_stroke, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "draw.inkToShape", "Ink to Shape", {"Draw", "Convert"},
     "{id?} converts an ink stroke (default: the last) into a rectangle, ellipse, triangle or line",
     requires_open_workbook, draw::ink_to_shape, true, true, {}, IN_WORKBOOK},
  };
  // clang-format on
}

}  // namespace quorvel::engine
