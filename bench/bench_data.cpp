// The data commands on a 1,000,000 × 5 sheet: a sort by one key (shuffled and already sorted), one
// column's filter, remove duplicates, the filter drop-down's values; and text to columns of 100,000 lines.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "calc/recalc.hpp"
#include "engine/cmd/data/autofilter.hpp"
#include "engine/dispatch.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

namespace engine = quorvel::engine;
namespace model = quorvel::model;
namespace core = quorvel::core;
using engine::Json;

constexpr std::uint32_t ROWS = 1'000'000;

// Row 1 headers K, T, N, S, V; below: A a shuffled number, B one of 1,000 texts, C the row number
// (sorted), D and E numbers. With `filter`, an autofilter over the block.
engine::Engine data_book(bool filter) {
  engine::Engine e;
  engine::open_blank_book(e);
  engine::OpenWorkbook& book = e.books[0];
  model::Workbook wb = *book.model;
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  std::mt19937 rng(7);
  const char* heads[] = {"K", "T", "N", "S", "V"};
  for (std::uint32_t c = 0; c < 5; ++c) model::store_set_cell(sheet.cells, 0, c, model::Cell{core::text_value(heads[c]), nullptr, 0});
  std::vector<core::Value> texts;
  for (int i = 0; i < 1000; ++i) texts.push_back(core::text_value("item " + std::to_string(i)));
  for (std::uint32_t r = 1; r <= ROWS; ++r) {
    model::store_set_cell(sheet.cells, r, 0, model::Cell{core::Value::number(double(rng() % 10'000'000)), nullptr, 0});
    model::store_set_cell(sheet.cells, r, 1, model::Cell{texts[rng() % 1000], nullptr, 0});
    model::store_set_cell(sheet.cells, r, 2, model::Cell{core::Value::number(r), nullptr, 0});
    model::store_set_cell(sheet.cells, r, 3, model::Cell{core::Value::number(r % 97), nullptr, 0});
    model::store_set_cell(sheet.cells, r, 4, model::Cell{core::Value::number(r * 0.5), nullptr, 0});
  }
  if (filter) sheet.autofilter = model::AutoFilter{core::RangeRef{{0, 0}, {ROWS, 4}}, {}};
  quorvel::calc::recalculate_all(book.calc, wb);
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  return e;
}

// Runs `id` each iteration and undoes it outside the timing.
void data_run_then_undo(benchmark::State& state, engine::Engine& e, const std::string& id, const Json& params) {
  for (auto _ : state) {
    auto r = engine::run_command(e, id, params);
    if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    (void)engine::run_command(e, "edit.undo", Json::object());
    state.ResumeTiming();
  }
}

const Json BLOCK = "A1:E1000001";

void BM_SortOneKey(benchmark::State& state) {
  engine::Engine e = data_book(false);
  data_run_then_undo(state, e, "data.sort", Json{{"range", BLOCK}, {"header", true}, {"keys", {{{"column", "A"}}}}});
}
BENCHMARK(BM_SortOneKey)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortAlreadySorted(benchmark::State& state) {
  engine::Engine e = data_book(false);
  data_run_then_undo(state, e, "data.sort", Json{{"range", BLOCK}, {"header", true}, {"keys", {{{"column", "C"}}}}});
}
BENCHMARK(BM_SortAlreadySorted)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FilterByValues(benchmark::State& state) {
  engine::Engine e = data_book(true);
  data_run_then_undo(state, e, "data.filterBy", Json{{"column", "B"}, {"values", {"item 1", "item 2"}}});
}
BENCHMARK(BM_FilterByValues)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RemoveDuplicates(benchmark::State& state) {
  engine::Engine e = data_book(false);
  data_run_then_undo(state, e, "data.removeDuplicates", Json{{"range", BLOCK}, {"header", true}, {"columns", {"B"}}});
}
BENCHMARK(BM_RemoveDuplicates)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FilterDropDownValues(benchmark::State& state) {
  engine::Engine e = data_book(true);
  const model::Workbook& wb = *e.books[0].model;
  for (auto _ : state) {
    auto items = engine::autofilter_column_values(wb, 0, 1);
    benchmark::DoNotOptimize(items);
  }
}
BENCHMARK(BM_FilterDropDownValues)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TextToColumns(benchmark::State& state) {
  engine::Engine e;
  engine::open_blank_book(e);
  {
    engine::OpenWorkbook& book = e.books[0];
    model::Workbook wb = *book.model;
    model::Sheet& sheet = *model::sheet_mut(wb, 0);
    for (std::uint32_t r = 0; r < 100'000; ++r) {
      model::store_set_cell(sheet.cells, r, 0,
                            model::Cell{core::text_value("north," + std::to_string(r) + ",x" + std::to_string(r % 7)), nullptr, 0});
    }
    quorvel::calc::recalculate_all(book.calc, wb);
    book.model = std::make_shared<const model::Workbook>(std::move(wb));
  }
  data_run_then_undo(state, e, "data.textToColumns", Json{{"range", "A1:A100000"}, {"delimiters", {","}}});
}
BENCHMARK(BM_TextToColumns)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
