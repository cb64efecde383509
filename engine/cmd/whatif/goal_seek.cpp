/*
 * Finds the number that, put into one cell, brings a formula cell to a wanted value, and writes it
 * to the workbook. The command checks both cells and the target, then hands the search an
 * objective that calculates a trial copy and returns the formula's distance from the target. The
 * search knows nothing of workbooks: it sees x and a residual, with NaN for no usable number. One
 * edit transaction then stores the best x, either by taking over the trial's sheets or by writing
 * the cell. Whether the trial can be taken over depends on its last evaluation, so that is decided
 * after the search and before the trial is released.
 */
#include "engine/cmd/whatif/goal_seek.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/typed_input.hpp"
#include "engine/cmd/whatif/handlers.hpp"
#include "engine/cmd/whatif/whatif_args.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/release_later.hpp"
#include "engine/value_json.hpp"
#include "engine/transaction.hpp"
#include "engine/trial_calc.hpp"
#include "model/cell_store.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

constexpr std::uint32_t GOAL_SEEK_ITERATION_CAP = 10'000;
constexpr double GOAL_SEEK_DEFAULT_TOLERANCE = 0.001;
constexpr double GOAL_SEEK_MIN_NORMAL = 2.2250738585072014e-308;
constexpr double GOAL_SEEK_EPSILON = 2.220446049250313e-16;

// Zero counts as non-negative, and so does NaN because the comparison fails, so callers test for a
// finite residual before they compare signs.
bool goal_seek_negative(double y) { return y < 0; }

}  // namespace

// Takes secant steps from two starting points until two neighbouring residuals differ in sign,
// then stays inside that bracket. For f(x) = 2x - 10 from 0, the residuals at 0 and 0.01 are -10
// and -9.98. The secant points to 5, but the step bound stops at 2.01; the next step reaches 5 and
// the search ends converged with 3 iterations.
GoalSeekOutcome goal_seek_search(double x0, const std::function<double(double)>& f, std::uint32_t max_iterations,
                                 double max_change) {
  const double tol = (std::isfinite(max_change) && max_change > 0) ? max_change : GOAL_SEEK_DEFAULT_TOLERANCE;
  const std::uint32_t cap = std::min(max_iterations, GOAL_SEEK_ITERATION_CAP);
  const auto within = [tol](double y) { return std::isfinite(y) && std::fabs(y) <= tol; };
  if (!std::isfinite(x0)) x0 = 0;
  const double y0 = f(x0);
  if (within(y0)) return GoalSeekOutcome{x0, y0, 0, true};
  // The second point lies 1% of the magnitude above the first, so 100 gives 101 and -200 gives
  // -198. Zero has no magnitude to scale and takes a fixed 0.01, as equal points would give the
  // secant no slope.
  const double x1 = x0 == 0 ? x0 + 0.01 : x0 + 0.01 * std::fabs(x0);
  const double y1 = f(x1);
  // The point with the smallest finite residual is kept apart from the search points, because a
  // later step can land further from the target than an earlier one.
  double best_x = x0, best_y = y0;
  if (std::isfinite(y1) && (!std::isfinite(y0) || std::fabs(y1) < std::fabs(y0))) best_x = x1, best_y = y1;
  std::uint32_t n = 1;
  // Captures by reference, so whichever exit is taken reports the best point and count of that
  // moment, and `converged` is judged on that best point.
  const auto finish = [&] { return GoalSeekOutcome{best_x, best_y, n, within(best_y)}; };
  if (max_iterations < 2) return finish();

  // The secant runs through the previous point (xp, yp) and the current one (xc, yc), which need
  // not be the ends of the bracket.
  double xp = x0, yp = y0, xc = x1, yc = y1;
  bool bracketed = false;
  double a = 0, fa = 0, b = 0, fb = 0;
  std::uint32_t stall = 0;
  for (;;) {
    if (within(yc)) return finish();
    // Residuals of -3 and 2, for example, put a root of a continuous function between their
    // inputs. From here on the search remains bracketed, and a and b hold the ends.
    if (!bracketed && std::isfinite(yp) && std::isfinite(yc) && goal_seek_negative(yp) != goal_seek_negative(yc)) {
      bracketed = true;
      a = xp, fa = yp, b = xc, fb = yc;
    }
    // NaN marks that no secant exists, for a non-finite residual or a flat line. It fails both
    // range comparisons below, which selects the midpoint inside a bracket and the wider step
    // outside one.
    double s = std::numeric_limits<double>::quiet_NaN();
    if (std::isfinite(yp) && std::isfinite(yc) && yc != yp) s = xc - (xc - xp) * yc / (yc - yp);
    double xn;
    if (bracketed) {
      const double lo = std::min(a, b), hi = std::max(a, b);
      // `stall` counts steps in a row that failed to halve the bracket; at two the midpoint is
      // forced. If [0, 8] shrinks to [0, 5] and then to [0, 4.5], neither step halves it, so the
      // next input is 2.25.
      xn = (stall <= 1 && s > lo && s < hi) ? s : (a + b) / 2;
    } else {
      const double dx = xc - xp;
      if (!std::isfinite(yc)) {
        // The current input gave no number, so the search goes halfway back toward the previous
        // one.
        xn = (xp + xc) / 2;
      } else if (!std::isfinite(s)) {
        // With no slope to follow, the step doubles to get off the flat stretch: inputs 0 and 0.01
        // lead to 0.03, then to 0.07 if it is still flat.
        xn = xc + 2 * dx;
      } else {
        // A nearly flat secant can point extremely far away, so one step is held to 100 times the
        // last step plus 1. After a step of 0.01 the bound is 2.
        const double limit = 100 * std::max(std::fabs(dx), GOAL_SEEK_MIN_NORMAL) + 1;
        xn = std::fabs(s - xc) > limit ? xc + limit * (s > xc ? 1.0 : -1.0) : s;
      }
    }
    // Growing steps can overflow; the search then ends with its best point instead of evaluating
    // an infinite input.
    if (!std::isfinite(xn)) return finish();
    const double yn = f(xn);
    if (std::isfinite(yn) && (!std::isfinite(best_y) || std::fabs(yn) < std::fabs(best_y))) best_x = xn, best_y = yn;
    if (bracketed) {
      const double w0 = std::fabs(b - a);
      if (std::isfinite(yn)) {
        // The new point replaces the end whose residual has the same sign, so the two ends keep
        // opposite signs and still enclose the change of sign.
        if (goal_seek_negative(yn) == goal_seek_negative(fa)) {
          a = xn, fa = yn;
        } else {
          b = xn, fb = yn;
        }
      } else if (std::fabs(fb) > std::fabs(fa)) {
        // A non-finite residual has no sign to choose by, so the end with the larger recorded
        // residual moves. Its recorded residual stays as it was, and the bracket still shrinks.
        b = xn;
      } else {
        a = xn;
      }
      const double w = std::fabs(b - a);
      stall = w <= w0 / 2 ? 0 : stall + 1;
      // The ends are now about one rounding step apart, so no useful input remains between them.
      // This happens where the function jumps across zero, and the result may then be unconverged.
      // The count is raised here because this exit skips the increment below.
      if (w <= GOAL_SEEK_EPSILON * (1 + std::max(std::fabs(a), std::fabs(b)))) {
        ++n;
        return finish();
      }
    }
    // Counts evaluations after the first, which is why a starting value that already fits reports
    // 0.
    ++n;
    xp = xc, yp = yc, xc = xn, yc = yn;
    if (n >= cap) return finish();
  }
}

