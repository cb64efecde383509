/*
 * Turns a solver model into bounds and general constraints, evaluates trial points, and hands the
 * problem to one of three methods. derive_bounds separates limits on single variables from
 * constraints that must be measured. evaluate_model measures a point, trying kept results, then
 * direct sums, then a recalculation of the trial copy, and counts each call against the problem's
 * budget. The scoring helpers bring goals and relations to a common "smaller is better" form.
 * solve rejects crossed bounds first, then runs the method directly or under branch and bound when
 * integers are present.
 */
#include "engine/cmd/solver/solve_driver.hpp"

#include "engine/cmd/solver/direct_sums.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quorvel::engine::solver {

namespace {

constexpr double DRIVER_INF = std::numeric_limits<double>::infinity();
constexpr double DRIVER_NAN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t SIMPLEX_NODE_LIMIT = 10'000;
constexpr std::size_t GRG_NODE_LIMIT = 200;

core::Value trial_number(double x) {
  // A value no cell number can hold goes in as an error; negative zero goes in as plain zero.
  if (!std::isfinite(x)) return core::Value::error(core::ErrorKind::Num);
  return core::Value::number(x == 0 ? 0.0 : x);
}

}  // namespace

// Intersects the limits on each variable: x <= 5, x <= 3 and x >= 1 give 1 to 3. Contradictions
// are not reported here; x = 4 with x = 6 gives lower 6 and upper 4, which solve turns into
// infeasible.
VariableBounds derive_bounds(const SolverModel& model) {
  const std::size_t n = model.variables.size();
  VariableBounds b;
  b.lower.assign(n, -DRIVER_INF);
  b.upper.assign(n, DRIVER_INF);
  b.integer.assign(n, 0);
  // Records that a lower limit was stated, whatever its value, so that x >= -5 keeps its -5 when
  // the model is otherwise non-negative.
  std::vector<bool> has_lower(n, false);
  const auto variable_index = [&](core::CellRef c) -> std::optional<std::size_t> {
    const auto it = std::find(model.variables.begin(), model.variables.end(), c);
    if (it == model.variables.end()) return std::nullopt;
    return static_cast<std::size_t>(it - model.variables.begin());
  };
  for (const SolverConstraint& con : model.constraints) {
    for (std::size_t j = 0; j < con.lhs.size(); ++j) {
      const core::CellRef cell = con.lhs[j];
      const auto i = variable_index(cell);
      if (con.relation == ConstraintRelation::Int || con.relation == ConstraintRelation::Bin) {
        if (!i) continue;
        b.integer[*i] = 1;
        if (con.relation == ConstraintRelation::Bin) {
          // Binary narrows the existing range instead of replacing it: after x <= 0.5 the range is
          // 0 to 0.5.
          b.lower[*i] = std::isnan(b.lower[*i]) ? 0.0 : std::max(b.lower[*i], 0.0);
          b.upper[*i] = std::isnan(b.upper[*i]) ? 1.0 : std::min(b.upper[*i], 1.0);
          has_lower[*i] = true;
        }
        continue;
      }
      bool right_cell = false;
      core::CellRef right{};
      double t = 0;
      if (con.rhs.kind == ConstraintRhs::Kind::Number) {
        t = con.rhs.number;
      } else if (con.rhs.kind == ConstraintRhs::Kind::Cells && !con.rhs.cells.empty()) {
        right_cell = true;
        // Cells pair by position, and a left cell beyond the right list is compared with the first
        // right cell.
        right = j < con.rhs.cells.size() ? con.rhs.cells[j] : con.rhs.cells.front();
      }
      if (i && !right_cell) {
        const bool le = con.relation == ConstraintRelation::Le || con.relation == ConstraintRelation::Eq;
        const bool ge = con.relation == ConstraintRelation::Ge || con.relation == ConstraintRelation::Eq;
        if (le && (t < b.upper[*i] || std::isnan(b.upper[*i]))) b.upper[*i] = t;
        if (ge) {
          if (t > b.lower[*i] || std::isnan(b.lower[*i])) b.lower[*i] = t;
          has_lower[*i] = true;
        }
        continue;
      }
      // A row lands here when its left cell is not a variable or its right side is a cell, whose
      // value can change between trial points.
      GeneralConstraint g;
      g.left_cell = cell;
      g.right_constant = right_cell ? 0.0 : t;
      g.right_is_cell = right_cell ? 1 : 0;
      g.right_cell = right;
      g.relation = con.relation == ConstraintRelation::Le ? 0 : con.relation == ConstraintRelation::Ge ? 1 : 2;
      b.general.push_back(g);
    }
  }
  if (model.non_negative) {
    for (std::size_t i = 0; i < n; ++i) {
      if (has_lower[i]) continue;
      b.lower[i] = std::isnan(b.lower[i]) ? 0.0 : std::max(b.lower[i], 0.0);
    }
  }
  return b;
}

