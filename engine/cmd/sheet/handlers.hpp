#pragma once
// The handlers of the sheet module's rows, one file per topic; the table in sheet_commands.cpp names
// each of them in its row.

#include "engine/command_result.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {
struct Engine;
}

namespace quorvel::engine::sheet {

// Whole rows and columns (line_commands.cpp).
CommandResult insert_sheet_lines(Engine& engine, const Json& params, bool columns);
CommandResult delete_sheet_lines(Engine& engine, const Json& params, bool columns);
CommandResult insert_rows(Engine& engine, const Json& params);
CommandResult insert_columns(Engine& engine, const Json& params);
CommandResult delete_rows(Engine& engine, const Json& params);
CommandResult delete_columns(Engine& engine, const Json& params);

// Cell blocks (cell_commands.cpp).
CommandResult insert_cells(Engine& engine, const Json& params);
CommandResult delete_cells(Engine& engine, const Json& params);

// Moving columns (move_columns.cpp).
CommandResult move_columns(Engine& engine, const Json& params);

// Inserting the clipboard's cells (insert_copied_cells.cpp).
CommandResult insert_copied_cells(Engine& engine, const Json& params);

// The sheet list (sheet_list_commands.cpp).
CommandResult insert_sheet(Engine& engine, const Json& params);
CommandResult delete_sheet(Engine& engine, const Json& params);
CommandResult move_sheet(Engine& engine, const Json& params);
CommandResult tab_color(Engine& engine, const Json& params);
CommandResult hide_sheet(Engine& engine, const Json& params);
CommandResult unhide_sheet(Engine& engine, const Json& params);
CommandResult activate_sheet(Engine& engine, const Json& params);
CommandResult next_sheet(Engine& engine, const Json& params);
CommandResult previous_sheet(Engine& engine, const Json& params);

// Renaming (rename.cpp).
CommandResult rename_sheet(Engine& engine, const Json& params);

}  // namespace quorvel::engine::sheet
