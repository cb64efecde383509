/*
 * Decides what a text typed into the name box means, carries it out as a command, and fills the
 * drop list of names. An entry is trimmed, sorted into nothing, jump or define by name_box_action,
 * and sent as edit.goTo or formulas.defineName. The drop list sends the same edit.goTo, but does
 * not report a failure.
 */
#include "ui/formula_bar/name_box.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "ui/error_display.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::formula_bar {

using platform::Rect;

namespace {

// Takes a plain char without the undefined behaviour std::isspace has for negative values, so
// UTF-8 bytes can be passed.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The reference part of a typed text: after its last "!", a trailing "!" ignored.
bool reads_as_reference(std::string_view text) {
  // Only the part after the last "!" is parsed, and the sheet's name is not checked: "Sheet9!A1"
  // reads as a reference whether or not that sheet exists. "Sheet1!" is cut to "Sheet1", which is
  // no reference.
  if (!text.empty() && text.back() == '!') text.remove_suffix(1);
  if (const std::size_t bang = text.rfind('!'); bang != std::string_view::npos) text = text.substr(bang + 1);
  return core::parse_a1(text).has_value();
}

}  // namespace

NameBoxAction name_box_action(const UiApp& app, std::string_view text) {
  text = trimmed(text);
  // The comparison is exact: with "A1" in the box, "a1" goes on and counts as a jump.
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
  // The comma operator finishes the assignment before params is moved into the command.
  Outcome result = action == NameBoxAction::Jump
                       ? (params["reference"] = std::string(text), execute_command(app, "edit.goTo", std::move(params)))
                       : (params["name"] = std::string(text), execute_command(app, "formulas.defineName", std::move(params)));
  app.reveal_active_cell = true;
  if (!result) show_error_box(app, "Ombrisk", result.error());
}

std::vector<std::string> name_list_names(const UiApp& app) {
  std::vector<std::string> names;
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return names;
  // Names are copied out, and equal names of different scopes each keep their own entry.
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
    // The loop runs on after a click, so the remaining rows are still drawn in that frame.
    if (!widgets::menu_button(menu, name).clicked) continue;
    Json params = Json::object();
    params["reference"] = name;
    (void)execute_command(app, "edit.goTo", std::move(params));
    app.reveal_active_cell = true;
  }
}

}  // namespace quorvel::ui::formula_bar
