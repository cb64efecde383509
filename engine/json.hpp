#pragma once
// The one place the command engine pulls in its JSON library. Command parameters and results are
// JSON values; objects keep their members in ascending byte order of the keys (the library's default
// ordered map), which is the order every result of the engine is written in.

#include <string>

#include <nlohmann/json.hpp>

namespace quorvel::engine {

using Json = nlohmann::json;

// The compact text of a value, like `dump()`, written without recursion so that parameters nested
// to any depth are safe to quote in messages.
std::string compact_json_text(const Json& value);

}  // namespace quorvel::engine
