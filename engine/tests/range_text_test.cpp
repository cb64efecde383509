#include "engine/range_text.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/sheet_access.hpp"

namespace quorvel::engine {
namespace {

core::RangeRef range(const char* a1) { return *core::parse_a1(a1); }

model::Cell text_cell(std::string s) {
  return model::Cell{core::Value::text(std::make_shared<const std::string>(std::move(s))), nullptr, 0};
}
model::Cell number_cell(double x) { return model::Cell{core::Value::number(x), nullptr, 0}; }

TEST(RangeText, QuotesFieldsThatNeedIt) {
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
  EXPECT_EQ(range_to_tsv(wb, 0, range("A1:C3")), "\"a\"\"b\"\t\t\n3\t\t\n");
  EXPECT_EQ(range_to_tsv(wb, 0, range("E5:G5")), "\t\t\n");
  EXPECT_EQ(range_to_tsv(wb, 3, range("A1")), "");
}

TEST(RangeText, LargeRangesAreCutToABlock) {
  const model::Workbook wb = model::new_workbook();
  auto shape = [](const std::string& text) {
    std::size_t lines = 0, tabs_in_first = 0;
    for (char c : text) lines += c == '\n';
    for (char c : text.substr(0, text.find('\n'))) tabs_in_first += c == '\t';
    return std::make_pair(lines, tabs_in_first + 1);
  };
  EXPECT_EQ(shape(range_to_tsv(wb, 0, range("A1:ALL3000"))), std::make_pair(std::size_t(2000), std::size_t(1000)));
  EXPECT_EQ(shape(range_to_tsv(wb, 0, range("A:C"))), std::make_pair(std::size_t(2000), std::size_t(1000)));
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
  const SelectionStats st = selection_stats(s, {range("A1:B2"), range("B2:C3"), range("X100"), range("A:A")});
  EXPECT_EQ(st.count, 4u);
  EXPECT_EQ(st.numeric, 3u);
  EXPECT_EQ(st.sum, 12);
  EXPECT_EQ(st.min, 1);
  EXPECT_EQ(st.max, 7);
  EXPECT_EQ(st.average, 4);
  const SelectionStats text_only = selection_stats(s, {range("C3")});
  EXPECT_EQ(stats_to_json(text_only).dump(), R"({"average":null,"count":1,"max":0.0,"min":0.0,"numeric":0,"sum":0.0})");
}

TEST(CurrentRegion, GrowsOverTouchingBlocks) {
  model::Sheet s = model::new_sheet("S");
  model::set_cell(s, 1, 1, number_cell(1));                                 // B2
  model::set_cell(s, 2, 2, number_cell(1));                                 // C3 touches B2 at a corner
  model::set_cell(s, 3, 4, model::Cell{core::Value::empty(), nullptr, 5});  // a style alone
  model::set_cell(s, 9, 9, number_cell(1));
  EXPECT_EQ(current_region(s, 1, 1), range("B2:C3"));
  EXPECT_EQ(current_region(s, 0, 0), range("A1:C3"));
  EXPECT_EQ(current_region(s, 9, 9), range("J10"));
  EXPECT_EQ(current_region(s, 3, 4), range("E4"));
}

TEST(AbsoluteSheetRef, RewritesOnTheGivenSheet) {
  EXPECT_EQ(to_absolute_sheet_ref("'My Sheet'", "B2"), "'My Sheet'!$B$2");
  EXPECT_EQ(to_absolute_sheet_ref("Data", "Sheet9!A1:B3"), "Data!$A$1:$B$3");
  EXPECT_EQ(to_absolute_sheet_ref("Data", " B:B "), "Data!$B$1:$B$1048576");
  EXPECT_EQ(to_absolute_sheet_ref("Data", "not a ref"), std::nullopt);
}

}  // namespace
}  // namespace quorvel::engine
