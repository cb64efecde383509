// The grid's pointer pass during a drag selection over a sheet of 100,000 × 10 cells (numbers, texts,
// 10 % formulas), in a 1440 × 900 window, the pointer sweeping over the cells and past their bottom
// edge (autoscroll).
//
// - handle_grid_pointer per dragged frame: counter "p95_ms" (target <= 2 ms);
// - commands sent per dragged frame: counter "commands_per_frame" (target 1).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/dispatch.hpp"
#include "engine/engine_records.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "ui/grid/grid_pointer.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace {

using namespace quorvel;
using ui::platform::InputEvent;
using ui::platform::Vec2;

model::Workbook big_workbook() {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = *model::sheet_mut(wb, 0);
  // One parsed formula is shared by every formula cell, so the text is parsed once, not 100,000
  // times.
  const model::SharedFormula f = model::share_formula(model::formula_from_text("=A1*2"));
  for (std::uint32_t r = 0; r < 100'000; ++r) {
    for (std::uint32_t c = 0; c < 10; ++c) {
      model::Cell cell;
      // Columns B, E and H (c = 1, 4, 7) hold texts, the other seven numbers.
      if (c % 3 == 1) cell.value = core::text_value("text " + std::to_string(r));
      else cell.value = core::Value::number(double(r) * 1.5 + c);
      // (r * 10 + c) % 10 is just c, so the formulas fill column H in every row: 100,000 of
      // 1,000,000 cells. H also passes the text test above, so these cells carry a text as their
      // stored value.
      if ((r * 10 + c) % 10 == 7) cell.formula = f;
      model::set_cell(s, r, c, std::move(cell));
    }
  }
  return wb;
}

void BM_GridPointerDragSelect(benchmark::State& state) {
  engine::Engine e;
  e.books.push_back(engine::new_open_workbook(big_workbook(), std::nullopt, "Big"));
  e.active = 0;
  ui::UiApp app(std::move(e), ui::HostServices{});
  std::vector<double> times;
  times.reserve(1 << 16);
  // Stays false through the press and the start of the drag, so those frames leave no samples.
  bool timing = false;
  ui::grid::GridCaches caches;
  const ui::platform::Rect grid{{0, 0}, {1440, 900}};
  ui::platform::LambdaApp shell([&](ui::platform::Context& ctx) {
    const engine::OpenWorkbook& book = *app.engine.active_book();
    // Shares ownership of the workbook for the whole frame: a command sent by the pointer pass may
    // put a new model in the book, and the sheet reference must outlive that.
    const engine::SharedWorkbook held = book.model;
    const model::Sheet& sheet = *held->sheets[0];
    // Read again each frame, so a scroll made by one pointer pass shows in the next frame's
    // layout.
    const ui::ScrollOffset o = ui::sheet_scroll_offset(app);
    const ui::grid::GridLayout layout = ui::grid::build_grid_layout(sheet, grid, o.x, o.y, &caches);
    const ui::platform::Response resp = ctx.interact(grid, ui::platform::Id::fixed("quorvel.grid"),
                                                     ui::platform::SenseClick | ui::platform::SenseDrag);
    // The clock starts after the layout and the hit test; only the pointer pass is measured.
    const auto t0 = std::chrono::steady_clock::now();
    ui::grid::handle_grid_pointer(app, ctx, resp, layout, sheet, *held);
    if (timing) times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  });
  ui::platform::Harness h(shell, {1440, 900});
  const Vec2 start{120, 80};
  h.frame({InputEvent::moved(start), InputEvent::button_event(start, ui::platform::PointerButton::Primary, true)});
  h.frame({InputEvent::moved({start.x + 40, start.y + 40})});  // the drag starts
  timing = true;
  std::uint64_t frames = 0;
  // Taken after the drag has started, so the commands of the press are not counted.
  const std::size_t log0 = app.engine.action_log.size();
  for (auto _ : state) {
    const float t = float(frames % 400) / 400.0f;
    // At frame 100, t is 0.25 and the point is about (385, 920), 20 below the 900 high grid; at
    // frame 200 y is back near 60.
    const Vec2 p{60 + 1300 * t, 60 + 860 * std::fabs(std::sin(t * 6.283f))};  // near the bottom it autoscrolls
    h.frame({InputEvent::moved(p)});
    ++frames;
  }
  // Counted before the button is released, which keeps the release's commands out.
  const std::size_t sent = app.engine.action_log.size() - log0;
  h.frame({InputEvent::button_event({400, 400}, ui::platform::PointerButton::Primary, false)});
  std::sort(times.begin(), times.end());
  // With 300 samples the index is 285, the 286th smallest time.
  state.counters["p95_ms"] = times.empty() ? 0 : times[std::min(times.size() - 1, times.size() * 95 / 100)];
  state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
  state.counters["commands_per_frame"] = frames ? double(sent) / double(frames) : 0;
}

BENCHMARK(BM_GridPointerDragSelect)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
