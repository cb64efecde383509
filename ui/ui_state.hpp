#pragma once
// The interface's own settings, kept in ui.json between runs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/language.hpp"

namespace quorvel::ui {

struct UiState {
  bool dark = false;
  bool system_theme = false;  // start-up turns it on before ui.json is read
  std::string ribbon_tab = "Home";
  bool ribbon_collapsed = false;
  bool formula_bar_expanded = false;
  bool status_bar = true;
  bool animations = true;
  bool autocomplete = true;
  std::vector<std::string> recent;  // newest first
  Language language = Language::English;
  std::uint16_t interface_scale = 100;  // percent, 75 to 200
  // The drop-down a key tip asked to open; never read from or written to a file.
  std::optional<std::string> ribbon_request;
  // A drop-down that a command asked to open outside a frame: the next frame's `ribbon_request`.
  std::optional<std::string> ribbon_request_next;

  friend bool operator==(const UiState&, const UiState&) = default;
};

}  // namespace quorvel::ui
