#pragma once
// The numeric side of the Solver: the problem the methods see (variable cells, the constraint rows
// that are not bounds, the evaluation budget over a trial calculation), one evaluation of it, the
// bounds derived from a model, and `solve`, which hands the problem to a method.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/cell_ref.hpp"
#include "engine/cmd/solver/solver_model.hpp"
#include "engine/trial_calc.hpp"

namespace quorvel::engine::solver {

// relation: 0 "<=", 1 ">=", 2 "=".
struct GeneralConstraint {
  core::CellRef left_cell;
  double right_constant = 0;
  std::uint32_t right_is_cell = 0;
  core::CellRef right_cell;
  std::uint8_t relation = 0;
};

struct VariableBounds {
  std::vector<double> lower;
  std::vector<double> upper;
  std::vector<std::uint8_t> integer;
  std::vector<GeneralConstraint> general;
};

VariableBounds derive_bounds(const SolverModel& model);

// The trial results of the points evaluated so far, for a caller that evaluates the same points
// again and again (the Limits report measures the same linear model for every variable). Kept only
// where the results depend on the point alone: no volatile formula, no circular reference, no
// iteration.
struct EvaluationMemo {
  struct PointHash {
    std::size_t operator()(const std::vector<std::uint64_t>& bits) const;
  };
  // By the bits of the variables' values: the numbers the evaluation reads, in its order.
  std::unordered_map<std::vector<std::uint64_t>, std::vector<double>, PointHash> results;
  std::size_t kept_numbers = 0;  // over all results; none is added beyond EVALUATION_MEMO_NUMBERS
};
inline constexpr std::size_t EVALUATION_MEMO_NUMBERS = 8'000'000;

struct DirectSums;  // see direct_sums.hpp

struct SolverProblem {
  TrialCalc trial;
  std::optional<std::size_t> objective_variable;
  std::vector<core::CellRef> variable_cells;
  std::vector<GeneralConstraint> constraints;
  std::size_t sheet = 0;
  core::CellRef objective_cell;
  std::uint64_t evaluations = 0;
  std::uint64_t evaluation_budget = 0;
  std::shared_ptr<EvaluationMemo> memo{};  // see remember_evaluations
  // The evaluations as dot products, when the model is one (see plan_direct_sums); planned at the
  // first evaluation. Without it every evaluation recalculates the trial copy (tests compare the two).
  bool direct_allowed = true;
  bool direct_planned = false;
  std::shared_ptr<const DirectSums> direct{};
};

// Lets the problem's evaluations keep their results by point when they depend on the point alone;
// an evaluation at a kept point counts against the budget as any other and gives the same numbers.
void remember_evaluations(SolverProblem& problem);

struct ModelEvaluation {
  std::vector<double> residuals;
  double objective = 0;
};

enum class SolveOutcome : std::uint8_t { Found, Infeasible, Unbounded, LimitWithoutFeasible };
enum class EvolutionStop : std::uint8_t { Converged = 0, CannotImprove = 1, Budget = 2 };

struct SolveResult {
  SolveOutcome outcome = SolveOutcome::Infeasible;
  std::vector<double> values;
  double objective = 0;
  bool finished = false;
  bool not_linear = false;
  std::optional<EvolutionStop> evolution_stop;
};

// One budgeted evaluation at the point; none once the budget is spent.
std::optional<ModelEvaluation> evaluate_model(SolverProblem& problem, const std::vector<double>& x);
double goal_score(double objective, SolverGoal goal, double target);
// The residual made "at most 0 holds": negated for ">=".
double signed_residual(double residual, std::uint8_t relation);
// The largest breach over the constraints (NaN terms ignored), 0 when none is broken.
double violation_of(const std::vector<double>& signed_residuals, const std::vector<std::uint8_t>& relations);
// 1e-6 times the largest of 1 and the absolute constant right sides.
double feasibility_tolerance(const std::vector<GeneralConstraint>& constraints);

struct SolveInputs {
  SolverGoal goal = SolverGoal::Max;
  double target = 0;
  std::vector<double> start;
  std::vector<double> lower;
  std::vector<double> upper;
  std::vector<std::uint8_t> integer;
  double integer_optimality = 0;
};

SolveResult solve(SolverProblem& problem, const SolverModel& model, const SolveInputs& inputs);

// ---- The methods ----

// The linear program of Simplex LP: costs to minimise, rows (relation 0 "<=", 1 ">=", 2 "="), and the
// work budget that every call on it draws from.
struct LpRow {
  std::vector<double> coefficients;
  std::uint8_t relation = 0;
  double rhs = 0;
};
struct LinearProgram {
  std::vector<double> costs;
  std::vector<LpRow> rows;
  std::uint64_t work_budget = 0;
};
enum class LinearModelRefusal : std::uint8_t { Budget, NotLinear };
// n + 2 evaluations: the start, one unit step per variable, one probe.
core::Result<LinearProgram, LinearModelRefusal> build_linear_model(SolverProblem& problem, const std::vector<double>& start,
                                                                   SolverGoal goal, double target);
SolveResult solve_lp(const std::vector<double>& costs, const std::vector<LpRow>& rows, std::uint64_t& work_budget,
                     const std::vector<double>& lower, const std::vector<double>& upper);
// 0 optimal, 1 unbounded, 2 work budget spent.
int simplex_iterate(std::vector<std::vector<double>>& rows, std::vector<std::size_t>& basis, std::vector<double>& objective,
                    const std::vector<std::uint8_t>& eligible, std::uint64_t& work_budget);
void pivot_tableau(std::vector<std::vector<double>>& rows, std::vector<double>& objective, std::size_t r, std::size_t c);

SolveResult solve_grg(SolverProblem& problem, const std::vector<double>& start, const std::vector<double>& lower,
                      const std::vector<double>& upper, SolverGoal goal, double target);
std::optional<std::vector<double>> merit_gradient(SolverProblem& problem, std::size_t n, const std::vector<double>& lower,
                                                  const std::vector<double>& upper, SolverGoal goal, double target,
                                                  const std::vector<std::uint8_t>& relations, const std::vector<double>& x,
                                                  const std::vector<double>& lambda, double rho);
SolveResult grg_relaxation(SolverProblem& problem, const std::vector<double>& start, SolverGoal goal, double target,
                           const std::vector<double>& lower, const std::vector<double>& upper);

SolveResult solve_evolutionary(SolverProblem& problem, const EvolutionaryOptions& options, SolverGoal goal, double target,
                               const std::vector<double>& start, const std::vector<double>& lower,
                               const std::vector<double>& upper, const std::vector<std::uint8_t>& integer);

// The generator of the Evolutionary method.
struct SplitMix64 {
  std::uint64_t state;
  explicit SplitMix64(std::uint64_t seed) : state(seed ^ 0x2545F4914F6CDD1DULL) {}
  std::uint64_t next();
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
};

using RelaxationSolver = std::function<SolveResult(const std::vector<double>& lower, const std::vector<double>& upper)>;
SolveResult branch_and_bound(const std::vector<double>& lower, const std::vector<double>& upper,
                             const std::vector<std::uint8_t>& integer, std::size_t node_limit, double integer_optimality,
                             const RelaxationSolver& relaxation);

}  // namespace quorvel::engine::solver
