#pragma once
// The colour a command parameter gives: a "#RRGGBB" text (an eight-digit text's alpha pair ignored),
// the words none, auto and automatic (the automatic colour), or {theme, tint}; none for anything else.

#include <optional>

#include "engine/json.hpp"
#include "model/color.hpp"

namespace quorvel::engine {

// `value` is the parameter's member, or null when the parameter is missing.
std::optional<model::Color> parse_color_param(const Json* value);

}  // namespace quorvel::engine
