/*
 * Builds the rows of three drop-down lists from fixed tables and the current UI state. The
 * functions change no state themselves: a chosen row sends a command with a single parameter, and
 * the tick moves once ui_state has changed. Captions are translated when drawn, while the values
 * sent stay fixed.
 */
#include "ui/option_lists.hpp"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "ui/language.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui {

namespace {

constexpr ThemeChoice THEME_CHOICES[] = {{"system", "System"}, {"light", "Light"}, {"dark", "Dark"}};

constexpr std::uint16_t INTERFACE_SIZES[] = {100, 75, 90, 110, 125, 150, 175, 200};

// Wraps one value under one key, so 125 under "percent" becomes {"percent":125}.
Json option_lists_param(std::string_view key, Json value) {
  Json params = Json::object();
  params[std::string(key)] = std::move(value);
  return params;
}

// "125%" into the buffer.
std::string_view option_lists_percent(std::uint16_t size, std::span<char, 8> buffer) {
  const int n = std::snprintf(buffer.data(), buffer.size(), "%u%%", unsigned(size));
  // snprintf returns the length it wanted, so it is cut to the 7 characters that fit beside the
  // terminator, and an error gives an empty view. The longest 16-bit value, "65535%", needs only
  // 6.
  return {buffer.data(), std::size_t(n > 0 ? std::min(n, int(buffer.size()) - 1) : 0)};
}

}  // namespace

std::span<const ThemeChoice> theme_choices() { return THEME_CHOICES; }
std::span<const std::uint16_t> interface_sizes() { return INTERFACE_SIZES; }

std::string_view current_theme_choice(const UiApp& app) {
  // Following the system takes precedence, whatever dark holds at that moment.
  return app.ui_state.system_theme ? "system" : app.ui_state.dark ? "dark" : "light";
}

std::string_view theme_choice_caption(std::string_view value) {
  for (const ThemeChoice& t : THEME_CHOICES)
    if (t.value == value) return t.caption;
  return "Light";
}

std::string_view current_language_name(const UiApp& app) { return language_display_name(app.ui_state.language); }

std::string_view interface_size_face(const UiApp& app, std::span<char, 8> buffer) {
  if (app.ui_state.interface_scale == 100) return tr(app.ui_state.language, "Auto");
  return option_lists_percent(app.ui_state.interface_scale, buffer);
}

bool option_choice(widgets::Area& menu, std::string_view label, bool current, float width) {
  return widgets::menu_row(menu, label, current ? std::optional<icons::IconKind>(icons::IconKind::Check) : std::nullopt, {}, width)
      .clicked;
}

void theme_options(UiApp& app, widgets::Area& menu, std::string_view current) {
  for (const ThemeChoice& t : THEME_CHOICES)
    if (option_choice(menu, widgets::tr(menu.ctx(), t.caption), t.value == current))
      invoke_command(app, "view.theme", option_lists_param("mode", std::string(t.value)));
}

void language_options(UiApp& app, widgets::Area& menu) {
  for (std::size_t i = 0; i < LANGUAGE_COUNT; ++i) {
    // The cast relies on the languages being numbered from 0 without gaps.
    const Language language = static_cast<Language>(i);
    if (option_choice(menu, language_display_name(language), language == app.ui_state.language))
      invoke_command(app, "app.language.set", option_lists_param("language", std::string(language_code(language))));
  }
}

void interface_scale_options(UiApp& app, widgets::Area& menu) {
  // One buffer serves all rows, so a label is valid only until the next turn overwrites it.
  char buffer[8];
  for (const std::uint16_t size : INTERFACE_SIZES) {
    const std::string_view label = size == 100 ? widgets::tr(menu.ctx(), "Auto") : option_lists_percent(size, buffer);
    if (option_choice(menu, label, app.ui_state.interface_scale == size))
      invoke_command(app, "view.interfaceScale", option_lists_param("percent", size));
  }
}

}  // namespace quorvel::ui
