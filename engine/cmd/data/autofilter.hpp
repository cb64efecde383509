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

// After an edit that deleted columns or cells: the rows that a criterion it took away (with its column)
// hid are shown, those the remaining criteria hide stay hidden. `before` is the sheet before the edit.
void refilter_after_dropped_criteria(model::Workbook& workbook, std::size_t sheet_index, const model::Sheet& before);

// A cut of a filtered list moves the rows it shows; one whose rows hold the header of a table whose
// filter hides some of its rows is refused with this text: the table would keep the hidden rows as
// records under a header moved away (its columns renamed Column1 ...).
inline constexpr std::string_view FILTERED_TABLE_HEADER_CUT_TEXT =
    "The cut rows hold the header of a filtered table whose hidden rows would stay behind. Clear the filter "
    "first, or cut the table's rows without its header.";
// Whether `range` (a cut on the sheet) holds the header row of a table whose filter hides rows, in the
// table's columns.
bool cut_holds_filtered_table_header(const model::Sheet& sheet, const core::RangeRef& range);

// One condition of a custom criterion: the operator ("=", "<>", ">", ">=", "<", "<=", "beginsWith",
// "endsWith", "contains", "notContains"; any other holds) against the cell's number or display text.
bool test_custom_condition(bool is_number, double number, std::string_view display, std::string_view op,
                           std::string_view value);

}  // namespace quorvel::engine
