/*
 * Picks the formula cells out of a store one by one and writes rewritten formulas back to a sheet
 * in one ordered pass.
 */
#include "engine/formula_cells.hpp"

#include "model/cell_store_writer.hpp"

namespace quorvel::engine {

FormulaCellWalker::FormulaCellWalker(const model::CellStore& store) : it_(model::all_cells(store).begin()) {}

std::optional<FormulaCellRef> FormulaCellWalker::next_formula_cell() {
  const model::CellRangeIterator end;
  while (it_ != end) {
    const model::CellEntry e = *it_;
    // Steps on before the return, so the next call resumes after this cell.
    ++it_;
    if (e.cell.formula) return FormulaCellRef{e.row, e.col, e.cell.formula};
  }
  return std::nullopt;
}

void store_formula_cells(model::Workbook& workbook, std::size_t sheet, std::vector<FormulaCellRef>& changed) {
  if (changed.empty()) return;
  model::Sheet* target = model::sheet_mut(workbook, sheet);
  // The cells come in storage order: each band is made private once.
  model::OrderedValueWriter writer(target->cells);
  // The formulas are moved out, so callers must not read them from `changed` afterwards.
  for (FormulaCellRef& c : changed) writer.set_formula(c.row, c.col, std::move(c.formula));
}

}  // namespace quorvel::engine
