#pragma once
// A single-line password box: one bullet a character unless `show` is set, and its text never goes
// to the clipboard. The text is the caller's.

#include <string>

#include "ui/platform/text_field.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui::widgets {

platform::TextFieldResponse masked_field(Area& area, Id id, std::string& text, bool show, float width);

}  // namespace quorvel::ui::widgets
