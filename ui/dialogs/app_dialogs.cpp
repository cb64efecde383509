// The program's own dialogs: its about box, zoom, macros, agents and the action journal.

#include "ui/dialogs/dialog_rows.hpp"
#include "ui/dialogs/about_dialogs.hpp"

namespace quorvel::ui {

// Rows: name, title, open, build, draw, OK command.
std::vector<DialogRow> app_dialogs() {
  return {
      {"about", "About Ombrisk", nullptr, build_about, draw_about, {}},
      {"zoom", "Zoom", nullptr, nullptr, nullptr, "view.zoom"},
      {"macros", "Macros", nullptr, nullptr, nullptr, {}},
      {"agents", "Agent Control", nullptr, nullptr, nullptr, {}},
      {"journal", "Action Journal", nullptr, nullptr, nullptr, {}},
  };
}

}  // namespace quorvel::ui
