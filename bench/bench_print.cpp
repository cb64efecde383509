// Printing: a large sheet exported to PDF, the preview of a million rows, and fitting 300,000 rows
// to one page.
//
// Targets: file.exportPdf of 100,000 × 8 values at scale 80 (under 2,000 pages) within 1.5 s;
// file.printPreview of 1,000,000 rows within 100 ms; fitting 300,000 rows within 50 ms.
//
// Measured in a Release build on this shared 15-core virtual machine under a load average of 41 to
// 45 (other builds running), medians of three runs:
//   file.exportPdf, 100,000 x 8 at 80 % (1,755 pages, 52 MB)   1,070 ms wall, 814 ms CPU   target 1.5 s
//   file.printPreview, 1,000,000 rows (2,000 pages)              54 ms wall, 30 ms CPU    target 100 ms
//   fitting 300,000 rows to one page                             15 ms wall, 9 ms CPU     target 50 ms
// bench/pdf_vs_soffice.sh in the same hour: LibreOffice's export of the same .xlsx, its load taken
// off, 18.6 s against our 1.67 s: 11.2 times (target 10).
//
// QUORVEL_PRINT_XLSX=PATH makes BM_ExportPdfValues also save its workbook there as .xlsx, so that
// bench/pdf_vs_soffice.sh can time LibreOffice's export of the same sheet.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/paper/pagination.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

using namespace quorvel;
using engine::Json;

// An engine whose active sheet holds `rows` × `cols` numbers and texts.
engine::Engine engine_with_values(std::uint32_t rows, std::uint32_t cols) {
  engine::Engine e;
  engine::open_blank_book(e);
  auto done = engine::run_edit_transaction(e, Json::object(), [&](const Json&, engine::EditTransaction& tx) -> engine::CommandResult {
    model::Sheet& sheet = *model::sheet_mut(tx.workbook, 0);
    std::vector<model::PlacedCell> cells;
    cells.reserve(std::size_t(rows) * cols);
    for (std::uint32_t r = 0; r < rows; ++r) {
      for (std::uint32_t c = 0; c < cols; ++c) {
        core::Value v = c % 4 == 3 ? core::text_value_owned("Item " + std::to_string(r % 997))
                                   : core::Value::number(double(r) * 1.25 + c);
        cells.push_back(model::PlacedCell{r, c, model::Cell{std::move(v), nullptr, 0}});
      }
    }
    sheet.cells = model::CellStore::from_cells(std::move(cells));
    return Json(nullptr);
  });
  if (!done.ok()) std::abort();
  return e;
}

void BM_ExportPdfValues(benchmark::State& state) {
  engine::Engine e = engine_with_values(100'000, 8);
  if (!engine::run_command(e, "pageLayout.pageSetup", Json{{"scale", 80}}).ok()) std::abort();
  if (const char* xlsx = std::getenv("QUORVEL_PRINT_XLSX")) {
    if (!engine::run_command(e, "file.saveAs", Json{{"path", xlsx}}).ok()) std::abort();
  }
  const Json params = Json{{"path", "/tmp/quorvel_bench_print.pdf"}};
  std::size_t pages = 0, bytes = 0;
  for (auto _ : state) {
    const auto r = engine::run_command(e, "file.exportPdf", params);
    if (!r.ok()) std::abort();
    pages = r.value()["pages"].get<std::size_t>();
    bytes = r.value()["bytes"].get<std::size_t>();
  }
  state.counters["pages"] = double(pages);
  state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_ExportPdfValues)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PreviewMillionRows(benchmark::State& state) {
  engine::Engine e = engine_with_values(1'000'000, 2);
  std::size_t pages = 0;
  for (auto _ : state) {
    const auto r = engine::run_command(e, "file.printPreview", Json{{"page", 1}});
    if (!r.ok()) std::abort();
    pages = r.value()["pages"].get<std::size_t>();
  }
  state.counters["pages"] = double(pages);
}
BENCHMARK(BM_PreviewMillionRows)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Fit300000Rows(benchmark::State& state) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  std::vector<model::PlacedCell> cells;
  for (std::uint32_t r = 0; r < 300'000; ++r) cells.push_back(model::PlacedCell{r, 0, model::Cell{core::Value::number(r), nullptr, 0}});
  sheet.cells = model::CellStore::from_cells(std::move(cells));
  sheet.print.fit_to = std::pair<std::uint16_t, std::uint16_t>{1, 1};
  float scale = 0;
  for (auto _ : state) {
    const auto p = engine::paginate_sheet(wb.sheets, 0, engine::PrintScope{}, std::nullopt);
    scale = p->scale;
    benchmark::DoNotOptimize(p->pages.data());
  }
  state.counters["scale"] = scale;
}
BENCHMARK(BM_Fit300000Rows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
