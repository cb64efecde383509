// The Solver's methods on models with known optima, through data.solver, and the driver, the simplex
// and the branch and bound on their own.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/solver/solve_driver.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::solver_methods_test {

using namespace quorvel::engine::testing;
using namespace quorvel::engine::solver;

// Exercises the solver from the outside in. Command tests fill a small workbook through book_with,
// send JSON parameters through solved and check the JSON that comes back. Driver tests build a
// SolverProblem by hand and evaluate points on a trial calculation, while the linear program and
// the tree search get plain vectors or a scripted relaxation. A SolverProblem carries its
// evaluation count and budget from one call to the next, so the order of calls within a driver
// test matters.
constexpr double INF = std::numeric_limits<double>::infinity();

// A refused command is recorded as a failure with its parameters and message, and an empty object
// is returned. EXPECT is needed here because a fatal ASSERT can only be used in a function that
// returns void.
Json solved(Engine& engine, const std::string& params) {
  CommandResult r = run(engine, "data.solver", params);
  EXPECT_TRUE(r.ok()) << params << " " << outcome(r);
  return r.ok() ? r.value() : Json::object();
}

Engine book_with(std::vector<std::pair<std::string, std::string>> cells) {
  Engine engine = engine_with_blank_book();
  EXPECT_TRUE(type_cells(engine, std::move(cells)).ok());
  return engine;
}

// max 3x1 + 5x2 with x1 <= 4, 2x2 <= 12, 3x1 + 2x2 <= 18.
Engine textbook_lp() {
  // A constraint's left side must be a reference, so the sums 2x2 and 3x1 + 2x2 live in C1 and C2.
  // The limit on x1 needs no cell of its own because it applies to B2 directly.
  return book_with({{"B2", "0"}, {"B3", "0"}, {"B10", "=3*B2+5*B3"}, {"C1", "=2*B3"}, {"C2", "=3*B2+2*B3"}});
}
// The braces are left off so that each caller can append its own method before closing the object.
constexpr const char* TEXTBOOK = R"("objective": "B10", "variables": "B2:B3", "constraints": ["B2 <= 4", "C1 <= 12", "C2 <= 18"])";

TEST(SolverMethods, LinearModelsReachTheirKnownOptima) {
  {
    Engine engine = textbook_lp();
    const Json r = solved(engine, std::string("{") + TEXTBOOK + R"(, "method": "simplex"})");
    EXPECT_EQ(r["status"], "optimal");
    // The optimum is x1 = 2, x2 = 6, worth 3*2 + 5*6 = 36. There C1 = 12 and C2 = 18 are both at
    // their limits, while B2 <= 4 has slack.
    EXPECT_NEAR(r["objective"].get<double>(), 36, 1e-9);
    EXPECT_NEAR(r["values"]["B2"].get<double>(), 2, 1e-9);
    EXPECT_NEAR(r["values"]["B3"].get<double>(), 6, 1e-9);
    EXPECT_EQ(r["evaluations"], 5);  // start, two unit steps, the probe, the final objective
    // The solution is also written to the sheet: B10 is read from the workbook here, not from the
    // command's result.
    EXPECT_NEAR(number_of(engine, "B10"), 36, 1e-9);
  }
  {
    Engine engine = textbook_lp();
    const Json r = solved(engine, std::string("{") + TEXTBOOK + R"(, "method": "grg"})");
    // The nonlinear method reports "converged" where the simplex says "optimal", and its objective
    // is held to a wider tolerance.
    EXPECT_EQ(r["status"], "converged");
    EXPECT_NEAR(r["objective"].get<double>(), 36, 1e-4);
  }
  {
    // Beale's cycling example: Dantzig's rule alone cycles; the switch to Bland's rule ends it.
    Engine engine = book_with({{"B10", "=-0.75*B2+20*B3-0.5*B4+6*B5"}, {"C1", "=0.25*B2-8*B3-B4+9*B5"},
                               {"C2", "=0.5*B2-12*B3-0.5*B4+3*B5"}});
    // B2:B5 are left blank and start without a value. The optimum has B2 = B4 = 1 and the rest 0:
    // -0.75 - 0.5 = -1.25, with C1 = -0.75 and C2 = 0 both allowed.
    const Json r = solved(engine, R"({"objective": "B10", "goal": "min", "variables": "B2:B5", "method": "simplex",
        "constraints": ["C1 <= 0", "C2 <= 0", "B4 <= 1"]})");
    EXPECT_EQ(r["status"], "optimal");
    EXPECT_NEAR(r["objective"].get<double>(), -1.25, 1e-9);
  }
  {
    // The exponential cube of dimension 10: max Σ 2^(n-j) x_j, Σ_{j<i} 2^(i-j+1) x_j + x_i <= 5^i.
    std::vector<std::pair<std::string, std::string>> cells;
    // Starting from "=0" lets every term be appended with a leading plus, the first one included.
    std::string objective = "=0";
    Json constraints = Json::array();
    for (int i = 1; i <= 10; ++i) {
      const std::string x = "B" + std::to_string(i);
      objective += "+" + std::to_string(1 << (10 - i)) + "*" + x;
      std::string row = "=" + x;
      // For i = 3 this gives "=B3+8*B1+4*B2", whose limit is 5^3 = 125.
      for (int j = 1; j < i; ++j) row += "+" + std::to_string(1 << (i - j + 1)) + "*B" + std::to_string(j);
      cells.emplace_back("C" + std::to_string(i), row);
      // The cast makes the limit print as a whole number; std::to_string of a double would add six
      // decimals.
      constraints.push_back("C" + std::to_string(i) + " <= " + std::to_string(static_cast<long long>(std::pow(5, i))));
    }
    cells.emplace_back("D1", objective);
    Engine engine = book_with(cells);
    const Json params = {{"objective", "D1"}, {"variables", "B1:B10"}, {"method", "simplex"}, {"constraints", constraints}};
    const Json r = solved(engine, params.dump());
    EXPECT_EQ(r["status"], "optimal");
    // At the optimum only B10 is nonzero, at 5^10 = 9765625 with coefficient 1. The tolerance is
    // scaled by that value, because an absolute 1e-9 would be finer than the doubles near it can
    // resolve.
    EXPECT_NEAR(r["objective"].get<double>(), 9765625, 1e-9 * 9765625);
  }
}

