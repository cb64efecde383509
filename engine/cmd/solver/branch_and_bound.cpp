// Integer branch and bound around a relaxation solver: depth first, on the most fractional integer
// variable, the child on the nearer integer's side first, pruned by the integer optimality gap.

#include <cmath>
#include <utility>

#include "engine/cmd/solver/solve_driver.hpp"

namespace quorvel::engine::solver {

// The search minimises: a lower objective is better. Entries of integer equal to 1 mark the
// variables that must end whole, and q is the relative gap by which a node must beat the incumbent
// to stay in play.
SolveResult branch_and_bound(const std::vector<double>& lower, const std::vector<double>& upper,
                             const std::vector<std::uint8_t>& integer, std::size_t node_limit, double q,
                             const RelaxationSolver& relaxation) {
  struct Node {
    std::vector<double> lower;
    std::vector<double> upper;
  };
  std::vector<Node> stack;
  stack.push_back(Node{lower, upper});
  std::optional<std::vector<double>> incumbent;
  double best = 0;
  std::size_t solved = 0;
  bool unfinished = false;
  bool limited = false;
  while (!stack.empty()) {
    Node node = std::move(stack.back());
    stack.pop_back();
    // Checked before the relaxation runs, so a node_limit of 0 solves nothing and ends as
    // LimitWithoutFeasible.
    if (solved >= node_limit) {
      limited = true;
      break;
    }
    SolveResult r = relaxation(node.lower, node.upper);
    ++solved;
    if (r.outcome == SolveOutcome::Infeasible) continue;
    if (r.outcome == SolveOutcome::Unbounded) {
      if (solved == 1) return SolveResult{SolveOutcome::Unbounded, {}, 0, false, false, std::nullopt};
      continue;
    }
    if (r.outcome == SolveOutcome::LimitWithoutFeasible) {
      limited = true;
      break;
    }
    if (!r.finished) unfinished = true;
    const double p = r.objective;
    // With best 100 and q 0.01 the cutoff is just under 99, so a node at 99.5 is dropped. The 1e-9
    // term drops ties even when q is 0.
    if (incumbent && p >= best - std::max(std::fabs(best), 1e-12) * q - (std::fabs(best) + 1) * 1e-9) continue;
    std::optional<std::size_t> branch;
    double widest = 0;
    const std::size_t n = std::min(integer.size(), r.values.size());
    for (std::size_t k = 0; k < n; ++k) {
      if (integer[k] != 1) continue;
      const double distance = std::fabs(r.values[k] - std::round(r.values[k]));
      // Written as a negation so that a NaN distance is skipped too.
      if (!(distance > 1e-6)) continue;
      // On equal distances the later variable wins: 2.5 then 4.5 branches on the second.
      if (!branch || distance >= widest) {
        branch = k;
        widest = distance;
      }
    }
    if (!branch) {
      // Values within 1e-6 of a whole number are snapped to it; the objective stays as the
      // relaxation gave it.
      for (std::size_t k = 0; k < n; ++k) {
        if (integer[k] == 1) r.values[k] = std::round(r.values[k]);
      }
      incumbent = std::move(r.values);
      best = p;
      continue;
    }
    const std::size_t k = *branch;
    const double j = r.values[k];
    Node down = node;
    Node up = std::move(node);
    const double below = std::floor(j);
    const double above = std::ceil(j);
    // Bounds only ever tighten. A NaN bound needs its own test because comparing with NaN is
    // false.
    if (below < down.upper[k] || std::isnan(down.upper[k])) down.upper[k] = below;
    if (above > up.lower[k] || std::isnan(up.lower[k])) up.lower[k] = above;
    // The child pushed last is popped first: 3.2 explores the side capped at 3 first, while 3.5
    // goes up to 4.
    if (j - below < 0.5) {
      stack.push_back(std::move(up));
      stack.push_back(std::move(down));
    } else {
      stack.push_back(std::move(down));
      stack.push_back(std::move(up));
    }
  }
  if (!limited) {
    if (incumbent) return SolveResult{SolveOutcome::Found, std::move(*incumbent), best, !unfinished, false, std::nullopt};
    // An empty stack proves infeasibility only if no relaxation stopped early.
    return SolveResult{unfinished ? SolveOutcome::LimitWithoutFeasible : SolveOutcome::Infeasible, {}, 0, false, false,
                       std::nullopt};
  }
  if (incumbent) return SolveResult{SolveOutcome::Found, std::move(*incumbent), best, false, false, std::nullopt};
  return SolveResult{SolveOutcome::LimitWithoutFeasible, {}, 0, false, false, std::nullopt};
}

}  // namespace quorvel::engine::solver
