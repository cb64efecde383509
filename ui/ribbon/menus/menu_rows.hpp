#pragma once
// The plain rows the menu bodies draw themselves: a frameless button with its label as given, greyed
// and deaf to clicks when disabled.

#include <string_view>

#include "ui/widgets/area.hpp"

namespace quorvel::ui::menus {

platform::Response menu_row_button(widgets::Area& area, std::string_view label, bool enabled = true,
                                   float min_width = 0, float min_height = 22);
// A separator across the area.
void menu_row_separator(widgets::Area& area);

}  // namespace quorvel::ui::menus
