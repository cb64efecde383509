#pragma once
// What merging cells must know of an area: the stored cells besides its anchor.

#include <optional>
#include "core/cell_ref.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

// The first stored cell of the area other than the anchor, in row order.
std::optional<core::CellRef> first_other_cell_in_area(const model::Sheet& sheet, const core::RangeRef& area,
                                                      core::CellRef anchor);

}  // namespace quorvel::engine
