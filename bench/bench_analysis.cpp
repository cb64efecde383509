// The analysis tools at their sizes: a regression of 62,500 x 16, descriptive statistics of 1,000,000
// numbers, rank and percentile of 1,000,000 values, a histogram of 100,000 bins, a forecast sheet of
// 10,000 history rows and one edit of its history, an advanced filter of 1,000,000 records by two
// criteria rows, and a scenario summary of 100 scenarios with 255 result cells.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/run_then_undo.hpp"
#include "calc/recalc.hpp"
#include "core/cell_ref.hpp"
#include "engine/cell_input.hpp"
#include "engine/dispatch.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"
#include "model/scenario_store.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

namespace engine = quorvel::engine;
namespace model = quorvel::model;
namespace core = quorvel::core;
using engine::Json;

// A blank book whose first sheet `fill` writes (texts typed as input), fully recalculated.
template <class F>
engine::Engine analysis_book(F&& fill) {
  engine::Engine e;
  engine::open_blank_book(e);
  engine::OpenWorkbook& book = e.books[0];
  // The fill works on a private copy, because `book.model` points to a const workbook. The copy
  // goes back into the book as a new shared snapshot once it is filled and calculated.
  model::Workbook wb = *book.model;
  const auto type = [&](std::uint32_t row, std::uint32_t col, const std::string& text) {
    // The parse can fail, or succeed with no cell to store. Both cases write nothing and raise no
    // error, so a mistyped formula in a fill leaves a blank cell instead of stopping the
    // benchmark.
    auto cell = engine::parse_cell_input(text, 0, row, col, wb);
    if (cell.ok() && *cell) model::store_set_cell(model::sheet_mut(wb, 0)->cells, row, col, std::move(**cell));
  };
  // Stores the number directly without parsing any text, which keeps the setup of sheets with a
  // million cells short.
  const auto number = [&](std::uint32_t row, std::uint32_t col, double x) {
    model::store_set_cell(model::sheet_mut(wb, 0)->cells, row, col, model::Cell{core::Value::number(x), nullptr, 0});
  };
  // The fill also gets the workbook itself, for what the two cell writers can't do, such as
  // storing scenarios.
  fill(type, number, wb);
  // The recalculation must come before the move below: it fills `book.calc` from this workbook and
  // gives the formulas their values, so the commands start from a calculated book.
  quorvel::calc::recalculate_all(book.calc, wb);
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  return e;
}

using quorvel::bench::run_then_undo;

void BM_Regression_62500x16(benchmark::State& state) {
  // The seed is fixed, so each run of the same build works on the same numbers. The other random
  // fills here do the same.
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(0, 1);
  engine::Engine e = analysis_book([&](auto&, auto& number, model::Workbook&) {
    for (std::uint32_t r = 0; r < 62'500; ++r) {
      double y = 0;
      for (std::uint32_t c = 1; c <= 16; ++c) {
        const double x = u(rng);
        number(r, c, x);
        y += c * x;
      }
      number(r, 0, y + u(rng));
    }
  });
  run_then_undo(state, e, "data.analysisToolPak",
                Json{{"tool", "regression"}, {"inputY", "A1:A62500"}, {"inputX", "B1:Q62500"}});
}
BENCHMARK(BM_Regression_62500x16)->Unit(benchmark::kMillisecond);

engine::Engine column_of_numbers(std::uint32_t count) {
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> u(0, 1000);
  return analysis_book([&](auto&, auto& number, model::Workbook&) {
    // Cuts each number down to two decimals, which leaves 100,000 possible values from 0 to
    // 999.99. A million rows therefore hold about ten copies of each, so the tools also have to
    // deal with ties.
    for (std::uint32_t r = 0; r < count; ++r) number(r, 0, std::floor(u(rng) * 100) / 100);
  });
}

void BM_Descriptive_1M(benchmark::State& state) {
  engine::Engine e = column_of_numbers(1'000'000);
  run_then_undo(state, e, "data.analysisToolPak",
                Json{{"tool", "descriptive"}, {"range", "A1:A1000000"}, {"kthLargest", 10}, {"confidence", 95}});
}
BENCHMARK(BM_Descriptive_1M)->Unit(benchmark::kMillisecond);

// 999,999 values and the header row make the largest report allowed: 4,000,000 cells.
void BM_RankPercentile_1M(benchmark::State& state) {
  engine::Engine e = column_of_numbers(999'999);
  run_then_undo(state, e, "data.analysisToolPak", Json{{"tool", "rankPercentile"}, {"range", "A1:A999999"}});
}
BENCHMARK(BM_RankPercentile_1M)->Unit(benchmark::kMillisecond);

void BM_Histogram_100k_Bins(benchmark::State& state) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0, 100'000);
  engine::Engine e = analysis_book([&](auto&, auto& number, model::Workbook&) {
    for (std::uint32_t r = 0; r < 100'000; ++r) {
      number(r, 0, u(rng));
      // The bins are the whole numbers 0 to 99,999, already in ascending order. The values spread
      // evenly over 0 to 100,000, so about one falls between each pair of neighbouring bins.
      number(r, 1, r);
    }
  });
  run_then_undo(state, e, "data.analysisToolPak",
                Json{{"tool", "histogram"}, {"range", "A1:A100000"}, {"bins", "B1:B100000"}, {"cumulative", true}});
}
BENCHMARK(BM_Histogram_100k_Bins)->Unit(benchmark::kMillisecond);

