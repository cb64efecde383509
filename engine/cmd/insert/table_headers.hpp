#pragma once
// The header texts of a table row, as resizing a table names its columns.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "model/workbook.hpp"

namespace quorvel::engine {

// The text of the value shown at each cell (an error's literal; none when a value has no text).
std::vector<std::optional<std::string>> row_header_texts(const model::Sheet& sheet, std::uint32_t row,
                                                         std::uint32_t first, std::uint32_t last);

}  // namespace quorvel::engine
