#include "ui/editor/cell_editor.hpp"

#include "ui/ui_app.hpp"

namespace quorvel::ui::editor {

void show_cell_editor(UiApp&, platform::Context&, const EditorHost&) {}
bool is_formula_entry(std::string_view) { return false; }
bool can_insert_reference(const CellEditor&) { return false; }
void insert_editor_text(CellEditor&, std::string_view) {}
void insert_arrow_reference(UiApp&, CellEditor&, int, int, bool) {}
std::optional<std::string> autocomplete_from_column(const model::Sheet&, std::uint32_t, std::uint32_t, std::string_view) {
  return std::nullopt;
}
std::optional<std::string> autocomplete_tail(std::string_view, std::string_view) { return std::nullopt; }
void update_function_list(CellEditor&, std::span<const std::string>) {}
bool accept_function(CellEditor&) { return false; }
std::optional<FunctionContext> function_context(const CellEditor&) { return std::nullopt; }
std::string cycle_reference_part(std::string_view part) { return std::string(part); }
bool cycle_reference_at_cursor(CellEditor&) { return false; }
EditorKeys read_editor_keys(platform::InputQueue&, const CellEditor&) { return {}; }
std::vector<std::string> completion_names(const model::Workbook*, const CellEditor&) { return {}; }
std::span<const std::string> catalogue_function_names() { return {}; }
std::vector<EditorReference> editor_references(std::string_view) { return {}; }
platform::LayoutJob layout_reference_colours(std::string_view, platform::FamilyId, float, platform::Color, float) {
  return {};
}
std::size_t cursor_byte(const CellEditor&) { return 0; }
void install_cell_editor(UiApp&) {}

}  // namespace quorvel::ui::editor
