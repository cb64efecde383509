// Simplex LP: the linear model measured by unit steps and checked at a probe point, then a dense
// two-phase primal simplex on a tableau whose columns carry the variable bounds as shifts.

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/cmd/solver/solve_driver.hpp"

namespace quorvel::engine::solver {

namespace {

constexpr double SIMPLEX_INF = std::numeric_limits<double>::infinity();
constexpr std::uint64_t WORK_FLOOR = 2'000'000'000;

// The offsets are never zero and differ in sign between even and odd variables: 1.7, -0.8, 2.3,
// -0.6 for the first four. The probe moves all variables at once and so shows cross terms that
// single steps miss. For x·y from (0, 0) both unit steps measure slope 0, but the probe reads
// 1.7·-0.8 = -1.36 against a prediction of 0.
double probe_offset(std::size_t i) {
  if (i % 2 == 0) return static_cast<double>(i % 5) * 0.3 + 1.7;
  return static_cast<double>(i % 3) * (-0.2) + (-0.6);
}

bool all_finite(const std::vector<double>& xs) {
  return std::all_of(xs.begin(), xs.end(), [](double x) { return std::isfinite(x); });
}

// |F - P| within (|F| + 1 + S)·1e-6, where P = a·p + e and S = Σ|a_i·p_i|.
bool predicted(double f, const std::vector<double>& a, double e, const std::vector<double>& p) {
  if (!std::isfinite(f)) return false;
  // Sums start at -0.0 because adding to it leaves the first term unchanged, even a negative zero.
  double dot = -0.0;
  double s = -0.0;
  for (std::size_t i = 0; i < a.size() && i < p.size(); ++i) {
    dot += a[i] * p[i];
    s += std::fabs(a[i] * p[i]);
  }
  const double prediction = dot + e;
  return std::fabs(f - prediction) <= (std::fabs(f) + 1 + s) * 1e-6;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

// One tableau column, held at zero or more. solve_lp rebuilds a variable as its shift plus sign
// times the value of each of its columns.
struct Column {
  std::size_t variable;
  double sign;
};

}  // namespace

// Fits the objective as c·x + k and residual j as a[j]·x + e[j], with slopes taken as differences
// from the start. An objective 3x + 5 started at 2 reads 11, then 14 one step on, so c = 3 and k =
// 11 - 6 = 5.
core::Result<LinearProgram, LinearModelRefusal> build_linear_model(SolverProblem& problem, const std::vector<double>& start,
                                                                   SolverGoal goal, double target) {
  const std::size_t n = start.size();
  const std::size_t m = problem.constraints.size();
  const auto base = evaluate_model(problem, start);
  if (!base) return core::Err{LinearModelRefusal::Budget};
  const double f0 = base->objective;
  if (!std::isfinite(f0) || !all_finite(base->residuals)) return core::Err{LinearModelRefusal::NotLinear};
  const std::vector<double>& r0 = base->residuals;

  std::vector<double> c(n, 0.0);
  std::vector<std::vector<double>> a(m);
  for (std::vector<double>& row : a) row.assign(n, 0.0);
  std::vector<double> x = start;
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = start[i] + 1.0;
    const auto step = evaluate_model(problem, x);
    x[i] = start[i];
    if (!step) return core::Err{LinearModelRefusal::Budget};
    // A NaN read here is not refused at once: it spreads through the slope into k or e, and the
    // probe comparison then fails because comparing with NaN is false.
    c[i] = step->objective - f0;
    const std::size_t rows = std::min({step->residuals.size(), r0.size(), m});
    for (std::size_t j = 0; j < rows; ++j) a[j][i] = step->residuals[j] - r0[j];
  }
  const auto dot = [&](const std::vector<double>& coef) {
    double sum = -0.0;
    for (std::size_t i = 0; i < n; ++i) sum += coef[i] * start[i];
    return sum;
  };
  const double k = f0 - dot(c);
  std::vector<double> e(m, 0.0);
  for (std::size_t j = 0; j < m; ++j) e[j] = (j < r0.size() ? r0[j] : 0.0) - dot(a[j]);

  std::vector<double> p(n);
  for (std::size_t i = 0; i < n; ++i) p[i] = probe_offset(i) + start[i];
  const auto probe = evaluate_model(problem, p);
  if (!probe) return core::Err{LinearModelRefusal::Budget};
  if (!predicted(probe->objective, c, k, p)) return core::Err{LinearModelRefusal::NotLinear};
  const std::size_t checked = std::min(m, probe->residuals.size());
  for (std::size_t j = 0; j < checked; ++j) {
    if (!predicted(probe->residuals[j], a[j], e[j], p)) return core::Err{LinearModelRefusal::NotLinear};
  }

