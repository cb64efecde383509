#include "ui/widgets/chrome.hpp"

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

std::optional<Rect> ribbon_group_area(Context& ctx, Rect content, bool collapsed) {
  if (collapsed) return std::nullopt;
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const float top = content.min.y + RIBBON_TAB_ROW_HEIGHT;
  const Rect group{{content.min.x, top}, {content.max.x, top + RIBBON_GROUP_AREA_HEIGHT}};
  ctx.painter().rect(group, CornerRadii::same(10), c.surface, Stroke{1, c.border, StrokeAlign::Inside});
  return group;
}

void show_ribbon_keytips(Context& ctx, Rect clip, const std::optional<std::string>& typed, std::string_view keys, Vec2 at,
                         float max_bottom) {
  if (!typed || keys.size() <= typed->size() || keys.substr(0, typed->size()) != *typed) return;
  const std::string_view rest = keys.substr(typed->size());
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const platform::FamilyId family = ctx.text().family("ui-bold").value_or(0);
  constexpr float px = 10.5f;
  const Vec2 size = ctx.text().layout_text(rest, family, px, c.text)->size;
  Rect badge = platform::anchored_rect(at, platform::Anchor::Center, {size.x + 7, size.y + 3});
  if (badge.max.y > max_bottom) badge = Rect::from_size({badge.min.x, max_bottom - badge.height()}, badge.size());
  Painter p = ctx.layer_painter("ribbon_keytips", platform::Order::Tooltip).with_clip(clip);
  p.rect(badge, CornerRadii::same(2), c.is_dark ? platform::Color::rgb(0x1F, 0x1F, 0x1F) : platform::Color::rgb(0xFF, 0xFF, 0xFF),
         Stroke{1, c.text_muted, StrokeAlign::Inside});
  p.text({badge.min.x + 3.5f, badge.min.y + 1.5f}, platform::Anchor::LeftTop, rest, family, px, c.text);
}

}  // namespace quorvel::ui::widgets
