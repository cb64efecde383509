/*
 * Draws form controls anew in each frame: a control measures its text, takes a rectangle from the
 * area, asks the context what the input did to that rectangle and paints the result in the theme's
 * colours. Values stay with the caller; the context's memory holds just the scroll offset of a
 * list and whether a radio group had the focus, under ids derived from the caller's, so an id has
 * to stay the same from frame to frame. Radio and button groups give item k the id `id.with(k)`,
 * which is also how arrow_step finds the focused one. A scrolled list needs begin_scroll_rows
 * before its rows and end_scroll_rows after them, with the same count and row height.
 */
#include "ui/widgets/form_controls.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/icons/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::widgets {

using platform::Anchor;
using platform::CornerRadii;
using platform::Key;
using platform::SenseClick;
using platform::SenseDrag;
using platform::SenseFocus;
using platform::SenseHover;
using platform::SenseText;
using platform::Stroke;
using platform::StrokeAlign;

namespace {

constexpr Color FORM_WHITE = Color::rgb(0xFF, 0xFF, 0xFF);
// Check boxes, radios and selectables: the focus, not the keyboard click of buttons (SenseText keeps
// Enter for the dialog); Space presses them.
constexpr std::uint8_t TOGGLE_SENSES = SenseClick | SenseFocus | SenseText;

// The focus is tested first, so a control without it leaves the key in the queue for the one that
// has it.
bool space_pressed(Context& ctx, const Response& r) { return r.has_focus && ctx.input().consume_key(Key::Space); }

void focus_ring(Painter& p, const Response& r, const theme::ThemeColors& c, float radius = 3) {
  if (r.has_focus) p.rect_stroke(r.rect.expand(1), Stroke{1.5f, c.accent, StrokeAlign::Outside}, CornerRadii::same(radius));
}

}  // namespace

// An empty text still takes its place in the layout, at least px + 4 high, but paints nothing and
// adds no accessibility node.
Rect form_label(Area& area, std::string_view text, bool strong, float px) {
  Context& ctx = area.ctx();
  const platform::FamilyId family = ui_family(ctx, strong);
  const Vec2 size = text_size(ctx, text, family, px);
  const Rect r = area.allocate({size.x, std::max(size.y, px + 4)});
  if (!text.empty()) {
    area.painter().text({r.min.x, r.center().y}, Anchor::LeftCenter, text, family, px, theme::theme_colors(ctx).text);
    ctx.accessible(area.next_id(), "label", text, false, r);
  }
  return r;
}

// A width of zero or less means all the room the area has left. The place taken is no wider than
// the laid-out text, so a short text does not claim the whole wrapping width.
Rect wrapped_label(Area& area, std::string_view text, float px, bool muted, float width, bool strong) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const float w = width > 0 ? width : area.available_width();
  const auto galley = ctx.text().layout_text(text, ui_family(ctx, strong), px, muted ? c.text_muted : c.text, w);
  const Rect r = area.allocate({std::min(w, galley->size.x), galley->size.y});
  area.painter().galley(r.min, Anchor::LeftTop, galley);
  ctx.accessible(area.next_id(), "label", text, false, r);
  return r;
}

Response push_button(Area& area, Id id, std::string_view caption, ButtonLook look, float min_width) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const platform::FamilyId family = ui_family(ctx);
  const float w = std::max(min_width, text_size(ctx, caption, family, LABEL_PX).x + 24);
  const Rect rect = area.allocate({w, CONTROL_HEIGHT});
  const bool enabled = look != ButtonLook::Disabled;
  // A disabled button still senses hovering, but neither clicks nor focus.
  const Response r = ctx.interact(rect, id, enabled ? SenseClick | SenseFocus : platform::SenseHover);
  Painter p = area.painter();
  // The pressed look needs the pointer over the button as well, so it goes away when a held press
  // is dragged off.
  const bool down = enabled && held(ctx, r) && r.hovered;
  if (!enabled) {
    p.rect(rect, CornerRadii::same(4), c.window_bg, Stroke{1, c.text_faint, StrokeAlign::Inside});
    p.text(rect.center(), Anchor::Center, caption, family, LABEL_PX, c.text_faint);
  } else if (look == ButtonLook::Accent) {
    Color fill = c.accent;
    // Darkens each channel to 85 percent while pressed, cutting off the fraction: 200 becomes 170.
    if (down) fill = Color::rgb(std::uint8_t(fill.r * 0.85f), std::uint8_t(fill.g * 0.85f), std::uint8_t(fill.b * 0.85f));
    p.rect_filled(rect, fill, CornerRadii::same(4));
    p.text(rect.center(), Anchor::Center, caption, family, LABEL_PX, FORM_WHITE);
  } else {
    p.rect(rect, CornerRadii::same(4), down ? c.pressed_bg : r.hovered ? c.hover_bg : c.window_bg,
           Stroke{1, c.input_border, StrokeAlign::Inside});
    p.text(rect.center(), Anchor::Center, caption, family, LABEL_PX, c.text);
  }
  focus_ring(p, r, c, 4);
  ctx.accessible(id, "button", caption, r.has_focus, rect);
  return r;
}

