#pragma once
// The menus of the window's top chrome: More commands under the title bar's quick-access button,
// Share at the right of the tab row, and the display theme behind a right click on Dark Mode. Their
// rows are fixed; the bodies keep no state.

#include <span>
#include <string_view>

#include "ui/ui_app.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui::menus {

struct TitleMenuRow {
  std::string_view label;   // drawn as written
  std::string_view target;  // a command id, a theme mode or a copy's format
};

// New Workbook, Open…, Save As…, Sort A to Z, Calculate Now, Print… (the last calls `print_workbook`).
std::span<const TitleMenuRow> quick_command_rows();
void quick_commands_menu(UiApp& app, widgets::Area& area);

// Export as PDF…, then the three save-a-copy rows, each opening "saveCopy" with its format.
std::span<const TitleMenuRow> share_copy_rows();
void share_menu(UiApp& app, widgets::Area& area);

// System, Light and Dark (translated), the current mode selected; a click runs `view.theme` and
// closes the menu.
std::span<const TitleMenuRow> display_theme_rows();
// "system" while the system's theme is followed, else "dark" or "light".
std::string_view current_theme_mode(const UiState& state);
void display_theme_menu(UiApp& app, widgets::Area& area);

}  // namespace quorvel::ui::menus
