#pragma once
// The desktop-theme watcher: a detached thread "quorvel-desktop-theme" that reads the desktop
// portal's color-scheme every 4 s (else GNOME's gsettings) and reports a change to the UI: 0 light,
// 1 dark, 2 no information. When neither answers it sends 2 once and only sleeps from then on.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "ui/ui_app.hpp"

namespace quorvel::app {

// The portal's answer ("(<<uint32 1>>,)"): 1 prefers dark → 1, 2 prefers light → 0, 0 → 2.
std::optional<std::uint8_t> parse_portal_color_scheme(std::string_view output);
// gsettings' answer ("'prefer-dark'"): prefer-dark → 1, default or prefer-light → 0.
std::optional<std::uint8_t> parse_gsettings_color_scheme(std::string_view output);

std::shared_ptr<ui::ThemeChannel> start_theme_watcher();

}  // namespace quorvel::app
