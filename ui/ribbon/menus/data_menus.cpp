// The Data tab's two drop-downs: What-If Analysis and Data Validation, fixed rows each.

#include <nlohmann/json.hpp>

#include "ui/ribbon/menus/menus.hpp"

namespace quorvel::ui::menus {

namespace {

// Yields {"clear": true}, the argument that sets the Clear Validation row apart; the other rows in
// these two menus carry an empty object.
Json data_menus_clear() {
  Json j = Json::object();
  j["clear"] = true;
  return j;
}

}  // namespace

std::span<const ribbon::MenuItem> what_if_rows() {
  // A function-local static is built on the first call and kept until the program ends, so the
  // returned span stays valid after the return. With a plain local array the span would dangle.
  static const ribbon::MenuItem rows[] = {
      {"Goal Seek\xE2\x80\xA6", "dialog:goalSeek", Json::object()},
      {"Scenario Manager\xE2\x80\xA6", "data.scenarioManager", Json::object()},
      {"Data Table\xE2\x80\xA6", "data.dataTable", Json::object()},
  };
  return rows;
}

std::span<const ribbon::MenuItem> data_validation_rows() {
  static const ribbon::MenuItem rows[] = {
      {"Data Validation\xE2\x80\xA6", "dialog:dataValidation", Json::object()},
      {"Circle Invalid Data", "data.circleInvalid", Json::object()},
      {"Clear Validation Circles", "data.clearValidationCircles", Json::object()},
      {"Clear Validation", "data.validation", data_menus_clear()},
  };
  return rows;
}

void what_if_menu(UiApp& app, widgets::Area& area) { (void)ribbon::show_menu_items(app, area, what_if_rows()); }
void data_validation_menu(UiApp& app, widgets::Area& area) { (void)ribbon::show_menu_items(app, area, data_validation_rows()); }

}  // namespace quorvel::ui::menus
