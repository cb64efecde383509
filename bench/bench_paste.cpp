// A paste of the program's own copy beside the one-key sort of the same cells, in one process: 200,000
// rows × 11 (ten number columns and a filled formula column, =A1*2+B1), copied whole and pasted onto a
// second sheet, against the sort of the block by its first column. Each is undone outside the timing.
// BM_PasteUndoCycles pastes and undoes eight times (everything, and Paste Special of formulas) and
// gives the resident memory after the second and the eighth undo, and the storage of cells and
// formula trees (their slabs) at both.
//
// Target: the paste at most 1.5 times the sort, on one, two and eight cores (bench/paste_vs_sort.sh
// runs this file pinned to each with taskset); the memory after eight cycles what it is after two.
//
// Latest figures: in bench/paste_vs_sort.sh.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "calc/recalc.hpp"
#include "engine/dispatch.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"
#include "engine/release_later.hpp"
#include "formula/expr.hpp"
#include "model/block_pool.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

namespace engine = quorvel::engine;
namespace model = quorvel::model;
namespace core = quorvel::core;
using engine::Json;

constexpr std::uint32_t PASTE_ROWS = 200'000;
const Json PASTE_BLOCK = "A1:K200000";

engine::Engine paste_book() {
  engine::Engine e;
  engine::open_blank_book(e);
  engine::OpenWorkbook& book = e.books[0];
  model::Workbook wb = *book.model;
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  std::mt19937 rng(11);
  for (std::uint32_t r = 0; r < PASTE_ROWS; ++r) {
    for (std::uint32_t c = 0; c < 10; ++c) {
      model::store_set_cell(sheet.cells, r, c, model::Cell{core::Value::number(double(rng() % 100'000)), nullptr, 0});
    }
  }
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Target")));
  quorvel::calc::recalculate_all(book.calc, wb);
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  auto run = [&](const char* id, Json params) {
    if (auto r = engine::run_command(e, id, std::move(params)); !r.ok()) std::fprintf(stderr, "%s: %s\n", id, r.error().text().c_str());
  };
  run("selection.set", Json{{"range", "K1:K200000"}});
  run("range.fill", Json{{"input", "=A1*2+B1"}});
  run("selection.set", Json{{"range", "A1"}});
  return e;
}

void paste_then_undo(benchmark::State& state, engine::Engine& e, const std::string& id, const Json& params) {
  for (auto _ : state) {
    auto r = engine::run_command(e, id, params);
    if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    (void)engine::run_command(e, "edit.undo", Json::object());
    engine::wait_for_releases();
    state.ResumeTiming();
  }
}

void BM_PasteOwnCopy(benchmark::State& state) {
  engine::Engine e = paste_book();
  (void)engine::run_command(e, "edit.copy", Json{{"range", PASTE_BLOCK}});
  (void)engine::run_command(e, "sheet.activate", Json{{"sheet", 1}});
  paste_then_undo(state, e, "edit.paste", Json{{"at", "A1"}});
}
BENCHMARK(BM_PasteOwnCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SortSameCellsOneKey(benchmark::State& state) {
  engine::Engine e = paste_book();
  paste_then_undo(state, e, "data.sort", Json{{"range", PASTE_BLOCK}, {"header", false}, {"keys", {{{"column", "A"}}}}});
}
BENCHMARK(BM_SortSameCellsOneKey)->Unit(benchmark::kMillisecond)->Iterations(5);

double resident_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

double storage_mib() {
  return double(model::pooled_block_counts().slab_bytes + quorvel::formula::detail::node_slab_bytes()) / (1024.0 * 1024.0);
}

// Argument 0: the paste of everything (row by row); 1: Paste Special of formulas (cell by cell, each
// formula's tree built anew).
void BM_PasteUndoCycles(benchmark::State& state) {
  engine::Engine e = paste_book();
  (void)engine::run_command(e, "edit.copy", Json{{"range", PASTE_BLOCK}});
  (void)engine::run_command(e, "sheet.activate", Json{{"sheet", 1}});
  const bool special = state.range(0) == 1;
  for (auto _ : state) {
    for (int cycle = 1; cycle <= 8; ++cycle) {
      if (special) {
        (void)engine::run_command(e, "edit.pasteSpecial", Json{{"at", "A1"}, {"what", "formulas"}});
      } else {
        (void)engine::run_command(e, "edit.paste", Json{{"at", "A1"}});
      }
      (void)engine::run_command(e, "edit.undo", Json::object());
      engine::wait_for_releases();
      if (cycle == 2 || cycle == 8) {
        const std::string at = std::to_string(cycle);
        state.counters["rss_mib_" + at] = resident_mib();
        state.counters["storage_mib_" + at] = storage_mib();
      }
    }
  }
}
BENCHMARK(BM_PasteUndoCycles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