Response drop_down_face(Area& area, Id id, std::string_view face, float width, bool enabled, float px) {
  Context& ctx = area.ctx();
  const theme::ThemeColors t = theme::theme_colors(ctx);
  const Rect rect = area.allocate({width, CONTROL_HEIGHT});
  Response r = ctx.interact(rect, id, enabled ? SenseClick | SenseFocus : SenseHover);
  // Callers read `clicked` without checking `enabled` themselves, so it is cleared here whatever
  // the response held.
  if (!enabled) r.clicked = false;
  Painter p = area.painter();
  p.rect(rect, CornerRadii::same(3), r.hovered && enabled ? t.hover_bg : t.input_bg,
         Stroke{1, ctx.has_focus(r.id) ? t.accent : t.input_border, StrokeAlign::Inside});
  // The last 22 points are kept for the arrow. At a width of 100 the text starts at 8 and is cut
  // at 78, and the arrow spans 80 to 92.
  p.with_clip(Rect{rect.min, {rect.max.x - 22, rect.max.y}})
      .text({rect.min.x + 8, rect.center().y}, Anchor::LeftCenter, face, ui_family(ctx), px, enabled ? t.text : t.text_faint);
  icons::paint_icon(p, Rect{{rect.max.x - 20, rect.center().y - 6}, {rect.max.x - 8, rect.center().y + 6}}, icons::IconKind::ChevronDown,
                    t.text_muted);
  ctx.accessible(r.id, "combo", face, false, rect);
  return r;
}

bool check_box(Area& area, Id id, std::string_view label, bool& value) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const platform::FamilyId family = ui_family(ctx);
  const Vec2 ts = text_size(ctx, label, family, LABEL_PX);
  const Rect rect = area.allocate({14 + 6 + ts.x, std::max(20.0f, ts.y)});
  const Response r = ctx.interact(rect, id, TOGGLE_SENSES);
  // A click and a Space in the same frame toggle once: after a click the key is not even looked
  // at.
  const bool toggled = r.clicked || space_pressed(ctx, r);
  // The value flips before the painting below, so the box already shows its new state in this
  // frame.
  if (toggled) value = !value;
  Painter p = area.painter();
  const Rect box = Rect::from_size({rect.min.x, rect.center().y - 7}, {14, 14});
  p.rect(box, CornerRadii::same(3), value ? c.accent : c.input_bg, Stroke{1, value ? c.accent : c.text_muted, StrokeAlign::Inside});
  if (value) {
    const Stroke tick{2, FORM_WHITE};
    p.line({box.min.x + 3, box.center().y}, {box.min.x + 6, box.max.y - 3.5f}, tick);
    p.line({box.min.x + 6, box.max.y - 3.5f}, {box.max.x - 3, box.min.y + 3.5f}, tick);
  }
  p.text({box.max.x + 6, rect.center().y}, Anchor::LeftCenter, label, family, LABEL_PX, c.text);
  focus_ring(p, r, c);
  ctx.accessible(id, "checkbox", label, value, rect);
  return toggled;
}

