/*
 * Checks SpillStore against a plain std::map that holds one entry per spilled cell. In the first
 * three tests an edit is made twice, once on the store and once on the map, and expect_same then
 * compares the two through size, lookup, iteration and window scans. Fixed cases cover area shapes
 * and cuts, and a loop of random edits mixes them. The last test works without the map and looks
 * at storage shared between copies.
 */
#include "model/spill_store.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::model::sheet_spill_store_test {
namespace {

using core::CellRef;
using core::RangeRef;
using core::Value;

// Both corners are inclusive, so R(2, 1, 7, 1) covers six rows of one column.
RangeRef R(std::uint32_t r1, std::uint32_t c1, std::uint32_t r2, std::uint32_t c2) {
  return RangeRef{{r1, c1}, {r2, c2}};
}

// An array of rows x cols numbers counting from `first`; `present` cells given, the rest missing.
core::SharedArray counting(std::uint64_t rows, std::uint64_t cols, double first, std::uint64_t present) {
  auto a = std::make_shared<core::Array>();
  a->rows = rows;
  a->cols = cols;
  // With `present` below rows x cols the data vector is simply shorter than the shape says, which
  // is how the missing cells are made.
  for (std::uint64_t i = 0; i < present; ++i) a->data.push_back(Value::number(first + double(i)));
  return a;
}

using Reference = std::map<CellRef, Value>;

// What placing the array gives, cell by cell, the way a map of spilled cells would hold it.
void place_reference(Reference& ref, CellRef anchor, const RangeRef& area, const core::Array& a) {
  // Old entries go first, the one at the anchor included. The loop below skips the anchor, so a
  // value spilled there earlier would otherwise survive.
  for (auto it = ref.begin(); it != ref.end();) it = area.contains(it->first) ? ref.erase(it) : std::next(it);
  for (std::uint32_t r = area.start.row; r <= area.end.row; ++r) {
    for (std::uint32_t c = area.start.col; c <= area.end.col; ++c) {
      if (r == anchor.row && c == anchor.col) continue;
      // Row-major offset from the anchor. In a 4-column array anchored at {1, 2}, cell {2, 4}
      // gives 1 * 4 + 2 = 6, the seventh number. With cols 0 the row term vanishes, so each cell
      // of a one-column area reads data[0].
      const std::uint64_t i = std::uint64_t(r - anchor.row) * a.cols + (c - anchor.col);
      ref[CellRef{r, c}] = i < a.data.size() ? a.data[i] : Value();
    }
  }
}

void erase_reference(Reference& ref, const RangeRef& rect) {
  for (auto it = ref.begin(); it != ref.end();) it = rect.contains(it->first) ? ref.erase(it) : std::next(it);
}

// Every way of reading the store agrees with the reference over the grid and the rectangle.
void expect_same(const SpillStore& store, const Reference& ref, const RangeRef& grid, const RangeRef& window,
                 const std::string& step) {
  SCOPED_TRACE(step);
  ASSERT_EQ(store.size(), ref.size());
  ASSERT_EQ(store.empty(), ref.empty());
  for (std::uint32_t r = grid.start.row; r <= grid.end.row; ++r) {
    for (std::uint32_t c = grid.start.col; c <= grid.end.col; ++c) {
      const auto it = ref.find(CellRef{r, c});
      const Value* got = store.lookup(CellRef{r, c});
      // Presence is compared before values, so the next line dereferences the iterator only when
      // both sides have the cell.
      ASSERT_EQ(got != nullptr, it != ref.end()) << r << "," << c;
      if (got != nullptr) ASSERT_EQ(*got, it->second) << r << "," << c;
    }
  }
  using Cells = std::vector<std::pair<CellRef, Value>>;
  const Cells walked(store.begin(), store.end());
  // Comparing vectors checks order as well as content: the store has to iterate in the map's key
  // order.
  ASSERT_EQ(walked, Cells(ref.begin(), ref.end()));

  Cells inside;
  store.for_each_in(window, [&](CellRef at, const Value& v) { inside.emplace_back(at, v); });
  Cells expected;
  for (const auto& [at, v] : ref) {
    if (window.contains(at)) expected.emplace_back(at, v);
  }
  ASSERT_EQ(inside, expected);
  ASSERT_EQ(store.any_in(window), !expected.empty());
}

TEST(SpillStore, PlacedArraysReadInPlaceAndLeaveTheAnchorOut) {
  struct Case {
    const char* name;
    CellRef anchor;
    RangeRef area;
    std::uint64_t rows, cols, present;
  };
  const Case cases[] = {
      {"a column", {2, 1}, R(2, 1, 7, 1), 6, 1, 6},
      {"a block", {1, 2}, R(1, 2, 4, 5), 4, 4, 16},
      {"a row", {3, 0}, R(3, 0, 3, 6), 1, 7, 7},
      {"cells past the data read Empty", {0, 0}, R(0, 0, 2, 2), 3, 3, 4},
      {"only the anchor: nothing spilled", {5, 5}, R(5, 5, 5, 5), 1, 1, 1},
      {"an array without columns", {1, 1}, R(1, 1, 3, 1), 3, 0, 1},
  };
  for (const Case& c : cases) {
    SpillStore store;
    Reference ref;
    const core::SharedArray a = counting(c.rows, c.cols, 10, c.present);
    store.place(c.anchor, c.area, a);
    place_reference(ref, c.anchor, c.area, *a);
    expect_same(store, ref, R(0, 0, 9, 9), R(1, 1, 3, 4), c.name);
  }
}

TEST(SpillStore, CutsKeepWhatLiesAroundTheRectangle) {
  struct Case {
    const char* name;
    RangeRef cut;
  };
  const Case cases[] = {
      {"the middle", R(3, 3, 5, 5)},   {"the top rows", R(0, 0, 2, 9)},  {"the left columns", R(0, 0, 9, 2)},
      {"one corner", R(6, 6, 12, 12)}, {"everything", R(0, 0, 20, 20)}, {"outside", R(15, 15, 16, 16)},
      {"one cell", R(4, 4, 4, 4)},     {"a column through", R(0, 4, 9, 4)},
  };
  for (const Case& c : cases) {
    SpillStore store;
    Reference ref;
    const core::SharedArray a = counting(8, 8, 1, 64);
    // The anchor is left out, so 63 of the 64 cells are spilled. Cutting the middle 3 x 3 block
    // leaves 54.
    store.place({1, 1}, R(1, 1, 8, 8), a);
    place_reference(ref, {1, 1}, R(1, 1, 8, 8), *a);
    store.erase(c.cut);
    erase_reference(ref, c.cut);
    expect_same(store, ref, R(0, 0, 12, 12), R(2, 2, 7, 9), c.name);
  }
}

// Random spills of mixed heights, cuts and single writes, checked against a plain map of cells
// after each step.
TEST(SpillStore, MatchesAMapOfCellsThroughRandomEdits) {
  SpillStore store;
  Reference ref;
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  auto next = [&](std::uint32_t n) {
    // A xorshift step with a fixed seed, so the numbers drawn repeat from run to run. The result
    // lies in 0 to n - 1.
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    return std::uint32_t(x % n);
  };
  const RangeRef grid = R(0, 0, 39, 19);
  for (int step = 0; step < 300; ++step) {
    const std::uint32_t r = next(36), c = next(17);
    const std::uint32_t h = 1 + (next(4) == 0 ? next(20) : next(3)), w = 1 + next(4);
    // Rows can run past the grid (35 + 20 - 1 = 54) and are clamped to 39. Columns reach at most
    // 16 + 4 - 1 = 19.
    const RangeRef rect = R(r, c, std::min(r + h - 1, 39u), std::min(c + w - 1, 19u));
    switch (next(4)) {
      case 0:
      case 1: {
        // A rectangle has at most 20 x 4 = 80 cells, so numbers starting at step * 100 never
        // repeat between steps, and a stale cell shows up as a wrong value.
        const core::SharedArray a = counting(rect.rows(), rect.cols(), double(step * 100), next(2) == 0 ? rect.cell_count() : next(4));
        store.place(rect.start, rect, a);
        place_reference(ref, rect.start, rect, *a);
        break;
      }
      case 2:
        store.erase(rect);
        erase_reference(ref, rect);
        break;
      default:
        store.insert_or_assign(rect.end, Value::number(-step));
        ref[rect.end] = Value::number(-step);
        break;
    }
    const std::uint32_t wr = next(30), wc = next(15);
    expect_same(store, ref, grid, R(wr, wc, wr + next(10), wc + next(5)), "step " + std::to_string(step));
    // A failed ASSERT inside expect_same returns only from that helper, so the loop has to stop
    // itself at the first differing step.
    if (HasFatalFailure()) return;
  }
}

TEST(SpillStore, CopiesShareUntilOneIsWritten) {
  SpillStore a;
  a.place({0, 0}, R(0, 0, 99, 9), counting(100, 10, 0, 1000));
  SpillStore b = a;
  EXPECT_TRUE(b.shares_storage_with(a));
  b.erase(R(10, 0, 19, 9));
  EXPECT_FALSE(b.shares_storage_with(a));
  // Row 15, column 3 of a 10-column array counting from 0 holds 15 * 10 + 3 = 153.
  EXPECT_EQ(*a.lookup({15, 3}), Value::number(153));
  EXPECT_EQ(b.lookup({15, 3}), nullptr);
  EXPECT_EQ(a.size(), 999u);
  // The 999 cells without the anchor, less ten full rows of ten.
  EXPECT_EQ(b.size(), 899u);

  b[CellRef{15, 3}] = Value::number(-1);  // written in place through the reference
  EXPECT_EQ(*b.lookup({15, 3}), Value::number(-1));
  EXPECT_TRUE(b.erase(CellRef{15, 3}));
  EXPECT_FALSE(b.erase(CellRef{15, 3}));
  b.erase(R(0, 0, 99, 9));
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.begin(), b.end());
}

}  // namespace
}  // namespace quorvel::model::sheet_spill_store_test
