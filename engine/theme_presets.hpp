#pragma once
// The workbook themes the Page Layout tab's gallery offers and the theme command applies.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/color.hpp"

namespace quorvel::engine {

using ThemeColors = std::array<std::uint32_t, model::THEME_COLOR_COUNT>;

struct ThemePreset {
  std::string name;
  ThemeColors colors;
};
// The seven built-in themes, in gallery order; the first is a new workbook's theme.
std::vector<ThemePreset> theme_presets();

}  // namespace quorvel::engine
