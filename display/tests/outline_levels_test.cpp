/*
 * Checks how the outline levels on row or column records become a deepest level and a list of
 * groups. The records are keyed by line index, and neighbouring lines at or above a level form one
 * group of that level. Whole lists are compared, so the order of the groups counts too.
 */
#include "display/outline_levels.hpp"

#include <gtest/gtest.h>

namespace quorvel::display {
namespace {

model::LineInfo level(std::uint8_t outline, bool hidden = false) {
  model::LineInfo info;
  info.outline = outline;
  info.hidden = hidden;
  return info;
}

TEST(OutlineLevels, DeepestLevelIsCappedAtSeven) {
  EXPECT_EQ(max_outline_level({}), 0);
  EXPECT_EQ(max_outline_level({{3, level(2)}, {4, level(1)}}), 2);
  EXPECT_EQ(max_outline_level({{3, level(9)}}), 7);
  // A record that only sets a size keeps outline level 0 and adds no level.
  model::LineInfo sized;
  sized.size = 30;
  EXPECT_EQ(max_outline_level({{0, sized}}), 0);
}

TEST(OutlineLevels, GroupsFollowRunsOfLevels) {
  struct Case {
    const char* name;
    model::LineInfoMap lines;
    std::vector<OutlineGroup> groups;
  };
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"one run", {{1, level(1)}, {2, level(1)}, {3, level(1)}}, {{1, 3, 1, false}}},
      {"nested: deeper first",
       {{1, level(1)}, {2, level(2)}, {3, level(2)}, {4, level(1)}},
       {{2, 3, 2, false}, {1, 4, 1, false}}},
      {"a gap splits", {{1, level(1)}, {2, level(1)}, {5, level(1)}}, {{1, 2, 1, false}, {5, 5, 1, false}}},
      {"a level-0 record breaks nothing but is skipped",
       {{1, level(1)}, {2, level(0)}, {3, level(1)}},
       {{1, 1, 1, false}, {3, 3, 1, false}}},
      {"collapsed when every line is hidden",
       {{1, level(1, true)}, {2, level(2, true)}, {3, level(1, false)}},
       {{2, 2, 2, true}, {1, 3, 1, false}}},
      {"levels above 7 count as 7", {{1, level(9)}, {2, level(7)}}, {{1, 2, 7, false}, {1, 2, 6, false},
                                                                     {1, 2, 5, false}, {1, 2, 4, false},
                                                                     {1, 2, 3, false}, {1, 2, 2, false},
                                                                     {1, 2, 1, false}}},
      {"last row of the sheet", {{1'048'575, level(1, true)}}, {{1'048'575, 1'048'575, 1, true}}},
  };
  for (const Case& c : cases) EXPECT_EQ(outline_groups(c.lines), c.groups) << c.name;
}

}  // namespace
}  // namespace quorvel::display
