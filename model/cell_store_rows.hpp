#pragma once
// Filling a cell store a row at a time, for readers that meet each row's cells together: the row's
// storage is allocated once at its final size instead of growing with each cell.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "model/cell_store.hpp"

namespace quorvel::model {

// Puts the cells of one row as store_set_cell would put them one after another. `cells` holds
// (column, cell) pairs; when their columns ascend strictly, none is blank and all lie in the grid,
// the row grows once; any other list is put cell by cell. `cells` is left empty, its capacity kept.
void store_set_row_cells(CellStore& store, std::uint32_t row, std::vector<RowCells::Slot>& cells);

// Puts the cells as store_set_row_cells would put them, moving each out of `cells` (left moved-from),
// when the caller has found their columns strictly ascending within the grid and none blank: they are
// not looked at again before they are moved (the reader makes them on another thread).
void store_put_plain_row(CellStore& store, std::uint32_t row, std::span<RowCells::Slot> cells);

// What a row of store_put_rows receives: fill(row, cells now stored there, cells) appends the (column,
// cell) pairs it is given, columns strictly ascending. It runs on the writing threads, several rows
// at once, and must not touch the store.
using RowFill = std::function<void(std::uint32_t row, const RowCells& current, std::vector<RowCells::Slot>& cells)>;

// Puts the cells `fill` gives each row of first ... last as store_set_cell would put them one after
// another (a blank cell clears its position), on up to `threads` threads, a band of rows each at a time.
void store_put_rows(CellStore& store, std::uint32_t first, std::uint32_t last, unsigned threads, const RowFill& fill);

// The cells of one row made ready beside any store (on another thread, say): their storage is
// allocated where the row is made, so putting it into a store moves a handle instead of the cells.
class ReadyRow {
 public:
  ReadyRow() = default;
  // Takes the (column, cell) pairs; `cells` is left empty, its capacity kept.
  explicit ReadyRow(std::vector<RowCells::Slot>& cells);
  // Storage for `room` cells, added one by one: a reader that knows the count of a row's cells makes
  // them in their place. Columns must ascend strictly, as in a list of (column, cell) pairs.
  explicit ReadyRow(std::size_t room) {
    if (room != 0) cells_.reserve(room);
  }
  // A blank cell at the column after those added before, to be set before the row is stored (a cell
  // left blank is dropped as store_set_row_cells drops it).
  Cell& add(std::uint32_t col) { return cells_.emplace_back(col).second; }
  // The cells, which may still be changed until the row is put into a store.
  std::span<RowCells::Slot> cells();
  bool empty() const { return cells_.empty(); }

 private:
  friend void store_put_ready_row(CellStore& store, std::uint32_t row, ReadyRow&& cells);
  friend class PlainRowWriter;
  RowSlots cells_;  // no storage for a row without cells
};

// Puts ready rows, rows ascending, as store_put_ready_row puts each, when their maker knows them
// plain: each row lies in the grid, its columns ascend strictly within the grid, and none of its
// cells is blank or holds a formula. The cells are then not looked at (a reader on another thread
// made them), and the rows of one band find it once. Nothing else may write to the store, or copy
// it, while the writer is used.
class PlainRowWriter {
 public:
  explicit PlainRowWriter(CellStore& store) : store_(store) {}
  void put(std::uint32_t row, ReadyRow&& cells);

 private:
  CellStore& store_;
  Band* band_ = nullptr;  // the private band with index band_index_
  std::uint32_t band_index_ = 0;
};

// Puts the cells of the row as store_set_row_cells would put them; a row with nothing stored yet
// takes their storage as it is when store_set_row_cells would grow it once.
void store_put_ready_row(CellStore& store, std::uint32_t row, ReadyRow&& cells);

// The rows `kept` (ascending, each within first ... last) move up to rows first, first + 1, ... as
// whole rows, their cells keeping their storage; every other row of first ... last loses its cells, by
// letting go of the rows as drop_rows does. `cells_there`, when given, is how many cells the rows first
// ... last hold (a caller that has just walked them knows): the rows are then not counted again.
void keep_rows(CellStore& store, std::uint32_t first, std::uint32_t last, const std::vector<std::uint32_t>& kept,
               std::optional<std::uint64_t> cells_there = std::nullopt);

}  // namespace quorvel::model
