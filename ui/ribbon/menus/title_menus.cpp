// The title bar's menus: quick commands, sharing a copy, and the display theme.

#include "ui/ribbon/menus/title_menus.hpp"

#include <nlohmann/json.hpp>

#include "ui/language.hpp"
#include "ui/ui_commands.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::menus {

namespace {

// Not a command id: quick_commands_menu compares each row's target with it and calls
// print_workbook instead of invoke_command.
constexpr std::string_view TITLE_MENU_PRINT = "print";

constexpr TitleMenuRow QUICK_COMMAND_ROWS[] = {
    {"New Workbook", "file.new"},
    {"Open\xE2\x80\xA6", "file.open"},
    {"Save As\xE2\x80\xA6", "file.saveAs"},
    {"Sort A to Z", "data.sortAscending"},
    {"Calculate Now", "formulas.calculateNow"},
    {"Print\xE2\x80\xA6", TITLE_MENU_PRINT},
};

// Each target is the "format" argument for the saveCopy dialog. The PDF row runs a command
// instead, so share_menu draws it separately and share_copy_rows() holds one row fewer than the
// menu.
constexpr TitleMenuRow SHARE_COPY_ROWS[] = {
    {"Save a Copy as Excel Workbook (.xlsx)\xE2\x80\xA6", "xlsx"},
    {"Export as CSV\xE2\x80\xA6", "csv"},
    {"Export as Web Page (.html)\xE2\x80\xA6", "html"},
};

constexpr TitleMenuRow DISPLAY_THEME_ROWS[] = {{"System", "system"}, {"Light", "light"}, {"Dark", "dark"}};

}  // namespace

// The spans view constexpr arrays at namespace scope, so they stay valid for the whole run.
std::span<const TitleMenuRow> quick_command_rows() { return QUICK_COMMAND_ROWS; }
std::span<const TitleMenuRow> share_copy_rows() { return SHARE_COPY_ROWS; }
std::span<const TitleMenuRow> display_theme_rows() { return DISPLAY_THEME_ROWS; }

void quick_commands_menu(UiApp& app, widgets::Area& area) {
  for (const TitleMenuRow& row : QUICK_COMMAND_ROWS) {
    // The call that reports the click also draws the row, so the loop has no break: leaving it
    // after a click would drop the later rows from that frame.
    if (!widgets::menu_button(area, row.label).clicked) continue;
    if (row.target == TITLE_MENU_PRINT) {
      // Printing submits at once with the settings of the File view's Print page; only a failure shows.
      if (Outcome r = print_workbook(app, Json::object()); !r) show_command_error(app, r.error());
    } else {
      invoke_command(app, row.target, Json::object());
    }
  }
}

void share_menu(UiApp& app, widgets::Area& area) {
  if (widgets::menu_button(area, "Export as PDF\xE2\x80\xA6").clicked) invoke_command(app, "file.exportPdf", Json::object());
  for (const TitleMenuRow& row : SHARE_COPY_ROWS) {
    if (!widgets::menu_button(area, row.label).clicked) continue;
    Json args = Json::object();
    args["format"] = std::string(row.target);
    open_dialog(app, "saveCopy", args);
  }
}

// Following the system wins over the dark flag: system_theme and dark both true give "system". The
// words must equal the targets in DISPLAY_THEME_ROWS, or no row shows as selected.
std::string_view current_theme_mode(const UiState& state) {
  if (state.system_theme) return "system";
  return state.dark ? "dark" : "light";
}

void display_theme_menu(UiApp& app, widgets::Area& area) {
  // Read once before the loop, so the rows drawn after a click are still compared with the same
  // mode.
  const std::string_view current = current_theme_mode(app.ui_state);
  const Language language = widgets::current_language(area.ctx());
  for (const TitleMenuRow& row : DISPLAY_THEME_ROWS) {
    // Only the label is translated; selection compares targets, so it doesn't depend on the
    // language.
    if (!widgets::menu_radio_row(area, tr(language, row.label), row.target == current).clicked) continue;
    Json params = Json::object();
    params["mode"] = std::string(row.target);
    invoke_command(app, "view.theme", std::move(params));
    widgets::request_menu_close(area.ctx());
  }
}

}  // namespace quorvel::ui::menus
