#pragma once
// The result of a command: its JSON value, or an engine error.

#include "core/result.hpp"
#include "engine/engine_error.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {

using CommandResult = core::Result<Json, EngineError>;

}  // namespace quorvel::engine
