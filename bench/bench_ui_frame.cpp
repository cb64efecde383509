// The UI object's frame in the headless harness.
//
// - An idle frame (a blank workbook, nothing changing): the counter "allocs_per_frame" (operator new
//   and Dear ImGui's allocator) must be 0, and the time at most 0.2 ms.
// - The close question ("Save Changes?" asked when the window is closed over a changed workbook):
//   a frame with it open takes at most 2 ms, and "allocs_per_frame" is 0 once steady.
// - AutoSave of a 100,000 × 10 workbook of numbers: the frame that saves it blocks the interface; its
//   time is printed (no target).

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/cell_store.hpp"
#include "model/workbook.hpp"
#include "ui/dialogs/dialog_state.hpp"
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

void BM_IdleFrame(benchmark::State& state) {
  ImGui::SetAllocatorFunctions(imgui_alloc, imgui_free);
  engine::Engine e;
  engine::open_blank_book(e);
  ui::UiApp app(std::move(e), ui::HostServices{});
  double now = 1'000'000;
  app.clock = [&] { return now; };
  ui::platform::Harness h(app, {1440, 900});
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
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

void BM_CloseQuestionFrame(benchmark::State& state) {
  ImGui::SetAllocatorFunctions(imgui_alloc, imgui_free);
  engine::Engine e;
  engine::open_blank_book(e);
  ui::UiApp app(std::move(e), ui::HostServices{});
  double now = 1'000'000;
  app.clock = [&] { return now; };
  ui::platform::Harness h(app, {1440, 900});
  for (int i = 0; i < 6; ++i) {
    now += 16;
    h.frame();
  }
  (void)ui::run_ui_command(app, "cell.set", engine::Json{{"cell", "A1"}, {"input", "5"}});
  now += 16;
  h.frame({ui::platform::InputEvent::close()});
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
  state.SetLabel(app.dialog && app.dialog->name == "saveChanges" ? "asking" : "NOT ASKING");
}
BENCHMARK(BM_CloseQuestionFrame)->Unit(benchmark::kMicrosecond);

model::Workbook numbers_workbook() {
  model::Workbook w = model::new_workbook();
  model::Sheet& s = *model::sheet_mut(w, 0);
  for (std::uint32_t r = 0; r < 100'000; ++r) {
    for (std::uint32_t c = 0; c < 10; ++c) {
      model::Cell cell;
      const std::uint64_t x = (std::uint64_t(r) * 2654435761u + c * 40503u) % 1000003u;
      cell.value = core::Value::number(c % 2 == 0 ? double(x) : double(x) / 100.0);
      model::store_set_cell(s.cells, r, c, std::move(cell));
    }
  }
  return w;
}

void BM_AutoSave100kx10(benchmark::State& state) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "quorvel-bench-autosave.xlsx";
  engine::Engine e;
  e.books.push_back(engine::new_open_workbook(numbers_workbook(), path, "autosave.xlsx"));
  e.active = e.books.size() - 1;
  ui::UiApp app(std::move(e), ui::HostServices{});
  app.autosave = true;
  double now = 1'000'000;
  app.clock = [&] { return now; };
  ui::platform::Harness h(app, {1440, 900});
  for (int i = 0; i < 6; ++i) {
    now += 16;
    h.frame();
  }
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    (void)ui::run_ui_command(app, "cell.set", engine::Json{{"cell", "A1"}, {"input", std::to_string(++n)}});
    now += 2001;
    state.ResumeTiming();
    h.frame();
  }
  state.SetLabel(app.engine.active_book() && !app.engine.active_book()->dirty() ? "saved" : "NOT SAVED");
  std::filesystem::remove(path);
}
BENCHMARK(BM_AutoSave100kx10)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
