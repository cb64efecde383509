// The side panels drawn in the headless harness, 1440 × 900, each with a large list once drawn:
//
// - "ms_per_frame": the time of one frame of the window with the pane open (target <= 1 ms for the
//   pane; "pane_ms" is that less the same window's frame without the pane);
// - "allocations_per_frame": operator new calls per idle frame after the pane has settled (target 0);
// - "reads": how many times the pane asked the engine for its list over the idle frames (target 0);
// - "BM_pane_resize": "ms_per_frame" while the window is resized every frame (the pane keeps its
//   width; the room beside it changes);
// - "BM_window_resize": the whole window (grid, ribbon) resized every frame with two panes open or none.
//
// Fixtures: 1,000 comments; 1,000 watches; 10,000 shapes; a pivot table over 1,000,000 rows (after
// its first fetch); a chart of the Format Chart Area pane with every section open.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/allocation_counter.hpp"
#include "engine/dispatch.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/panes/panes.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace {

using namespace quorvel;
using ui::Json;

void run(ui::UiApp& app, std::string_view id, Json params) { (void)engine::run_command_for_ui(app.engine, id, std::move(params)); }

std::unique_ptr<ui::UiApp> blank_app() {
  engine::Engine e;
  engine::open_blank_book(e);
  auto app = std::make_unique<ui::UiApp>(std::move(e), ui::HostServices{});
  app->ui_state.dark = false;
  app->ui_state.system_theme = false;
  ui::panes::install_panes(*app);
  return app;
}

std::unique_ptr<ui::UiApp> pane_app(std::string_view pane) {
  auto app = blank_app();
  if (pane == "comments") {
    for (int r = 1; r <= 1000; ++r)
      run(*app, "review.newComment", Json{{"cell", "B" + std::to_string(r)}, {"text", "Comment number " + std::to_string(r)}, {"author", "Ann"}});
    app->task_pane.clear();
    run(*app, "review.showComments", Json{{"on", true}});
  } else if (pane == "watch") {
    run(*app, "range.fill", Json{{"range", "A1:A1000"}, {"input", "=ROW()*2"}});
    for (int r = 1; r <= 1000; ++r) run(*app, "formulas.watchWindow", Json{{"add", "Sheet1!A" + std::to_string(r)}});
    app->task_pane = "watch";
  } else if (pane == "selection") {
    for (int i = 0; i < 10000; ++i) run(*app, "insert.shape", Json{{"kind", "rectangle"}, {"at", "B" + std::to_string(i % 500 + 1)}});
    app->task_pane = "selection";
  } else if (pane == "pivot") {
    run(*app, "cell.set", Json{{"cell", "A1"}, {"input", "Region"}});
    run(*app, "cell.set", Json{{"cell", "B1"}, {"input", "Sales"}});
    run(*app, "range.fill", Json{{"range", "A2:A250001"}, {"input", "North"}});
    run(*app, "range.fill", Json{{"range", "A250002:A500001"}, {"input", "South"}});
    run(*app, "range.fill", Json{{"range", "A500002:A750001"}, {"input", "East"}});
    run(*app, "range.fill", Json{{"range", "A750002:A1000001"}, {"input", "West"}});
    run(*app, "range.fill", Json{{"range", "B2:B1000001"}, {"input", "7"}});
    run(*app, "insert.pivotTable", Json{{"source", "Sheet1!A1:B1000001"}, {"destination", "Sheet1!E3"}, {"name", "Big"},
                                        {"rows", {"Region"}}, {"values", {"Sales"}}});
    run(*app, "sheet.activate", Json{{"sheet", 0}});
    run(*app, "selection.set", Json{{"cell", "E3"}});
  } else if (pane == "formatChart") {
    run(*app, "range.fill", Json{{"range", "A1:D20"}, {"input", "=ROW()+COLUMN()"}});
    const auto r = engine::run_command_for_ui(app->engine, "insert.chart", Json{{"range", "A1:D20"}});
    const std::uint32_t chart = r ? (*r)["chart"].get<std::uint32_t>() : 0;
    app->selected_object = ui::UiApp::SelectedObject{"chart", chart};
    app->task_pane = "formatChart";
  }
  return app;
}

std::size_t pane_reads(const ui::UiApp& app) {
  std::size_t n = 0;
  for (const auto& [id, params] : app.sent_commands)
    n += id == "pivot.fields" || id == "arrange.selectionPane" || (id == "formulas.watchWindow" && params == Json::object());
  return n;
}

double frame_ms(ui::platform::Harness& h, int frames) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) h.frame();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
}

