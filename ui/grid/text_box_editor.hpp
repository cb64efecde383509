#pragma once
// The in-place editor of a text box's text. A double-click on a text box begins the edit; while it is
// open the editor is shown each frame over the box (inset 4 px, cut to the cells area) as a multi-line
// field of at most 32,767 characters in the "cell" font at 14 × the layout's scale. The edit is
// written as one `shape.setText` when it is committed: by a press outside the editor, another edit,
// a cell edit, a dialog, or a command that changes what is shown. Escape drops it.
//
// The edit lives in `UiApp::text_box_edit`; an edit whose window or sheet is not in view waits, hidden,
// until it is shown again, and a commit meanwhile fails with "The text box's worksheet is no longer
// active." with the edit kept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/grid/grid_layout.hpp"
#include "ui/platform/context.hpp"

namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::grid {

inline constexpr float TEXT_BOX_INSET = 4;
inline constexpr std::size_t TEXT_BOX_CHAR_LIMIT = 32'767;
inline constexpr std::string_view TEXT_BOX_TITLE = "Text Box";
inline constexpr std::string_view TEXT_BOX_NOT_ACTIVE = "The text box's worksheet is no longer active.";
inline constexpr std::string_view TEXT_BOX_PROTECTED = "The cell or chart you're trying to change is on a protected sheet.";

// The editor's widget id, "quorvel.text_box_editor", the same in every area.
platform::Id text_box_editor_id();

// Begins editing the text box `shape_id` of the active sheet (committing an open cell entry and an
// open text box edit first). False when no edit began.
bool begin_text_box_edit(UiApp& app, std::uint32_t shape_id);

// Shows the open edit over its box; run by the grid frame after the pointer pass.
void show_text_box_editor(UiApp& app, platform::Context& ctx, const GridLayout& layout, const model::Sheet& sheet);

// Commits the open edit: none on success (also without an edit), else the error text, the edit kept.
std::optional<std::string> commit_text_box_edit(UiApp& app);

// Drops the keyboard focus when the editor has it.
void release_text_box_focus(platform::Context& ctx);

// `file.saveAs` for Ctrl+Shift+S, `file.save` for Ctrl+S in this frame (the press consumed), else none.
std::optional<std::string_view> text_box_save_shortcut(platform::Context& ctx);

// The frame's first step while an edit exists: Escape drops it; a press outside the editor (or while
// it is not on screen) commits it, a failure showing the "Text Box" message box with the edit kept.
void handle_text_box_input(UiApp& app, platform::Context& ctx);
inline void check_text_box_focus(UiApp& app, platform::Context& ctx) { handle_text_box_input(app, ctx); }

// Whether an edit is open and the pointer lies on its editor.
bool pointer_over_text_box(const UiApp& app, const platform::Context& ctx);

// Installs the editor's input step and commit on the UI object (the frame and the command road call
// them through it).
void install_text_box_editor(UiApp& app);

}  // namespace quorvel::ui::grid
