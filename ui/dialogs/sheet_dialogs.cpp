// The dialogs of cells and sheets: inserting and deleting cells, sheets, and their protection.

#include "ui/dialogs/dialog_rows.hpp"

namespace quorvel::ui {

// Rows: name, title, open, draw, OK command.
std::vector<DialogRow> sheet_dialogs() {
  return {
      {"insertCells", "Insert", nullptr, nullptr, {}},
      {"deleteCells", "Delete", nullptr, nullptr, {}},
      {"moveSheet", "Move or Copy", nullptr, nullptr, {}},
      {"renameSheet", "Rename Sheet", nullptr, nullptr, {}},
      {"unhideSheet", "Unhide", nullptr, nullptr, {}},
      {"protectSheet", "Protect Sheet", nullptr, nullptr, {}},
      {"unprotectSheet", "Unprotect Sheet", nullptr, nullptr, {}},
      {"protectWorkbook", "Protect Structure and Windows", nullptr, nullptr, {}},
      {"unprotectWorkbook", "Unprotect Workbook", nullptr, nullptr, {}},
      {"allowEditRanges", "Allow Edit Ranges", nullptr, nullptr, {}},
  };
}

}  // namespace quorvel::ui