// The length seeds the hash and each word is mixed with the running state, so the order of the
// values matters as well.
std::size_t EvaluationMemo::PointHash::operator()(const std::vector<std::uint64_t>& bits) const {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ bits.size();
  for (const std::uint64_t b : bits) {
    h ^= b + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ULL;
  }
  return static_cast<std::size_t>(h ^ (h >> 31));
}

// Existing results are kept, not cleared. Keys hold the point alone, so one memo may serve only
// problems with the same variables, objective cell and constraint cells in the same order.
void remember_evaluations(SolverProblem& problem) {
  const TrialCalc& trial = problem.trial;
  if (!trial.calc.graph->volatile_cells.empty() || !trial.calc.circular_cells.empty() || trial.base.calc.iterative) return;
  if (!problem.memo) problem.memo = std::make_shared<EvaluationMemo>();
}

std::optional<ModelEvaluation> evaluate_model(SolverProblem& problem, const std::vector<double>& x) {
  if (problem.evaluations >= problem.evaluation_budget) return std::nullopt;
  // Counted before the lookup, so the budget runs down alike with and without a memo.
  ++problem.evaluations;
  const std::uint64_t sheet = problem.sheet;
  const std::size_t n = std::min(x.size(), problem.variable_cells.size());
  std::vector<std::uint64_t> point;
  const std::vector<double>* kept = nullptr;
  if (problem.memo) {
    point.resize(n);
    // Keys compare by bits: 0.0 and -0.0 are separate points, and a NaN matches the same NaN.
    std::memcpy(point.data(), x.data(), n * sizeof(double));
    if (auto it = problem.memo->results.find(point); it != problem.memo->results.end()) kept = &it->second;
  }
  std::vector<double> numbers;
  if (kept == nullptr) {
    // The order is fixed: objective, then for each constraint its left cell and, if it has one,
    // its right cell. The reads through take below must follow it.
    std::vector<calc::CellKey> outputs;
    outputs.reserve(1 + 2 * problem.constraints.size());
    outputs.push_back(calc::CellKey{sheet, problem.objective_cell.row, problem.objective_cell.col});
    for (const GeneralConstraint& g : problem.constraints) {
      outputs.push_back(calc::CellKey{sheet, g.left_cell.row, g.left_cell.col});
      if (g.right_is_cell == 1) outputs.push_back(calc::CellKey{sheet, g.right_cell.row, g.right_cell.col});
    }
    // Planning happens once, even if it yields no plan, and again only when an existing plan no
    // longer fits the sheet, variables or outputs.
    if (problem.direct_allowed &&
        (!problem.direct_planned ||
         (problem.direct && !direct_sums_fit(*problem.direct, problem.sheet, problem.variable_cells, outputs)))) {
      problem.direct_planned = true;
      problem.direct = plan_direct_sums(problem.trial, problem.sheet, problem.variable_cells, outputs);
    }
    // The trial copy keeps the last evaluation recalculated; the next one that needs it puts the
    // base's cells back where that one wrote, as after any other.
    if (!problem.direct_allowed || !problem.direct || !evaluate_direct_sums(*problem.direct, x, numbers)) {
      std::vector<TrialInput> inputs(n);
      for (std::size_t i = 0; i < n; ++i) {
        const core::CellRef c = problem.variable_cells[i];
        inputs[i].cell = calc::CellKey{sheet, c.row, c.col};
        inputs[i].value = trial_number(x[i]);
      }
      const std::vector<core::Value> got = trial_evaluate(problem.trial, inputs, outputs);
      // Drops whatever a failed direct evaluation may have written.
      numbers.clear();
      numbers.reserve(got.size());
      for (const core::Value& v : got) numbers.push_back(solver_value_number(v));
    }
    if (problem.memo && problem.memo->kept_numbers + numbers.size() <= EVALUATION_MEMO_NUMBERS) {
      // Counted before the move below empties numbers. Past the cap a result is used for this call
      // but not kept.
      problem.memo->kept_numbers += numbers.size();
      kept = &problem.memo->results.emplace(std::move(point), std::move(numbers)).first->second;
    }
  }
  const std::vector<double>& read = kept != nullptr ? *kept : numbers;
  std::size_t next = 0;
  // A missing number reads as NaN rather than running past the end.
  const auto take = [&]() { return next < read.size() ? read[next++] : (++next, DRIVER_NAN); };
  ModelEvaluation out;
  // Read even when a variable replaces it below, since skipping it would shift all the residuals.
  out.objective = take();
  if (problem.objective_variable) {
    const std::size_t k = *problem.objective_variable;
    out.objective = k < x.size() ? x[k] : DRIVER_NAN;
  }
  out.residuals.reserve(problem.constraints.size());
  for (const GeneralConstraint& g : problem.constraints) {
    const double left = take();
    const double right = g.right_is_cell == 0 ? g.right_constant : take();
    out.residuals.push_back(left - right);
  }
  return out;
}

