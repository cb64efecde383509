#pragma once
// The ribbon's buttons: the large ribbon button, the icon button, the group separator, and the small,
// split and toggle buttons that groups stack. They draw and report; the caller decides what a click
// does. Labels and tooltips are English and translated here.

#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/icons/icons.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui::widgets {

using icons::IconKind;

// An icon over one or two lines of label ("\n" breaks them), 72 high, at least 44 wide; with
// `has_menu` a chevron follows the last line.
Response ribbon_button(Area& area, IconKind icon, std::string_view label, std::string_view tooltip, bool has_menu);
// An icon of the caller's colour centred in width x height; hover and press fills behind it.
Response icon_button(Area& area, IconKind icon, Color colour, std::string_view tooltip, float width, float height);
// 13 x 72 with a vertical line in the separator colour.
void ribbon_group_separator(Area& area);

// A flat 23-high button: icon, label, optional drop-down chevron.
Response small_ribbon_button(Area& area, IconKind icon, std::string_view label, std::string_view tooltip, bool has_arrow);

struct SplitResult {
  bool main_clicked = false;
  Response arrow_response;
  Rect main_rect{{0, 0}, {0, 0}};  // the main part, label included
};
// 38 x 24: a main part (left 25) and an arrow part; `color_bar` (0xRRGGBB) draws under the icon.
// With a `label` (translated, "ui" 12.5) the main part holds the icon and the label, and the arrow
// part follows the label: the words are part of the button they name.
SplitResult split_button(Area& area, IconKind icon, std::optional<std::uint32_t> color_bar, std::string_view tooltip,
                         std::string_view label = {});
// 26 x 24 icon button with a checked state; with a `label`, the label follows the icon inside the
// one button (its hover, press and click cover both).
Response toggle_icon_button(Area& area, IconKind icon, bool checked, std::string_view tooltip, std::string_view label = {});

// Fonts of the widgets: family "ui" (or `bold`: "ui-bold"), 0 before the fonts are installed.
platform::FamilyId ui_family(Context& ctx, bool bold = false);
// Width and height of a text laid out on one line.
Vec2 text_size(Context& ctx, std::string_view text, platform::FamilyId family, float px);

}  // namespace quorvel::ui::widgets
