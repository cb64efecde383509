#pragma once
// Slicers: the values a slicer lists and the writing of its selection into the sheet's autofilter.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::model {
struct Workbook;
}

namespace quorvel::engine::slicer {

// The distinct display texts of the table column's data rows, in order of first appearance; texts
// that differ only in ASCII letter case count as one. Empty when the table or the column is missing.
std::vector<std::string> table_column_values(const model::Workbook& workbook, std::size_t sheet_index,
                                             std::string_view table, std::string_view column);

// Replaces the slicer's column criterion in the sheet's autofilter (made over the table's header and
// data rows when the sheet has none) by its selection, and re-evaluates the filter.
void apply_slicer_selection(model::Workbook& workbook, std::size_t sheet_index, std::uint32_t slicer_id);

// The other way: each slicer of the sheet shows the choice its column's criterion now holds (the
// criterion's values; every item when the column has none), after the filter was set, cleared or
// reapplied from elsewhere. A slicer whose column holds another kind of criterion keeps its choice.
void show_filter_in_slicers(model::Workbook& workbook, std::size_t sheet_index);

}  // namespace quorvel::engine::slicer
