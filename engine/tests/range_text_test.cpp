/*
 * Checks how ranges of a sheet become tab-separated text, how a selection is summed up, how the
 * block of cells around a position is found, and how a reference is made absolute on a given
 * sheet. The first tests use small hand-made sheets with results that can be worked out by eye.
 * The current-region tests then compare current_region with plain_current_region, a slow and
 * simple reference walk, on random sheets and on long lists. Both walks rest on the same idea of
 * an occupied cell, so a mismatch points to the walking and not to what counts as occupied.
 */
#include "engine/range_text.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {
namespace {

// Dereferences the parse result unchecked, so it is meant for literals known to be valid
// references.
core::RangeRef range(const char* a1) { return *core::parse_a1(a1); }

// The null is the formula and the 0 the style, so the cell is a plain, unformatted constant.
model::Cell text_cell(std::string s) {
  return model::Cell{core::Value::text(std::make_shared<const std::string>(std::move(s))), nullptr, 0};
}
model::Cell number_cell(double x) { return model::Cell{core::Value::number(x), nullptr, 0}; }

TEST(RangeText, QuotesFieldsThatNeedIt) {
  // A quote, a line feed or a tab makes a field quoted, with inner quotes doubled. A carriage
  // return alone doesn't, and empty text stays an empty field.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\"b", "\"a\"\"b\""}, {"a\nb", "\"a\nb\""}, {"a\tb", "\"a\tb\""}, {"a\rb", "a\rb"}, {"", ""}};
  for (const auto& [text, field] : cases) EXPECT_EQ(tsv_field(text), field) << text;
}

TEST(RangeText, RowsHiddenRowsAndEmptyCells) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = *model::sheet_mut(wb, 0);
  model::set_cell(s, 0, 0, text_cell("a\"b"));
  model::set_cell(s, 1, 1, number_cell(2));
  model::set_cell(s, 2, 0, number_cell(3));
  s.rows.insert_or_assign(1, model::LineInfo{std::nullopt, true});
  s.cols.insert_or_assign(2, model::LineInfo{std::nullopt, true});
  // Hidden row 2 drops out together with B2's value, but hidden column C keeps its place as an
  // empty field: both lines have two tabs. Every line, the last included, ends in a line feed.
  EXPECT_EQ(range_to_tsv(wb, 0, range("A1:C3")), "\"a\"\"b\"\t\t\n3\t\t\n");
  EXPECT_EQ(range_to_tsv(wb, 0, range("E5:G5")), "\t\t\n");
  // For sheet index 3 the result is empty text, without even the line feed that an empty row
  // gives.
  EXPECT_EQ(range_to_tsv(wb, 3, range("A1")), "");
}

TEST(RangeText, LargeRangesAreCutToABlock) {
  const model::Workbook wb = model::new_workbook();
  // Measures text as lines and columns; a line with n tabs has n + 1 fields.
  auto shape = [](const std::string& text) {
    std::size_t lines = 0, tabs_in_first = 0;
    for (char c : text) lines += c == '\n';
    for (char c : text.substr(0, text.find('\n'))) tabs_in_first += c == '\t';
    return std::make_pair(lines, tabs_in_first + 1);
  };
  // ALL is column 1000 (1 * 676 + 12 * 26 + 12), so the width just fits and the 3000 rows are cut
  // to 2000.
  EXPECT_EQ(shape(range_to_tsv(wb, 0, range("A1:ALL3000"))), std::make_pair(std::size_t(2000), std::size_t(1000)));
  EXPECT_EQ(shape(range_to_tsv(wb, 0, range("A:C"))), std::make_pair(std::size_t(2000), std::size_t(1000)));
  // Rows 1048000 to 1048576 are 577, both ends counted, so the height stays uncut at the sheet's
  // end.
  EXPECT_EQ(shape(range_to_tsv(wb, 0, range("A1048000:XFD1048576"))).first, 577u);
  EXPECT_EQ(shape(range_to_tsv(wb, 0, range("A1:ALL2000"))), std::make_pair(std::size_t(2000), std::size_t(1000)));
}

