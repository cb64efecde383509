#pragma once
// The handlers of the draw module's rows (ink.cpp); the table in draw_commands.cpp names them.

#include <cstddef>

#include "engine/command_result.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {
struct Engine;
}

namespace quorvel::engine::draw {

// The most points of a stroke that count; later ones are ignored.
inline constexpr std::size_t MAX_STROKE_POINTS = 20'000;

CommandResult pen(Engine& engine, const Json& params);
CommandResult eraser(Engine& engine, const Json& params);
CommandResult lasso(Engine& engine, const Json& params);
CommandResult stroke(Engine& engine, const Json& params);
CommandResult ink_to_shape(Engine& engine, const Json& params);

}  // namespace quorvel::engine::draw
