// Floating objects on the grid, on the headless recorder in a 1440 × 900 window: a sheet with 20
// charts (columns, lines, pies, areas and scatters of 3 series × 24 points), 50 shapes of every kind
// and a slicer over a table.
//
// - show_grid per frame, scrolling a row every frame: counter "p95_ms" (target <= 16 ms with the GPU
//   work, see bench_objects_gl); every object lies in the window at the top ("objects_drawn");
// - a steady frame: counter "allocs_per_frame" counts operator new (target 0);
// - a chart of 10 series × 1,000 points laid out and painted: "BM_TenSeriesChartLayOutAndPaint"
//   (target <= 2 ms per chart), and painted from its cached scene;
// - the page layout view at 50 % over 3,000 rows with the same objects, steady and scrolling, and
//   steady with the first page's header being edited (its section editor drawn); and with a header
//   and a footer of fields on every page, steady (target 0 allocations: their texts are expanded
//   once per page) and scrolling.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "chart/chart_data.hpp"
#include "chart/scene_builder.hpp"
#include "engine/dispatch.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/sheet_access.hpp"
#include "model/slicer.hpp"
#include "model/table.hpp"
#include "ui/chartview/chart_painter.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/page_layout/header_footer_edit.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

#include "bench/allocation_counter.hpp"
#include "bench/objects_workbook.hpp"

using quorvel::bench::allocations;