// Lower is better for every goal. For Value the squared distance counts: 7 against a target of 10
// scores 9.
double goal_score(double objective, SolverGoal goal, double target) {
  switch (goal) {
    case SolverGoal::Max: return -objective;
    case SolverGoal::Min: return objective;
    case SolverGoal::Value: return (objective - target) * (objective - target);
  }
  return objective;
}

double signed_residual(double residual, std::uint8_t relation) { return relation == 1 ? -residual : residual; }

// Expects residuals already passed through signed_residual; for "=" either sign is a breach.
// Residuals -3, 0.5 and -2 with relations 0, 1 and 2 give 2.
double violation_of(const std::vector<double>& signed_residuals, const std::vector<std::uint8_t>& relations) {
  double v = 0;
  const std::size_t m = std::min(signed_residuals.size(), relations.size());
  for (std::size_t j = 0; j < m; ++j) {
    const double s = signed_residuals[j];
    const double term = relations[j] == 2 ? std::fabs(s) : (s > 0 ? s : 0.0);
    if (term > v) v = term;  // a NaN term never wins
  }
  return v;
}

// With a largest constant of 5000 the tolerance is 0.005. Right sides that are cells carry the
// constant 0 from derive_bounds and do not widen it.
double feasibility_tolerance(const std::vector<GeneralConstraint>& constraints) {
  double largest = 1;
  for (const GeneralConstraint& g : constraints) largest = std::max(largest, std::fabs(g.right_constant));
  return 1e-6 * largest;
}

SolveResult solve(SolverProblem& problem, const SolverModel& model, const SolveInputs& in) {
  const std::size_t nb = std::min(in.lower.size(), in.upper.size());
  for (std::size_t i = 0; i < nb; ++i) {
    if (in.lower[i] > in.upper[i]) return SolveResult{};
  }
  const bool has_integer = std::any_of(in.integer.begin(), in.integer.end(), [](std::uint8_t f) { return f == 1; });
  switch (model.method) {
    case SolverMethod::SimplexLp: {
      // The model is measured once. Branch and bound nodes change only the bounds and share the
      // program, so they also draw on one work budget.
      auto lp = build_linear_model(problem, in.start, in.goal, in.target);
      if (!lp) {
        SolveResult r;
        if (lp.error() == LinearModelRefusal::Budget) {
          r.outcome = SolveOutcome::LimitWithoutFeasible;
        } else {
          r.outcome = SolveOutcome::Infeasible;
          r.not_linear = true;
        }
        return r;
      }
      LinearProgram& program = *lp;
      if (!has_integer) return solve_lp(program.costs, program.rows, program.work_budget, in.lower, in.upper);
      return branch_and_bound(in.lower, in.upper, in.integer, SIMPLEX_NODE_LIMIT, in.integer_optimality,
                              [&](const std::vector<double>& lo, const std::vector<double>& hi) {
                                return solve_lp(program.costs, program.rows, program.work_budget, lo, hi);
                              });
    }
    case SolverMethod::GrgNonlinear:
      if (!has_integer) return solve_grg(problem, in.start, in.lower, in.upper, in.goal, in.target);
      return branch_and_bound(in.lower, in.upper, in.integer, GRG_NODE_LIMIT, in.integer_optimality,
                              [&](const std::vector<double>& lo, const std::vector<double>& hi) {
                                // Each node gets the same problem object, and its evaluation count
                                // is not reset between nodes here.
                                return grg_relaxation(problem, in.start, in.goal, in.target, lo, hi);
                              });
    case SolverMethod::Evolutionary:
      // This method receives the integer flags itself, so no branching is set up around it.
      return solve_evolutionary(problem, model.evolutionary, in.goal, in.target, in.start, in.lower, in.upper, in.integer);
  }
  return SolveResult{};
}

}  // namespace quorvel::engine::solver
