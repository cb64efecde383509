/*
 * Joins two steps by dropping the newest of the active book's undo stack, which its labels must
 * allow.
 */
#include "engine/undo_merge.hpp"

#include "engine/open_workbook.hpp"

namespace quorvel::engine {

bool merge_last_undo_steps(Engine& engine) {
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return false;
  std::vector<UndoStep>& undo = book->undo;
  // The size test comes first, as size() - 2 would wrap around on a shorter stack.
  if (undo.size() < 2 || undo[undo.size() - 1].label != undo[undo.size() - 2].label) return false;
  undo.pop_back();
  ++book->history_version;
  return true;
}

}  // namespace quorvel::engine
