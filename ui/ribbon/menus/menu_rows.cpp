/*
 * Draws one clickable text row of a menu and reports its state to the caller in the same call.
 * Space is taken first, then input is read, and only then is the row painted, so its colours match
 * this frame's pointer and focus.
 */
#include "ui/ribbon/menus/menu_rows.hpp"

#include <algorithm>

#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::menus {

using platform::Anchor;
using platform::CornerRadii;
using platform::Rect;

platform::Response menu_row_button(widgets::Area& area, std::string_view label, bool enabled, float min_width,
                                   float min_height) {
  platform::Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const theme::Style& style = theme::current_style(ctx);
  const platform::FamilyId family = widgets::ui_family(ctx);
  const float text_w = widgets::text_size(ctx, label, family, 13).x;
  // In a top-down area a row fills the full width; elsewhere it takes the larger of min_width and
  // the text plus 8 on each side.
  const float width = std::max({min_width, text_w + 16, area.flow() == widgets::Flow::TopDown ? area.rect().width() : 0.0f});
  const float height = std::max(min_height, style.interact_min_height);
  const Rect r = area.allocate({width, height});
  const platform::Id id = area.next_id();
  platform::Response resp =
      ctx.interact(r.intersect(area.clip()), id, enabled ? platform::SenseClick | platform::SenseFocus : platform::SenseHover);
  // Callers test only clicked, so a disabled row must never report one.
  if (!enabled) {
    resp.clicked = false;
    resp.double_clicked = false;
  }
  platform::Painter p = area.painter();
  // Pressed is tested first, since a held row is also hovered.
  if (enabled && widgets::held(ctx, resp) && resp.hovered) p.rect_filled(r, c.pressed_bg, CornerRadii::same(4));
  else if (enabled && (resp.hovered || resp.has_focus)) p.rect_filled(r, c.hover_bg, CornerRadii::same(4));
  p.text({r.min.x + 8, r.center().y}, Anchor::LeftCenter, label, family, 13, enabled ? c.text : c.text_faint);
  ctx.accessible(resp.id, enabled ? "menu_item" : "menu_item_disabled", label, false, r);
  return resp;
}

void menu_row_separator(widgets::Area& area) { widgets::menu_separator(area); }

}  // namespace quorvel::ui::menus
