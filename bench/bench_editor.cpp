// The cell editor.
//
// - A keystroke in a 4,000-character formula of 300 references (the frame that takes the typed
//   character: reference spans, colouring layout, function list, mode): at most 2 ms.
// - AutoComplete in a column of 100,000 texts, the edited cell in the middle: at most 2 ms.
// - An idle frame of an open editor on that formula (in the grid's box, nothing typed): the counter
//   "allocs_per_frame" must be 0.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/dispatch.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/grid/grid_view.hpp"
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

// "=A1+B2+...": 300 references, padded with "+1" terms to 4,000 characters.
std::string long_formula() {
  std::string f = "=";
  for (int i = 0; i < 300; ++i) {
    if (i) f += "+";
    f += core::column_letters(std::uint32_t(i % 40)) + std::to_string(i + 1);
  }
  while (f.size() < 3998) f += "+1";
  return f;
}

struct EditorBench {
  std::unique_ptr<ui::UiApp> app;
  std::unique_ptr<ui::platform::Harness> h;
  double now = 1'000'000;
  EditorBench() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<ui::UiApp>(std::move(e), ui::HostServices{});
    app->clock = [this] { return now; };
    ui::grid::install_grid_view(*app);
    h = std::make_unique<ui::platform::Harness>(*app, ui::platform::Vec2{1440, 900});
    for (int i = 0; i < 6; ++i) frame();
    ui::begin_cell_edit(*app, long_formula());
    for (int i = 0; i < 6; ++i) frame();
  }
  void frame(std::vector<ui::platform::InputEvent> events = {}) {
    now += 16;
    if (!events.empty()) app->synthetic_input.push_back(std::move(events));
    auto f = h->frame({}, 16);
    benchmark::DoNotOptimize(f.draw_data);
  }
};

void BM_KeystrokeInLongFormula(benchmark::State& state) {
  EditorBench b;
  using ui::platform::InputEvent;
  using ui::platform::Key;
  for (auto _ : state) {
    // One character typed and taken back: two keystrokes.
    b.frame({InputEvent::text_event("+")});
    b.frame({InputEvent::key_event(Key::Backspace, true), InputEvent::key_event(Key::Backspace, false)});
  }
  state.counters["keystrokes"] = benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate);
  if (!b.app->cell_editor) state.SkipWithError("the editor closed");
}
BENCHMARK(BM_KeystrokeInLongFormula)->Unit(benchmark::kMillisecond);

void BM_AutoCompleteOver100kTexts(benchmark::State& state) {
  model::Sheet sheet = model::new_sheet("Sheet1");
  // The same value in two spellings: every cell is a candidate and none conflicts, so both scans
  // run their full 5,000 cells.
  for (std::uint32_t r = 0; r < 100'000; ++r)
    model::set_cell_value(sheet, r, 0, core::Value::text(std::make_shared<const std::string>(r % 2 ? "Apricot" : "APRICOT")));
  for (auto _ : state) {
    auto s = ui::editor::autocomplete_from_column(sheet, 50'000, 0, "apr");
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_AutoCompleteOver100kTexts)->Unit(benchmark::kMillisecond);

void BM_IdleEditorFrame(benchmark::State& state) {
  ImGui::SetAllocatorFunctions(imgui_alloc, imgui_free);
  EditorBench b;
  const std::uint64_t a0 = allocations.load();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    b.frame();
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(allocations.load() - a0) / double(frames);
  if (!b.app->cell_editor) state.SkipWithError("the editor closed");
}
BENCHMARK(BM_IdleEditorFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
