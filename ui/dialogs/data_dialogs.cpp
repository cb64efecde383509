// The dialogs of data: sorting, subtotals, validation and what-if analysis.

#include "ui/dialogs/dialog_rows.hpp"

namespace quorvel::ui {

// Rows: name, title, open, build, draw, OK command.
std::vector<DialogRow> data_dialogs() {
  return {
      {"sort", "Sort", nullptr, nullptr, nullptr, {}},
      {"subtotal", "Subtotal", nullptr, nullptr, nullptr, "data.subtotal"},
      {"textToColumns", "Convert Text to Columns", nullptr, nullptr, nullptr, "data.textToColumns"},
      {"removeDuplicates", "Remove Duplicates", nullptr, nullptr, nullptr, "data.removeDuplicates"},
      {"dataValidation", "Data Validation", nullptr, nullptr, nullptr, "data.validation"},
      {"goalSeek", "Goal Seek", nullptr, nullptr, nullptr, {}},
      {"solver", "Solver Parameters", nullptr, nullptr, nullptr, "data.solver"},
      {"solverResults", "Solver Results", nullptr, nullptr, nullptr, {}},
      {"forecastSheet", "Create Forecast Worksheet", nullptr, nullptr, nullptr, "data.forecastSheet"},
      {"analysisToolPak", "Data Analysis", nullptr, nullptr, nullptr, "data.analysisToolPak"},
      {"pivotCalculatedField", "Insert Calculated Field", nullptr, nullptr, nullptr, "pivot.calculatedField"},
  };
}

}  // namespace quorvel::ui
