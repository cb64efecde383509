#pragma once
// What the UI shows of an engine error text: the reason after the first "`: ", else the whole text.

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::ui {

std::string error_display_text(std::string_view text);

// The id of the engine's error for a command it does not have ("unknown command `id`", the whole
// text); none for any other text.
std::optional<std::string_view> unknown_command_id(std::string_view text);

}  // namespace quorvel::ui
