// Formula parsing and printing: a typical cell formula (about 50 characters, target 5 µs for a
// parse and a print) and the longest formula text allowed (8,192 characters, target 1 ms).

#include <benchmark/benchmark.h>

#include <string>

#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"

namespace {

using namespace quorvel::formula;

// Times parsing, printing and reference shifting separately, on one typical formula and on one
// built close to the length limit. Inputs are prepared before each timing loop, so the loops
// measure only the formula calls. Parse results are dereferenced unchecked, so both texts must
// stay valid formulas.
const std::string kTypical = "IF(SUM(A1:B10)>0,VLOOKUP($C$2,Sheet2!A:D,3,FALSE),\"none\")";

std::string longest() {
  // A mix of references, calls, operators and literals, repeated up to the length limit.
  const std::string piece = "SUM(A1:B2,Sheet2!$C$3)*2+IF(D4>1,E5,\"x\")-";
  // The piece is 41 characters and the extra 1 reserves room for the closing digit: with a limit
  // of 8,192, 199 pieces give 8,159 characters and the result has 8,160.
  std::string s;
  while (s.size() + piece.size() + 1 <= MAX_FORMULA_CHARS) s += piece;
  // Each piece ends in a minus sign, so the text needs this last operand to parse.
  return s + "1";
}

void BM_ParseTypical(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse_formula(kTypical));
}
BENCHMARK(BM_ParseTypical);

void BM_PrintTypical(benchmark::State& state) {
  const ExprPtr tree = *parse_formula(kTypical);
  for (auto _ : state) benchmark::DoNotOptimize(print_formula_a1(*tree));
}
BENCHMARK(BM_PrintTypical);

void BM_ParseAndPrintTypical(benchmark::State& state) {
  // The first dereference unwraps the parse result, the second reaches the tree.
  for (auto _ : state) benchmark::DoNotOptimize(print_formula_a1(**parse_formula(kTypical)));
  state.SetLabel(std::to_string(kTypical.size()) + " chars");
}
BENCHMARK(BM_ParseAndPrintTypical);

void BM_ParseLongest(benchmark::State& state) {
  const std::string text = longest();
  for (auto _ : state) benchmark::DoNotOptimize(parse_formula(text));
  state.SetLabel(std::to_string(text.size()) + " chars");
}
BENCHMARK(BM_ParseLongest)->Unit(benchmark::kMicrosecond);

void BM_PrintLongest(benchmark::State& state) {
  const ExprPtr tree = *parse_formula(longest());
  for (auto _ : state) benchmark::DoNotOptimize(print_formula_a1(*tree));
}
BENCHMARK(BM_PrintLongest)->Unit(benchmark::kMicrosecond);

void BM_ParseAndPrintLongest(benchmark::State& state) {
  const std::string text = longest();
  for (auto _ : state) benchmark::DoNotOptimize(print_formula_a1(**parse_formula(text)));
}
BENCHMARK(BM_ParseAndPrintLongest)->Unit(benchmark::kMicrosecond);

void BM_ShiftLongest(benchmark::State& state) {
  const ExprPtr tree = *parse_formula(longest());
  // Every iteration starts from the same tree, so shifts do not accumulate.
  for (auto _ : state) benchmark::DoNotOptimize(shift_references(tree, 1, 1));
}
BENCHMARK(BM_ShiftLongest)->Unit(benchmark::kMicrosecond);

}  // namespace
