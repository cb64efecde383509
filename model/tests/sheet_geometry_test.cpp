/*
 * Checks that positions convert both ways, from a line index to its offset and from an offset back
 * to the line covering it. Offsets come straight from the sheet's records or through a LineLayout
 * built from them, and both routes must agree. Searches take the default size as an argument, so
 * tests pass the sheet's own, 20 for rows and 64 for columns.
 */
#include "model/geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/workbook.hpp"

namespace quorvel::model {
namespace {

TEST(Geometry, DefaultsOnly) {
  const Sheet s = new_sheet("S");
  EXPECT_EQ(row_offset(s, 10), 200);
  EXPECT_EQ(column_offset(s, 3), 192);
  EXPECT_EQ(row_height(s, 7), 20.0f);
  EXPECT_EQ(column_width(s, 7), 64.0f);
  // A line owns its start but not its end: 199.9 / 20 gives row 9, while 200 gives row 10. 1e300 /
  // 20 fits no 32-bit index, so it must be held to the last row.
  struct Case {
    double x;
    std::uint32_t row;
  } cases[] = {{199.9, 9}, {200, 10}, {0, 0}, {-5, 0}, {1e12, ROW_LINE_COUNT - 1}, {1e300, ROW_LINE_COUNT - 1}};
  for (const Case& c : cases) EXPECT_EQ(index_at_offset(c.x, 20, s.rows, ROW_LINE_COUNT), c.row) << c.x;
}

TEST(Geometry, HiddenAndSizedLines) {
  Sheet s = new_sheet("S");
  s.rows[5].hidden = true;
  s.rows[5].size = 50.0f;  // hidden wins over a size
  EXPECT_EQ(row_height(s, 5), 0.0f);
  EXPECT_EQ(row_offset(s, 6), 100);
  EXPECT_EQ(row_offset(s, 5), 100);
  EXPECT_EQ(index_at_offset(100, 20, s.rows, ROW_LINE_COUNT), 6u);  // a hidden line is never the result
  EXPECT_EQ(index_at_offset(99.9, 20, s.rows, ROW_LINE_COUNT), 4u);

  s.cols[2].size = 100.0f;
  EXPECT_EQ(column_offset(s, 3), 64 + 64 + 100);
  const LineLayout layout = line_layout(s.cols, s.default_col_width, COL_LINE_COUNT);
  ASSERT_EQ(layout.entries.size(), 1u);
  // The entry holds start, index and size: column 2 starts at 64 + 64 = 128, so column 3 starts at
  // 128 + 100 = 228.
  EXPECT_EQ(layout.entries[0], (LineLayoutEntry{128, 2, 100}));
  EXPECT_EQ(line_offset(layout, 3), 228);
  EXPECT_EQ(line_offset(layout, 1), 64);
  EXPECT_EQ(line_offset(layout, 2), 128);
  EXPECT_EQ(index_at_offset(227.9, 64, s.cols, COL_LINE_COUNT), 2u);
  EXPECT_EQ(index_at_offset(228, 64, s.cols, COL_LINE_COUNT), 3u);
  EXPECT_EQ(index_at_offset(1e9, 64, s.cols, COL_LINE_COUNT), COL_LINE_COUNT - 1);

  // A record with only a style leaves the geometry as if it were absent.
  Sheet t = new_sheet("T");
  t.rows[3].style = 4;
  EXPECT_EQ(row_offset(t, 10), 200);
  EXPECT_EQ(line_offset(line_layout(t.rows, 20, ROW_LINE_COUNT), 10), 200);
  EXPECT_EQ(index_at_offset(70, 20, t.rows, ROW_LINE_COUNT), 3u);
}

TEST(Geometry, LayoutAgreesWithDirectOffsets) {
  Sheet s = new_sheet("S");
  s.rows[0].size = 35.0f;
  s.rows[3].hidden = true;
  s.rows[4].size = 7.5f;
  s.rows[100].size = 0.0f;
  s.rows[101].outline = 2;
  s.rows[ROW_LINE_COUNT - 1].size = 90.0f;
  const LineLayout layout = line_layout(s.rows, s.default_row_height, ROW_LINE_COUNT);
  // Rows 3 and 4 both start at 35 + 20 + 20 = 75, because hidden row 3 adds nothing; row 5 starts
  // at 82.5.
  for (std::uint32_t r : {0u, 1u, 3u, 4u, 5u, 99u, 100u, 101u, 102u, 5000u, ROW_LINE_COUNT - 1}) {
    const double offset = row_offset(s, r);
    EXPECT_EQ(line_offset(layout, r), offset) << r;
    // The row starting at an offset is found there, unless it has no height.
    if (row_height(s, r) > 0) {
      EXPECT_EQ(index_at_offset(offset, 20, s.rows, ROW_LINE_COUNT), r) << r;
    }
  }
}

TEST(Geometry, DamagedDefaultSizesNeverDivide) {
  LineInfoMap lines;
  lines[2].size = 10.0f;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // With no extent of their own, default lines past the recorded ones all start at the same place.
  EXPECT_EQ(index_at_offset(5, 0, lines, ROW_LINE_COUNT), 2u);
  EXPECT_EQ(index_at_offset(50, 0, lines, ROW_LINE_COUNT), 3u);
  EXPECT_EQ(index_at_offset(50, -20, lines, ROW_LINE_COUNT), 3u);
  EXPECT_EQ(index_at_offset(50, nan, lines, ROW_LINE_COUNT), 3u);
  EXPECT_EQ(index_at_offset(50, nan, {}, ROW_LINE_COUNT), 0u);
  EXPECT_EQ(index_at_offset(nan, 20, lines, ROW_LINE_COUNT), 0u);
  EXPECT_EQ(index_at_offset(50, 20, lines, 0), 0u);
  LineInfoMap broken;
  broken[0].size = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(index_at_offset(50, 20, broken, ROW_LINE_COUNT), 1u);
}

}  // namespace
}  // namespace quorvel::model
