#include "engine/formula_cells.hpp"

namespace quorvel::engine {

FormulaCellWalker::FormulaCellWalker(const model::CellStore& store) : it_(model::all_cells(store).begin()) {}

std::optional<FormulaCellRef> FormulaCellWalker::next_formula_cell() {
  const model::CellRangeIterator end;
  while (it_ != end) {
    const model::CellEntry e = *it_;
    ++it_;
    if (e.cell.formula) return FormulaCellRef{e.row, e.col, e.cell.formula};
  }
  return std::nullopt;
}

void store_formula_cells(model::Workbook& workbook, std::size_t sheet, std::vector<FormulaCellRef>& changed) {
  if (changed.empty()) return;
  model::Sheet* target = model::sheet_mut(workbook, sheet);
  for (FormulaCellRef& c : changed) {
    model::Cell cell = *model::get_cell(target->cells, c.row, c.col);
    cell.formula = std::move(c.formula);
    model::store_set_cell(target->cells, c.row, c.col, std::move(cell));
  }
}

}  // namespace quorvel::engine
