#pragma once
// The box over the edited cell in which the cell editor runs while the edit is not typed in the
// formula bar: as high as its lines need (at least the cell), as wide as its text (at least the
// cell, at most to the right edge of the cells), in the cell's font and fill, framed in green and
// clipped to the pane of the cell.

#include <cstddef>
#include <optional>
#include <string_view>

#include "ui/grid/grid_layout.hpp"
#include "ui/platform/context.hpp"

namespace quorvel::model {
struct Workbook;
struct Sheet;
}  // namespace quorvel::model

namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::grid {

inline constexpr platform::Color EDITOR_FRAME_GREEN = platform::Color::rgb(0x10, 0x7C, 0x41);

// The box and its clip for text of `lines` lines (a final line feed counting one more) measuring
// `text_width` unwrapped, over the cell rectangle `cell`, in font size `px`.
struct EditorBox {
  platform::Rect box;
  platform::Rect clip;
};
EditorBox cell_editor_box_rect(platform::Rect cell, float text_width, std::size_t lines, float px, float cells_right,
                               platform::Rect pane);
// Lines of the text as the box counts them: pieces between line feeds (an empty piece after a final
// line feed not counted, at least 1), plus 1 when the text ends with a line feed.
std::size_t editor_line_count(std::string_view text);

// Step 18 of the grid frame: paints the box and runs the editor in it (for the active sheet only).
void show_cell_editor_box(UiApp& app, platform::Context& ctx, const GridLayout& layout, const model::Workbook& workbook,
                          std::size_t sheet_index, const model::Sheet& sheet);

}  // namespace quorvel::ui::grid
