#pragma once
// A single-line text field that hands its edit over once, when it loses the focus without Escape.

#include <optional>
#include <string>
#include <string_view>

#include "ui/widgets/area.hpp"

namespace quorvel::ui::widgets {

inline constexpr float DEFAULT_TEXT_FIELD_WIDTH = 280;

// The draft lives in the context's memory under `id`.with("draft") while the field has the focus.
std::optional<std::string> draft_text_edit(Area& area, Id id, std::string_view text, std::optional<float> width = std::nullopt);

}  // namespace quorvel::ui::widgets
