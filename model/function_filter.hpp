#pragma once
// The filter of the function list: rows of the function catalogue kept by category and search text.

#include <optional>
#include <string>
#include <vector>

#include "model/json_value.hpp"

namespace quorvel::model {

// Keeps, in order, the rows whose "category" (ASCII-lowered) equals the category filter and whose
// "name" or else "description" (ASCII-lowered) contains the search filter; an absent filter keeps
// every row. Both filters arrive lowered already. Members that are missing or not texts never match.
std::vector<JsonValue> filter_function_rows(std::vector<JsonValue> rows, const std::optional<std::string>& category,
                                            const std::optional<std::string>& search);

}  // namespace quorvel::model
