// A Value Of goal is met only when the objective reaches the target; a target no point reaches ends
// with no solution, whichever method searched.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sheet_support.hpp"

namespace quorvel::engine::solver_value_of_test {

using namespace quorvel::engine::testing;

// A1 starts at 1 in each case, and the reachable targets need it to move: A1*A1+1 gives 17 at 4 or
// -4, and 2*A1 gives 8 at 4. The others lie outside the objective's range: A1*A1+1 is at least 1,
// and A1 <= 10 caps the rest at 10 or 20.
TEST(SolverValueOf, ATargetNotReachedIsNoSolution) {
  struct Case {
    const char* method;
    const char* objective;   // the formula of B1 over the variable A1
    const char* constraints;
    double target;
    const char* status;
    bool changed;
  };
  const std::vector<Case> cases = {
      {"grg", "=A1*A1+1", "[]", 17, "converged", true},
      {"grg", "=A1*A1+1", "[]", -5, "infeasible", false},
      {"grg", "=A1", R"(["A1 <= 10"])", 1e12, "infeasible", false},
      {"evolutionary", "=A1", R"(["A1 <= 10", "A1 >= 0"])", 1e12, "infeasible", false},
      {"simplex", "=2*A1", R"(["A1 <= 10"])", 8, "optimal", true},
      {"simplex", "=2*A1", R"(["A1 <= 10"])", 1e12, "infeasible", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.objective + " to " + std::to_string(c.target));
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"B1", c.objective}}).ok());
    Json params = Json::object();
    params["objective"] = "B1";
    params["variables"] = "A1";
    params["goal"] = "value";
    params["value"] = c.target;
    params["method"] = c.method;
    params["constraints"] = Json::parse(c.constraints);
    const CommandResult r = run_command(engine, "data.solver", std::move(params));
    // An unreachable target is still a successful command; the failure is told in `status`,
    // `changed` and `message`.
    ASSERT_TRUE(r.ok()) << outcome(r);
    EXPECT_EQ((*r)["status"], c.status) << r->dump();
    EXPECT_EQ((*r)["changed"], c.changed);
    if (c.changed) {
      // The tolerance grows with the target, 1.7e-4 for 17, and the floor of 1.0 keeps it from
      // shrinking towards zero for small targets.
      EXPECT_NEAR(number_of(engine, "B1"), c.target, 1e-5 * std::max(1.0, std::abs(c.target)));
    } else {
      EXPECT_EQ((*r)["message"], "Solver could not find a solution that satisfies all constraints.");
      // A failed search must leave the typed 1 in the variable cell, not its last trial point.
      EXPECT_EQ(number_of(engine, "A1"), 1);
    }
  }
}

}  // namespace quorvel::engine::solver_value_of_test
