// Statistical functions over a million cells, called through the registry as a formula would
// call them: one referenced block of numbers as the argument.
#include <benchmark/benchmark.h>

#include <random>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "functions/registry.hpp"
#include "bench/function_bench_support.hpp"

namespace {

using quorvel::bench::BenchContext;

using quorvel::core::Value;
using quorvel::functions::EvalArg;

constexpr std::uint64_t CELLS = 1'000'000;

// A referenced column of numbers; `distinct` limits how many different values occur.
EvalArg column(std::uint64_t rows, std::uint64_t distinct, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<Value> cells;
  cells.reserve(rows);
  if (distinct == 0) {
    std::normal_distribution<double> dist(100, 15);
    for (std::uint64_t i = 0; i < rows; ++i) cells.push_back(Value::number(dist(rng)));
  } else {
    std::uniform_int_distribution<std::uint64_t> dist(0, distinct - 1);
    for (std::uint64_t i = 0; i < rows; ++i) cells.push_back(Value::number(static_cast<double>(dist(rng)) * 0.5));
  }
  return {quorvel::core::array_value(quorvel::core::Array{rows, 1, std::move(cells)}), true};
}

void run(benchmark::State& state, std::string_view name, const std::vector<EvalArg>& args) {
  const auto* def = quorvel::functions::find_function(name);
  if (def == nullptr) {
    state.SkipWithError("function not in the registry");
    return;
  }
  BenchContext ctx;
  for (auto _ : state) {
    Value v = quorvel::functions::call_function(*def, args, ctx);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * CELLS));
}

const EvalArg& normal_data() {
  static const EvalArg data = column(CELLS, 0, 1);
  return data;
}

void bm_reduce(benchmark::State& state, std::string_view name) { run(state, name, {normal_data()}); }
BENCHMARK_CAPTURE(bm_reduce, sum, std::string_view("SUM"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_reduce, average, std::string_view("AVERAGE"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_reduce, stdev, std::string_view("STDEV"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_reduce, median, std::string_view("MEDIAN"))->Unit(benchmark::kMillisecond);

void bm_percentile(benchmark::State& state) {
  run(state, "PERCENTILE", {normal_data(), {Value::number(0.9), false}});
}
BENCHMARK(bm_percentile)->Unit(benchmark::kMillisecond);

// MODE over all-distinct values (the worst case of the distinct-value index) and over a few
// thousand repeated values.
void bm_mode(benchmark::State& state) {
  static const EvalArg distinct = column(CELLS, 0, 2);
  static const EvalArg repeated = column(CELLS, 5000, 3);
  run(state, "MODE", {state.range(0) == 0 ? distinct : repeated});
}
BENCHMARK(bm_mode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// FREQUENCY of a million values into state.range(0) bins.
void bm_frequency(benchmark::State& state) {
  const auto bins = static_cast<std::uint64_t>(state.range(0));
  run(state, "FREQUENCY", {normal_data(), column(bins, 0, 4)});
}
BENCHMARK(bm_frequency)->Arg(100)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
