/*
 * Builds text boxes by filling the platform field's options from the current theme, then reserving
 * space in the area's layout and handing the field over to be drawn.
 */
#include "ui/widgets/text_box.hpp"

#include <algorithm>

#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"

namespace quorvel::ui::widgets {

platform::TextFieldOptions text_box_options(Context& ctx) {
  const theme::ThemeColors c = theme::theme_colors(ctx);
  platform::TextFieldOptions o;
  o.family = ui_family(ctx);
  o.px = 13;
  o.text = c.text;
  o.hint_color = c.text_muted;
  o.background = c.input_bg;
  o.border = c.input_border;
  o.focus_border = c.accent;
  o.selection = Color::rgba(c.accent.r, c.accent.g, c.accent.b, 0x60);
  return o;
}

platform::TextFieldResponse text_box(Area& area, Id id, std::string& text, float width, int rows, std::string_view hint) {
  platform::TextFieldOptions o = text_box_options(area.ctx());
  o.rows = rows;
  o.hint = hint;
  // Three rows give 8 + 17 * 3 = 59; a single row takes the fixed height instead.
  const float height = rows > 1 ? 8 + 17 * float(rows) : TEXT_BOX_HEIGHT;
  // The 24 floor is applied last, so it wins over a narrower area.
  return platform::text_field(area.ctx(), id, area.allocate({std::max(24.0f, std::min(width, area.available_width())), height}), text, o);
}

}  // namespace quorvel::ui::widgets
