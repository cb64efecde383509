// The Solver's evaluations as dot products: the numbers of every evaluation equal, bit for bit, those
// of the trial copy recalculated, and models the dot products do not cover are recalculated.

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/solver/direct_sums.hpp"
#include "engine/cmd/solver/solve_driver.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::solver_direct_sums_test {

using namespace quorvel::engine::testing;
using namespace quorvel::engine::solver;

using Cells = std::vector<std::pair<std::string, std::string>>;

struct DirectModel {
  std::vector<std::string> variables;
  std::string objective;
  // Left side, right side (a cell, or a number when it reads as one), relation.
  std::vector<std::pair<std::string, std::string>> rows;
};

SolverProblem direct_problem(Engine& engine, const DirectModel& m, bool direct) {
  std::vector<core::CellRef> vars;
  for (const std::string& v : m.variables) vars.push_back(cell(v));
  SolverProblem problem{begin_trial_calc(engine.books[0]), std::nullopt, vars, {}, 0, cell(m.objective), 0, UINT64_MAX};
  for (const auto& [left, right] : m.rows) {
    GeneralConstraint g;
    g.left_cell = cell(left);
    if (std::isdigit(static_cast<unsigned char>(right[0])) != 0) {
      g.right_constant = std::stod(right);
    } else {
      g.right_is_cell = 1;
      g.right_cell = cell(right);
    }
    problem.constraints.push_back(g);
  }
  problem.direct_allowed = direct;
  return problem;
}

std::uint64_t direct_bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Points of finite numbers of many sizes and signs (zeros of both signs, products that overflow),
// with now and then one that is not finite: that evaluation is recalculated, and the next ones go
// on from there.
std::vector<std::vector<double>> direct_points(std::size_t n, std::size_t count) {
  const double kinds[] = {0.0, -0.0, 1, -1, 0.1, -2.5, 3.0e-300, 7, 1e10, -1e10, 123456.789, 1e300, -1e300, 0.3, 42};
  const double not_finite[] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  std::uint64_t state = 99;
  const auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>(state >> 33);
  };
  std::vector<std::vector<double>> points;
  for (std::size_t p = 0; p < count; ++p) {
    std::vector<double> x(n);
    for (double& v : x) v = kinds[next() % std::size(kinds)];
    if (p % 7 == 5) x[next() % n] = not_finite[next() % 2];
    if (p % 5 == 0) x[next() % n] += 0.5;  // one variable moved, as a gradient step moves it
    points.push_back(x);
  }
  return points;
}

// Evaluates the same points with and without the dot products; returns whether a plan was taken.
bool direct_compare(Engine& engine, const DirectModel& m, const std::string& what) {
  SolverProblem direct = direct_problem(engine, m, true);
  SolverProblem general = direct_problem(engine, m, false);
  for (const std::vector<double>& x : direct_points(m.variables.size(), 40)) {
    const auto a = evaluate_model(direct, x);
    const auto b = evaluate_model(general, x);
    EXPECT_TRUE(a && b) << what;
    if (!a || !b) return false;
    EXPECT_EQ(direct_bits(a->objective), direct_bits(b->objective)) << what << " objective " << a->objective << " " << b->objective;
    EXPECT_EQ(a->residuals.size(), b->residuals.size()) << what;
    for (std::size_t i = 0; i < a->residuals.size() && i < b->residuals.size(); ++i) {
      EXPECT_EQ(direct_bits(a->residuals[i]), direct_bits(b->residuals[i]))
          << what << " row " << i << ": " << a->residuals[i] << " " << b->residuals[i];
    }
  }
  EXPECT_FALSE(general.direct) << what;
  return direct.direct != nullptr;
}

Engine direct_book(Cells cells) {
  Engine engine = engine_with_blank_book();
  EXPECT_TRUE(type_cells(engine, std::move(cells)).ok());
  return engine;
}

