#pragma once
// The search of goal seek: a secant search that bisects once the root is bracketed.

#include <cstdint>
#include <functional>

namespace quorvel::engine {

struct GoalSeekOutcome {
  double x = 0;         // the best input found
  double residual = 0;  // the set cell's value there minus the target
  std::uint32_t iterations = 0;
  bool converged = false;
};

// `objective` gives the residual at x (NaN for a value that is not a number). At most
// min(max_iterations, 10000) + 1 evaluations; `max_change` that is not positive and finite is 0.001.
GoalSeekOutcome goal_seek_search(double x0, const std::function<double(double)>& objective,
                                 std::uint32_t max_iterations, double max_change);

}  // namespace quorvel::engine
