#pragma once
// The help rows of the worksheet functions: one per function of the registry, plus a fixed list of
// functions the help names although no registry table defines them, sorted by name. The Insert
// Function dialog, the editor's completion list and the function help pop-up read it.

#include <string_view>

#include "engine/json.hpp"

namespace quorvel::engine {

// A JSON array of objects {"name", "category", "signature", "description"} (all strings), sorted
// by "name" in byte order. Built anew on each call; callers that need it every frame keep a copy.
Json function_catalogue();

// The name of a category as the catalogue writes it ("Financial" … "AddIn"); empty for a number
// outside 0..13.
std::string_view function_category_name(unsigned category);

}  // namespace quorvel::engine
