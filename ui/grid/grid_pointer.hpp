#pragma once
// The grid's pointer pass: once per frame it turns what the pointer did over the grid into selection
// changes and commands (clicks, Shift- and Ctrl-clicks, double-clicks, header selection, the reshaping
// drags of grid_drags.hpp, context and header menus) and sets the cursor, the hover tips and the hover
// cell. A gesture that spans frames lives in the UI object's `grid_drag`.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/cell_ref.hpp"
#include "ui/grid/grid_layout.hpp"
#include "ui/platform/context.hpp"

namespace quorvel::model {
struct Sheet;
struct Workbook;
}
namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::grid {

// One pass over this frame's pointer input on the grid region `resp`.
void handle_grid_pointer(UiApp& app, platform::Context& ctx, const platform::Response& resp, const GridLayout& layout,
                         const model::Sheet& sheet, const model::Workbook& workbook);

// Sends selection.set for a header or cell selection; `additive` (the command key) adds the range to
// the selection, or removes it when it is already there and not alone.
void set_selection_range(UiApp& app, const core::RangeRef& range, bool additive, std::uint32_t active_row,
                         std::uint32_t active_col);
// Grows the selection's last range (or the reference being pointed at) to the cell under (x, y).
void extend_selection_to_pointer(UiApp& app, const GridLayout& layout, std::string_view sheet_name,
                                 std::size_t sheet_index, float x, float y);
// Puts the range's reference into an open cell editor that accepts one at its cursor; false when
// there is none (nothing happens then).
bool insert_reference_for_range(UiApp& app, std::size_t sheet_index, std::string_view sheet_name,
                                const core::RangeRef& range);
// Follows a cell's link: a place in the workbook through Go To, an address after asking the user, a
// refused target with its reason in the box titled "Hyperlink".
void open_hyperlink(UiApp& app, std::string_view target);

// Whether the active cell's style in force has the number format "checkbox".
bool active_cell_is_checkbox(const model::Sheet& sheet, const UiApp& app);
bool cell_is_checkbox(const model::Sheet& sheet, const model::Workbook& workbook, std::uint32_t row, std::uint32_t col);

// The drop-down button of a list validation beside the cell, when the cell has one and shows.
std::optional<Rect> validation_button_rect(const model::Sheet& sheet, const GridLayout& layout, std::uint32_t row,
                                           std::uint32_t col);
// The header cell whose filter button lies under (x, y).
std::optional<core::CellRef> filter_button_hit(const model::Sheet& sheet, const GridLayout& layout, float x, float y);
// The filter button's square in a header cell.
Rect filter_button_rect(const model::Sheet& sheet, const GridLayout& layout, std::uint32_t row, std::uint32_t col);

// The hit zones of the pass, each a few comparisons against the layout.
struct GridHit {
  bool in_cells = false, col_header = false, row_header = false, corner = false;
  bool freeze_cols = false, freeze_rows = false;
  bool fill_handle = false, selection_border = false;
  std::optional<std::pair<std::uint32_t, float>> col_border, row_border;
  core::CellRef cell;
};
GridHit grid_hit(const GridLayout& layout, const core::RangeRef& current, platform::Vec2 p);

}  // namespace quorvel::ui::grid
