// The dialogs of editing: find, go to, paste, fill series, spelling and the command search.

#include "ui/dialogs/dialog_rows.hpp"

namespace quorvel::ui {

// Rows: name, title, open, draw, OK command.
std::vector<DialogRow> edit_dialogs() {
  return {
      {"find", "Find and Replace", nullptr, nullptr, {}},
      {"goTo", "Go To", nullptr, nullptr, {}},
      {"goToSpecial", "Go To Special", nullptr, nullptr, {}},
      {"pasteSpecial", "Paste Special", nullptr, nullptr, {}},
      {"insertPaste", "Insert Paste", nullptr, nullptr, {}},
      {"series", "Series", nullptr, nullptr, {}},
      {"spelling", "Spelling", nullptr, nullptr, {}},
      {"pickList", "Pick From List", nullptr, nullptr, {}},
      {"commandSearch", "Search Commands", nullptr, nullptr, {}},
  };
}

}  // namespace quorvel::ui
