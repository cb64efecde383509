#pragma once
// The option lists of the window's display settings, shared by the File view's Options page and the
// View tab: the display theme, the interface language and the interface size. Each list shows its
// entries in a fixed order with the current one ticked; a choice sends the owner's command through
// the road (view.theme, app.language.set, view.interfaceScale).

#include <cstdint>
#include <span>
#include <string_view>

#include "ui/ui_app.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui {

struct ThemeChoice {
  std::string_view value, caption;  // the view.theme mode and its English caption
};
std::span<const ThemeChoice> theme_choices();
// The interface sizes in percent, 100 ("Auto") first.
std::span<const std::uint16_t> interface_sizes();

// "system" while the theme follows the desktop, else "dark" or "light".
std::string_view current_theme_choice(const UiApp& app);
// The English caption of a theme choice ("Light" for an unknown value).
std::string_view theme_choice_caption(std::string_view value);
// The current language by its own name (never translated); the list shows every language so.
std::string_view current_language_name(const UiApp& app);
// "Auto" (translated) at 100, else the percentage ("125%"), in a buffer of the caller's.
std::string_view interface_size_face(const UiApp& app, std::span<char, 8> buffer);

// One row of an open drop-down list, ticked when `current`, `width` wide at least; true when chosen.
bool option_choice(widgets::Area& menu, std::string_view label, bool current, float width = 200);
// The rows of the three lists; `current` is the theme choice the list ticks.
void theme_options(UiApp& app, widgets::Area& menu, std::string_view current);
void language_options(UiApp& app, widgets::Area& menu);
void interface_scale_options(UiApp& app, widgets::Area& menu);

}  // namespace quorvel::ui
