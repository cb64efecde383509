// The analysis module's table: the Analysis ToolPak.

#include "engine/catalogue.hpp"
#include "engine/cmd/analysis/handlers.hpp"

namespace quorvel::engine {

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable, key chords.
std::vector<CommandSpec> analysis_commands() {
  // clang-format off
  return {
    {std::nullopt, "data.analysisToolPak", "Data Analysis\xE2\x80\xA6", {"Data", "Analysis"},
     "{tool: anovaSingle|correlation|covariance|descriptive|exponentialSmoothing|fTest|histogram|movingAverage|"
     "rankPercentile|regression|tTestPaired|tTestEqual|tTestUnequal (or the tool's label), output?: \"E1\" (top-left"
     " of the report; default a new sheet), newSheet?: name, outputTo?: range|newSheet (picks between the two),"
     " overwrite?: bool (else non-empty output cells are refused), labels?: bool (first row/column holds names),"
     " groupedBy?: columns|rows, \xE2\x80\xA6tool params} - range tools take `range`; descriptive: summary? (default"
     " true), confidence?: 95, kthLargest?, kthSmallest?; histogram: bins?: range (default evenly spaced), pareto?,"
     " cumulative?; regression: inputY, inputX, constantZero?, confidence?: 95, residuals?, standardizedResiduals?,"
     " normalProbability?; movingAverage: interval? (3), standardErrors?; exponentialSmoothing: damping? (0.3),"
     " standardErrors?; t-tests and fTest: range1, range2, alpha? (0.05), hypothesizedDifference? (0); anovaSingle:"
     " alpha?. Writes static values. No `tool` \xE2\x86\x92 {tools} (the menu opens the dialog).",
     requires_open_workbook, analysis::analysis_tool_pak_command, true, true, {}, IN_WORKBOOK},
  };
  // clang-format on
}

}  // namespace quorvel::engine
