#pragma once
// The rows or columns a sizing or hiding command works on.

#include <cstdint>
#include <vector>

#include "core/result.hpp"
#include "engine/engine_error.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {
struct Engine;
}

namespace quorvel::engine::format {

// First and last line, 0-based, both included.
struct LineSpan {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

// From the `rows` (or `cols`) text, split at commas, each piece an A1 range; else the selection.
core::Result<std::vector<LineSpan>, EngineError> resolve_line_spans(const Engine& engine, const Json& params,
                                                                    bool rows);

}  // namespace quorvel::engine::format
