#pragma once
// The two conditional-format visuals that are shapes of their own: the data bar and the icon of an
// icon set. Positions are those before a right-to-left sheet is mirrored.

#include <cstdint>
#include <string_view>

#include "display/conditional_format_eval.hpp"
#include "ui/platform/painter.hpp"

namespace quorvel::ui::grid {

void paint_data_bar(platform::Painter& painter, platform::Rect rect, const display::CfDataBar& bar);
// The caller moves the cell's text right by 15 × s after it.
void paint_cf_icon(platform::Painter& painter, platform::Rect rect, std::string_view set, std::uint32_t index, float s);

// The class count of a set name (its leading digit clamped to 3..5; 3 without one) and the colour
// of an arrow or dot of that class.
int icon_class_count(std::string_view set);
platform::Color icon_color(int classes, std::uint32_t index);

}  // namespace quorvel::ui::grid
