// `tr` is called for every visible text of every frame: a lookup of each catalogue key, in each of the
// ten languages, and of texts no catalogue holds. Counters: seconds a lookup and allocations.
#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

#include "ui/language.hpp"
#include "ui/translations/catalogues.hpp"

#include "bench/allocation_counter.hpp"

namespace {

using quorvel::ui::Language;

// Every key of every catalogue once (Portuguese and Spanish together hold all 970), copied so that no
// lookup can match by address.
std::vector<std::string> translation_bench_keys() {
  std::set<std::string> keys;
  for (const auto rows : {quorvel::ui::tr_pt_rows(), quorvel::ui::tr_es_rows()}) {
    for (const auto& row : rows) keys.emplace(row.key);
  }
  return {keys.begin(), keys.end()};
}

// Arg 0: the catalogue keys; 1: texts of the same lengths that no catalogue holds. Arg 1 of the
// second form: the one language to look in (0: all ten).
void BM_TrEveryKeyEveryLanguage(benchmark::State& state) {
  const bool misses = state.range(0) == 1;
  const std::size_t only = static_cast<std::size_t>(state.range(1));
  std::vector<std::string> keys = translation_bench_keys();
  if (misses) {
    for (std::string& k : keys) k.back() = '\x01';  // same lengths: hits none
  }
  std::size_t lookups = 0;
  const auto before = quorvel::bench::allocations.load();
  for (auto _ : state) {
    for (std::size_t l = 1; l < quorvel::ui::LANGUAGE_COUNT; ++l) {
      if (only != 0 && l != only) continue;
      for (const std::string& k : keys) benchmark::DoNotOptimize(quorvel::ui::tr(static_cast<Language>(l), k));
      lookups += keys.size();
    }
  }
  const auto allocated = quorvel::bench::allocations.load() - before;
  // Seconds a lookup, printed with its SI prefix ("21n" is 21 ns).
  state.counters["per_lookup"] =
      benchmark::Counter(static_cast<double>(lookups), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocations"] = static_cast<double>(allocated);
  state.counters["keys"] = static_cast<double>(keys.size());
}
BENCHMARK(BM_TrEveryKeyEveryLanguage)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
