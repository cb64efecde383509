/*
 * Derives outline groups in one pass over the line records, keeping one open slot per level and
 * emitting a group when its run ends. The pass relies on the records coming in ascending index
 * order.
 */
#include "display/outline_levels.hpp"

#include <algorithm>
#include <array>

namespace quorvel::display {

std::uint8_t max_outline_level(const model::LineInfoMap& lines) {
  std::uint8_t deepest = 0;
  for (const auto& [index, line] : lines) {
    deepest = std::max(deepest, std::min(line.outline, MAX_OUTLINE_LEVEL));
    if (deepest == MAX_OUTLINE_LEVEL) break;
  }
  return deepest;
}

std::vector<OutlineGroup> outline_groups(const model::LineInfoMap& lines) {
  struct Slot {
    bool open = false;
    std::uint32_t start = 0;
    bool all_hidden = false;
  };
  std::array<Slot, MAX_OUTLINE_LEVEL + 1> slots{};  // index = level; 0 unused
  std::vector<OutlineGroup> groups;
  bool any = false;
  std::uint32_t previous = 0;

  const auto close_down_to = [&](std::uint8_t lowest) {
    // Going from the deepest level up puts inner groups before the outer ones that end on the same
    // line.
    for (std::uint8_t level = MAX_OUTLINE_LEVEL; level >= lowest && level >= 1; --level) {
      Slot& slot = slots[level];
      if (!slot.open) continue;
      groups.push_back(OutlineGroup{slot.start, previous, level, slot.all_hidden});
      slot.open = false;
    }
  };

  for (const auto& [index, line] : lines) {
    if (line.outline == 0) continue;
    const std::uint8_t level = std::min(line.outline, MAX_OUTLINE_LEVEL);
    if (any) {
      // The first test keeps previous + 1 from wrapping to 0.
      const bool gap = previous == UINT32_MAX || index != previous + 1;
      if (gap) close_down_to(1);
      else if (level < MAX_OUTLINE_LEVEL) close_down_to(static_cast<std::uint8_t>(level + 1));
    }
    for (std::uint8_t k = 1; k <= level; ++k) {
      Slot& slot = slots[k];
      if (!slot.open) slot = Slot{true, index, line.hidden};
      else slot.all_hidden = slot.all_hidden && line.hidden;
    }
    previous = index;
    any = true;
  }
  if (any) close_down_to(1);
  return groups;
}

}  // namespace quorvel::display
