#pragma once
// The commands the window answers itself, one row each in the manner of the engine's catalogue:
// the dialog and File view requests, the notice and message box, the ribbon, the theme, the
// interface size and language. The command road looks a command up here before it goes to the
// engine; `engine.commands` lists the rows marked `listed` after the catalogue.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "engine/json.hpp"

namespace quorvel::ui {

class UiApp;

using engine::Json;
using Outcome = core::Result<Json, std::string>;

// Runs the command on the window's state with the parameters as sent (any JSON value).
using UiCommandHandler = Outcome (*)(UiApp&, const Json&);

struct UiCommandSpec {
  std::optional<std::string_view> shortcut;  // display text only
  std::string_view id;
  std::string_view label;
  std::string_view params;  // documentation of the parameters and the result
  UiCommandHandler handler = nullptr;
  bool listed = true;  // shown by `engine.commands`
  std::string_view keys;  // the chords that run it with {}, as `CommandSpec::keys` writes them
};

// Every UI-only command, in listing order.
std::span<const UiCommandSpec> ui_command_rows();
// The row whose id equals `id`, else null.
const UiCommandSpec* find_ui_command(std::string_view id);

// Printing from the UI: only its first step is built, which asks the engine for the print PDF.
Outcome print_workbook(UiApp& app, Json params);

}  // namespace quorvel::ui
