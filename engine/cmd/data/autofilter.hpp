#pragma once
// A sheet's autofilter evaluated into its rows' hidden flags; the items of a filter drop-down
// (`autofilter_column_values`) are among the reads the window makes (engine/sheet_reads.hpp).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sheet_reads.hpp"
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

}  // namespace quorvel::engine
