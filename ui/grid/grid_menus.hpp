#pragma once
// The bodies of the row and column header menus: the entries of a right-click on a header, with the
// insert-paste entry that a remembered copy or cut adds. The grid frame hosts the pop-up ("header_menu")
// and closes it when the body reports that it is done.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/icons/icons.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::grid {

// One entry of a header menu; the label "-" is a separator with an empty command.
struct MenuEntry {
  std::string_view label;
  std::string_view command;
  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

inline constexpr float HEADER_MENU_WIDTH = 190;

// The entries of the row header menu (13) or the column header menu (14), in order, with the
// insert-paste entry after "Insert" when the engine remembers a copy or cut.
std::vector<MenuEntry> header_menu_entries(const UiApp& app, bool on_row_header);
// The entry a remembered copy or cut adds to the grid's menus: "Insert Copied Cells…" (a dialog) for
// a copied block, "Insert Copied Cells" for copied whole rows or columns, "Insert Cut Cells" for rows
// or columns cut in the active workbook; none for a block cut there (the whole sheet is a block).
std::optional<MenuEntry> insert_copied_entry(const UiApp& app);

// The icon and the shortcut's text of an entry's row (none and empty for the others).
std::optional<icons::IconKind> header_menu_icon(std::string_view command);
std::string_view header_menu_shortcut(std::string_view command);

// Draws the menu into `contents` (top to bottom, 190 wide) in menu rows; a chosen entry sets `done`
// and runs its command on the current selection.
void header_context_menu(UiApp& app, widgets::Area& contents, bool on_row_header, bool& done);

// The target a shortcut menu's entry (a header's or the cells') runs: a "ui:" entry is the menu's
// own dialog of the name after the colon ("ui:rowHeight" is "dialog:rowHeight"); any other entry
// is its command.
std::string shortcut_menu_target(std::string_view entry);
// Carries out one entry's command as any control runs its target (`run_target` of
// `shortcut_menu_target`): cut and copy through the clipboard, paste from it, a dialog, the rest
// through the command road with {}.
void run_header_menu_command(UiApp& app, platform::Context& ctx, std::string_view command);

// ---- Small widgets of the grid's pop-up bodies (drawn in the toolkit's default look) ----

// A framed button at least `min_size`, its label centred; reports the click.
platform::Response popup_button(widgets::Area& area, std::string_view label, platform::Vec2 min_size);
// A check box with its label; a click toggles `checked` (and reports `clicked`).
platform::Response popup_checkbox(widgets::Area& area, std::string_view label, bool& checked, float width);
// A line across the area.
void popup_separator(widgets::Area& area);
// A line of emphasised text.
void popup_heading(widgets::Area& area, std::string_view text);

}  // namespace quorvel::ui::grid