// Only reports the choice and paints `selected` as it was passed in; the dot moves once the caller
// passes the new state.
bool radio_button(Area& area, Id id, std::string_view label, bool selected) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const platform::FamilyId family = ui_family(ctx);
  const Vec2 ts = text_size(ctx, label, family, LABEL_PX);
  const Rect rect = area.allocate({14 + 6 + ts.x, std::max(20.0f, ts.y)});
  const Response r = ctx.interact(rect, id, TOGGLE_SENSES);
  const bool chosen = r.clicked || space_pressed(ctx, r);
  Painter p = area.painter();
  const Vec2 centre{rect.min.x + 7, rect.center().y};
  p.circle(centre, 7, c.input_bg, Stroke{1, selected ? c.accent : c.text_muted});
  if (selected) p.circle(centre, 3.5f, c.accent);
  p.text({rect.min.x + 20, rect.center().y}, Anchor::LeftCenter, label, family, LABEL_PX, c.text);
  focus_ring(p, r, c);
  ctx.accessible(id, "radio", label, selected, rect);
  return chosen;
}

// Looks for the focused member and moves the focus at most one place. With a count of 0 the loop
// never runs, so `count - 1` cannot wrap around.
std::optional<std::size_t> arrow_step(Context& ctx, Id group, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    if (!ctx.has_focus(group.with(k))) continue;
    platform::InputQueue& in = ctx.input();
    std::optional<std::size_t> to;
    if (in.consume_key(Key::ArrowDown) || in.consume_key(Key::ArrowRight)) to = std::min(k + 1, count - 1);
    else if (in.consume_key(Key::ArrowUp) || in.consume_key(Key::ArrowLeft)) to = k > 0 ? k - 1 : 0;
    // At either end the arrow is consumed but nothing is reported: Down on index 2 of 3 gives
    // min(3, 2) = 2, the same place.
    if (!to || *to == k) return std::nullopt;
    ctx.request_focus(group.with(*to));
    return to;
  }
  return std::nullopt;
}

std::optional<std::size_t> radio_choices(Area& area, Id id, std::span<const std::string_view> labels, std::size_t selected) {
  Context& ctx = area.ctx();
  // Reached from the keyboard, a group gives the keyboard to its chosen button; the arrows choose.
  // (Tab from within the group walks on through it.)
  bool& held = ctx.memory().get_or<bool>(id.with("held"), false);
  // `held` still tells whether the group had the focus at the end of its last frame. Only an
  // arrival from outside is sent on to the selected button; without that test Tab could not move
  // from the selected button to the others. A `selected` past the end sends the focus nowhere.
  if (selected < labels.size() && !held)
    for (std::size_t k = 0; k < labels.size(); ++k)
      if (k != selected && ctx.take_keyboard_arrival(id.with(k))) ctx.request_focus(id.with(selected));
  // Runs before the buttons are drawn, so that the one the arrow reached is painted as selected in
  // this same frame.
  const std::optional<std::size_t> stepped = arrow_step(ctx, id, labels.size());
  if (stepped) selected = *stepped;
  const platform::FamilyId family = ui_family(ctx);
  std::optional<std::size_t> chosen;
  std::size_t i = 0;
  while (i < labels.size()) {
    // As many as fit on this row (at least one).
    const float room = area.available_width();
    float used = 0;
    std::size_t end = i;
    while (end < labels.size()) {
      // Has to match what is drawn: 20 is the circle and gap radio_button puts before its label,
      // and 14 the spacing given to control_row below. With room for 200 and labels of 60, 40 and
      // 50, the first two use 80 + 74 = 154; the third would need 84 more and starts a new row.
      const float w = 20 + text_size(ctx, labels[end], family, LABEL_PX).x + (end > i ? 14.0f : 0.0f);
      // The first item of a row is taken even when it is too wide, otherwise `end` would stay at
      // `i` and the outer loop would never finish.
      if (end > i && used + w > room) break;
      used += w;
      ++end;
    }
    // control_row calls the lambda before it returns, so capturing `i` and `end` by reference is
    // sound although both change afterwards.
    control_row(area, 22, [&](Area& row) {
      for (std::size_t k = i; k < end; ++k)
        if (radio_button(row, id.with(k), labels[k], k == selected)) chosen = k;
    }, 14);
    i = end;
  }
  bool inside = false;
  for (std::size_t k = 0; k < labels.size() && !inside; ++k) inside = ctx.has_focus(id.with(k));
  // Stored after the drawing, so a focus that moved during this frame counts when the next one
  // tests `held`.
  ctx.memory().get_or<bool>(id.with("held"), false) = inside;
  // An arrow step wins over a click made in the same frame.
  return stepped ? stepped : chosen;
}

