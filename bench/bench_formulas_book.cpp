// The formula workbook of gen_workbooks.py (600,101 formulas: =A*B, running totals, nested IF, an
// exact VLOOKUP into 1,000 rows, a per-row SUMIFS over that table and 50 summary SUMIFS/COUNTIFS
// over all rows): a full recalculation, and one-cell edits committed through cell.set, each with its
// recalculation: a `qty` (154 dependents), a `group` (100) and a lookup-table rate (200,000); and a
// `qty` edit followed by its undo. Of those dependents the `qty` edit recomputes 7 (one summary
// SUMIFS of 50 matches the row's group) and the rate edit about 215 (the lookups that find its row,
// their scores and the total), found through the rows the rate column's lookups find, kept from the
// first rate edit on. The first edit after the open, which finds the dependency graph still to be
// built, is timed apart.
//
//   QUORVEL_FORMULAS_BOOK=/path/formulas.xlsx bench_formulas_book
//
// Without the variable the benchmarks are skipped (generate the workbook with gen_workbooks.py).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "calc/cell_eval.hpp"
#include "calc/graph.hpp"
#include "calc/recalc.hpp"
#include "calc/threaded_eval.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/workbook.hpp"

namespace {

namespace engine = quorvel::engine;
using Json = nlohmann::json;

const char* book_path() { return std::getenv("QUORVEL_FORMULAS_BOOK"); }

// The engine with the workbook open, shared by the benchmarks of one run.
engine::Engine* opened() {
  static engine::Engine* e = [] {
    auto* out = new engine::Engine();  // NOLINT: lives for the process
    auto r = engine::run_command(*out, "file.open", Json{{"path", book_path()}});
    if (!r.ok()) {
      delete out;  // NOLINT
      return static_cast<engine::Engine*>(nullptr);
    }
    // The open leaves the dependency graph to be built when first read: it is built here, so that
    // the timed edits measure edits and not that build (see BM_FirstEditAfterOpen for the first).
    (void)out->books.front().calc.graph.get();
    return out;
  }();
  return e;
}

bool ready(benchmark::State& state) {
  if (book_path() == nullptr) {
    state.SkipWithError("QUORVEL_FORMULAS_BOOK is not set");
    return false;
  }
  if (opened() == nullptr) {
    state.SkipWithError("the workbook does not open");
    return false;
  }
  return true;
}

void BM_FormulasRecalculateAll(benchmark::State& state) {
  if (!ready(state)) return;
  engine::OpenWorkbook& book = opened()->books.front();
  for (auto _ : state) {
    state.PauseTiming();
    quorvel::model::Workbook copy = *book.model;
    quorvel::calc::CalcState calc;
    state.ResumeTiming();
    quorvel::calc::recalculate_all(calc, copy);
    benchmark::DoNotOptimize(calc.evaluated_count);
    state.PauseTiming();
    {
      quorvel::model::Workbook gone = std::move(copy);
    }
    state.ResumeTiming();
  }
  state.SetLabel("600,101 formulas");
}
BENCHMARK(BM_FormulasRecalculateAll)->Unit(benchmark::kMillisecond)->Iterations(3);

// The dependency graph of the whole workbook, as a full recalculation builds it beside its first
// pass, on 1 thread and on one per core.
void BM_FormulasBuildGraph(benchmark::State& state) {
  if (!ready(state)) return;
  const quorvel::model::Workbook& model = *opened()->books.front().model;
  quorvel::calc::RegisteredFormulas listed;
  quorvel::calc::list_registered_formulas(model, listed);
  const unsigned threads = state.range(0) > 0 ? static_cast<unsigned>(state.range(0)) : std::thread::hardware_concurrency();
  for (auto _ : state) {
    quorvel::calc::DependencyGraph graph;
    quorvel::calc::build_dependency_graph(graph, model, listed, threads);
    benchmark::DoNotOptimize(graph.precedents.size());
    state.PauseTiming();
    {
      quorvel::calc::DependencyGraph gone = std::move(graph);
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FormulasBuildGraph)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The evaluation stage of a full recalculation alone: every formula of the workbook evaluated in one
// pass, first on `threads` threads ahead of the pass as recalculation does (none for 1), then the
// rest in order. Process CPU time is the figure to read on a loaded machine.
void BM_FormulasEvaluatePass(benchmark::State& state) {
  if (!ready(state)) return;
  const quorvel::model::Workbook& model = *opened()->books.front().model;
  const auto threads = static_cast<unsigned>(state.range(0));
  std::size_t evaluated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<quorvel::calc::PassCells::Entry> entries;
    std::vector<quorvel::calc::ExprPtr> owned;
    for (std::uint64_t s = 0; s < model.sheets.size(); ++s) {
      const quorvel::model::Sheet& sheet = *model.sheets[s];
      const quorvel::core::RangeRef all{{0, 0}, {quorvel::core::MAX_ROW, quorvel::core::MAX_COL}};
      for (const quorvel::model::CellEntry& c : quorvel::model::cells_in_range(sheet.cells, all)) {
        if (!c.cell.formula) continue;
        const quorvel::model::Formula& f = *c.cell.formula;
        quorvel::calc::PassCells::Entry& e = entries.emplace_back();
        e.set_key(quorvel::calc::CellKey{s, c.row, c.col});
        if (f.tree) {
          e.tree = f.tree.get();
          e.set_shift(quorvel::calc::shift_of(f));
        } else {
          owned.push_back(quorvel::model::formula_expr(f));
          e.tree = owned.back().get();
        }
        e.single = !f.array;
        if (e.tree == nullptr) entries.pop_back();
      }
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key() < b.key(); });
    std::uint64_t random = 1;
    auto ctx = std::make_unique<quorvel::calc::RecalcContext>(
        model, quorvel::calc::PassCells(std::move(entries), std::move(owned)), random, 45000.0, false);
    state.ResumeTiming();
    auto& all = ctx->pass.entries();
    if (threads >= 2) {
      for (const std::uint32_t i : quorvel::calc::evaluate_ahead(*ctx, threads, 20'000 / 8)) {
        if (!all[i].done) quorvel::calc::evaluate_pass_entry(*ctx, all[i]);
      }
    } else {
      for (quorvel::calc::PassCells::Entry& e : all) {
        if (!e.done) quorvel::calc::evaluate_pass_entry(*ctx, e);
      }
    }
    state.PauseTiming();
    evaluated = ctx->pass.done_count();
    ctx.reset();
    state.ResumeTiming();
  }
  state.counters["formulas"] = static_cast<double>(evaluated);
}
BENCHMARK(BM_FormulasEvaluatePass)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Enters `a` and `b` by turns into the cell, each a committed edit with its recalculation.
void edit(benchmark::State& state, const char* cell, const std::string& a, const std::string& b) {
  if (!ready(state)) return;
  engine::Engine& e = *opened();
  bool flip = false;
  for (auto _ : state) {
    auto r = engine::run_command(e, "cell.set", Json{{"cell", cell}, {"input", flip ? a : b}});
    if (!r.ok()) {
      state.SkipWithError("cell.set failed");
      return;
    }
    flip = !flip;
  }
}

void BM_EditQty(benchmark::State& state) { edit(state, "A5000", "17", "23"); }
BENCHMARK(BM_EditQty)->Unit(benchmark::kMillisecond);

void BM_EditGroup(benchmark::State& state) { edit(state, "D5000", "g07", "g31"); }
BENCHMARK(BM_EditGroup)->Unit(benchmark::kMillisecond);

void BM_EditLookupRate(benchmark::State& state) { edit(state, "L500", "1.25", "3.5"); }
BENCHMARK(BM_EditLookupRate)->Unit(benchmark::kMillisecond);

// The same edit with the rows the rate column's lookups find let go of before each: the first rate
// edit after opening, which finds them (and keeps them for the edits after it).
void BM_EditLookupRateFindingRows(benchmark::State& state) {
  if (!ready(state)) return;
  engine::Engine& e = *opened();
  bool flip = false;
  for (auto _ : state) {
    state.PauseTiming();
    e.books.front().calc.lookup_rows.clear();
    state.ResumeTiming();
    auto r = engine::run_command(e, "cell.set", Json{{"cell", "L500"}, {"input", flip ? "1.25" : "3.5"}});
    if (!r.ok()) {
      state.SkipWithError("cell.set failed");
      return;
    }
    flip = !flip;
  }
}
BENCHMARK(BM_EditLookupRateFindingRows)->Unit(benchmark::kMillisecond);

// The first `qty` edit after the workbook opens, which finds the dependency graph still to be built:
// built by the edit itself (0), or in the background as a window starts it once the book opens, the
// edit entered at once and waiting for the rest of that build (1) or entered once it is done (2).
void BM_FirstEditAfterOpen(benchmark::State& state) {
  if (!ready(state)) return;
  const auto mode = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = std::make_unique<engine::Engine>();
    if (!engine::run_command(*fresh, "file.open", Json{{"path", book_path()}}).ok()) {
      state.SkipWithError("the workbook does not open");
      return;
    }
    if (mode >= 1) engine::build_graphs_in_background(*fresh);
    if (mode == 2) (void)std::as_const(fresh->books.front().calc).graph.get();
    state.ResumeTiming();
    auto r = engine::run_command(*fresh, "cell.set", Json{{"cell", "A5000"}, {"input", "31"}});
    state.PauseTiming();
    if (!r.ok()) {
      state.SkipWithError("cell.set failed");
      return;
    }
    fresh.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstEditAfterOpen)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// A `qty` edit and its undo: the undo restores the model before the edit and brings the dependency
// graph back with it.
void BM_EditQtyThenUndo(benchmark::State& state) {
  if (!ready(state)) return;
  engine::Engine& e = *opened();
  for (auto _ : state) {
    auto r = engine::run_command(e, "cell.set", Json{{"cell", "A5000"}, {"input", "29"}});
    auto u = engine::run_command(e, "edit.undo", Json::object());
    if (!r.ok() || !u.ok()) {
      state.SkipWithError("cell.set or edit.undo failed");
      return;
    }
  }
}
BENCHMARK(BM_EditQtyThenUndo)->Unit(benchmark::kMillisecond);

}  // namespace
