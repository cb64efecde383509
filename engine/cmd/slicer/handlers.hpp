#pragma once
// The handlers of the slicer module's rows; the table in slicer_commands.cpp names each in its row.

#include "engine/command_result.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {
struct Engine;
}

namespace quorvel::engine::slicer {

// insert.slicer and table.insertSlicer.
CommandResult insert_slicer(Engine& engine, const Json& params);
CommandResult toggle(Engine& engine, const Json& params);
// slicer.selectAll and slicer.clear.
CommandResult clear(Engine& engine, const Json& params);
CommandResult remove(Engine& engine, const Json& params);

}  // namespace quorvel::engine::slicer
