// The dialogs of inserted things: links, pictures, charts, sparklines, names and functions.

#include "ui/dialogs/dialog_rows.hpp"

namespace quorvel::ui {

// Rows: name, title, open, build, draw, OK command.
std::vector<DialogRow> insert_dialogs() {
  return {
      {"openLink", "Open Hyperlink", nullptr, nullptr, nullptr, "link.open"},
      {"insertLink", "Insert Hyperlink", nullptr, nullptr, nullptr, "insert.link"},
      {"insertPicture", "Place Picture over Cells", nullptr, nullptr, nullptr, "insert.picture"},
      {"sparkline", "Create Sparklines", nullptr, nullptr, nullptr, "insert.sparkline"},
      {"recommendedCharts", "Insert Chart", nullptr, nullptr, nullptr, {}},
      {"chartTitle", "Chart Title", nullptr, nullptr, nullptr, "chart.set"},
      {"selectData", "Select Data Source", nullptr, nullptr, nullptr, {}},
      {"defineName", "New Name", nullptr, nullptr, nullptr, "formulas.defineName"},
      {"nameManager", "Name Manager", nullptr, nullptr, nullptr, {}},
      {"insertFunction", "Formula Builder", nullptr, nullptr, nullptr, {}},
      {"evaluateFormula", "Evaluate Formula", nullptr, nullptr, nullptr, {}},
      {"errorChecking", "Error Checking", nullptr, nullptr, nullptr, {}},
  };
}

}  // namespace quorvel::ui
