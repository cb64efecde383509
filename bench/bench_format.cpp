// Formatting commands on large ranges: bold on four million cells of an empty sheet and on a
// million-cell column, "all" borders on two million cells, autofit of a million-cell column, and a
// typed cell after every row's height was set.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "calc/recalc.hpp"
#include "engine/dispatch.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"
#include "model/workbook.hpp"

namespace {

namespace engine = quorvel::engine;
namespace model = quorvel::model;
using engine::Json;

// A book whose column A holds `rows` numbers.
engine::Engine column_book(std::uint32_t rows) {
  engine::Engine e;
  engine::open_blank_book(e);
  engine::OpenWorkbook& book = e.books[0];
  model::Workbook wb = *book.model;
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  for (std::uint32_t r = 0; r < rows; ++r) {
    model::store_set_cell(sheet.cells, r, 0, model::Cell{quorvel::core::Value::number(r * 1.5), nullptr, 0});
  }
  quorvel::calc::recalculate_all(book.calc, wb);
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  return e;
}

// Runs the command once per iteration from the same starting workbook (undo outside the timing).
void run_and_undo(benchmark::State& state, engine::Engine& e, const char* id, const Json& params) {
  for (auto _ : state) {
    auto r = engine::run_command(e, id, params);
    if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    (void)engine::run_command(e, "edit.undo", Json::object());
    state.ResumeTiming();
  }
}

void BM_BoldFourMillionEmptyCells(benchmark::State& state) {
  engine::Engine e = column_book(0);
  run_and_undo(state, e, "home.bold", Json{{"range", "A1:D1000000"}, {"on", true}});
}
BENCHMARK(BM_BoldFourMillionEmptyCells)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BoldColumnOfMillionCells(benchmark::State& state) {
  engine::Engine e = column_book(1'000'000);
  run_and_undo(state, e, "home.bold", Json{{"range", "A:A"}, {"on", true}});
}
BENCHMARK(BM_BoldColumnOfMillionCells)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AllBordersTwoMillionCells(benchmark::State& state) {
  engine::Engine e = column_book(0);
  run_and_undo(state, e, "home.borders", Json{{"range", "A1:B1000000"}, {"preset", "all"}});
}
BENCHMARK(BM_AllBordersTwoMillionCells)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AutofitMillionCellColumn(benchmark::State& state) {
  engine::Engine e = column_book(1'000'000);
  run_and_undo(state, e, "home.autofitColumnWidth", Json{{"cols", "A:A"}});
}
BENCHMARK(BM_AutofitMillionCellColumn)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TypedCellAfterEveryRowHeight(benchmark::State& state) {
  engine::Engine e = column_book(0);
  (void)engine::run_command(e, "home.rowHeight", Json{{"rows", "1:1048576"}, {"height", 24}});
  int n = 0;
  for (auto _ : state) {
    auto r = engine::run_command(e, "cell.set", Json{{"cell", "B2"}, {"input", std::to_string(++n)}});
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_TypedCellAfterEveryRowHeight)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
