// The Solver at full size and on classic models, through data.solver (keep false, saveModel false:
// the solve alone). Full size is 200 variables and 1,000 constraint cells, each a SUMPRODUCT of 200:
// one evaluation (target 0.5 ms), Simplex LP under its work budget (2 s; the status is printed),
// GRG Nonlinear with 20,000 evaluations (10 s), the Limits report (10 s). The exponential cube of
// dimension 10 and test problem 71 (100 ms each), a 200-item knapsack to its node limit (5 s), the
// Evolutionary method, 20,000 evaluations of 10 variables (0.5 s). Transport (10 × 20) and assignment
// (14 × 14) models are the ones bench/solver_vs_peers.sh gives LibreOffice, glpsol and cbc.
//
// The data come from one 64-bit LCG (seed 12345, x = x * 6364136223846793005 + 1442695040888963407,
// value x >> 33), which the peer script repeats in Python.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calc/recalc.hpp"
#include "core/cell_ref.hpp"
#include "engine/cell_input.hpp"
#include "engine/cmd/solver/solve_driver.hpp"
#include "engine/dispatch.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"
#include "engine/trial_calc.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

namespace engine = quorvel::engine;
namespace model = quorvel::model;
namespace core = quorvel::core;
namespace solver = quorvel::engine::solver;
using engine::Json;

// Builds each Solver model as a one-sheet book, written cell by cell through BookWriter, and times
// it through solve_bench, which runs data.solver and labels the result with status, objective and
// evaluation count. Two benchmarks go another way: one calls solver::evaluate_model directly, the
// other runs data.solverReport. Random inputs come from a fresh Lcg per book, so the order of the
// next() calls decides which cell gets which number, and reordering a loop changes the model. The
// books are static and outlive a single run, so a command must leave the cells as it found them.
struct Lcg {
  std::uint64_t x = 12345;
  std::uint32_t next() {
    // The product is meant to wrap modulo 2^64, which unsigned arithmetic guarantees; a signed
    // type would make the overflow undefined.
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift keeps the upper 31 bits, which fit the return type; the low bits of a generator
    // modulo a power of two repeat with short periods.
    return static_cast<std::uint32_t>(x >> 33);
  }
};

std::string col(std::uint32_t c) { return core::column_letters(c); }
// Both indexes count from 0, so at(1, 201) is GT2 and at(0, 200) is GS1.
std::string at(std::uint32_t row, std::uint32_t c) { return col(c) + std::to_string(row + 1); }

class BookWriter {
 public:
  BookWriter() : wb_(model::new_workbook()) {}
  void type(std::uint32_t row, std::uint32_t c, const std::string& text) {
    // Text that fails to parse, or parses to no cell, is skipped without a message, so a mistyped
    // formula shows up only as a blank cell in the model.
    auto cell = engine::parse_cell_input(text, 0, row, c, wb_);
    if (cell.ok() && *cell) model::store_set_cell(model::sheet_mut(wb_, 0)->cells, row, c, std::move(**cell));
  }
  void number(std::uint32_t row, std::uint32_t c, double x) {
    model::store_set_cell(model::sheet_mut(wb_, 0)->cells, row, c, model::Cell{core::Value::number(x), nullptr, 0});
  }
  // Moves the workbook out, so a writer can finish only once. The recalculation comes first
  // because it needs wb_ intact and fills the formula values that the solver starts from.
  engine::Engine finish() {
    engine::Engine e;
    engine::open_blank_book(e);
    engine::OpenWorkbook& book = e.books[0];
    quorvel::calc::recalculate_all(book.calc, wb_);
    book.model = std::make_shared<const model::Workbook>(std::move(wb_));
    return e;
  }

 private:
  model::Workbook wb_;
};

// Variables B1:GS1 (200), coefficients in rows 2-1001, constraint cells GT2:GT1001 with their right
// sides in GU, objective coefficients in row 1002; A1 = the objective.
engine::Engine full_size_book() {
  constexpr std::uint32_t n = 200, m = 1000;
  BookWriter w;
  Lcg rng;
  const std::string vars = "$B$1:$" + col(n) + "$1";
  for (std::uint32_t i = 0; i < m; ++i) {
    // Each row draws its 200 coefficients (1 to 9) and then its right side (1000 to 1999). For i =
    // 0 these are B2:GS2 and GU2, with =SUMPRODUCT($B$1:$GS$1,B2:GS2) between them in GT2.
    for (std::uint32_t j = 0; j < n; ++j) w.number(i + 1, j + 1, 1 + rng.next() % 9);
    w.type(i + 1, n + 1, "=SUMPRODUCT(" + vars + ",B" + std::to_string(i + 2) + ":" + at(i + 1, n) + ")");
    w.number(i + 1, n + 2, 1000 + rng.next() % 1000);
  }
  for (std::uint32_t j = 0; j < n; ++j) w.number(m + 1, j + 1, 1 + rng.next() % 20);
  w.type(0, 0, "=SUMPRODUCT(" + vars + ",B" + std::to_string(m + 2) + ":" + at(m + 1, n) + ")");
  return w.finish();
}
Json full_size_params(const char* method) {
  // The single constraint text pairs two ranges cell by cell: GT2:GT1001 <= GU2:GU1001, which
  // makes 1,000 constraints.
  return Json{{"objective", "A1"}, {"variables", "B1:" + at(0, 200)}, {"method", method}, {"keep", false},
              {"saveModel", false}, {"constraints", Json::array({at(1, 201) + ":" + at(1000, 201) + " <= " + at(1, 202) + ":" + at(1000, 202)})}};
}

