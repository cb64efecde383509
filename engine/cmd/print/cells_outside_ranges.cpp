/*
 * Walks an area cell by cell and yields those that no range covers; the position is kept between
 * calls, and once past the last row every further call returns none.
 */
#include "engine/cmd/print/cells_outside_ranges.hpp"

#include <algorithm>

namespace quorvel::engine {

CellsOutsideRanges::CellsOutsideRanges(const core::RangeRef& area, std::vector<core::RangeRef> ranges)
    : area_(area), ranges_(std::move(ranges)), row_(area.start.row), col_(area.start.col) {}

std::optional<core::CellRef> CellsOutsideRanges::next() {
  while (row_ <= area_.end.row) {
    // The position moves on before the test, so a returned cell is not yielded twice.
    const std::uint64_t row = row_, col = col_;
    if (++col_ > area_.end.col) {
      col_ = area_.start.col;
      ++row_;
    }
    const bool covered =
        std::any_of(ranges_.begin(), ranges_.end(), [&](const core::RangeRef& r) { return r.contains(core::CellRef{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col)}); });
    if (!covered) return core::CellRef{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col)};
  }
  return std::nullopt;
}

}  // namespace quorvel::engine
