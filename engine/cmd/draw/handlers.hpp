#pragma once
// The handlers of the draw module's rows; the table in draw_commands.cpp names each of them.

#include <cstddef>

#include "engine/command_result.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {
struct Engine;
}

namespace quorvel::engine::draw {

// The most points of a stroke that count; later ones are ignored.
inline constexpr std::size_t MAX_STROKE_POINTS = 20'000;

// The pen's width limits: 0.5 to 40.
float limited_pen_width(double width);

// Pen, Eraser and Lasso Select (tools.cpp): the engine's ink tool, pen colour and width.
CommandResult pen(Engine& engine, const Json& params);
CommandResult eraser(Engine& engine, const Json& params);
CommandResult lasso(Engine& engine, const Json& params);
// Ink Stroke (stroke.cpp): the points of one pen stroke become an ink shape of the active sheet.
CommandResult draw_stroke(Engine& engine, const Json& params);
// Ink to Shape (ink_to_shape.cpp).
CommandResult ink_to_shape(Engine& engine, const Json& params);

}  // namespace quorvel::engine::draw
