#pragma once
// The heading texts of a criteria or list range, as the advanced filter compares them.

#include <cstdint>
#include <string>
#include <vector>
#include "model/workbook.hpp"

namespace quorvel::engine {

// One lower-cased text per cell of the row from `first` to `last`: the formula ("=" and its text)
// when the sheet shows formulas, else the display text. The trimmed form drops white space first.
std::vector<std::string> row_texts_lower(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                                         std::uint32_t first, std::uint32_t last);
std::vector<std::string> row_texts_trimmed_lower(const model::Workbook& workbook, const model::Sheet& sheet,
                                                 std::uint32_t row, std::uint32_t first, std::uint32_t last);

}  // namespace quorvel::engine
