// Conditional aggregation and SUMPRODUCT over a million rows, called as a formula would call them.
// Targets: SUMIFS and COUNTIFS with two criteria pairs over 1,000,000 rows within 50 ms.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "functions/registry.hpp"
#include "bench/function_bench_support.hpp"

namespace {

using quorvel::bench::BenchContext;
using quorvel::bench::column;

using quorvel::core::Value;
using quorvel::functions::EvalArg;

// Times four spreadsheet functions over the same three columns of a million cells, finding each
// function by name in the registry. The columns are built once, on the first call to data(), and
// shared by the benchmarks; each fetches them before run() starts its timed loop, so building them
// is not counted.
constexpr std::uint64_t ROWS = 1'000'000;

struct Data {
  Value amounts;  // numbers 0 .. 999
  Value regions;  // four region names
  Value weights;  // numbers 0.5 .. 10
};

const Data& data() {
  static const Data d = [] {
    const char* names[] = {"East", "West", "North", "South"};
    std::vector<Value> amounts;
    std::vector<Value> regions;
    std::vector<Value> weights;
    amounts.reserve(ROWS);
    regions.reserve(ROWS);
    weights.reserve(ROWS);
    std::vector<Value> region_values;
    for (const char* n : names) region_values.push_back(quorvel::core::text_value(n));
    for (std::uint64_t i = 0; i < ROWS; ++i) {
      // 7919 shares no factor with 1000, so any thousand consecutive rows hold each amount once,
      // in scattered order: 0, 919, 838.
      amounts.push_back(Value::number(double((i * 7919) % 1000)));
      // 31 and 7919 both leave 3 when divided by 4, so the region index equals amount % 4: row 1
      // has amount 919 and index 3, South. This link decides how many rows a pair of criteria can
      // match.
      regions.push_back(region_values[(i * 31) % 4]);
      weights.push_back(Value::number(0.5 + double(i % 20) * 0.5));
    }
    return Data{column(std::move(amounts)), column(std::move(regions)), column(std::move(weights))};
  }();
  return d;
}

void run(benchmark::State& state, const char* name, std::vector<EvalArg> args) {
  const auto* def = quorvel::functions::find_function(name);
  BenchContext ctx;
  for (auto _ : state) {
    Value v = quorvel::functions::call_function(*def, args, ctx);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(ROWS));
}

void BM_SumIfs(benchmark::State& state) {
  const Data& d = data();
  run(state, "SUMIFS",
      {{d.weights, true},
       {d.regions, true},
       {quorvel::core::text_value("east"), false},
       {d.amounts, true},
       {quorvel::core::text_value(">=500"), false}});
}

// COUNTIFS takes no range to sum, so the pairs start at once; the flag is true for a column, false
// for a single value. Of the 250 amounts below 250, 62 belong to North, which leaves 188 matches
// per thousand rows.
void BM_CountIfs(benchmark::State& state) {
  const Data& d = data();
  run(state, "COUNTIFS",
      {{d.regions, true},
       {quorvel::core::text_value("<>North"), false},
       {d.amounts, true},
       {quorvel::core::text_value("<250"), false}});
}

void BM_SumIfsWildcard(benchmark::State& state) {
  const Data& d = data();
  run(state, "SUMIFS",
      {{d.weights, true},
       {d.regions, true},
       {quorvel::core::text_value("*st"), false},
       {d.amounts, true},
       {Value::number(123), false}});
}

void BM_SumProduct(benchmark::State& state) {
  const Data& d = data();
  run(state, "SUMPRODUCT", {{d.amounts, true}, {d.weights, true}});
}

BENCHMARK(BM_SumIfs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountIfs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumIfsWildcard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumProduct)->Unit(benchmark::kMillisecond);

}  // namespace