TEST(SolverMethods, ReportsInfeasibleUnboundedAndNonlinearModels) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> cells;
    std::string params;
    std::string status;
  };
  // The infeasible pair caps B2 + B3 at 6 but asks for 10. With only B2 - B3 <= 1, both cells can
  // grow together without end. The 1/0 constraint has no numeric value, so the model cannot pass
  // as linear. The last model would be unbounded too, but its two evaluations run out before that
  // can be established.
  const std::vector<Case> cases = {
      {{{"B10", "=B2+B3"}, {"C1", "=B2+B3"}},
       R"({"objective": "B10", "variables": "B2:B3", "method": "simplex", "constraints": ["B2 <= 3", "B3 <= 3", "C1 >= 10"]})",
       "infeasible"},
      {{{"B10", "=B2+B3"}, {"C1", "=B2+B3"}},
       R"({"objective": "B10", "variables": "B2:B3", "method": "grg", "constraints": ["B2 <= 3", "B3 <= 3", "C1 >= 10"]})",
       "infeasible"},
      {{{"B10", "=B2+B3"}, {"C1", "=B2-B3"}},
       R"({"objective": "B10", "variables": "B2:B3", "method": "simplex", "constraints": ["C1 <= 1"]})", "unbounded"},
      {{{"B10", "=B2+B3"}}, R"({"objective": "B10", "variables": "B2:B3", "method": "grg"})", "unbounded"},
      {{{"B10", "=B2*B3"}}, R"({"objective": "B10", "variables": "B2:B3", "method": "simplex", "constraints": ["B2 <= 3"]})",
       "notLinear"},
      {{{"B10", "=B2"}, {"C1", "=1/0"}},
       R"({"objective": "B10", "variables": "B2", "method": "simplex", "constraints": ["C1 <= 3"]})", "notLinear"},
      {{{"B10", "=B2"}}, R"({"objective": "B10", "variables": "B2", "method": "grg", "constraints": ["B2 >= 3", "B2 <= 1"]})",
       "infeasible"},
      {{{"B10", "=B2"}}, R"({"objective": "B10", "variables": "B2", "method": "simplex", "maxEvaluations": 2})",
       "iterationLimit"},
  };
  for (const Case& c : cases) {
    Engine engine = book_with(c.cells);
    const Json r = solved(engine, c.params);
    EXPECT_EQ(r["status"], c.status) << c.params;
    // None of these outcomes has a solution to offer, so the values are an empty object, the
    // objective is null and the sheet is reported unchanged.
    EXPECT_EQ(r["values"], Json::object()) << c.params;
    EXPECT_TRUE(r["objective"].is_null()) << c.params;
    EXPECT_EQ(r["changed"], false) << c.params;
  }
}

