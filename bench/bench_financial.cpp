// The financial functions recalculated in sheets of formulas, and their worst single calls. Each
// sheet is timed twice: after a change of the one cell every formula reads (the recalculation of
// all its formulas through the dependency graph, the figure the targets are for), and fully, the
// graph rebuilt first.
// Targets: 100,000 cells of PMT, PV, FV and NPER within 50 ms; IRR of 100 flows in 10,000 cells
// within 0.5 s; XIRR of 1,000 flows in 1,000 cells within 1 s; YIELD of 30-year semi-annual bonds
// in 10,000 cells within 0.5 s; CUMIPMT over 10,000,000 periods, VDB to 10,000,000 and YIELD on
// quarterly coupons from 1900 to 9999 within 1 s each.
//
// QUORVEL_FIN_BENCH_XLSX=path adds BM_OpenPeerWorkbook: file.open of that workbook (reading and
// recalculating every formula), the figure financial_vs_peers.sh sets beside LibreOffice's and
// Gnumeric's.

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/function_bench_support.hpp"
#include "calc/recalc.hpp"
#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "functions/registry.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

using namespace quorvel;
using core::Value;

void put_formula(model::Sheet& sheet, std::uint32_t row, std::uint32_t col, const std::string& text) {
  model::Cell cell;
  cell.formula = model::share_formula(model::formula_from_text(text));
  model::set_cell(sheet, row, col, std::move(cell));
}

std::string a1(std::uint32_t row, std::uint32_t col) { return core::cell_ref_to_a1(core::CellRef{row, col}); }

// Every formula of these sheets reads the knob cell: changing it recalculates all of them through the
// dependency graph (the figure of the targets); a full recalculation rebuilds the graph first.
constexpr std::uint32_t KNOB_COL = 200;
const std::string KNOB = "$GS$1";

void recalc_all(benchmark::State& state, const model::Workbook& base, const char* label) {
  for (auto _ : state) {
    state.PauseTiming();
    model::Workbook wb = base;
    calc::CalcState calc;
    state.ResumeTiming();
    calc::recalculate_all(calc, wb);
    benchmark::DoNotOptimize(calc.evaluated_count);
  }
  state.SetLabel(std::string(label) + ", graph rebuilt");
}

void recalc_changed(benchmark::State& state, const model::Workbook& base, const char* label) {
  model::Workbook wb = base;
  calc::CalcState calc;
  calc::recalculate_all(calc, wb);
  double knob = 0;
  for (auto _ : state) {
    knob = knob == 0 ? 1e-9 : 0;
    model::set_cell_value(*model::sheet_mut(wb, 0), 0, KNOB_COL, Value::number(knob));
    calc::recalculate_changed(calc, wb, {calc::CellKey{0, 0, KNOB_COL}});
    benchmark::DoNotOptimize(calc.evaluated_count);
  }
  state.SetLabel(std::string(label) + ", " + std::to_string(calc.evaluated_count) + " recalculated");
}

