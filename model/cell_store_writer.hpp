#pragma once
// Writing many cell values or formulas in one sweep over a cell store.

#include <cstdint>

#include "core/value.hpp"
#include "model/cell_store.hpp"

namespace quorvel::model {

// Makes every chunk of the store's bands private to it: writers of different bands may then write
// side by side, as long as none of them removes a cell (a value given to a formula cell never does)
// and nothing else changes the store meanwhile.
void make_band_chunks_private(CellStore& store);

// Sets the values (or formulas) of stored cells visited in ascending (row, column) order: each band is made private
// to the store once, on the first change in it, instead of once per cell. A value that leaves a cell
// blank removes the cell, as `cell_mut` does. The writer must not be used after any other write to
// the store (or a copy of it).
class OrderedValueWriter {
 public:
  explicit OrderedValueWriter(CellStore& store) : store_(store) {}
  // False when no cell is stored at the position.
  bool set_value(std::uint32_t row, std::uint32_t col, const core::Value& value);
  // The same for the cell's formula, the rest of the cell kept.
  bool set_formula(std::uint32_t row, std::uint32_t col, SharedFormula formula);
  // The cell stored at the position now, or nullptr: a look before a write, in the same ascending
  // order, that finds each band once. Valid until the next write.
  const Cell* find(std::uint32_t row, std::uint32_t col);

 private:
  // The stored cell, in a band and row private to the store; nullptr when none is stored there.
  Cell* private_cell(std::uint32_t row, std::uint32_t col);
  void remove_if_blank(std::uint32_t row, std::uint32_t col, const Cell& cell);
  CellStore& store_;
  Band* band_ = nullptr;  // the private band with index band_index_
  std::uint32_t band_index_ = 0;
  // The band `find` last looked at when it was not the private one (null: none, or not looked up).
  const Band* read_band_ = nullptr;
  std::uint32_t read_index_ = 0;
  bool read_known_ = false;
};

}  // namespace quorvel::model