namespace {

// Adding no sign to zero: a negative zero is stored as plain 0, and a non-finite number becomes a
// Num error value.
core::Value goal_seek_number_value(double x) {
  if (!std::isfinite(x)) return core::Value::error(core::ErrorKind::Num);
  return core::Value::number(x == 0 ? 0.0 : x);
}

// Whether the trial's last evaluation, made with `last` in the changing cell, is exactly what writing
// `x` there and recalculating would make of the book: the same value, a book calculating
// automatically without iteration and without volatile formulas (which would give other values
// again), and nothing the commit of the write would see otherwise than in the book before it
// (protected sheets, spills, tables on the changing cell's sheet).
bool goal_seek_trial_adoptable(const TrialCalc& trial, const model::Workbook& workbook, std::size_t sheet,
                               const std::optional<double>& last, double x) {
  // Compares bits instead of values, so 0.0 and -0.0 count as different. The test fails whenever
  // the best input was not the last one tried, as the trial then holds the results of another
  // input.
  if (!last || !trial.work || std::memcmp(&*last, &x, sizeof x) != 0) return false;
  if (workbook.calc.mode != model::CalcMode::Automatic || workbook.calc.iterative) return false;
  if (!trial.calc.graph->volatile_cells.empty()) return false;
  if (sheet >= workbook.sheets.size() || !workbook.sheets[sheet]->tables.empty()) return false;
  // Both sets of sheets are checked, since a spill may exist in the book and be gone in the trial,
  // or the reverse.
  for (const model::SheetList* sheets : {&workbook.sheets, &trial.work->sheets}) {
    for (const model::SharedSheet& s : *sheets) {
      if (s->protection || !s->spill_areas.empty() || !s->spill_values.empty()) return false;
    }
  }
  return true;
}

}  // namespace

Json cell_value_plain_json(const core::Value& value) { return cell_value_to_json_scalar(value); }