  LinearProgram lp;
  lp.rows.reserve(m + 1);
  for (std::size_t j = 0; j < m; ++j) lp.rows.push_back(LpRow{a[j], problem.constraints[j].relation, -e[j]});
  switch (goal) {
    case SolverGoal::Min: lp.costs = c; break;
    // solve_lp minimises, so Max negates the costs. The constant k stays out of the program, so
    // the objective solve_lp returns lacks it.
    case SolverGoal::Max:
      lp.costs = c;
      for (double& v : lp.costs) v = -v;
      break;
    case SolverGoal::Value:
      // With zero costs every feasible point is optimal, and the added equality row alone enforces
      // the target: 3x + 5 aimed at 20 becomes 3x = 15.
      lp.costs.assign(n, 0.0);
      lp.rows.push_back(LpRow{c, 2, target - k});
      break;
  }
  const std::uint64_t rows = lp.rows.size();
  // The product is at least what simplex_iterate charges for one pass over the widest tableau
  // solve_lp can build from this program, so a fresh budget covers a first pass even above the
  // floor.
  lp.work_budget = std::max<std::uint64_t>(WORK_FLOOR, saturating_mul(4 * n + 2 * rows + 1, rows + 2 * n + 1));
  return lp;
}

// Turns column c into a unit column with its 1 in row r, in the objective row too. The caller must
// then set basis[r] to c. A zero pivot leaves everything unchanged.
void pivot_tableau(std::vector<std::vector<double>>& rows, std::vector<double>& objective, std::size_t r, std::size_t c) {
  if (r >= rows.size() || c >= rows[r].size()) return;
  std::vector<double>& pivot_row = rows[r];
  const double p = pivot_row[c];
  if (p == 0) return;
  for (double& v : pivot_row) v /= p;
  // Entries of the pivot row that are zero change nothing below; the others are listed once.
  std::vector<std::size_t> nonzero;
  nonzero.reserve(pivot_row.size());
  for (std::size_t k = 0; k < pivot_row.size(); ++k) {
    if (pivot_row[k] != 0) nonzero.push_back(k);
  }
  const auto eliminate = [&](std::vector<double>& row) {
    if (c >= row.size()) return;
    // Copied because the loop below overwrites row[c] itself.
    const double h = row[c];
    if (h == 0) return;  // NaN is not 0
    const std::size_t len = std::min(row.size(), pivot_row.size());
    for (std::size_t k : nonzero) {
      if (k >= len) break;
      row[k] -= h * pivot_row[k];
    }
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i != r) eliminate(rows[i]);
  }
  eliminate(objective);
}

// Works in place and needs a tableau whose basis columns are unit columns with zero reduced cost.
// The last entry of each row is its right side; the last entry of objective is minus the current
// value. Each pass costs (rows + 1)·L, the final one that finds nothing to enter included: 3 rows
// of length 8 cost 32.
int simplex_iterate(std::vector<std::vector<double>>& rows, std::vector<std::size_t>& basis, std::vector<double>& objective,
                    const std::vector<std::uint8_t>& eligible, std::uint64_t& budget) {
  const std::uint64_t m = rows.size();
  const std::size_t L = objective.size();
  std::uint64_t cost = saturating_mul(m + 1, L == 0 ? 1 : L);
  cost = std::max<std::uint64_t>(cost, 1);
  if (budget < cost) return 2;
  if (L < 2) {
    budget -= cost;
    return 0;
  }
  std::uint32_t degenerate = 0;
  for (;;) {
    budget -= cost;
    std::optional<std::size_t> entering;
    for (std::size_t j = 0; j + 1 < L; ++j) {
      if (j >= eligible.size() || eligible[j] != 1 || !(objective[j] < -1e-9)) continue;
      // Normally the most negative reduced cost enters. After 51 pivots in a row without real
      // progress the first eligible column enters instead, which, with the lowest basis index
      // leaving on ties, is Bland's rule against cycling.
      if (degenerate >= 51) {
        entering = j;
        break;
      }
      if (!entering || objective[j] < objective[*entering]) entering = j;
    }
    if (!entering) return 0;
    const std::size_t c = *entering;
    std::optional<std::size_t> leaving;
    double best = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const double a = c < rows[i].size() ? rows[i][c] : 0.0;
      if (!(a > 1e-9)) continue;
      // The smallest ratio leaves, or another right side would turn negative. With right sides 6
      // and 4 over entries 2 and 4 the ratios are 3 and 1; pivoting on the first would leave the
      // second at 4 - 4·3 = -8.
      const double ratio = rows[i].back() / a;
      if (!leaving || ratio < best - 1e-12 || (std::fabs(ratio - best) <= 1e-12 && basis[i] < basis[*leaving])) {
        leaving = i;
        best = ratio;
      }
    }
    if (!leaving) return 1;
    pivot_tableau(rows, objective, *leaving, c);
    basis[*leaving] = c;
    degenerate = best > 1e-9 ? 0 : degenerate + 1;
    // Tested before the next pass subtracts, since the unsigned budget would wrap.
    if (budget < cost) return 2;
  }
}