TEST(SolverMethods, IntegerModelsBranchToTheIntegerOptimum) {
  for (const char* method : {"simplex", "grg"}) {
    // Without the integer rule the best point is B2 = 13/7, worth 39. Rounding that down to B2 = 1
    // leaves room for B3 = 1 and a total of 32, while B2 = 0, B3 = 3 gives 33, so rounding the
    // relaxed answer would miss the optimum.
    Engine engine = book_with({{"B10", "=21*B2+11*B3"}, {"C1", "=7*B2+4*B3"}});
    const Json r = solved(engine, std::string(R"({"objective": "B10", "variables": "B2:B3", "method": ")") + method +
                                      R"(", "constraints": ["C1 <= 13", "B2:B3 int"]})");
    EXPECT_EQ(r["status"], std::string(method) == "simplex" ? "optimal" : "converged") << method;
    EXPECT_NEAR(r["objective"].get<double>(), 33, 1e-6) << method;
    // The comparison is exact: integer variables must come back as whole numbers, not as something
    // like 2.9999999.
    EXPECT_EQ(r["values"]["B2"], 0.0) << method;
    EXPECT_EQ(r["values"]["B3"], 3.0) << method;
  }
}

TEST(SolverMethods, SmoothNonlinearModelsConvergeToTheirLocalOptima) {
  {
    // The minimum is 0 at (1, 1), at the end of a curved valley along B3 = B2^2. The start has a
    // negative B2, which is why nonNegative is switched off below.
    Engine engine = book_with({{"B2", "-1.2"}, {"B3", "1"}, {"B10", "=100*(B3-B2^2)^2+(1-B2)^2"}});
    const Json r = solved(engine, R"({"objective": "B10", "goal": "min", "variables": "B2:B3", "nonNegative": false})");
    EXPECT_NEAR(r["values"]["B2"].get<double>(), 1, 1e-3) << r.dump();
    // The tolerance is double that of B2 because near (1, 1) an error d in B2 moves B2^2 by about
    // 2d.
    EXPECT_NEAR(r["values"]["B3"].get<double>(), 1, 2e-3) << r.dump();
  }
  {
    // Test problem 71 of the Hock-Schittkowski collection.
    Engine engine = book_with({{"B2", "1"}, {"B3", "5"}, {"B4", "5"}, {"B5", "1"}, {"B10", "=B2*B5*(B2+B3+B4)+B4"},
                               {"C1", "=B2*B3*B4*B5"}, {"C2", "=B2^2+B3^2+B4^2+B5^2"}});
    // The starting cells break the equality, since 1 + 25 + 25 + 1 = 52 and not 40, so the method
    // also has to find its way to a feasible point.
    const Json r = solved(engine, R"({"objective": "B10", "goal": "min", "variables": "B2:B5",
        "constraints": ["C1 >= 25", "C2 = 40", "B2:B5 >= 1", "B2:B5 <= 5"]})");
    EXPECT_NEAR(r["objective"].get<double>(), 17.0140173, 1e-4) << r.dump();
  }
}

TEST(SolverMethods, EvolutionaryRunsRepeatForASeedAndFindTheKink) {
  // Each run gets a fresh workbook, so two runs share nothing but their parameters. The objective
  // is 0 at B2 = 3, B3 = -1 and has no derivative there; nonNegative must be off for B3 to reach
  // -1.
  const auto run_once = [](const std::string& extra) {
    Engine engine = book_with({{"B2", "0"}, {"B3", "0"}, {"B10", "=ABS(B2-3)+ABS(B3+1)"}});
    return solved(engine, R"({"objective": "B10", "goal": "min", "variables": "B2:B3", "method": "evolutionary",
        "nonNegative": false, "constraints": ["B2:B3 >= -10", "B2:B3 <= 10"])" + extra + "}");
  };
  const Json first = run_once("");
  const Json again = run_once("");
  EXPECT_EQ(first.dump(), again.dump());  // bit for bit
  EXPECT_NEAR(first["values"]["B2"].get<double>(), 3, 1e-6) << first.dump();
  EXPECT_NEAR(first["values"]["B3"].get<double>(), -1, 1e-6) << first.dump();
  // Another seed must lead to different digits in the values, which shows that the seed really
  // steers the search.
  const Json other = run_once(R"(, "randomSeed": 12345)");
  EXPECT_NE(other["values"].dump(), first["values"].dump());

  Engine engine = book_with({{"B10", "=B2"}});
  // nonNegative already gives B2 a lower bound, so it is the absent upper bound that gets this
  // model refused.
  CommandResult refused = run(engine, "data.solver", R"({"objective": "B10", "variables": "B2", "method": "evo"})");
  EXPECT_EQ(outcome(refused),
            "The Evolutionary method needs a lower and an upper bound on every variable cell (constraints such as \"A1:A3 <= "
            "10\"), or requireBounds: false.");
  EXPECT_EQ(std::string("The Evolutionary method needs a lower and an upper bound on every variable cell (constraints such as \"A1:A3 <= "
                        "10\"), or requireBounds: false.").size(), 141u);
  const Json free = solved(engine, R"({"objective": "B10", "goal": "min", "variables": "B2", "method": "evo", "requireBounds": false,
      "maxEvaluations": 3000})");
  EXPECT_EQ(free["values"]["B2"], 0.0);  // searched within [0, 100] under nonNegative
  // An integer variable with no integer between its bounds.
  const Json none = solved(engine, R"({"objective": "B10", "variables": "B2", "method": "evo",
      "constraints": ["B2 >= 0.2", "B2 <= 0.8", "B2 int"]})");
  EXPECT_EQ(none["status"], "infeasible");
}

