#pragma once
// Selection helpers that several commands share: growing ranges over merged areas, the A1 text of a
// range list, and the Ctrl+arrow jump target.

#include <string>
#include <vector>

#include "core/cell_ref.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

// Grows each range until it cuts no merged area of the sheet.
void expand_to_merges(std::vector<core::RangeRef>& ranges, const model::Sheet& sheet);
// The ranges as A1 text joined by "," (the whole sheet as A1:XFD1048576).
std::string format_range_list(const std::vector<core::RangeRef>& ranges);
// A stored value other than Empty, or (without a formula) a value spilled into the position.
bool is_filled(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col);
// Where Ctrl+arrow goes from the cell: sr and sc are -1, 0 or 1.
core::CellRef jump_target(const model::Sheet& sheet, core::CellRef from, int sr, int sc);

}  // namespace quorvel::engine