TEST(SelectionStats, CountsEachVisibleCellOnce) {
  model::Sheet s = model::new_sheet("S");
  model::set_cell(s, 0, 0, number_cell(1));
  model::set_cell(s, 1, 1, number_cell(4));
  model::set_cell(s, 2, 2, text_cell("t"));
  model::set_cell(s, 3, 0, number_cell(100));
  s.rows.insert_or_assign(3, model::LineInfo{std::nullopt, true});
  s.spill_values.insert_or_assign(core::CellRef{0, 1}, core::Value::number(7));
  // Counted are A1 = 1, the spilled B1 = 7, B2 = 4 and the text in C3. B2 lies in two ranges and
  // A1 is met again in A:A, yet each counts once; A4 = 100 is in the hidden row and X100 is empty.
  // The three numbers give 12, and 12 / 3 = 4.
  const SelectionStats st = selection_stats(s, {range("A1:B2"), range("B2:C3"), range("X100"), range("A:A")});
  EXPECT_EQ(st.count, 4u);
  EXPECT_EQ(st.numeric, 3u);
  EXPECT_EQ(st.sum, 12);
  EXPECT_EQ(st.min, 1);
  EXPECT_EQ(st.max, 7);
  EXPECT_EQ(st.average, 4);
  // A stored cell (a style alone here) hides the value spilled at its position, in whichever range.
  model::set_cell(s, 0, 2, model::Cell{core::Value::empty(), nullptr, 3});
  s.spill_values.insert_or_assign(core::CellRef{0, 2}, core::Value::number(50));
  // C1 adds nothing, though 50 is spilled there, and leaves A1 + B1 = 1 + 7.
  EXPECT_EQ(selection_stats(s, {range("C1"), range("A1:C1")}).sum, 8);
  const SelectionStats text_only = selection_stats(s, {range("C3")});
  // Text raises count but not numeric. With no numbers the average is null, while sum, min and max
  // stay 0.
  EXPECT_EQ(stats_to_json(text_only).dump(), R"({"average":null,"count":1,"max":0.0,"min":0.0,"numeric":0,"sum":0.0})");
}

TEST(CurrentRegion, GrowsOverTouchingBlocks) {
  model::Sheet s = model::new_sheet("S");
  model::set_cell(s, 1, 1, number_cell(1));                                 // B2
  model::set_cell(s, 2, 2, number_cell(1));                                 // C3 touches B2 at a corner
  model::set_cell(s, 3, 4, model::Cell{core::Value::empty(), nullptr, 5});  // a style alone
  model::set_cell(s, 9, 9, number_cell(1));
  // The ring of cells around B2:C3 is A1:D4. E4 and J10 lie outside it, so growth stops here.
  EXPECT_EQ(current_region(s, 1, 1), range("B2:C3"));
  // The start is part of the region even when it is empty: A1 touches B2 at a corner and the
  // region grows from there.
  EXPECT_EQ(current_region(s, 0, 0), range("A1:C3"));
  EXPECT_EQ(current_region(s, 9, 9), range("J10"));
  EXPECT_EQ(current_region(s, 3, 4), range("E4"));
}

// The region as the plain definition finds it: a cell at a time, every side again after any growth.
core::RangeRef plain_current_region(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  std::uint32_t top = row, bottom = row, left = col, right = col;
  auto row_occupied = [&](std::uint32_t r) {
    // The span reaches one column past each side, so a cell touching at a corner counts. The test
    // for 0 is needed because the columns are unsigned and 0 - 1 would wrap round.
    for (std::uint32_t c = left == 0 ? 0 : left - 1; c <= std::min(right + 1, core::MAX_COL); ++c) {
      if (is_occupied(sheet, r, c)) return true;
    }
    return false;
  };
  auto col_occupied = [&](std::uint32_t c) {
    for (std::uint32_t r = top == 0 ? 0 : top - 1; r <= std::min(bottom + 1, core::MAX_ROW); ++r) {
      if (is_occupied(sheet, r, c)) return true;
    }
    return false;
  };
  // Growth on one side widens the span the other sides look at, so the passes repeat until one
  // changes nothing. It ends because the bounds move outward alone and stop at the sheet's edges.
  for (bool changed = true; changed;) {
    changed = false;
    while (top > 0 && row_occupied(top - 1)) --top, changed = true;
    while (bottom < core::MAX_ROW && row_occupied(bottom + 1)) ++bottom, changed = true;
    while (left > 0 && col_occupied(left - 1)) --left, changed = true;
    while (right < core::MAX_COL && col_occupied(right + 1)) ++right, changed = true;
  }
  return core::RangeRef{{top, left}, {bottom, right}};
}