void BM_pane_frame(benchmark::State& state, std::string_view pane) {
  auto app = pane_app(pane);
  ui::platform::Harness h(*app, {1440, 900});
  // The first frames ask for the list; the Format Chart Area pane opens every section.
  for (int i = 0; i < 4; ++i) h.frame();
  if (pane == "formatChart")
    for (std::string_view title : {"Chart Title", "Chart Type", "Legend", "Elements", "Series", "Colors & Layout", "Size"})
      h.ctx().memory().set(ui::platform::Id::fixed("format_chart").with("section").with(title).with("open"), true);
  for (int i = 0; i < 6; ++i) h.frame();
  app->record_commands = true;
  app->sent_commands.clear();
  double ms = 0;
  for (auto _ : state) ms = frame_ms(h, 50);
  const std::uint64_t before = bench::allocations.load();
  for (int i = 0; i < 50; ++i) h.frame();
  const double allocations = double(bench::allocations.load() - before) / 50;
  // Whether the pane was drawn at all: its title in the frame's accessibility record.
  bool drawn = false;
  for (const auto& n : h.ctx().accessibility())
    drawn = drawn || n.label == "PivotTable Fields" || n.label == "Comments" || n.label == "Watch Window" ||
            n.label == "Selection" || n.label == "Format Chart Area";
  // The same window without the pane.
  const std::string kind = app->task_pane;
  app->task_pane.clear();
  app->engine.comments_pane_open = false;
  if (pane == "pivot") run(*app, "selection.set", Json{{"cell", "A1"}});
  for (int i = 0; i < 6; ++i) h.frame();
  const double without = frame_ms(h, 50);
  state.counters["ms_per_frame"] = ms;
  state.counters["pane_ms"] = ms - without;
  state.counters["allocations_per_frame"] = allocations;
  state.counters["reads"] = double(pane_reads(*app));
  state.counters["drawn"] = drawn ? 1 : 0;
}

// The window resized every frame with the pane open.
void BM_pane_resize(benchmark::State& state, std::string_view pane) {
  auto app = pane_app(pane);
  ui::platform::Harness h(*app, {1440, 900});
  for (int i = 0; i < 10; ++i) h.frame();
  double ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) {
      h.set_screen({1440.0f - float(i % 25) * 8, 900});
      h.frame();
    }
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / 50;
  }
  state.counters["ms_per_frame"] = ms;
}

// The whole window (grid, ribbon) resized every frame with the Comments and PivotTable Fields panes
// open (argument 1) or without them (0): the processor time the panes add to such a frame.
void BM_window_resize(benchmark::State& state) {
  auto app = blank_app();
  run(*app, "range.fill", Json{{"range", "A1:J2000"}, {"input", "7"}});
  run(*app, "cell.set", Json{{"cell", "L1"}, {"input", "Region"}});
  run(*app, "cell.set", Json{{"cell", "M1"}, {"input", "Sales"}});
  run(*app, "cell.set", Json{{"cell", "L2"}, {"input", "North"}});
  run(*app, "cell.set", Json{{"cell", "M2"}, {"input", "5"}});
  run(*app, "insert.pivotTable", Json{{"source", "Sheet1!L1:M2"}, {"destination", "Sheet1!O3"}, {"name", "P"},
                                      {"rows", {"Region"}}, {"values", {"Sales"}}});
  run(*app, "sheet.activate", Json{{"sheet", 0}});
  for (int r = 1; r <= 20; ++r) run(*app, "review.newComment", Json{{"cell", "B" + std::to_string(r * 3)}, {"text", "Comment"}});
  if (state.range(0) != 0) {
    run(*app, "selection.set", Json{{"cell", "O3"}});
    app->task_pane = "comments";
  }
  ui::grid::install_grid_view(*app);
  ui::ribbon::install_ribbon(*app);
  ui::platform::Harness h(*app, {1440, 900});
  for (int i = 0; i < 10; ++i) h.frame();
  double ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) {
      h.set_screen({1440.0f - float(i % 25) * 8, 900.0f - float(i % 25) * 4});
      h.frame();
    }
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / 50;
  }
  state.counters["ms_per_frame"] = ms;
}
BENCHMARK(BM_window_resize)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_pane_resize, comments_1000, "comments")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pane_resize, watches_1000, "watch")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pane_resize, objects_10000, "selection")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pane_frame, comments_1000, "comments")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pane_frame, watches_1000, "watch")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pane_frame, objects_10000, "selection")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pane_frame, pivot_1000000_rows, "pivot")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pane_frame, format_chart_all_sections, "formatChart")->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