engine::Engine& full_size() {
  // Built on the first call and then shared by the four full-size benchmarks, so the 200,000
  // coefficients are written once. Anything one benchmark leaves in the book becomes the starting
  // point of the next.
  static engine::Engine e = full_size_book();
  return e;
}

// Costs B14:U23, shipments B2:U11, row sums V2:V11 against supplies W2:W11, column sums B12:U12
// against demands B13:U13.
engine::Engine transport_book() {
  BookWriter w;
  Lcg rng;
  for (std::uint32_t i = 0; i < 10; ++i) {
    for (std::uint32_t j = 0; j < 20; ++j) w.number(13 + i, 1 + j, 1 + rng.next() % 20);
  }
  for (std::uint32_t i = 0; i < 10; ++i) {
    w.type(1 + i, 21, "=SUM(B" + std::to_string(i + 2) + ":U" + std::to_string(i + 2) + ")");
    // Each supply is 150 to 249 and each demand 20 to 59, so ten supplies give at least 1500
    // against at most 1180 for twenty demands: the model is feasible whatever the generator
    // returns.
    w.number(1 + i, 22, 150 + rng.next() % 100);
  }
  for (std::uint32_t j = 0; j < 20; ++j) {
    w.type(11, 1 + j, "=SUM(" + col(1 + j) + "2:" + col(1 + j) + "11)");
    w.number(12, 1 + j, 20 + rng.next() % 40);
  }
  w.type(0, 0, "=SUMPRODUCT(B2:U11,B14:U23)");
  return w.finish();
}
// The inner braces with two strings become a JSON array; nlohmann::json makes an object only when
// every element is itself a pair that begins with a string.
const Json TRANSPORT = {{"objective", "A1"}, {"goal", "min"}, {"variables", "B2:U11"}, {"method", "simplex"},
                        {"keep", false}, {"saveModel", false}, {"constraints", {"V2:V11 <= W2:W11", "B12:U12 >= B13:U13"}}};

// Costs B18:O31, assignments B2:O15, row sums P2:P15 and column sums B16:O16, each = 1.
engine::Engine assignment_book() {
  BookWriter w;
  Lcg rng;
  for (std::uint32_t i = 0; i < 14; ++i) {
    for (std::uint32_t j = 0; j < 14; ++j) w.number(17 + i, 1 + j, 1 + rng.next() % 100);
  }
  for (std::uint32_t i = 0; i < 14; ++i) w.type(1 + i, 15, "=SUM(B" + std::to_string(i + 2) + ":O" + std::to_string(i + 2) + ")");
  for (std::uint32_t j = 0; j < 14; ++j) w.type(15, 1 + j, "=SUM(" + col(1 + j) + "2:" + col(1 + j) + "15)");
  w.type(0, 0, "=SUMPRODUCT(B2:O15,B18:O31)");
  return w.finish();
}
// No binary constraint is needed: with nonnegative variables, the corner points of an assignment
// problem are whole numbers, so the simplex method ends on zeros and ones.
const Json ASSIGNMENT = {{"objective", "A1"}, {"goal", "min"}, {"variables", "B2:O15"}, {"method", "simplex"},
                         {"keep", false}, {"saveModel", false}, {"constraints", {"P2:P15 = 1", "B16:O16 = 1"}}};

