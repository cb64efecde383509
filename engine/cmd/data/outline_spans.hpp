#pragma once
// The tests by which the outline commands find the groups that a shown or hidden span of lines holds.

#include <cstdint>
#include <utility>

namespace quorvel::engine {

// (first, last) contains the span (begin, end).
inline bool group_contains_span(std::pair<std::uint32_t, std::uint32_t> group, std::uint32_t begin,
                                std::uint32_t end) {
  return group.first <= begin && group.second >= end;
}
// The line after the group's last line (saturating) lies in the span.
inline bool summary_line_in_span(std::pair<std::uint32_t, std::uint32_t> group, std::uint32_t begin,
                                 std::uint32_t end) {
  const std::uint32_t after = group.second == UINT32_MAX ? group.second : group.second + 1;
  return begin <= after && after <= end;
}

}  // namespace quorvel::engine
