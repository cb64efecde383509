#include "engine/cmd/insert/array_cut.hpp"

#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

bool range_cuts_array(const model::Sheet& sheet, const core::RangeRef& range) {
  for (const model::CellEntry e : model::all_cells(sheet.cells)) {
    if (!e.cell.formula || !e.cell.formula->array) continue;
    const core::RangeRef& a = *e.cell.formula->array;
    if ((a.start.row != a.end.row || a.start.col != a.end.col) && a.overlaps(range)) return true;
  }
  return false;
}

}  // namespace quorvel::engine