std::optional<std::size_t> button_choices(Area& area, Id id, std::span<const std::string_view> captions) {
  Context& ctx = area.ctx();
  const platform::FamilyId family = ui_family(ctx);
  constexpr float GAP = 4;
  std::optional<std::size_t> chosen;
  std::size_t i = 0;
  while (i < captions.size()) {
    const float room = area.available_width();
    float used = 0;
    std::size_t end = i;
    while (end < captions.size()) {
      // The 24 repeats the padding push_button adds to its caption; if the two differ, rows break
      // in the wrong place.
      const float w = text_size(ctx, captions[end], family, LABEL_PX).x + 24 + (end > i ? GAP : 0.0f);
      if (end > i && used + w > room) break;
      used += w;
      ++end;
    }
    control_row(area, CONTROL_HEIGHT, [&](Area& row) {
      for (std::size_t k = i; k < end; ++k)
        if (push_button(row, id.with(k), captions[k]).clicked) chosen = k;
    }, GAP);
    i = end;
  }
  return chosen;
}

bool selectable(Area& area, Id id, std::string_view text, bool selected, Vec2 min_size, std::string_view tooltip) {
  return selectable_response(area, id, text, selected, min_size, tooltip).clicked;
}

// Enter counts as a click only inside an open menu; elsewhere it stays in the queue for the
// dialog. The rectangle leaves 6 on each side of the text and is at least 20 high, whatever
// `min_size` asks for.
Response selectable_response(Area& area, Id id, std::string_view text, bool selected, Vec2 min_size, std::string_view tooltip) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const platform::FamilyId family = ui_family(ctx);
  const Vec2 ts = text_size(ctx, text, family, LABEL_PX);
  const Rect rect = area.allocate({std::max(min_size.x, ts.x + 12), std::max({min_size.y, ts.y + 4, 20.0f})});
  const Response r = ctx.interact(rect, id, TOGGLE_SENSES);
  // In a drop-down list the arrows walk the rows and Enter picks the one they reached.
  const bool chosen = r.clicked || space_pressed(ctx, r) || (r.has_focus && inside_menu(ctx) && ctx.input().consume_key(Key::Enter));
  Painter p = area.painter();
  if (selected) p.rect_filled(rect, c.accent_soft, CornerRadii::same(3));
  else if (r.hovered) p.rect_filled(rect, c.hover_bg, CornerRadii::same(3));
  p.text({rect.min.x + 6, rect.center().y}, Anchor::LeftCenter, text, family, LABEL_PX, selected ? c.accent_text : c.text);
  focus_ring(p, r, c);
  if (!tooltip.empty()) ctx.tooltip(r, tooltip, family, 12.5f);
  ctx.accessible(id, "selectable", text, selected, rect);
  // Only `clicked` is replaced, by the pointer or keyboard choice; the other fields go out as the
  // context gave them.
  Response out = r;
  out.clicked = chosen;
  return out;
}

