#pragma once
// Whether stored cells carry a locked style, for commands that refuse to remove locked cells of a
// protected sheet.

#include "model/cell_store.hpp"
#include "model/style.hpp"

namespace quorvel::engine {

// True when one of the cells' styles (an id past the table's end reads as style 0) is locked.
bool any_locked_cell(const model::CellRangeView& cells, const model::StyleTable& styles);

}  // namespace quorvel::engine