// Minimises costs·x by moving the bounds into shifted columns, finding a feasible basis in phase
// one and improving it in phase two. A default SolveResult means infeasible. work_budget is drawn
// down in place, so repeated calls share it.
SolveResult solve_lp(const std::vector<double>& costs, const std::vector<LpRow>& program_rows, std::uint64_t& work_budget,
                     const std::vector<double>& lower, const std::vector<double>& upper) {
  const std::size_t nb = std::min(lower.size(), upper.size());
  for (std::size_t i = 0; i < nb; ++i) {
    if (lower[i] > upper[i]) return SolveResult{};
  }
  const std::size_t n = costs.size();
  const auto lo = [&](std::size_t i) { return i < lower.size() ? lower[i] : -SIMPLEX_INF; };
  const auto hi = [&](std::size_t i) { return i < upper.size() ? upper[i] : SIMPLEX_INF; };

  // Structural columns and shifts.
  std::vector<Column> columns;
  std::vector<double> shift(n, 0.0);
  std::vector<std::pair<std::size_t, double>> bound_rows;  // (column, upper - lower)
  for (std::size_t i = 0; i < n; ++i) {
    const bool finite_lo = std::isfinite(lo(i));
    const bool finite_hi = std::isfinite(hi(i));
    // A finite lower bound gives x = lo + t, an upper bound alone x = hi - t, and a free variable
    // x = t1 - t2. Bounds 2 to 5 become t >= 0 with the extra row t <= 3.
    if (finite_lo) {
      shift[i] = lo(i);
      columns.push_back({i, 1.0});
      if (finite_hi) bound_rows.emplace_back(columns.size() - 1, hi(i) - lo(i));
    } else if (finite_hi) {
      shift[i] = hi(i);
      columns.push_back({i, -1.0});
    } else {
      columns.push_back({i, 1.0});
      columns.push_back({i, -1.0});
    }
  }
  const std::size_t S = columns.size();

  // Rows in the column space, then the bound rows.
  struct WorkRow {
    std::vector<double> coefficients;
    std::uint8_t relation;
    double rhs;
  };
  std::vector<WorkRow> work;
  work.reserve(program_rows.size() + bound_rows.size());
  for (const LpRow& row : program_rows) {
    WorkRow w{std::vector<double>(S, 0.0), row.relation, row.rhs};
    for (std::size_t k = 0; k < S; ++k) {
      const Column& col = columns[k];
      const double a = col.variable < row.coefficients.size() ? row.coefficients[col.variable] : 0.0;
      w.coefficients[k] = col.sign * a;
    }
    double moved = 0;
    for (std::size_t i = 0; i < n && i < row.coefficients.size(); ++i) moved += row.coefficients[i] * shift[i];
    // The shifts' share moves to the right: 3x <= 10 with x = 2 + t becomes 3t <= 4.
    w.rhs = row.rhs - moved;
    work.push_back(std::move(w));
  }
  for (const auto& [column, span] : bound_rows) {
    WorkRow w{std::vector<double>(S, 0.0), 0, span};
    w.coefficients[column] = 1.0;
    work.push_back(std::move(w));
  }
  // Normalise to right sides of zero or more.
  for (WorkRow& w : work) {
    // The starting basis takes its values from the right sides, so none may be negative. -t <= -4
    // becomes t >= 4; an equality keeps its relation.
    if (!(w.rhs < 0)) continue;
    for (double& v : w.coefficients) v = -v;
    w.rhs = -w.rhs;
    if (w.relation == 0) {
      w.relation = 1;
    } else if (w.relation == 1) {
      w.relation = 0;
    }
  }
  std::size_t slacks = 0;
  std::size_t artificials = 0;
  for (const WorkRow& w : work) {
    if (w.relation == 0 || w.relation == 1) ++slacks;
    if (w.relation == 1 || w.relation == 2) ++artificials;
  }
  // Column order is structural, slack, artificial, right side; the index comparisons with
  // first_artificial below rely on it.
  const std::size_t L = S + slacks + artificials + 1;
  const std::size_t first_slack = S;
  const std::size_t first_artificial = S + slacks;
  std::vector<std::vector<double>> rows;
  rows.reserve(work.size());
  std::vector<std::size_t> basis;
  basis.reserve(work.size());
  std::size_t next_slack = first_slack;
  std::size_t next_artificial = first_artificial;
  for (const WorkRow& w : work) {
    std::vector<double> row(L, 0.0);
    std::copy(w.coefficients.begin(), w.coefficients.end(), row.begin());
    if (w.relation == 0) {
      row[next_slack] = 1;
      basis.push_back(next_slack++);
    } else if (w.relation == 1) {
      // A ">=" row's slack enters with -1 and cannot start in the basis at a nonnegative value, so
      // an artificial does.
      row[next_slack++] = -1;
      row[next_artificial] = 1;
      basis.push_back(next_artificial++);
    } else {
      row[next_artificial] = 1;
      basis.push_back(next_artificial++);
    }
    row[L - 1] = w.rhs;
    rows.push_back(std::move(row));
  }

  std::vector<double> objective(L, 0.0);
  if (artificials > 0) {
    for (std::size_t j = first_artificial; j + 1 < L; ++j) objective[j] = 1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Subtracting each row with an artificial in the basis zeroes that artificial's reduced cost
      // and leaves minus the sum of artificials in the last entry.
      if (basis[i] < first_artificial) continue;
      for (std::size_t j = 0; j < L; ++j) objective[j] -= rows[i][j];
    }
    const std::vector<std::uint8_t> all(L, 1);
    const int phase_one = simplex_iterate(rows, basis, objective, all, work_budget);
    if (phase_one == 2) return SolveResult{SolveOutcome::LimitWithoutFeasible, {}, 0, false, false, std::nullopt};
    double w = 1;
    for (const WorkRow& row : work) w = std::max(w, std::fabs(row.rhs));
    // What remains is the sum of artificials, judged relative to the largest right side: with 500
    // up to 5e-5 counts as zero.
    if (-objective[L - 1] > 1e-7 * w) return SolveResult{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Artificials still in the basis are near zero, so a pivot entry of either sign will do to
      // swap them out. A row without a usable entry is redundant, and its artificial stays.
      if (basis[i] < first_artificial) continue;
      for (std::size_t j = 0; j < first_artificial; ++j) {
        if (std::fabs(rows[i][j]) > 1e-9) {
          pivot_tableau(rows, objective, i, j);
          basis[i] = j;
          break;
        }
      }
    }
  }

  std::fill(objective.begin(), objective.end(), 0.0);
  for (std::size_t k = 0; k < S; ++k) {
    const Column& col = columns[k];
    objective[k] = costs[col.variable] * col.sign;
  }
  // Zeroes the reduced cost of each basic column, as simplex_iterate expects.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t b = basis[i];
    const double cost = objective[b];
    if (cost == 0) continue;
    for (std::size_t j = 0; j < L; ++j) objective[j] -= cost * rows[i][j];
  }
  // Artificials may not enter again, or phase two could leave the feasible region.
  std::vector<std::uint8_t> eligible(L, 0);
  std::fill(eligible.begin(), eligible.begin() + static_cast<std::ptrdiff_t>(first_artificial), 1);
  const int phase_two = simplex_iterate(rows, basis, objective, eligible, work_budget);
  if (phase_two == 2) return SolveResult{SolveOutcome::LimitWithoutFeasible, {}, 0, false, false, std::nullopt};
  if (phase_two == 1) return SolveResult{SolveOutcome::Unbounded, {}, 0, false, false, std::nullopt};

  std::vector<double> column_value(L - 1, 0.0);
  for (std::size_t i = 0; i < rows.size(); ++i) column_value[basis[i]] = rows[i][L - 1];
  std::vector<double> x = shift;
  std::vector<double> moved(n, -0.0);
  for (std::size_t k = 0; k < S; ++k) moved[columns[k].variable] += columns[k].sign * column_value[k];
  // Columns outside the basis are zero, so such a variable rests on its shift.
  for (std::size_t i = 0; i < n; ++i) x[i] = shift[i] + moved[i];
  double value = -0.0;
  for (std::size_t i = 0; i < n; ++i) value += costs[i] * x[i];
  return SolveResult{SolveOutcome::Found, std::move(x), value, true, false, std::nullopt};
}

}  // namespace quorvel::engine::solver
