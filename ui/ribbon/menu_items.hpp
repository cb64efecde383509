#pragma once
// The rows of the ribbon's drop-down menus: a static table of labels, targets and arguments, drawn
// and acted on by `show_menu_items`.

#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ui/ui_app.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui::ribbon {

struct MenuItem {
  std::string_view label;  // English; "-" makes a separator
  std::string_view id;     // a command id, "dialog:" + a dialog name, or "edit.paste"
  Json argument;           // handed over (copied) with the command or dialog; null when none
};

// For each row: "-" draws a separator; any other row a menu button with the translated label. A
// click runs the row's id with its argument as any control runs its target (`run_target`: a
// "dialog:" id opens the dialog, "edit.paste" pastes from the clipboard, a command goes through the
// road). The menu closes by its own rule.
// While key tips are on, a row shows its sequence one key longer than what was typed, 10 points left
// of its right edge. Gives the row clicked, if any.
const MenuItem* show_menu_items(UiApp& app, widgets::Area& area, std::span<const MenuItem> items);

// What a click on a row does (the part of show_menu_items after the click): run_target.
void run_menu_item(UiApp& app, const MenuItem& item);

}  // namespace quorvel::ui::ribbon
