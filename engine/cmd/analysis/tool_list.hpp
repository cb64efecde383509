#pragma once
// The analysis tools, as the tool command lists them.

#include "engine/json.hpp"

namespace quorvel::engine {

// One {id, label} per analysis tool, in their order.
Json analysis_tools_to_json();

}  // namespace quorvel::engine
