#pragma once
// The outline of a sheet's rows or columns as the grid and the outline commands see it: the deepest
// level in use and the groups derived from the lines' levels and hidden flags.

#include <cstdint>
#include <vector>

#include "model/geometry.hpp"

namespace quorvel::display {

// One derived group: the lines first..last at `level` (1..7) or deeper; collapsed when every line of
// it is hidden. Its summary line is the one after `last`.
struct OutlineGroup {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::uint8_t level = 0;
  bool collapsed = false;
  friend bool operator==(const OutlineGroup&, const OutlineGroup&) = default;
};

inline constexpr std::uint8_t MAX_OUTLINE_LEVEL = 7;

// The deepest outline level among the records, each counted as at most 7; 0 for none.
std::uint8_t max_outline_level(const model::LineInfoMap& lines);

// The groups, deeper ones before the shallower ones that close at the same line.
std::vector<OutlineGroup> outline_groups(const model::LineInfoMap& lines);

}  // namespace quorvel::display
