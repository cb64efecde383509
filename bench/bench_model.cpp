// Cell-store speed: lookups, the first write after an undo snapshot, row insertion and iteration on
// sheets of a million cells.
//
// BM_FirstWriteAfterSnapshotLongSheet (1,000,000 rows): 8 us a round with the band map shared in
// chunks; a map of one pointer per band copied all 15,625 of them in every round.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "model/cell_store.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

using quorvel::core::Value;
using namespace quorvel::model;

constexpr std::uint32_t ROWS = 10'000;
constexpr std::uint32_t COLS = 100;  // 1,000,000 cells

Workbook million_cell_workbook() {
  Workbook wb = new_workbook();
  Sheet& sheet = *sheet_mut(wb, 0);
  for (std::uint32_t r = 0; r < ROWS; ++r)
    for (std::uint32_t c = 0; c < COLS; ++c) store_set_cell(sheet.cells, r, c, Cell{Value::number(r + c), nullptr, 0});
  return wb;
}

const Workbook& shared_million() {
  static const Workbook wb = million_cell_workbook();
  return wb;
}

void BM_GetCell(benchmark::State& state) {
  const CellStore& cells = shared_million().sheets[0]->cells;
  std::mt19937 rng(7);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> positions(4096);
  for (auto& p : positions) p = {rng() % ROWS, rng() % COLS};
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [r, c] = positions[i++ & 4095];
    benchmark::DoNotOptimize(get_cell(cells, r, c));
  }
}
BENCHMARK(BM_GetCell);

// A band of 64 rows x 1,000 columns; each round takes an undo snapshot of the workbook and writes one
// cell of the band, which copies the sheet record and that band. The last 16 versions are kept, as an
// undo stack would keep them; dropping the oldest is not part of the timing.
void BM_FirstWriteAfterSnapshot(benchmark::State& state) {
  Workbook wb = new_workbook();
  Sheet& sheet = *sheet_mut(wb, 0);
  for (std::uint32_t r = 0; r < 64; ++r)
    for (std::uint32_t c = 0; c < 1000; ++c) store_set_cell(sheet.cells, r, c, Cell{Value::number(r * c), nullptr, 0});
  std::vector<Workbook> undo(16);
  std::size_t next = 0;
  double x = 0;
  for (auto _ : state) {
    Workbook& slot = undo[next++ % undo.size()];
    state.PauseTiming();
    slot = Workbook();
    state.ResumeTiming();
    slot = wb;
    set_cell_value(*sheet_mut(wb, 0), 10, 10, Value::number(++x));
  }
}
BENCHMARK(BM_FirstWriteAfterSnapshot)->Unit(benchmark::kMicrosecond);

// A sheet of 1,000,000 rows (one cell per row, 15,625 bands): each round takes an undo snapshot and
// writes one cell. The band map is shared in chunks of 256 bands, so the write copies the sheet
// record, one chunk of band pointers and one band, not a pointer per band of the sheet.
void BM_FirstWriteAfterSnapshotLongSheet(benchmark::State& state) {
  Workbook wb = new_workbook();
  Sheet& sheet = *sheet_mut(wb, 0);
  for (std::uint32_t r = 0; r < 1'000'000; ++r) store_set_cell(sheet.cells, r, 0, Cell{Value::number(r), nullptr, 0});
  std::vector<Workbook> undo(16);
  std::size_t next = 0;
  double x = 0;
  for (auto _ : state) {
    Workbook& slot = undo[next++ % undo.size()];
    state.PauseTiming();
    slot = Workbook();
    state.ResumeTiming();
    slot = wb;
    set_cell_value(*sheet_mut(wb, 0), static_cast<std::uint32_t>(next * 7919 % 1'000'000), 0, Value::number(++x));
  }
}
BENCHMARK(BM_FirstWriteAfterSnapshotLongSheet)->Unit(benchmark::kMicrosecond);

// Inserting a row at the top of a million-cell sheet inside an edit: the previous version is kept for
// undo, so every band is shared and gets copied.
void BM_InsertRowAtTopAfterSnapshot(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Workbook wb = shared_million();
    state.ResumeTiming();
    shift_rows(sheet_mut(wb, 0)->cells, 0, 1);
    benchmark::DoNotOptimize(wb.sheets[0]->cells.len());
    state.PauseTiming();
    wb = Workbook();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertRowAtTopAfterSnapshot)->Unit(benchmark::kMillisecond);

// The same on a sheet nobody else holds: bands are rebuilt in place.
void BM_InsertRowAtTopUnshared(benchmark::State& state) {
  Workbook wb = million_cell_workbook();
  bool down = true;
  for (auto _ : state) {
    // Insert at the top, then take the empty row out again, so no cell falls off.
    if (down) {
      shift_rows(sheet_mut(wb, 0)->cells, 0, 1);
    } else {
      shift_rows(sheet_mut(wb, 0)->cells, 1, -1);
    }
    down = !down;
  }
}
BENCHMARK(BM_InsertRowAtTopUnshared)->Unit(benchmark::kMillisecond);

void BM_IterateAllCells(benchmark::State& state) {
  const CellStore& cells = shared_million().sheets[0]->cells;
  for (auto _ : state) {
    double sum = 0;
    for (auto [r, c, cell] : all_cells(cells)) sum += cell.value.as_number();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * ROWS * COLS);
}
BENCHMARK(BM_IterateAllCells)->Unit(benchmark::kMillisecond);

}  // namespace
