#pragma once
// What the UI shows of an engine error text: the reason after the first "`: ", else the whole text.

#include <string>
#include <string_view>

namespace quorvel::ui {

std::string error_display_text(std::string_view text);

}  // namespace quorvel::ui
