/*
 * Takes engine error texts apart by their backquotes, for the UI to show or act on.
 */
#include "ui/error_display.hpp"

namespace quorvel::ui {

std::string error_display_text(std::string_view text) {
  const std::size_t at = text.find("`: ");
  return std::string(at == std::string_view::npos ? text : text.substr(at + 3));
}

std::optional<std::string_view> unknown_command_id(std::string_view text) {
  constexpr std::string_view head = "unknown command `";
  // The minimum length rules out an empty id, and the returned view points into the caller's text.
  if (!text.starts_with(head) || !text.ends_with('`') || text.size() <= head.size() + 1) return std::nullopt;
  const std::string_view id = text.substr(head.size(), text.size() - head.size() - 1);
  if (id.find('`') != std::string_view::npos) return std::nullopt;
  return id;
}

}  // namespace quorvel::ui
