#pragma once
// A private calculation copy of an open workbook that answers "what would these cells show if those
// cells held these values?" without touching the workbook, its calculation state, its undo stack or
// the action log. Goal seek, data tables, the scenario summary and the Solver ask it.

#include <optional>
#include <vector>

#include "calc/cell_key.hpp"
#include "calc/recalc.hpp"
#include "core/value.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

struct OpenWorkbook;

// One trial input: the value placed in the cell (a formula there is replaced by it).
struct TrialInput {
  calc::CellKey cell;
  core::Value value;
};

struct TrialCalc {
  calc::CalcState calc;  // a deep copy of the open workbook's state, updated by every evaluation
  model::Workbook base;  // the model as it was, calculating automatically; never changed
  // The working copy the evaluations calculate in, made from the base by the first one, and the cells
  // the last evaluation put its inputs in: the next one puts the base's cells back there first, so that
  // it recalculates from the base model without copying the cells the last one wrote again.
  std::optional<model::Workbook> work{};
  std::vector<calc::CellKey> last_inputs{};
};

// Copies the book's calculation state and its current model (set to automatic calculation).
TrialCalc begin_trial_calc(const OpenWorkbook& book);
// The values the result cells show with the inputs in place, each evaluation starting from the base
// model. Inputs on a missing sheet are skipped, results on one read Empty; formula errors are values.
std::vector<core::Value> trial_evaluate(TrialCalc& trial, const std::vector<TrialInput>& inputs,
                                        const std::vector<calc::CellKey>& results);

}  // namespace quorvel::engine
