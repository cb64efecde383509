// Number-format rendering: what every visible cell costs per frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

#include "core/value.hpp"
#include "numfmt/format_code.hpp"
#include "numfmt/general.hpp"
#include "numfmt/render.hpp"
#include "numfmt/text_format.hpp"

namespace {

using quorvel::core::Value;
namespace numfmt = quorvel::numfmt;

// A spread of magnitudes, signs and fractions so no single digit path dominates.
const std::array<double, 8> numbers = {1234.5678, -0.000123456, 45366.4375, 98765432109.87,
                                       0.1 + 0.2,  -17,          3.14159265358979, 123456789012.0};

// The cache lookup sits inside the timed loop, so each figure is lookup plus rendering; parsing
// alone is timed by BM_ParseCurrencyCode.
void render_with_code(benchmark::State& state, const char* code) {
  std::size_t i = 0;
  for (auto _ : state) {
    numfmt::SharedNumberFormat format = numfmt::cached_number_format(code);
    // Iterations 0 to 7 take the eight numbers in order and iteration 8 starts again at 1234.5678.
    numfmt::FormattedText text =
        numfmt::render_number_format(Value::number(numbers[i++ % numbers.size()]), *format, false);
    benchmark::DoNotOptimize(text);
  }
}

void BM_RenderGeneral(benchmark::State& state) { render_with_code(state, "General"); }
BENCHMARK(BM_RenderGeneral);

void BM_RenderDate(benchmark::State& state) { render_with_code(state, "dddd, mmmm d, yyyy h:mm:ss AM/PM"); }
BENCHMARK(BM_RenderDate);

// Two of the eight numbers are negative, so a quarter of the renders call for the second, red
// section.
void BM_RenderCurrency(benchmark::State& state) {
  render_with_code(state, "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)");
}
BENCHMARK(BM_RenderCurrency);

// The numbers include no zero and no text, so the third and fourth sections are not what these
// renders measure.
void BM_RenderAccounting(benchmark::State& state) {
  render_with_code(state, "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)");
}
BENCHMARK(BM_RenderAccounting);

void BM_RenderFraction(benchmark::State& state) { render_with_code(state, "# ??" "/??"); }
BENCHMARK(BM_RenderFraction);

void BM_GeneralFit(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(numfmt::format_general_fit(numbers[i++ % numbers.size()], 11));
}
BENCHMARK(BM_GeneralFit);

// Keep this code equal to the one in BM_RenderCurrency, so that parsing and rendering stay
// comparable.
void BM_ParseCurrencyCode(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(numfmt::parse_number_format("\"$\"#,##0.00_);[Red](\"$\"#,##0.00)"));
  }
}
BENCHMARK(BM_ParseCurrencyCode);

}  // namespace
