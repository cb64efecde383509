/*
 * Looks up each cell's style and stops at the first locked one; no cells gives false.
 */
#include "engine/locked_cells.hpp"

namespace quorvel::engine {

bool any_locked_cell(const model::CellRangeView& cells, const model::StyleTable& styles) {
  for (const model::CellEntry& e : cells) {
    if (model::style_by_id(styles, e.cell.style).protection.locked) return true;
  }
  return false;
}

}  // namespace quorvel::engine