// Only the track takes input; the text at its right is drawn but does not respond.
bool int_slider(Area& area, Id id, std::string_view text, int& value, int lo, int hi, float width) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const platform::FamilyId family = ui_family(ctx);
  const Vec2 ts = text_size(ctx, text, family, LABEL_PX);
  const Rect rect = area.allocate({width + 8 + ts.x, 22});
  const Rect track{rect.min, {rect.min.x + width, rect.max.y}};
  const Response r = ctx.interact(track, id, SenseClick | SenseDrag | SenseFocus | SenseText);
  const int before = value;
  // An empty or reversed range becomes lo..lo + 1, so that the knob position below never divides
  // by zero.
  if (hi <= lo) hi = lo + 1;
  if ((r.pressed || r.dragged) && ctx.input().pointer_pos()) {
    // The knob's centre travels between 6 points inside each end. On a track 220 wide the pointer
    // at 110 gives 104 / 208 = 0.5, which is 5 in a range of 0 to 10. A pointer dragged past an
    // end is clamped to it, and the 1.0 keeps the divisor positive on a very narrow track.
    const float t = std::clamp((ctx.input().pointer_pos()->x - track.min.x - 6) / std::max(1.0f, track.width() - 12), 0.0f, 1.0f);
    value = lo + int(std::lround(t * float(hi - lo)));
  }
  if (r.has_focus) {
    if (ctx.input().consume_key(Key::ArrowLeft)) value = std::max(lo, value - 1);
    if (ctx.input().consume_key(Key::ArrowRight)) value = std::min(hi, value + 1);
  }
  // Only the knob uses the clamped value. A value the caller passes in outside the range is
  // printed as it is and not altered by the drawing.
  const int shown = std::clamp(value, lo, hi);
  Painter p = area.painter();
  p.rect(track, CornerRadii::same(3), c.input_bg, Stroke{1, c.input_border, StrokeAlign::Inside});
  const float x = track.min.x + 6 + (track.width() - 12) * float(shown - lo) / float(hi - lo);
  p.rect_filled({{x - 5, track.min.y + 2}, {x + 5, track.max.y - 2}}, c.accent, CornerRadii::same(2));
  // Room enough for the longest 32-bit value, 11 characters with its sign, and the terminator.
  char number[16];
  std::snprintf(number, sizeof number, "%d", value);
  p.text(track.center(), Anchor::Center, number, family, 12, c.text);
  p.text({track.max.x + 8, rect.center().y}, Anchor::LeftCenter, text, family, LABEL_PX, c.text);
  focus_ring(p, r, c);
  ctx.accessible(id, "slider", text, false, track);
  // Compared with the value on entry, so a drag that stays on the same step reports no change.
  return value != before;
}

void separator(Area& area) {
  const Rect r = area.allocate({area.available_width(), 9});
  area.painter().line({r.min.x, r.center().y}, {r.max.x, r.center().y}, Stroke{1, theme::theme_colors(area.ctx()).separator});
}

std::optional<ScrollView> begin_scroll_rows(Area& area, Id id, float width, float max_height, std::size_t count,
                                            float row_height, std::size_t keep_in_view) {
  Context& ctx = area.ctx();
  // An empty list takes no place in the area and leaves its stored offset untouched.
  if (count == 0) return std::nullopt;
  const float content = float(count) * row_height;
  const float height = std::min(max_height, content);
  ScrollView view;
  view.box = area.allocate({width, height});
  float& offset = ctx.memory().get_or<float>(id.with("offset"), 0.0f);
  const Response r = ctx.interact(view.box, id, SenseHover);
  if (r.hovered) offset -= ctx.input().scroll_delta().y;
  // Any index outside the list, such as the default SIZE_MAX, asks for nothing. Coming after the
  // wheel, this wins over it in each frame that names a row. The list moves just far enough: with
  // rows of 20 in a box of 100 at offset 0, row 7 ends at 160, so the offset becomes 60.
  if (keep_in_view < count) {
    const float top = float(keep_in_view) * row_height;
    if (top < offset) offset = top;
    if (top + row_height > offset + height) offset = top + row_height - height;
  }
  // Also brings the offset back when the list has become shorter since the last frame.
  offset = std::clamp(offset, 0.0f, std::max(0.0f, content - height));
  view.offset = offset;
  // Rounds down, so a row partly above the box is still drawn: at offset 50 with rows of 20 the
  // first is row 2, starting 10 above the top. `row_height` must be greater than zero.
  view.first = std::size_t(offset / row_height);
  return view;
}

void end_scroll_rows(Area& list, const ScrollView& view, std::size_t count, float row_height) {
  const float content = float(count) * row_height, height = view.box.height();
  // A list that fits needs no thumb, and returning here keeps the division by `content - height`
  // from being one by zero.
  if (content <= height) return;
  const theme::ThemeColors c = theme::theme_colors(list.ctx());
  // The thumb's share of the box is the box's share of the content: 100 of 400 gives 25. At the
  // last offset, 300, it starts at 75 and ends flush with the box; a thumb held at the minimum of
  // 16 still reaches both ends, because its travel is `height - h`.
  const float h = std::max(16.0f, height * height / content);
  const float y = view.box.min.y + (height - h) * (view.offset / (content - height));
  list.painter().rect_filled({{view.box.max.x - 4, y}, {view.box.max.x - 1, y + h}}, c.text_faint, CornerRadii::same(1.5f));
}

}  // namespace quorvel::ui::widgets
