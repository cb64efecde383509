// The evaluation core: function lookup, building the registry, a hostile broadcast, and
// recalculating a sheet of 100,000 formulas fully and incrementally.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "calc/operators.hpp"
#include "calc/recalc.hpp"
#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "functions/registry.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

using namespace quorvel;
using core::Value;

void BM_FunctionLookup(benchmark::State& state) {
  // These names are as a file or a user might write them, with a lowercase one and a prefixed one,
  // so the time includes normalising. One in eight is unknown and measures a miss. The registry is
  // built before the loop to keep that out of the time.
  const char* names[] = {"SUMIF", "sum", "_xlfn.STDEV.S", "VLOOKUP", "NOSUCHNAME", "AVERAGEIFS", "ABS", "COUNT"};
  (void)functions::build_function_registry();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(functions::find_function(names[i++ % 8]));
  }
}
BENCHMARK(BM_FunctionLookup);

// The evaluator's lookup: call names arrive from the parser already normalised.
void BM_FunctionLookupNormalised(benchmark::State& state) {
  // The same eight names as in the benchmark above, in normalised form, so the difference between
  // the two results shows what normalising costs. The modulus in the loop must match the length of
  // this list.
  const char* names[] = {"SUMIF", "SUM", "STDEV.S", "VLOOKUP", "NOSUCHNAME", "AVERAGEIFS", "ABS", "COUNT"};
  const functions::FunctionRegistry& registry = functions::build_function_registry();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(registry.find(names[i++ % 8]));
  }
}
BENCHMARK(BM_FunctionLookupNormalised);

void BM_RegistryBuild(benchmark::State& state) {
  for (auto _ : state) {
    // The tables are made again in each iteration, since joining takes them by move. The time thus
    // covers both creating the entries and joining them. The list is written out by hand, so a new
    // table function must be added here too.
    std::vector<std::vector<functions::FunctionEntry>> tables;
    tables.push_back(functions::math_functions());
    tables.push_back(functions::statistics_functions());
    tables.push_back(functions::forecast_functions());
    tables.push_back(functions::text_functions());
    tables.push_back(functions::date_functions());
    tables.push_back(functions::lookup_functions());
    tables.push_back(functions::dynamic_functions());
    tables.push_back(functions::financial_functions());
    tables.push_back(functions::information_functions());
    tables.push_back(functions::engineering_functions());
    tables.push_back(functions::database_functions());
    benchmark::DoNotOptimize(functions::join_function_tables(std::move(tables)));
  }
  // This count comes from `all_functions()`, not from the tables joined above.
  state.SetLabel(std::to_string(functions::all_functions().size()) + " functions");
}
BENCHMARK(BM_RegistryBuild)->Unit(benchmark::kMillisecond);

// A million rows against a million columns: refused before the 10^12-cell result is allocated.
void BM_HostileBroadcast(benchmark::State& state) {
  // Both operands are really allocated, a million values each, before the timing starts. Only
  // their product, the result's size, is out of reach.
  const std::uint64_t n = 1'000'000;
  const Value column = core::array_value(core::Array{n, 1, std::vector<Value>(n, Value::number(1))});
  const Value row = core::array_value(core::Array{1, n, std::vector<Value>(n, Value::number(2))});
  for (auto _ : state) {
    const Value r = calc::apply_binary(formula::BinaryOp::Add, column, row, false);
    if (!r.is_error()) state.SkipWithError("broadcast was not refused");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_HostileBroadcast)->Unit(benchmark::kMicrosecond);

// The text carries no leading "=". The cell gets only a formula here; its value comes from a
// recalculation.
void put_formula(model::Sheet& sheet, std::uint32_t row, std::uint32_t col, std::string_view text) {
  model::Cell cell;
  cell.formula = model::share_formula(model::formula_from_text(text));
  model::set_cell(sheet, row, col, std::move(cell));
}

// Row and column count from zero: `a1(0, 1)` is "B1".
std::string a1(std::uint32_t row, std::uint32_t col) { return core::cell_ref_to_a1(core::CellRef{row, col}); }

// 100,000 formulas over 50,000 numbers: a product per row, a running chain, and windowed sums.
model::Workbook formula_sheet() {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  constexpr std::uint32_t ROWS = 50'000;
  for (std::uint32_t r = 0; r < ROWS; ++r) {
    // The inputs cycle through 0 to 96. Row index 100 holds 3, so its B formula gives 7.
    model::set_cell_value(sheet, r, 0, Value::number(r % 97));
    put_formula(sheet, r, 1, a1(r, 0) + "*2+1");                                    // B: per row
    if (r == 0) {
      put_formula(sheet, r, 2, "B1");
    } else if (r % 10 == 0) {
      // A window covers eleven cells of column B: row index 20 gets SUM(B11:B21). It doesn't read
      // column C, so the running chain starts afresh every ten rows and never grows longer than
      // that.
      put_formula(sheet, r, 2, "SUM(" + a1(r - 10, 1) + ":" + a1(r, 1) + ")");     // C: windowed sums
    } else {
      put_formula(sheet, r, 2, a1(r - 1, 2) + "+" + a1(r, 1));                      // C: running chain
    }
  }
  return wb;
}

void BM_RecalculateAll(benchmark::State& state) {
  const model::Workbook base = formula_sheet();
  for (auto _ : state) {
    // Copying the workbook and making an empty calculation state happen off the clock. Each
    // iteration needs both afresh, or it would start from results already calculated.
    state.PauseTiming();
    model::Workbook wb = base;
    calc::CalcState calc;
    state.ResumeTiming();
    calc::recalculate_all(calc, wb);
    benchmark::DoNotOptimize(calc.evaluated_count);
  }
  state.SetLabel("100,000 formulas");
}
BENCHMARK(BM_RecalculateAll)->Unit(benchmark::kMillisecond);

// One edit near the end of the sheet: its row and the chain below it recompute.
void BM_RecalculateChanged(benchmark::State& state) {
  model::Workbook wb = formula_sheet();
  calc::CalcState calc;
  // The incremental recalculation relies on the state that this full one leaves behind, so it has
  // to run first.
  calc::recalculate_all(calc, wb);
  double x = 0;
  for (auto _ : state) {
    // The value goes up by one each time, so each edit is a real change. Row index 49,000 starts a
    // window, and 21 formulas depend on it: its B cell, its own window with the nine chained rows
    // below, and the next window, which also reads that B cell, with its nine.
    model::set_cell_value(*model::sheet_mut(wb, 0), 49'000, 0, Value::number(x += 1));
    // The key must name the cell just written, as this list tells the recalculation where to
    // start.
    calc::recalculate_changed(calc, wb, {calc::CellKey{0, 49'000, 0}});
    benchmark::DoNotOptimize(calc.evaluated_count);
  }
  state.SetLabel(std::to_string(calc.evaluated_count) + " formulas per edit");
}
BENCHMARK(BM_RecalculateChanged)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// Times only the building of the dependency graph, into an empty one each time; the workbook is
// const and no formula is evaluated.
void BM_RebuildGraph(benchmark::State& state) {
  const model::Workbook wb = formula_sheet();
  for (auto _ : state) {
    calc::DependencyGraph graph;
    calc::rebuild_dependency_graph(graph, wb);
    benchmark::DoNotOptimize(graph.precedents.size());
    // The graph is freed while the clock is stopped, so its destruction doesn't count towards the
    // build time.
    state.PauseTiming();
    { calc::DependencyGraph drop = std::move(graph); }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RebuildGraph)->Unit(benchmark::kMillisecond);
}  // namespace
