// The Options page: display theme and language, the formula bar, AutoComplete, AutoSave and the
// active workbook's calculation. Every row shows the current value and sends its owner's command.

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "model/workbook.hpp"
#include "ui/backstage/backstage.hpp"
#include "ui/option_lists.hpp"
#include "ui/platform/toolkit.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"

namespace quorvel::ui::backstage {

using platform::Anchor;
using platform::Id;
using platform::Rect;

namespace {

// `value` is both the "mode" sent to the command and part of the radio button's id; `mode` is what
// the workbook's setting is compared with.
struct CalcChoice {
  std::string_view value, caption, keytip;
  model::CalcMode mode;
};
constexpr CalcChoice CALC_CHOICES[] = {
    {"automatic", "Automatic", "options.automatic", model::CalcMode::Automatic},
    {"automaticExceptTables", "Automatic Except for Data Tables", "options.automaticExceptTables",
     model::CalcMode::AutomaticExceptTables},
    {"manual", "Manual", "options.manual", model::CalcMode::Manual},
};

// Builds a command's parameters from one pair, such as {"on": true}.
Json options_page_param(std::string_view key, Json value) {
  Json params = Json::object();
  params[std::string(key)] = std::move(value);
  return params;
}

// The fixed width of 150 makes the drop-downs of both rows start at the same place.
void options_grid_label(Area& row, std::string_view text) {
  platform::Context& ctx = row.ctx();
  const Rect r = row.allocate({150, widgets::CONTROL_HEIGHT});
  row.painter().text({r.min.x, r.center().y}, Anchor::LeftCenter, text, widgets::ui_family(ctx), 13, backstage_colors(ctx).text);
}

// A check box that shows a copy of the value; a change (a click, Space or its key tip "options." +
// id) runs `on_change` with the new state.
template <typename OnChange>
void options_check(Area& page, std::string_view id, std::string_view label, bool value, OnChange&& on_change) {
  // The check box toggles this copy. The real value changes when on_change does it, so after a
  // command that is refused the box shows the old state again in the next frame.
  bool shown = value;
  const bool changed = widgets::check_box(page, Id::fixed("backstage_options").with(id), widgets::tr(page.ctx(), label), shown);
  char target[40];
  // The precision is needed because a string_view has no terminator. An id cut at 30 makes at most
  // 8 + 30 characters and the terminator, 39 of the 40 bytes, so n never exceeds the text in the
  // buffer.
  const int n = std::snprintf(target, sizeof target, "options.%.*s", int(std::min<std::size_t>(id.size(), 30)), id.data());
  const Rect used = page.used();
  // The box was just drawn, so it stands at the bottom of the used area: the badge gets the 16 x
  // 20 corner at the left edge that ends at used.max.y.
  if (backstage_keytip(page, Rect{{page.rect().min.x, used.max.y - 20}, {page.rect().min.x + 16, used.max.y}},
                       std::string_view(target, std::size_t(n)))) {
    // Returns right after this, so a key tip and a click in the same frame make one change, not
    // two.
    on_change(!value);
    return;
  }
  if (changed) on_change(shown);
}

}  // namespace

// The "backstage_options_general" grid: the theme and the language, each a drop-down 160 wide.
void display_options_rows(UiApp& app, Area& grid) {
  platform::Context& ctx = grid.ctx();
  const std::string_view theme = current_theme_choice(app);
  const std::string_view theme_caption = theme_choice_caption(theme);
  const std::string_view language_name = current_language_name(app);
  for (int row = 0; row < 2; ++row) {
    const Rect line = grid.allocate({grid.available_width(), widgets::CONTROL_HEIGHT});
    grid.space(10);
    Area cells = grid.child(line, widgets::Flow::LeftToRight, 18);
    cells.centre_cross = true;
    if (row == 0) {
      options_grid_label(cells, widgets::tr(ctx, "Display theme"));
      backstage_drop_down(cells, "backstage_theme", widgets::tr(ctx, theme_caption), 160,
                          [&](Area& menu) { theme_options(app, menu, theme); });
    } else {
      options_grid_label(cells, widgets::tr(ctx, "Interface language"));
      backstage_drop_down(cells, "backstage_language", language_name, 160, [&](Area& menu) { language_options(app, menu); });
    }
  }
}

void show_options_page(UiApp& app, Area& page) {
  backstage_section_heading(page, "Options|General");
  display_options_rows(app, page);
  page.space(6);
  options_check(page, "formulaBar", "Show formula bar", app.engine.prefs.formula_bar,
                [&](bool on) { invoke_command(app, "view.formulaBar", options_page_param("on", on)); });
  page.space(18);
  backstage_section_heading(page, "Options|Editing");
  options_check(page, "autoComplete", "Enable AutoComplete for cell values", app.ui_state.autocomplete,
                [&](bool on) { invoke_command(app, "options.autoComplete", options_page_param("on", on)); });
  page.space(18);
  backstage_section_heading(page, "Options|Save");
  // Kept for this run only: nothing stores it.
  options_check(page, "autoSave", "Save .xlsx workbooks automatically after every change", app.autosave,
                [&](bool on) { app.autosave = on; });
  const engine::OpenWorkbook* book = app.engine.active_book();
  // The settings above belong to the program and are shown without a workbook; everything below
  // needs the model.
  if (!book || !book->model) return;
  // A copy, not a reference: a command sent from the rows below may install a new model, while the
  // later rows go on reading these settings. New ones are picked up in the next frame.
  const model::CalcSettings calc = book->model->calc;
  page.space(18);
  backstage_section_heading(page, "Formulas");
  platform::Context& ctx = page.ctx();
  const Rect label = page.allocate({page.available_width(), 20});
  page.painter().text({label.min.x, label.center().y}, Anchor::LeftCenter, widgets::tr(ctx, "Workbook calculation"),
                      widgets::ui_family(ctx), 13, backstage_colors(ctx).text);
  for (const CalcChoice& choice : CALC_CHOICES) {
    const bool checked = calc.mode == choice.mode;
    const bool chosen = widgets::radio_button(page, Id::fixed("backstage_options").with(choice.value), widgets::tr(ctx, choice.caption), checked);
    const Rect used = page.used();
    // Asked outside the condition below, where || would skip it once the button was chosen.
    const bool tip = backstage_keytip(page, Rect{{page.rect().min.x, used.max.y - 20}, {page.rect().min.x + 16, used.max.y}}, choice.keytip);
    // Choosing the current mode sends nothing. The buttons aren't changed here: the command
    // changes the workbook, and the next frame reads the mode from it.
    if ((chosen || tip) && !checked)
      invoke_command(app, "formulas.calculationOptions", options_page_param("mode", std::string(choice.value)));
  }
  page.space(4);
  // The same command as for the modes, with just the one parameter: mode and iteration are sent
  // separately.
  options_check(page, "iterative", "Enable iterative calculation", calc.iterative,
                [&](bool on) { invoke_command(app, "formulas.calculationOptions", options_page_param("iterative", on)); });
  page.space(6);
  backstage_note(page, widgets::tr(ctx, "Calculation settings are saved with the workbook."));
}

}  // namespace quorvel::ui::backstage
