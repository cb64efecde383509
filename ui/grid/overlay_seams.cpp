/*
 * Passes the grid's questions about validation lists and filter values on to the engine and
 * returns the answers in the grid's own types.
 */
#include "ui/grid/overlay_seams.hpp"

#include "engine/sheet_reads.hpp"

namespace quorvel::ui::grid {

// The cell is not consulted; the workbook, sheet and rule decide the items.
std::vector<std::string> validation_list_items(const model::Workbook& workbook, std::size_t sheet_index,
                                               const model::Validation& rule, core::CellRef) {
  return engine::list_rule_items(workbook, sheet_index, rule);
}

std::vector<FilterEntry> autofilter_column_values(const model::Workbook& workbook, std::size_t sheet_index,
                                                  std::uint32_t column) {
  std::vector<FilterEntry> out;
  // The list is a temporary owned by this loop, so its texts can be moved out.
  for (engine::FilterItem& item : engine::autofilter_column_values(workbook, sheet_index, column)) {
    out.push_back(FilterEntry{std::move(item.text), item.ticked});
  }
  return out;
}

bool show_all_notes(const engine::Engine&) { return false; }

}  // namespace quorvel::ui::grid