TEST(SolverDriver, EvaluatesWithinItsBudgetAndReadsCellsAsNumbers) {
  Engine engine = book_with({{"B10", "=B2*2"}, {"C1", "=IF(B2>5,\"big\",B2)"}, {"C2", "=B2+1"}});
  // The closing 3 is the evaluation budget, which the three evaluations a, b and c below use up
  // exactly.
  SolverProblem problem{begin_trial_calc(engine.books[0]), std::nullopt, {cell("B2")}, {}, 0, cell("B10"), 0, 3};
  GeneralConstraint text_row;
  text_row.left_cell = cell("C1");
  text_row.right_constant = 1;
  GeneralConstraint cell_row;
  cell_row.left_cell = cell("C2");
  cell_row.right_is_cell = 1;
  cell_row.right_cell = cell("B10");
  problem.constraints = {text_row, cell_row};
  auto a = evaluate_model(problem, {2});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->objective, 4);
  // A residual is the left side minus the right. At B2 = 2 the first row is 2 - 1 = 1 and the
  // second is C2 - B10 = 3 - 4 = -1.
  EXPECT_EQ(a->residuals, (std::vector<double>{1, -1}));
  auto b = evaluate_model(problem, {7});
  EXPECT_TRUE(std::isnan(b->residuals[0]));  // text reads as NaN
  // From here the objective is taken from variable 0 itself instead of from B10. That is why it
  // can be infinite below although the cells hold an error.
  problem.objective_variable = 0;
  auto c = evaluate_model(problem, {INF});
  EXPECT_EQ(c->objective, INF);
  EXPECT_TRUE(std::isnan(c->residuals[1]));  // #NUM! in B2 reaches both cells
  EXPECT_EQ(problem.evaluations, 3u);
  // A call beyond the budget returns nothing and leaves the count at 3.
  EXPECT_FALSE(evaluate_model(problem, {1}));
  EXPECT_EQ(problem.evaluations, 3u);
  EXPECT_TRUE(value_of(engine, "B2").is_empty());  // the workbook never sees a trial

  // Every method reports the spent budget; crossed bounds are infeasible before any evaluation.
  SolverModel model;
  model.variables = {cell("B2")};
  model.objective = cell("B10");
  for (SolverMethod m : {SolverMethod::SimplexLp, SolverMethod::GrgNonlinear, SolverMethod::Evolutionary}) {
    model.method = m;
    // The problem is shared by all three methods, so its count, budget and objective source are
    // set again on each pass.
    problem.evaluations = 0;
    problem.evaluation_budget = 0;
    problem.objective_variable.reset();
    SolveInputs in{SolverGoal::Max, 0, {0}, {0}, {10}, {0}, 0};
    EXPECT_EQ(solve(problem, model, in).outcome, SolveOutcome::LimitWithoutFeasible) << int(m);
    in.lower = {3};
    in.upper = {1};
    // A budget of 100 rules out the limit as the reason for stopping; the count of 0 checked below
    // shows that the bounds alone decided.
    problem.evaluation_budget = 100;
    EXPECT_EQ(solve(problem, model, in).outcome, SolveOutcome::Infeasible) << int(m);
    EXPECT_EQ(problem.evaluations, 0u) << int(m);
  }
}

