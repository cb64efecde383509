#include "ui/widgets/draft_text.hpp"

#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"

namespace quorvel::ui::widgets {

std::optional<std::string> draft_text_edit(Area& area, Id id, std::string_view text, std::optional<float> width) {
  Context& ctx = area.ctx();
  const Id draft_id = id.with("draft");
  std::string draft = ctx.memory().get<std::string>(draft_id).value_or(std::string(text));
  const bool escape = ctx.input().key_pressed(platform::Key::Escape);

  const theme::ThemeColors c = theme::theme_colors(ctx);
  platform::TextFieldOptions options;
  options.family = ui_family(ctx);
  options.px = 13;
  options.text = c.text;
  options.background = c.input_bg;
  options.border = c.input_border;
  options.focus_border = c.accent;
  const Rect rect = area.allocate({width.value_or(DEFAULT_TEXT_FIELD_WIDTH), 24});
  const platform::TextFieldResponse r = platform::text_field(ctx, id, rect, draft, options);

  if (r.lost_focus) {
    ctx.memory().remove(draft_id);
    if (escape) return std::nullopt;
    return draft;
  }
  if (r.has_focus && ctx.input().has_focus()) {
    ctx.memory().set(draft_id, std::move(draft));
    return std::nullopt;
  }
  ctx.memory().remove(draft_id);
  return std::nullopt;
}

}  // namespace quorvel::ui::widgets