// Variables B1:I1; forty constraint rows J2:J41 of SUMPRODUCTs (more formulas than two passes sum
// side by side), the variable row first or second, against constant rows with blanks, a formula no
// variable reaches, and numbers large enough for the sums to overflow; right sides in K, one of them
// a SUMPRODUCT too; the objective in A1.
TEST(SolverDirectSums, RowsOfProductsGiveTheRecalculatedNumbers) {
  Cells cells;
  DirectModel m;
  const std::string columns = "BCDEFGHI";
  for (char c : columns) m.variables.push_back(std::string(1, c) + "1");
  std::uint64_t state = 7;
  for (int r = 2; r <= 42; ++r) {
    for (char c : columns) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      const int pick = static_cast<int>((state >> 33) % 10);
      const std::string at = std::string(1, c) + std::to_string(r);
      if (pick == 0) continue;  // blank
      if (pick == 1) {
        cells.emplace_back(at, r == 9 ? "1e300" : "-0.25");
      } else if (pick == 2 && r == 4) {
        cells.emplace_back(at, "=2*3");
      } else {
        cells.emplace_back(at, std::to_string(static_cast<int>((state >> 40) % 19) - 9));
      }
    }
    const std::string row = "B" + std::to_string(r) + ":I" + std::to_string(r);
    if (r == 42) {
      cells.emplace_back("K41", "=SUMPRODUCT($B$1:$I$1," + row + ")");
      continue;
    }
    cells.emplace_back("J" + std::to_string(r), r % 3 == 0 ? "=SUMPRODUCT(" + row + ",$B$1:$I$1)" : "=SUMPRODUCT($B$1:$I$1," + row + ")");
    if (r != 41) cells.emplace_back("K" + std::to_string(r), std::to_string(r * 10));
    m.rows.emplace_back("J" + std::to_string(r), r % 4 == 0 ? std::to_string(r) : "K" + std::to_string(r));
  }
  cells.emplace_back("A1", "=SUMPRODUCT(B1:I1,B9:I9)");
  m.objective = "A1";
  m.rows.emplace_back("B1", "C1");  // a variable on either side
  Engine engine = direct_book(cells);
  EXPECT_TRUE(direct_compare(engine, m, "rows"));
}

// Rectangles that mix variables and numbers, variables in another order than the rectangle's,
// both factors variables, a rectangle on another sheet, and a formula beside the model that reads
// the variables and the model's cells.
TEST(SolverDirectSums, MixedRectanglesAndOtherSheetsGiveTheRecalculatedNumbers) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "home.insertSheet", R"({"name": "Two", "before": 1})").ok());
  ASSERT_TRUE(type_cells(engine, {{"A1", "4"}, {"B1", "-1.5"}}, 1).ok());
  ASSERT_TRUE(type_cells(engine, {{"A1", "2"}, {"A2", "-3"}, {"F1", "1"}, {"G1", "2"}, {"H1", "3"}, {"F2", "0.5"},
                                  {"H2", "1e308"}, {"E1", "=SUMPRODUCT(A1:C2,F1:H2)"}, {"E2", "=SUMPRODUCT(B1:C2,B1:C2)"},
                                  {"E3", "=SUMPRODUCT(B1:C1,Two!A1:B1)"}, {"E4", "=SUMPRODUCT(B1:B2,C1:C2)"},
                                  {"E5", "=SUMPRODUCT(F1:H1,F2:H2)"}, {"E11", "=SUM(B1:C2)*E1"}},
                         0)
                  .ok());
  // A column of formulas filled down: one tree, moved to each cell.
  ASSERT_TRUE(type_cells(engine, {{"E6", "=SUMPRODUCT($B$1:$C$1,F6:G6)"}, {"F6", "1.25"}, {"G6", "-3"}, {"F7", "1e-3"},
                                  {"G7", "7"}, {"F8", "-2"}, {"G9", "0.1"}})
                  .ok());
  ASSERT_TRUE(run(engine, "edit.fillDown", R"({"range": "E6:E9", "sheet": 0})").ok());
  ASSERT_EQ(formula_at(engine, "E8"), "=SUMPRODUCT($B$1:$C$1,F8:G8)");
  const model::Cell* filled = model::get_cell(model_of(engine).sheets[0]->cells, 7, 4);
  ASSERT_TRUE(filled != nullptr && filled->formula && filled->formula->shifted());
  const DirectModel m{{"B1", "B2", "C1", "C2"},
                      "E4",
                      {{"E1", "E2"}, {"E3", "B1"}, {"E5", "1"}, {"E2", "3"}, {"E6", "E7"}, {"E8", "2"}, {"E9", "E1"}}};
  EXPECT_TRUE(direct_compare(engine, m, "mixed"));
}

