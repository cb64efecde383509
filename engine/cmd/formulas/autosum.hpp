#pragma once
// The formulas AutoSum enters below or beside a block.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace quorvel::engine {

// "=NAME(B2:B10)" for each column, over the rows from the smaller to the larger of the two.
std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> autosum_formulas(
    std::string_view function_name, std::uint32_t target_row, std::uint32_t row_a, std::uint32_t row_b,
    std::uint32_t first_col, std::uint32_t last_col);

}  // namespace quorvel::engine
