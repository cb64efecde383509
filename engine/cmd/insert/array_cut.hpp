#pragma once
// Whether a range meets a multi-cell array formula, which a new table may not cut.

#include <cstddef>

#include "core/cell_ref.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc {
struct DependencyGraph;
}  // namespace quorvel::calc

namespace quorvel::engine {

// Some multi-cell array formula of the sheet meets the range.
bool range_cuts_array(const model::Sheet& sheet, const core::RangeRef& range);
// The same for the sheet at the index of a book whose dependency graph is `graph`: only the formula
// cells the graph registers are read.
bool range_cuts_array(const model::Sheet& sheet, std::size_t sheet_index, const core::RangeRef& range,
                      const calc::DependencyGraph& graph);

}  // namespace quorvel::engine
