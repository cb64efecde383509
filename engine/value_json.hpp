#pragma once
// Cell values as JSON: the full form of the inspection commands and the plain scalar form.

#include "core/value.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {

// null for Empty; a number (null when not finite); a string; a boolean; {"error": literal} for an
// error; an array of rows for an array (null where the array holds no element).
Json cell_value_to_json(const core::Value& value);
// The rows of an array, each element as cell_value_to_json gives it (null past its elements).
Json array_to_json(const core::Array& array);

// A value as a JSON scalar: null for Empty, a number (null when not finite), a string, a boolean, an
// error's literal, an array's first element.
Json cell_value_to_json_scalar(const core::Value& value);

}  // namespace quorvel::engine
