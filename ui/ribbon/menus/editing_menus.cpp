// The Home tab's Editing drop-downs: AutoSum, Fill, Clear, Sort & Filter and Find & Select. Four are
// fixed rows; AutoSum draws its five function buttons, which read the same in every language.

#include <nlohmann/json.hpp>

#include "ui/ribbon/menus/menu_rows.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::menus {

namespace {

// Builds a one-entry object: editing_menus_arg("kind", "notes") gives {"kind": "notes"}. Taking
// the value as Json lets a bool such as true and a string go through the same helper.
Json editing_menus_arg(std::string_view key, Json value) {
  Json j = Json::object();
  j[std::string(key)] = std::move(value);
  return j;
}

// Each text is both the button's label and the value sent to formulas.autoSum, so rewording a
// label here also changes what the command receives.
constexpr std::string_view AUTOSUM_FUNCTIONS[] = {"SUM", "AVERAGE", "COUNT", "MAX", "MIN"};

}  // namespace

std::span<const ribbon::MenuItem> fill_rows() {
  static const ribbon::MenuItem rows[] = {
      {"Down", "edit.fillDown", Json::object()},         {"Right", "edit.fillRight", Json::object()},
      {"Up", "edit.fillUp", Json::object()},             {"Left", "edit.fillLeft", Json::object()},
      {"Series\xE2\x80\xA6", "dialog:series", Json::object()}, {"Flash Fill", "edit.flashFill", Json::object()},
  };
  return rows;
}

std::span<const ribbon::MenuItem> clear_rows() {
  static const ribbon::MenuItem rows[] = {
      {"Clear All", "edit.clearAll", Json::object()},
      {"Clear Formats", "edit.clearFormats", Json::object()},
      {"Clear Contents", "edit.clearContents", Json::object()},
      {"Clear Comments and Notes", "edit.clearComments", Json::object()},
      {"Clear Hyperlinks", "edit.clearHyperlinks", Json::object()},
  };
  return rows;
}

std::span<const ribbon::MenuItem> sort_filter_rows() {
  // The "-" row carries an empty command and null arguments; it parts the sort rows from the
  // filter rows. Rows are listed in menu order.
  static const ribbon::MenuItem rows[] = {
      {"Sort A to Z", "data.sortAscending", Json::object()},
      {"Sort Z to A", "data.sortDescending", Json::object()},
      {"Custom Sort\xE2\x80\xA6", "dialog:sort", Json::object()},
      {"-", "", nullptr},
      {"Filter", "data.filter", Json::object()},
      {"Clear", "data.clearFilter", Json::object()},
      {"Reapply", "data.reapply", Json::object()},
  };
  return rows;
}

std::span<const ribbon::MenuItem> find_select_rows() {
  // Find and Replace name the same dialog and differ only in {"replace": true}. Go To Special
  // opens a dialog, while the rows below the divider send edit.goToSpecial straight away with the
  // kind already chosen.
  static const ribbon::MenuItem rows[] = {
      {"Find\xE2\x80\xA6", "dialog:find", Json::object()},
      {"Replace\xE2\x80\xA6", "dialog:find", editing_menus_arg("replace", true)},
      {"Go To\xE2\x80\xA6", "dialog:goTo", Json::object()},
      {"Go To Special\xE2\x80\xA6", "dialog:goToSpecial", Json::object()},
      {"-", "", nullptr},
      {"Formulas", "edit.goToSpecial", editing_menus_arg("kind", "formulas")},
      {"Notes", "edit.goToSpecial", editing_menus_arg("kind", "notes")},
      {"Conditional Formatting", "edit.goToSpecial", editing_menus_arg("kind", "conditionalFormats")},
      {"Constants", "edit.goToSpecial", editing_menus_arg("kind", "constants")},
      {"Data Validation", "edit.goToSpecial", editing_menus_arg("kind", "dataValidation")},
  };
  return rows;
}

void autosum_menu(UiApp& app, widgets::Area& area) {
  // Drawing a button and learning of its click happen in the same call, so this loop runs in full
  // on each frame the menu is drawn, including the frame of a click. 160 is the least width;
  // menu_row_button widens a row whose label needs more.
  for (std::string_view function : AUTOSUM_FUNCTIONS)
    if (menu_row_button(area, function, true, 160).clicked) {
      // Arguments are built only on a click: the AVERAGE button sends {"function": "AVERAGE"}. The
      // std::string copy lets the Json own its text.
      Json params = Json::object();
      params["function"] = std::string(function);
      invoke_command(app, "formulas.autoSum", std::move(params));
      widgets::request_menu_close(area.ctx());
    }
  menu_row_separator(area);
  if (menu_row_button(area, "More Functions\xE2\x80\xA6", true, 160).clicked) {
    open_dialog(app, "insertFunction", Json::object());
    widgets::request_menu_close(area.ctx());
  }
}

// These four bodies return nothing, as the table in install_menus requires, so the result of
// show_menu_items is dropped explicitly.
void fill_menu(UiApp& app, widgets::Area& area) { (void)ribbon::show_menu_items(app, area, fill_rows()); }
void clear_menu(UiApp& app, widgets::Area& area) { (void)ribbon::show_menu_items(app, area, clear_rows()); }
void sort_filter_menu(UiApp& app, widgets::Area& area) { (void)ribbon::show_menu_items(app, area, sort_filter_rows()); }
void find_select_menu(UiApp& app, widgets::Area& area) { (void)ribbon::show_menu_items(app, area, find_select_rows()); }

}  // namespace quorvel::ui::menus
