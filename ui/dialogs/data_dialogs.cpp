// The dialogs of data: sorting, subtotals, validation and what-if analysis.

#include "ui/dialogs/dialog_rows.hpp"

namespace quorvel::ui {

// Rows: name, title, open, draw, OK command.
std::vector<DialogRow> data_dialogs() {
  return {
      {"sort", "Sort", nullptr, nullptr, {}},
      {"subtotal", "Subtotal", nullptr, nullptr, {}},
      {"textToColumns", "Convert Text to Columns", nullptr, nullptr, {}},
      {"removeDuplicates", "Remove Duplicates", nullptr, nullptr, {}},
      {"dataValidation", "Data Validation", nullptr, nullptr, {}},
      {"goalSeek", "Goal Seek", nullptr, nullptr, {}},
      {"solver", "Solver Parameters", nullptr, nullptr, {}},
      {"solverResults", "Solver Results", nullptr, nullptr, {}},
      {"forecastSheet", "Create Forecast Worksheet", nullptr, nullptr, {}},
      {"analysisToolPak", "Data Analysis", nullptr, nullptr, {}},
      {"pivotCalculatedField", "Insert Calculated Field", nullptr, nullptr, {}},
  };
}

}  // namespace quorvel::ui
