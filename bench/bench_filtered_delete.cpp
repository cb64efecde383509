// Deletes over a filtered list: a list of 20,000 and 100,000 rows under an AutoFilter that hides every
// other row, each row with a formula on the row and a running total; the whole list's rows deleted
// (`home.deleteRows`), its cells shifted up (`home.deleteCells`), and its rows cut and inserted below
// it (`home.insertCopiedCells`), which take the shown rows only.
// Each run is undone outside the timing.
//
// Target: the cost grows with the sheet's size (a deletion of 100,000 rows within about five times
// that of 20,000), not with the number of shown bands times the sheet.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/run_then_undo.hpp"
#include "calc/recalc.hpp"
#include "engine/dispatch.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"
#include "model/autofilter.hpp"
#include "model/formula.hpp"
#include "model/hidden_rows.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

namespace engine = quorvel::engine;
namespace model = quorvel::model;
namespace core = quorvel::core;
using engine::Json;

// Row 1 headers; below, `rows` records: A a name, B East or West by turns, C a number, D =C*2 and, with
// `running_total`, E a running total of C. The AutoFilter over A:E shows East, hiding every other row.
engine::Engine filtered_delete_book(std::uint32_t rows, bool running_total) {
  engine::Engine e;
  engine::open_blank_book(e);
  engine::OpenWorkbook& book = e.books[0];
  model::Workbook wb = *book.model;
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  const char* heads[] = {"Name", "Region", "Qty", "Twice", "Total"};
  for (std::uint32_t c = 0; c < 5; ++c) model::store_set_cell(sheet.cells, 0, c, model::Cell{core::text_value(heads[c]), nullptr, 0});
  const core::Value east = core::text_value("East"), west = core::text_value("West");
  for (std::uint32_t r = 1; r <= rows; ++r) {
    const std::string n = std::to_string(r + 1);
    model::store_set_cell(sheet.cells, r, 0, model::Cell{core::text_value("n" + n), nullptr, 0});
    model::store_set_cell(sheet.cells, r, 1, model::Cell{r % 2 == 1 ? east : west, nullptr, 0});
    model::store_set_cell(sheet.cells, r, 2, model::Cell{core::Value::number(r), nullptr, 0});
    model::Cell twice;
    twice.formula = model::share_formula(model::formula_from_text("C" + n + "*2"));
    model::store_set_cell(sheet.cells, r, 3, std::move(twice));
    if (running_total) {
      model::Cell total;
      total.formula = model::share_formula(model::formula_from_text("SUM($C$2:C" + n + ")"));
      model::store_set_cell(sheet.cells, r, 4, std::move(total));
    }
    if (r % 2 == 0) model::set_rows_hidden(sheet, r, r, true);
  }
  sheet.autofilter = model::AutoFilter{core::RangeRef{{0, 0}, {rows, 4}},
                                       {model::FilterEntry{1, model::FilterValues{{"East"}, false}}}};
  quorvel::calc::recalculate_all(book.calc, wb);
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  return e;
}

void filtered_delete_run(benchmark::State& state, const std::string& id, bool cells) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  engine::Engine e = filtered_delete_book(rows, true);
  const std::string last = std::to_string(rows + 1);
  const Json params = cells ? Json{{"range", "A2:E" + last}, {"shift", "up"}} : Json{{"rows", "2:" + last}};
  quorvel::bench::run_then_undo(state, e, id, params);
}

// The list's rows cut and inserted below it (Insert Cut Cells): the shown rows move, and are deleted
// where they were. Without the running totals: the moved ones, each summing a longer range, are
// computed again by each of the command's steps, which then outweighs the moves themselves.
void BM_FilteredInsertCutRows(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  engine::Engine e = filtered_delete_book(rows, false);
  for (auto _ : state) {
    state.PauseTiming();
    e.active_book()->selection = {core::RangeRef{{1, 0}, {rows, core::MAX_COL}}};
    e.active_book()->active_cell = core::CellRef{1, 0};
    auto cut = engine::run_command(e, "edit.cut", Json::object());
    if (!cut.ok()) state.SkipWithError(cut.error().text().c_str());
    state.ResumeTiming();
    auto r = engine::run_command(e, "home.insertCopiedCells", Json{{"at", "A" + std::to_string(rows + 10)}});
    if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    (void)engine::run_command(e, "edit.undo", Json::object());
    state.ResumeTiming();
  }
}

void BM_FilteredDeleteRows(benchmark::State& state) { filtered_delete_run(state, "home.deleteRows", false); }
void BM_FilteredDeleteCellsUp(benchmark::State& state) { filtered_delete_run(state, "home.deleteCells", true); }

BENCHMARK(BM_FilteredDeleteRows)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FilteredDeleteCellsUp)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FilteredInsertCutRows)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
