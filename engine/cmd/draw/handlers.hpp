#pragma once
// The handlers of the draw module's rows; the table in draw_commands.cpp names each of them.

#include "engine/command_result.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {
struct Engine;
}

namespace quorvel::engine::draw {

// Ink Stroke (stroke.cpp): the points of one pen stroke become an ink shape of the active sheet.
CommandResult draw_stroke(Engine& engine, const Json& params);

}  // namespace quorvel::engine::draw
