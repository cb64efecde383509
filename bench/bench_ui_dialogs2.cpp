// The Solver, Data Analysis, About and inspection dialogs in the headless harness, 1440 × 900: a
// frame with the dialog open and nothing changing. The time of a frame is printed (target <= 1 ms);
// the counter "allocs_per_frame" (operator new and Dear ImGui's allocator) is what a steady frame
// allocates (target 0).

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/dispatch.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

#include "bench/allocation_counter.hpp"

using quorvel::bench::allocations;

namespace {

using namespace quorvel;
using engine::Json;

void* dialogs2_alloc(std::size_t size, void*) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size);
}
void dialogs2_free(void* p, void*) { std::free(p); }

struct Dialogs2Case {
  const char* name;
  const char* args;  // JSON
};
const Dialogs2Case DIALOGS2_CASES[] = {
    {"solver", R"({})"},
    {"solverResults", R"({"message": "Solver found an optimal solution.", "changed": true, "values": {"B2": 2, "B3": 6}})"},
    {"analysisToolPak", R"({})"},
    {"analysisToolPak", R"({"tool": "histogram"})"},
    {"about", R"({})"},
    {"about", R"({"tab": "Contributors"})"},
    {"about", R"({"tab": "Models"})"},
    {"statistics", R"({})"},
};

void BM_Dialogs2IdleFrame(benchmark::State& state) {
  ImGui::SetAllocatorFunctions(dialogs2_alloc, dialogs2_free);
  const Dialogs2Case& c = DIALOGS2_CASES[state.range(0)];
  engine::Engine e;
  engine::open_blank_book(e);
  ui::UiApp app(std::move(e), ui::HostServices{});
  double now = 1'000'000;
  app.clock = [&] { return now; };
  ui::platform::Harness h(app, ui::platform::Vec2{1440, 900});
  const auto frame = [&] {
    now += 16;
    return h.frame({}, 16);
  };
  for (int i = 0; i < 6; ++i) frame();
  for (const char* a1 : {"B2", "B3"}) (void)ui::run_ui_command(app, "cell.set", Json{{"cell", a1}, {"input", "1"}});
  Json args = Json::parse(c.args);
  args["name"] = c.name;
  if (!ui::run_ui_command(app, "ui.dialog", args)) {
    state.SkipWithError("the dialog did not open");
    return;
  }
  if (std::string_view(c.name) == "solver" && app.dialog) app.dialog->values["constraints"] = {"B2 <= 4", "B3 <= 6", "B2 int"};
  for (int i = 0; i < 20; ++i) frame();
  const std::uint64_t a0 = allocations.load();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    auto f = frame();
    benchmark::DoNotOptimize(f.draw_data);
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(allocations.load() - a0) / double(frames);
  std::string label = app.dialog && app.dialog->name == c.name ? std::string(c.name) : "NOT OPEN " + std::string(c.name);
  state.SetLabel(label + " " + c.args);
}
BENCHMARK(BM_Dialogs2IdleFrame)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

}  // namespace

