// Selections grown over merged areas, against the plain growth: pass after pass over every area
// until none cuts the range.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/selection_ops.hpp"

namespace quorvel::engine {
namespace {

std::vector<core::RangeRef> grown_plainly(std::vector<core::RangeRef> ranges, const std::vector<core::RangeRef>& merges) {
  for (core::RangeRef& range : ranges) {
    for (bool changed = true; changed;) {
      changed = false;
      for (const core::RangeRef& m : merges) {
        if (m.overlaps(range) && range.bounding(m) != range) {
          range = range.bounding(m);
          changed = true;
        }
      }
    }
  }
  return ranges;
}

core::RangeRef span(std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1) {
  return core::RangeRef{{r0, c0}, {r1, c1}};
}

// A ladder of areas down two columns, each reached only through the one before (one row each
// way): a range over the first row of both grows over all of them. The areas are listed last
// first, so that a pass over them finds one more each time.
std::vector<core::RangeRef> ladder(std::uint32_t steps) {
  std::vector<core::RangeRef> merges;
  for (std::uint32_t k = 0; k < steps; ++k) merges.push_back(span(k, k % 2, k + 1, k % 2));
  std::reverse(merges.begin(), merges.end());
  return merges;
}

TEST(SelectionMerges, GrowsAsPassesOverEveryAreaDo) {
  struct Case {
    unsigned seed;
    std::uint32_t areas;   // drawn, those overlapping one kept before left out
    std::uint32_t extent;  // rows and columns the areas and ranges lie in
    std::uint32_t ranges;
    bool ladder;  // a ladder of 600 steps besides
  };
  const std::vector<Case> cases = {
      {1, 200, 60, 12, false},  // dense: most ranges meet several areas
      {2, 2000, 400, 12, false},
      {3, 300, 3000, 6, false},  // sparse: most ranges meet none
      {4, 400, 200, 12, true},
      {5, 0, 100, 6, true},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(c.seed);
    const auto pick = [&](std::uint32_t lo, std::uint32_t hi) {
      return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng);
    };
    model::Sheet sheet;
    if (c.ladder) sheet.merges = ladder(600);
    for (std::uint32_t i = 0; i < c.areas; ++i) {
      const std::uint32_t r = pick(0, c.extent), col = pick(0, c.extent);
      const core::RangeRef m = span(r, col, r + pick(0, 5), col + pick(0, 5));
      if (m.start != m.end && std::none_of(sheet.merges.begin(), sheet.merges.end(),
                                           [&](const core::RangeRef& k) { return k.overlaps(m); }))
        sheet.merges.push_back(m);
    }
    std::vector<core::RangeRef> ranges;
    if (c.ladder) ranges.push_back(span(0, 0, 0, 1));
    for (std::uint32_t i = 0; i < c.ranges; ++i) {
      const std::uint32_t r = pick(0, c.extent), col = pick(0, c.extent);
      ranges.push_back(pick(0, 2) == 0 ? span(r, col, r, col) : span(r, col, r + pick(0, 20), col + pick(0, 20)));
    }
    const std::vector<core::RangeRef> wanted = grown_plainly(ranges, sheet.merges);
    expand_to_merges(ranges, sheet);
    EXPECT_EQ(ranges, wanted) << "seed " << c.seed;
    if (c.ladder) EXPECT_EQ(ranges[0], span(0, 0, 600, 1)) << "seed " << c.seed;
  }
}

}  // namespace
}  // namespace quorvel::engine
