/*
 * Draws the ribbon and toolbar buttons in immediate mode. A button translates and measures its
 * label first, because its width must be known before the area gives it a rectangle; it then
 * registers the interaction, paints background, icon and text from the response, and reports its
 * tooltip and accessible name. Ids come from the area's running number, so callers must draw the
 * widgets in a stable order. No state is kept here: toggles are told whether they are checked, and
 * clicks go back to the caller.
 */
#include "ui/widgets/buttons.hpp"

#include <algorithm>

#include "ui/theme/theme.hpp"

namespace quorvel::ui::widgets {

using platform::CornerRadii;
using platform::SenseClick;
using platform::SenseFocus;
using platform::SenseHover;
using platform::Stroke;
using platform::StrokeAlign;

// A missing bold family falls back to the regular one, and a missing regular one to family 0, so
// callers always get an id.
platform::FamilyId ui_family(Context& ctx, bool bold) {
  auto& text = ctx.text();
  if (bold) {
    if (auto f = text.family("ui-bold")) return *f;
  }
  return text.family("ui").value_or(0);
}

Vec2 text_size(Context& ctx, std::string_view text, platform::FamilyId family, float px) {
  if (text.empty()) return {0, 0};
  // The colour is only there to fill the parameter; just the size of the layout is used.
  return ctx.text().layout_text(text, family, px, Color::rgb(0, 0, 0))->size;
}

namespace {

// Fill of a flat button: pressed over hovered, nothing at rest.
void flat_background(Context& ctx, Painter& p, const Response& r, const theme::ThemeColors& c, float radius) {
  if (held(ctx, r) && (r.hovered || r.pressed)) p.rect_filled(r.rect, c.pressed_bg, CornerRadii::same(radius));
  else if (r.hovered) p.rect_filled(r.rect, c.hover_bg, CornerRadii::same(radius));
}

Rect centred_box(Vec2 centre, float side) { return {{centre.x - side / 2, centre.y - side / 2}, {centre.x + side / 2, centre.y + side / 2}}; }

// `label` must already be translated, while `tooltip` is still the English text and is translated
// here. A button without a label takes its tooltip as its accessible name.
void finish(Context& ctx, const Response& r, std::string_view kind, std::string_view label, std::string_view tooltip,
            bool selected = false) {
  if (!tooltip.empty()) ctx.tooltip(r, tr(ctx, tooltip), ui_family(ctx), 12.5f);
  ctx.accessible(r.id, kind, label.empty() ? tr(ctx, tooltip) : label, selected, r.rect);
}

}  // namespace

Response ribbon_button(Area& area, IconKind icon, std::string_view label, std::string_view tooltip, bool has_menu) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const platform::FamilyId family = ui_family(ctx);
  constexpr float PX = 11.5f, WRAP_AT = 84;
  const std::string_view text = tr(ctx, label);
  // Lines at each line feed; at most a few, laid out without wrapping.
  std::string_view lines[4];
  std::size_t count = 0;
  if (!text.empty()) {
    std::size_t start = 0;
    // At most four lines are kept and text after the fourth is dropped. A label ending in a line
    // feed gets an empty last line, which holds just the chevron when there is a menu.
    while (count < 4) {
      const std::size_t nl = text.find('\n', start);
      lines[count++] = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
      if (nl == std::string_view::npos) break;
      start = nl + 1;
    }
  }
  // A one-line label too wide for a button (a longer translation) wraps at its middle space to
  // two lines before it would make the button a wide slab.
  if (count == 1 && text_size(ctx, lines[0], family, PX).x > WRAP_AT) {
    const std::string_view one = lines[0];
    std::size_t best = std::string_view::npos;
    // Picks the space nearest the middle, counted in bytes; the two-way subtractions keep the
    // unsigned distances from wrapping. In "Conditional format rules" (24 bytes, middle 12) the
    // spaces at 11 and 18 are 1 and 6 away, so it splits after "Conditional". On a tie the earlier
    // space wins.
    for (std::size_t i = one.find(' '); i != std::string_view::npos; i = one.find(' ', i + 1))
      if (best == std::string_view::npos || (i > one.size() / 2 ? i - one.size() / 2 : one.size() / 2 - i) <
                                                (best > one.size() / 2 ? best - one.size() / 2 : one.size() / 2 - best))
        best = i;
    // A label without a space stays on one line and widens the button.
    if (best != std::string_view::npos) {
      lines[0] = one.substr(0, best);
      lines[1] = one.substr(best + 1);
      count = 2;
    }
  }
  float widest = 0;
  float widths[4] = {};
  for (std::size_t i = 0; i < count; ++i) {
    // The chevron shares the last line, so only that line is measured 14 wider.
    widths[i] = text_size(ctx, lines[i], family, PX).x + (has_menu && i + 1 == count ? 14.0f : 0.0f);
    widest = std::max(widest, widths[i]);
  }
  // Leaves 6 at each side of the widest line, with 44 as the least width: a 50 wide line gives 62,
  // a 20 wide one 44.
  const float width = count == 0 ? 44 : std::max(44.0f, widest + 12);
  const Rect rect = area.allocate({width, 72});
  const Response r = ctx.interact(rect, area.next_id(), SenseClick | SenseFocus);
  Painter p = area.painter();
  flat_background(ctx, p, r, c, 5);
  icons::paint_icon(p, centred_box({rect.center().x, rect.min.y + 21}, 30), icon, c.text);
  for (std::size_t i = 0; i < count; ++i) {
    const float cy = rect.min.y + 46 + 13 * float(i);
    const float box_left = rect.center().x - widths[i] / 2;
    const bool last = i + 1 == count;
    // Text and chevron are centred together as one block. For a text 40 wide the block is 54: the
    // text's centre lies 7 left of the button's centre, and the chevron's centre 22 right of it.
    const float text_w = widths[i] - (has_menu && last ? 14.0f : 0.0f);
    p.text({box_left + text_w / 2, cy}, platform::Anchor::Center, lines[i], family, PX, c.text);
    if (has_menu && last) {
      const float right = box_left + widths[i];
      icons::paint_icon(p, centred_box({right - 5, cy + 1}, 10), IconKind::ChevronDown, c.text_muted);
    }
  }
  finish(ctx, r, "button", text, tooltip);
  return r;
}

