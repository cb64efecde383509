/*
 * Declares one function per what-if command, all of the same shape: the engine and the JSON
 * parameters go in, and a CommandResult with the reply or an error comes out.
 */
#pragma once
// The handlers of the what-if module's commands.

#include "engine/command_result.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {
// A declaration is enough here because the handlers take the engine by reference.
struct Engine;
}  // namespace quorvel::engine

namespace quorvel::engine::whatif {

CommandResult goal_seek_command(Engine& engine, const Json& params);
CommandResult data_table_command(Engine& engine, const Json& params);
CommandResult consolidate_command(Engine& engine, const Json& params);
CommandResult scenario_manager_command(Engine& engine, const Json& params);
CommandResult scenario_add_command(Engine& engine, const Json& params);
CommandResult scenario_show_command(Engine& engine, const Json& params);
CommandResult scenario_delete_command(Engine& engine, const Json& params);
CommandResult scenario_summary_command(Engine& engine, const Json& params);
CommandResult advanced_filter_command(Engine& engine, const Json& params);

}  // namespace quorvel::engine::whatif
