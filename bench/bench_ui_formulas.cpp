// The Formulas, Review, View and Automate tabs, their menus and the protection, name, function and
// spelling dialogs, drawn by the window in the headless harness and on a real OpenGL 3.3 context.
//
// - BM_Scene/<n>: one tab, menu (the whole "More Functions" list open) or dialog, once drawn and
//   steady: counter "frame_ms" (target <= 1 ms) and "allocs_per_frame" (target 0).
// - BM_NameManager10k: the Name Manager over 10,000 names: "first_frame_ms" (the list is asked for
//   once), then "frame_ms" of the frames after it (target <= 1 ms) and "allocs_per_frame".
// - BM_InsertFunctionKeystroke: a letter typed into the search and taken back, one keystroke a
//   frame: "keystroke_ms" (target <= 2 ms).
// - BM_FormulasTabsGl: under Xvfb with Mesa's software renderer, 1440 x 900, over a 100,000 x 10
//   sheet: the tabs switched and their menus opened and closed, one interaction a frame,
//   "interaction_p95_ms" (target <= 16 ms); then a second left alone: "idle_frames" (target 0).

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/harness.hpp"
#include "bench/gl_display.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/ui_app.hpp"

#include "bench/allocation_counter.hpp"

using quorvel::bench::allocations;

namespace {

using namespace quorvel;
using ui::platform::InputEvent;
using ui::platform::Vec2;

// Installed as Dear ImGui's allocator, so its blocks land in the shared counter. It takes memory
// from malloc, not operator new, so a block adds one here. Relaxed order is enough, as only the
// total is read.
void* formulas_imgui_alloc(std::size_t size, void*) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size);
}
void formulas_imgui_free(void* p, void*) { std::free(p); }

// A headless window with its own clock. `h` is built on `*app` and declared after it, so it is
// destroyed first. The clock lambda holds `this`, so an instance must stay where it was
// constructed.
struct BenchWindow {
  std::unique_ptr<ui::UiApp> app;
  std::unique_ptr<ui::platform::Harness> h;
  double now = 1'000'000;
  // The ribbon and menus are installed before the harness draws its first frame. The settling
  // frames at the end also leave accessibility nodes for `click` to search.
  BenchWindow() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<ui::UiApp>(std::move(e), ui::HostServices{});
    app->clock = [this] { return now; };
    ui::ribbon::install_ribbon(*app);
    ui::menus::install_menus(*app);
    h = std::make_unique<ui::platform::Harness>(*app, Vec2{1440, 900});
    settle();
  }
  // Moves the app's clock by the same 16 ms that the harness is told have passed, so the two
  // agree. This is simulated time: the benchmarks measure cost with steady_clock.
  ui::platform::HarnessFrame frame(std::vector<InputEvent> events = {}) {
    now += 16;
    return h->frame(std::move(events), 16);
  }
  // The default 12 frames move the simulated clock by 192 ms.
  void settle(int n = 12) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Clicks the first node with exactly this label, line break included, in the nodes of the last
  // drawn frame, so the control must already have been drawn. With no match it does nothing, and
  // the scene is then measured without its menu.
  void click(std::string_view label) {
    for (const ui::platform::AccessNode& n : h->ctx().accessibility())
      if (n.label == label) {
        // The centre is copied out and the loop left after the click, because drawing a frame may
        // replace the nodes being walked. The pointer gets a frame of its own to arrive before the
        // press.
        const Vec2 p = n.rect.center();
        frame({InputEvent::moved(p)});
        frame({InputEvent::button_event(p, ui::platform::PointerButton::Primary, true),
               InputEvent::button_event(p, ui::platform::PointerButton::Primary, false)});
        return;
      }
  }
  void command(std::string_view id, engine::Json params) { (void)ui::run_ui_command(*app, id, std::move(params)); }
};

