// The engineering and forecasting functions: 100,000 cells each of DEC2HEX, HEX2DEC, CONVERT,
// COMPLEX and IMPRODUCT (one lifted call over a column, as a formula filled down would cost at
// least), the largest BESSELJ sum, one exponential-smoothing fit of 10,000 and 200,000 points, and
// FORECAST.ETS lifted over 1,000 target dates on 10,000 points.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/function_bench_support.hpp"
#include "core/value.hpp"
#include "functions/forecast.hpp"
#include "functions/registry.hpp"

namespace {

using quorvel::bench::BenchContext;
using quorvel::bench::column;
using quorvel::core::Value;
using quorvel::functions::EvalArg;

constexpr std::size_t CELLS = 100'000;

// Calls a function by name with a context of its own. The lookup is repeated on every call and so
// is part of the time, which matters little for one call over a whole column. An unknown name
// aborts the run instead of timing nothing.
Value call(const char* name, const std::vector<EvalArg>& args) {
  const auto* def = quorvel::functions::find_function(name);
  if (def == nullptr) std::abort();
  BenchContext ctx;
  return quorvel::functions::call_function(*def, args, ctx);
}

// Builds a column of CELLS numbers from f(0) to f(CELLS - 1). The plain function pointer accepts
// only lambdas without captures, so the contents depend on the index alone and are the same in
// every run.
Value numbers_column(double (*f)(std::size_t)) {
  std::vector<Value> cells;
  cells.reserve(CELLS);
  for (std::size_t i = 0; i < CELLS; ++i) cells.push_back(Value::number(f(i)));
  return column(std::move(cells));
}

Value texts_column(std::string (*f)(std::size_t)) {
  std::vector<Value> cells;
  cells.reserve(CELLS);
  for (std::size_t i = 0; i < CELLS; ++i) cells.push_back(quorvel::core::text_value(f(i)));
  return column(std::move(cells));
}

// lit and ref differ only in the flag they set: the benchmarks pass cell data through ref and
// constants such as unit names through lit.
EvalArg lit(Value v) { return EvalArg{std::move(v), false}; }
EvalArg ref(Value v) { return EvalArg{std::move(v), true}; }

// Times one call per iteration over arguments built beforehand, and counts it as CELLS items.
void run_lifted(benchmark::State& state, const char* name, const std::vector<EvalArg>& args) {
  for (auto _ : state) {
    Value v = call(name, args);
    // A single value here would mean the function was not applied cell by cell, and the time per
    // item would be meaningless.
    if (!v.is_array()) std::abort();
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * CELLS));
}

void BM_Dec2Hex(benchmark::State& state) {
  // Covers both signs, from -500,000 to 499,999; a negative number becomes ten hex digits in two's
  // complement, so -500,000 gives FFFFF85EE0. The column is static because the library may call a
  // benchmark function several times.
  static const Value numbers = numbers_column([](std::size_t i) { return double(i * 7919 % 1000000) - 500000; });
  run_lifted(state, "DEC2HEX", {ref(numbers)});
}
BENCHMARK(BM_Dec2Hex)->Unit(benchmark::kMillisecond);

void BM_Hex2Dec(benchmark::State& state) {
  static const Value texts = texts_column([](std::size_t i) {
    char buffer[16];
    // The remainder stays below FFFFFFFFFF, so a text has at most ten digits and fits the buffer
    // with its terminator. Index 1 gives 9E3779B1; from index 208 on, some values reach
    // 8000000000, which HEX2DEC reads as negative.
    std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(i * 2654435761ull % 0xFFFFFFFFFFull));
    return std::string(buffer);
  });
  run_lifted(state, "HEX2DEC", {ref(texts)});
}
BENCHMARK(BM_Hex2Dec)->Unit(benchmark::kMillisecond);

void BM_Convert(benchmark::State& state) {
  static const Value numbers = numbers_column([](std::size_t i) { return double(i) / 3; });
  run_lifted(state, "CONVERT", {ref(numbers), lit(quorvel::core::text_value("mi")), lit(quorvel::core::text_value("km"))});
}
BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond);

