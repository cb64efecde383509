// The Options page: display theme and language, the formula bar, AutoComplete, AutoSave and the
// active workbook's calculation. Every row shows the current value and sends its owner's command.

#include "model/workbook.hpp"
#include "ui/backstage/backstage.hpp"
#include "ui/platform/toolkit.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"

namespace quorvel::ui::backstage {

using platform::Anchor;
using platform::Id;
using platform::Rect;

namespace {

struct ThemeChoice {
  std::string_view value, caption;
};
constexpr ThemeChoice THEME_CHOICES[] = {{"system", "System"}, {"light", "Light"}, {"dark", "Dark"}};

struct LanguageChoice {
  std::string_view code, name;
};
constexpr LanguageChoice LANGUAGE_CHOICES[] = {
    {"en", "English"},    {"es", "Espa\xC3\xB1ol"},
    {"zh", "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87"},
    {"ja", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
    {"ko", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"},
    {"ru", "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9"},
    {"pt", "Portugu\xC3\xAAs (Brasil)"}, {"de", "Deutsch"}, {"cs", "\xC4\x8C" "e\xC5\xA1tina"},
    {"fr", "Fran\xC3\xA7" "ais"},       {"sr", "Srpski"},
};

struct CalcChoice {
  std::string_view value, caption;
  model::CalcMode mode;
};
constexpr CalcChoice CALC_CHOICES[] = {
    {"automatic", "Automatic", model::CalcMode::Automatic},
    {"automaticExceptTables", "Automatic Except for Data Tables", model::CalcMode::AutomaticExceptTables},
    {"manual", "Manual", model::CalcMode::Manual},
};

Json options_page_param(std::string_view key, Json value) {
  Json params = Json::object();
  params[std::string(key)] = std::move(value);
  return params;
}

void options_grid_label(Area& row, std::string_view text) {
  platform::Context& ctx = row.ctx();
  const Rect r = row.allocate({150, widgets::CONTROL_HEIGHT});
  row.painter().text({r.min.x, r.center().y}, Anchor::LeftCenter, text, widgets::ui_family(ctx), 13, backstage_colors(ctx).text);
}

// A check box that shows a copy of the value; a change runs `on_change` with the new state.
template <typename OnChange>
void options_check(Area& page, std::string_view id, std::string_view label, bool value, OnChange&& on_change) {
  bool shown = value;
  if (widgets::check_box(page, Id::fixed("backstage_options").with(id), widgets::tr(page.ctx(), label), shown)) on_change(shown);
}

}  // namespace

std::string_view current_theme_choice(const UiApp& app) {
  return app.ui_state.system_theme ? "system" : app.ui_state.dark ? "dark" : "light";
}

void theme_options(UiApp& app, Area& menu, std::string_view current) {
  for (const ThemeChoice& t : THEME_CHOICES)
    if (backstage_choice(menu, widgets::tr(menu.ctx(), t.caption), t.value == current))
      invoke_command(app, "view.theme", options_page_param("mode", std::string(t.value)));
}

void language_options(UiApp& app, Area& menu) {
  const std::string_view current = language_code(app.ui_state.language);
  for (const LanguageChoice& l : LANGUAGE_CHOICES)
    if (backstage_choice(menu, l.name, l.code == current))
      invoke_command(app, "app.language.set", options_page_param("language", std::string(l.code)));
}

void interface_scale_options(UiApp& app, Area& menu) {
  static constexpr std::uint16_t SIZES[] = {100, 75, 90, 110, 125, 150, 175, 200};
  static constexpr std::string_view LABELS[] = {"Auto", "75%", "90%", "110%", "125%", "150%", "175%", "200%"};
  for (std::size_t i = 0; i < std::size(SIZES); ++i) {
    const std::string_view label = i == 0 ? widgets::tr(menu.ctx(), LABELS[0]) : LABELS[i];
    if (backstage_choice(menu, label, app.ui_state.interface_scale == SIZES[i]))
      invoke_command(app, "view.interfaceScale", options_page_param("percent", SIZES[i]));
  }
}

// The "backstage_options_general" grid: the theme and the language, each a drop-down 160 wide.
void display_options_rows(UiApp& app, Area& grid) {
  platform::Context& ctx = grid.ctx();
  const std::string_view theme = current_theme_choice(app);
  std::string_view theme_caption = "Light";
  for (const ThemeChoice& t : THEME_CHOICES)
    if (t.value == theme) theme_caption = t.caption;
  std::string_view language_name = "English";
  for (const LanguageChoice& l : LANGUAGE_CHOICES)
    if (l.code == language_code(app.ui_state.language)) language_name = l.name;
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
  options_check(page, "formula_bar", "Show formula bar", app.engine.prefs.formula_bar,
                [&](bool on) { invoke_command(app, "view.formulaBar", options_page_param("on", on)); });
  page.space(18);
  backstage_section_heading(page, "Options|Editing");
  options_check(page, "autocomplete", "Enable AutoComplete for cell values", app.ui_state.autocomplete,
                [&](bool on) { invoke_command(app, "options.autoComplete", options_page_param("on", on)); });
  page.space(18);
  backstage_section_heading(page, "Options|Save");
  // Kept for this run only: nothing stores it.
  options_check(page, "autosave", "Save .xlsx workbooks automatically after every change", app.autosave,
                [&](bool on) { app.autosave = on; });
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return;
  const model::CalcSettings calc = book->model->calc;
  page.space(18);
  backstage_section_heading(page, "Formulas");
  platform::Context& ctx = page.ctx();
  const Rect label = page.allocate({page.available_width(), 20});
  page.painter().text({label.min.x, label.center().y}, Anchor::LeftCenter, widgets::tr(ctx, "Workbook calculation"),
                      widgets::ui_family(ctx), 13, backstage_colors(ctx).text);
  for (const CalcChoice& choice : CALC_CHOICES) {
    const bool checked = calc.mode == choice.mode;
    if (widgets::radio_button(page, Id::fixed("backstage_options").with(choice.value), widgets::tr(ctx, choice.caption), checked) &&
        !checked)
      invoke_command(app, "formulas.calculationOptions", options_page_param("mode", std::string(choice.value)));
  }
  page.space(4);
  options_check(page, "iterative", "Enable iterative calculation", calc.iterative,
                [&](bool on) { invoke_command(app, "formulas.calculationOptions", options_page_param("iterative", on)); });
  page.space(6);
  backstage_note(page, widgets::tr(ctx, "Calculation settings are saved with the workbook."));
}

}  // namespace quorvel::ui::backstage
