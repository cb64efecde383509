// Typed-entry parsing speed: the common shapes a user types into a cell.
#include <benchmark/benchmark.h>

#include <string_view>

#include "core/typed_input.hpp"
#include "core/value.hpp"

namespace {

using quorvel::core::parse_input;

void bm_parse_input(benchmark::State& state, std::string_view text) {
  for (auto _ : state) {
    auto parsed = parse_input(text, false);
    // Nothing else uses the result, so without this the compiler could drop the parse and time an
    // empty loop.
    benchmark::DoNotOptimize(parsed);
  }
}

// The middle argument becomes part of the reported name, here bm_parse_input/integer, which a
// benchmark filter can select.
BENCHMARK_CAPTURE(bm_parse_input, integer, std::string_view("123"));
BENCHMARK_CAPTURE(bm_parse_input, thousands, std::string_view("1,234.50"));
BENCHMARK_CAPTURE(bm_parse_input, currency, std::string_view("$5"));
BENCHMARK_CAPTURE(bm_parse_input, date, std::string_view("3/15/2024"));
BENCHMARK_CAPTURE(bm_parse_input, time_pm, std::string_view("10:30 pm"));
BENCHMARK_CAPTURE(bm_parse_input, text, std::string_view("abc"));

void bm_compare_text(benchmark::State& state) {
  // Built before the loop so that only the comparison is timed. The first 17 characters differ
  // only in case; the second text then adds " 2".
  const auto a = quorvel::core::text_value("Quarterly Revenue");
  const auto b = quorvel::core::text_value("QUARTERLY REVENUE 2");
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::core::compare_values(a, b));
}
BENCHMARK(bm_compare_text);

}  // namespace
