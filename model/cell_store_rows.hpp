#pragma once
// Filling a cell store a row at a time, for readers that meet each row's cells together: the row's
// storage is allocated once at its final size instead of growing with each cell.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/cell_store.hpp"

namespace quorvel::model {

// Puts the cells of one row as store_set_cell would put them one after another. `cells` holds
// (column, cell) pairs; when their columns ascend strictly, none is blank and all lie in the grid,
// the row grows once; any other list is put cell by cell. `cells` is left empty, its capacity kept.
void store_set_row_cells(CellStore& store, std::uint32_t row, std::vector<RowCells::Slot>& cells);

// The cells of one row made ready beside any store (on another thread, say): their storage is
// allocated where the row is made, so putting it into a store moves a handle instead of the cells.
class ReadyRow {
 public:
  ReadyRow() = default;
  // Takes the (column, cell) pairs; `cells` is left empty, its capacity kept.
  explicit ReadyRow(std::vector<RowCells::Slot>& cells);
  // The cells, which may still be changed until the row is put into a store.
  std::vector<RowCells::Slot>& cells();
  bool empty() const { return !cells_ || cells_->empty(); }

 private:
  friend void store_put_ready_row(CellStore& store, std::uint32_t row, ReadyRow&& cells);
  std::shared_ptr<std::vector<RowCells::Slot>> cells_;  // none for a row without cells
};

// Puts the cells of the row as store_set_row_cells would put them; a row with nothing stored yet
// takes their storage as it is when store_set_row_cells would grow it once.
void store_put_ready_row(CellStore& store, std::uint32_t row, ReadyRow&& cells);

// The rows `kept` (ascending, each within first ... last) move up to rows first, first + 1, ... as
// whole rows, their cells keeping their storage; every other row of first ... last loses its cells, by
// letting go of the rows as drop_rows does.
void keep_rows(CellStore& store, std::uint32_t first, std::uint32_t last, const std::vector<std::uint32_t>& kept);

}  // namespace quorvel::model
