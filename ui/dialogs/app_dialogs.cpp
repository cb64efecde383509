// The program's own dialogs: its start and about boxes, zoom, macros, agents and the action journal.

#include "ui/dialogs/dialog_rows.hpp"

namespace quorvel::ui {

// Rows: name, title, open, draw, OK command.
std::vector<DialogRow> app_dialogs() {
  return {
      {"start", "Ombrisk", nullptr, nullptr, {}},
      {"about", "About Ombrisk", nullptr, nullptr, {}},
      {"zoom", "Zoom", nullptr, nullptr, {}},
      {"macros", "Macros", nullptr, nullptr, {}},
      {"agents", "Agent Control", nullptr, nullptr, {}},
      {"journal", "Action Journal", nullptr, nullptr, {}},
  };
}

}  // namespace quorvel::ui
