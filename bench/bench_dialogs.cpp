// Dialogs in the headless harness and on a real OpenGL 3.3 context.
//
// - A frame with a dialog open and nothing changing (Format Cells on each of its pages, Go To, Find
//   and Replace, Search Commands, Rename Sheet, the form of Row Height, a dialog still without its
//   body): the counter "allocs_per_frame" (operator new and Dear ImGui's allocator) must be 0 once
//   steady; the time is printed (no target beyond the frame's 16 ms).
// - Find All over 100,000 cells of text: the frame in which the button is clicked, the search and
//   the list of what it found included, takes at most 100 ms; "found" is the number of cells found,
//   "idle_allocs_per_frame" the allocations of a frame showing them, nothing changing (must be 0).
// - Format Cells under Xvfb with Mesa's software renderer in a 1440 × 900 window, the pointer moving
//   over the dialog every frame: counter "p95_ms" is the 95th percentile of the time between frames
//   (target <= 16 ms), "median_ms" the median; "none_p95_ms" and "none_median_ms" the same for the
//   window with no dialog, to compare.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/cell_store.hpp"
#include "model/workbook.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/harness.hpp"
#include "bench/gl_display.hpp"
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

struct Window {
  std::unique_ptr<ui::UiApp> app;
  std::unique_ptr<ui::platform::Harness> h;
  double now = 1'000'000;
  explicit Window(engine::Engine e) {
    app = std::make_unique<ui::UiApp>(std::move(e), ui::HostServices{});
    app->clock = [this] { return now; };
    h = std::make_unique<ui::platform::Harness>(*app, ui::platform::Vec2{1440, 900});
    for (int i = 0; i < 6; ++i) frame();
  }
  ui::platform::HarnessFrame frame(std::vector<ui::platform::InputEvent> events = {}) {
    now += 16;
    return h->frame(std::move(events), 16);
  }
  bool open(const std::string& name) {
    return bool(ui::run_ui_command(*app, "ui.dialog", engine::Json{{"name", name}}));
  }
  const ui::platform::AccessNode* node(std::string_view kind, std::string_view label) {
    for (const ui::platform::AccessNode& n : h->ctx().accessibility())
      if (n.kind == kind && n.label == label) return &n;
    return nullptr;
  }
};

engine::Engine blank() {
  engine::Engine e;
  engine::open_blank_book(e);
  return e;
}

// The dialog of the first argument, on the page of the second (Format Cells only).
constexpr const char* IDLE_DIALOGS[] = {"formatCells", "goTo", "find", "commandSearch", "renameSheet", "rowHeight", "sort"};
constexpr const char* PAGES[] = {"Number", "Alignment", "Font", "Border", "Fill", "Protection"};

void BM_DialogIdleFrame(benchmark::State& state) {
  ImGui::SetAllocatorFunctions(imgui_alloc, imgui_free);
  const std::string name = IDLE_DIALOGS[state.range(0)];
  Window w(blank());
  (void)ui::run_ui_command(*w.app, "cell.set", engine::Json{{"cell", "A1"}, {"input", "1234.5"}});
  if (!w.open(name)) {
    state.SkipWithError("the dialog did not open");
    return;
  }
  if (name == "formatCells" && w.app->dialog) w.app->dialog->tab = PAGES[state.range(1)];
  for (int i = 0; i < 20; ++i) w.frame();
  const std::uint64_t a0 = allocations.load();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    auto f = w.frame();
    benchmark::DoNotOptimize(f.draw_data);
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(allocations.load() - a0) / double(frames);
  std::string label = w.app->dialog && w.app->dialog->name == name ? name : "NOT OPEN " + name;
  if (name == "formatCells") label += std::string(" ") + PAGES[state.range(1)];
  state.SetLabel(label);
}
BENCHMARK(BM_DialogIdleFrame)
    ->ArgsProduct({{0}, {0, 1, 2, 3, 4, 5}})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({4, 0})
    ->Args({5, 0})
    ->Args({6, 0})
    ->Unit(benchmark::kMicrosecond);

