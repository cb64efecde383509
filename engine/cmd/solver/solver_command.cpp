// data.solver: solve a model, write the solution and the saved model, and the requested report sheets,
// all in one edit transaction.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/solver/handlers.hpp"
#include "engine/cmd/solver/saved_model.hpp"
#include "engine/cmd/solver/solve_driver.hpp"
#include "engine/cmd/solver/solver_reports.hpp"
#include "engine/engine_records.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::solver {

namespace {

// read_max_evaluations returns the first limit when maxEvaluations is absent or unusable, and cuts
// larger requests down to the second.
constexpr std::uint64_t DEFAULT_EVALUATIONS = 20'000;
constexpr std::uint64_t MAX_EVALUATIONS = 200'000;
// How near the objective must come to a Value Of target, relative to the target (at least 1).
constexpr double VALUE_OF_TOLERANCE = 1e-6;

// The text views point at string literals, so a row can be copied and returned by value without
// owning anything.
struct StatusRow {
  std::string_view status;
  std::string_view message;
};

constexpr StatusRow NOT_LINEAR{"notLinear",
                               "The model isn't linear in the variable cells, so Simplex LP can't solve it. Try GRG Nonlinear."};
constexpr StatusRow INFEASIBLE{"infeasible", "Solver could not find a solution that satisfies all constraints."};
constexpr StatusRow UNBOUNDED{"unbounded", "The objective can grow without limit: the problem is unbounded."};
// The two iterationLimit rows share a status code and differ only in the message. A caller that
// has to know whether a feasible point was found can look at `values`, which is empty without a
// solution.
constexpr StatusRow LIMIT_NONE{"iterationLimit", "Solver stopped at its evaluation limit without finding a feasible solution."};
constexpr StatusRow LIMIT_FOUND{"iterationLimit",
                                "Solver stopped at its evaluation limit; the best solution found satisfies the constraints."};
constexpr StatusRow OPTIMAL{"optimal", "Solver found an optimal solution. All constraints are satisfied."};
constexpr StatusRow GRG_CONVERGED{"converged", "Solver converged to a locally optimal solution. All constraints are satisfied."};
constexpr StatusRow CANNOT_IMPROVE{"cannotImprove",
                                   "Solver stopped when the best solution stopped improving. All constraints are satisfied."};
constexpr StatusRow POPULATION_CONVERGED{"converged",
                                         "The population converged. The best solution found satisfies all constraints."};

// Turns a solve result into the reply's status row. The order of the tests matters: not_linear
// wins whatever the outcome says, then the outcomes without a solution, then a Found result cut
// short by the limit. Only a finished Found result reaches the wording that depends on the method.
StatusRow status_of(const SolveResult& r, SolverMethod method) {
  if (r.not_linear) return NOT_LINEAR;
  switch (r.outcome) {
    case SolveOutcome::Infeasible: return INFEASIBLE;
    case SolveOutcome::Unbounded: return UNBOUNDED;
    case SolveOutcome::LimitWithoutFeasible: return LIMIT_NONE;
    case SolveOutcome::Found: break;
  }
  if (!r.finished) return LIMIT_FOUND;
  switch (method) {
    case SolverMethod::SimplexLp: return OPTIMAL;
    case SolverMethod::GrgNonlinear: return GRG_CONVERGED;
    case SolverMethod::Evolutionary:
      return r.evolution_stop == EvolutionStop::CannotImprove ? CANNOT_IMPROVE : POPULATION_CONVERGED;
  }
  return INFEASIBLE;
}

// A text of nothing but white space counts as no objective, so the command opens the dialog for it
// instead of reporting a parameter error.
bool has_objective_text(const Json& params) {
  for (std::string_view key : {"objective", "setObjective", "set"}) {
    if (auto text = get_str_param(params, key); text && !core::trim_white_space(*text).empty()) return true;
  }
  return false;
}

// The cell value for one solved variable. NaN and infinity become a #NUM! error, and the
// comparison with 0 turns negative zero into plain zero.
core::Value solution_value(double x) {
  if (!std::isfinite(x)) return core::Value::error(core::ErrorKind::Num);
  return core::Value::number(x == 0 ? 0.0 : x);
}

}  // namespace

// Reads the evaluation limit and replaces bad input instead of refusing it. A missing or
// non-numeric value, 0, 0.5 or NaN gives 20,000; 500,000 is cut to 200,000; 2.7 becomes 2. The
// range tests come before the cast because converting an out-of-range double to an integer is
// undefined.
std::uint64_t read_max_evaluations(const Json& params) {
  const Json* v = find_param(params, "maxEvaluations");
  if (v == nullptr || !v->is_number()) return DEFAULT_EVALUATIONS;
  const double x = v->get<double>();
  if (!std::isfinite(x) || !(x >= 1)) return DEFAULT_EVALUATIONS;
  if (x >= static_cast<double>(MAX_EVALUATIONS)) return MAX_EVALUATIONS;
  return static_cast<std::uint64_t>(std::trunc(x));
}

