// Formulas in the Spanish form, over a sheet of 2,000 distinct formulas in a workbook of 200 defined
// names and 20 tables.
//
// - the Spanish formula view of the 2,000 formulas, once warm (the shown texts cached): counter
//   "p95_ms" per frame (target <= 2 ms) and "allocs_per_frame" (target 0);
// - the same view converted without the cache, for comparison (no target);
// - the reference spans of a 4,000-character formula of 300 references, which the editor and the
//   grid ask for on every change of the text: counter "p95_ms" (target well under 2 ms);
// - one Spanish entry turned into its stored form (no target; once per commit).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "ui/formula_locale.hpp"

#include "bench/allocation_counter.hpp"

using quorvel::bench::allocations;

namespace {

using namespace quorvel;

constexpr std::uint32_t ROWS = 200;
constexpr std::uint32_t COLS = 10;  // 2,000 formula cells

std::string formula_for(std::uint32_t r, std::uint32_t c) {
  const std::string row = std::to_string(r + 1);
  switch (c % 5) {
    case 0: return "=SUM(A" + row + ":D" + row + ",1.5)";
    case 1: return "=IF(B" + row + ">0.25,TRUE,VLOOKUP(C" + row + ",Sheet1!$A$1:$D$900,2,FALSE))";
    case 2: return "=AVERAGE(A1:A" + row + ")*COUNTIF(B1:B" + row + ",\">2.5\")";
    case 3: return "=LET(x,SUMIF(A:A,\"a.b\",B:B)," + row + ".75*x)&TEXT(TODAY(),\"yyyy\")";
    default: return "=ROUND({1.5,2;3,4.25}*A" + row + "+Name" + std::to_string(r % 200) + ",2)";
  }
}

model::Workbook formula_workbook() {
  model::Workbook wb = model::new_workbook();
  for (int i = 0; i < 200; ++i)
    wb.names.push_back(model::DefinedName{"Name" + std::to_string(i), std::nullopt, "Sheet1!$A$1", "", false});
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  for (int i = 0; i < 20; ++i) {
    model::Table t;
    t.name = "Table" + std::to_string(i);
    t.range = core::RangeRef{{1000u + 10u * i, 0}, {1005u + 10u * i, 2}};
    sheet.tables.push_back(std::move(t));
  }
  for (std::uint32_t r = 0; r < ROWS; ++r) {
    for (std::uint32_t c = 0; c < COLS; ++c) {
      model::Cell cell;
      cell.formula = model::share_formula(model::formula_from_text(formula_for(r, c)));
      model::set_cell(sheet, r, c, std::move(cell));
    }
  }
  return wb;
}

double p95(std::vector<double>& times) {
  if (times.empty()) return 0;
  std::sort(times.begin(), times.end());
  return times[std::min(times.size() - 1, times.size() * 95 / 100)];
}

// One frame of the formula view: the sheet's clash set once, then every formula cell's shown text.
std::size_t view_frame(const model::Workbook& wb, ui::FormulaDisplayCache& cache) {
  const ui::NameClashes clashes = ui::name_clashes(wb, 0);
  const model::Sheet& sheet = *wb.sheets[0];
  std::size_t bytes = 0;
  for (std::uint32_t r = 0; r < ROWS; ++r) {
    for (std::uint32_t c = 0; c < COLS; ++c) {
      const model::Cell* cell = model::get_cell(sheet.cells, r, c);
      if (cell == nullptr || !cell->formula) continue;
      bytes += cache.display(cell->formula->text, true, clashes).size();
    }
  }
  return bytes;
}

void BM_SpanishFormulaViewWarm(benchmark::State& state) {
  const model::Workbook wb = formula_workbook();
  ui::FormulaDisplayCache cache;
  view_frame(wb, cache);  // warm
  std::vector<double> times;
  times.reserve(1 << 16);
  std::uint64_t frames = 0;
  const std::uint64_t a0 = allocations.load();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(view_frame(wb, cache));
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    ++frames;
  }
  const std::uint64_t allocs = allocations.load() - a0;
  state.counters["p95_ms"] = p95(times);
  state.counters["allocs_per_frame"] = frames ? double(allocs) / double(frames) : 0;
  state.counters["cached"] = double(cache.size());
}

void BM_SpanishFormulaViewUncached(benchmark::State& state) {
  const model::Workbook wb = formula_workbook();
  const model::Sheet& sheet = *wb.sheets[0];
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (std::uint32_t r = 0; r < ROWS; ++r)
      for (std::uint32_t c = 0; c < COLS; ++c)
        bytes += ui::localize_formula_text(model::cell_input_text(*model::get_cell(sheet.cells, r, c)), true, wb, 0).size();
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_ReferenceSpans300(benchmark::State& state) {
  std::string text = "=SUM(";
  for (int i = 0; text.size() < 4000; ++i) {
    if (i > 0) text += ",";
    if (i < 300) text += (i % 3 == 0 ? "$B$" : i % 3 == 1 ? "Sheet2!C" : "D") + std::to_string(i + 1) + (i % 2 ? ":E9" : "");
    else text += "1.25";
  }
  text += ")";
  std::vector<double> times;
  times.reserve(1 << 16);
  std::size_t spans = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    spans = ui::formula_text_references(text).size();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["p95_ms"] = p95(times);
  state.counters["spans"] = double(spans);
  state.counters["chars"] = double(text.size());
}

void BM_SpanishEntry(benchmark::State& state) {
  const model::Workbook wb = formula_workbook();
  for (auto _ : state) {
    auto stored = ui::delocalize_formula_input("=SI(A1>0,5;BUSCARV(B1;Hoja2!$A$1:$D$9;2;FALSO);suma(1,5;2", true, wb,
                                               0, 500, 0);
    benchmark::DoNotOptimize(stored);
  }
}

BENCHMARK(BM_SpanishFormulaViewWarm)->Unit(benchmark::kMillisecond)->Iterations(500);
BENCHMARK(BM_SpanishFormulaViewUncached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceSpans300)->Unit(benchmark::kMillisecond)->Iterations(500);
BENCHMARK(BM_SpanishEntry)->Unit(benchmark::kMicrosecond);

}  // namespace
