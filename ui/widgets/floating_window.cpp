#include "ui/widgets/floating_window.hpp"

#include <algorithm>
#include <optional>

#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"

namespace quorvel::ui::widgets {

using platform::Anchor;
using platform::CornerRadii;
using platform::SenseClick;
using platform::SenseDrag;
using platform::SenseFocus;
using platform::Stroke;
using platform::StrokeAlign;

namespace {

struct WindowRecord {
  float body_height = 80;
  Vec2 moved;  // a movable window's drag since it first appeared
  std::optional<Vec2> size;  // a resizable window's width and body height, once the user set them
  // Where the pointer pressed the title bar or the grip, and the place or size at that moment: a
  // drag follows the pointer from there, so no movement between frames is lost.
  Vec2 grab_pointer, grab_value;
  bool modal = true;
  bool close_clicked = false;
  float top = 0;                // where the window's top stays while it is open
  Rect frame;                   // where it is drawn in this frame
  std::uint64_t last_frame = 0;
};

}  // namespace

Area begin_floating_window(Context& ctx, Id id, std::string_view title, const FloatingWindowOptions& o) {
  WindowRecord& w = ctx.memory().get_or<WindowRecord>(id.with("window"), {});
  w.modal = o.modal;
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const Rect screen = ctx.screen_rect();
  const float width = o.resizable && w.size ? std::max(w.size->x, o.min_width) : o.width;
  const float body_h = o.resizable && w.size ? w.size->y : o.height.value_or(w.body_height);
  const float height = std::min(FLOATING_TITLE_HEIGHT + body_h + 2 * FLOATING_PADDING, std::max(80.0f, screen.height() - 8));
  // Centred when it appears (on the height it had when last shown); while it stays open its top
  // stays, so that a body that grows or shrinks moves nothing under the pointer.
  if (w.last_frame == 0 || w.last_frame + 1 != ctx.frame_number())
    w.top = o.position ? screen.min.y + o.position->y : screen.center().y - height / 2 + o.offset.y;
  w.last_frame = ctx.frame_number();
  Vec2 min{o.position ? screen.min.x + o.position->x : screen.center().x - width / 2 + o.offset.x, w.top};
  if (o.movable) min = {min.x + w.moved.x, min.y + w.moved.y};
  min.x = std::clamp(min.x, screen.min.x, std::max(screen.min.x, screen.max.x - width));
  min.y = std::clamp(min.y, screen.min.y, std::max(screen.min.y, screen.max.y - height));
  const Rect frame = Rect::from_size(min, {width, height});
  w.frame = frame;
  if (o.modal) ctx.begin_modal(id, frame);
  else ctx.begin_area(id, frame);
  Painter shadow = ctx.unclipped_painter();
  theme::paint_shadow(shadow, frame, 8, theme::Shadow{{0, 6}, 20, 0, c.shadow});
  Painter p = ctx.painter();
  p.rect(frame, CornerRadii::same(8), c.window_bg, Stroke{1, c.border, StrokeAlign::Inside});

  // The title bar: the title, and the close button at its right.
  const Rect bar{frame.min, {frame.max.x, frame.min.y + FLOATING_TITLE_HEIGHT}};
  const Rect close = Rect::from_size({bar.max.x - 8 - 24, bar.center().y - 12}, {24, 24});
  if (o.movable) {
    // The drag region stops short of the close button, so that its press stays the button's.
    const Rect handle{bar.min, {close.min.x - 4, bar.max.y}};
    const Response drag = ctx.interact(handle, id.with("title"), SenseDrag);
    const std::optional<Vec2> at = ctx.input().pointer_pos();
    if (drag.pressed && drag.interact_pos) {
      w.grab_pointer = *drag.interact_pos;  // where it pressed, though the pointer moved on in that frame
      w.grab_value = w.moved;
    }
    if (drag.dragged && at) w.moved = w.grab_value + (*at - w.grab_pointer);
  }
  if (o.resizable) {
    const Rect grip = Rect::from_size({frame.max.x - FLOATING_GRIP, frame.max.y - FLOATING_GRIP}, {FLOATING_GRIP, FLOATING_GRIP});
    const Response r = ctx.interact(grip, id.with("grip"), SenseDrag);
    const std::optional<Vec2> at = ctx.input().pointer_pos();
    if (r.pressed && r.interact_pos) {
      w.grab_pointer = *r.interact_pos;
      w.grab_value = Vec2{width, body_h};
    }
    if (r.dragged && at) {
      const Vec2 want = w.grab_value + (*at - w.grab_pointer);
      // Never narrower than its least width, nor shorter than a few lines, nor past the screen.
      w.size = Vec2{std::clamp(want.x, o.min_width, std::max(o.min_width, screen.max.x - frame.min.x)),
                    std::clamp(want.y, FLOATING_MIN_BODY,
                               std::max(FLOATING_MIN_BODY, screen.max.y - frame.min.y - FLOATING_TITLE_HEIGHT - 2 * FLOATING_PADDING))};
      ctx.request_repaint();
    }
    const Color mark = r.hovered || r.dragged ? c.text : c.text_muted;
    for (float k = 4; k <= 10; k += 3)
      p.line({grip.max.x - k - 2, grip.max.y - 2}, {grip.max.x - 2, grip.max.y - k - 2}, Stroke{1, mark});
  }
  p.text({bar.min.x + FLOATING_PADDING, bar.center().y}, Anchor::LeftCenter, title, ui_family(ctx, true), 14, c.text);
  const Response cr = ctx.interact(close, id.with("close"), SenseClick);
  if (cr.hovered) p.rect_filled(close, c.hover_bg, CornerRadii::same(4));
  icons::paint_icon(p, Rect::from_size({close.center().x - 7, close.center().y - 7}, {14, 14}), icons::IconKind::Close, c.text_muted);
  ctx.accessible(cr.id, "button", "Close", false, close);
  w.close_clicked = cr.clicked;
  p.line({bar.min.x, bar.max.y - 0.5f}, {bar.max.x, bar.max.y - 0.5f}, Stroke{1, c.border});
  ctx.accessible(id, "dialog", title, false, frame);

  const Rect body{{frame.min.x + FLOATING_PADDING, bar.max.y + FLOATING_PADDING},
                  {frame.max.x - FLOATING_PADDING, frame.max.y - FLOATING_PADDING}};
  Area area(ctx, id.with("body"), body, Flow::TopDown, 6);
  area.set_clip(body.expand(2));
  return area;
}

bool end_floating_window(Context& ctx, Id id, Area& body) {
  WindowRecord& w = ctx.memory().get_or<WindowRecord>(id.with("window"), {});
  const Rect used = body.used();
  const float h = used.width() <= 0 && used.height() <= 0 ? 0 : used.max.y - body.rect().min.y;
  // A press on a non-modal window's own ground, which none of its controls took, gives the window
  // the keyboard: what is typed next is not the grid's behind it.
  if (!w.modal) (void)ctx.interact(w.frame, id, SenseFocus);
  if (std::abs(h - w.body_height) > 0.5f) {
    w.body_height = h;
    ctx.request_repaint();  // the window takes its new height in the next frame
  }
  if (w.modal) ctx.end_modal();
  else ctx.end_area();
  return w.close_clicked;
}

void forget_floating_window(Context& ctx, Id id) {
  if (WindowRecord* w = ctx.memory().find_mut<WindowRecord>(id.with("window"))) w->last_frame = 0;
}

}  // namespace quorvel::ui::widgets
