// The Print page's preview of a formatted 20,000-row sheet (8 columns of numbers and texts, a bold
// filled heading row, thin borders on every cell, a number format and a data bar), in the headless
// harness:
//
// - BM_PreviewPageSwitch: one frame that shows another page of the preview, the page drawn by the
//   page renderer and read back for the screen (target 50 ms);
// - BM_PreviewIdleFrames: "idle_allocations", operator new calls of 50 idle frames of the preview
//   once its page is drawn (target 0);
// - BM_ExportPdfFormatted: file.exportPdf of the same sheet, to compare before and after a change.
//
// Measured in a Release build on this shared 15-core virtual machine under a load average of 19 to
// 23 (other builds running): 445 pages; a page switch 5.0 to 6.7 ms (target 50 ms); 0 allocations in
// 50 idle frames (target 0); the export 421 to 466 ms CPU (the build before the preview drew the
// printed page: 415 to 529 ms CPU in the same minutes; wall times at that load vary from 0.5 to 1.9 s
// for both).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/allocation_counter.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"
#include "ui/backstage/backstage.hpp"
#include "ui/command_params.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace {

using namespace quorvel;
using engine::Json;

constexpr std::uint32_t ROWS = 20'000, COLS = 8;

void must(const engine::CommandResult& r) {
  if (!r.ok()) std::abort();
}

engine::Engine formatted_sheet() {
  engine::Engine e;
  engine::open_blank_book(e);
  auto done = engine::run_edit_transaction(e, Json::object(), [&](const Json&, engine::EditTransaction& tx) -> engine::CommandResult {
    model::Sheet& sheet = *model::sheet_mut(tx.workbook, 0);
    std::vector<model::PlacedCell> cells;
    cells.reserve(std::size_t(ROWS) * COLS);
    for (std::uint32_t r = 0; r < ROWS; ++r) {
      for (std::uint32_t c = 0; c < COLS; ++c) {
        core::Value v = r == 0 ? core::text_value_owned("Heading " + std::to_string(c))
                        : c % 4 == 3 ? core::text_value_owned("Item " + std::to_string(r % 997))
                                     : core::Value::number(double(r) * 1.25 + c);
        cells.push_back(model::PlacedCell{r, c, model::Cell{std::move(v), nullptr, 0}});
      }
    }
    sheet.cells = model::CellStore::from_cells(std::move(cells));
    return Json(nullptr);
  });
  if (!done.ok()) std::abort();
  const std::string all = "A1:H" + std::to_string(ROWS);
  must(engine::run_command(e, "home.borders", Json{{"range", all}, {"preset", "all"}}));
  must(engine::run_command(e, "home.numberFormat", Json{{"range", "A2:C" + std::to_string(ROWS)}, {"format", "#,##0.00"}}));
  must(engine::run_command(e, "home.fillColor", Json{{"range", "A1:H1"}, {"color", "#DDEBF7"}}));
  must(engine::run_command(e, "selection.set", Json{{"range", "A1:H1"}}));
  must(engine::run_command(e, "home.bold", Json::object()));
  must(engine::run_command(e, "home.conditionalFormat",
                           Json{{"range", "E2:E" + std::to_string(ROWS)}, {"rule", {{"type", "dataBar"}}}}));
  must(engine::run_command(e, "selection.set", Json{{"range", "A1"}}));
  return e;
}

std::unique_ptr<ui::UiApp> preview_app() {
  auto app = std::make_unique<ui::UiApp>(formatted_sheet(), ui::HostServices{});
  ui::backstage::install_backstage(*app);
  (void)ui::run_ui_command(*app, "ui.backstage", ui::Json{{"page", "print"}});
  return app;
}

void BM_PreviewPageSwitch(benchmark::State& state) {
  auto app = preview_app();
  ui::platform::Harness h(*app, {1440, 900});
  for (int i = 0; i < 5; ++i) h.frame();
  const Json* list = app->backstage && app->backstage->preview ? ui::member(*app->backstage->preview, "pageList") : nullptr;
  const std::size_t pages = list && list->is_array() ? list->size() : 0;
  if (pages < 2) {
    state.SkipWithError("the preview has no pages");
    return;
  }
  std::size_t page = 0;
  for (auto _ : state) {
    page = (page + 37) % pages;
    app->backstage->preview_page = page;
    const auto start = std::chrono::steady_clock::now();
    h.frame();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (app->backstage->preview_picture_page != page) std::abort();
  }
  state.counters["pages"] = double(pages);
}
BENCHMARK(BM_PreviewPageSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_PreviewIdleFrames(benchmark::State& state) {
  auto app = preview_app();
  ui::platform::Harness h(*app, {1440, 900});
  for (int i = 0; i < 10; ++i) h.frame();
  std::uint64_t n = 0;
  for (auto _ : state) {
    const std::uint64_t before = bench::allocations.load();
    for (int i = 0; i < 50; ++i) h.frame();
    n = bench::allocations.load() - before;
  }
  state.counters["idle_allocations"] = double(n);
}
BENCHMARK(BM_PreviewIdleFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportPdfFormatted(benchmark::State& state) {
  engine::Engine e = formatted_sheet();
  const Json params = Json{{"path", "/tmp/quorvel_bench_print_preview.pdf"}};
  std::size_t pages = 0;
  for (auto _ : state) {
    const auto r = engine::run_command(e, "file.exportPdf", params);
    if (!r.ok()) std::abort();
    pages = r.value()["pages"].get<std::size_t>();
  }
  state.counters["pages"] = double(pages);
}
BENCHMARK(BM_ExportPdfFormatted)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
