#include "ui/widgets/messages.hpp"

#include <algorithm>

#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"

namespace quorvel::ui::widgets {

using platform::Anchor;
using platform::CornerRadii;
using platform::Key;
using platform::SenseClick;
using platform::SenseFocus;
using platform::SenseHover;
using platform::Stroke;
using platform::StrokeAlign;

namespace {

constexpr float BOX_WIDTH = 380;
constexpr float FRAME_MARGIN = 12;
constexpr Color BADGE_AMBER = Color::rgb(0xF2, 0xC3, 0x2E);
constexpr Color WHITE = Color::rgb(0xFF, 0xFF, 0xFF);

// A pop-up frame: shadow, fill and a 1-point outline, corner radius of menus.
void popup_frame(Context& ctx, Painter& p, Rect r, const theme::ThemeColors& c) {
  Painter shadow = ctx.unclipped_painter();
  theme::paint_shadow(shadow, r, 8, theme::Shadow{{0, 4}, 16, 0, c.shadow});
  p.rect(r, CornerRadii::same(8), c.window_bg, Stroke{1, c.border, StrokeAlign::Inside});
}

std::string_view visible_part(std::string_view text) {
  constexpr std::size_t LIMIT = 16384;
  if (text.size() <= LIMIT) return text;
  std::size_t cut = LIMIT;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // a character boundary
  return text.substr(0, cut);
}

bool key_press(Context& ctx, Key key) {
  const platform::InputQueue& in = ctx.input();
  for (std::size_t i = 0; i < in.size(); ++i) {
    const platform::InputEvent& e = in[i];
    // A press a widget already took (the Enter that committed an entry whose refusal this box
    // shows) does not close the box in the same frame.
    if (e.kind == platform::EventKind::Key && e.pressed && e.key == key && !in.taken(i)) return true;
  }
  return false;
}

// The height the body of box `id` reported last frame.
float body_height(Context& ctx, Id id) { return ctx.memory().get<float>(id.with("body_height")).value_or(60); }

// The frame of a box in the middle of the screen, as tall as its body; a body taller than the
// screen is clipped.
Rect box_frame(Context& ctx, float body_h) {
  const Rect screen = ctx.screen_rect();
  const Vec2 size{BOX_WIDTH + 2 * FRAME_MARGIN, std::min(body_h + 2 * FRAME_MARGIN, std::max(80.0f, screen.height() - 40))};
  return Rect::from_size({screen.center().x - size.x / 2, std::max(screen.min.y + 20, screen.center().y - size.y / 2)}, size);
}

}  // namespace

float message_box_body(Area& area, std::string_view title, std::string_view message, bool& close) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  Painter p = area.painter();
  const Rect box = area.rect();
  // Badge row: the 36 x 36 badge, then the text column (title above the wrapped message).
  const Rect badge = Rect::from_size(box.min, {36, 36});
  p.circle(badge.center(), 16, BADGE_AMBER);
  p.text(badge.center(), Anchor::Center, "!", ui_family(ctx, true), 20, WHITE);
  const float text_x = badge.max.x + 8;
  const float text_w = box.max.x - text_x;
  // No screen shows more than the first few thousand characters of a message, so a very long one is
  // laid out only that far.
  const auto title_g = ctx.text().layout_text(visible_part(title), ui_family(ctx, true), 13, c.text, text_w);
  const auto body_g = ctx.text().layout_text(visible_part(message), ui_family(ctx), 13, c.text, text_w);
  const float column_h = title_g->size.y + 4 + body_g->size.y;
  const float row_h = std::max(36.0f, column_h);
  // Taller than the box may be: the text is cut above the OK row, which stays in view.
  const float row_room = std::max(36.0f, std::min(row_h, box.height() - 32));
  const float column_top = box.min.y + std::max(0.0f, (row_h - column_h) / 2);
  Painter text_p = p.with_clip({box.min, {box.max.x, box.min.y + row_room}});
  text_p.galley({text_x, column_top}, Anchor::LeftTop, title_g);
  text_p.galley({text_x, column_top + title_g->size.y + 4}, Anchor::LeftTop, body_g);
  // 8 points, then the OK row laid out right to left.
  const float ok_top = box.min.y + row_room + 8;
  const std::string_view ok_label = "  OK  ";
  const Vec2 ok_text = text_size(ctx, ok_label, ui_family(ctx), 13);
  const Rect ok{{box.max.x - ok_text.x - 12, ok_top}, {box.max.x, ok_top + 24}};
  const Response r = ctx.interact(ok, area.id().with("ok"), SenseClick | SenseFocus);
  p.rect(ok, CornerRadii::same(4), r.hovered ? c.hover_bg : c.window_bg, Stroke{1, c.input_border, StrokeAlign::Inside});
  p.text(ok.center(), Anchor::Center, ok_label, ui_family(ctx), 13, c.text);
  ctx.accessible(r.id, "button", "OK", false, ok);
  if (r.clicked) close = true;
  return row_h + 8 + 24;  // the height the whole body wants
}

