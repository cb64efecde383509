#include "ui/widgets/draft_text.hpp"

#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"

namespace quorvel::ui::widgets {

std::optional<std::string> draft_text_edit(Area& area, Id id, std::string_view text, std::optional<float> width) {
  Context& ctx = area.ctx();
  const Id draft_id = id.with("draft");
  const std::string* stored = ctx.memory().find<std::string>(draft_id);
  // A draft is stored only while the field has the focus: its presence says the field had it.
  const bool had_focus = stored != nullptr;
  std::string draft = stored ? *stored : std::string(text);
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

  // Escape and Enter end the edit in this frame (the field lets go of the focus here, so the
  // Escape cannot be mistaken for a click elsewhere on the next frame).
  if (r.has_focus && (escape || r.submitted)) {
    ctx.surrender_focus(id);
    ctx.memory().remove(draft_id);
    if (escape) return std::nullopt;
    return draft;
  }
  // Focus taken by a click elsewhere or by Tab: seen in this frame or the next.
  if (r.lost_focus || (had_focus && !r.has_focus)) {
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