// Gives the number a variable cell starts from: TRUE counts as 1 and FALSE as 0, while a value
// that is neither a finite number nor a boolean counts as 0.
double cell_number_or_zero(const core::Value& v) {
  double x = 0;
  if (v.is_number()) x = v.as_number();
  if (v.is_bool()) x = v.as_bool() ? 1.0 : 0.0;
  return std::isfinite(x) ? x : 0.0;
}

std::string plain_cell_key(core::CellRef c) { return core::cell_ref_to_a1(c); }

// Lays `over` on top of `base`, key by key and one level deep. With a saved goal of max and a
// given goal of min the result has min, and a given `constraints` array replaces the saved one
// whole instead of adding to it.
Json merge_params(Json base, const Json& over) {
  if (!base.is_object()) base = Json::object();
  if (over.is_object()) {
    for (auto it = over.begin(); it != over.end(); ++it) base[it.key()] = it.value();
  }
  return base;
}

// Runs the whole command in stages: settle the parameters, parse them, solve on a trial
// calculation, build the reports, and only then edit the workbook. Errors returned before
// run_edit_transaction therefore leave the cells as they were. An infeasible or unbounded model is
// not an error: it returns a normal reply with its own status.
CommandResult solver_command(Engine& engine, const Json& given) {
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const std::size_t active = static_cast<std::size_t>(book->model->active_sheet);
  Json params = given.is_object() ? given : Json::object();
  if (get_bool_param(params, "saved").value_or(false)) {
    const auto saved = read_solver_model(*book->model, active);
    if (!saved) return core::Err{EngineError::message("This sheet has no saved Solver model.")};
    // The refusal is asked for only when the saved constraints would be used. Constraints given by
    // the caller replace them in the merge below.
    if (!params.contains("constraints")) {
      if (auto refused = saved_model_refusal(*saved)) return core::Err{*refused};
    }
    params = merge_params(saved->params, params);
  }
  // Without an objective nothing is solved. The command queues the dialog and returns the active
  // sheet's saved model, or null, to fill it.
  if (!has_objective_text(params)) {
    const auto saved = read_solver_model(*book->model, active);
    UiEffect open;
    open.kind = UiEffect::Kind::OpenDialog;
    open.name = "solver";
    open.args = Json::object();
    engine.ui_effects.push_back(std::move(open));
    Json out = Json::object();
    out["model"] = saved ? saved->params : Json(nullptr);
    return out;
  }

  auto parsed = parse_solver_model(engine, params);
  if (!parsed) return core::Err{parsed.error()};
  const SolverModel model = std::move(*parsed);
  const std::uint64_t max_evaluations = read_max_evaluations(params);
  double integer_optimality = 0;
  // The option is a percentage and the solver input a fraction: 5 becomes 0.05 and 150 is clamped
  // to 1. NaN is caught first because std::clamp would pass it through.
  if (const Json* q = find_param(params, "integerOptimality"); q != nullptr && q->is_number()) {
    const double x = q->get<double>();
    integer_optimality = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 100.0) / 100;
  }
  const bool keep = get_bool_param(params, "keep").value_or(true);
  const bool save_model = get_bool_param(params, "saveModel").value_or(true);
  // Report names are checked before the solve, so a bad one costs no evaluations.
  auto kinds = parse_report_kinds(params, SOLVER_COMMAND);
  if (!kinds) return core::Err{kinds.error()};

  const VariableBounds bounds = derive_bounds(model);
  const model::Workbook& workbook = *book->model;
  const model::Sheet& sheet = *workbook.sheets[model.sheet];
  // The starting values are taken before solving. They seed the search and later fill `original`
  // in the reply and the reports, in the order of model.variables.
  std::vector<double> original;
  original.reserve(model.variables.size());
  for (const core::CellRef& c : model.variables) original.push_back(cell_number_or_zero(model::value_at(sheet, c.row, c.col)));

  SolverProblem problem{begin_trial_calc(*book), std::nullopt, model.variables, bounds.general, model.sheet,
                        model.objective, 0, max_evaluations};
  if (model.method == SolverMethod::Evolutionary && model.evolutionary.require_bounds) {
    const auto finite = [](double x) { return std::isfinite(x); };
    if (!std::all_of(bounds.lower.begin(), bounds.lower.end(), finite) ||
        !std::all_of(bounds.upper.begin(), bounds.upper.end(), finite)) {
      return core::Err{EngineError::message(
          "The Evolutionary method needs a lower and an upper bound on every variable cell (constraints such as "
          "\"A1:A3 <= 10\"), or requireBounds: false.")};
    }
  }
  SolveInputs inputs{model.goal, model.target, original, bounds.lower, bounds.upper, bounds.integer, integer_optimality};
  SolveResult result = solve(problem, model, inputs);
  Json objective(nullptr);
  if (result.outcome == SolveOutcome::Found && !result.not_linear) {
    // The budget grows by one so that the check of the found values below has an evaluation left
    // after a search that used up its own. The test keeps the counter from wrapping round to 0.
    if (problem.evaluation_budget < std::numeric_limits<std::uint64_t>::max()) ++problem.evaluation_budget;
    // Stays empty when the final evaluation fails or isn't finite. The reply's objective is then
    // null, and a Value Of goal counts as missed. For a target of 1000 the allowed distance is
    // 0.001; for a target of 0 it is 0.000001.
    std::optional<double> reached;
    if (const auto final_eval = evaluate_model(problem, result.values); final_eval && std::isfinite(final_eval->objective)) {
      reached = final_eval->objective;
      objective = final_eval->objective == 0 ? 0.0 : final_eval->objective;
    }
    // A Value Of goal is met only when the objective comes within the tolerance of the target: the
    // nearest point the search found is no solution otherwise.
    if (model.goal == SolverGoal::Value &&
        !(reached && std::fabs(*reached - model.target) <= VALUE_OF_TOLERANCE * std::max(1.0, std::fabs(model.target)))) {
      result.outcome = SolveOutcome::Infeasible;
      objective = nullptr;
    }
  }
  // Both lines must follow the Value Of check, which can still turn Found into Infeasible.
  const StatusRow status = status_of(result, model.method);
  const bool solution = result.outcome == SolveOutcome::Found && !result.not_linear;

  Json values = Json::object();
  if (solution) {
    for (std::size_t i = 0; i < model.variables.size() && i < result.values.size(); ++i) {
      const double x = result.values[i];
      values[plain_cell_key(model.variables[i])] = std::isfinite(x) ? Json(x == 0 ? 0.0 : x) : Json(nullptr);
    }
  }
  Json original_json = Json::object();
  for (std::size_t i = 0; i < model.variables.size(); ++i) original_json[plain_cell_key(model.variables[i])] = original[i];

  // The reports are built before anything is written, so that a report that cannot be made leaves
  // the workbook as it was; they go in with the solution in the same transaction.
  std::vector<ReportSheet> reports;
  // Reports need a solution. When they were asked for but none was found, the reply has no
  // `reports` key.
  const bool want_reports = kinds->has_value() && solution;
  if (want_reports) {
    SolverReportInput report_input{original, result.values, std::string(status.message), model, bounds, max_evaluations};
    auto built = build_solver_reports(engine, **kinds, report_input);
    if (!built) return core::Err{built.error()};
    reports = std::move(*built);
  }
  const Json model_params = model_to_params(model, workbook.sheets);

  const bool write_values = solution && keep;
  // A model is saved even when no solution was found or `keep` is false, so the transaction can
  // run without touching a variable cell.
  if (write_values || save_model || !reports.empty()) {
    auto written = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
      if (write_values) {
        auto target = sheet_mut_or_error(tx.workbook, model.sheet);
        if (!target) return core::Err{target.error()};
        for (std::size_t i = 0; i < model.variables.size() && i < result.values.size(); ++i) {
          const core::CellRef c = model.variables[i];
          model::Cell cell;
          cell.value = solution_value(result.values[i]);
          // set_cell receives a whole new cell, so the style in effect has to be carried over or
          // the formatting would be lost.
          cell.style = model::effective_style_id(**target, c.row, c.col);
          model::set_cell(**target, c.row, c.col, std::move(cell));
        }
        for (const core::CellRef& c : model.variables) tx.mark_changed(model.sheet, c.row, c.col);
      }
      // model.sheet is an index into the sheet list, so the values and the model are written
      // before the report sheets are inserted.
      if (save_model) write_solver_model(tx.workbook, model);
      write_report_sheets(tx, reports, model.sheet);
      // The sheet insert asks for a full recalculation, which passes over the array check: run it here.
      if (write_values && tx.full_recalc) {
        if (auto status = check_array_edits(engine.active_book()->model->sheets, tx.workbook.sheets); !status.ok()) {
          return core::Err{status.error()};
        }
      }
      return Json(nullptr);
    });
    if (!written) return core::Err{written.error()};
    if (!reports.empty()) insert_report_selections(*engine.active_book(), reports.size(), model.sheet);
  }

  Json out = Json::object();
  out["status"] = std::string(status.status);
  out["message"] = std::string(status.message);
  out["objective"] = objective;
  out["values"] = std::move(values);
  out["original"] = std::move(original_json);
  out["model"] = model_params;
  out["evaluations"] = problem.evaluations;
  // Tells only whether solution values were written; a saved model alone leaves it false.
  out["changed"] = write_values;
  if (want_reports) {
    Json names = Json::array();
    for (const ReportSheet& r : reports) names.push_back(r.name);
    out["reports"] = std::move(names);
  }
  return out;
}

}  // namespace quorvel::engine::solver
