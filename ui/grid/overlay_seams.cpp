#include "ui/grid/overlay_seams.hpp"

namespace quorvel::ui::grid {

std::vector<std::string> validation_list_items(const model::Workbook&, std::size_t, const model::Validation&,
                                               core::CellRef) {
  return {};
}

std::vector<FilterEntry> autofilter_column_values(const model::Workbook&, std::size_t, std::uint32_t) { return {}; }

bool show_all_notes(const engine::Engine&) { return false; }

}  // namespace quorvel::ui::grid
