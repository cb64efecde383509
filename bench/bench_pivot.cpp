// Pivot reports over 1,000,000 source rows × 6 columns (Region 10 items, Product 100, Customer
// 200,000, Date, Qty, Sales): source cache, build and refresh of rows Region and Product with Sum of
// Sales (target 1 s, 1 GiB peak), of rows Customer (2.5 s), the failure at 5,000,000 aggregation
// entries (2 s), and a refresh over 100,000 rows (100 ms). Run on two cores. Through the command road:
// `insert.pivotTable` (Region, Product, Sum of Sales) on the million rows with recalculation (1.5 s),
// and on 100,000 rows `pivot.addField` and `pivot.fields` (100 ms each); `pivot.refresh` of that
// PivotTable on the million rows (1.2 s), `data.refreshAll` of 10 PivotTables over one 100,000-row
// source (500 ms), the `insert.recommendedPivotTables` listing over 100,000 rows (100 ms) and
// `insert.pivotChart` on a report over 100,000 rows (10 ms).
//
// The report's build takes the rows in pieces on the threads the process may use (at most 8) and
// sums every cell in row order, so it is the same for any count; the step is to take at most 100 ms
// on 8 cores and 200 ms on 2 for the million rows, and the same for the commands that refresh it,
// filter it or add a value field. Figures, medians of three, this build against the build before
// (which built on one thread and read the source twice in a command), on two cores (taskset -c
// 12,13) at a load of 33 on 15 cores: RegionProduct 217 ms (before 338), InsertCommand 223 (498),
// RefreshCommand 229 (456), Customer 1,294 (1,641), TooManyEntries 1,600 (1,406), Refresh100k 25.1
// (26.2); FilterCommand 249, SecondValueCommand 220, RegionByMonthCommand 246. Their CPU time on the
// calling thread is 120-150 ms: at that load two cores are not two cores' worth. Again at a load of
// 15: RegionProduct 133 ms (before 262), InsertCommand 156 (441), RefreshCommand 193 (433),
// FilterCommand 157, SecondValueCommand 166, RegionByMonthCommand 136. On eight (taskset -c
// 4-11, load 28): RegionProduct 75.5 ms, InsertCommand 118, RefreshCommand 111, FilterCommand 91.4,
// SecondValueCommand 97.3, RegionByMonthCommand 102; at a load of 25, in two runs after each other,
// RegionProduct 75.7 and 67.3 ms (the build before, 305), InsertCommand 136 and 94.3 (485),
// RefreshCommand 120 and 97.4 (474), FilterCommand 89.7 and 86.7, SecondValueCommand 96.2 and 85.3,
// RegionByMonthCommand 86.5 and 82.5. A tenth to a sixth of each command is the full
// recalculation it asks for, which walks every cell of the source looking for formulas (the same
// walk follows `insert.pivotTable` on a book read from an .xlsx file). Since the commands recalculate
// only what the report's cells reach (a report on a new sheet still in full), medians of five, this
// build against the one before, alternately in one run: on eight cores (taskset -c 2-9, load 5)
// InsertCommand 49.8 ms (57.0), RefreshCommand 48.5 (54.2), FilterCommand 54.1 (60.4),
// SecondValueCommand 60.6 (66.2), RegionByMonthCommand 54.9 (59.5); on two (taskset -c 12,13, load
// 5-6) InsertCommand 125 (133), RefreshCommand 123 (128), FilterCommand 129 (140),
// SecondValueCommand 139 (154), RegionByMonthCommand 125 (136).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calc/recalc.hpp"
#include "core/value.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/pivot/refresh.hpp"
#include "model/pivot.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

namespace model = quorvel::model;
namespace core = quorvel::core;
namespace pivot = quorvel::engine::pivot;

