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

}  // namespace quorvel::engine
