#pragma once
// The formula cells of a cell store, one at a time, for the rewrites that follow renames and moves.

#include <cstdint>
#include <optional>
#include <vector>
#include "model/cell_store.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

struct FormulaCellRef {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  model::SharedFormula formula;
};
// The formula cells of a store in storage order, one at a time.
class FormulaCellWalker {
 public:
  explicit FormulaCellWalker(const model::CellStore& store);
  std::optional<FormulaCellRef> next_formula_cell();

 private:
  model::CellRangeIterator it_;
};

// Stores each cell's new formula on sheet `sheet` of `workbook`, keeping the rest of the cell; the
// sheet is copied once, and only when there is something to store.
void store_formula_cells(model::Workbook& workbook, std::size_t sheet, std::vector<FormulaCellRef>& changed);

}  // namespace quorvel::engine