void show_message_box(Context& ctx, std::optional<MessageBox>& slot) {
  const Id id = Id::fixed("message_box");
  // The widget that had the keyboard when the box came up gets it back when the box goes: the cell
  // editor whose entry the box refused reads Escape again.
  const Id before = id.with("focus_before");
  if (!slot) {
    ctx.memory().remove(before);
    return;
  }
  if (!ctx.memory().find<Id>(before)) ctx.memory().set<Id>(before, ctx.focused().value_or(Id()));
  const std::string title = slot->title, text = slot->text;
  bool close = key_press(ctx, Key::Enter) || key_press(ctx, Key::Escape);
  const float body_h = body_height(ctx, id);
  const Rect frame = box_frame(ctx, body_h);
  ctx.begin_modal(id, frame);
  Painter p = ctx.painter();
  popup_frame(ctx, p, frame, theme::theme_colors(ctx));
  const Rect content{{frame.min.x + FRAME_MARGIN, frame.min.y + FRAME_MARGIN}, {frame.max.x - FRAME_MARGIN, frame.max.y - FRAME_MARGIN}};
  // Lay the body out from the content's top; when it is taller than the frame the OK row stays in
  // view at the frame's bottom.
  Area area(ctx, id, content, Flow::TopDown);
  area.set_clip(content);
  bool ok = false;
  const float used = message_box_body(area, title, text, ok);
  ctx.memory().set(id.with("body_height"), used);
  ctx.accessible(id, "message_box", text, false, frame);
  ctx.end_modal();
  if (ok || close) {
    slot.reset();
    const Id back = ctx.memory().get<Id>(before).value_or(Id());
    ctx.memory().remove(before);
    if (back.valid()) ctx.request_focus(back);
  }
  if (body_h != used) ctx.request_repaint();
}

