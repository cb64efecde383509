/*
 * Draws parts of the window's frame and turns presses on them into requests. Nothing here moves or
 * closes the window itself: drag areas, no-drag areas and the minimise, maximise and close flags
 * are written to the frame's output. The caption strip and the group area hand back rectangles
 * that tell the caller where its own contents go.
 */
#include "ui/widgets/chrome.hpp"

#include <cmath>

#include "ui/widgets/buttons.hpp"

namespace quorvel::ui::widgets {

using platform::CornerRadii;
using platform::Stroke;
using platform::StrokeAlign;

void chrome_panel(Context& ctx, Rect rect) { ctx.painter().rect_filled(rect, theme::theme_colors(ctx).chrome_bg); }

void title_bar_drag_region(Context& ctx, Id panel, Rect content) {
  const Response r = ctx.interact(content, panel.with("drag_title"), platform::SenseClick | platform::SenseDrag);
  ctx.output().drag_areas.push_back(content);
  if (r.double_clicked) ctx.output().toggle_maximize = true;
}

Rect caption_buttons(Context& ctx, Id panel, Rect strip) {
  if (!platform::draws_caption_buttons()) return strip;
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const bool maximized = ctx.input().window_maximized();
  enum class Kind { Minimise, Maximise, Close };
  // The tooltip's word, and the name the accessibility tree gives (apart from a dialog's Close).
  struct Button {
    Kind kind;
    std::string_view name, access;
  };
  // Listed from the right edge inwards, as the loop places each button left of the one before.
  // With strip.max.x at 1000, Close spans 954 to 1000, Maximise 908 to 954, Minimise 862 to 908,
  // and the strip handed back ends at 862.
  const Button buttons[] = {
      {Kind::Close, "Close", "Close window"},
      {Kind::Maximise, maximized ? "Restore Down" : "Maximize", maximized ? "Restore window" : "Maximize window"},
      {Kind::Minimise, "Minimize", "Minimize window"}};
  float right = strip.max.x;
  Painter p = ctx.painter();
  for (const Button& b : buttons) {
    const Rect r{{right - CAPTION_BUTTON_WIDTH, strip.min.y}, {right, strip.max.y}};
    right = r.min.x;
    ctx.output().no_drag_areas.push_back(r);
    // The id is built from the English tooltip word, so the middle button has a different id while
    // the window is maximised.
    const Response resp = ctx.interact(r, panel.with("caption").with(b.name), platform::SenseClick);
    const bool close = b.kind == Kind::Close;
    const Color close_red = Color::rgb(0xC4, 0x2B, 0x1C);
    if (resp.hovered) p.rect_filled(r, close ? close_red : (held(ctx, resp) ? c.pressed_bg : c.hover_bg));
    const Color ink = close && resp.hovered ? Color::rgb(0xFF, 0xFF, 0xFF) : c.text;
    const platform::Stroke line{1, ink};
    // A 1-point line centred on a half coordinate fills one whole pixel row at a scale of 1: a
    // centre of 19 becomes 19.5 and the line covers 19 to 20.
    const Vec2 m{std::round(r.center().x) + 0.5f, std::round(r.center().y) + 0.5f};
    switch (b.kind) {
      case Kind::Minimise: p.line({m.x - 5, m.y}, {m.x + 5, m.y}, line); break;
      case Kind::Maximise:
        if (maximized) {
          // The front window is an 8 x 8 square; the four lines trace just the edges of the window
          // behind that show past it.
          p.rect(Rect{{m.x - 5, m.y - 3}, {m.x + 3, m.y + 5}}, CornerRadii::same(0), Color::transparent(), line);
          p.line({m.x - 3, m.y - 3}, {m.x - 3, m.y - 5}, line);
          p.line({m.x - 3, m.y - 5}, {m.x + 5, m.y - 5}, line);
          p.line({m.x + 5, m.y - 5}, {m.x + 5, m.y + 3}, line);
          p.line({m.x + 5, m.y + 3}, {m.x + 3, m.y + 3}, line);
        } else {
          p.rect(Rect{{m.x - 5, m.y - 5}, {m.x + 5, m.y + 5}}, CornerRadii::same(0), Color::transparent(), line);
        }
        break;
      case Kind::Close:
        p.line({m.x - 5, m.y - 5}, {m.x + 5, m.y + 5}, line);
        p.line({m.x - 5, m.y + 5}, {m.x + 5, m.y - 5}, line);
        break;
    }
    ctx.tooltip(resp, tr(ctx, b.name), ui_family(ctx), 12.5f);
    ctx.accessible(resp.id, "button", b.access, false, r);
    if (!resp.clicked) continue;
    switch (b.kind) {
      case Kind::Minimise: ctx.output().minimize = true; break;
      case Kind::Maximise: ctx.output().toggle_maximize = true; break;
      case Kind::Close: ctx.output().request_close = true; break;
    }
  }
  return Rect{strip.min, {right, strip.max.y}};
}

std::optional<Rect> ribbon_group_area(Context& ctx, Rect content, bool collapsed) {
  if (collapsed) return std::nullopt;
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const float top = content.min.y + RIBBON_TAB_ROW_HEIGHT;
  // The bottom comes from the constant, not from content.max.y: content starting at y 38 gives a
  // group from 70 to 158.
  const Rect group{{content.min.x, top}, {content.max.x, top + RIBBON_GROUP_AREA_HEIGHT}};
  ctx.painter().rect(group, CornerRadii::same(10), c.surface, Stroke{1, c.border, StrokeAlign::Inside});
  return group;
}

void show_ribbon_keytips(Context& ctx, Rect clip, const std::optional<std::string>& typed, std::string_view keys, Vec2 at,
                         float max_bottom) {
  // `keys` must be longer than what was typed: with "H" typed, "HF" shows "F" and "H" shows
  // nothing. A `typed` that is present but empty shows all of `keys`.
  if (!typed || keys.size() <= typed->size() || keys.substr(0, typed->size()) != *typed) return;
  const std::string_view rest = keys.substr(typed->size());
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const platform::FamilyId family = ctx.text().family("ui-bold").value_or(0);
  constexpr float px = 10.5f;
  const Vec2 size = ctx.text().layout_text(rest, family, px, c.text)->size;
  Rect badge = platform::anchored_rect(at, platform::Anchor::Center, {size.x + 7, size.y + 3});
  // Only the vertical place changes: a 16-high badge ending at 162 with max_bottom 158 moves up to
  // span 142 to 158.
  if (badge.max.y > max_bottom) badge = Rect::from_size({badge.min.x, max_bottom - badge.height()}, badge.size());
  Painter p = ctx.layer_painter("ribbon_keytips", platform::Order::Tooltip).with_clip(clip);
  p.rect(badge, CornerRadii::same(2), c.is_dark ? platform::Color::rgb(0x1F, 0x1F, 0x1F) : platform::Color::rgb(0xFF, 0xFF, 0xFF),
         Stroke{1, c.text_muted, StrokeAlign::Inside});
  p.text({badge.min.x + 3.5f, badge.min.y + 1.5f}, platform::Anchor::LeftTop, rest, family, px, c.text);
}

}  // namespace quorvel::ui::widgets
