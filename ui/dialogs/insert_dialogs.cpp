// The dialogs of inserted things: links, pictures, charts, sparklines, names and functions.

#include "ui/dialogs/dialog_rows.hpp"

namespace quorvel::ui {

// Rows: name, title, open, draw, OK command.
std::vector<DialogRow> insert_dialogs() {
  return {
      {"openLink", "Open Hyperlink", nullptr, nullptr, {}},
      {"insertLink", "Insert Hyperlink", nullptr, nullptr, {}},
      {"insertPicture", "Place Picture over Cells", nullptr, nullptr, {}},
      {"sparkline", "Create Sparklines", nullptr, nullptr, {}},
      {"recommendedCharts", "Insert Chart", nullptr, nullptr, {}},
      {"chartTitle", "Chart Title", nullptr, nullptr, {}},
      {"selectData", "Select Data Source", nullptr, nullptr, {}},
      {"defineName", "New Name", nullptr, nullptr, {}},
      {"nameManager", "Name Manager", nullptr, nullptr, {}},
      {"insertFunction", "Formula Builder", nullptr, nullptr, {}},
      {"evaluateFormula", "Evaluate Formula", nullptr, nullptr, {}},
      {"errorChecking", "Error Checking", nullptr, nullptr, {}},
  };
}

}  // namespace quorvel::ui
