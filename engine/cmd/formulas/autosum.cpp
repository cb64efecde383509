/*
 * Builds one formula text per column over a shared row span and returns it with its target cell,
 * writing nothing itself.
 */
#include "engine/cmd/formulas/autosum.hpp"

#include <algorithm>
#include "core/cell_ref.hpp"
#include "core/text.hpp"

namespace quorvel::engine {

std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> autosum_formulas(
    std::string_view function_name, std::uint32_t target_row, std::uint32_t row_a, std::uint32_t row_b,
    std::uint32_t first_col, std::uint32_t last_col) {
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> out;
  // The 64-bit counter ends even if `last_col` is the largest uint32. A first column beyond the
  // last gives an empty list.
  for (std::uint64_t col = first_col; col <= last_col; ++col) {
    const auto c = static_cast<std::uint32_t>(col);
    const core::RangeRef r{core::CellRef{std::min(row_a, row_b), c}, core::CellRef{std::max(row_a, row_b), c}};
    out.emplace_back(target_row, c, core::concat("=", function_name, "(", core::range_ref_to_a1(r), ")"));
  }
  return out;
}

}  // namespace quorvel::engine
