// The draw module's table: the ink of the Draw tab. The pen's settings come with the rest of the
// tab's commands; until then a stroke without its own colour and width takes the pen's defaults.

#include <nlohmann/json.hpp>  // the handlers' result type, for the rows' function objects

#include "engine/catalogue.hpp"
#include "engine/cmd/draw/handlers.hpp"

namespace quorvel::engine {

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable.
std::vector<CommandSpec> draw_commands() {
  // clang-format off
  return {
    {std::nullopt, "draw.stroke", "Ink Stroke", {},
     "{points: [[x,y],\xE2\x80\xA6] in sheet points, color?: hex, width?: 2}",
     requires_open_workbook, draw::draw_stroke, true, true, {}},
  };
  // clang-format on
}

}  // namespace quorvel::engine
