// The dialogs of data: sorting, subtotals, validation and what-if analysis.

#include "ui/dialogs/dialog_rows.hpp"
#include "ui/dialogs/solver_dialogs.hpp"
#include "ui/dialogs/toolpak_dialogs.hpp"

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
      {"solver", "Solver Parameters", nullptr, build_solver, draw_solver, "data.solver"},
      {"solverResults", "Solver Results", nullptr, build_solver_results, solver_results_body, {}},
      {"forecastSheet", "Create Forecast Worksheet", nullptr, nullptr, nullptr, "data.forecastSheet"},
      {"analysisToolPak", "Data Analysis", nullptr, build_analysis_tool_pak, draw_analysis_tool_pak,
       "data.analysisToolPak"},
      {"pivotCalculatedField", "Insert Calculated Field", nullptr, nullptr, nullptr, "pivot.calculatedField"},
  };
}

}  // namespace quorvel::ui
