// The dialogs of formats: cell formats, row and column sizes and conditional formatting.

#include "ui/dialogs/dialog_rows.hpp"

namespace quorvel::ui {

// Rows: name, title, open, draw, OK command.
std::vector<DialogRow> format_dialogs() {
  return {
      {"formatCells", "Format Cells", nullptr, nullptr, {}},
      {"rowHeight", "Row Height", nullptr, nullptr, {}},
      {"columnWidth", "Column Width", nullptr, nullptr, {}},
      {"defaultWidth", "Standard Width", nullptr, nullptr, {}},
      {"cfQuick", "Conditional Formatting", nullptr, nullptr, {}},
      {"manageRules", "Conditional Formatting Rules Manager", nullptr, nullptr, {}},
  };
}

}  // namespace quorvel::ui
