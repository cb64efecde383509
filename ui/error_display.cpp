#include "ui/error_display.hpp"

namespace quorvel::ui {

std::string error_display_text(std::string_view text) {
  const std::size_t at = text.find("`: ");
  return std::string(at == std::string_view::npos ? text : text.substr(at + 3));
}

}  // namespace quorvel::ui
