/*
 * Keeps the scenarios held in the workbook's defined names in step with cell shifts, sheet deletes
 * and sheet renames. Each entry point looks for the store's name first and returns when there is
 * none. It then loads the whole list, edits the scenarios whose sheet matches ignoring ASCII case,
 * and stores the list back only when one of them changed.
 */
#include "engine/references.hpp"

#include <algorithm>
#include <string>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "model/scenario_store.hpp"

namespace quorvel::engine {

namespace {

bool scenario_follow_has_store(const model::Workbook& workbook) {
  for (const model::DefinedName& n : *workbook.names)
    if (!n.scope && core::equals_ascii_nocase(n.name, model::SCENARIO_NAME)) return true;
  return false;
}

}  // namespace

void shift_scenario_cells(model::Workbook& workbook, std::string_view shifted_sheet, const formula::GridEdit& shift) {
  if (!scenario_follow_has_store(workbook)) return;
  std::vector<model::Scenario> list = model::load_scenarios(*workbook.names);
  bool changed = false;
  for (model::Scenario& s : list) {
    if (!core::equals_ascii_nocase(s.sheet, shifted_sheet)) continue;
    std::string next;
    std::size_t start = 0;
    // `<=` gives an empty piece after a trailing comma its turn. For "A1,B2" the pieces start at 0
    // and 3, then `start` becomes 6, past the size of 5, and the loop ends.
    while (start <= s.changing.size()) {
      const std::size_t comma = std::min(s.changing.find(',', start), s.changing.size());
      const std::string_view piece = std::string_view(s.changing).substr(start, comma - start);
      start = comma + 1;
      if (!next.empty()) next += ',';
      const std::optional<core::CellRef> cell = core::parse_cell_ref(piece);
      // A piece that is no cell address is carried over as it stands, so the rest of the list
      // still follows.
      if (!cell) {
        next += piece;
        continue;
      }
      const std::optional<core::CellRef> moved = shift_cell(*cell, shift);
      next += moved ? core::cell_ref_to_a1(*moved) : std::string(SCENARIO_DELETED_CELL);
    }
    if (next != s.changing) {
      s.changing = std::move(next);
      changed = true;
    }
  }
  if (changed) model::store_scenarios(workbook, list);
}

void drop_sheet_scenarios(model::Workbook& workbook, std::string_view name) {
  if (!scenario_follow_has_store(workbook)) return;
  std::vector<model::Scenario> list = model::load_scenarios(*workbook.names);
  const auto gone = std::remove_if(list.begin(), list.end(),
                                   [&](const model::Scenario& s) { return core::equals_ascii_nocase(s.sheet, name); });
  // Nothing matched, so the store is left unwritten.
  if (gone == list.end()) return;
  list.erase(gone, list.end());
  model::store_scenarios(workbook, list);
}

void rename_scenario_sheet(model::Workbook& workbook, std::string_view old_name, std::string_view new_name) {
  if (!scenario_follow_has_store(workbook)) return;
  std::vector<model::Scenario> list = model::load_scenarios(*workbook.names);
  bool changed = false;
  for (model::Scenario& s : list) {
    if (core::equals_ascii_nocase(s.sheet, old_name)) {
      s.sheet = std::string(new_name);
      changed = true;
    }
  }
  if (changed) model::store_scenarios(workbook, list);
}

}  // namespace quorvel::engine
