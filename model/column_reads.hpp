#pragma once
// Reading several columns of a long run of rows at once (see column_cells in cell_store.hpp).

#include <cstdint>
#include <vector>

#include "model/cell_store.hpp"

namespace quorvel::model {

// The stored cells of the columns cols[k] in each row first ... last (nullptr where none), in one
// walk down the rows: out[k][row - first]. Empty lists when first > last.
void columns_cells(const CellStore& store, const std::vector<std::uint32_t>& cols, std::uint32_t first,
                   std::uint32_t last, std::vector<std::vector<const Cell*>>& out);

}  // namespace quorvel::model
