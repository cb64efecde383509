// The Evolutionary method: a seeded population search (tournaments of two, blend crossover, Gaussian
// mutation, elitism of one) inside finite search bounds, then a compass polish of the best point.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/cmd/solver/solve_driver.hpp"

namespace quorvel::engine::solver {

// Unsigned arithmetic wraps, so the state walks through all 2^64 values before it repeats, and one
// seed gives one sequence. Each call moves the state: adding, dropping or reordering a draw
// anywhere in the search changes every later number and so the result for a given seed.
std::uint64_t SplitMix64::next() {
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

namespace {

constexpr double EVOLUTION_INF = std::numeric_limits<double>::infinity();
constexpr int POLISH_ROUNDS = 10'000;

// Lower is better for both numbers. The infinite defaults make an unscored or unusable point lose
// to any point with finite numbers.
struct Candidate {
  std::vector<double> x;
  double score = EVOLUTION_INF;
  double violation = EVOLUTION_INF;
};

// `lo` and `hi` are finite even where the model gives no bound. `integer` is borrowed from the
// caller, must outlive the search, and may be shorter than the variables; the missing entries
// count as not integer.
struct SearchBounds {
  std::vector<double> lo;
  std::vector<double> hi;
  std::vector<double> range;
  const std::vector<std::uint8_t>* integer;
};

bool better(const Candidate& a, const Candidate& b, double tol) {
  const bool a_ok = a.violation <= tol;
  const bool b_ok = b.violation <= tol;
  if (a_ok) return !b_ok || a.score < b.score;
  return !b_ok && a.violation < b.violation;
}

double round_half_away(double x) { return std::round(x); }

// A value that is not finite goes to the lower bound. An integer variable is rounded, then clamped
// to the whole numbers inside the bounds: with bounds 0.4 to 3.6, 3.6 rounds to 4 and comes back
// to 3. The bounds must hold a whole number, which solve_evolutionary checks first.
void project_to_bounds(const SearchBounds& b, std::vector<double>& x) {
  for (std::size_t i = 0; i < x.size() && i < b.lo.size(); ++i) {
    x[i] = std::isfinite(x[i]) ? std::clamp(x[i], b.lo[i], b.hi[i]) : b.lo[i];
    if (i < b.integer->size() && (*b.integer)[i] == 1) {
      x[i] = std::clamp(round_half_away(x[i]), std::ceil(b.lo[i]), std::floor(b.hi[i]));
    }
  }
}

struct RunContext {
  SolverProblem& problem;
  SolverGoal goal;
  double target;
  std::vector<std::uint8_t> relations;
};

// None means the evaluation was refused, and the callers then stop instead of treating the point
// as bad. A score that is not finite becomes infinity, since NaN would spoil the comparisons in
// better().
std::optional<Candidate> score_candidate(RunContext& ctx, const std::vector<double>& x) {
  const auto e = evaluate_model(ctx.problem, x);
  if (!e) return std::nullopt;
  Candidate c;
  c.x = x;
  const double score = goal_score(e->objective, ctx.goal, ctx.target);
  c.score = std::isfinite(score) ? score : EVOLUTION_INF;
  const std::size_t m = std::min(e->residuals.size(), ctx.relations.size());
  std::vector<double> s(m);
  bool finite = true;
  for (std::size_t j = 0; j < m; ++j) {
    s[j] = signed_residual(e->residuals[j], ctx.relations[j]);
    if (!std::isfinite(s[j])) finite = false;
  }
  // The separate flag makes one residual that is not finite count as infinite violation, whatever
  // number violation_of makes of it.
  const double v = violation_of(s, ctx.relations);
  c.violation = finite && std::isfinite(v) ? v : EVOLUTION_INF;
  return c;
}

// The blend weight runs from -0.25 to 1.25 as the draw goes from 0 to 1, so a child may land a
// quarter of the gap outside its parents: 10 and 20 give 7.5 to 22.5. The caller projects the
// child back into the bounds.
std::vector<double> breed_child(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& range,
                                double mutation_rate, SplitMix64& rng) {
  const std::size_t n = std::min({a.size(), b.size(), range.size()});
  std::vector<double> child(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double u1 = rng.uniform();
    child[i] = a[i] + (b[i] - a[i]) * (1.5 * u1 - 0.25);
    const double u2 = rng.uniform();
    if (mutation_rate > u2) {
      const double u3 = rng.uniform();
      const double u4 = rng.uniform();
      // Box-Muller turns two uniform draws into one normal number. The floor under u3 keeps the
      // logarithm finite when the draw is 0. The mutation's standard deviation is a tenth of the
      // variable's range.
      const double z = std::cos(u4 * 2 * std::numbers::pi) * std::sqrt(-2 * std::log(std::max(u3, 0x1.0p-1022)));
      child[i] = child[i] + z * (range[i] * 0.1);
    }
  }
  return child;
}

}  // namespace

SolveResult solve_evolutionary(SolverProblem& problem, const EvolutionaryOptions& options, SolverGoal goal, double target,
                               const std::vector<double>& start, const std::vector<double>& lower,
                               const std::vector<double>& upper, const std::vector<std::uint8_t>& integer) {
  const std::size_t n = start.size();
  std::vector<double> x = start;
  const auto lo_of = [&](std::size_t i) { return i < lower.size() ? lower[i] : -EVOLUTION_INF; };
  const auto hi_of = [&](std::size_t i) { return i < upper.size() ? upper[i] : EVOLUTION_INF; };
  for (std::size_t i = 0; i < n; ++i) {
    // The negated comparison also catches NaN, which moves to the lower bound.
    if (!(x[i] >= lo_of(i))) x[i] = lo_of(i);
    if (x[i] > hi_of(i)) x[i] = hi_of(i);
  }
  SearchBounds bounds{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n), &integer};
  for (std::size_t i = 0; i < n; ++i) {
    // An open side gets a window of 100 around the start: a start of 7 with no bounds is searched
    // from -93 to 107.
    bounds.lo[i] = std::isfinite(lo_of(i)) ? lo_of(i) : x[i] - 100;
    bounds.hi[i] = std::isfinite(hi_of(i)) ? hi_of(i) : x[i] + 100;
    // The floor keeps the range positive when both bounds are equal; `lo` and `hi` still pin the
    // variable.
    bounds.range[i] = std::max(bounds.hi[i] - bounds.lo[i], 1e-9);
    const bool is_integer = i < integer.size() && integer[i] == 1;
    // No point exists between crossed bounds, or where no whole number fits, such as 1.2 to 1.8.
    // Leaving here also keeps such bounds away from std::clamp, which requires them in order.
    if ((is_integer && std::ceil(bounds.lo[i]) > std::floor(bounds.hi[i])) || bounds.hi[i] < bounds.lo[i]) {
      SolveResult r;
      r.evolution_stop = EvolutionStop::Converged;
      return r;
    }
  }
  RunContext ctx{problem, goal, target, {}};
  for (const GeneralConstraint& c : problem.constraints) ctx.relations.push_back(c.relation);
  const double tol = feasibility_tolerance(problem.constraints);
  // At least 10 members also keeps the remainder by P in the tournament well defined.
  const std::size_t P = static_cast<std::size_t>(std::clamp<std::uint64_t>(options.population_size, 10, 1000));
  SplitMix64 rng(options.random_seed);

  std::vector<Candidate> population;
  population.reserve(P);
  std::optional<Candidate> best;
  EvolutionStop stop = EvolutionStop::Budget;
  {
    std::vector<double> first = x;
    project_to_bounds(bounds, first);
    for (std::size_t k = 0; k < P; ++k) {
      std::vector<double> point;
      if (k == 0) {
        point = first;
      } else {
        point.resize(n);
        for (std::size_t i = 0; i < n; ++i) point[i] = bounds.lo[i] + rng.uniform() * (bounds.hi[i] - bounds.lo[i]);
        project_to_bounds(bounds, point);
      }
      auto c = score_candidate(ctx, point);
      // A refusal leaves the population short of P, which the main loop tests before anything
      // else.
      if (!c) break;
      if (!best || better(*c, *best, tol)) best = *c;
      population.push_back(std::move(*c));
    }
  }
  std::uint64_t generation = 0;
  std::uint64_t last_improvement = 0;
  // Both picks may be the same member, and a tie goes to the first. The reference points into
  // `population`, so it holds only until the next generation replaces it.
  const auto tournament = [&]() -> const Candidate& {
    const std::size_t i = static_cast<std::size_t>(rng.next() % P);
    const std::size_t j = static_cast<std::size_t>(rng.next() % P);
    return better(population[j], population[i], tol) ? population[j] : population[i];
  };
  for (;;) {
    // This test must come first: `best` is empty when even the first point was refused, and the
    // code below dereferences it.
    if (population.size() < P) {
      stop = EvolutionStop::Budget;
      break;
    }
    if (best->violation <= tol && generation >= 5) {
      const double reach = std::max(std::fabs(best->score), 1.0) * options.convergence;
      std::size_t close = 0;
      for (const Candidate& c : population) {
        if (c.violation <= tol && std::fabs(c.score - best->score) <= reach) ++close;
      }
      // Whole-number form of 99 percent: 100 members need 99 close ones, and 10 members need all
      // 10.
      if (close * 100 >= 99 * P) {
        stop = EvolutionStop::Converged;
        break;
      }
    }
    if (generation - last_improvement >= options.generations_without_improvement) {
      stop = EvolutionStop::CannotImprove;
      break;
    }
    std::vector<Candidate> next;
    next.reserve(P);
    // The best point passes on with the score it has, which costs no evaluation and keeps the
    // population from losing it.
    next.push_back(*best);
    bool refused = false;
    while (next.size() < P) {
      const Candidate& a = tournament();
      const Candidate& b = tournament();
      std::vector<double> child = breed_child(a.x, b.x, bounds.range, options.mutation_rate, rng);
      project_to_bounds(bounds, child);
      auto c = score_candidate(ctx, child);
      if (!c) {
        refused = true;
        break;
      }
      next.push_back(std::move(*c));
    }
    if (refused) {
      stop = EvolutionStop::Budget;
      break;
    }
    ++generation;
    population = std::move(next);
    for (const Candidate& c : population) {
      if (!better(c, *best, tol)) continue;
      // Measured against the old best, before it is replaced. A gain below the relative 1e-9 still
      // updates `best` but doesn't reset the count of idle generations; while the best is
      // infeasible, any better point resets it.
      const bool improved = best->violation > tol || best->score - c.score > 1e-9 * std::max(std::fabs(best->score), 1.0);
      best = c;
      if (improved) last_improvement = generation;
    }
  }

  if (best) {
    std::vector<double> step(n);
    for (std::size_t i = 0; i < n; ++i) step[i] = 0.01 * bounds.range[i];
    const auto is_integer = [&](std::size_t i) { return i < integer.size() && integer[i] == 1; };
    bool refused = false;
    for (int round = 0; round < POLISH_ROUNDS && !refused; ++round) {
      bool any = false;
      for (std::size_t i = 0; i < n; ++i) {
        // Only continuous variables keep the polish going. A step starts at 1 percent of the
        // range, so for a range of 1 or more it takes 24 halvings to fall below this limit.
        if (!is_integer(i) && step[i] > 1e-9 * std::max(bounds.range[i], 1.0)) any = true;
      }
      if (!any) break;
      bool accepted_any = false;
      for (std::size_t i = 0; i < n && !refused; ++i) {
        if (is_integer(i)) continue;
        for (const double sign : {1.0, -1.0}) {
          std::vector<double> trial = best->x;
          trial[i] = trial[i] + sign * step[i];
          project_to_bounds(bounds, trial);
          // At a bound the projection can undo the whole step; skipping it saves an evaluation.
          if (trial == best->x) continue;
          auto c = score_candidate(ctx, trial);
          if (!c) {
            refused = true;
            break;
          }
          if (better(*c, *best, tol)) {
            best = std::move(*c);
            accepted_any = true;
            break;
          }
        }
      }
      // The steps shrink only after a full round without a gain, so a useful length is used again.
      if (!accepted_any && !refused) {
        for (double& s : step) s /= 2;
      }
    }
  }

  SolveResult r;
  r.evolution_stop = stop;
  if (!best || best->violation > tol) {
    r.outcome = stop == EvolutionStop::Budget ? SolveOutcome::LimitWithoutFeasible : SolveOutcome::Infeasible;
    return r;
  }
  r.outcome = SolveOutcome::Found;
  r.values = best->x;
  r.objective = best->score;
  r.finished = stop != EvolutionStop::Budget;
  return r;
}

}  // namespace quorvel::engine::solver
