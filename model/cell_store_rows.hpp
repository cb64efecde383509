#pragma once
// Filling a cell store a row at a time, for readers that meet each row's cells together: the row's
// storage is allocated once at its final size instead of growing with each cell.

#include <cstdint>
#include <vector>

#include "model/cell_store.hpp"

namespace quorvel::model {

// Puts the cells of one row as store_set_cell would put them one after another. `cells` holds
// (column, cell) pairs; when their columns ascend strictly, none is blank and all lie in the grid,
// the row grows once; any other list is put cell by cell. `cells` is left empty, its capacity kept.
void store_set_row_cells(CellStore& store, std::uint32_t row, std::vector<RowCells::Slot>& cells);

}  // namespace quorvel::model
