#include "ui/widgets/drag_number.hpp"

#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/text_box.hpp"

namespace quorvel::ui::widgets {

using platform::Anchor;
using platform::CornerRadii;
using platform::SenseClick;
using platform::SenseDrag;
using platform::SenseFocus;
using platform::SenseText;
using platform::Stroke;
using platform::StrokeAlign;

namespace {

struct DragNumberState {
  bool editing = false;
  bool dragged = false;     // the pointer dragged it since it took the focus
  std::uint64_t since = 0;  // the frame the typing began
  std::string text;
};

// The typed text as a number: surrounding blanks allowed, nothing else after it.
std::optional<double> read_number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  // strtod reads what overflows as infinity (stored as null by the forms).
  const std::string copy(text);
  char* end = nullptr;
  const double v = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return v;
}

}  // namespace

void format_drag_number(double value, char* out, std::size_t size) {
  if (!std::isfinite(value)) {
    std::snprintf(out, size, "%s", std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf");
    return;
  }
  std::snprintf(out, size, "%.3f", value);
  if (std::strchr(out, '.')) {
    std::size_t n = std::strlen(out);
    while (n > 0 && out[n - 1] == '0') out[--n] = 0;
    if (n > 0 && out[n - 1] == '.') out[--n] = 0;
  }
  if (std::strcmp(out, "-0") == 0) std::snprintf(out, size, "0");
}

bool drag_number(Area& area, Id id, double& value, float width, double per_point) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  DragNumberState& st = ctx.memory().get_or<DragNumberState>(id.with("drag_number"), {});
  const Rect rect = area.allocate({width, TEXT_BOX_HEIGHT});
  const Id edit = id.with("edit");
  bool changed = false;
  if (st.editing) {
    const platform::TextFieldResponse r = platform::text_field(ctx, edit, rect, st.text, text_box_options(ctx));
    if (r.changed)
      if (const std::optional<double> v = read_number(st.text)) {
        value = *v;
        changed = true;
      }
    // Typing ends when the focus goes elsewhere (once it has arrived).
    if (!r.has_focus && ctx.frame_number() > st.since + 1) st.editing = false;
    return changed;
  }
  const platform::Response r = ctx.interact(rect, id, SenseClick | SenseDrag | SenseFocus | SenseText | platform::SenseTyping);
  if (r.dragged && r.drag_delta.x != 0) {
    value += double(r.drag_delta.x) * per_point;
    changed = true;
  }
  if (r.dragged) st.dragged = true;
  if (!r.has_focus) st.dragged = false;
  char number[32];
  format_drag_number(value, number, sizeof number);
  // A click, or the focus reached by the keyboard, opens it for typing; a drag does not.
  const bool keyboard_focus = r.has_focus && !st.dragged && !r.pressed && !widgets::held(ctx, r);
  if ((r.clicked && !st.dragged) || keyboard_focus) {
    st.editing = true;
    st.since = ctx.frame_number();
    st.text = number;
    ctx.request_focus(edit);
    platform::set_text_field_caret(ctx, edit, st.text.size(), 0);
    // The box takes the keys from the next frame on: what was typed in this one waits for it.
    (void)ctx.take_keyboard_arrival(id);
    ctx.defer_input_from(0);
    ctx.request_repaint();
  }
  Painter p = area.painter();
  p.rect(rect, CornerRadii::same(2), r.hovered ? c.hover_bg : c.input_bg,
         Stroke{1, r.has_focus ? c.accent : c.input_border, StrokeAlign::Inside});
  p.text(rect.center(), Anchor::Center, number, ui_family(ctx), 13, c.text);
  if (r.hovered || r.dragged) ctx.set_cursor(platform::CursorKind::ResizeHorizontal);
  ctx.accessible(id, "number", number, r.has_focus, rect);
  return changed;
}

}  // namespace quorvel::ui::widgets
