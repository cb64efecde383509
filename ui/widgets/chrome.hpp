#pragma once
// The frames of the window's four chrome panels: the title bar's drag area, the ribbon's tab row and
// group area, the sheet tab strip's row and the status bar's row. Each takes the panel's content
// area and a closure that draws the panel's own contents.

#include <optional>
#include <string>
#include <string_view>

#include "ui/theme/theme.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui::widgets {

inline constexpr float TITLE_BAR_HEIGHT = 38, RIBBON_HEIGHT = 126, RIBBON_COLLAPSED_HEIGHT = 34,
                       STATUS_BAR_HEIGHT = 26, SHEET_TABS_HEIGHT = 32;
inline constexpr float RIBBON_TAB_ROW_HEIGHT = 32, RIBBON_GROUP_AREA_HEIGHT = 88;

// A chrome panel: the rectangle filled with the chrome background.
void chrome_panel(Context& ctx, Rect rect);

// The contents first (their buttons take their own presses and are kept out of the window's drag
// area), then the whole bar as the region "drag_title": the window system moves the window from the
// bar's empty parts, and a double click on them toggles maximised.
void title_bar_drag_region(Context& ctx, Id panel, Rect content);
template <typename Contents>
void title_bar_drag_area(Context& ctx, Id panel, Rect content, Contents&& contents) {
  Area row(ctx, panel.with("contents"), content, Flow::LeftToRight);
  row.centre_cross = true;
  row.record_no_drag = true;
  contents(row);
  title_bar_drag_region(ctx, panel, content);
}

// The caption buttons at the right end of the title strip, where the window system draws none
// (platform::draws_caption_buttons): minimise, maximise (restore while maximised) and close, each
// CAPTION_BUTTON_WIDTH wide and as high as `strip`, in the theme's colours (close turns red under the
// pointer). They ask the window system through the frame's output; close goes the way of the window
// manager's close, so unsaved work is asked about. Gives the strip's part left of them.
inline constexpr float CAPTION_BUTTON_WIDTH = 46;
Rect caption_buttons(Context& ctx, Id panel, Rect strip);

// The group area's rectangle below the 32-point tab row (none when collapsed), painted in the surface
// colour with the border outline, radius 10.
std::optional<Rect> ribbon_group_area(Context& ctx, Rect content, bool collapsed);
template <typename TabRow, typename Body>
void ribbon_frame(Context& ctx, Id panel, Rect content, bool collapsed, TabRow&& tab_row, Body&& body) {
  Area tabs(ctx, panel.with("tab_row"), {content.min, {content.max.x, content.min.y + RIBBON_TAB_ROW_HEIGHT}}, Flow::LeftToRight);
  tabs.centre_cross = true;
  tab_row(tabs);
  if (std::optional<Rect> group = ribbon_group_area(ctx, content, collapsed)) {
    const Rect inner{{group->min.x + 10, group->min.y + 6}, {group->max.x - 10, group->max.y - 6}};
    Area groups(ctx, panel.with("groups"), inner, Flow::LeftToRight);
    body(groups);
  }
}

// A key-tip badge: the part of `keys` after what was typed, in "ui-bold" 10.5 on a rounded card 7 x 3
// larger than the text, centred on `at`, on the "ribbon_keytips" layer above menus and pop-ups and
// clipped to `clip`. Nothing while key tips are off (`typed` none), or when `keys` does not extend
// what was typed. A badge whose bottom would pass `max_bottom` is lifted to end there (the ribbon
// keeps the badges of its lowest controls inside the group area's frame).
void show_ribbon_keytips(Context& ctx, Rect clip, const std::optional<std::string>& typed, std::string_view keys, Vec2 at,
                         float max_bottom = 1e9f);

// A 1-point line in the border colour along the top, then one row as high as the interactive
// height, vertically centred.
template <typename Contents>
void sheet_tabs_row(Context& ctx, Id panel, Rect content, const theme::ThemeColors& colors, Contents&& contents) {
  ctx.painter().line({content.min.x, content.min.y + 0.5f}, {content.max.x, content.min.y + 0.5f},
                     platform::Stroke{1, colors.border});
  const float h = theme::current_style(ctx).interact_min_height;
  const float top = content.center().y - h / 2;
  Area row(ctx, panel.with("row"), {{content.min.x, top}, {content.max.x, top + h}}, Flow::LeftToRight);
  row.centre_cross = true;
  contents(row);
}

template <typename Contents>
void status_bar_row(Context& ctx, Id panel, Rect content, Contents&& contents) {
  Area row(ctx, panel.with("row"), content, Flow::LeftToRight);
  row.centre_cross = true;
  contents(row);
}

}  // namespace quorvel::ui::widgets
