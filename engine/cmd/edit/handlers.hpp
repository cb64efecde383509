#pragma once
// The handlers of the edit module's rows, one file per topic; the table in edit_commands.cpp names
// each of them in its row.

#include "engine/command_result.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {
struct Engine;
}

namespace quorvel::engine::edit {

// Cell entry (cell_entry.cpp).
CommandResult cell_set(Engine& engine, const Json& params);
CommandResult range_set_values(Engine& engine, const Json& params);
CommandResult range_fill(Engine& engine, const Json& params);
CommandResult begin_edit(Engine& engine, const Json& params);

// Selection (selection.cpp).
CommandResult selection_set(Engine& engine, const Json& params);
CommandResult selection_move(Engine& engine, const Json& params);
CommandResult selection_next(Engine& engine, const Json& params);
CommandResult select_all(Engine& engine, const Json& params);
CommandResult selection_current_region(Engine& engine, const Json& params);
CommandResult selection_row(Engine& engine, const Json& params);
CommandResult selection_column(Engine& engine, const Json& params);

// Go To (go_to.cpp).
CommandResult go_to(Engine& engine, const Json& params);
CommandResult go_to_special(Engine& engine, const Json& params);

// Undo and redo (history.cpp).
CommandResult undo(Engine& engine, const Json& params);
CommandResult redo(Engine& engine, const Json& params);

// The clipboard (clipboard_commands.cpp).
CommandResult copy(Engine& engine, const Json& params);
CommandResult cut(Engine& engine, const Json& params);
CommandResult paste(Engine& engine, const Json& params);
CommandResult paste_special(Engine& engine, const Json& params);
CommandResult clear_clipboard(Engine& engine, const Json& params);

// Clearing (clear.cpp).
CommandResult clear_all(Engine& engine, const Json& params);
CommandResult clear_formats(Engine& engine, const Json& params);
CommandResult clear_contents(Engine& engine, const Json& params);
CommandResult clear_comments(Engine& engine, const Json& params);
CommandResult clear_hyperlinks(Engine& engine, const Json& params);

// Filling (fill.cpp).
CommandResult fill_down(Engine& engine, const Json& params);
CommandResult fill_right(Engine& engine, const Json& params);
CommandResult fill_up(Engine& engine, const Json& params);
CommandResult fill_left(Engine& engine, const Json& params);
CommandResult auto_fill(Engine& engine, const Json& params);
CommandResult fill_series(Engine& engine, const Json& params);
CommandResult flash_fill(Engine& engine, const Json& params);

// Find and replace (find.cpp).
CommandResult find(Engine& engine, const Json& params);
CommandResult replace(Engine& engine, const Json& params);

// The format painter (format_painter.cpp).
CommandResult format_painter(Engine& engine, const Json& params);

}  // namespace quorvel::engine::edit