// Points evaluated again give their kept numbers where the results depend on the point alone, and
// count against the budget as before; a volatile formula keeps every evaluation its own.
TEST(SolverDriver, KeptEvaluationsGiveTheSameNumbers) {
  const auto evaluations = [](Engine& engine, bool remember) {
    // The budget of 7 is more than the six points below need, so "none" should not appear in the
    // output.
    SolverProblem problem{begin_trial_calc(engine.books[0]), std::nullopt, {cell("B2"), cell("B3")}, {}, 0, cell("B10"), 0, 7};
    GeneralConstraint row;
    row.left_cell = cell("C1");
    row.right_is_cell = 1;
    row.right_cell = cell("C2");
    problem.constraints = {row};
    if (remember) remember_evaluations(problem);
    std::vector<std::string> out;
    // {1, 2} and {3, 4} come twice, and the two zeros differ only in sign. With B3 at zero C1
    // divides by zero, so the residual there is not a number.
    for (const std::vector<double>& x : std::vector<std::vector<double>>{{1, 2}, {3, 4}, {1, 2}, {1, -0.0}, {1, 0}, {3, 4}}) {
      const auto e = evaluate_model(problem, x);
      // Results are compared as text because a NaN never equals itself as a double, while its
      // printed form does.
      out.push_back(e ? std::to_string(e->objective) + " " + std::to_string(e->residuals.at(0)) : "none");
    }
    out.push_back(std::to_string(problem.evaluations) + (problem.memo ? " kept " + std::to_string(problem.memo->results.size()) : ""));
    return out;
  };
  Engine plain = book_with({{"B10", "=B2*B3+1"}, {"C1", "=B2/B3"}, {"C2", "=B2-B3"}});
  const std::vector<std::string> once = evaluations(plain, false);
  std::vector<std::string> kept = evaluations(plain, true);
  // Six evaluations are counted, but only four distinct points are kept.
  EXPECT_EQ(kept.back(), "6 kept 4");  // -0 and 0 are different points
  // The last entry differs by its "kept" part, so it is replaced before the two runs are compared
  // as a whole.
  kept.back() = once.back();
  EXPECT_EQ(kept, once);
  // At (1, 2) the objective is 1*2 + 1 = 3 and the residual is 0.5 - (-1) = 1.5.
  EXPECT_EQ(once[0], "3.000000 1.500000");

  Engine volatile_book = book_with({{"B10", "=B2+RAND()"}, {"C1", "=B2"}, {"C2", "=B3"}});
  SolverProblem problem{begin_trial_calc(volatile_book.books[0]), std::nullopt, {cell("B2")}, {}, 0, cell("B10"), 0, 3};
  remember_evaluations(problem);
  // One RAND in the objective is enough for the memo to be declined, so the same point is
  // calculated anew and gives two different objectives.
  EXPECT_FALSE(problem.memo);
  const auto a = evaluate_model(problem, {1});
  const auto b = evaluate_model(problem, {1});
  EXPECT_NE(a->objective, b->objective);
}


TEST(SolverDriver, SplitMixStartsFromTheSeedXorTheConstant) {
  SplitMix64 rng(0);
  // Pinning the exact first output for seed 0 catches any change to the generator, which would
  // alter the results of saved seeds.
  EXPECT_EQ(rng.next(), 0xC0E16B163A85A4DCULL);
  SplitMix64 other(1);
  EXPECT_NE(other.next(), 0xC0E16B163A85A4DCULL);
  SplitMix64 u(0);
  const double x = u.uniform();
  // The range is half open: 0 may be drawn, 1 may not.
  EXPECT_GE(x, 0);
  EXPECT_LT(x, 1);
}

