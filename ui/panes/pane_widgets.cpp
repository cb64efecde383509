/*
 * Draws the building blocks the panes share: a resizable side panel, scrolling, wrapped text,
 * buttons, check boxes and collapsible sections. Panel width, scroll offset and open state live in
 * the context's memory under ids derived from the caller's, so a caller must pass the same id
 * every frame to keep them. The panel and the sections act on input before they paint, so a drag
 * or click shows in the same frame.
 */
#include "ui/panes/pane_widgets.hpp"

#include <algorithm>
#include <array>

#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"

namespace quorvel::ui::panes {

using platform::Anchor;
using platform::CornerRadii;
using platform::Stroke;
using platform::StrokeAlign;

Rect side_panel(Context& ctx, Id id, Rect rest, float initial, float lo, float hi, platform::Color cleared) {
  float& width = ctx.memory().get_or<float>(id.with("width"), initial);
  // std::clamp requires lo <= hi, so when the caller's limits cross, the lower one wins.
  hi = std::max(hi, lo);
  width = std::clamp(width, lo, hi);
  // The inner edge: a strip the pointer drags to widen or narrow the panel.
  const Rect edge{{rest.max.x - width - 3, rest.min.y}, {rest.max.x - width + 3, rest.max.y}};
  const Response r = ctx.interact(edge, id.with("edge"), platform::SenseDrag);
  if (r.hovered || r.dragged) ctx.set_cursor(platform::CursorKind::ResizeHorizontal);
  // The panel hangs on the right edge, so dragging left widens it: at width 300, a delta of -10
  // gives 310.
  if (r.dragged && r.drag_delta.x != 0) width = std::clamp(width - r.drag_delta.x, lo, hi);
  const Rect panel{{std::max(rest.min.x, rest.max.x - width), rest.min.y}, rest.max};
  if (const platform::Color fill = theme::theme_colors(ctx).surface; fill != cleared) ctx.painter().rect_filled(panel, fill);
  return panel;
}

float& scroll_offset(Context& ctx, Id id) { return ctx.memory().get_or<float>(id.with("offset"), 0.0f); }

// To be called once `inner` has been laid out, since the content height is read from what it has
// used. When the content shrinks, the offset is pulled back to the new end.
void clamp_scroll(Context& ctx, Id id, Rect box, const Area& inner) {
  float& offset = scroll_offset(ctx, id);
  const float content = inner.used().max.y - inner.rect().min.y;
  offset = std::clamp(offset, 0.0f, std::max(0.0f, content - box.height()));
  // The thumb of a body taller than the box.
  if (content > box.height() + 0.5f && box.height() > 0) {
    // A box 200 high over content of 800 gets a thumb of 50; at offset 300 of 600 it sits 150 *
    // 0.5 = 75 down.
    const float h = std::max(20.0f, box.height() * box.height() / content);
    const float y = box.min.y + (box.height() - h) * (offset / std::max(1.0f, content - box.height()));
    ctx.painter().rect_filled(Rect{{box.max.x - 5, y}, {box.max.x - 1, y + h}}, theme::theme_colors(ctx).text_faint,
                              CornerRadii::same(2));
  }
}

Rect pane_label(Area& area, std::string_view text, Color colour, float px, platform::FamilyId family) {
  Context& ctx = area.ctx();
  if (family == 0) family = widgets::ui_family(ctx);
  const float w = std::max(1.0f, area.available_width());
  const auto galley = ctx.text().layout_text(text, family, px, colour, w);
  const Rect r = area.allocate({std::min(w, galley->size.x), galley->size.y});
  area.painter().galley(r.min, Anchor::LeftTop, galley);
  ctx.accessible(area.next_id(), "label", text, false, r);
  return r;
}

Rect pane_message(Area& area, std::string_view text) {
  Context& ctx = area.ctx();
  const platform::FamilyId italic = ctx.text().family("cell-italic").value_or(widgets::ui_family(ctx));
  return pane_label(area, text, theme::theme_colors(ctx).text_muted, 13, italic);
}

Response pane_button(Area& area, Id id, std::string_view caption, float width, bool selected, bool enabled, float px,
                     float height) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const platform::FamilyId family = widgets::ui_family(ctx);
  // The 16 is 8 of padding on each side, matching where the text starts below.
  const float w = width > 0 ? width : widgets::text_size(ctx, caption, family, px).x + 16;
  const Rect rect = area.allocate({w, height});
  // Only the visible part takes the pointer, so a button scrolled out of its area cannot be hit. A
  // disabled one still senses hovering, which a tooltip needs.
  Response r = ctx.interact(rect.intersect(area.clip()), id,
                            enabled ? platform::SenseClick | platform::SenseFocus : platform::SenseHover);
  if (!enabled) r.clicked = false;
  platform::Painter p = area.painter();
  const bool down = enabled && widgets::held(ctx, r) && r.hovered;
  const Color fill = selected ? c.accent_soft : down ? c.pressed_bg : r.hovered && enabled ? c.hover_bg : c.input_bg;
  p.rect(rect, CornerRadii::same(3), fill, Stroke{1, r.has_focus ? c.accent : c.input_border, StrokeAlign::Inside});
  const Color ink = !enabled ? c.text_faint : selected ? c.accent_text : c.text;
  p.with_clip(rect.intersect(area.clip())).text({rect.min.x + 8, rect.center().y}, Anchor::LeftCenter, caption, family, px, ink);
  ctx.accessible(id, "button", caption, selected, rect);
  return r;
}

bool pane_check_box(Area& area, Id id, std::string_view label, bool& value) {
  Context& ctx = area.ctx();
  if (widgets::check_box(area, id, label, value)) return true;
  // Enter toggles the focused box as well. The key is consumed so that nothing later in the frame
  // reacts to the same press.
  if (!ctx.has_focus(id) || !ctx.input().consume_key(platform::Key::Enter)) return false;
  value = !value;
  return true;
}

bool pane_section(Area& area, Id id, std::string_view title) {
  Context& ctx = area.ctx();
  // Collapsed until first opened. The click flips it before the triangle is drawn and the value
  // returned, so the caller can lay out the body at once.
  bool& open = ctx.memory().get_or<bool>(id.with("open"), false);
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const Rect rect = area.allocate({area.available_width(), 24});
  const Response r = ctx.interact(rect.intersect(area.clip()), id, platform::SenseClick | platform::SenseFocus);
  if (r.clicked) open = !open;
  platform::Painter p = area.painter();
  if (r.hovered || r.has_focus) p.rect_filled(rect, c.hover_bg, CornerRadii::same(3));
  const Vec2 m{rect.min.x + 9, rect.center().y};
  // A triangle pointing right when collapsed, down when expanded.
  Vec2 pts[3];
  if (open) {
    pts[0] = {m.x - 4, m.y - 2};
    pts[1] = {m.x + 4, m.y - 2};
    pts[2] = {m.x, m.y + 3};
  } else {
    pts[0] = {m.x - 2, m.y - 4};
    pts[1] = {m.x + 3, m.y};
    pts[2] = {m.x - 2, m.y + 4};
  }
  p.polygon(pts, c.text_muted);
  p.text({rect.min.x + 20, rect.center().y}, Anchor::LeftCenter, title, widgets::ui_family(ctx, true), 13, c.text);
  ctx.accessible(id, "button", title, open, rect);
  return open;
}

}  // namespace quorvel::ui::panes
