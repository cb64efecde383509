#pragma once
// The text boxes of dialogs: the toolkit's text field in the theme's colours and the UI font.

#include <string>

#include "ui/platform/text_field.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui::widgets {

inline constexpr float TEXT_BOX_HEIGHT = 24;

// The field options in the theme's colours, the UI font at 13 points.
platform::TextFieldOptions text_box_options(Context& ctx);
// A text box `width` wide (no wider than the area has room for) at the area's cursor, `rows` lines
// high (more than one: Enter is a line).
platform::TextFieldResponse text_box(Area& area, Id id, std::string& text, float width, int rows = 1,
                                     std::string_view hint = {});

}  // namespace quorvel::ui::widgets
