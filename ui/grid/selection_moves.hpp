#pragma once
// Operations that the grid's pointer and keyboard handling share: the autofit commands of a
// double-click on a header border, the keyboard selection move, automatic scrolling during a drag,
// and the fill-handle and selection-border hit tests; and the commands of the grid's other gestures,
// built here so that the gestures' own files need only the JSON library's declarations.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/cell_ref.hpp"
#include "ui/grid/grid_layout.hpp"

namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::grid {

struct OutlineCommand;

struct GridCommand {
  std::string id;
  std::string params;  // JSON text of the parameters object
};

// "home.autofitRowHeight": {} when the row lies in a selected whole-row range, else {"rows": "5:5"}.
GridCommand autofit_rows_command(std::span<const core::RangeRef> selection, std::uint32_t row);
// "home.autofitColumnWidth": {} when the column lies in a selected whole-column range, else {"cols": "C:C"}.
GridCommand autofit_columns_command(std::span<const core::RangeRef> selection, std::uint32_t col);

// Sends selection.move and asks the next frame to reveal the active cell.
void move_selection(bool extend, bool jump, UiApp& app, std::int64_t dr, std::int64_t dc);
// Moves the active sheet's offset by (dx, dy), never below 0.
void autoscroll(UiApp& app, float dx, float dy);

// cell.set {"cell", "input"} through the command road: an entry picked from a validation list.
void send_cell_input(UiApp& app, core::CellRef cell, std::string_view input);
// view.zoom {"percent"} straight to the engine: a step of a zoom gesture.
void send_zoom_percent(UiApp& app, std::uint16_t percent);
// An outline button's command through the command road, with outline_command_params.
void send_outline_command(UiApp& app, const OutlineCommand& command);

bool fill_handle_hit(platform::Rect handle, const PaneRects& panes, float x, float y);
bool selection_border_hit(platform::Rect range, const PaneRects& panes, float x, float y);

}  // namespace quorvel::ui::grid
