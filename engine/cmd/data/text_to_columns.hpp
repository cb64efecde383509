#pragma once
// Fixed-width fields of a line, for Text to Columns.

#include <cstddef>
#include <string>
#include <vector>

namespace quorvel::engine {

// One trimmed field per pair of adjacent break positions (character positions in the line).
std::vector<std::string> slice_fixed_width_fields(const std::vector<char32_t>& line,
                                                  const std::vector<std::size_t>& breaks);

}  // namespace quorvel::engine
