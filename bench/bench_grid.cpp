// The grid view frame on the headless recorder, over a sheet of 100,000 × 10 cells (numbers, texts,
// 10 % formulas), a data bar on A:A and 10,000 rows of their own height, in a 1440 × 900 window.
//
// - show_grid per frame: counter "p95_ms" (target <= 8 ms), at the top, at row 50,000 and at row
//   1,000,000 (within 20 % of each other);
// - vertices of the frame at 10 % zoom: counter "vertices" (target <= 300,000);
// - a steady frame: counter "allocs_per_frame" counts operator new (target 0), also with the
//   machine's font set and cells in bold, italic, bold italic and a serif font of a long name, and
//   with two styled tables (TableStyleMedium2 on A:E, TableStyleDark1 on G:J) on screen.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/harness.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/ui_app.hpp"

#include "bench/allocation_counter.hpp"

using quorvel::bench::allocations;

namespace {

using namespace quorvel;

model::Workbook big_workbook(std::uint16_t zoom, bool styled) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = *model::sheet_mut(wb, 0);
  s.zoom = zoom;
  // Styles by column: plain, bold, italic, bold italic, and a bold "Times New Roman".
  std::uint32_t styles[5] = {0, 0, 0, 0, 0};
  if (styled) {
    model::StyleTable& table = wb.styles.mut();
    for (std::uint32_t k = 1; k < 5; ++k) {
      model::Style st = model::default_style();
      st.font.bold = k == 1 || k == 3 || k == 4;
      st.font.italic = k == 2 || k == 3;
      if (k == 4) st.font.name = "Times New Roman";
      styles[k] = model::intern_style(table, st);
    }
  }
  const model::SharedFormula f = model::share_formula(model::formula_from_text("=A1*2"));
  for (std::uint32_t r = 0; r < 100'000; ++r) {
    for (std::uint32_t c = 0; c < 10; ++c) {
      model::Cell cell;
      if (c % 3 == 1) cell.value = core::text_value("text " + std::to_string(r));
      else cell.value = core::Value::number(double(r) * 1.5 + c);
      if ((r * 10 + c) % 10 == 7) cell.formula = f;
      cell.style = styles[c % 5];
      model::set_cell(s, r, c, std::move(cell));
    }
  }
  auto& rows = s.rows.edit();
  for (std::uint32_t r = 0; r < 100'000; r += 10) {
    model::LineInfo line;
    line.size = 18 + float(r % 7);
    rows[r] = line;
  }
  model::CondFormat bar;
  bar.ranges = {core::RangeRef{{0, 0}, {model::ROW_LINE_COUNT - 1, 0}}};
  bar.rule = model::CfDataBar{};
  s.cond_formats.push_back(bar);
  return wb;
}


// Tables laid over the sheet through the engine's own command, each with its style.
struct TableOnSheet {
  const char* range;
  const char* style;
};

void run(benchmark::State& state, std::uint16_t zoom, float scroll_y, bool styled = false,
         std::span<const TableOnSheet> tables = {}) {
  engine::Engine e;
  e.books.push_back(engine::new_open_workbook(big_workbook(zoom, styled), std::nullopt, "Big"));
  e.active = 0;
  for (const TableOnSheet& t : tables)
    if (!engine::run_command(e, "insert.table", engine::Json{{"range", t.range}, {"style", t.style}})) {
      state.SkipWithError("insert.table failed");
      return;
    }
  ui::UiApp app(std::move(e), ui::HostServices{});
  std::vector<double> times;
  times.reserve(1 << 16);
  ui::platform::LambdaApp shell([&](ui::platform::Context& ctx) {
    const auto t0 = std::chrono::steady_clock::now();
    ui::grid::show_grid(app, ctx, ui::platform::Rect{{0, 0}, {1440, 900}});
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  });
  ui::platform::Harness h(shell, {1440, 900});
  if (styled) ui::theme::install_font_definitions(h.ctx(), ui::theme::build_fonts(ui::Language::English, {}));
  if (ui::ScrollOffset* o = ui::sheet_scroll_offset_mut(app)) o->y = scroll_y;
  for (int i = 0; i < 5; ++i) h.frame();  // warm: caches, glyphs, statistics
  times.clear();
  std::uint64_t frames = 0, vertices = 0;
  const std::uint64_t a0 = allocations.load();
  for (auto _ : state) {
    auto f = h.frame();
    vertices = std::uint64_t(f.draw_data ? f.draw_data->TotalVtxCount : 0);
    ++frames;
  }
  const std::uint64_t allocs = allocations.load() - a0;
  std::sort(times.begin(), times.end());
  state.counters["p95_ms"] = times.empty() ? 0 : times[std::min(times.size() - 1, times.size() * 95 / 100)];
  state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
  state.counters["vertices"] = double(vertices);
  state.counters["allocs_per_frame"] = frames ? double(allocs) / double(frames) : 0;
}

void BM_GridFrameTop(benchmark::State& s) { run(s, 100, 0); }
void BM_GridFrameRow50k(benchmark::State& s) { run(s, 100, 50'000 * 20.5f); }
void BM_GridFrameRow1M(benchmark::State& s) { run(s, 100, 1'000'000 * 20.0f); }
void BM_GridFrameZoom10(benchmark::State& s) { run(s, 10, 0); }
void BM_GridFrameStyledFonts(benchmark::State& s) { run(s, 100, 0, true); }
// Two styled tables on screen (banded rows, a dark one beside a medium one): the looks the grid
// derives for their cells are cached, so an idle frame still allocates nothing.
constexpr TableOnSheet TABLES[] = {{"A1:E100000", "TableStyleMedium2"}, {"G1:J100000", "TableStyleDark1"}};
void BM_GridFrameStyledTables(benchmark::State& s) { run(s, 100, 0, true, TABLES); }
void BM_GridFrameStyledTablesRow50k(benchmark::State& s) { run(s, 100, 50'000 * 20.5f, true, TABLES); }

BENCHMARK(BM_GridFrameTop)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_GridFrameRow50k)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_GridFrameRow1M)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_GridFrameStyledFonts)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_GridFrameStyledTables)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_GridFrameStyledTablesRow50k)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_GridFrameZoom10)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
