// Structural edits on a large sheet: a row inserted near the top of 1,000,000 rows × 10 columns,
// alone and with 100,000 range formulas below it, and the undo that brings the sheet back.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "calc/recalc.hpp"
#include "engine/dispatch.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"
#include "model/formula.hpp"
#include "model/workbook.hpp"

namespace {

namespace engine = quorvel::engine;
namespace model = quorvel::model;
using engine::Json;

// Each benchmark builds one large book up front, outside the timed loop, then sends
// home.insertRows and edit.undo to it in turn through engine::run_command. PauseTiming and
// ResumeTiming keep whichever of the two is not being measured out of the result. Because the pair
// runs in every pass, the sheet does not grow by a row per iteration.
constexpr std::uint32_t ROWS = 1'000'000;
constexpr std::uint32_t COLS = 10;

// A book whose A1:J1000000 holds numbers; with `formulas`, K1:K100000 read =SUM(A{r}:J{r}).
engine::Engine large_book(std::uint32_t formulas) {
  engine::Engine e;
  engine::open_blank_book(e);
  engine::OpenWorkbook& book = e.books[0];
  // The model is held through a pointer to const, so the cells go into a copy that replaces it at
  // the end.
  model::Workbook wb = *book.model;
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  for (std::uint32_t r = 0; r < ROWS; ++r) {
    for (std::uint32_t c = 0; c < COLS; ++c) {
      model::store_set_cell(sheet.cells, r, c, model::Cell{quorvel::core::Value::number(r + c), nullptr, 0});
    }
  }
  for (std::uint32_t r = 0; r < formulas; ++r) {
    // r counts from 0 and the text from 1: r = 0 gives SUM(A1:J1), without a leading "=", stored
    // at column index 10, which is K.
    const std::string text = "SUM(A" + std::to_string(r + 1) + ":J" + std::to_string(r + 1) + ")";
    model::store_set_cell(sheet.cells, r, COLS,
                          model::Cell{quorvel::core::Value::empty(), model::share_formula(model::formula_from_text(text)), 0});
  }
  // The formula cells were stored with empty values, so this fills them in; it has to come before
  // wb is moved from.
  quorvel::calc::recalculate_all(book.calc, wb);
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  return e;
}

void insert_row_then_undo(benchmark::State& state, std::uint32_t formulas) {
  engine::Engine e = large_book(formulas);
  for (auto _ : state) {
    auto r = engine::run_command(e, "home.insertRows", Json{{"rows", "2:2"}});
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    (void)engine::run_command(e, "edit.undo", Json::object());
    state.ResumeTiming();
  }
}

void BM_InsertRowInMillionRows(benchmark::State& state) { insert_row_then_undo(state, 0); }
BENCHMARK(BM_InsertRowInMillionRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InsertRowWithRangeFormulas(benchmark::State& state) { insert_row_then_undo(state, 100'000); }
BENCHMARK(BM_InsertRowWithRangeFormulas)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UndoRowInsertion(benchmark::State& state) {
  engine::Engine e = large_book(100'000);
  for (auto _ : state) {
    // Here the insertion is only the setup, so the clock runs for the undo alone.
    state.PauseTiming();
    (void)engine::run_command(e, "home.insertRows", Json{{"rows", "2:2"}});
    state.ResumeTiming();
    auto r = engine::run_command(e, "edit.undo", Json::object());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_UndoRowInsertion)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