// Random sheets of blocks and single cells (numbers, formulas showing nothing, styles alone, spilled
// values, spilled blocks) in windows at the sheet's corners, across band edges and over gaps of
// whole bands: the region from every cell of the window and just outside it is the plain one's.
TEST(CurrentRegion, WalkFindsThePlainRegion) {
  // row and col place the window's top left corner on the sheet, rows and cols are its size;
  // blocks and singles say how much is strewn into it.
  struct Layout {
    std::uint32_t row, col, rows, cols;
    int blocks, singles;
  };
  const std::vector<Layout> layouts = {
      {0, 0, 12, 12, 3, 14},
      {core::MAX_ROW - 11, core::MAX_COL - 11, 12, 12, 3, 14},
      {0, core::MAX_COL - 5, 9, 6, 2, 8},
      {core::MAX_ROW - 7, 0, 8, 9, 2, 8},
      {50, 2, 200, 6, 5, 25},
      {core::MAX_ROW - 199, 3, 200, 4, 6, 20},
      {100, 100, 30, 30, 8, 40},
  };
  // The cells sharing this formula hold an Empty value, so they look empty although something is
  // stored there.
  const model::SharedFormula shows_nothing = model::share_formula(model::formula_from_text("\"\""));
  for (std::size_t li = 0; li < layouts.size(); ++li) {
    const Layout& l = layouts[li];
    for (unsigned seed = 1; seed <= 12; ++seed) {
      // The seed depends on layout and round alone, so the layout and seed named in a failure
      // message lead back to the same sheet.
      std::mt19937 rng(seed * 7919 + unsigned(li));
      auto pick = [&](std::uint32_t n) { return std::uint32_t(rng() % n); };
      model::Sheet s = model::new_sheet("S");
      auto put = [&](std::uint32_t r, std::uint32_t c) {
        const std::uint32_t row = l.row + r, col = l.col + c;
        // Half of the picks, 3 to 5, are plain numbers; the other three kinds get one pick in six
        // each. A later cell may land on a block and replace part of it.
        switch (pick(6)) {
          case 0: model::set_cell(s, row, col, model::Cell{core::Value::empty(), shows_nothing, 0}); break;
          case 1: model::set_cell(s, row, col, model::Cell{core::Value::empty(), nullptr, 3}); break;
          case 2: s.spill_values.insert_or_assign(core::CellRef{row, col}, core::Value::empty()); break;
          default: model::set_cell(s, row, col, number_cell(double(r * 100 + c))); break;
        }
      };
      for (int b = 0; b < l.blocks; ++b) {
        const std::uint32_t r0 = pick(l.rows), c0 = pick(l.cols);
        // Blocks are up to a third of the window plus one row high and four columns wide, cut at
        // the window's edge. With 12 rows, pick(5) adds 0 to 4, so the height is 1 to 5.
        const std::uint32_t r1 = std::min(l.rows - 1, r0 + pick(l.rows / 3 + 1)), c1 = std::min(l.cols - 1, c0 + pick(4));
        if (pick(4) == 0) {
          auto array = std::make_shared<core::Array>();
          array->rows = r1 - r0 + 1;
          array->cols = c1 - c0 + 1;
          array->data.assign(1, core::Value::number(1));  // the rest of the block spills Empty
          const core::CellRef anchor{l.row + r0, l.col + c0};
          s.spill_values.place(anchor, core::RangeRef{anchor, {l.row + r1, l.col + c1}}, array);
          continue;
        }
        for (std::uint32_t r = r0; r <= r1; ++r) {
          for (std::uint32_t c = c0; c <= c1; ++c) model::set_cell(s, l.row + r, l.col + c, number_cell(1));
        }
      }
      for (int k = 0; k < l.singles; ++k) put(pick(l.rows), pick(l.cols));
      const std::uint32_t r_lo = l.row == 0 ? 0 : l.row - 1, c_lo = l.col == 0 ? 0 : l.col - 1;
      // One row and column past the window, unless the sheet ends there, so that starts on empty
      // cells beside the data are tried too.
      const std::uint32_t r_hi = std::min(l.row + l.rows, core::MAX_ROW), c_hi = std::min(l.col + l.cols, core::MAX_COL);
      // Tall windows are sampled at every third row to keep the number of slow reference walks
      // down.
      for (std::uint32_t r = r_lo; r <= r_hi; r += l.rows > 50 ? 3 : 1) {
        for (std::uint32_t c = c_lo; c <= c_hi; ++c) {
          ASSERT_EQ(current_region(s, r, c), plain_current_region(s, r, c))
              << "layout " << li << " seed " << seed << " from " << r << "," << c;
        }
      }
    }
  }
}