std::optional<std::size_t> show_question_box(Context& ctx, Id id, std::string_view title, std::string_view text,
                                             std::span<const std::string_view> buttons, std::size_t default_button,
                                             std::size_t cancel_button, bool blocked) {
  constexpr float BUTTON_H = 24, BUTTON_GAP = 8, BUTTON_PAD = 12, BUTTON_MIN = 72;
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const platform::FamilyId family = ui_family(ctx);
  const std::size_t count = buttons.size();
  std::optional<std::size_t> pressed;

  // A box that was not drawn in the last frame is appearing: its default button takes the focus.
  std::uint64_t& last_frame = ctx.memory().get_or<std::uint64_t>(id.with("last_frame"), 0);
  const bool appearing = last_frame + 1 != ctx.frame_number();
  last_frame = ctx.frame_number();
  std::optional<std::size_t> focused;
  for (std::size_t i = 0; i < count; ++i)
    if (ctx.has_focus(id.with(i))) focused = i;
  if (!blocked && count > 0) {
    platform::InputQueue& in = ctx.input();
    if (appearing && default_button < count) {
      ctx.request_focus(id.with(default_button));
      ctx.request_repaint();  // the focus shows from the next frame
    }
    if (in.consume_key(Key::Escape) && cancel_button < count) pressed = cancel_button;
    platform::Modifiers shift;
    shift.shift = true;
    const bool next = in.consume_key(Key::ArrowRight) || in.consume_key(Key::Tab);
    const bool back = in.consume_key(Key::ArrowLeft) || in.consume_key(Key::Tab, shift);
    if (next != back) {
      const std::size_t from = focused.value_or(default_button < count ? default_button : 0);
      ctx.request_focus(id.with(next ? (from + 1) % count : (from + count - 1) % count));
      ctx.request_repaint();
    }
  }

  const float body_h = body_height(ctx, id);
  const Rect frame = box_frame(ctx, body_h);
  ctx.begin_modal(id, frame);
  Painter p = ctx.painter();
  popup_frame(ctx, p, frame, c);
  const Rect box{{frame.min.x + FRAME_MARGIN, frame.min.y + FRAME_MARGIN}, {frame.max.x - FRAME_MARGIN, frame.max.y - FRAME_MARGIN}};
  p = p.with_clip(box);
  // The badge row, as in the message box: the badge, then the title above the wrapped question.
  const Rect badge = Rect::from_size(box.min, {36, 36});
  p.circle(badge.center(), 16, BADGE_AMBER);
  p.text(badge.center(), Anchor::Center, "?", ui_family(ctx, true), 20, WHITE);
  const float text_x = badge.max.x + 8, text_w = box.max.x - text_x;
  const auto title_g = ctx.text().layout_text(visible_part(title), ui_family(ctx, true), 13, c.text, text_w);
  const auto body_g = ctx.text().layout_text(visible_part(text), family, 13, c.text, text_w);
  const float column_h = title_g->size.y + 4 + body_g->size.y;
  const float row_h = std::max(36.0f, column_h);
  const float row_room = std::max(36.0f, std::min(row_h, box.height() - BUTTON_H - 8));
  const float column_top = box.min.y + std::max(0.0f, (row_h - column_h) / 2);
  Painter text_p = p.with_clip({box.min, {box.max.x, box.min.y + row_room}});
  text_p.galley({text_x, column_top}, Anchor::LeftTop, title_g);
  text_p.galley({text_x, column_top + title_g->size.y + 4}, Anchor::LeftTop, body_g);

  // The button row, 8 points below, ending at the box's right edge.
  const float top = box.min.y + row_room + 8;
  float row_w = 0;
  for (std::size_t i = 0; i < count; ++i)
    row_w += std::max(BUTTON_MIN, text_size(ctx, buttons[i], family, 13).x + 2 * BUTTON_PAD) + (i > 0 ? BUTTON_GAP : 0);
  float x = box.max.x - row_w;
  const std::uint8_t senses = blocked ? std::uint8_t(SenseHover) : std::uint8_t(SenseClick | SenseFocus);
  for (std::size_t i = 0; i < count; ++i) {
    const float w = std::max(BUTTON_MIN, text_size(ctx, buttons[i], family, 13).x + 2 * BUTTON_PAD);
    const Rect b{{x, top}, {x + w, top + BUTTON_H}};
    x += w + BUTTON_GAP;
    const Response r = ctx.interact(b, id.with(i), senses);
    const bool primary = i == default_button;
    const Color fill = r.hovered ? c.hover_bg : primary ? c.accent_soft : c.window_bg;
    const Stroke edge = r.has_focus ? Stroke{2, c.accent, StrokeAlign::Inside}
                                    : Stroke{1, primary ? c.accent : c.input_border, StrokeAlign::Inside};
    p.rect(b, CornerRadii::same(4), fill, edge);
    p.text(b.center(), Anchor::Center, buttons[i], family, 13, c.text);
    ctx.accessible(r.id, "button", buttons[i], r.has_focus, b);
    if (!blocked && r.clicked) pressed = i;
  }
  // Enter with the focus outside the row (a press on the dim let it go) takes the default button.
  if (!blocked && !pressed && !focused && default_button < count && ctx.input().consume_key(Key::Enter))
    pressed = default_button;
  const float used = row_h + 8 + BUTTON_H;  // the height the whole body wants
  ctx.memory().set(id.with("body_height"), used);
  ctx.accessible(id, "message_box", text, false, frame);
  ctx.end_modal();
  if (body_h != used) ctx.request_repaint();
  return pressed;
}

