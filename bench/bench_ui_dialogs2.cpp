// The Solver, Data Analysis, About, inspection, automation, annotation and link dialogs and the
// title bar's menus in the headless harness, 1440 × 900: a frame with the dialog or menu open and
// nothing changing (the journal over 600 logged commands, the pick list over six values). The time of a frame is printed (target <= 1 ms);
// the counter "allocs_per_frame" (operator new and Dear ImGui's allocator) is what a steady frame
// allocates (target 0).

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/ribbon.hpp"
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
    {"macros", R"({})"},
    {"journal", R"({})"},
    {"agents", R"({})"},
    {"pickList", R"({})"},
    {"comment", R"({"threaded": true})"},
    {"comment", R"({"threaded": false})"},
    {"openLink", R"({"url": "https://example.com/report"})"},
};

// A workbook with two scripts, 600 logged commands and six values above A7, the active cell.
void dialogs2_fill(ui::UiApp& app) {
  (void)ui::run_ui_command(app, "automate.newScript",
                           Json::parse(R"({"name": "Tidy", "commands": [{"command": "home.bold", "params": {}}]})"));
  (void)ui::run_ui_command(app, "automate.newScript", Json::parse(R"({"name": "Empty"})"));
  for (int i = 0; i < 600; ++i) (void)ui::run_ui_command(app, "cell.set", Json{{"cell", "C" + std::to_string(i + 1)}, {"input", std::to_string(i)}});
  int row = 1;
  for (const char* v : {"North", "South", "East", "South", "10", "TRUE"})
    (void)ui::run_ui_command(app, "cell.set", Json{{"cell", "A" + std::to_string(row++)}, {"input", v}});
  (void)ui::run_ui_command(app, "selection.set", Json{{"range", "A7"}});
}

// A steady frame of the case, in English or with the interface in `language`.
void dialogs2_idle(benchmark::State& state, const char* language) {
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
  if (language) (void)ui::run_ui_command(app, "app.language.set", Json{{"language", language}});
  for (int i = 0; i < 6; ++i) frame();
  for (const char* a1 : {"B2", "B3"}) (void)ui::run_ui_command(app, "cell.set", Json{{"cell", a1}, {"input", "1"}});
  if (state.range(0) >= 8) dialogs2_fill(app);
  Json args = Json::parse(c.args);
  args["name"] = c.name;
  if (!ui::run_ui_command(app, "ui.dialog", args)) {
    state.SkipWithError("the dialog did not open");
    return;
  }
  if (std::string_view(c.name) == "solver" && app.dialog) app.dialog->values.set_compound("constraints", engine::Json{"B2 <= 4", "B3 <= 6", "B2 int"});
  for (int i = 0; i < 20; ++i) frame();
  const std::uint64_t a0 = allocations.load();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    auto f = frame();
    benchmark::DoNotOptimize(f.draw_data);
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(allocations.load() - a0) / double(frames);
  // The comment arm opens a note under the name "note".
  std::string label = app.dialog ? app.dialog->name : "NOT OPEN " + std::string(c.name);
  state.SetLabel((language ? std::string(language) + " " : std::string()) + label + " " + c.args);
}
void BM_Dialogs2IdleFrame(benchmark::State& state) { dialogs2_idle(state, nullptr); }
BENCHMARK(BM_Dialogs2IdleFrame)->DenseRange(0, 14)->Unit(benchmark::kMicrosecond);
// Portuguese, whose catalogue holds the Solver's, Data Analysis' and About's texts: the padded
// captions and the choice lists translated every frame still allocate nothing.
void BM_Dialogs2IdleFramePortuguese(benchmark::State& state) { dialogs2_idle(state, "pt"); }
BENCHMARK(BM_Dialogs2IdleFramePortuguese)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

// The title bar's menus, opened by their buttons in the whole window (a right click for the theme).
const char* const DIALOGS2_MENU_OPENERS[] = {"More commands", "Share", "Dark Mode"};

void BM_Dialogs2MenuFrame(benchmark::State& state) {
  ImGui::SetAllocatorFunctions(dialogs2_alloc, dialogs2_free);
  const std::string opener = DIALOGS2_MENU_OPENERS[state.range(0)];
  engine::Engine e;
  engine::open_blank_book(e);
  ui::UiApp app(std::move(e), ui::HostServices{});
  double now = 1'000'000;
  app.clock = [&] { return now; };
  ui::grid::install_grid_view(app);
  ui::ribbon::install_ribbon(app);
  ui::menus::install_menus(app);
  ui::platform::Harness h(app, ui::platform::Vec2{1440, 900});
  const auto frame = [&](std::vector<ui::platform::InputEvent> events = {}) {
    now += 16;
    return h.frame(std::move(events), 16);
  };
  for (int i = 0; i < 6; ++i) frame();
  std::optional<ui::platform::Vec2> at;
  for (const ui::platform::AccessNode& n : h.ctx().accessibility())
    if (n.kind == "button" && n.label == opener) at = n.rect.center();
  if (!at) {
    state.SkipWithError("no opener");
    return;
  }
  const auto b = opener == "Dark Mode" ? ui::platform::PointerButton::Secondary : ui::platform::PointerButton::Primary;
  frame({ui::platform::InputEvent::moved(*at)});
  frame({ui::platform::InputEvent::button_event(*at, b, true), ui::platform::InputEvent::button_event(*at, b, false)});
  // The pointer rests away from the menu and its button.
  frame({ui::platform::InputEvent::moved({700, 600})});
  for (int i = 0; i < 20; ++i) frame();
  const bool open = h.ctx().any_popup_open();
  const std::uint64_t a0 = allocations.load();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    auto f = frame();
    benchmark::DoNotOptimize(f.draw_data);
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(allocations.load() - a0) / double(frames);
  state.SetLabel((open ? "" : "NOT OPEN ") + opener);
}
BENCHMARK(BM_Dialogs2MenuFrame)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

