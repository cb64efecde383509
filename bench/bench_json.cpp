// The JSON workbook form: writing and reading a workbook of 500,000 cells (numbers, texts and
// formulas), and a general-purpose JSON parser over the same text for comparison (ours must be at
// least twice as fast). Targets: write <= 1.0 s, read <= 1.5 s, peak memory <= 2 x the file.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "model/formula.hpp"
#include "model/workbook.hpp"
#include "model/workbook_json.hpp"

namespace {

using namespace quorvel;

constexpr std::uint32_t CELLS = 500'000;
constexpr std::uint32_t COLS = 10;

const model::Workbook& sample_workbook() {
  static const model::Workbook wb = [] {
    model::Workbook w = model::new_workbook();
    model::Sheet* s = model::sheet_mut(w, 0);
    const auto formula = model::share_formula(model::formula_from_text("A1*2+B1"));
    for (std::uint32_t i = 0; i < CELLS; ++i) {
      const std::uint32_t row = i / COLS;
      const std::uint32_t col = i % COLS;
      model::Cell cell;
      switch (col % 3) {
        case 0: cell.value = core::Value::number(row * 1.25 + col); break;
        case 1: cell.value = core::text_value("item " + std::to_string(row % 5000)); break;
        default:
          cell.value = core::Value::number(row * 2.0);
          cell.formula = formula;
          break;
      }
      model::store_set_cell(s->cells, row, col, std::move(cell));
    }
    return w;
  }();
  return wb;
}

const std::string& sample_text() {
  static const std::string text = model::write_workbook_json(sample_workbook()).value();
  return text;
}

void BM_WriteWorkbookJson(benchmark::State& state) {
  const model::Workbook& wb = sample_workbook();
  for (auto _ : state) {
    auto text = model::write_workbook_json(wb);
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(sample_text().size());
}
BENCHMARK(BM_WriteWorkbookJson)->Unit(benchmark::kMillisecond);

void BM_ReadWorkbookJson(benchmark::State& state) {
  const std::string& text = sample_text();
  for (auto _ : state) {
    auto wb = model::read_workbook_json(text);
    if (!wb.ok()) state.SkipWithError(wb.error().c_str());
    benchmark::DoNotOptimize(wb);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadWorkbookJson)->Unit(benchmark::kMillisecond);

// The same text through a general JSON parser into its tree (no model built): the comparison.
void BM_NlohmannParseSameText(benchmark::State& state) {
  const std::string& text = sample_text();
  for (auto _ : state) {
    auto tree = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParseSameText)->Unit(benchmark::kMillisecond);

}  // namespace
