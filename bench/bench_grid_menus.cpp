// The grid's side parts on the headless recorder, in a 1440 × 900 window.
//
// - the outline gutter: a steady grid frame of a sheet with row and column outlines (200 row groups,
//   three levels, part collapsed): counter "allocs_per_frame" counts operator new (target 0) and
//   "gutter_p95_ms" the gutter's painting (target <= 0.5 ms);
// - the filter drop-down over a column of 1,000,000 values: counter "p95_ms" per frame (target
//   <= 16 ms; only the rows in view are drawn), and after a search has been typed;
// - the shortcut menu over cells with its "Paste options" sub-menu open, and the Fill Color
//   drop-down with its palette, over the whole window: counter "allocs_per_frame" of a steady frame
//   (target 0: the rows are static tables) and "p95_ms" of the frame (target <= 16 ms; the same
//   frames on a real GL context under Xvfb are bench_menus_gl's).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/dispatch.hpp"
#include "model/workbook.hpp"
#include "ui/grid/filter_dropdown.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/grid/outline_gutter.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/widgets/menu_frame.hpp"
#include "ui/ui_app.hpp"

#include "bench/allocation_counter.hpp"

using quorvel::bench::allocations;

namespace {

using namespace quorvel;

double p95(std::vector<double>& times) {
  if (times.empty()) return 0;
  std::sort(times.begin(), times.end());
  return times[std::min(times.size() - 1, times.size() * 95 / 100)];
}

model::Workbook outlined_workbook() {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = *model::sheet_mut(wb, 0);
  auto& rows = s.rows.edit();
  for (std::uint32_t g = 0; g < 200; ++g) {
    const std::uint32_t first = g * 12 + 1;
    for (std::uint32_t r = first; r < first + 10; ++r) {
      model::LineInfo line;
      line.outline = r < first + 4 ? 3 : r < first + 7 ? 2 : 1;
      line.hidden = g % 3 == 2;
      rows[r] = line;
    }
  }
  auto& cols = s.cols.edit();
  for (std::uint32_t c = 2; c < 40; ++c) {
    model::LineInfo line;
    line.outline = c % 5 == 0 ? 1 : 2;
    cols[c] = line;
  }
  return wb;
}

void BM_OutlineGutterFrame(benchmark::State& state) {
  engine::Engine e;
  e.books.push_back(engine::new_open_workbook(outlined_workbook(), std::nullopt, "Outlined"));
  e.active = 0;
  ui::UiApp app(std::move(e), ui::HostServices{});
  std::vector<double> times;
  times.reserve(1 << 16);
  ui::platform::LambdaApp shell([&](ui::platform::Context& ctx) {
    ui::grid::show_grid(app, ctx, ui::platform::Rect{{0, 0}, {1440, 900}});
    const ui::grid::GridLayout& g = *ui::grid::grid_view_state(ctx).frame_layout;
    const model::Sheet& sheet = *app.engine.active_book()->model->sheets[0];
    ui::platform::Painter p = ctx.painter();
    const auto t0 = std::chrono::steady_clock::now();
    ui::grid::paint_outline_gutter(p, ctx.text(), g, sheet, ui::theme::LIGHT_COLORS);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  });
  ui::platform::Harness h(shell, {1440, 900});
  for (int i = 0; i < 5; ++i) h.frame();
  times.clear();
  std::uint64_t frames = 0;
  const std::uint64_t a0 = allocations.load();
  for (auto _ : state) {
    h.frame();
    ++frames;
  }
  const std::uint64_t allocs = allocations.load() - a0;
  state.counters["gutter_p95_ms"] = p95(times);
  state.counters["allocs_per_frame"] = frames ? double(allocs) / double(frames) : 0;
}

void run_dropdown(benchmark::State& state, bool search) {
  engine::Engine e;
  engine::open_blank_book(e);
  ui::UiApp app(std::move(e), ui::HostServices{});
  std::vector<ui::grid::FilterEntry> values;
  values.reserve(1'000'000);
  for (int i = 0; i < 1'000'000; ++i) values.push_back({"Value " + std::to_string(i), i % 7 != 0});
  std::vector<double> times;
  times.reserve(1 << 16);
  bool open = false;
  ui::platform::LambdaApp shell([&](ui::platform::Context& ctx) {
    const auto t0 = std::chrono::steady_clock::now();
    ui::widgets::Area area(ctx, ui::platform::Id::fixed("filter_menu"), ui::platform::Rect{{100, 100}, {340, 700}});
    bool done = false;
    ui::grid::filter_dropdown(app, area, 2, done, values, ui::grid::filter_memory_ids(2), open, false);
    open = true;
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  });
  ui::platform::Harness h(shell, {1440, 900});
  h.frame();
  if (search) h.frame({ui::platform::InputEvent::text_event("99")});
  for (int i = 0; i < 3; ++i) h.frame();
  times.clear();
  for (auto _ : state) h.frame();
  state.counters["p95_ms"] = p95(times);
}

void BM_FilterDropdownMillion(benchmark::State& s) { run_dropdown(s, false); }
void BM_FilterDropdownMillionSearched(benchmark::State& s) { run_dropdown(s, true); }

// The whole window with a menu open: the cell menu and a sub-menu, or a drop-down's body in a pop-up.
class MenuBenchApp : public ui::UiApp {
 public:
  using ui::UiApp::UiApp;
  void (*dropdown)(ui::UiApp&, ui::widgets::Area&) = nullptr;
  bool open_now = true;
  std::vector<double> times;
  void frame_ui(ui::platform::Context& ctx) override {
    const auto t0 = std::chrono::steady_clock::now();
    ui::UiApp::frame_ui(ctx);
    if (dropdown) {
      ui::platform::Response anchor;
      anchor.rect = ui::platform::Rect{{300, 200}, {300, 200}};
      ui::widgets::menu_popup(ctx, ui::platform::Id::fixed("bench.dropdown"), anchor, open_now,
                              [&](ui::widgets::Area& m) { dropdown(*this, m); });
      open_now = false;
    }
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
};

void run_menu_frames(benchmark::State& state, void (*dropdown)(ui::UiApp&, ui::widgets::Area&)) {
  engine::Engine e;
  engine::open_blank_book(e);
  MenuBenchApp app(std::move(e), ui::HostServices{});
  ui::grid::install_grid_view(app);
  ui::ribbon::install_ribbon(app);
  ui::menus::install_menus(app);
  app.times.reserve(1 << 16);
  app.dropdown = dropdown;
  ui::platform::Harness h(app, {1440, 900});
  for (int i = 0; i < 5; ++i) h.frame();
  if (!dropdown) {
    ui::open_context_menu(app, 400, 300);
    for (int i = 0; i < 3; ++i) h.frame();
    // The pointer rests on "Paste options": its sub-menu opens beside the menu.
    for (const ui::platform::AccessNode& n : h.ctx().accessibility()) {
      if (n.label != "Paste options") continue;
      h.frame({ui::platform::InputEvent::moved(n.rect.center())});
      break;
    }
  }
  for (int i = 0; i < 5; ++i) h.frame();
  bool open = false;
  for (const ui::platform::AccessNode& n : h.ctx().accessibility())
    open |= n.label == (dropdown ? std::string_view("No Fill") : std::string_view("Keep source formatting"));
  if (!open) {
    state.SkipWithError("the menu did not open");
    return;
  }
  app.times.clear();
  std::uint64_t frames = 0;
  const std::uint64_t a0 = allocations.load();
  for (auto _ : state) {
    h.frame();
    ++frames;
  }
  const std::uint64_t allocs = allocations.load() - a0;
  state.counters["p95_ms"] = p95(app.times);
  state.counters["allocs_per_frame"] = frames ? double(allocs) / double(frames) : 0;
}

void BM_CellMenuWithSubMenuFrame(benchmark::State& s) { run_menu_frames(s, nullptr); }
void BM_FillColorPaletteFrame(benchmark::State& s) { run_menu_frames(s, ui::menus::fill_color_menu); }

BENCHMARK(BM_CellMenuWithSubMenuFrame)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_FillColorPaletteFrame)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_OutlineGutterFrame)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_FilterDropdownMillion)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_FilterDropdownMillionSearched)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
