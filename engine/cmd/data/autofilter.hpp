#pragma once
// A sheet's autofilter evaluated into its rows' hidden flags, and the items of a filter drop-down.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/workbook.hpp"

namespace quorvel::engine {

// Hides the data rows of the sheet's autofilter that fail one of its criteria (in list order) and shows
// the others; nothing when the sheet has no autofilter. Other rows and every other field of the row
// records stay as they are. Gives the number of data rows hidden after it.
std::uint64_t apply_autofilter(model::Workbook& workbook, std::size_t sheet_index);

// One condition of a custom criterion: the operator ("=", "<>", ">", ">=", "<", "<=", "beginsWith",
// "endsWith", "contains", "notContains"; any other holds) against the cell's number or display text.
bool test_custom_condition(bool is_number, double number, std::string_view display, std::string_view op,
                           std::string_view value);

// One item of a filter drop-down: a value as the column shows it ("(Blanks)" for empty cells) and
// whether the column's criterion lets it through.
struct FilterItem {
  std::string text;
  bool ticked = true;
  friend bool operator==(const FilterItem&, const FilterItem&) = default;
};
inline constexpr std::uint32_t FILTER_VALUES_ROW_LIMIT = 1'000'000;
// The distinct values of the autofilter's data rows in the column (at most a million rows read):
// numbers, then texts, booleans, errors, and empty cells last; empty when the sheet has no autofilter.
std::vector<FilterItem> autofilter_column_values(const model::Workbook& workbook, std::size_t sheet_index,
                                                 std::uint32_t column);

}  // namespace quorvel::engine
