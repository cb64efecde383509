#pragma once
// Cell values as JSON for the inspection commands.

#include "core/value.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {

// null for Empty; a number (null when not finite); a string; a boolean; {"error": literal} for an
// error; an array of rows for an array (null where the array holds no element).
Json cell_value_to_json(const core::Value& value);
// The rows of an array, each element as cell_value_to_json gives it (null past its elements).
Json array_to_json(const core::Array& array);

}  // namespace quorvel::engine
