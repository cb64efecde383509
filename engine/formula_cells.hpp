#pragma once
// The formula cells of a cell store, one at a time, for the rewrites that follow renames and moves.

#include <cstdint>
#include <optional>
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

}  // namespace quorvel::engine