// max Σ 2^(10-j) x_j, Σ_{j<i} 2^(i-j+1) x_j + x_i <= 5^i: B1:B10, rows C1:C10, D1 the objective.
engine::Engine cube_book() {
  BookWriter w;
  // Starting from "=0" lets every term, the first included, be appended with a leading "+".
  std::string objective = "=0";
  for (int i = 1; i <= 10; ++i) {
    objective += "+" + std::to_string(1 << (10 - i)) + "*B" + std::to_string(i);
    std::string row = "=B" + std::to_string(i);
    // For i = 3 the row reads =B3+8*B1+4*B2, and for i = 1 the loop adds nothing, leaving =B1.
    for (int j = 1; j < i; ++j) row += "+" + std::to_string(1 << (i - j + 1)) + "*B" + std::to_string(j);
    w.type(i - 1, 2, row);
  }
  w.type(0, 3, objective);
  return w.finish();
}
Json cube_params() {
  Json constraints = Json::array();
  for (int i = 1; i <= 10; ++i) {
    // The cast makes the limit print as a whole number, from 5 up to 9765625. The maximum is also
    // 9765625, reached with B10 at its limit and the other variables at 0, which gives a value to
    // compare with the label.
    constraints.push_back("C" + std::to_string(i) + " <= " + std::to_string(static_cast<long long>(std::pow(5, i))));
  }
  return Json{{"objective", "D1"}, {"variables", "B1:B10"}, {"method", "simplex"}, {"keep", false}, {"saveModel", false},
              {"constraints", constraints}};
}

engine::Engine hs71_book() {
  BookWriter w;
  // The start point 1, 5, 5, 1 in B2:B5 gives C1 = 25, which meets its bound, but C2 = 52 instead
  // of 40, so the solver begins outside the feasible region with an objective of 16.
  w.number(1, 1, 1);
  w.number(2, 1, 5);
  w.number(3, 1, 5);
  w.number(4, 1, 1);
  w.type(9, 1, "=B2*B5*(B2+B3+B4)+B4");
  w.type(0, 2, "=B2*B3*B4*B5");
  w.type(1, 2, "=B2^2+B3^2+B4^2+B5^2");
  return w.finish();
}
const Json HS71 = {{"objective", "B10"}, {"goal", "min"}, {"variables", "B2:B5"}, {"keep", false}, {"saveModel", false},
                   {"constraints", {"C1 >= 25", "C2 = 40", "B2:B5 >= 1", "B2:B5 <= 5"}}};

// 200 items B1:GS1 (binary), weights row 2, values row 3; A1 the value, A2 the weight.
engine::Engine knapsack_book() {
  BookWriter w;
  Lcg rng;
  double total = 0;
  for (std::uint32_t j = 0; j < 200; ++j) {
    // Weight and value are drawn in turn for each item, both from 10 to 99; drawing all weights
    // first would give another model.
    const double weight = 10 + rng.next() % 90;
    total += weight;
    w.number(1, 1 + j, weight);
    w.number(2, 1 + j, 10 + rng.next() % 90);
  }
  // The capacity in A4 is half the total weight, rounded down: a total of 10,001 gives 5000. Not
  // all items fit, so the solver has to choose.
  w.number(3, 0, std::floor(total / 2));
  w.type(0, 0, "=SUMPRODUCT(B1:" + at(0, 200) + ",B3:" + at(2, 200) + ")");
  w.type(1, 0, "=SUMPRODUCT(B1:" + at(0, 200) + ",B2:" + at(1, 200) + ")");
  return w.finish();
}
Json knapsack_params() {
  const std::string vars = "B1:" + at(0, 200);
  return Json{{"objective", "A1"}, {"variables", vars}, {"method", "simplex"}, {"keep", false}, {"saveModel", false},
              {"constraints", {"A2 <= A4", vars + " bin"}}};
}

// Σ |x_i - i| over B1:K1 within [-10, 10].
engine::Engine evolutionary_book() {
  BookWriter w;
  std::string objective = "=0";
  // Variable i has its target at i, from B1 = 0 to K1 = 9, so the minimum is 0 and lies inside the
  // bounds; ABS has a kink exactly there.
  for (int i = 0; i < 10; ++i) objective += "+ABS(" + at(0, 1 + i) + "-" + std::to_string(i) + ")";
  w.type(1, 0, objective);
  return w.finish();
}
// nonNegative is switched off so that the lower bound of -10 can take effect.
const Json EVOLUTIONARY = {{"objective", "A2"}, {"goal", "min"}, {"variables", "B1:K1"}, {"method", "evolutionary"},
                           {"nonNegative", false}, {"keep", false}, {"saveModel", false},
                           {"generationsWithoutImprovement", 100000}, {"convergence", 0},
                           {"constraints", {"B1:K1 >= -10", "B1:K1 <= 10"}}};