// One row of the scene table. `button` and `dialog` may each be null; with both null the tab alone
// is measured.
struct Scene {
  const char* name;
  const char* tab;
  const char* button;  // a drop-down opened by a click, or none
  const char* dialog;  // a dialog opened, or none
};
// The position in this table is the benchmark's argument, so BM_Scene/4 is "more_functions_menu",
// and inserting a row renumbers those after it. Button captions must match the accessibility
// labels character for character.
constexpr Scene SCENES[] = {
    {"formulas_tab", "Formulas", nullptr, nullptr},
    {"review_tab", "Review", nullptr, nullptr},
    {"view_tab", "View", nullptr, nullptr},
    {"automate_tab", "Automate", nullptr, nullptr},
    {"more_functions_menu", "Formulas", "More\nFunctions", nullptr},
    {"lookup_menu", "Formulas", "Lookup &\nReference", nullptr},
    {"calculation_menu", "Formulas", "Calculation\nOptions", nullptr},
    {"use_in_formula_menu", "Formulas", "Use in Formula", nullptr},
    {"freeze_menu", "View", "Freeze\nPanes", nullptr},
    {"notes_menu", "Review", "Notes", nullptr},
    {"protect_sheet", "Review", nullptr, "protectSheet"},
    {"unprotect_sheet", "Review", nullptr, "unprotectSheet"},
    {"allow_edit_ranges", "Review", nullptr, "allowEditRanges"},
    {"protect_workbook", "Review", nullptr, "protectWorkbook"},
    {"unprotect_workbook", "Review", nullptr, "unprotectWorkbook"},
    {"new_name", "Formulas", nullptr, "defineName"},
    {"name_manager", "Formulas", nullptr, "nameManager"},
    {"insert_function", "Formulas", nullptr, "insertFunction"},
    {"spelling", "Review", nullptr, "spelling"},
};

void BM_Scene(benchmark::State& state) {
  ImGui::SetAllocatorFunctions(formulas_imgui_alloc, formulas_imgui_free);
  const Scene& scene = SCENES[state.range(0)];
  state.SetLabel(scene.name);
  BenchWindow w;
  // Defines Name0 to Name19, referring to =0 to =19, so that lists of names have rows to draw.
  for (int i = 0; i < 20; ++i) w.command("formulas.defineName", {{"name", "Name" + std::to_string(i)}, {"refersTo", "=" + std::to_string(i)}});
  // Two misspelt words give the spelling dialog something to find.
  w.command("cell.set", {{"cell", "A1"}, {"input", "teh cat dgo"}});
  w.app->ui_state.ribbon_tab = scene.tab;
  // The chosen tab has to be drawn before the click, which looks its button up among the drawn
  // nodes.
  w.settle();
  if (scene.button) w.click(scene.button);
  if (scene.dialog) ui::open_dialog(*w.app, scene.dialog, engine::Json::object());
  // What opening the menu or dialog costs is spent here, ahead of the baseline, so the loop sees
  // steady frames only.
  w.settle();
  const std::uint64_t a0 = allocations.load();
  std::uint64_t frames = 0;
  double total_ms = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto f = w.frame();
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(f.draw_data);
    ++frames;
  }
  // Read before the counters are written: their map allocates.
  const std::uint64_t allocated = allocations.load() - a0;
  state.counters["frame_ms"] = total_ms / double(frames);
  // An average over all frames: 5 allocations in 1,000 frames give 0.005, so a rare allocation
  // still shows as a value above 0.
  state.counters["allocs_per_frame"] = double(allocated) / double(frames);
}
// DenseRange includes both ends, hence the - 1: 19 scenes run as 0 to 18.
BENCHMARK(BM_Scene)->DenseRange(0, std::size(SCENES) - 1)->Unit(benchmark::kMicrosecond);

