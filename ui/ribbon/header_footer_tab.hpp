#pragma once
// The Header & Footer tab, shown while a page header or footer is edited in the page layout view:
// ready-made headers and footers, field codes inserted at the editor's cursor, the move between the
// header and the footer, and the sheet's first-page and odd/even options. It draws nothing while no
// edit is open; every control acts through the edit's operations or a command.

#include <cstdint>
#include <span>
#include <string_view>

#include "ui/icons/icons.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui::ribbon {

// The drop-downs of the Header and Footer buttons (ui/ribbon/menus installs their bodies).
inline constexpr std::string_view HEADER_PRESETS_MENU = "header_presets", FOOTER_PRESETS_MENU = "footer_presets";

// One field-code button: its label, tooltip, icon and the display code it inserts.
struct HeaderFooterField {
  std::string_view label, tooltip;
  icons::IconKind icon;
  std::string_view code;
};
std::span<const HeaderFooterField> header_footer_fields();

// The page kind of the open edit as the preset menu takes it: 0 every page, 1 even pages, 2 the first.
std::uint8_t header_footer_page_kind(HeaderFooterVariant variant);

// "Different First Page" and "Different Odd & Even Pages" over the edited sheet's flags; a change,
// while an edit is open, applies it, sends the option and opens the edit again.
void header_footer_options_group(UiApp& app, widgets::Area& area, bool different_first, bool different_odd_even);

void draw_header_footer_tab(UiApp& app, widgets::Area& area);

}  // namespace quorvel::ui::ribbon
