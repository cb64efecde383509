#pragma once
// The command engine's JSON type, declared only: headers name it, the .cpp files that build or read
// values include <nlohmann/json.hpp>. Command parameters and results are JSON values; objects keep
// their members in ascending byte order of the keys (the library's default ordered map), which is
// the order every result of the engine is written in.

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace quorvel::engine {

using Json = nlohmann::json;

// The compact text of a value, like `dump()`, written without recursion so that parameters nested
// to any depth are safe to quote in messages; text that is not UTF-8 is written with replacement
// characters.
std::string compact_json_text(const Json& value);

}  // namespace quorvel::engine