Response icon_button(Area& area, IconKind icon, Color colour, std::string_view tooltip, float width, float height) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const Rect rect = area.allocate({width, height});
  const Response r = ctx.interact(rect, area.next_id(), SenseClick | SenseFocus);
  Painter p = area.painter();
  flat_background(ctx, p, r, c, 4);
  icons::paint_icon(p, centred_box(rect.center(), 16), icon, colour);
  // With no label passed, the tooltip is the only source of the accessible name, so callers should
  // give one.
  finish(ctx, r, "button", {}, tooltip);
  return r;
}

void ribbon_group_separator(Area& area) {
  Context& ctx = area.ctx();
  const Rect rect = area.allocate({13, 72});
  // The response is not used, but the call takes an id number; removing it would renumber the
  // widgets drawn after it in this area.
  ctx.interact(rect, area.next_id(), SenseHover);
  const float x = rect.center().x;
  area.painter().line({x, rect.min.y + 6}, {x, rect.max.y - 6}, Stroke{1, theme::theme_colors(ctx).separator});
}

Response small_ribbon_button(Area& area, IconKind icon, std::string_view label, std::string_view tooltip, bool has_arrow) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const platform::FamilyId family = ui_family(ctx);
  const std::string_view text = tr(ctx, label);
  // The icon's column is 24 wide and the text starts right after it, with 6 left behind. A text 40
  // wide gives 70, or 82 with the arrow; without text the icon column is the whole width.
  float width = text.empty() ? 24 : text_size(ctx, text, family, 12.5f).x + 6 + 24;
  if (has_arrow) width += 12;
  const Rect rect = area.allocate({width, 23});
  const Response r = ctx.interact(rect, area.next_id(), SenseClick | SenseFocus);
  Painter p = area.painter();
  flat_background(ctx, p, r, c, 4);
  const float cy = rect.center().y;
  icons::paint_icon(p, centred_box({rect.min.x + 12, cy}, 16), icon, c.text);
  if (!text.empty()) p.text({rect.min.x + 24, cy}, platform::Anchor::LeftCenter, text, family, 12.5f, c.text);
  if (has_arrow) icons::paint_icon(p, centred_box({rect.max.x - 7, cy + 1}, 10), IconKind::ChevronDown, c.text_muted);
  finish(ctx, r, "button", text, tooltip);
  return r;
}

