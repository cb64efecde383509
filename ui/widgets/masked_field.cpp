/*
 * Adapts the shared text box options for password entry and runs the platform's text field.
 */
#include "ui/widgets/masked_field.hpp"

#include <algorithm>

#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/text_box.hpp"

namespace quorvel::ui::widgets {

platform::TextFieldResponse masked_field(Area& area, Id id, std::string& text, bool show, float width) {
  platform::TextFieldOptions o = text_box_options(area.ctx());
  o.masked = !show;
  // Set whatever `show` says, so revealing the characters changes the masking alone.
  o.secret = true;
  return platform::text_field(area.ctx(), id, area.allocate({std::max(24.0f, std::min(width, area.available_width())), TEXT_BOX_HEIGHT}), text, o);
}

}  // namespace quorvel::ui::widgets