engine::Engine forecast_history(std::uint32_t rows) {
  return analysis_book([&](auto& type, auto& number, model::Workbook&) {
    type(0, 0, "Month");
    type(0, 1, "Sales");
    // Row 0 holds the headers, so the history starts one row down and 10,000 rows end at B10001,
    // the range both forecast benchmarks pass.
    for (std::uint32_t r = 1; r <= rows; ++r) {
      number(r, 0, r);
      // A rising line with a wave on top. 0.5236 is about 2π/12, so the pattern repeats every
      // twelve rows. Row 3, for example, holds 100 + 1.5 + 10 × sin(1.5708), about 111.5.
      number(r, 1, 100 + 0.5 * r + 10 * std::sin(r * 0.5236));
    }
  });
}

void BM_ForecastSheet_10k_History(benchmark::State& state) {
  engine::Engine e = forecast_history(10'000);
  run_then_undo(state, e, "data.forecastSheet", Json{{"range", "A1:B10001"}});
}
BENCHMARK(BM_ForecastSheet_10k_History)->Unit(benchmark::kMillisecond);

// One edit of a history value on the forecast sheet: every forecast formula reads the same history,
// so one fit serves them.
void BM_ForecastSheet_HistoryEdit(benchmark::State& state) {
  engine::Engine e = forecast_history(10'000);
  // The forecast sheet is made once, before the loop, so its cost stays out of the time for an
  // edit.
  auto made = engine::run_command(e, "data.forecastSheet", Json{{"range", "A1:B10001"}});
  if (!made.ok()) {
    state.SkipWithError(made.error().text().c_str());
    return;
  }
  double x = 1;
  for (auto _ : state) {
    // The input is text, as if typed ("1.000000", then "2.000000"), and grows by one each time, so
    // every edit really changes the cell. The edits are not undone between iterations.
    auto r = engine::run_command(e, "cell.set", Json{{"cell", "B5000"}, {"input", std::to_string(x)}});
    if (!r.ok()) {
      // SkipWithError only marks the run as failed; it does not leave the loop, so the break is
      // needed.
      state.SkipWithError(r.error().text().c_str());
      break;
    }
    x += 1;
  }
}
BENCHMARK(BM_ForecastSheet_HistoryEdit)->Unit(benchmark::kMillisecond);

// The list fills columns A to C below its headers, and the criteria stand apart in F1:G3. The
// criteria headers must match the list's headers, since they say which column a condition tests.
engine::Engine filter_list(std::uint32_t records) {
  std::mt19937_64 rng(4);
  return analysis_book([&](auto& type, auto& number, model::Workbook& wb) {
    type(0, 0, "Item");
    type(0, 1, "Price");
    type(0, 2, "Qty");
    model::Sheet& s = *model::sheet_mut(wb, 0);
    for (std::uint32_t r = 1; r <= records; ++r) {
      model::store_set_cell(s.cells, r, 0,
                            model::Cell{core::text_value("item " + std::to_string(rng() % 1000)), nullptr, 0});
      // Prices run from 0 to 999.9 in steps of 0.1, and quantities from 0 to 99.
      number(r, 1, static_cast<double>(rng() % 10'000) / 10);
      number(r, 2, static_cast<double>(rng() % 100));
    }
    // By the usual advanced filter rule, conditions in one row must all hold and any one row is
    // enough: price above 900 with quantity below 10, or price below 5. That is about 1% plus 0.5%
    // of the records, so some 15,000 of a million match.
    type(0, 5, "Price");
    type(0, 6, "Qty");
    type(1, 5, ">900");
    type(1, 6, "<10");
    type(2, 5, "<5");
  });
}

void BM_AdvancedFilter_1M_TwoCriteriaRows(benchmark::State& state) {
  engine::Engine e = filter_list(1'000'000);
  run_then_undo(state, e, "data.advancedFilter", Json{{"range", "A1:C1000001"}, {"criteria", "F1:G3"}});
}
BENCHMARK(BM_AdvancedFilter_1M_TwoCriteriaRows)->Unit(benchmark::kMillisecond);

void BM_ScenarioSummary_100x255(benchmark::State& state) {
  engine::Engine e = analysis_book([&](auto& type, auto& number, model::Workbook& wb) {
    for (std::uint32_t r = 0; r < 32; ++r) number(r, 0, r);
    // Each result formula reads one or two of the 32 input cells in column A. Row index 5, for
    // example, gets "=A6*2+A4", because 5 × 7 % 32 is 3.
    for (std::uint32_t r = 0; r < 255; ++r)
      type(r, 2, "=A" + std::to_string(r % 32 + 1) + "*2+A" + std::to_string((r * 7) % 32 + 1));
    std::vector<model::Scenario> list;
    for (int s = 0; s < 100; ++s) {
      model::Scenario sc{"S" + std::to_string(s), "Sheet1", "", {}, ""};
      // The list of changing cells and the list of values must keep the same order and length:
      // "A1,A2,...,A32" goes with 32 values. Scenario S3 gives A5 the value 304 (3 × 100 + 4), so
      // no two scenarios share a value.
      for (int c = 0; c < 32; ++c) {
        sc.changing += (c ? ",A" : "A") + std::to_string(c + 1);
        sc.values.push_back(std::to_string(s * 100 + c));
      }
      list.push_back(std::move(sc));
    }
    model::store_scenarios(wb, list);
  });
  run_then_undo(state, e, "data.scenarioSummary", Json{{"resultCells", "C1:C255"}});
}
BENCHMARK(BM_ScenarioSummary_100x255)->Unit(benchmark::kMillisecond);

}  // namespace
