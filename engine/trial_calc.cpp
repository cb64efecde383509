#include "engine/trial_calc.hpp"

#include "engine/open_workbook.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"

#include <cstring>

namespace quorvel::engine {

namespace {

// Whether the working copy's cell is a plain number with the input's bits (a number input only).
bool trial_holds_number(const model::Workbook& work, const TrialInput& input) {
  if (!input.value.is_number()) return false;
  const model::Cell* cell =
      model::get_cell(work.sheets[static_cast<std::size_t>(input.cell.sheet)]->cells, input.cell.row, input.cell.col);
  if (cell == nullptr || cell->formula || !cell->value.is_number()) return false;
  const double a = cell->value.as_number(), b = input.value.as_number();
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

TrialCalc begin_trial_calc(const OpenWorkbook& book) {
  TrialCalc trial{book.calc, snapshot_workbook(*book.model)};
  trial.base.calc.mode = model::CalcMode::Automatic;
  // The trials change the same cells again and again: their closure is found once.
  trial.calc.kept_closure.enable();
  return trial;
}

std::vector<core::Value> trial_evaluate(TrialCalc& trial, const std::vector<TrialInput>& inputs,
                                        const std::vector<calc::CellKey>& results) {
  if (!trial.work) trial.work = snapshot_workbook(trial.base);
  model::Workbook& work = *trial.work;
  // The working copy's plain cells change only where inputs go: the recalculation keeps the values of
  // rectangles of plain cells elsewhere for every evaluation, and drops those an input reaches.
  calc::ConstantReads& constant = trial.calc.constant_reads.enable();
  for (const TrialInput& input : inputs) constant.changing(input.cell.sheet, core::CellRef{input.cell.row, input.cell.col});
  std::vector<calc::CellKey> changed;
  changed.reserve(trial.last_inputs.size() + inputs.size());
  // The last evaluation's input cells hold the base's cells again; recalculating them with this
  // evaluation's inputs recomputes every formula the last one changed, from the base's values. A
  // cell this evaluation sets again in the same place of its list is left for that write: putting
  // the base's cell back first (for a blank one, taking it out of its row) would change nothing but
  // the time, which a solver's hundreds of variables a trial made the most of its run.
  for (std::size_t i = 0; i < trial.last_inputs.size(); ++i) {
    const calc::CellKey& key = trial.last_inputs[i];
    if (i < inputs.size() && inputs[i].cell == key) continue;
    const model::Sheet& was = *trial.base.sheets[static_cast<std::size_t>(key.sheet)];
    model::Sheet* sheet = model::sheet_mut(work, static_cast<std::size_t>(key.sheet));
    if (const model::Cell* cell = model::get_cell(was.cells, key.row, key.col)) {
      model::store_set_cell(sheet->cells, key.row, key.col, *cell);
    } else {
      model::store_remove_cell(sheet->cells, key.row, key.col);
    }
    if (const model::SharedCellPicture* picture = was.cell_pictures.lookup(core::CellRef{key.row, key.col})) {
      sheet->cell_pictures.insert_or_assign(core::CellRef{key.row, key.col}, *picture);
    }
    changed.push_back(key);
  }
  std::vector<calc::CellKey> kept_inputs;
  kept_inputs.swap(trial.last_inputs);
  trial.last_inputs.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const TrialInput& input = inputs[i];
    if (input.cell.sheet >= work.sheets.size()) continue;
    // A cell the last evaluation set in the same place of its list still holds that value, and every
    // formula has been recalculated from it: when this evaluation gives it the very same value (a
    // solver's step moves a few of its hundreds of variables), writing it again and recalculating
    // its dependents would change nothing. Compared bit for bit, so 0 and -0 stay apart.
    if (i < kept_inputs.size() && kept_inputs[i] == input.cell && trial_holds_number(work, input)) {
      trial.last_inputs.push_back(input.cell);
      continue;
    }
    model::Sheet* sheet = model::sheet_mut(work, static_cast<std::size_t>(input.cell.sheet));
    if (sheet == nullptr) continue;
    model::Cell cell;
    cell.value = input.value;
    cell.style = model::effective_style_id(*sheet, input.cell.row, input.cell.col);
    model::set_cell(*sheet, input.cell.row, input.cell.col, std::move(cell));
    changed.push_back(input.cell);
    trial.last_inputs.push_back(input.cell);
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
