/*
 * Checks an index of cell ranges against a plain scan of the same entries, both for single cells
 * and for areas. The entries go in when the index is built, and a query writes the ids it finds
 * into a vector the caller passes. Both results are sorted before they are compared, so the order
 * of hits is free, but an id must turn up as often as the scan finds it. A range that ends before
 * it starts holds no cell on either side.
 */
#include "display/range_index.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorvel::display {
namespace {

using Entry = RangeIndex::Entry;

// The corners are inclusive and are not put in order, so a reversed range can be made on purpose.
Entry entry(std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1, std::uint32_t id) {
  return Entry{core::RangeRef{{r0, c0}, {r1, c1}}, id};
}

std::vector<std::uint32_t> found(const RangeIndex& index, std::uint32_t row, std::uint32_t col) {
  std::vector<std::uint32_t> out;
  index.find(row, col, out);
  std::sort(out.begin(), out.end());
  return out;
}

// What a look at every entry gives.
std::vector<std::uint32_t> scanned(const std::vector<Entry>& entries, std::uint32_t row, std::uint32_t col) {
  std::vector<std::uint32_t> out;
  for (const Entry& e : entries) {
    // Reversed ranges are dropped before the test, so the expected result does not depend on what
    // contains makes of them.
    if (e.range.start.row <= e.range.end.row && e.range.start.col <= e.range.end.col &&
        e.range.contains(core::CellRef{row, col})) {
      out.push_back(e.id);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::uint32_t> overlapping(const RangeIndex& index, const core::RangeRef& area) {
  std::vector<std::uint32_t> out;
  index.find_overlapping(area, out);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::uint32_t> overlapping_scanned(const std::vector<Entry>& entries, const core::RangeRef& area) {
  std::vector<std::uint32_t> out;
  for (const Entry& e : entries) {
    // Comparing starts with ends can succeed for a reversed range: rows 9 to 3 against rows 0 to
    // 99 pass both 9 <= 99 and 0 <= 3. The order check keeps such entries out.
    if (e.range.start.row <= e.range.end.row && e.range.start.col <= e.range.end.col && e.range.overlaps(area)) {
      out.push_back(e.id);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(RangeIndex, FindsWhatAScanWould) {
  // The fixed seed gives the same entries on each run of a build, so a failure can be repeated.
  std::mt19937 random(11);
  const auto below = [&](std::uint32_t n) { return std::uint32_t(random() % n); };
  struct Case {
    const char* name;
    std::vector<Entry> entries;
  };
  std::vector<Case> cases;
  cases.push_back({"none", {}});
  cases.push_back({"one cell", {entry(4, 2, 4, 2, 7)}});
  // Ids 2 and 5 share one range, 6 and 7 span the full height and width of the sheet, and 8 is
  // reversed and must not be found.
  cases.push_back({"nested and overlapping",
                   {entry(0, 0, 99, 99, 1), entry(10, 10, 20, 20, 2), entry(15, 15, 15, 15, 3), entry(5, 12, 30, 12, 4),
                    entry(10, 10, 20, 20, 5), entry(0, 3, core::MAX_ROW, 3, 6), entry(8, 0, 8, core::MAX_COL, 7),
                    entry(9, 9, 3, 3, 8)}});
  {
    std::vector<Entry> column, row;
    for (std::uint32_t i = 0; i < 3000; ++i) column.push_back(entry(i, 1, i, 1, i));
    for (std::uint32_t i = 0; i < 3000; ++i) row.push_back(entry(7, i, 7, i, i));
    cases.push_back({"a column of cells", std::move(column)});
    cases.push_back({"a row of cells", std::move(row)});
  }
  {
    std::vector<Entry> whole;
    // 500 entries on 60 columns put eight or nine on each, and since all of them cover the same
    // rows, only the column tells them apart.
    for (std::uint32_t i = 0; i < 500; ++i) whole.push_back(entry(0, i % 60, core::MAX_ROW, i % 60, i));
    cases.push_back({"whole columns, some twice", std::move(whole)});
  }
  {
    std::vector<Entry> mixed;
    for (std::uint32_t i = 0; i < 2000; ++i) {
      const std::uint32_t r = below(200), c = below(60);
      // One entry in ten can reach up to 149 rows and 39 columns past its start, the others at
      // most 5 and 3. The remainder by 1500 gives ids 0 to 499 to two entries each.
      mixed.push_back(entry(r, c, r + below(i % 10 == 0 ? 150 : 6), c + below(i % 10 == 0 ? 40 : 4), i % 1500));
    }
    cases.push_back({"scattered, of many sizes, ids given twice", std::move(mixed)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RangeIndex index(c.entries);
    // Single steps cover the part where the scattered entries are dense; the wide steps after it
    // reach into the long cases with few queries.
    for (std::uint32_t row = 0; row < 3005; row += (row < 210 ? 1 : 97)) {
      for (std::uint32_t col = 0; col < 3005; col += (col < 64 ? 1 : 211)) {
        ASSERT_EQ(found(index, row, col), scanned(c.entries, row, col)) << row << "," << col;
      }
    }
    EXPECT_EQ(found(index, core::MAX_ROW, core::MAX_COL), scanned(c.entries, core::MAX_ROW, core::MAX_COL));
    // Areas of a page's size and larger, as the blocks of a printed page ask.
    for (std::uint32_t row = 0; row < 3005; row += 43) {
      for (std::uint32_t col = 0; col < 3005; col += 59) {
        // The numbers are added to the start, so 0 and 0 ask for one cell and 49 and 9 for 50 rows
        // by 10 columns. The last two are a wide strip and a tall one.
        for (const auto& [rows, cols] : {std::pair{0u, 0u}, {49u, 9u}, {2u, 400u}, {700u, 1u}}) {
          const core::RangeRef area{{row, col}, {row + rows, col + cols}};
          ASSERT_EQ(overlapping(index, area), overlapping_scanned(c.entries, area)) << row << "," << col;
        }
      }
    }
  }
}

TEST(RangeIndex, LeavesOutRangesThatHoldNoCell) {
  // The first range ends one row above its start and the second one column to the left of it. With
  // both left out, the index counts as empty although it was given two entries.
  const RangeIndex index({entry(5, 5, 4, 5, 1), entry(5, 5, 5, 4, 2)});
  EXPECT_TRUE(index.empty());
  EXPECT_TRUE(found(index, 5, 5).empty());
  EXPECT_TRUE(RangeIndex().empty());
}

}  // namespace
}  // namespace quorvel::display
