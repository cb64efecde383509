#pragma once
// The analysis tools, as the tool command lists them (built in toolpak_command.cpp).

#include "engine/json.hpp"

namespace quorvel::engine {

// One {id, label} per analysis tool, in their order.
Json analysis_tools_to_json();

}  // namespace quorvel::engine
