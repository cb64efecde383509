#pragma once
// The cells of an area that none of a list of ranges covers, for the page renderer.

#include <cstdint>
#include <optional>
#include <vector>
#include "core/cell_ref.hpp"

namespace quorvel::engine {

// The cells of the area outside every range, row by row.
class CellsOutsideRanges {
 public:
  CellsOutsideRanges(const core::RangeRef& area, std::vector<core::RangeRef> ranges);
  std::optional<core::CellRef> next();

 private:
  core::RangeRef area_;
  std::vector<core::RangeRef> ranges_;
  std::uint64_t row_, col_;
};

}  // namespace quorvel::engine
