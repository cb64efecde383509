#pragma once
// Reading several columns of a long run of rows at once, or one column's cells as the walk down the
// rows reaches them (see column_cells in cell_store.hpp).

#include <cstdint>
#include <type_traits>
#include <vector>

#include "model/cell_store.hpp"

namespace quorvel::model {

// The stored cells of the columns cols[k] in each row first ... last (nullptr where none), in one
// walk down the rows: out[k][row - first]. Empty lists when first > last.
void columns_cells(const CellStore& store, const std::vector<std::uint32_t>& cols, std::uint32_t first,
                   std::uint32_t last, std::vector<std::vector<const Cell*>>& out);

// Gives each row first ... last that holds cells to visit(context, row, the row's cells, its cell in
// column `col` or nullptr), in ascending order, as one walk down the bands reaches it: the row's
// cells are then still in the core's cache.
using ColumnRowVisit = void (*)(void* context, std::uint32_t row, const RowCells& cells, const Cell* cell);
void visit_column_rows(const CellStore& store, std::uint32_t col, std::uint32_t first, std::uint32_t last,
                       ColumnRowVisit visit, void* context);
// The same with a callable: visit(row, the row's cells, its cell in column `col` or nullptr).
template <class Visit>
void for_each_column_row(const CellStore& store, std::uint32_t col, std::uint32_t first, std::uint32_t last,
                         Visit&& visit) {
  using V = std::remove_reference_t<Visit>;
  visit_column_rows(
      store, col, first, last,
      [](void* context, std::uint32_t row, const RowCells& cells, const Cell* cell) {
        (*static_cast<V*>(context))(row, cells, cell);
      },
      const_cast<void*>(static_cast<const void*>(&visit)));
}

}  // namespace quorvel::model
