#pragma once
// Whether a range meets a multi-cell array formula, which a new table may not cut.

#include "core/cell_ref.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

// Some multi-cell array formula of the sheet meets the range.
bool range_cuts_array(const model::Sheet& sheet, const core::RangeRef& range);

}  // namespace quorvel::engine