TEST(SolverSimplex, SolvesProgramsDirectly) {
  std::uint64_t budget = 2'000'000'000;
  // No constraints: phase two walks to the bounds.
  SolveResult r = solve_lp({-1, 1}, {}, budget, {0, -2}, {3, 5});
  ASSERT_EQ(r.outcome, SolveOutcome::Found);
  // solve_lp minimizes, so the cost -1 pushes the first variable up to 3 and the cost 1 pushes the
  // second down to -2: -3 - 2 = -5.
  EXPECT_EQ(r.values, (std::vector<double>{3, -2}));
  EXPECT_EQ(r.objective, -5);
  // x1 + x2 >= -5 with both at least 0 turns into a "<=" row: no artificial, the origin is optimal.
  r = solve_lp({1, 1}, {{{1, 1}, 1, -5}}, budget, {0, 0}, {INF, INF});
  EXPECT_EQ(r.values, (std::vector<double>{0, 0}));
  // A free variable is two columns; one bounded only above is measured down from its bound.
  r = solve_lp({1, -1}, {{{1, 0}, 1, -4}}, budget, {-INF, -INF}, {INF, 7});
  ASSERT_EQ(r.outcome, SolveOutcome::Found);
  // Minimizing x1 - x2 drives x1 down to its row limit of -4 and x2 up to its bound of 7.
  EXPECT_EQ(r.values, (std::vector<double>{-4, 7}));
  EXPECT_EQ(solve_lp({-1}, {}, budget, {0}, {INF}).outcome, SolveOutcome::Unbounded);
  EXPECT_EQ(solve_lp({1}, {{{1}, 1, 5}, {{1}, 0, 3}}, budget, {0}, {INF}).outcome, SolveOutcome::Infeasible);
  // The origin violates x >= 5, so some work is needed to reach a feasible point, and a budget of
  // 3 ends before that.
  std::uint64_t tiny = 3;
  EXPECT_EQ(solve_lp({1}, {{{1}, 1, 5}}, tiny, {0}, {INF}).outcome, SolveOutcome::LimitWithoutFeasible);
}

TEST(SolverBranchAndBound, BranchesNearerChildFirstAndPrunesByTheGap) {
  // One integer variable; the relaxation answers from the node's bounds.
  std::vector<std::pair<double, double>> seen;
  // The stub logs the bounds of each node it is asked about and returns the wanted value clamped
  // into them. Larger values get a lower objective, so they count as better.
  const auto relaxation = [&](double fraction_value) {
    return [&seen, fraction_value](const std::vector<double>& lo, const std::vector<double>& hi) {
      seen.emplace_back(lo[0], hi[0]);
      SolveResult r;
      r.outcome = SolveOutcome::Found;
      r.finished = true;
      r.values = {std::clamp(fraction_value, lo[0], hi[0])};
      r.objective = -r.values[0];
      return r;
    };
  };
  SolveResult r = branch_and_bound({0}, {10}, {1}, 100, 0, relaxation(2.5));
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[1], std::make_pair(3.0, 10.0));  // 2.5: the up child first
  EXPECT_EQ(r.values, (std::vector<double>{3}));
  // The log is emptied so that index 1 is again the first child of the new run.
  seen.clear();
  r = branch_and_bound({0}, {10}, {1}, 100, 0, relaxation(2.4));
  EXPECT_EQ(seen[1], std::make_pair(0.0, 2.0));  // 2.4: the down child first
  EXPECT_TRUE(r.finished);
  seen.clear();
  r = branch_and_bound({0}, {10}, {1}, 1, 0, relaxation(2.4));
  EXPECT_EQ(r.outcome, SolveOutcome::LimitWithoutFeasible);  // the node limit before any integer point

  // Pruning: with q = 5 % and an incumbent of -100, a relaxation of -105 is dropped, -106 is not.
  for (const auto& [second, explored] : std::vector<std::pair<double, bool>>{{-105, false}, {-106, true}}) {
    int calls = 0;
    const double second_value = second;
    // The script plays three nodes. The root is fractional at 0.5, its up child is integral and
    // sets the incumbent of -100, and the down child returns the value under test with a
    // fractional second variable.
    const auto two_step = [&](const std::vector<double>& lo, const std::vector<double>& hi) {
      ++calls;
      SolveResult s;
      s.outcome = SolveOutcome::Found;
      s.finished = true;
      // The root is recognized by the call count, because its lower bound on the first variable is
      // 0, just like that of the down child.
      if (calls == 1) {
        s.values = {0.5, 0};
        s.objective = -200;
      } else if (lo[0] == 1) {
        s.values = {1, 0};
        s.objective = -100;
      } else {
        s.values = {0, std::clamp(0.5, lo[1], hi[1])};
        s.objective = second_value;
      }
      return s;
    };
    const SolveResult pruned = branch_and_bound({0, 0}, {1, 1}, {1, 1}, 100, 0.05, two_step);
    EXPECT_EQ(pruned.objective, explored ? second_value : -100) << second;
    // Root, up child and down child make three calls. A fourth happens only if the down child is
    // branched on, which -106 earns by beating -100 by more than 5.
    EXPECT_EQ(calls > 3, explored) << second;
  }
}

}  // namespace quorvel::engine::solver_methods_test