namespace whatif {

CommandResult goal_seek_command(Engine& engine, const Json& params) {
  constexpr std::string_view id = "data.goalSeek";
  auto set = resolve_cell_param(engine, params, "set", id);
  if (!set) return core::Err{set.error()};
  auto changing = resolve_cell_param(engine, params, "changing", id);
  if (!changing) return core::Err{changing.error()};
  std::optional<double> target;
  if (const Json* to = find_param(params, "to")) {
    if (to->is_number()) {
      target = to->get<double>();
    } else if (to->is_string()) {
      const OpenWorkbook* book = engine.active_book();
      // A target given as text is read as typed number input, which depends on the date system of
      // the book. Without an open book the 1900 setting stands in until the check below reports
      // the missing book.
      const bool d1904 = book != nullptr && book->model->date1904();
      if (auto parsed = core::parse_number_input(to->get_ref<const std::string&>(), d1904)) target = parsed->value;
    }
  }
  if (!target || !std::isfinite(*target)) return core::Err{invalid_params(id, "`to` must be a number")};
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& workbook = *book->model;
  const model::Cell* set_cell = set->sheet < workbook.sheets.size()
                                    ? model::get_cell(workbook.sheets[set->sheet]->cells, set->cell.row, set->cell.col)
                                    : nullptr;
  if (set_cell == nullptr || !set_cell->formula) return core::Err{EngineError::message("Cell must contain a formula.")};
  // A blank or text cell starts the search at 0; a formula there is refused because writing the
  // result would replace it.
  double x0 = 0;
  if (changing->sheet < workbook.sheets.size()) {
    const model::Sheet& sheet = *workbook.sheets[changing->sheet];
    const model::Cell* cell = model::get_cell(sheet.cells, changing->cell.row, changing->cell.col);
    if (cell != nullptr && cell->formula) return core::Err{EngineError::message("Cell must contain a value.")};
    const core::Value start = model::value_at(sheet, changing->cell.row, changing->cell.col);
    if (start.is_number()) x0 = start.as_number();
  }
  const double goal = *target;
  GoalSeekOutcome outcome;
  TrialCalc trial = begin_trial_calc(*book);
  const calc::CellKey input_key{changing->sheet, changing->cell.row, changing->cell.col};
  const std::vector<calc::CellKey> result_keys{{set->sheet, set->cell.row, set->cell.col}};
  std::vector<TrialInput> inputs(1);
  std::optional<double> last_tried;
  const auto objective = [&](double x) {
    inputs[0] = TrialInput{input_key, goal_seek_number_value(x)};
    // Remembers the raw input of the latest evaluation, which the adoption test compares with the
    // answer.
    last_tried = x;
    const std::vector<core::Value> got = trial_evaluate(trial, inputs, result_keys);
    // An error or text in the formula cell becomes NaN, which the search steps away from.
    if (!got.front().is_number()) return std::numeric_limits<double>::quiet_NaN();
    return got.front().as_number() - goal;
  };
  outcome = goal_seek_search(x0, objective, workbook.calc.max_iterations, workbook.calc.max_change);
  const ResolvedCell where = *changing;
  const double x = outcome.x;
  const bool adopt = goal_seek_trial_adoptable(trial, workbook, where.sheet, last_tried, x);
  auto written = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    if (adopt) {
      // The trial's last evaluation is the book with the found value in place, calculated: its
      // sheets are taken as they are instead of calculating the same again.
      tx.workbook.sheets = trial.work->sheets;
      tx.already_calculated = true;
      tx.mark_changed(where.sheet, where.cell.row, where.cell.col);
      return Json(nullptr);
    }
    auto sheet = sheet_mut_or_error(tx.workbook, where.sheet);
    if (!sheet) return core::Err{sheet.error()};
    model::Cell cell;
    cell.value = goal_seek_number_value(x);
    // The whole cell is replaced, so its effective style is looked up first to keep its look.
    cell.style = model::effective_style_id(**sheet, where.cell.row, where.cell.col);
    model::set_cell(**sheet, where.cell.row, where.cell.col, std::move(cell));
    tx.mark_changed(where.sheet, where.cell.row, where.cell.col);
    return Json(nullptr);
  });
  // The transaction did not calculate on this path, so the calculation facts are copied from the
  // trial. This must come before the trial is moved away below.
  if (written && adopt) {
    OpenWorkbook* now = engine.active_book();
    now->calc.circular_cells = trial.calc.circular_cells;
    now->calc.evaluated_count = trial.calc.evaluated_count;
  }
  // The trial's copies of the changed cells and of the graph are freed beside the next commands.
  release_later(std::move(trial));
  if (!written) return core::Err{written.error()};
  // The reply reads the result from the book as it stands after the edit. An unconverged search
  // has also written its best value, and `converged` tells the caller so.
  const model::Workbook& after = *engine.active_book()->model;
  core::Value result;
  if (set->sheet < after.sheets.size()) result = model::value_at(*after.sheets[set->sheet], set->cell.row, set->cell.col);
  Json out = Json::object();
  out["value"] = std::isfinite(x) ? Json(x == 0 ? 0.0 : x) : Json(nullptr);
  out["result"] = cell_value_plain_json(result);
  out["iterations"] = outcome.iterations;
  out["converged"] = outcome.converged;
  return out;
}

}  // namespace whatif

}  // namespace quorvel::engine