engine::Engine text_cells() {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = *model::sheet_mut(wb, 0);
  for (std::uint32_t r = 0; r < 10'000; ++r)
    for (std::uint32_t c = 0; c < 10; ++c) {
      model::Cell cell;
      // One cell in a hundred holds "needle".
      cell.value = core::text_value((r * 10 + c) % 100 == 42 ? "a needle " + std::to_string(r) : "hay " + std::to_string(r * 10 + c));
      model::store_set_cell(s.cells, r, c, std::move(cell));
    }
  engine::Engine e;
  e.books.push_back(engine::new_open_workbook(std::move(wb), std::nullopt, "Hay"));
  e.active = 0;
  return e;
}

void BM_FindAll100kCells(benchmark::State& state) {
  Window w(text_cells());
  if (!w.open("find") || !w.app->dialog) {
    state.SkipWithError("Find did not open");
    return;
  }
  w.app->dialog->values.set_text("what", "needle");
  for (int i = 0; i < 4; ++i) w.frame();
  const ui::platform::AccessNode* button = w.node("button", "Find All");
  if (!button) {
    state.SkipWithError("no Find All button");
    return;
  }
  const ui::platform::Vec2 at = button->rect.center();
  w.frame({ui::platform::InputEvent::moved(at)});
  for (auto _ : state) {
    state.PauseTiming();
    w.frame({ui::platform::InputEvent::button_event(at, ui::platform::PointerButton::Primary, true)});
    state.ResumeTiming();
    auto f = w.frame({ui::platform::InputEvent::button_event(at, ui::platform::PointerButton::Primary, false)});
    benchmark::DoNotOptimize(f.draw_data);
  }
  std::size_t found = 0;
  if (w.app->dialog && w.app->dialog->list && w.app->dialog->list->is_object() && w.app->dialog->list->contains("results"))
    found = (*w.app->dialog->list)["results"].size();
  state.counters["found"] = double(found);
  // The dialog showing what it found, nothing changing.
  ImGui::SetAllocatorFunctions(imgui_alloc, imgui_free);
  for (int i = 0; i < 10; ++i) w.frame();
  const std::uint64_t a0 = allocations.load();
  for (int i = 0; i < 100; ++i) w.frame();
  state.counters["idle_allocs_per_frame"] = double(allocations.load() - a0) / 100;
}
BENCHMARK(BM_FindAll100kCells)->Unit(benchmark::kMillisecond)->Iterations(10);

struct Run {
  std::vector<double> gaps_ms;
  std::string page;
};

class DialogGlApp : public ui::platform::App {
 public:
  DialogGlApp(std::unique_ptr<ui::UiApp> ui, Run& out, int frames, bool dialog)
      : ui_(std::move(ui)), out_(out), frames_(frames), dialog_(dialog) {}
  void filter_raw_input(ui::platform::Context& ctx, ui::platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(ui::platform::Context& ctx) override { ui_->frame_logic(ctx); }
  ui::platform::Color clear_colour() const override { return ui_->clear_colour(); }
  void frame_ui(ui::platform::Context& ctx) override {
    const auto now = std::chrono::steady_clock::now();
    if (n_ == 0 && dialog_) (void)ui::run_ui_command(*ui_, "ui.dialog", engine::Json{{"name", "formatCells"}});
    // A page after every fifth of the run, so that each is drawn.
    if (ui_->dialog && n_ >= 10) ui_->dialog->tab = PAGES[std::size_t(n_ - 10) * std::size(PAGES) / std::size_t(frames_) % std::size(PAGES)];
    ui_->frame_ui(ctx);
    ++n_;
    if (n_ < 10) {
      ctx.request_repaint();
      last_ = now;
      return;
    }
    if (n_ < 10 + frames_) {
      out_.gaps_ms.push_back(std::chrono::duration<double, std::milli>(now - last_).count());
      last_ = now;
      const float x = 560 + float(n_ % 40) * 8;
      ctx.push_synthetic({ui::platform::InputEvent::moved({x, 360})});
      ctx.request_repaint();
      return;
    }
    out_.page = ui_->dialog ? ui_->dialog->name : dialog_ ? "NOT OPEN" : "no dialog";
    ctx.output().close = true;
  }

 private:
  std::unique_ptr<ui::UiApp> ui_;
  Run& out_;
  int frames_ = 0, n_ = 0;
  bool dialog_ = true;
  std::chrono::steady_clock::time_point last_;
};

void BM_FormatCellsGl(benchmark::State& state) {
  std::optional<quorvel::ui::test_support::Xvfb> x;
  if (!quorvel::bench::start_gl_display(state, x)) return;
  for (auto _ : state) {
    // Both in one X server (the GL library keeps its connection to the server for the process).
    for (const bool dialog : {false, true}) {
      Run run;
      ui::platform::TextEngine text;
      ui::platform::define_test_families(text);
      ui::platform::WindowOptions options;
      options.inner_size = {1440, 900};
      options.vsync = false;
      const auto error = ui::platform::run_native(
          options, text, [&](ui::platform::Context&) -> core::Result<std::unique_ptr<ui::platform::App>, std::string> {
            auto app = std::make_unique<ui::UiApp>(blank(), ui::HostServices{});
            return std::unique_ptr<ui::platform::App>(std::make_unique<DialogGlApp>(std::move(app), run, 300, dialog));
          });
      if (error) {
        state.SkipWithError(error->c_str());
        return;
      }
      std::sort(run.gaps_ms.begin(), run.gaps_ms.end());
      const std::string k = dialog ? "" : "none_";
      state.counters[k + "p95_ms"] = run.gaps_ms.empty() ? 0 : run.gaps_ms[run.gaps_ms.size() * 95 / 100];
      state.counters[k + "median_ms"] = run.gaps_ms.empty() ? 0 : run.gaps_ms[run.gaps_ms.size() / 2];
      if (dialog) state.SetLabel(run.page);
    }
  }
}
BENCHMARK(BM_FormatCellsGl)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