namespace {

using namespace quorvel;

// An anchor from A1 at (x, y) sheet units.
void run_objects(benchmark::State& state, bool scroll, bool pages = false, bool header_edit = false, bool headers = false) {
  engine::Engine e;
  model::Workbook wb = quorvel::bench::objects_workbook();
  if (pages) {
    model::Sheet& s = *model::sheet_mut(wb, 0);
    s.view = model::SheetView::pageLayout;
    s.zoom = 50;
    if (headers) {
      s.print.header = "&LQuarterly &D&CPage &P of &N&R&A";
      s.print.footer = "&C&F, page &P";
    }
    for (std::uint32_t r = 30; r < 3000; ++r)
      for (std::uint32_t c = 0; c < 12; ++c)
        model::store_set_cell(s.cells, r, c, model::Cell{core::Value::number(double(r) * 1.5 + c), nullptr, 0});
  }
  e.books.push_back(engine::new_open_workbook(std::move(wb), std::nullopt, "Objects"));
  e.active = 0;
  ui::UiApp app(std::move(e), ui::HostServices{});
  app.selected_object = ui::UiApp::SelectedObject{"chart", 101};
  if (header_edit)
    (void)ui::page_layout::start_header_footer_edit(app, 0, *app.engine.active_book()->model->sheets[0], 0, 0, 1, false);
  std::vector<double> times;
  times.reserve(1 << 16);
  ui::platform::LambdaApp shell([&](ui::platform::Context& ctx) {
    const auto t0 = std::chrono::steady_clock::now();
    ui::grid::show_grid(app, ctx, ui::platform::Rect{{0, 0}, {1440, 900}});
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  });
  ui::platform::Harness h(shell, {1440, 900});
  for (int i = 0; i < 5; ++i) h.frame();
  times.clear();
  std::uint64_t frames = 0;
  const std::uint64_t a0 = allocations.load();
  float y = 0;
  for (auto _ : state) {
    if (scroll) {
      y = y > 400 ? 0 : y + 20;
      if (ui::ScrollOffset* o = ui::sheet_scroll_offset_mut(app)) o->y = y;
    }
    h.frame();
    ++frames;
  }
  const std::uint64_t allocs = allocations.load() - a0;
  std::sort(times.begin(), times.end());
  state.counters["p95_ms"] = times.empty() ? 0 : times[std::min(times.size() - 1, times.size() * 95 / 100)];
  state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
  state.counters["allocs_per_frame"] = frames ? double(allocs) / double(frames) : 0;
  state.counters["chart_layouts"] = double(ui::grid::grid_view_state(h.ctx()).objects.charts.layouts());
  state.counters["objects_drawn"] = double(ui::grid::grid_view_state(h.ctx()).objects.spans.size());
}

void BM_ObjectsFrameSteady(benchmark::State& s) { run_objects(s, false); }
void BM_ObjectsFrameScrolling(benchmark::State& s) { run_objects(s, true); }
void BM_PageLayoutFrameSteady(benchmark::State& s) { run_objects(s, false, true); }
void BM_PageLayoutFrameScrolling(benchmark::State& s) { run_objects(s, true, true); }
void BM_PageLayoutFrameEditingHeader(benchmark::State& s) { run_objects(s, false, true, true); }
// Every page with a header and a footer of fields, steady and scrolling.
void BM_PageLayoutHeadersSteady(benchmark::State& s) { run_objects(s, false, true, false, true); }
void BM_PageLayoutHeadersScrolling(benchmark::State& s) { run_objects(s, true, true, false, true); }

const model::Workbook& thousand_points() {
  static const model::Workbook wb = [] {
    model::Workbook w = model::new_workbook();
    model::Sheet& s = *model::sheet_mut(w, 0);
    for (std::uint32_t r = 0; r < 1000; ++r)
      for (std::uint32_t c = 0; c < 10; ++c)
        model::store_set_cell(s.cells, r, c, model::Cell{core::Value::number(std::sin(r * 0.01 + c) * 100 + c * 50), nullptr, 0});
    return w;
  }();
  return wb;
}

model::Chart ten_series_line() {
  model::Chart chart;
  chart.kind = model::ChartKind::Line;
  chart.title = "Ten series";
  chart.anchor.width = 800;
  chart.anchor.height = 500;
  for (std::uint32_t c = 0; c < 10; ++c) {
    model::Series s;
    const char col = char('A' + c);
    s.values = std::string("Sheet1!$") + col + "$1:$" + col + "$1000";
    chart.series.push_back(s);
  }
  return chart;
}

void BM_TenSeriesChartLayOutAndPaint(benchmark::State& state) {
  const model::Workbook& wb = thousand_points();
  const model::Chart chart = ten_series_line();
  ui::platform::TextEngine text;
  ui::platform::define_test_families(text);
  ui::platform::ShapeList list;
  for (auto _ : state) {
    list.clear();
    ui::platform::Painter p(list, &text, 0, ui::platform::Rect::everything());
    const ui::chartview::UiTextMeasure measure(p, 1);
    const chart::ChartData data = chart::resolve_chart_data(wb, 0, chart);
    const chart::ChartScene scene = chart::build_chart_scene(chart, data, 800, 500, measure);
    ui::chartview::paint_chart(p, {0, 0}, 1, scene);
    benchmark::DoNotOptimize(list.size());
  }
  state.counters["shapes"] = double(list.size());
}

void BM_TenSeriesChartPaintCached(benchmark::State& state) {
  const model::Workbook& wb = thousand_points();
  const model::Chart chart = ten_series_line();
  ui::platform::TextEngine text;
  ui::platform::define_test_families(text);
  ui::platform::ShapeList list;
  ui::platform::Painter p0(list, &text, 0, ui::platform::Rect::everything());
  const chart::ChartScene scene =
      chart::build_chart_scene(chart, chart::resolve_chart_data(wb, 0, chart), 800, 500, ui::chartview::UiTextMeasure(p0, 1));
  for (int i = 0; i < 3; ++i) {
    list.clear();
    ui::chartview::paint_chart(p0, {0, 0}, 1, scene);
  }
  const std::uint64_t a0 = allocations.load();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    list.clear();
    ui::platform::Painter p(list, &text, 0, ui::platform::Rect::everything());
    ui::chartview::paint_chart(p, {0, 0}, 1, scene);
    ++frames;
  }
  state.counters["allocs_per_frame"] = frames ? double(allocations.load() - a0) / double(frames) : 0;
}

BENCHMARK(BM_ObjectsFrameSteady)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ObjectsFrameScrolling)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_PageLayoutFrameSteady)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_PageLayoutFrameScrolling)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_PageLayoutFrameEditingHeader)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_PageLayoutHeadersSteady)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_PageLayoutHeadersScrolling)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_TenSeriesChartLayOutAndPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenSeriesChartPaintCached)->Unit(benchmark::kMillisecond);

}  // namespace
