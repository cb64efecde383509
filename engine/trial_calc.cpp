#include "engine/trial_calc.hpp"

#include "engine/open_workbook.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

TrialCalc begin_trial_calc(const OpenWorkbook& book) {
  TrialCalc trial{book.calc, snapshot_workbook(*book.model)};
  trial.base.calc.mode = model::CalcMode::Automatic;
  return trial;
}

std::vector<core::Value> trial_evaluate(TrialCalc& trial, const std::vector<TrialInput>& inputs,
                                        const std::vector<calc::CellKey>& results) {
  model::Workbook work = snapshot_workbook(trial.base);
  std::vector<calc::CellKey> changed;
  changed.reserve(inputs.size());
  for (const TrialInput& input : inputs) {
    if (input.cell.sheet >= work.sheets.size()) continue;
    model::Sheet* sheet = model::sheet_mut(work, static_cast<std::size_t>(input.cell.sheet));
    if (sheet == nullptr) continue;
    model::Cell cell;
    cell.value = input.value;
    cell.style = model::effective_style_id(*sheet, input.cell.row, input.cell.col);
    model::set_cell(*sheet, input.cell.row, input.cell.col, std::move(cell));
    changed.push_back(input.cell);
  }
  calc::recalculate_changed(trial.calc, work, changed);
  std::vector<core::Value> out;
  out.reserve(results.size());
  for (const calc::CellKey& key : results) {
    if (key.sheet >= work.sheets.size()) {
      out.emplace_back();
      continue;
    }
    out.push_back(model::value_at(*work.sheets[static_cast<std::size_t>(key.sheet)], key.row, key.col));
  }
  return out;
}

}  // namespace quorvel::engine