double bench_pivot_peak_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The source on "Data" and an empty "Report" sheet; texts are shared between the cells that hold them.
std::shared_ptr<const model::Workbook> bench_pivot_book(std::uint32_t rows) {
  model::Workbook wb = model::new_workbook();
  model::sheet_mut(wb, 0)->name = "Data";
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Report")));
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  auto texts = [](std::string_view stem, std::uint32_t n) {
    std::vector<core::Value> out;
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) out.push_back(core::text_value(std::string(stem) + std::to_string(i)));
    return out;
  };
  const std::vector<core::Value> regions = texts("Region ", 10);
  const std::vector<core::Value> products = texts("Product ", 100);
  const std::vector<core::Value> customers = texts("Customer ", 200'000);
  const char* headers[] = {"Region", "Product", "Customer", "Date", "Qty", "Sales"};
  for (std::uint32_t c = 0; c < 6; ++c) model::store_set_cell(sheet.cells, 0, c, model::Cell{core::text_value(headers[c]), nullptr, 0});
  std::uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(seed >> 33);
  };
  for (std::uint32_t r = 1; r <= rows; ++r) {
    const std::uint32_t x = next();
    model::store_set_cell(sheet.cells, r, 0, model::Cell{regions[x % 10], nullptr, 0});
    model::store_set_cell(sheet.cells, r, 1, model::Cell{products[(x / 10) % 100], nullptr, 0});
    model::store_set_cell(sheet.cells, r, 2, model::Cell{customers[next() % 200'000], nullptr, 0});
    model::store_set_cell(sheet.cells, r, 3, model::Cell{core::Value::number(44'927 + x % 730), nullptr, 0});
    model::store_set_cell(sheet.cells, r, 4, model::Cell{core::Value::number(1 + x % 20), nullptr, 0});
    model::store_set_cell(sheet.cells, r, 5, model::Cell{core::Value::number((x % 100'000) / 100.0), nullptr, 0});
  }
  return std::make_shared<const model::Workbook>(std::move(wb));
}

const std::shared_ptr<const model::Workbook>& bench_pivot_million() {
  static const std::shared_ptr<const model::Workbook> book = bench_pivot_book(1'000'000);
  return book;
}

model::PivotTable bench_pivot_table(std::uint32_t rows, std::vector<std::string> row_fields,
                                    std::vector<std::string> column_fields) {
  model::PivotTable t;
  t.name = "PT";
  t.source = "Data!A1:F" + std::to_string(rows + 1);
  t.anchor = {2, 0};
  for (std::string& f : row_fields) t.rows.push_back(model::PivotField{std::move(f)});
  for (std::string& f : column_fields) t.columns.push_back(model::PivotField{std::move(f)});
  t.values = {{"Sales", model::PivotFunc::Sum, "Sum of Sales"}};
  return t;
}

// One refresh on a fresh copy of the book (the copy shares the source sheet's cells).
void bench_pivot_refresh(benchmark::State& state, const std::shared_ptr<const model::Workbook>& book,
                         const model::PivotTable& table, bool expect_ok) {
  for (auto _ : state) {
    state.PauseTiming();
    model::Workbook wb = *book;
    model::sheet_mut(wb, 1)->pivots = {table};
    state.ResumeTiming();
    auto r = pivot::refresh_pivot_table(wb, 1, 0, false);
    if (r.ok() != expect_ok) state.SkipWithError(r.ok() ? "refresh succeeded" : r.error().c_str());
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    wb = model::Workbook();
    state.ResumeTiming();
  }
  state.counters["peak_rss_MB"] = bench_pivot_peak_mb();
}

void BM_PivotRegionProduct(benchmark::State& state) {
  bench_pivot_refresh(state, bench_pivot_million(), bench_pivot_table(1'000'000, {"Region", "Product"}, {}), true);
}
void BM_PivotCustomer(benchmark::State& state) {
  bench_pivot_refresh(state, bench_pivot_million(), bench_pivot_table(1'000'000, {"Customer"}, {}), true);
}
// Customer, Date and Qty on rows by Region and Product on columns cross 5,000,000 entries part of the way
// through the pass.
void BM_PivotTooManyEntries(benchmark::State& state) {
  bench_pivot_refresh(state, bench_pivot_million(), bench_pivot_table(1'000'000, {"Customer", "Date", "Qty"}, {"Region", "Product"}), false);
}
void BM_PivotRefresh100k(benchmark::State& state) {
  static const std::shared_ptr<const model::Workbook> book = bench_pivot_book(100'000);
  bench_pivot_refresh(state, book, bench_pivot_table(100'000, {"Region", "Product"}, {}), true);
}

// An engine whose one open book is `book` ("Data" active, A1 selected).
quorvel::engine::Engine bench_pivot_engine(const std::shared_ptr<const model::Workbook>& book) {
  quorvel::engine::Engine e;
  quorvel::engine::open_blank_book(e);
  quorvel::engine::OpenWorkbook& open = e.books[0];
  model::Workbook wb = *book;
  quorvel::calc::recalculate_all(open.calc, wb);
  open.model = std::make_shared<const model::Workbook>(std::move(wb));
  return e;
}

using BenchPivotJson = quorvel::engine::Json;

void bench_pivot_command(benchmark::State& state, quorvel::engine::Engine& e, const std::string& id,
                         const BenchPivotJson& params, bool undo) {
  for (auto _ : state) {
    auto r = quorvel::engine::run_command(e, id, params);
    if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
    if (undo) {
      state.PauseTiming();
      (void)quorvel::engine::run_command(e, "edit.undo", BenchPivotJson::object());
      state.ResumeTiming();
    }
  }
  state.counters["peak_rss_MB"] = bench_pivot_peak_mb();
}

const BenchPivotJson& bench_pivot_layout(std::uint32_t rows) {
  static const BenchPivotJson million = BenchPivotJson{{"source", "Data!A1:F1000001"}, {"destination", "Report!A3"},
                                                       {"name", "PT"}, {"rows", {"Region", "Product"}}, {"values", {"Sales"}}};
  static const BenchPivotJson small = BenchPivotJson{{"source", "Data!A1:F100001"}, {"destination", "Report!A3"},
                                                     {"name", "PT"}, {"rows", {"Region"}}, {"values", {"Sales"}}};
  return rows == 1'000'000 ? million : small;
}

void BM_PivotInsertCommand(benchmark::State& state) {
  quorvel::engine::Engine e = bench_pivot_engine(bench_pivot_million());
  bench_pivot_command(state, e, "insert.pivotTable", bench_pivot_layout(1'000'000), true);
}
void BM_PivotAddFieldCommand100k(benchmark::State& state) {
  static const std::shared_ptr<const model::Workbook> book = bench_pivot_book(100'000);
  quorvel::engine::Engine e = bench_pivot_engine(book);
  (void)quorvel::engine::run_command(e, "insert.pivotTable", bench_pivot_layout(100'000));
  bench_pivot_command(state, e, "pivot.addField", BenchPivotJson{{"pivot", "PT"}, {"field", "Product"}, {"area", "rows"}},
                      true);
}
void BM_PivotFieldsCommand100k(benchmark::State& state) {
  static const std::shared_ptr<const model::Workbook> book = bench_pivot_book(100'000);
  quorvel::engine::Engine e = bench_pivot_engine(book);
  (void)quorvel::engine::run_command(e, "insert.pivotTable", bench_pivot_layout(100'000));
  bench_pivot_command(state, e, "pivot.fields", BenchPivotJson{{"pivot", "PT"}}, false);
}

void BM_PivotRefreshCommand(benchmark::State& state) {
  quorvel::engine::Engine e = bench_pivot_engine(bench_pivot_million());
  (void)quorvel::engine::run_command(e, "insert.pivotTable", bench_pivot_layout(1'000'000));
  bench_pivot_command(state, e, "pivot.refresh", BenchPivotJson{{"pivot", "PT"}}, true);
}
// The pivot operations on the million rows, each on the PivotTable of Region and Product with Sum of
// Sales (undone after each run): a filter of Region to three items, a second value field (the Count
// of Qty) and Region by Date grouped by months on a new PivotTable; `insert.pivotTable` and
// `pivot.refresh` above. Each runs on the threads the process may use (run under taskset -c to count).
void bench_pivot_on_million(benchmark::State& state, const std::string& id, const BenchPivotJson& params) {
  quorvel::engine::Engine e = bench_pivot_engine(bench_pivot_million());
  (void)quorvel::engine::run_command(e, "insert.pivotTable", bench_pivot_layout(1'000'000));
  bench_pivot_command(state, e, id, params, true);
}
void BM_PivotFilterCommand(benchmark::State& state) {
  bench_pivot_on_million(state, "pivot.filter",
                         BenchPivotJson{{"pivot", "PT"}, {"field", "Region"}, {"selected", {"Region 1", "Region 4", "Region 7"}}});
}
void BM_PivotSecondValueCommand(benchmark::State& state) {
  bench_pivot_on_million(state, "pivot.addField",
                         BenchPivotJson{{"pivot", "PT"}, {"field", "Qty"}, {"area", "values"}, {"func", "count"}});
}
void BM_PivotRegionByMonthCommand(benchmark::State& state) {
  quorvel::engine::Engine e = bench_pivot_engine(bench_pivot_million());
  bench_pivot_command(state, e, "insert.pivotTable",
                      BenchPivotJson{{"source", "Data!A1:F1000001"}, {"destination", "Report!A3"}, {"name", "PM"},
                                     {"rows", {"Region"}}, {"columns", {BenchPivotJson{{"field", "Date"}, {"group", "months"}}}},
                                     {"values", {"Sales"}}},
                      true);
}
void BM_PivotRefreshAllCommand100k(benchmark::State& state) {
  static const std::shared_ptr<const model::Workbook> book = bench_pivot_book(100'000);
  quorvel::engine::Engine e = bench_pivot_engine(book);
  for (int i = 0; i < 10; ++i) {
    BenchPivotJson layout = bench_pivot_layout(100'000);
    layout["name"] = "PT" + std::to_string(i);
    layout["destination"] = "Report!A" + std::to_string(3 + 20 * i);
    if (i % 2 == 1) layout["columns"] = {"Qty"};
    (void)quorvel::engine::run_command(e, "insert.pivotTable", layout);
  }
  bench_pivot_command(state, e, "data.refreshAll", BenchPivotJson::object(), true);
}
void BM_PivotRecommendCommand100k(benchmark::State& state) {
  static const std::shared_ptr<const model::Workbook> book = bench_pivot_book(100'000);
  quorvel::engine::Engine e = bench_pivot_engine(book);
  bench_pivot_command(state, e, "insert.recommendedPivotTables", BenchPivotJson{{"source", "Data!A1:F100001"}}, false);
}
void BM_PivotChartCommand100k(benchmark::State& state) {
  static const std::shared_ptr<const model::Workbook> book = bench_pivot_book(100'000);
  quorvel::engine::Engine e = bench_pivot_engine(book);
  (void)quorvel::engine::run_command(e, "insert.pivotTable", bench_pivot_layout(100'000));
  bench_pivot_command(state, e, "insert.pivotChart", BenchPivotJson{{"pivot", "PT"}}, true);
}

BENCHMARK(BM_PivotInsertCommand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PivotAddFieldCommand100k)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PivotFieldsCommand100k)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PivotRefreshCommand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PivotFilterCommand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PivotSecondValueCommand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PivotRegionByMonthCommand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PivotRefreshAllCommand100k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PivotRecommendCommand100k)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PivotChartCommand100k)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PivotRegionProduct)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PivotCustomer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PivotTooManyEntries)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PivotRefresh100k)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