void BM_NameManager10k(benchmark::State& state) {
  ImGui::SetAllocatorFunctions(formulas_imgui_alloc, formulas_imgui_free);
  BenchWindow w;
  {
    engine::OpenWorkbook& book = *w.app->engine.active_book();
    // The names go into a copy of the workbook that then replaces the book's model, so anything
    // still holding the old model sees it unchanged. This also avoids running 10,000 commands.
    auto copy = std::make_shared<model::Workbook>(*book.model);
    std::vector<model::DefinedName> names;
    names.reserve(10'000);
    for (int i = 0; i < 10'000; ++i) names.push_back({"Name" + std::to_string(i), std::nullopt, std::to_string(i) + "*2", "", false});
    copy->names = std::move(names);
    book.model = copy;
    // The model was replaced without a command, so the version is advanced by hand.
    ++book.history_version;
  }
  ui::open_dialog(*w.app, "nameManager", engine::Json::object());
  // No frame is drawn between opening the dialog and this point, so the timed frame is the first
  // to show the list. The settling afterwards keeps that cost out of the loop's average.
  const auto t0 = std::chrono::steady_clock::now();
  w.frame();
  const double first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  w.settle();
  const std::uint64_t a0 = allocations.load();
  std::uint64_t frames = 0;
  double total_ms = 0;
  for (auto _ : state) {
    const auto t1 = std::chrono::steady_clock::now();
    auto f = w.frame();
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count();
    benchmark::DoNotOptimize(f.draw_data);
    ++frames;
  }
  // Read before the counters are written: their map allocates.
  const std::uint64_t allocated = allocations.load() - a0;
  state.counters["first_frame_ms"] = first;
  state.counters["frame_ms"] = total_ms / double(frames);
  state.counters["allocs_per_frame"] = double(allocated) / double(frames);
}
BENCHMARK(BM_NameManager10k)->Unit(benchmark::kMicrosecond);

// No click is sent to the search field: the text reaches it only because the dialog has the
// keyboard focus there after settling.
void BM_InsertFunctionKeystroke(benchmark::State& state) {
  BenchWindow w;
  ui::open_dialog(*w.app, "insertFunction", engine::Json::object());
  w.settle();
  std::uint64_t keys = 0;
  double total_ms = 0;
  // Alternates the two keystrokes: iterations 1 to 4 leave "a", "", "a", "". The search never
  // grows beyond one letter, and the average covers both typing and deleting.
  bool typed = false;
  for (auto _ : state) {
    std::vector<InputEvent> events;
    if (!typed) events.push_back(InputEvent::text_event("a"));
    else events = {InputEvent::key_event(ui::platform::Key::Backspace, true), InputEvent::key_event(ui::platform::Key::Backspace, false)};
    typed = !typed;
    // The events are built before the clock starts, so only the frame that handles them is timed.
    const auto t0 = std::chrono::steady_clock::now();
    auto f = w.frame(std::move(events));
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(f.draw_data);
    ++keys;
  }
  state.counters["keystroke_ms"] = total_ms / double(keys);
}
BENCHMARK(BM_InsertFunctionKeystroke)->Unit(benchmark::kMicrosecond);

// [SECTION] The real window

model::Workbook formulas_big_workbook() {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = *model::sheet_mut(wb, 0);
  // Parsed once and shared by every formula cell, rather than parsed for each of them.
  const model::SharedFormula f = model::share_formula(model::formula_from_text("=A1*2"));
  for (std::uint32_t r = 0; r < 100'000; ++r)
    for (std::uint32_t c = 0; c < 10; ++c) {
      model::Cell cell;
      // Columns 1, 4 and 7, counted from 0, hold text and the other seven hold numbers.
      if (c % 3 == 1) cell.value = core::text_value("text " + std::to_string(r));
      else cell.value = core::Value::number(double(r) * 1.5 + c);
      // r * 10 drops out of the remainder, so this picks column 7 in every row: r = 5, c = 7 gives
      // 57 % 10 = 7. That makes 100,000 formula cells.
      if ((r * 10 + c) % 10 == 7) cell.formula = f;
      model::set_cell(s, r, c, std::move(cell));
    }
  return wb;
}

// One interaction a frame: a tab chosen, a drop-down opened, closed; then the window left alone.
class FormulasGlApp : public ui::platform::App {
 public:
  // `gaps` and `idle_frames` are kept as references and filled while the window runs, so the
  // caller's variables must outlive this object.
  FormulasGlApp(std::unique_ptr<ui::UiApp> ui, std::vector<double>& gaps, int& idle_frames, int frames)
      : ui_(std::move(ui)), gaps_(gaps), idle_frames_(idle_frames), frames_(frames) {}
  void filter_raw_input(ui::platform::Context& ctx, ui::platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(ui::platform::Context& ctx) override { ui_->frame_logic(ctx); }
  ui::platform::Color clear_colour() const override { return ui_->clear_colour(); }
  // Draws the wrapped app, then acts by frame number. With `frames_` = 240, frames 1 to 20 warm
  // up, 21 to 260 are measured, 261 to 320 settle, and the idle second follows.
  void frame_ui(ui::platform::Context& ctx) override {
    const auto now = std::chrono::steady_clock::now();
    ui_->frame_ui(ctx);
    ++n_;
    constexpr const char* tabs[] = {"Formulas", "Review", "View", "Automate"};
    constexpr const char* buttons[] = {"More\nFunctions", "Notes", "Freeze\nPanes", nullptr};
    if (n_ > 20 && n_ <= 20 + frames_) {
      // Measured from the start of one frame to the start of the next, so a gap holds the whole of
      // the previous frame, including what happens outside `frame_ui`.
      gaps_.push_back(std::chrono::duration<double, std::milli>(now - last_).count());
      // A cycle of 8 frames for each tab. Frame 32 has step 0 and which 0, so it chooses Formulas;
      // frame 35 clicks "More Functions" open and frame 37 clicks it closed. Automate has no
      // button, so its cycle only switches the tab.
      const int step = n_ % 8;
      const int which = (n_ / 8) % 4;
      // Set after this frame was drawn, so the tab first appears in the next one, before the click
      // at step 3 looks for its button.
      if (step == 0) ui_->ui_state.ribbon_tab = tabs[which];
      if ((step == 3 || step == 5) && buttons[which])
        for (const ui::platform::AccessNode& node : ctx.accessibility())
          if (node.label == buttons[which]) {
            const Vec2 p = node.rect.center();
            ctx.push_synthetic({InputEvent::moved(p), InputEvent::button_event(p, ui::platform::PointerButton::Primary, true),
                                InputEvent::button_event(p, ui::platform::PointerButton::Primary, false)});
          }
      ctx.request_repaint();
    } else if (n_ <= 20) {
      ctx.request_repaint();
    } else if (n_ <= 20 + frames_ + 60) {
      // The last menu closes and what animates settles.
      ctx.request_repaint_after(20);
    } else if (!idle_started_) {
      // Left alone: the only frame due is the wake-up asked for here, a second on.
      idle_started_ = true;
      idle_start_ = now;
      ctx.request_repaint_after(1000);
    } else if (const double idle = std::chrono::duration<double, std::milli>(now - idle_start_).count(); idle < 990) {
      // A frame 400 ms into the second counts as one idle frame and asks for a wake-up 600 ms
      // later. The limit of 990 leaves 10 ms of slack, so the expected wake-up is not counted if
      // it comes slightly early.
      ++idle_frames_;
      // A frame's wake-up asks replace the earlier frame's: ask again for the end of the second.
      ctx.request_repaint_after(1000 - idle);
    } else {
      // Closing the window lets `run_native` return, after which the benchmark reads the results.
      ctx.output().close = true;
    }
    // Stored in every phase, warm-up included, so the first measured gap at frame 21 has a valid
    // start.
    last_ = now;
  }

 private:
  std::unique_ptr<ui::UiApp> ui_;
  std::vector<double>& gaps_;
  int& idle_frames_;
  int frames_, n_ = 0;
  bool idle_started_ = false;
  std::chrono::steady_clock::time_point last_, idle_start_;
};

void BM_FormulasTabsGl(benchmark::State& state) {
  // Declared outside the loop so that the display outlives the window opened on it.
  std::optional<quorvel::ui::test_support::Xvfb> x;
  if (!quorvel::bench::start_gl_display(state, x)) return;
  for (auto _ : state) {
    std::vector<double> gaps;
    int idle_frames = 0;
    ui::platform::TextEngine text;
    ui::platform::define_test_families(text);
    ui::platform::WindowOptions options;
    options.inner_size = {1440, 900};
    // With vsync on, the gaps would include waiting for the display and not just the work of a
    // frame.
    options.vsync = false;
    const auto error = ui::platform::run_native(
        options, text, [&](ui::platform::Context&) -> core::Result<std::unique_ptr<ui::platform::App>, std::string> {
          engine::Engine e;
          e.books.push_back(engine::new_open_workbook(formulas_big_workbook(), std::nullopt, "Big"));
          e.active = 0;
          auto app = std::make_unique<ui::UiApp>(std::move(e), ui::HostServices{});
          ui::grid::install_grid_view(*app);
          ui::ribbon::install_ribbon(*app);
          ui::menus::install_menus(*app);
          // 240 measured frames are 30 cycles of 8.
          return std::unique_ptr<ui::platform::App>(std::make_unique<FormulasGlApp>(std::move(app), gaps, idle_frames, 240));
        });
    if (error) {
      state.SkipWithError(error->c_str());
      return;
    }
    std::sort(gaps.begin(), gaps.end());
    // With 240 sorted gaps the index is 240 * 95 / 100 = 228, leaving 11 larger ones. Integer
    // division keeps the index below the size for any non-empty list.
    state.counters["interaction_p95_ms"] = gaps.empty() ? 0 : gaps[gaps.size() * 95 / 100];
    state.counters["median_ms"] = gaps.empty() ? 0 : gaps[gaps.size() / 2];
    state.counters["idle_frames"] = idle_frames;
  }
}
// One iteration plays the whole script, from opening the window to closing it, so the count is
// fixed.
BENCHMARK(BM_FormulasTabsGl)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