// Models the dot products do not cover are recalculated, with the same numbers as ever.
TEST(SolverDirectSums, OtherModelsAreRecalculated) {
  struct Case {
    const char* what;
    Cells cells;
  };
  const std::vector<Case> cases = {
      {"a volatile formula", {{"D1", "=SUMPRODUCT(B1:C1,B2:C2)"}, {"F9", "=RAND()"}}},
      {"another function", {{"D1", "=SUM(B1:C1)"}}},
      {"a product of products", {{"D2", "=SUMPRODUCT(B1:C1,B2:C2)"}, {"D1", "=SUMPRODUCT(B1:C1,D2:E2)"}, {"E2", "1"}}},
      {"an operator around it", {{"D1", "=SUMPRODUCT(B1:C1,B2:C2)+1"}}},
      {"text beside the variables", {{"D1", "=SUMPRODUCT(B1:C1,B3:C3)"}, {"B3", "'7"}}},
      {"a logical value", {{"D1", "=SUMPRODUCT(B1:C1,B3:C3)"}, {"C3", "TRUE"}}},
      {"an error", {{"D1", "=SUMPRODUCT(B1:C1,B3:C3)"}, {"C3", "=1/0"}}},
      {"three factors", {{"D1", "=SUMPRODUCT(B1:C1,B2:C2,B2:C2)"}}},
      {"one cell", {{"D1", "=SUMPRODUCT(B1,B2)"}}},
      {"shapes that differ", {{"D1", "=SUMPRODUCT(B1:C1,B2:D2)"}}},
      {"whole rows", {{"D5", "=SUMPRODUCT(1:1,2:2)"}}},
      {"a variable holding a formula", {{"D1", "=SUMPRODUCT(B1:C1,B2:C2)"}, {"C1", "=B2"}}},
  };
  for (const Case& c : cases) {
    Cells cells = c.cells;
    cells.emplace_back("B2", "3");
    cells.emplace_back("C2", "-2");
    Engine engine = direct_book(cells);
    const std::string objective = std::string(c.what) == "whole rows" ? "D5" : "D1";
    EXPECT_FALSE(direct_compare(engine, DirectModel{{"B1", "C1"}, objective, {{objective, "B2"}}}, c.what)) << c.what;
  }
  // A variable named twice, and iteration.
  Engine engine = direct_book({{"D1", "=SUMPRODUCT(B1:C1,B2:C2)"}, {"B2", "3"}, {"C2", "-2"}});
  EXPECT_FALSE(direct_compare(engine, DirectModel{{"B1", "C1", "B1"}, "D1", {}}, "twice"));
  EXPECT_TRUE(direct_compare(engine, DirectModel{{"B1", "C1"}, "D1", {}}, "the same model"));
  SolverProblem iterating = direct_problem(engine, DirectModel{{"B1", "C1"}, "D1", {}}, true);
  iterating.trial.base.calc.iterative = true;
  ASSERT_TRUE(evaluate_model(iterating, {1, 2}));
  EXPECT_FALSE(iterating.direct);
}

// A plan sums the formulas the outputs read, and evaluates nothing for a point it cannot take.
TEST(SolverDirectSums, PlanSumsTheOutputsAndTakesFinitePointsOnly) {
  Engine engine = direct_book({{"D1", "=SUMPRODUCT(B1:C1,B2:C2)"}, {"D2", "=SUMPRODUCT(B2:C2,B1:C1)"}, {"B2", "3"}, {"C2", "-2"}});
  const TrialCalc trial = begin_trial_calc(engine.books[0]);
  const std::vector<calc::CellKey> outputs{{0, 0, 3}, {0, 1, 3}, {0, 0, 1}, {0, 7, 7}};
  const auto plan = plan_direct_sums(trial, 0, {cell("B1"), cell("C1")}, outputs);
  ASSERT_TRUE(plan);
  EXPECT_EQ(direct_sum_count(*plan), 2u);
  const auto one = plan_direct_sums(trial, 0, {cell("B1"), cell("C1")}, {{0, 1, 3}});
  ASSERT_TRUE(one);
  EXPECT_EQ(direct_sum_count(*one), 1u);  // only the formulas read
  EXPECT_TRUE(direct_sums_fit(*plan, 0, {cell("B1"), cell("C1")}, outputs));
  EXPECT_FALSE(direct_sums_fit(*plan, 0, {cell("C1"), cell("B1")}, outputs));
  std::vector<double> numbers;
  ASSERT_TRUE(evaluate_direct_sums(*plan, {2, -0.0}, numbers));
  EXPECT_EQ(numbers, (std::vector<double>{6, 6, 2, 0}));
  EXPECT_FALSE(std::signbit(numbers[0]));
  std::vector<double> untouched{5};
  EXPECT_FALSE(evaluate_direct_sums(*plan, {2, std::numeric_limits<double>::infinity()}, untouched));
  EXPECT_FALSE(evaluate_direct_sums(*plan, {2}, untouched));
  EXPECT_EQ(untouched, std::vector<double>{5});
}

}  // namespace quorvel::engine::solver_direct_sums_test
