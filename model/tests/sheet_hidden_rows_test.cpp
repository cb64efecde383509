#include "model/hidden_rows.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model/workbook.hpp"

namespace quorvel::model {
namespace {

// Rows 3-5, 9 and 20 hidden; row 6 has a record of its own but is shown; row 4 has a height.
Sheet hidden_rows_sheet() {
  Sheet s = new_sheet("S");
  for (std::uint32_t r : {3u, 4u, 5u, 9u, 20u}) s.rows[r].hidden = true;
  s.rows[6].size = 30.0f;
  s.rows[4].size = 25.0f;
  return s;
}

TEST(SheetHiddenRows, RunsAndCountsOfASpan) {
  const Sheet s = hidden_rows_sheet();
  struct Case {
    std::uint32_t first, last;
    std::vector<RowRun> runs;
  };
  const Case cases[] = {
      {0, UINT32_MAX, {{3, 5}, {9, 9}, {20, 20}}},
      {4, 9, {{4, 5}, {9, 9}}},  // a run cut at the span's start; the shown record at 6 splits runs
      {5, 5, {{5, 5}}},
      {6, 8, {}},                // a shown record only
      {21, 1000, {}},            // past every record
      {10, 2, {}},               // an empty span
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    EXPECT_EQ(hidden_row_runs(s, c.first, c.last), c.runs);
    std::uint64_t n = 0;
    for (const RowRun& run : c.runs) n += run.last - run.first + 1;
    EXPECT_EQ(hidden_row_count(s, c.first, c.last), n);
    // Each row of the span is in the runs exactly when it is hidden.
    for (std::uint32_t row = c.first; row <= std::min(c.last, 30u); ++row) EXPECT_EQ(row_in_runs(c.runs, row), row_hidden(s, row)) << row;
  }
  EXPECT_TRUE(row_hidden(s, 4));
  EXPECT_FALSE(row_hidden(s, 6));
  EXPECT_FALSE(row_hidden(s, 7));
}

TEST(SheetHiddenRows, RowsHiddenAsComparesEveryRowOfTheSpan) {
  const Sheet s = hidden_rows_sheet();
  const std::vector<std::uint8_t> same = {1, 1, 1, 0, 0, 0, 1};  // rows 3..9
  EXPECT_TRUE(rows_hidden_as(s, 3, 9, same.data()));
  for (std::size_t k = 0; k < same.size(); ++k) {
    std::vector<std::uint8_t> other = same;
    other[k] = other[k] != 0 ? 0 : 1;
    EXPECT_FALSE(rows_hidden_as(s, 3, 9, other.data())) << "row " << 3 + k;
  }
  EXPECT_TRUE(rows_hidden_as(s, 9, 3, nullptr));
}

TEST(SheetHiddenRows, SettingASpanKeepsTheOtherSettings) {
  Sheet s = hidden_rows_sheet();
  set_rows_hidden(s, 4, 12, false);
  EXPECT_EQ(hidden_row_runs(s, 0, UINT32_MAX), (std::vector<RowRun>{{3, 3}, {20, 20}}));
  ASSERT_NE(s.rows.lookup(4), nullptr);  // a shown row keeps its record and its height
  EXPECT_EQ(s.rows.lookup(4)->size, 25.0f);
  EXPECT_NE(s.rows.lookup(9), nullptr);

  set_rows_hidden(s, 6, 8, true);
  EXPECT_EQ(hidden_row_runs(s, 0, UINT32_MAX), (std::vector<RowRun>{{3, 3}, {6, 8}, {20, 20}}));
  EXPECT_EQ(s.rows.lookup(6)->size, 30.0f);

  // Showing rows none of which is hidden writes nothing: the copy keeps sharing the records.
  const Sheet copy = s;
  set_rows_hidden(s, 30, 40, false);
  set_rows_hidden(s, 8, 6, true);
  EXPECT_EQ(&std::as_const(s.rows).get(), &copy.rows.get());
}

TEST(SheetHiddenRows, SettingFlagsOfASpan) {
  for (const bool drop_plain : {false, true}) {
    SCOPED_TRACE(drop_plain ? "dropping plain records" : "keeping records");
    Sheet s = hidden_rows_sheet();
    s.rows[8];  // a record that says nothing
    set_rows_hidden_as(s, 4, 9, {0, 1, 1, 1, 0, 0}, drop_plain);  // rows 4..9
    EXPECT_EQ(hidden_row_runs(s, 0, UINT32_MAX), (std::vector<RowRun>{{3, 3}, {5, 7}, {20, 20}}));
    EXPECT_EQ(s.rows.lookup(4)->size, 25.0f);  // shown, with its height
    EXPECT_EQ(s.rows.lookup(6)->size, 30.0f);  // hidden, with its height
    EXPECT_EQ(s.rows.lookup(8) != nullptr, !drop_plain);
    EXPECT_EQ(s.rows.lookup(9) != nullptr, !drop_plain);  // was hidden, now says nothing
  }
  Sheet s = hidden_rows_sheet();
  EXPECT_THROW(set_rows_hidden_as(s, 4, 9, {1, 1}, false), std::invalid_argument);
}

}  // namespace
}  // namespace quorvel::model
