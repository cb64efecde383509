// The command engine on a large workbook: full recalculation of a million formulas, a one-cell edit
// through the edit transaction, an undo, and the memory that a hundred undo steps keep.
//
// The workbook: columns A and B hold numbers in rows 1 to 1,000,000; column C rows 1 to 800,000 hold
// =A{r}*2+B{r}; column D rows 1 to 200,000 hold =SUM(A{r}:A{r+99}). Editing A{r} therefore feeds C{r}
// and at most 100 SUM cells.
//
// Release build (gcc 12, -O3), on the shared 8-core machine (load 1 to 8, so +-30 %):
//                                       first             second            third
//   full recalculation                  7.5-12.1 s        5.2-6.4 s         2.94-3.3 s
//     graph rebuild                                       0.9-1.3 s         0.85-1.1 s
//     evaluation                                          1.6-2.1 s         0.82-0.88 s
//     write-back (values and spills)                      1.2-1.4 s         0.58-0.68 s
//   graph bytes per registration        ~420 (*)          122               122
//   one-cell edit commit                7.8 ms            0.23-0.31 ms      0.23 ms
//   undo (install + graph rebuild)      4.5 s             1.4-1.9 s         1.0 s, 0 bands copied
//   100 undo steps, 1,000,000 rows      97.5 MB           2.9 MB            2.9 MB
//   100 undo steps, 10,000 rows         2.9 MB            2.3 MB            2.3 MB
// (*) the heap counter read only malloc's small blocks and missed the large tables it maps on their
// own, so it showed 122 for the old graph too; ~420 is that graph's layout worked out (two maps of
// 48-byte slots at most half full, a heap block per precedent list and per dependent list).
//
// The third column: a pass keeps its formula cells in one table sized once (tree, result, state) and
// finds them through a row index per sheet instead of two hash maps; the full recalculation takes its
// list and first cells from the graph rebuild's walk; the write-back makes each band private once per
// sweep; the rebuild scans into reused buffers; an operand that names one cell of the formula's sheet
// is read without building a reference list. The phases are the "eval" and "write-back" lines that
// QUORVEL_PROFILE prints; the rebuild is BM_GraphBytesPerRegistration's time. What remains is mostly
// memory: the write-back copies the million cells' bands (the workbook copy still shares them) and
// the rebuild fills tables of tens of megabytes, both paid in page faults on this machine.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "calc/recalc.hpp"
#include "engine/catalogue.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/transaction.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace {

namespace engine = quorvel::engine;
namespace model = quorvel::model;
namespace calc = quorvel::calc;
using quorvel::core::Value;

constexpr std::uint32_t ROWS = 1'000'000;
constexpr std::uint32_t PRODUCT_ROWS = 800'000;
constexpr std::uint32_t SUM_ROWS = 200'000;

// Bytes of the heap in use: small blocks and the large ones that malloc maps on their own (the hash
// tables and band-map chunks of a million-row workbook are such blocks).
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

model::Workbook build_workbook(std::uint32_t rows, std::uint32_t product_rows, std::uint32_t sum_rows) {
  std::vector<model::PlacedCell> cells;
  cells.reserve(std::size_t(rows) * 2 + product_rows + sum_rows);
  for (std::uint32_t r = 0; r < rows; ++r) {
    cells.push_back({r, 0, model::Cell{Value::number(r % 97), nullptr, 0}});
    cells.push_back({r, 1, model::Cell{Value::number(r % 13), nullptr, 0}});
  }
  for (std::uint32_t r = 0; r < product_rows; ++r) {
    const std::string n = std::to_string(r + 1);
    cells.push_back({r, 2, model::Cell{{}, model::share_formula(model::formula_from_text("A" + n + "*2+B" + n)), 0}});
  }
  for (std::uint32_t r = 0; r < sum_rows; ++r) {
    const std::string text = "SUM(A" + std::to_string(r + 1) + ":A" + std::to_string(r + 100) + ")";
    cells.push_back({r, 3, model::Cell{{}, model::share_formula(model::formula_from_text(text)), 0}});
  }
  model::Workbook wb = model::new_workbook();
  model::sheet_mut(wb, 0)->cells = model::CellStore::from_cells(std::move(cells));
  return wb;
}

// The large workbook, built once and shared by the benchmarks that only read it.
const model::Workbook& large_workbook() {
  static const model::Workbook wb = build_workbook(ROWS, PRODUCT_ROWS, SUM_ROWS);
  return wb;
}

// An engine with the large workbook open (calculated), built once.
engine::Engine& large_engine() {
  static engine::Engine e = [] {
    engine::Engine fresh;
    fresh.books.push_back(engine::new_open_workbook(large_workbook(), std::nullopt, "Large"));
    // The graph left for later by the open is built here, not by the first timed edit.
    (void)fresh.books.back().calc.graph.get();
    return fresh;
  }();
  return e;
}

