/*
 * Walks an area's stored cells and stops at the first one not at the anchor's position; nullopt
 * means nothing is stored there besides, perhaps, the anchor itself.
 */
#include "engine/cmd/format/merge_area.hpp"

#include "model/sheet_access.hpp"

namespace quorvel::engine {

std::optional<core::CellRef> first_other_cell_in_area(const model::Sheet& sheet, const core::RangeRef& area,
                                                      core::CellRef anchor) {
  for (const model::CellEntry e : model::cells_in_range(sheet.cells, area)) {
    if (e.row != anchor.row || e.col != anchor.col) return core::CellRef{e.row, e.col};
  }
  return std::nullopt;
}

}  // namespace quorvel::engine
