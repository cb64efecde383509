#pragma once
// The handlers of the insert module's rows, one file per topic; the table in insert_commands.cpp names
// each of them in its row.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "engine/command_result.hpp"
#include "engine/engine_error.hpp"
#include "engine/json.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {
struct Engine;
}

namespace quorvel::engine::insert {

// The block a table or chart command works on: the first range of a given `range` (A1 when it names
// none), else the selection's last range, one cell widened to the current region around the active cell.
core::Result<core::RangeRef, EngineError> resolve_data_region(const Engine& engine, const Json& params);

// Tables (table_create.cpp).
bool validate_table_name(std::string_view name);
// "Table" and the smallest n >= 1 that no table of the workbook is named.
std::string default_table_name(const model::Workbook& workbook);
CommandResult insert_table(Engine& engine, const Json& params);

// Table options, style, names and totals (table_commands.cpp).
struct TargetTable {
  std::size_t sheet = 0;
  std::size_t table = 0;
};
core::Result<TargetTable, EngineError> resolve_target_table(const Engine& engine, const Json& params);
// Rewrites the table's total row from its columns' functions and labels; nothing while it has none.
void write_total_row(model::Sheet& sheet, std::size_t table_index);
CommandResult table_total_row(Engine& engine, const Json& params);
CommandResult table_banded_rows(Engine& engine, const Json& params);
CommandResult table_banded_columns(Engine& engine, const Json& params);
CommandResult table_header_row(Engine& engine, const Json& params);
CommandResult table_first_column(Engine& engine, const Json& params);
CommandResult table_last_column(Engine& engine, const Json& params);
CommandResult table_style(Engine& engine, const Json& params);
CommandResult table_rename(Engine& engine, const Json& params);
CommandResult table_total_function(Engine& engine, const Json& params);
// Pictures in a cell or over the cells (pictures.cpp).
CommandResult insert_picture(Engine& engine, const Json& params);

// Convert to Range (table_convert.cpp).
CommandResult table_convert_to_range(Engine& engine, const Json& params);

}  // namespace quorvel::engine::insert
