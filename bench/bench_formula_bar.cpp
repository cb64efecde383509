// The formula bar in the headless harness.
//
// - An idle frame with the bar showing a formula cell (nothing changing): the counter
//   "allocs_per_frame" (operator new and Dear ImGui's allocator) must be 0.
// - An idle frame of an edit open in the bar on "=SUM(A1,B2" with the function help shown under
//   it: "allocs_per_frame" must be 0.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "ui/formula_bar/formula_bar.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

#include "bench/allocation_counter.hpp"

using quorvel::bench::allocations;

namespace {

using namespace quorvel;

void* imgui_alloc(std::size_t size, void*) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size);
}
void imgui_free(void* p, void*) { std::free(p); }

void idle_frames(benchmark::State& state, bool editing) {
  ImGui::SetAllocatorFunctions(imgui_alloc, imgui_free);
  engine::Engine e;
  engine::open_blank_book(e);
  (void)engine::run_command_for_ui(e, "cell.set", engine::Json{{"cell", "A1"}, {"input", "=SUM(1.5,2)*ROUND(3.14159,2)"}});
  ui::UiApp app(std::move(e), ui::HostServices{});
  double now = 1'000'000;
  app.clock = [&] { return now; };
  ui::formula_bar::install_formula_bar(app);
  ui::platform::Harness h(app, {1440, 900});
  for (int i = 0; i < 6; ++i) {
    now += 16;
    h.frame();
  }
  if (editing) ui::begin_cell_edit(app, std::string("=SUM(A1,B2"), true);
  for (int i = 0; i < 10; ++i) {
    now += 16;
    h.frame();
  }
  const std::uint64_t a0 = allocations.load();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    now += 16;
    auto f = h.frame();
    benchmark::DoNotOptimize(f.draw_data);
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(allocations.load() - a0) / double(frames);
  if (editing && !app.cell_editor) state.SkipWithError("the edit closed");
}

void BM_FormulaBarIdleFrame(benchmark::State& state) { idle_frames(state, false); }
void BM_FormulaBarIdleEditFrame(benchmark::State& state) { idle_frames(state, true); }
BENCHMARK(BM_FormulaBarIdleFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FormulaBarIdleEditFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
