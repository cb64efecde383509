// The selection overlay over a sheet of 100,000 × 10 cells in a 1440 × 900 grid, pane by pane as
// the grid frame paints it.
//
// - a drag-select: each frame the current range grows by 500 rows down the sheet (scrolled with it)
//   while a second range, a copy marquee and a fill drag are shown: counter "p95_ms" (target <= 2 ms
//   for the overlay alone);
// - a whole-sheet selection: counter "shapes" (a few, never one per cell);
// - a steady frame: counter "allocs_per_frame" (target 0).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/dispatch.hpp"
#include "model/sheet_access.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/grid/selection_overlay.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"

#include "bench/allocation_counter.hpp"

using quorvel::bench::allocations;

namespace {

using namespace quorvel;
using core::CellRef;
using core::RangeRef;

model::Workbook big_workbook() {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = *model::sheet_mut(wb, 0);
  for (std::uint32_t r = 0; r < 100'000; ++r)
    for (std::uint32_t c = 0; c < 10; ++c) {
      model::Cell cell;
      cell.value = core::Value::number(double(r) + c);
      model::set_cell(s, r, c, std::move(cell));
    }
  s.merges.push_back(RangeRef{{40, 2}, {41, 3}});
  return wb;
}

struct Scene {
  std::unique_ptr<ui::UiApp> app;
  ui::platform::ShapeList list;
  const ui::theme::ThemeColors colors = ui::theme::LIGHT_COLORS;
  Scene() {
    engine::Engine e;
    e.books.push_back(engine::new_open_workbook(big_workbook(), std::nullopt, "Big"));
    e.active = 0;
    app = std::make_unique<ui::UiApp>(std::move(e), ui::HostServices{});
  }
  const model::Sheet& sheet() const { return *app->engine.active_book()->model->sheets[0]; }
  // One frame's overlay over every pane of the layout; gives its milliseconds.
  double paint(const ui::grid::GridLayout& g, const std::vector<RangeRef>& selection, CellRef active) {
    const auto t0 = std::chrono::steady_clock::now();
    list.clear();
    const ui::grid::Panes panes = ui::grid::grid_panes(g);
    const RangeRef& last = selection.back();
    const ui::platform::Rect current{g.cell_rect(last.start.row, last.start.col).min, g.cell_rect(last.end.row, last.end.col).max};
    for (std::size_t i = 0; i < panes.count; ++i) {
      const ui::grid::Pane& pane = panes.panes[i];
      ui::platform::Painter p(list, nullptr, 0, pane.clip);
      ui::grid::paint_selection_overlay(p, g, sheet(), selection, active, current, colors, *app,
                                        ui::grid::VisibleWindow{pane.first_row, pane.last_row, pane.first_col, pane.last_col});
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
};

const ui::platform::Rect AREA{{0, 0}, {1440, 900}};

void BM_OverlayDragSelect(benchmark::State& state) {
  Scene s;
  engine::OpenWorkbook& book = *s.app->engine.active_book();
  engine::EngineClipboard clip;
  clip.book_id = book.id;
  clip.sheet_identity = book.model->sheets[0]->identity;
  clip.range = RangeRef{{10, 6}, {30, 8}};
  s.app->engine.clipboard = clip;
  std::vector<double> times;
  times.reserve(1 << 16);
  std::uint32_t last_row = 1;
  for (auto _ : state) {
    last_row = last_row >= 99'000 ? 1 : last_row + 500;
    const std::vector<RangeRef> selection = {RangeRef{{2, 0}, {6, 1}}, RangeRef{{1, 1}, {last_row, 9}}};
    s.app->grid_drag = ui::DragFillHandle{true, RangeRef{{1, 1}, {last_row + 20, 9}}};
    // The view follows the drag's end, as the frame's reveal step does.
    const float scroll_y = std::max(0.0f, float(last_row) * 20 - 700);
    const ui::grid::GridLayout g = ui::grid::build_grid_layout(s.sheet(), AREA, 0, scroll_y);
    times.push_back(s.paint(g, selection, CellRef{1, 1}));
  }
  std::sort(times.begin(), times.end());
  state.counters["p95_ms"] = times.empty() ? 0 : times[std::min(times.size() - 1, times.size() * 95 / 100)];
  state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
}

void BM_OverlayWholeSheet(benchmark::State& state) {
  Scene s;
  const ui::grid::GridLayout g = ui::grid::build_grid_layout(s.sheet(), AREA, 0, 0);
  const std::vector<RangeRef> selection = {RangeRef{{0, 0}, {ui::grid::LAST_ROW, ui::grid::LAST_COL}}};
  s.paint(g, selection, CellRef{0, 0});  // warm
  const std::uint64_t a0 = allocations.load();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    s.paint(g, selection, CellRef{0, 0});
    ++frames;
  }
  state.counters["shapes"] = double(s.list.size());
  state.counters["allocs_per_frame"] = frames ? double(allocations.load() - a0) / double(frames) : 0;
}

BENCHMARK(BM_OverlayDragSelect)->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(BM_OverlayWholeSheet)->Unit(benchmark::kMillisecond)->Iterations(400);

}  // namespace
