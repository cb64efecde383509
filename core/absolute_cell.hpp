#pragma once
// The absolute A1 form of one cell, which chart references, defined names and the .xlsx writer share.

#include <string>

#include "core/cell_ref.hpp"

namespace quorvel::core {

// "$", the column letters, "$" and the 1-based row: row 4, column 2 give "$C$5".
std::string absolute_cell_text(CellRef cell);
void append_absolute_cell_text(std::string& out, CellRef cell);

}  // namespace quorvel::core
