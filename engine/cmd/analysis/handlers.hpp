#pragma once
// The handler of the Analysis ToolPak command.

#include "engine/command_result.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {
struct Engine;
}  // namespace quorvel::engine

namespace quorvel::engine::analysis {

CommandResult analysis_tool_pak_command(Engine& engine, const Json& params);

}  // namespace quorvel::engine::analysis
