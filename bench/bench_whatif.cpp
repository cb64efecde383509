// The what-if tools: making a trial copy of a book of 1,000,000 formulas, one trial through a chain of
// 10 formulas, goal seek through a chain of 100,000, a two-variable data table of about 100,000 cells,
// and consolidating 5,000,000 cells.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "calc/recalc.hpp"
#include "core/cell_ref.hpp"
#include "engine/cell_input.hpp"
#include "engine/dispatch.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"
#include "engine/trial_calc.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

namespace engine = quorvel::engine;
namespace model = quorvel::model;
namespace core = quorvel::core;
using engine::Json;

// A blank book whose first sheet `fill` writes (texts typed as input), fully recalculated.
template <class F>
engine::Engine whatif_book(F&& fill) {
  engine::Engine e;
  engine::open_blank_book(e);
  engine::OpenWorkbook& book = e.books[0];
  model::Workbook wb = *book.model;
  const auto type = [&](std::uint32_t row, std::uint32_t col, const std::string& text) {
    auto cell = engine::parse_cell_input(text, 0, row, col, wb);
    if (cell.ok() && *cell) model::store_set_cell(model::sheet_mut(wb, 0)->cells, row, col, std::move(**cell));
  };
  const auto number = [&](std::uint32_t row, std::uint32_t col, double x) {
    model::store_set_cell(model::sheet_mut(wb, 0)->cells, row, col, model::Cell{core::Value::number(x), nullptr, 0});
  };
  fill(type, number);
  quorvel::calc::recalculate_all(book.calc, wb);
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  return e;
}

// A1 the input; B1 = A1 + 1 and each next row's B the one above plus 1.
engine::Engine whatif_chain(std::uint32_t length) {
  return whatif_book([&](auto& type, auto& number) {
    number(0, 0, 1);
    type(0, 1, "=A1+1");
    for (std::uint32_t r = 1; r < length; ++r) type(r, 1, "=B" + std::to_string(r) + "+1");
  });
}

void whatif_run_then_undo(benchmark::State& state, engine::Engine& e, const std::string& id, const Json& params) {
  for (auto _ : state) {
    auto r = engine::run_command(e, id, params);
    if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    (void)engine::run_command(e, "edit.undo", Json::object());
    state.ResumeTiming();
  }
}

void BM_BeginTrialCalc_1M_Formulas(benchmark::State& state) {
  engine::Engine e = whatif_book([](auto& type, auto& number) {
    for (std::uint32_t r = 0; r < 1'000'000; ++r) {
      number(r, 0, r);
      type(r, 1, "=A" + std::to_string(r + 1) + "*2");
    }
  });
  for (auto _ : state) {
    engine::TrialCalc trial = engine::begin_trial_calc(e.books[0]);
    benchmark::DoNotOptimize(trial);
  }
}
BENCHMARK(BM_BeginTrialCalc_1M_Formulas)->Unit(benchmark::kMillisecond);

void BM_TrialEvaluate_Chain10(benchmark::State& state) {
  engine::Engine e = whatif_chain(10);
  engine::TrialCalc trial = engine::begin_trial_calc(e.books[0]);
  const std::vector<quorvel::calc::CellKey> results{{0, 9, 1}};
  double x = 0;
  for (auto _ : state) {
    auto got = engine::trial_evaluate(trial, {{{0, 0, 0}, core::Value::number(x += 1)}}, results);
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_TrialEvaluate_Chain10)->Unit(benchmark::kMicrosecond);

// One trial through a chain of 100,000 formulas, each a new value of the input: a goal seek's step.
void BM_TrialEvaluate_Chain100k(benchmark::State& state) {
  engine::Engine e = whatif_chain(100'000);
  engine::TrialCalc trial = engine::begin_trial_calc(e.books[0]);
  const std::vector<quorvel::calc::CellKey> results{{0, 99'999, 1}};
  double x = 0;
  for (auto _ : state) {
    auto got = engine::trial_evaluate(trial, {{{0, 0, 0}, core::Value::number(x += 1)}}, results);
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_TrialEvaluate_Chain100k)->Unit(benchmark::kMillisecond);

void BM_GoalSeek_Chain100k(benchmark::State& state) {
  engine::Engine e = whatif_chain(100'000);
  whatif_run_then_undo(state, e, "data.goalSeek", Json{{"set", "B100000"}, {"to", 12345.5}, {"changing", "A1"}});
}
BENCHMARK(BM_GoalSeek_Chain100k)->Unit(benchmark::kMillisecond);

// Corner =B1*B2+1 at D1; 316 row values and 315 column values: 99,540 body cells.
void BM_DataTable_TwoVariable_100k(benchmark::State& state) {
  engine::Engine e = whatif_book([](auto& type, auto& number) {
    number(0, 1, 1);
    number(1, 1, 1);
    type(0, 3, "=B1*B2+1");
    for (std::uint32_t c = 4; c < 4 + 316; ++c) number(0, c, c);
    for (std::uint32_t r = 1; r <= 315; ++r) number(r, 3, r);
  });
  const std::string range = "D1:" + core::cell_ref_to_a1(core::CellRef{315, 3 + 316});
  whatif_run_then_undo(state, e, "data.dataTable", Json{{"range", range}, {"rowInput", "B1"}, {"columnInput", "B2"}});
}
BENCHMARK(BM_DataTable_TwoVariable_100k)->Unit(benchmark::kMillisecond);

// Five columns of 1,000,000 numbers summed by position into one column.
void BM_Consolidate_5M_Cells(benchmark::State& state) {
  engine::Engine e = whatif_book([](auto&, auto& number) {
    for (std::uint32_t r = 0; r < 1'000'000; ++r)
      for (std::uint32_t c = 0; c < 5; ++c) number(r, c, r + c);
  });
  const Json sources = Json::array({"A1:A1000000", "B1:B1000000", "C1:C1000000", "D1:D1000000", "E1:E1000000"});
  whatif_run_then_undo(state, e, "data.consolidate", Json{{"sources", sources}, {"destination", "G1"}});
}
BENCHMARK(BM_Consolidate_5M_Cells)->Unit(benchmark::kMillisecond);

}  // namespace