// A command that types one number into a cell through the edit transaction: {"row", "col", "value"}.
void ensure_bench_command() {
  static std::once_flag once;
  std::call_once(once, [] {
    engine::register_further_command(engine::CommandSpec{
        std::nullopt, "bench.setNumber", "Enter Cell", {}, "{row, col, value}", engine::requires_open_workbook,
        [](engine::Engine& e, const engine::Json& p) {
          return engine::run_edit_transaction(e, p, [](const engine::Json& q, engine::EditTransaction& tx) {
            const std::uint32_t row = q["row"].get<std::uint32_t>();
            const std::uint32_t col = q["col"].get<std::uint32_t>();
            model::set_cell_value(*model::sheet_mut(tx.workbook, 0), row, col, Value::number(q["value"].get<double>()));
            tx.mark_changed(0, row, col);
            return engine::CommandResult(engine::Json(nullptr));
          });
        },
        true, true, {}, engine::IN_WORKBOOK});
  });
}

// The copy of the workbook and the calculation state are made and dropped outside the timing: freeing
// the million cells that the write-back copied is not part of the recalculation.
void BM_FullRecalculation(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto wb = std::make_unique<model::Workbook>(large_workbook());
    auto calc_state = std::make_unique<calc::CalcState>();
    state.ResumeTiming();
    calc::recalculate_all(*calc_state, *wb);
    benchmark::DoNotOptimize(*wb);
    state.PauseTiming();
    state.counters["formulas"] = double(calc_state->evaluated_count);
    wb.reset();
    calc_state.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FullRecalculation)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GraphBytesPerRegistration(benchmark::State& state) {
  const model::Workbook& wb = large_workbook();
  for (auto _ : state) {
    calc::DependencyGraph graph;
    const std::size_t before = heap_in_use();
    calc::rebuild_dependency_graph(graph, wb);
    const std::size_t after = heap_in_use();
    state.counters["bytes_per_registration"] = double(after - before) / double(graph.precedents.size());
    state.counters["registrations"] = double(graph.precedents.size());
  }
}
BENCHMARK(BM_GraphBytesPerRegistration)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OneCellEditCommit(benchmark::State& state) {
  ensure_bench_command();
  engine::Engine& e = large_engine();
  double value = 1;
  for (auto _ : state) {
    // A50,000 feeds C50,000 and the 100 SUM cells of rows 49,901 to 50,000.
    auto result = engine::run_command(e, "bench.setNumber", engine::Json{{"row", 49'999}, {"col", 0}, {"value", value}});
    if (!result.ok()) state.SkipWithError(result.error().text().c_str());
    value += 1;
  }
  // The undo stack keeps the models; empty it so other benchmarks start from one version.
  e.books[0].undo.clear();
}
BENCHMARK(BM_OneCellEditCommit)->Unit(benchmark::kMillisecond);

// Counts the cell bands of the current model that are not shared with the given one.
std::size_t unshared_bands(const model::Workbook& a, const model::Workbook& b) {
  std::size_t n = 0;
  for (const auto& [index, band] : a.sheets[0]->cells.bands()) {
    if (!a.sheets[0]->cells.shares_band_with(b.sheets[0]->cells, index)) ++n;
  }
  return n;
}

void BM_UndoCopiesNoCells(benchmark::State& state) {
  ensure_bench_command();
  engine::Engine& e = large_engine();
  engine::OpenWorkbook& book = e.books[0];
  for (auto _ : state) {
    state.PauseTiming();
    auto edit = engine::run_command(e, "bench.setNumber", engine::Json{{"row", 10}, {"col", 0}, {"value", 3.5}});
    if (!edit.ok()) state.SkipWithError(edit.error().text().c_str());
    engine::UndoStep step = std::move(book.undo.back());
    book.undo.pop_back();
    state.ResumeTiming();
    // Undo installs the earlier model itself and rebuilds the graph from it; no cell is copied.
    const engine::SharedWorkbook current = book.model;
    book.model = step.model;
    calc::rebuild_dependency_graph(book.calc, *book.model);
    state.PauseTiming();
    state.counters["bands_copied"] = double(unshared_bands(*book.model, *step.model));
    state.counters["bands_changed_by_edit"] = double(unshared_bands(*current, *step.model));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UndoCopiesNoCells)->Unit(benchmark::kMillisecond)->Iterations(3);

// The memory that 100 undo steps of one-cell edits keep, beyond the workbook itself.
void undo_memory(benchmark::State& state, std::uint32_t rows) {
  ensure_bench_command();
  for (auto _ : state) {
    engine::Engine e;
    e.books.push_back(engine::new_open_workbook(build_workbook(rows, rows * 4 / 5, rows / 5), std::nullopt, "M"));
    (void)e.books.back().calc.graph.get();  // the graph is the book's, not kept by the steps
    const std::size_t before = heap_in_use();
    for (int i = 0; i < 100; ++i) {
      auto r = engine::run_command(e, "bench.setNumber",
                                   engine::Json{{"row", (i * 7919) % rows}, {"col", 0}, {"value", i}});
      if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    }
    state.counters["undo_steps"] = double(e.books[0].undo.size());
    state.counters["MB_kept"] = double(heap_in_use() - before) / (1024.0 * 1024.0);
  }
}
void BM_HundredUndoStepsMemory_10kRows(benchmark::State& state) { undo_memory(state, 10'000); }
void BM_HundredUndoStepsMemory_1MRows(benchmark::State& state) { undo_memory(state, ROWS); }
BENCHMARK(BM_HundredUndoStepsMemory_10kRows)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HundredUndoStepsMemory_1MRows)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