// A failed command ends the benchmark with the engine's own error text. Only the last result is
// kept, and the label is built from it after the loop, so formatting is not timed.
void solve_bench(benchmark::State& state, engine::Engine& e, const Json& params, const char* id = "data.solver") {
  Json last;
  for (auto _ : state) {
    auto r = engine::run_command(e, id, params);
    if (!r.ok()) {
      state.SkipWithError(r.error().text().c_str());
      return;
    }
    last = std::move(*r);
    benchmark::DoNotOptimize(last);
  }
  if (last.contains("status")) {
    std::string label = last["status"].get<std::string>();
    if (last["objective"].is_number()) {
      char text[40];
      // Seventeen significant digits identify a double exactly, so even a last-bit change in the
      // objective shows in the label.
      std::snprintf(text, sizeof text, "%.17g", last["objective"].get<double>());
      label += std::string(" objective ") + text;
    }
    label += " evaluations " + std::to_string(last["evaluations"].get<std::uint64_t>());
    state.SetLabel(label);
  }
}

void BM_SolverEvaluationFullSize(benchmark::State& state) {
  engine::Engine& e = full_size();
  std::vector<core::CellRef> vars;
  for (std::uint32_t j = 0; j < 200; ++j) vars.push_back(core::CellRef{0, 1 + j});
  // The problem is assembled by hand over a trial calculation of the book, so the timing holds
  // evaluate_model without command dispatch or a solving method around it.
  solver::SolverProblem problem{engine::begin_trial_calc(e.books[0]), std::nullopt, vars, {}, 0, core::CellRef{0, 0}, 0,
                                UINT64_MAX};
  for (std::uint32_t i = 0; i < 1000; ++i) {
    solver::GeneralConstraint g;
    g.left_cell = core::CellRef{1 + i, 201};
    // The right side is read from the GU cell of the same row rather than from a constant.
    g.right_is_cell = 1;
    g.right_cell = core::CellRef{1 + i, 202};
    problem.constraints.push_back(g);
  }
  std::vector<double> x(200, 1.0);
  double step = 0;
  for (auto _ : state) {
    // One variable moves by 0.5 per pass, so no evaluation repeats the inputs of the one before:
    // pass 0 raises x[0] to 1.5, and pass 200 comes back to raise it to 2.0.
    x[static_cast<std::size_t>(step) % 200] += 0.5;
    step += 1;
    auto r = solver::evaluate_model(problem, x);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_SolverEvaluationFullSize)->Unit(benchmark::kMillisecond);

void BM_SolverSimplexFullSize(benchmark::State& state) { solve_bench(state, full_size(), full_size_params("simplex")); }
BENCHMARK(BM_SolverSimplexFullSize)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SolverGrgFullSize(benchmark::State& state) {
  Json params = full_size_params("grg");
  params["maxEvaluations"] = 20000;
  solve_bench(state, full_size(), params);
}
BENCHMARK(BM_SolverGrgFullSize)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SolverLimitsReportFullSize(benchmark::State& state) {
  engine::Engine& e = full_size();
  // The report command takes the whole data.solver parameter object nested under "model".
  Json params = {{"reports", {"limits"}}, {"model", full_size_params("simplex")}};
  for (auto _ : state) {
    auto r = engine::run_command(e, "data.solverReport", params);
    if (!r.ok()) {
      state.SkipWithError(r.error().text().c_str());
      return;
    }
    // The report is undone off the clock, so that the shared full-size book goes back to its
    // earlier state.
    state.PauseTiming();
    engine::run_command(e, "edit.undo", Json::object());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SolverLimitsReportFullSize)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SolverCube10(benchmark::State& state) {
  // With no fixed iteration count the library may call this function several times while it looks
  // for one; the static book is built only on the first call.
  static engine::Engine e = cube_book();
  solve_bench(state, e, cube_params());
}
BENCHMARK(BM_SolverCube10)->Unit(benchmark::kMillisecond);

void BM_SolverProblem71(benchmark::State& state) {
  static engine::Engine e = hs71_book();
  solve_bench(state, e, HS71);
}
BENCHMARK(BM_SolverProblem71)->Unit(benchmark::kMillisecond);

void BM_SolverKnapsack200(benchmark::State& state) {
  static engine::Engine e = knapsack_book();
  solve_bench(state, e, knapsack_params());
}
BENCHMARK(BM_SolverKnapsack200)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SolverEvolutionary10(benchmark::State& state) {
  static engine::Engine e = evolutionary_book();
  solve_bench(state, e, EVOLUTIONARY);
}
BENCHMARK(BM_SolverEvolutionary10)->Unit(benchmark::kMillisecond);

void BM_SolverTransport(benchmark::State& state) {
  static engine::Engine e = transport_book();
  solve_bench(state, e, TRANSPORT);
}
BENCHMARK(BM_SolverTransport)->Unit(benchmark::kMillisecond);

void BM_SolverAssignment(benchmark::State& state) {
  static engine::Engine e = assignment_book();
  solve_bench(state, e, ASSIGNMENT);
}
BENCHMARK(BM_SolverAssignment)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main for the whole program; a second BENCHMARK_MAIN in a file linked with this one would
// be a duplicate definition.
BENCHMARK_MAIN();
