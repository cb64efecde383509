#include "ui/grid/overlay_seams.hpp"

namespace quorvel::ui::grid {

bool is_formula_entry(std::string_view text) {
  if (text.empty()) return false;
  if (text[0] == '=') return true;
  if (text[0] == '+') return text.size() > 1;
  if (text[0] == '-') return text.size() > 1 && !(text[1] >= '0' && text[1] <= '9');
  return false;
}

std::vector<std::string> validation_list_items(const model::Workbook&, std::size_t, const model::Validation&,
                                               core::CellRef) {
  return {};
}

std::vector<FilterEntry> autofilter_column_values(const model::Workbook&, std::size_t, std::uint32_t) { return {}; }

bool show_all_notes(const engine::Engine&) { return false; }

void cell_context_menu(UiApp&, widgets::Area&, bool& done) { done = true; }

}  // namespace quorvel::ui::grid
