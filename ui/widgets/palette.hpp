#pragma once
// The colour palette of the colour menus and the Format Cells dialog: a "none" button, six tinted
// rows of the workbook theme's first ten colours and the ten standard colours, with a keyboard cursor.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "ui/widgets/area.hpp"

namespace quorvel::ui::widgets {

inline constexpr std::array<double, 6> THEME_TINTS = {0.0, 0.8, 0.6, 0.4, -0.25, -0.5};
inline constexpr std::array<std::string_view, 10> STANDARD_COLORS = {
    "#C00000", "#FF0000", "#FFC000", "#FFFF00", "#92D050", "#00B050", "#00B0F0", "#0070C0", "#002060", "#7030A0"};

// Row 0..6 (6: the standard row) and column 0..9; none until the first arrow key.
using PaletteCursor = std::optional<std::pair<int, int>>;

// Moves the cursor for one frame's arrow keys (Up over Down, Left over Right).
PaletteCursor move_palette_cursor(PaletteCursor cursor, bool up, bool down, bool left, bool right);
// The pick at a cell: the standard text in row 6, else the theme colour tinted by the row's factor.
std::string palette_pick(std::span<const std::uint32_t> theme_colors, int row, int column);

// Nothing, "none" (the first button) or "#RRGGBB". `theme_colors` holds the workbook theme's twelve
// colours (0xRRGGBB) in the theme's order; the first ten are used.
std::optional<std::string> color_palette(Area& area, std::span<const std::uint32_t> theme_colors, std::string_view none_label);

}  // namespace quorvel::ui::widgets
