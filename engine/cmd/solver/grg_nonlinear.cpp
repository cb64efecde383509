// GRG Nonlinear: an augmented Lagrangian over the general constraints, each pass minimising the merit
// function by projected gradient steps (Armijo backtracking, Barzilai-Borwein lengths) with central
// differences; the bounds hold exactly through projection.

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/cmd/solver/solve_driver.hpp"

namespace quorvel::engine::solver {

namespace {

constexpr double GRG_INF = std::numeric_limits<double>::infinity();
constexpr int OUTER_PASSES = 40;
constexpr int INNER_STEPS = 500;
// Each failed trial quarters the step, so a search that uses all the trials ends with a step about
// 1e24 times shorter.
constexpr int LINE_SEARCH_TRIALS = 40;

// Relation 2 is an equality, penalised on both sides; the others are one-sided, with a positive
// residual meaning violated. With rho 10 and lambda 0, a residual of 0.5 adds 1.25 under either
// form, while -1 adds 5 to an equality and nothing to an inequality.
double merit(double f, const std::vector<double>& s, const std::vector<std::uint8_t>& relations,
             const std::vector<double>& lambda, double rho) {
  double total = f;
  const std::size_t m = std::min({lambda.size(), s.size(), relations.size()});
  for (std::size_t j = 0; j < m; ++j) {
    if (relations[j] == 2) {
      total += (rho / 2) * s[j] * s[j] + lambda[j] * s[j];
    } else {
      const double t = std::max(lambda[j] + rho * s[j], 0.0);
      total += (t * t - lambda[j] * lambda[j]) / (2 * rho);
    }
  }
  return total;
}

// The first test is negated so that NaN lands on the lower bound. Variables past the end of either
// bound list stay as they are.
void project(std::vector<double>& x, const std::vector<double>& lower, const std::vector<double>& upper) {
  const std::size_t n = std::min({x.size(), lower.size(), upper.size()});
  for (std::size_t i = 0; i < n; ++i) {
    if (!(x[i] >= lower[i])) x[i] = lower[i];
    if (x[i] > upper[i]) x[i] = upper[i];
  }
}

std::vector<double> signed_residuals(const ModelEvaluation& e, const std::vector<std::uint8_t>& relations) {
  std::vector<double> s(e.residuals.size());
  for (std::size_t j = 0; j < s.size(); ++j) s[j] = signed_residual(e.residuals[j], j < relations.size() ? relations[j] : 0);
  return s;
}

}  // namespace

// Each variable that can move costs two evaluations, and a refusal of either one gives none for
// the whole gradient. The probe distance grows with the value: 1e-6 up to a size of 1, 5e-6 at 5.
std::optional<std::vector<double>> merit_gradient(SolverProblem& problem, std::size_t n, const std::vector<double>& lower,
                                                  const std::vector<double>& upper, SolverGoal goal, double target,
                                                  const std::vector<std::uint8_t>& relations, const std::vector<double>& x,
                                                  const std::vector<double>& lambda, double rho) {
  std::vector<double> g(n, 0.0);
  std::vector<double> point = x;
  point.resize(std::max(point.size(), n), 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double xi = i < x.size() ? x[i] : 0.0;
    const double h = std::max(std::fabs(xi), 1.0) * 1e-6;
    const double lo = i < lower.size() ? lower[i] : -GRG_INF;
    const double hi = i < upper.size() ? upper[i] : GRG_INF;
    // A probe that would leave the bounds stays at x, which makes the difference one-sided: at 0
    // with lower bound 0 it uses 0 and 1e-6. With both sides blocked the component stays 0.
    const double t = lo <= xi - h ? xi - h : xi;
    const double u = hi >= xi + h ? xi + h : xi;
    if (!(t < u)) continue;
    point[i] = t;
    const auto at_t = evaluate_model(problem, point);
    if (!at_t) return std::nullopt;
    point[i] = u;
    const auto at_u = evaluate_model(problem, point);
    // `point` is shared by all the variables, so this one must be restored before the next is
    // probed.
    point[i] = xi;
    if (!at_u) return std::nullopt;
    const double lt = merit(goal_score(at_t->objective, goal, target), signed_residuals(*at_t, relations), relations, lambda, rho);
    const double lu = merit(goal_score(at_u->objective, goal, target), signed_residuals(*at_u, relations), relations, lambda, rho);
    const double gi = (lu - lt) / (u - t);
    // A slope that is not finite becomes 0, which holds this variable still for the step instead
    // of spreading NaN to the point.
    g[i] = std::isfinite(gi) ? gi : 0.0;
  }
  return g;
}

// Minimises the goal score. Throughout the passes x, f and s describe the same point, so every
// exit that takes y must take all three.
SolveResult solve_grg(SolverProblem& problem, const std::vector<double>& start, const std::vector<double>& lower,
                      const std::vector<double>& upper, SolverGoal goal, double target) {
  const std::size_t n = start.size();
  std::vector<std::uint8_t> relations;
  relations.reserve(problem.constraints.size());
  for (const GeneralConstraint& c : problem.constraints) relations.push_back(c.relation);
  const std::size_t m = relations.size();
  const double tol = feasibility_tolerance(problem.constraints);

  std::vector<double> x = start;
  project(x, lower, upper);
  const auto first = evaluate_model(problem, x);
  if (!first) return SolveResult{SolveOutcome::LimitWithoutFeasible, {}, 0, false, false, std::nullopt};
  double f = goal_score(first->objective, goal, target);
  // Without a finite score at the start, no later merit could be compared with it.
  if (!std::isfinite(f)) return SolveResult{};
  std::vector<double> s = signed_residuals(*first, relations);
  double v_prev = violation_of(s, relations);
  double rho = 10;
  std::vector<double> lambda(m, 0.0);
  const double big = (std::fabs(f) + 1) * 1e15;
  bool by_budget = false;
  bool converged = false;
  double alpha = 1;
  const auto budget_spent = [&] { return problem.evaluations >= problem.evaluation_budget; };

  for (int pass = 0; pass < OUTER_PASSES && !by_budget && !converged; ++pass) {
    // The multipliers and rho changed at the end of the last pass, so the old merit value and
    // gradient no longer apply to the same point.
    double L = merit(f, s, relations, lambda, rho);
    auto g = merit_gradient(problem, n, lower, upper, goal, target, relations, x, lambda, rho);
    if (!g) {
      by_budget = true;
      break;
    }
    if (pass == 0) {
      double largest = 0;
      for (double gi : *g) {
        if (std::fabs(gi) > largest) largest = std::fabs(gi);
      }
      // Scales the first step so that the steepest variable moves by 1: a largest slope of 50
      // gives 0.02. Later passes go on with the length they inherit.
      alpha = largest > 0 ? 1 / largest : 1.0;
    }
    bool inner_converged = false;
    int small_steps = 0;
    for (int step = 0; step < INNER_STEPS; ++step) {
      std::vector<double> y;
      std::optional<ModelEvaluation> at_y;
      double fy = 0;
      double ly = 0;
      std::vector<double> sy;
      bool accepted = false;
      for (int trial = 0; trial < LINE_SEARCH_TRIALS; ++trial) {
        y = x;
        for (std::size_t i = 0; i < n; ++i) y[i] = x[i] - alpha * (*g)[i];
        project(y, lower, upper);
        at_y = evaluate_model(problem, y);
        if (!at_y) {
          by_budget = true;
          break;
        }
        fy = goal_score(at_y->objective, goal, target);
        sy = signed_residuals(*at_y, relations);
        ly = merit(fy, sy, relations, lambda, rho);
        double decrease = 0;
        // Uses the movement left after projection, so a variable held at its bound promises no
        // decrease and can't make the test too strict.
        for (std::size_t i = 0; i < n; ++i) decrease += (x[i] - y[i]) * (*g)[i];
        if (std::isfinite(ly) && ly <= L - 1e-4 * decrease) {
          accepted = true;
          break;
        }
        alpha /= 4;
      }
      if (by_budget) break;
      // No trial lowered the merit enough. With budget left this counts as having arrived at a
      // minimum; otherwise the search was cut short.
      if (!accepted) {
        if (budget_spent()) {
          by_budget = true;
        } else {
          inner_converged = true;
        }
        break;
      }
      if (std::fabs(fy) > big) return SolveResult{SolveOutcome::Unbounded, {}, 0, false, false, std::nullopt};
      for (std::size_t i = 0; i < n; ++i) {
        if (std::fabs(y[i]) > (std::fabs(start[i]) + 1) * 1e15) {
          return SolveResult{SolveOutcome::Unbounded, {}, 0, false, false, std::nullopt};
        }
      }
      double largest_d = 0;
      double largest_y = 0;
      for (std::size_t i = 0; i < n; ++i) {
        largest_d = std::max(largest_d, std::fabs(y[i] - x[i]));
        largest_y = std::max(largest_y, std::fabs(y[i]));
      }
      const double step_floor = n == 0 ? 1e-10 : 1e-10 * std::max(1.0, largest_y);
      // A step is small when the point or the merit hardly changes. Three in a row are needed to
      // stop, as one short step may only come from a poor step length.
      const bool small = largest_d <= step_floor || std::fabs(L - ly) <= (std::fabs(L) + 1) * 1e-13;
      small_steps = small ? small_steps + 1 : 0;
      if (small_steps > 2) {
        x = y, f = fy, s = sy;
        if (budget_spent()) {
          by_budget = true;
        } else {
          inner_converged = true;
        }
        break;
      }
      auto g_next = merit_gradient(problem, n, lower, upper, goal, target, relations, y, lambda, rho);
      if (!g_next) {
        // The accepted point is kept although its gradient could not be finished.
        x = y, f = fy, s = sy;
        by_budget = true;
        break;
      }
      double q = 0;
      double p = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const double d = y[i] - x[i];
        q += d * ((*g_next)[i] - (*g)[i]);
        p += d * d;
      }
      // Without positive curvature along the step the ratio below means nothing, so the length
      // just grows fourfold, up to 1e12.
      if (q <= 0) {
        alpha = std::min(4 * alpha, 1e12);
      } else {
        // The Barzilai-Borwein length. For 3x², whose slope is 6x, a move of -1 gives p = 1 and q
        // = 6; the length 1/6 then leads straight to the minimum at 0.
        const double ratio = p / q;
        alpha = std::isnan(ratio) ? 1e-12 : std::clamp(ratio, 1e-12, 1e12);
      }
      const bool flat = std::all_of(g_next->begin(), g_next->end(), [](double gi) { return gi == 0; });
      // Must follow the length calculation, which reads the old x and g, and the flat test, which
      // reads g_next before it is moved away.
      x = y, f = fy, s = sy, L = ly, g = std::move(g_next);
      if (flat) {
        inner_converged = true;
        break;
      }
      if (step + 1 == INNER_STEPS && budget_spent()) by_budget = true;
    }
    if (by_budget) break;

    const double v = violation_of(s, relations);
    bool pass_converged = false;
    double closing = 1e-8;
    // Without general constraints there are no multipliers to improve, so one converged pass is
    // enough.
    if (m == 0) {
      if (inner_converged && v <= 1e-6) {
        converged = true;
        break;
      }
    } else {
      pass_converged = inner_converged && v <= tol;
      // Ending the passes asks for a hundredth of the tolerance: with 1e-6, the violation must
      // reach 1e-8.
      closing = 0.01 * tol;
    }
    for (std::size_t j = 0; j < m; ++j) {
      // Uses the rho this pass was minimised with, so it must come before rho is raised. With rho
      // 10, a residual of 0.5 lifts a multiplier from 0 to 5; for an inequality, -0.1 would give
      // -1 and is held at 0.
      lambda[j] = lambda[j] + rho * s[j];
      if (relations[j] != 2) lambda[j] = std::max(lambda[j], 0.0);
    }
    // The penalty grows tenfold unless the violation fell to a quarter: from 0.8 to 0.3 raises it,
    // to 0.2 doesn't.
    if (v > 0.25 * v_prev) rho = std::min(10 * rho, 1e10);
    if (pass_converged && v <= closing) {
      converged = true;
      break;
    }
    v_prev = v;
  }