// 25,000 loans, each with PMT, PV, FV and NPER of its own rate, term and amount.
const model::Workbook& annuity_sheet() {
  static const model::Workbook wb = [] {
    model::Workbook w = model::new_workbook();
    model::Sheet& s = *model::sheet_mut(w, 0);
    model::set_cell_value(s, 0, KNOB_COL, Value::number(0));
    for (std::uint32_t r = 0; r < 25'000; ++r) {
      model::set_cell_value(s, r, 0, Value::number(0.001 + (r % 100) * 0.0001));
      model::set_cell_value(s, r, 1, Value::number(12 + r % 348));
      model::set_cell_value(s, r, 2, Value::number(10'000 + r));
      const std::string rate = a1(r, 0) + "+" + KNOB, n = a1(r, 1), amount = a1(r, 2);
      put_formula(s, r, 3, "PMT(" + rate + "," + n + "," + amount + ")");
      put_formula(s, r, 4, "PV(" + rate + "," + n + ",-100)");
      put_formula(s, r, 5, "FV(" + rate + "," + n + ",-100," + amount + ",1)");
      put_formula(s, r, 6, "NPER(" + rate + ",-500," + amount + ")");
    }
    return w;
  }();
  return wb;
}
void BM_AnnuityCells(benchmark::State& state) { recalc_changed(state, annuity_sheet(), "100,000 cells"); }
BENCHMARK(BM_AnnuityCells)->Unit(benchmark::kMillisecond);
void BM_AnnuityCellsFull(benchmark::State& state) { recalc_all(state, annuity_sheet(), "100,000 cells"); }
BENCHMARK(BM_AnnuityCellsFull)->Unit(benchmark::kMillisecond);

// The same 100,000 loans called through the dispatcher directly, without the evaluator: the cost
// of the functions themselves.
void BM_AnnuityCalls(benchmark::State& state) {
  const char* names[] = {"PMT", "PV", "FV", "NPER"};
  std::vector<const functions::FunctionEntry*> defs;
  for (const char* name : names) defs.push_back(functions::find_function(name));
  std::vector<std::vector<functions::EvalArg>> calls;
  calls.reserve(100'000);
  const auto arg = [](double x) { return functions::EvalArg{Value::number(x), false}; };
  for (std::uint32_t r = 0; r < 25'000; ++r) {
    const double rate = 0.001 + (r % 100) * 0.0001, n = 12 + r % 348, amount = 10'000 + r;
    calls.push_back({arg(rate), arg(n), arg(amount)});
    calls.push_back({arg(rate), arg(n), arg(-100)});
    calls.push_back({arg(rate), arg(n), arg(-100), arg(amount), arg(1)});
    calls.push_back({arg(rate), arg(-500), arg(amount)});
  }
  bench::BenchContext ctx;
  for (auto _ : state) {
    double sum = 0;
    for (std::size_t k = 0; k < calls.size(); ++k) {
      const Value v = functions::call_function(*defs[k % 4], calls[k], ctx);
      if (v.is_number()) sum += v.as_number();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetLabel("100,000 calls");
}
BENCHMARK(BM_AnnuityCalls)->Unit(benchmark::kMillisecond);

// 100 series of 100 flows (one per column); 10,000 IRR cells, each over one series with its own guess.
const model::Workbook& irr_sheet() {
  static const model::Workbook wb = [] {
    model::Workbook w = model::new_workbook();
    model::Sheet& s = *model::sheet_mut(w, 0);
    model::set_cell_value(s, 0, KNOB_COL, Value::number(0));
    for (std::uint32_t c = 0; c < 100; ++c) {
      model::set_cell_value(s, 0, c, Value::number(-10'000.0 - c * 10));
      for (std::uint32_t r = 1; r < 100; ++r) model::set_cell_value(s, r, c, Value::number(150 + (r * 7 + c) % 50));
    }
    for (std::uint32_t k = 0; k < 10'000; ++k) {
      const std::uint32_t c = k % 100;
      put_formula(s, 100 + k / 100, k % 100,
                  "IRR(" + a1(0, c) + ":" + a1(99, c) + "," + std::to_string(0.01 * (k % 7)) + "+" + KNOB + ")");
    }
    return w;
  }();
  return wb;
}
void BM_IrrCells(benchmark::State& state) { recalc_changed(state, irr_sheet(), "10,000 cells of 100 flows"); }
BENCHMARK(BM_IrrCells)->Unit(benchmark::kMillisecond);
void BM_IrrCellsFull(benchmark::State& state) { recalc_all(state, irr_sheet(), "10,000 cells of 100 flows"); }
BENCHMARK(BM_IrrCellsFull)->Unit(benchmark::kMillisecond);

// Ten series of 1,000 dated flows; 1,000 XIRR cells, each over one series with its own guess.
const model::Workbook& xirr_sheet() {
  static const model::Workbook wb = [] {
    model::Workbook w = model::new_workbook();
    model::Sheet& s = *model::sheet_mut(w, 0);
    model::set_cell_value(s, 0, KNOB_COL, Value::number(0));
    for (std::uint32_t r = 0; r < 1000; ++r) {
      model::set_cell_value(s, r, 0, Value::number(40'000 + r * 7));
      for (std::uint32_t c = 1; c <= 10; ++c) {
        model::set_cell_value(s, r, c, Value::number(r == 0 ? -100'000.0 * c : 30.0 * c + (r * c) % 17));
      }
    }
    for (std::uint32_t k = 0; k < 1000; ++k) {
      const std::uint32_t c = 1 + k % 10;
      put_formula(s, 1000 + k / 10, k % 10,
                  "XIRR(" + a1(0, c) + ":" + a1(999, c) + ",A1:A1000," + std::to_string(0.01 * (k % 5)) + "+" + KNOB + ")");
    }
    return w;
  }();
  return wb;
}
void BM_XirrCells(benchmark::State& state) { recalc_changed(state, xirr_sheet(), "1,000 cells of 1,000 flows"); }
BENCHMARK(BM_XirrCells)->Unit(benchmark::kMillisecond);
void BM_XirrCellsFull(benchmark::State& state) { recalc_all(state, xirr_sheet(), "1,000 cells of 1,000 flows"); }
BENCHMARK(BM_XirrCellsFull)->Unit(benchmark::kMillisecond);

// 10,000 thirty-year semi-annual bonds, each priced differently.
const model::Workbook& yield_sheet() {
  static const model::Workbook wb = [] {
    model::Workbook w = model::new_workbook();
    model::Sheet& s = *model::sheet_mut(w, 0);
    model::set_cell_value(s, 0, KNOB_COL, Value::number(0));
    for (std::uint32_t r = 0; r < 10'000; ++r) {
      const std::uint32_t settlement = 40'000 + r % 300;
      model::set_cell_value(s, r, 0, Value::number(settlement));
      model::set_cell_value(s, r, 1, Value::number(settlement + 10'957));
      model::set_cell_value(s, r, 2, Value::number(80 + (r % 400) * 0.1));
      put_formula(s, r, 3, "YIELD(" + a1(r, 0) + "," + a1(r, 1) + ",0.05," + a1(r, 2) + "+" + KNOB + ",100,2,0)");
    }
    return w;
  }();
  return wb;
}
void BM_YieldCells(benchmark::State& state) { recalc_changed(state, yield_sheet(), "10,000 cells"); }
BENCHMARK(BM_YieldCells)->Unit(benchmark::kMillisecond);
void BM_YieldCellsFull(benchmark::State& state) { recalc_all(state, yield_sheet(), "10,000 cells"); }
BENCHMARK(BM_YieldCellsFull)->Unit(benchmark::kMillisecond);

void single_call(benchmark::State& state, const char* name, std::vector<double> numbers) {
  const functions::FunctionEntry* def = functions::find_function(name);
  std::vector<functions::EvalArg> args;
  for (double x : numbers) args.push_back(functions::EvalArg{Value::number(x), false});
  bench::BenchContext ctx;
  for (auto _ : state) {
    Value v = functions::call_function(*def, args, ctx);
    if (!v.is_number()) state.SkipWithError("the call gave no number");
    benchmark::DoNotOptimize(v);
  }
}

void BM_CumipmtTenMillionPeriods(benchmark::State& state) {
  single_call(state, "CUMIPMT", {0.000001, 10'000'001, 1'000'000, 1, 10'000'001, 0});
}
BENCHMARK(BM_CumipmtTenMillionPeriods)->Unit(benchmark::kMillisecond);

void BM_VdbTenMillionPeriods(benchmark::State& state) {
  single_call(state, "VDB", {1'000'000, 1000, 10'000'000, 0, 10'000'000, 1.5, 0});
}
BENCHMARK(BM_VdbTenMillionPeriods)->Unit(benchmark::kMillisecond);

void BM_YieldQuarterly1900To9999(benchmark::State& state) {
  // 1 April 1900 to 31 December 9999: 32,399 coupons.
  single_call(state, "YIELD", {92, 2'958'465, 0.05, 95, 100, 4, 0});
}
BENCHMARK(BM_YieldQuarterly1900To9999)->Unit(benchmark::kMillisecond);

void BM_OpenPeerWorkbook(benchmark::State& state) {
  const char* path = std::getenv("QUORVEL_FIN_BENCH_XLSX");
  for (auto _ : state) {
    engine::Engine engine;
    auto result = engine::run_command(engine, "file.open", {{"path", path}});
    if (!result.ok()) {
      state.SkipWithError(result.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(engine.books.size());
  }
}

const bool registered = [] {
  if (std::getenv("QUORVEL_FIN_BENCH_XLSX") != nullptr) {
    benchmark::RegisterBenchmark("BM_OpenPeerWorkbook", BM_OpenPeerWorkbook)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
  return true;
}();

}  // namespace
