#pragma once
// The grid's keyboard, the last step of its per-frame pass: it takes the focus back from a closed
// editor, and while no editor, dialog, message box or filter drop-down is open it handles the
// frame's copy, cut and paste events, typing that starts a cell edit, and the keys: each pressed key
// is offered to the keymap first, then the grid's own navigation and editing keys act, and a Ctrl
// chord that neither took goes to the grid shortcuts.

#include <cstdint>
#include <string_view>

#include "ui/grid/grid_layout.hpp"
#include "ui/platform/widget_memory.hpp"

namespace quorvel::model {
struct Sheet;
}
namespace quorvel::ui {
class UiApp;
}
namespace quorvel::ui::platform {
class Context;
}

namespace quorvel::ui::grid {

// A text event that may start a cell edit: not empty, no character below U+0020 nor in U+007F-U+009F.
bool typed_text_starts_edit(std::string_view text);

// The rows Page Up and Page Down move: the default-height rows that fit in the cells rectangle.
std::uint32_t page_rows(const GridLayout& layout, const model::Sheet& sheet);

void handle_grid_keys(UiApp& app, platform::Context& ctx, platform::Id grid_id, const GridLayout& layout,
                      const model::Sheet& sheet);

}  // namespace quorvel::ui::grid
