#pragma once
// The gestures that reshape the sheet from the grid: the fill handle (drag, and double-click to fill
// down), column and row resizing by a header border, moving whole columns by their header, the
// freeze handles and moving the selected cells by their border. The pointer pass starts them at a
// press, calls `drag_reshaping_gesture` on every dragged frame and `release_reshaping_gesture` with
// the gesture it took at the release.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/cell_ref.hpp"
#include "ui/grid/grid_layout.hpp"
#include "ui/grid_state.hpp"
#include "ui/platform/input.hpp"

namespace quorvel::model {
struct Sheet;
}
namespace quorvel::engine {
struct OpenWorkbook;
}
namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::grid {

// The source of a fill or a move: the selection's last range, or the active cell alone.
core::RangeRef drag_source_range(const engine::OpenWorkbook& book);

// The target of a fill drag towards (row, col): the source extended along the axis the pointer moved
// further on (the vertical one on a tie); the source itself while the pointer is inside it.
core::RangeRef fill_target(const core::RangeRef& source, std::uint32_t row, std::uint32_t col);

// The frozen column count (rows with `columns_axis` false) a freeze drag asks for at a point; it
// always leaves at least 40 pixels of scrolling area.
std::uint32_t freeze_count_at(const GridLayout& layout, float x, float y, bool columns_axis);

// The toasts of a resize drag: "Width: 8.43 (64 pixels)" for w = 64 sheet units, and
// "Height: 15.00 (20 pixels)" for h = 20.
std::string column_width_toast(double width);
std::string row_height_toast(double height);

// Starts counting the undo steps of a gesture (at its press).
void begin_gesture_undo(UiApp& app);
// After a command of a drag frame: when the newest two undo steps were both made by this gesture and
// carry byte-equal labels, the newest is removed, so that one undo reverts the whole drag. Steps
// recorded before the press are never merged.
void merge_repeated_undo_step(UiApp& app);

// One dragged frame of a reshaping gesture at the (unclamped) pointer. Does nothing for the others.
void drag_reshaping_gesture(UiApp& app, GridDrag& drag, const GridLayout& layout, const model::Sheet& sheet,
                            platform::Vec2 pointer);
// What the release of a reshaping gesture sends; `command_held` picks the alternate fill.
void release_reshaping_gesture(UiApp& app, const GridDrag& taken, const GridLayout& layout, bool command_held);

// The fill-handle double-click: fills the source down as far as the neighbouring column holds data
// (at most 1,000,000 rows). Gives whether a command was sent.
bool fill_down_to_neighbour(UiApp& app, const model::Sheet& sheet, const core::RangeRef& source);
// The last row of the neighbouring data below `source` (its own last row when there is none).
std::uint32_t fill_down_end(const model::Sheet& sheet, const core::RangeRef& source);

}  // namespace quorvel::ui::grid
