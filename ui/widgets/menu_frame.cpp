#include "ui/widgets/menu_frame.hpp"

#include "ui/platform/chord_text.hpp"

#include <algorithm>
#include <vector>

#include "core/log.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"

namespace quorvel::ui::widgets {

using platform::Anchor;
using platform::CornerRadii;
using platform::EventKind;
using platform::Key;
using platform::PointerButton;
using platform::SenseClick;
using platform::SenseFocus;
using platform::Stroke;
using platform::StrokeAlign;

namespace {

constexpr float MENU_MARGIN = 4;

// The open menus of this frame, outermost first, with their flags.
struct MenuFrame {
  Id popup;
  Rect rect;
  bool keep_open = false;     // a click landed on a sub-menu row
  bool close_request = false;
};
struct MenuStack {
  std::vector<MenuFrame> open;
};
MenuStack& stack(Context& ctx) { return ctx.memory().get_or<MenuStack>(Id::fixed("quorvel.menu_stack"), {}); }

bool clicked_inside(Context& ctx, Rect r) {
  const platform::InputQueue& in = ctx.input();
  for (std::size_t i = 0; i < in.size(); ++i) {
    const platform::InputEvent& e = in[i];
    if (e.kind == EventKind::PointerButton && !e.pressed && e.button == PointerButton::Primary && r.contains(e.pos))
      return true;
  }
  return false;
}

// Enter pressed on a row of the menu that has the keyboard focus: the row ran as if clicked.
bool entered_inside(Context& ctx, Rect r) {
  const std::optional<Id> focused = ctx.focused();
  if (!focused) return false;
  bool enter = false;
  for (const platform::InputEvent& e : ctx.input().events())
    enter |= e.kind == EventKind::Key && e.pressed && (e.key == Key::Enter || e.key == Key::Space);
  if (!enter) return false;
  for (const platform::AccessNode& n : ctx.accessibility())
    if (n.id == *focused && r.contains(n.rect.center())) return true;
  return false;
}

std::optional<Area> open_frame(Context& ctx, Id popup, Vec2 anchor) {
  const std::optional<Rect> rect =
      ctx.begin_popup(popup, anchor, Anchor::LeftTop, ctx.screen_rect(), {MENU_MIN_WIDTH + 2 * MENU_MARGIN, MENU_ROW_HEIGHT + 2 * MENU_MARGIN});
  if (!rect) return std::nullopt;
  const theme::ThemeColors c = theme::theme_colors(ctx);
  Painter p = ctx.painter();
  const theme::Visuals& v = theme::current_style(ctx).visuals;
  theme::paint_shadow(p, *rect, v.menu_radius, v.popup_shadow);
  p.rect(*rect, CornerRadii::same(v.menu_radius), c.window_bg, Stroke{1, c.border, StrokeAlign::Inside});
  stack(ctx).open.push_back({popup, *rect});
  ctx.memory().get_or<std::uint64_t>(Id::fixed("quorvel.menu_drawn"), 0) = ctx.frame_number();
  const Rect inner{{rect->min.x + MENU_MARGIN, rect->min.y + MENU_MARGIN}, {rect->max.x - MENU_MARGIN, rect->max.y - MENU_MARGIN}};
  Area content(ctx, popup.with("content"), inner, Flow::TopDown);
  return content;
}

}  // namespace

std::optional<Area> begin_menu(Context& ctx, Id popup, const Response& button, bool force_open) {
  if (force_open) ctx.open_popup(popup);
  else if (button.clicked) ctx.toggle_popup(popup);
  return open_frame(ctx, popup, {button.rect.min.x, button.rect.max.y});
}

std::optional<Area> begin_sub_menu(Context& ctx, Id popup, const Response& row) {
  MenuStack& s = stack(ctx);
  if (row.hovered || row.clicked) {
    // One sub-menu of a menu is open at a time: the one left for this row closes (with its own), so
    // that it does not stand over or under this one's rows.
    if (!s.open.empty()) {
      Id& child = ctx.memory().get_or<Id>(s.open.back().popup.with("open_sub_menu"), Id());
      if (child != popup && ctx.is_popup_open(child)) {
        ctx.close_popup(child);
        ctx.request_repaint();  // it was drawn in this frame already: the next one shows it gone
      }
      child = popup;
    }
    ctx.open_popup(popup);
  }
  if (row.clicked && !s.open.empty()) s.open.back().keep_open = true;
  // Opened from the keyboard: the row lets go of the keys, which the sub-menu's rows take next.
  if (row.clicked && row.has_focus) ctx.surrender_focus(row.id);
  return open_frame(ctx, popup, {row.rect.max.x, row.rect.min.y});
}

void end_menu(Context& ctx, Area& content) {
  MenuStack& s = stack(ctx);
  if (s.open.empty()) {
    ctx.end_popup();
    return;
  }
  const MenuFrame frame = s.open.back();
  s.open.pop_back();
  const Rect used = content.used();
  ctx.set_popup_size(frame.popup, {std::max(MENU_MIN_WIDTH, used.width()) + 2 * MENU_MARGIN, used.height() + 2 * MENU_MARGIN});
  menu_arrow_keys(ctx, frame.rect);
  const bool click = (clicked_inside(ctx, frame.rect) || entered_inside(ctx, frame.rect)) && !frame.keep_open;
  const bool escape = ctx.input().key_pressed(Key::Escape);
  // An open menu has the keyboard: Enter is its rows' (taken above) or closes it, and never reaches
  // the window behind it (a dialog would take it as OK with the list still open).
  bool enter = false;
  for (const platform::InputEvent& e : ctx.input().events()) enter |= e.kind == EventKind::Key && e.pressed && e.key == Key::Enter;
  if (enter) {
    while (ctx.input().consume_key(Key::Enter)) {
    }
    ctx.memory().get_or<std::uint64_t>(Id::fixed("quorvel.menu_took_enter"), 0) = ctx.frame_number();
  }
  if (click || escape || frame.close_request) {
    // Closing the outermost menu closes the sub-menus opened after it.
    const Id outer = s.open.empty() ? frame.popup : s.open.front().popup;
    if (!s.open.empty()) s.open.front().close_request = true;
    ctx.close_popup(outer);
    ctx.close_popup(frame.popup);
  }
  ctx.end_popup();
}

void menu_arrow_keys(Context& ctx, Rect rect) {
  const bool down = ctx.input().consume_key(Key::ArrowDown);
  const bool up = !down && ctx.input().consume_key(Key::ArrowUp);
  if (!down && !up) return;
  const auto row = [&](const platform::AccessNode& n) {
    return (n.kind == "menu_item" || n.kind == "selectable") && rect.contains(n.rect.center());
  };
  const std::span<const platform::AccessNode> nodes = ctx.accessibility();
  const platform::AccessNode* first = nullptr;
  const platform::AccessNode* last = nullptr;
  const platform::AccessNode* before = nullptr;  // the row before the focused one
  const platform::AccessNode* after = nullptr;   // and the row after it
  bool seen_focus = false;
  for (const platform::AccessNode& n : nodes) {
    if (!row(n)) continue;
    if (!first) first = &n;
    if (seen_focus && !after) after = &n;
    if (ctx.has_focus(n.id)) seen_focus = true;
    else if (!seen_focus) before = &n;
    last = &n;
  }
  if (!first) return;
  const platform::AccessNode* to = down ? (seen_focus && after ? after : first) : (seen_focus && before ? before : last);
  ctx.request_focus(to->id);
  ctx.request_repaint();
}

bool inside_menu(Context& ctx) { return !stack(ctx).open.empty(); }

bool menu_drawn_in_frame(Context& ctx) {
  const std::uint64_t* frame = ctx.memory().find<std::uint64_t>(Id::fixed("quorvel.menu_drawn"));
  return frame && *frame == ctx.frame_number();
}

bool menu_took_enter(Context& ctx) {
  const std::uint64_t* frame = ctx.memory().find<std::uint64_t>(Id::fixed("quorvel.menu_took_enter"));
  return frame && *frame == ctx.frame_number();
}

void request_menu_close(Context& ctx) {
  MenuStack& s = stack(ctx);
  if (s.open.empty()) {
    QUORVEL_LOG_WARN("quorvel::ui::widgets", "a menu close was asked for outside any menu");
    return;
  }
  s.open.back().close_request = true;
}

Response menu_button(Area& menu, std::string_view label) {
  Context& ctx = menu.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  // A label longer than the row widens it, and so the pop-up, which takes the width its rows used.
  const float width = std::max({MENU_MIN_WIDTH, menu.rect().width(), text_size(ctx, label, ui_family(ctx), 13).x + 16});
  const float height = std::max(MENU_ROW_HEIGHT, theme::current_style(ctx).interact_min_height);
  const Rect r = menu.allocate({width, height});
  const Response resp = ctx.interact(r, menu.next_id(), SenseClick | SenseFocus);
  Painter p = menu.painter();
  if (resp.hovered || resp.has_focus) p.rect_filled(r, c.hover_bg, CornerRadii::same(4));  // the row the arrows reached
  p.text({r.min.x + 8, r.center().y}, Anchor::LeftCenter, label, ui_family(ctx), 13, c.text);
  ctx.accessible(resp.id, "menu_item", label, false, r);
  return resp;
}

Response menu_row(Area& menu, std::string_view label, std::optional<icons::IconKind> icon, std::string_view shortcut,
                  float min_width) {
  Context& ctx = menu.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const float width = std::max(min_width, menu.rect().width());
  const float height = std::max(MENU_ROW_HEIGHT, theme::current_style(ctx).interact_min_height);
  const Rect r = menu.allocate({width, height});
  const Response resp = ctx.interact(r.intersect(menu.clip()), menu.next_id(), SenseClick | SenseFocus);
  Painter p = menu.painter();
  if (held(ctx, resp) && resp.hovered) p.rect_filled(r, c.pressed_bg, CornerRadii::same(4));
  else if (resp.hovered || resp.has_focus) p.rect_filled(r, c.hover_bg, CornerRadii::same(4));
  const float cy = r.center().y;
  if (icon) icons::paint_icon(p, Rect{{r.min.x + 6, cy - 8}, {r.min.x + 22, cy + 8}}, *icon, c.text);
  // Chords in this platform's form; the scratch texts keep their room from frame to frame.
  static thread_local std::string label_chords, shortcut_chords;
  p.text({r.min.x + 30, cy}, Anchor::LeftCenter, platform::platform_chords(label, label_chords), ui_family(ctx), 13, c.text);
  if (!shortcut.empty())
    p.text({r.max.x - 8, cy}, Anchor::RightCenter, platform::platform_chords(shortcut, shortcut_chords), ui_family(ctx), 12,
           c.text_muted);
  ctx.accessible(resp.id, "menu_item", label, false, r);
  return resp;
}

Response menu_radio_row(Area& menu, std::string_view label, bool selected) {
  Context& ctx = menu.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const float width = std::max({MENU_MIN_WIDTH, menu.rect().width(), text_size(ctx, label, ui_family(ctx), 13).x + 38});
  const float height = std::max(MENU_ROW_HEIGHT, theme::current_style(ctx).interact_min_height);
  const Rect r = menu.allocate({width, height});
  const Response resp = ctx.interact(r.intersect(menu.clip()), menu.next_id(), SenseClick | SenseFocus);
  Painter p = menu.painter();
  if (held(ctx, resp) && resp.hovered) p.rect_filled(r, c.pressed_bg, CornerRadii::same(4));
  else if (resp.hovered || resp.has_focus) p.rect_filled(r, c.hover_bg, CornerRadii::same(4));
  const float cy = r.center().y;
  if (selected) p.circle({r.min.x + 14, cy}, 3.5f, c.text);
  p.text({r.min.x + 30, cy}, Anchor::LeftCenter, label, ui_family(ctx), 13, c.text);
  ctx.accessible(resp.id, "menu_item", label, selected, r);
  return resp;
}

void menu_separator(Area& menu) {
  const Rect r = menu.allocate({std::max(MENU_MIN_WIDTH, menu.rect().width()), 7});
  menu.painter().line({r.min.x, r.center().y}, {r.max.x, r.center().y},
                      Stroke{1, theme::theme_colors(menu.ctx()).separator});
}

Response sub_menu_row(Area& menu, std::string_view label) {
  const Response r = menu_button(menu, label);
  Context& ctx = menu.ctx();
  // The arrow "⏵" as a small triangle: not every interface font has the glyph.
  const float x = r.rect.max.x - 10, y = r.rect.center().y;
  const Vec2 arrow[] = {{x - 4, y - 4.5f}, {x + 1, y}, {x - 4, y + 4.5f}};
  menu.painter().polygon(arrow, theme::theme_colors(ctx).text_muted);
  return r;
}

std::string_view format_category_name(std::uint8_t category) {
  static constexpr std::string_view NAMES[] = {"General", "Number",   "Currency", "Accounting", "Date",    "Time",
                                               "Percentage", "Fraction", "Scientific", "Text",     "Special", "Custom"};
  return category < std::size(NAMES) ? NAMES[category] : std::string_view();
}

}  // namespace quorvel::ui::widgets