// Long lists, walked in pieces side by side: the end of the list, a gap row, a cell beside the list
// far down and spilled rows bridging a gap sit just before, at and after the pieces' edges, and at
// the sheet's last row; the region is the plain one's from the top, the bottom and the middle.
TEST(CurrentRegion, LongListsEndWhereThePlainWalkEnds) {
  // Offsets count from first, not from the sheet's top: with first = 5 a gap of 4095 is sheet row
  // index 4100. Columns are the sheet's own, so 0 is A and 3 is D, the neighbours of B:C.
  struct Case {
    std::uint32_t first, rows;  // the list: columns B:C, rows first .. first + rows - 1
    std::vector<std::uint32_t> gaps;  // rows of the list left empty (offsets)
    std::vector<std::pair<std::uint32_t, std::uint32_t>> beside;  // (offset, column) cells just outside
    std::vector<std::uint32_t> spilled_gaps;  // gaps a spilled value in column C fills
  };
  // One empty row is enough to end a region. In the list of 36865 rows with gap 4096, a start at
  // the top gives rows 0 to 4095 and a start at the bottom gives 4097 to 36864.
  const std::vector<Case> cases = {
      {0, 4096, {}, {}, {}},
      {0, 4097, {}, {}, {}},
      {0, 4095, {}, {}, {}},
      {0, 36864, {}, {}, {}},
      {0, 36865, {4096}, {}, {}},
      {5, 70000, {4095, 36863}, {}, {}},
      {0, 70000, {36864, 36865}, {{60000, 3}}, {}},
      {0, 70000, {}, {{40000, 0}, {69999, 3}}, {}},
      {0, 70000, {4096, 50000}, {}, {4096, 50000}},
      {core::MAX_ROW - 69999, 70000, {}, {}, {}},
      {core::MAX_ROW - 69999, 70000, {30000}, {{10, 0}}, {}},
  };
  for (std::size_t ci = 0; ci < cases.size(); ++ci) {
    const Case& k = cases[ci];
    model::Sheet s = model::new_sheet("S");
    for (std::uint32_t i = 0; i < k.rows; ++i) {
      if (std::find(k.gaps.begin(), k.gaps.end(), i) != k.gaps.end()) continue;
      model::set_cell(s, k.first + i, 1, number_cell(i));
      model::set_cell(s, k.first + i, 2, number_cell(1));
    }
    for (const auto& [i, col] : k.beside) model::set_cell(s, k.first + i, col, number_cell(2));
    // Column B stays empty in these rows; the one spilled value in C is what joins the parts above
    // and below.
    for (std::uint32_t i : k.spilled_gaps) s.spill_values.insert_or_assign(core::CellRef{k.first + i, 2}, core::Value::number(3));
    const std::uint32_t last = k.first + k.rows - 1;
    // Starts at the top, the last row, the middle and the empty row just below the list. A list
    // ending on the sheet's last row has no row below, so its last row is used again.
    for (const core::CellRef from : {core::CellRef{k.first, 1}, core::CellRef{last, 2}, core::CellRef{k.first + k.rows / 2, 1},
                                     core::CellRef{last == core::MAX_ROW ? last : last + 1, 2}}) {
      EXPECT_EQ(current_region(s, from.row, from.col), plain_current_region(s, from.row, from.col))
          << "case " << ci << " from " << from.row << "," << from.col;
    }
  }
}

TEST(AbsoluteSheetRef, RewritesOnTheGivenSheet) {
  // The sheet name is put in front as given, so the caller passes it already quoted where it needs
  // quotes.
  EXPECT_EQ(to_absolute_sheet_ref("'My Sheet'", "B2"), "'My Sheet'!$B$2");
  // The reference's own sheet, Sheet9, gives way to the one passed in.
  EXPECT_EQ(to_absolute_sheet_ref("Data", "Sheet9!A1:B3"), "Data!$A$1:$B$3");
  // Blanks around the reference are ignored, and a whole column is written out with its first and
  // last row.
  EXPECT_EQ(to_absolute_sheet_ref("Data", " B:B "), "Data!$B$1:$B$1048576");
  EXPECT_EQ(to_absolute_sheet_ref("Data", "not a ref"), std::nullopt);
}

}  // namespace
}  // namespace quorvel::engine
