#include "engine/cmd/insert/array_cut.hpp"

#include "calc/graph.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

bool array_cut_meets(const model::Cell* cell, const core::RangeRef& range) {
  if (cell == nullptr || !cell->formula || !cell->formula->array) return false;
  const core::RangeRef& a = *cell->formula->array;
  return (a.start.row != a.end.row || a.start.col != a.end.col) && a.overlaps(range);
}

}  // namespace

bool range_cuts_array(const model::Sheet& sheet, const core::RangeRef& range) {
  for (const model::CellEntry e : model::all_cells(sheet.cells)) {
    if (array_cut_meets(&e.cell, range)) return true;
  }
  return false;
}

bool range_cuts_array(const model::Sheet& sheet, std::size_t sheet_index, const core::RangeRef& range,
                      const calc::DependencyGraph& graph) {
  // Every formula that calculates is registered, so the formula cells are found without a look at
  // the other cells.
  for (const auto& [key, registration] : graph.precedents) {
    if (key.sheet != sheet_index) continue;
    if (array_cut_meets(model::get_cell(sheet.cells, key.row, key.col), range)) return true;
  }
  return false;
}

}  // namespace quorvel::engine
