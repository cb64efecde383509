#include "ui/formula_bar/name_box.hpp"

#include <algorithm>

#include "core/cell_ref.hpp"
#include "ui/error_display.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::formula_bar {

using platform::Rect;

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The rectangle a name's formula refers to on the given sheet: "Sheet1!$A$1:$B$3", "'My Sheet'!A1"
// or a reference without a sheet; none for anything else (a constant, a formula, another sheet).
std::optional<core::RangeRef> name_range_on_sheet(std::string_view formula, std::string_view sheet_name) {
  std::string text;
  for (char c : trimmed(formula)) {
    if (c != '$') text.push_back(c);
  }
  std::string_view view = text;
  if (!view.empty() && view.front() == '=') view.remove_prefix(1);
  if (const std::size_t bang = view.rfind('!'); bang != std::string_view::npos) {
    std::string_view sheet = view.substr(0, bang);
    std::string unquoted;
    if (sheet.size() >= 2 && sheet.front() == '\'' && sheet.back() == '\'') {
      sheet = sheet.substr(1, sheet.size() - 2);
      for (std::size_t i = 0; i < sheet.size(); ++i) {
        unquoted.push_back(sheet[i]);
        if (sheet[i] == '\'' && i + 1 < sheet.size() && sheet[i + 1] == '\'') ++i;
      }
      sheet = unquoted;
    }
    if (!ascii_iequals(sheet, sheet_name)) return std::nullopt;
    view = view.substr(bang + 1);
  }
  return core::parse_a1(view);
}

// The reference part of a typed text: after its last "!", a trailing "!" ignored.
bool reads_as_reference(std::string_view text) {
  if (!text.empty() && text.back() == '!') text.remove_suffix(1);
  if (const std::size_t bang = text.rfind('!'); bang != std::string_view::npos) text = text.substr(bang + 1);
  return core::parse_a1(text).has_value();
}

}  // namespace

std::string name_box_text(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return {};
  const model::Workbook& workbook = *book->model;
  const std::size_t sheet_index = workbook.active_sheet;
  if (sheet_index < workbook.sheets.size() && book->selection.size() == 1) {
    const std::string& sheet_name = workbook.sheets[sheet_index]->name;
    for (const model::DefinedName& name : workbook.names) {
      if (name.hidden || (name.scope && *name.scope != sheet_index)) continue;
      if (name_range_on_sheet(name.formula, sheet_name) == book->selection.front()) return name.name;
    }
  }
  if (app.pointer_selecting && !book->selection.empty()) {
    const core::RangeRef& range = book->selection.back();
    if (range.cell_count() > 1) return std::to_string(range.rows()) + "R x " + std::to_string(range.cols()) + "C";
  }
  return core::cell_ref_to_a1(book->active_cell);
}

NameBoxAction name_box_action(const UiApp& app, std::string_view text) {
  text = trimmed(text);
  if (text.empty() || text == name_box_text(app)) return NameBoxAction::None;
  if (const engine::OpenWorkbook* book = app.engine.active_book(); book && book->model) {
    const model::Workbook& workbook = *book->model;
    if (model::find_defined_name(workbook.names, text, workbook.active_sheet) != nullptr) return NameBoxAction::Jump;
    if (model::find_table(workbook, text)) return NameBoxAction::Jump;
  }
  return reads_as_reference(text) ? NameBoxAction::Jump : NameBoxAction::Define;
}

void run_name_box_entry(UiApp& app, std::string_view typed) {
  const std::string_view text = trimmed(typed);
  const NameBoxAction action = name_box_action(app, text);
  if (action == NameBoxAction::None) return;
  Json params = Json::object();
  Outcome result = action == NameBoxAction::Jump
                       ? (params["reference"] = std::string(text), execute_command(app, "edit.goTo", std::move(params)))
                       : (params["name"] = std::string(text), execute_command(app, "formulas.defineName", std::move(params)));
  app.reveal_active_cell = true;
  if (!result) app.message_box = MessageBox{"Ombrisk", error_display_text(result.error())};
}

std::vector<std::string> name_list_names(const UiApp& app) {
  std::vector<std::string> names;
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return names;
  for (const model::DefinedName& name : book->model->names) {
    if (!name.hidden) names.push_back(name.name);
  }
  return names;
}

void name_list_menu(std::span<const std::string> names, UiApp& app, widgets::Area& menu) {
  platform::Context& ctx = menu.ctx();
  if (names.empty()) {
    const Rect r = menu.allocate({widgets::MENU_MIN_WIDTH, widgets::MENU_ROW_HEIGHT});
    menu.painter().text({r.min.x + 8, r.center().y}, platform::Anchor::LeftCenter, "No names defined",
                        widgets::ui_family(ctx), 13, theme::theme_colors(ctx).text_muted);
    ctx.accessible(menu.next_id(), "label", "No names defined", false, r);
    return;
  }
  for (const std::string& name : names) {
    if (!widgets::menu_button(menu, name).clicked) continue;
    Json params = Json::object();
    params["reference"] = name;
    (void)execute_command(app, "edit.goTo", std::move(params));
    app.reveal_active_cell = true;
  }
}

}  // namespace quorvel::ui::formula_bar
