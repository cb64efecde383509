#pragma once
// The handlers of the pivot commands.

#include <string>
#include <string_view>

#include "engine/command_result.hpp"
#include "engine/json.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {
struct Engine;
}

namespace quorvel::engine::pivot_cmd {

// The source text `source` (or `range`) names, else the table or region at the selection.
core::Result<std::string, EngineError> pivot_source_param(const Engine& engine, const Json& params);
bool pivot_name_exists(const model::SheetList& sheets, std::string_view name);
std::string default_pivot_name(const model::SheetList& sheets);

CommandResult insert_pivot_table(Engine& engine, const Json& params);
CommandResult summarize_pivot(Engine& engine, const Json& params);
CommandResult change_pivot_source(Engine& engine, const Json& params);

CommandResult pivot_list(Engine& engine, const Json& params);
CommandResult pivot_fields(Engine& engine, const Json& params);

CommandResult pivot_add_field(Engine& engine, const Json& params);
CommandResult pivot_remove_field(Engine& engine, const Json& params);
CommandResult pivot_move_field(Engine& engine, const Json& params);
CommandResult pivot_value_settings(Engine& engine, const Json& params);
CommandResult pivot_filter(Engine& engine, const Json& params);
CommandResult pivot_sort(Engine& engine, const Json& params);
CommandResult pivot_group(Engine& engine, const Json& params);
CommandResult pivot_collapse(Engine& engine, const Json& params);

}  // namespace quorvel::engine::pivot_cmd
