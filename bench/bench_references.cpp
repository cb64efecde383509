// Every stored reference following one structural edit: a row inserted near the top of a data sheet
// that 1,000 charts (three series each, error bars on the first, a title from a cell), 10,000
// defined names and 10,000 conditional-format rules point at, through the dispatcher; the undo that brings the book back is not timed.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "calc/recalc.hpp"
#include "engine/dispatch.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"
#include "model/chart.hpp"
#include "model/conditional_format.hpp"
#include "model/workbook.hpp"

namespace {

namespace engine = quorvel::engine;
namespace model = quorvel::model;
namespace core = quorvel::core;
using engine::Json;

constexpr std::uint32_t DATA_ROWS = 10'000;
constexpr std::uint32_t DATA_COLS = 10;
constexpr std::uint32_t CHARTS = 1'000;
constexpr std::uint32_t NAMES = 10'000;
constexpr std::uint32_t RULES = 10'000;

std::string col_letter(std::uint32_t c) { return std::string(1, char('A' + c)); }

// Data!A1:J10000 numbers; the charts on a sheet of their own, each over ten rows of three columns; a
// name per data row; a rule per data row, over the row, with a formula on its first cell.
engine::Engine referenced_book() {
  engine::Engine e;
  engine::open_blank_book(e);
  engine::OpenWorkbook& book = e.books[0];
  model::Workbook wb = *book.model;
  model::Sheet& data = *model::sheet_mut(wb, 0);
  data.name = "Data";
  for (std::uint32_t r = 0; r < DATA_ROWS; ++r) {
    for (std::uint32_t c = 0; c < DATA_COLS; ++c) {
      model::store_set_cell(data.cells, r, c, model::Cell{core::Value::number(r + c), nullptr, 0});
    }
  }
  for (std::uint32_t i = 0; i < RULES; ++i) {
    model::CondFormat f;
    const std::uint32_t r = i % DATA_ROWS;
    f.ranges = {core::RangeRef{{r, 0}, {r, DATA_COLS - 1}}};
    f.rule = model::CfExpression{"$A" + std::to_string(r + 1) + ">$B$1"};
    data.cond_formats.push_back(std::move(f));
  }
  model::Sheet charts = model::new_sheet("Charts");
  for (std::uint32_t i = 0; i < CHARTS; ++i) {
    model::Chart chart;
    chart.id = i + 1;
    chart.anchor.cell = core::CellRef{i * 20, 0};
    const std::string top = std::to_string(i % 9000 + 2), bottom = std::to_string(i % 9000 + 11);
    for (std::uint32_t s = 0; s < 3; ++s) {
      model::Series series;
      const std::string c = col_letter(s + 1);
      series.name = "Data!$" + c + "$1";
      series.categories = "Data!$A$" + top + ":$A$" + bottom;
      series.values = "Data!$" + c + "$" + top + ":$" + c + "$" + bottom;
      chart.series.push_back(std::move(series));
    }
    chart.source = "Data!A" + top + ":D" + bottom;
    // A title read from a cell and error bars whose amounts come from cells.
    chart.title = "Q1";
    chart.title_ref = "Data!$B$1";
    model::ErrorBars bars;
    bars.amount = model::ErrorBarAmount::Custom;
    bars.plus = "Data!$E$" + top + ":$E$" + bottom;
    bars.minus = "Data!$F$" + top + ":$F$" + bottom;
    chart.series[0].error_bars.push_back(std::move(bars));
    charts.charts.push_back(std::move(chart));
  }
  wb.sheets.push_back(model::share_sheet(std::move(charts)));
  for (std::uint32_t i = 0; i < NAMES; ++i) {
    wb.names.push_back(model::DefinedName{"Item" + std::to_string(i + 1), std::nullopt,
                                       "Data!$A$" + std::to_string(i % DATA_ROWS + 1), "", false});
  }
  quorvel::calc::recalculate_all(book.calc, wb);
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  return e;
}

void BM_InsertRowUnderManyReferences(benchmark::State& state) {
  engine::Engine e = referenced_book();
  for (auto _ : state) {
    auto r = engine::run_command(e, "home.insertRows", Json{{"rows", "2:2"}, {"sheet", "Data"}});
    if (!r.ok()) state.SkipWithError("the insert failed");
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    (void)engine::run_command(e, "edit.undo", Json::object());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertRowUnderManyReferences)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