void show_toast(Context& ctx, std::optional<Toast>& slot, std::optional<Rect> cells_rect, double now_ms) {
  if (!slot) return;
  if (now_ms - slot->set_ms > TOAST_MS) {
    slot.reset();
    return;
  }
  if (!cells_rect) return;
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const float x = (cells_rect->min.x + cells_rect->max.x) / 2 - 160;
  const float y = cells_rect->max.y - 48;
  constexpr float WIDTH = 320, MARGIN = 8;
  const auto galley = ctx.text().layout_text(slot->text, ui_family(ctx), 13, c.text, WIDTH);
  const Rect frame = Rect::from_size({x, y}, {WIDTH + 2 * MARGIN, galley->size.y + 2 * MARGIN});
  const Id id = Id::fixed("toast");
  ctx.begin_area(id, frame, platform::Order::Tooltip);
  Painter p = ctx.painter();
  popup_frame(ctx, p, frame, c);
  p.galley({frame.min.x + MARGIN, frame.min.y + MARGIN}, Anchor::LeftTop, galley);
  ctx.accessible(id, "toast", slot->text, false, frame);
  ctx.end_area();
  ctx.request_repaint_after(200);
}

Area notice_bar_frame(Context& ctx, Id id, Rect rect, Color border) {
  ctx.painter().rect_stroke(rect, Stroke{1, border, StrokeAlign::Inside});
  Area row(ctx, id, rect, Flow::LeftToRight, 0);
  row.centre_cross = true;
  return row;
}

std::pair<float, NoticeClick> show_notice_bar(Context& ctx, Rect row, const std::optional<Notice>& notice) {
  if (!notice) return {0.0f, NoticeClick::None};
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const bool warning = notice->kind == Notice::Kind::Warning;
  const Color fill = warning ? c.warning_bg : c.info_bg;
  const Color accent = warning ? c.warning_border : c.info_border;
  const Rect bar{row.min, {row.max.x, row.min.y + NOTICE_BAR_HEIGHT}};
  const Id id = Id::fixed("notice_bar");
  ctx.painter().rect_filled(bar, fill);
  Area frame = notice_bar_frame(ctx, id, bar, accent);
  // Inner margin of 12 on the left and right.
  Area content = frame.child({{bar.min.x + 12, bar.min.y}, {bar.max.x - 12, bar.max.y}}, Flow::LeftToRight);
  content.centre_cross = true;
  Painter p = content.painter();
  const Rect icon = content.allocate({16, 16});
  icons::paint_icon(p, icon, warning ? IconKind::Lock : IconKind::Note, accent);
  content.space(6);
  const platform::FamilyId family = ui_family(ctx);
  const Vec2 ts = text_size(ctx, notice->text, family, 12.5f);
  const Rect text = content.allocate({std::min(ts.x, content.available_width()), ts.y});
  p.text({text.min.x, text.center().y}, Anchor::LeftCenter, notice->text, family, 12.5f, c.text);
  ctx.accessible(id, "notice_bar", notice->text, warning, bar);

  Area right = frame.child({{bar.min.x + 12, bar.min.y}, {bar.max.x - 12, bar.max.y}}, Flow::RightToLeft, 6);
  right.centre_cross = true;
  NoticeClick click = NoticeClick::None;
  if (icon_button(right, IconKind::Close, c.text_muted, "Dismiss", 20, 20).clicked) click = NoticeClick::Dismiss;
  if (notice->action) {
    const std::string& label = notice->action->first;
    const Vec2 ls = text_size(ctx, label, family, 12.5f);
    const Rect br = right.allocate({ls.x + 12, 22});
    const Response r = ctx.interact(br, id.with("action"), SenseClick | SenseFocus);
    Painter rp = right.painter();
    rp.rect(br, CornerRadii::same(4), r.hovered ? c.hover_bg : Color::transparent(), Stroke{1, c.input_border, StrokeAlign::Inside});
    rp.text(br.center(), Anchor::Center, label, family, 12.5f, c.text);
    ctx.accessible(r.id, "button", label, false, br);
    if (r.clicked) click = NoticeClick::Action;
  }
  return {NOTICE_BAR_HEIGHT, click};
}

}  // namespace quorvel::ui::widgets
