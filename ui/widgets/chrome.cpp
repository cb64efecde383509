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

}  // namespace quorvel::ui::widgets