void BM_Complex(benchmark::State& state) {
  static const Value re = numbers_column([](std::size_t i) { return double(i) / 8; });
  // Runs from 3 down to -13, so the texts include positive, negative and zero imaginary parts as
  // well as 1 and -1.
  static const Value im = numbers_column([](std::size_t i) { return 3.0 - double(i % 17); });
  run_lifted(state, "COMPLEX", {ref(re), ref(im)});
}
BENCHMARK(BM_Complex)->Unit(benchmark::kMillisecond);

// IMPRODUCT takes its ranges whole, so 100,000 cells are 100,000 calls of two complex texts.
void BM_Improduct(benchmark::State& state) {
  static const std::vector<Value> a = [] {
    std::vector<Value> v;
    for (std::size_t i = 0; i < CELLS; ++i) v.push_back(quorvel::core::text_value(std::to_string(i % 50) + "+" + std::to_string(i % 7) + "i"));
    return v;
  }();
  const Value b = quorvel::core::text_value("1.5-2j");
  // Lookup and context stay outside the loop, unlike in call(), since here they would be repeated
  // for each of the 100,000 small calls.
  const auto* def = quorvel::functions::find_function("IMPRODUCT");
  BenchContext ctx;
  for (auto _ : state) {
    for (std::size_t i = 0; i < CELLS; ++i) {
      const EvalArg args[] = {ref(a[i]), lit(i % 2 == 0 ? Value::number(2) : Value::number(0.5))};
      Value v = quorvel::functions::call_function(*def, args, ctx);
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * CELLS));
}
BENCHMARK(BM_Improduct)->Unit(benchmark::kMillisecond);

void BM_BesselJLargest(benchmark::State& state) {
  for (auto _ : state) {
    Value v = call("BESSELJ", {lit(Value::number(1.8e6)), lit(Value::number(100000))});
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_BesselJLargest)->Unit(benchmark::kMillisecond);

std::vector<double> seasonal_series(std::size_t n) {
  std::vector<double> y(n);
  for (std::size_t i = 0; i < n; ++i) {
    // A level of 100, a slow rise, a wave of period 12 and a repeatable disturbance between 0 and
    // 2. For i = 3 this is 100 + 0.03 + 10 + 0.44 = 110.47.
    y[i] = 100 + 0.01 * double(i) + 10 * std::sin(2 * M_PI * double(i) / 12) + double(i * 7919 % 101) / 50;
  }
  return y;
}

void BM_EtsFit(benchmark::State& state) {
  const std::vector<double> y = seasonal_series(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // The season length passed is the period of the sine in seasonal_series.
    auto model = quorvel::functions::fit_ets_model(y, 12);
    benchmark::DoNotOptimize(model);
  }
}
// The second size is 20 times the first, so comparing the two times shows how the fit grows with
// the number of points.
BENCHMARK(BM_EtsFit)->Arg(10'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_ForecastEtsLifted(benchmark::State& state) {
  const std::size_t n = 10'000;
  const std::vector<double> y = seasonal_series(n);
  std::vector<Value> values;
  std::vector<Value> dates;
  std::vector<Value> targets;
  for (std::size_t i = 0; i < n; ++i) {
    values.push_back(Value::number(y[i]));
    dates.push_back(Value::number(double(i + 1)));
  }
  // The dates are 1 to 10,000 and the targets 10,001 to 11,000, so every target lies past the end
  // of the data.
  for (std::size_t i = 0; i < 1000; ++i) targets.push_back(Value::number(double(n + 1 + i)));
  const Value target_column = column(std::move(targets));
  for (auto _ : state) {
    // Fresh arrays for every formula call, as a recalculation reads its ranges anew.
    state.PauseTiming();
    // values and dates are copied rather than moved because the next iteration needs them again;
    // the pause keeps that copying out of the time.
    const std::vector<EvalArg> args = {ref(target_column), ref(column(values)), ref(column(dates))};
    state.ResumeTiming();
    // No season length is given, so finding one is left to the function and falls within the time.
    Value v = call("FORECAST.ETS", args);
    if (!v.is_array()) std::abort();
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ForecastEtsLifted)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