SplitResult split_button(Area& area, IconKind icon, std::optional<std::uint32_t> color_bar, std::string_view tooltip,
                         std::string_view label) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  // One number is taken for the whole button, and both halves derive their ids from it, so they
  // stay distinct without using up further numbers.
  const Id id = area.next_id();
  const platform::FamilyId family = ui_family(ctx);
  const std::string_view text = label.empty() ? std::string_view{} : tr(ctx, label);
  const float text_w = text.empty() ? 0 : text_size(ctx, text, family, 12.5f).x + 6;
  // The text starts at 25, after the icon, and has 6 behind it. A label 40 wide makes the main
  // half 71 and the whole button 84, the last 13 being the arrow.
  const float main_w = 25 + text_w;
  const Rect rect = area.allocate({main_w + 13, 24});
  ctx.interact(rect, id, SenseHover);
  // Both halves are cut to the area's clip, so a part scrolled out of sight takes no presses. The
  // painter clips by itself, which is why the icon and text can use the uncut rectangle.
  const Rect main_rect = Rect{rect.min, {rect.min.x + main_w, rect.max.y}}.intersect(area.clip());
  const Rect arrow_rect = Rect{{rect.min.x + main_w, rect.min.y}, rect.max}.intersect(area.clip());
  const Response main = ctx.interact(main_rect, id.with("main"), SenseClick | SenseFocus);
  const Response arrow = ctx.interact(arrow_rect, id.with("arrow"), SenseClick | SenseFocus);
  Painter p = area.painter();
  // Hovering either half lights the whole button and shows the dividing line, so the two read as
  // one control; the pressed fill then covers only the half being held.
  if (main.hovered || arrow.hovered) {
    p.rect_filled(rect, c.hover_bg, CornerRadii::same(4));
    if (held(ctx, main) && main.hovered) p.rect_filled(main_rect, c.pressed_bg, CornerRadii::same(4));
    else if (held(ctx, arrow) && arrow.hovered) p.rect_filled(arrow_rect, c.pressed_bg, CornerRadii::same(4));
    p.line({rect.min.x + main_w + 0.5f, rect.min.y + 3}, {rect.min.x + main_w + 0.5f, rect.max.y - 3}, Stroke{1, c.separator});
  }
  icons::paint_icon(p, centred_box({rect.min.x + 12.5f, rect.min.y + 10}, 16), icon, c.text);
  if (color_bar) {
    // The colour is packed as 0xRRGGBB: 0xFF8000 gives red 255, green 128 and blue 0. Bits above
    // the lowest 24 are dropped by the casts.
    const std::uint32_t v = *color_bar;
    p.rect_filled({{rect.min.x + 4, rect.min.y + 19}, {rect.min.x + 21, rect.min.y + 22}},
                  Color::rgb(std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)));
  }
  if (!text.empty()) p.text({rect.min.x + 25, rect.center().y}, platform::Anchor::LeftCenter, text, family, 12.5f, c.text);
  // Centred in the clipped arrow half, so the chevron shifts into the visible part when the button
  // is partly cut off.
  icons::paint_icon(p, centred_box(arrow_rect.center(), 10), IconKind::ChevronDown, c.text_muted);
  finish(ctx, main, "button", text, tooltip);
  ctx.accessible(arrow.id, "button", "More options", false, arrow.rect);
  // The main half reports just its click, the arrow its full response. The rectangle is the main
  // half before clipping, so it keeps its full size even when partly hidden.
  return {main.clicked, arrow, Rect{rect.min, {rect.min.x + main_w, rect.max.y}}};
}

Response toggle_icon_button(Area& area, IconKind icon, bool checked, std::string_view tooltip, std::string_view label) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const platform::FamilyId family = ui_family(ctx);
  const std::string_view text = label.empty() ? std::string_view{} : tr(ctx, label);
  const float text_w = text.empty() ? 0 : text_size(ctx, text, family, 12.5f).x + 6;
  const Rect rect = area.allocate({26 + text_w, 24});
  const Response r = ctx.interact(rect, area.next_id(), SenseClick | SenseFocus);
  Painter p = area.painter();
  // The checked look comes first, so a checked button shows no separate hover or pressed fill.
  // `checked` is not changed here: the caller flips its own state on a click and passes the new
  // value in the next frame.
  if (checked) {
    // The outline is drawn inside the rectangle, so checking the button does not make it look
    // larger or touch its neighbour.
    p.rect(rect, CornerRadii::same(4), c.pressed_bg, Stroke{1, c.separator, StrokeAlign::Inside});
  } else if (held(ctx, r) && r.hovered) {
    p.rect_filled(rect, c.pressed_bg, CornerRadii::same(4));
  } else if (r.hovered) {
    p.rect_filled(rect, c.hover_bg, CornerRadii::same(4));
  }
  icons::paint_icon(p, centred_box({rect.min.x + 13, rect.center().y}, 16), icon, c.text);
  if (!text.empty()) p.text({rect.min.x + 26, rect.center().y}, platform::Anchor::LeftCenter, text, family, 12.5f, c.text);
  finish(ctx, r, "toggle", text, tooltip, checked);
  return r;
}

}  // namespace quorvel::ui::widgets