  const double v = violation_of(s, relations);
  const double finish_tol = m == 0 ? 1e-6 : tol;
  // A point up to ten times over the tolerance still counts as found, but it is reported as
  // finished only if the passes converged or the violation is within the tolerance itself.
  if (v > 10 * finish_tol) {
    return SolveResult{by_budget ? SolveOutcome::LimitWithoutFeasible : SolveOutcome::Infeasible, {}, 0, false, false,
                       std::nullopt};
  }
  return SolveResult{SolveOutcome::Found, x, f, !by_budget && (converged || v <= finish_tol), false, std::nullopt};
}

SolveResult grg_relaxation(SolverProblem& problem, const std::vector<double>& start, SolverGoal goal, double target,
                           const std::vector<double>& lower, const std::vector<double>& upper) {
  // A node whose bounds crossed (a branch beyond a fractional bound) holds no point.
  const std::size_t nb = std::min(lower.size(), upper.size());
  for (std::size_t i = 0; i < nb; ++i) {
    if (lower[i] > upper[i]) return SolveResult{};
  }
  std::vector<double> x = start;
  // solve_grg measures runaway values from the start it is given, here the projected one.
  project(x, lower, upper);
  return solve_grg(problem, x, lower, upper, goal, target);
}

}  // namespace quorvel::engine::solver
