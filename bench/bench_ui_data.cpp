// The Data tab, its drop-downs, the Editing drop-downs and the data dialogs.
//
// - In the headless harness (the recorder), a frame of the whole window with the Data tab shown, with
//   each menu open, and with each data dialog open (Sort also with 64 levels), nothing changing: the
//   time of a frame (target <= 1 ms) and the counter "allocs_per_frame" (operator new and Dear
//   ImGui's allocator; target 0 once drawn), beside the Home tab and a collapsed ribbon, whose
//   frames count what the rest of the window allocates.
// - The filter drop-down of 1,000,000 rows opened in the window: the opening frame (target <= 200 ms)
//   and the frames while it is open (target <= 1 ms).
// - Under Xvfb with Mesa's software renderer in a 1440 x 900 window over a 100,000 x 10 sheet, the
//   pointer moving over the Data tab and then over the Sort dialog every frame: "p95_ms" is the 95th
//   percentile of the time between frames (target <= 16 ms; "tab_p95_ms" and "sort_p95_ms" for each
//   half), "median_ms" the median; "idle_frames"
//   the frames the window drew in a second with nothing happening after it settled (target 0).

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/cell_store.hpp"
#include "model/workbook.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/harness.hpp"
#include "bench/gl_display.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/menu_frame.hpp"

#include "bench/allocation_counter.hpp"

using quorvel::bench::allocations;

namespace {

using namespace quorvel;

void* data_bench_alloc(std::size_t size, void*) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size);
}
void data_bench_free(void* p, void*) { std::free(p); }

// The window with the Data tab, and a menu body held open in a pop-up when one is set.
class BenchApp : public ui::UiApp {
 public:
  using UiApp::UiApp;
  void (*body)(ui::UiApp&, ui::widgets::Area&) = nullptr;
  void frame_ui(ui::platform::Context& ctx) override {
    UiApp::frame_ui(ctx);
    if (!body) return;
    ui::platform::Response anchor;
    anchor.rect = ui::platform::Rect{{500, 200}, {500, 200}};
    ui::widgets::menu_popup(ctx, ui::platform::Id::fixed("bench_ui_data.popup"), anchor, !opened_, [&](ui::widgets::Area& m) { body(*this, m); });
    opened_ = true;
  }

 private:
  bool opened_ = false;
};

engine::Engine data_bench_book() {
  engine::Engine e;
  engine::open_blank_book(e);
  for (const auto& [cell, input] : std::vector<std::pair<std::string, std::string>>{
           {"A1", "Region"}, {"B1", "Sales"}, {"A2", "West"}, {"B2", "5"}, {"A3", "East"}, {"B3", "7"}, {"B5", "=B2*2"}})
    (void)engine::run_command_for_ui(e, "cell.set", engine::Json{{"cell", cell}, {"input", input}});
  (void)engine::run_command_for_ui(e, "selection.set", engine::Json{{"range", "A1:B3"}});
  return e;
}

struct Recorder {
  std::unique_ptr<BenchApp> app;
  std::unique_ptr<ui::platform::Harness> h;
  Recorder() {
    app = std::make_unique<BenchApp>(data_bench_book(), ui::HostServices{});
    ui::grid::install_grid_view(*app);
    ui::ribbon::install_ribbon(*app);
    ui::menus::install_menus(*app);
    app->ui_state.ribbon_tab = "Data";
    h = std::make_unique<ui::platform::Harness>(*app, ui::platform::Vec2{1440, 900});
    app->clock = [this] { return h->now_ms(); };
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(h->frame({}, 16).draw_data);
  }
};

// Times frames with nothing changing, after `setup` and 30 frames to settle.
void idle_frames(benchmark::State& state, const std::function<void(Recorder&)>& setup, const std::string& label) {
  ImGui::SetAllocatorFunctions(data_bench_alloc, data_bench_free);
  Recorder r;
  r.frames(4);
  setup(r);
  r.frames(30);
  const std::uint64_t a0 = allocations.load();
  std::uint64_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(r.h->frame({}, 16).draw_data);
    ++n;
  }
  state.counters["allocs_per_frame"] = double(allocations.load() - a0) / double(std::max<std::uint64_t>(n, 1));
  state.SetLabel(label);
}

// The Data tab; the Home tab and the window with its ribbon collapsed beside it, to compare.
void BM_DataTabFrame(benchmark::State& state) {
  const int which = int(state.range(0));
  idle_frames(
      state,
      [&](Recorder& r) {
        if (which == 1) r.app->ui_state.ribbon_tab = "Home";
        if (which == 2) r.app->ui_state.ribbon_collapsed = true;
      },
      which == 0 ? "Data tab" : which == 1 ? "Home tab (to compare)" : "ribbon collapsed (to compare)");
}
BENCHMARK(BM_DataTabFrame)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

struct MenuCase {
  const char* name;
  void (*body)(ui::UiApp&, ui::widgets::Area&);
};
constexpr MenuCase MENUS[] = {
    {"data_validation", ui::menus::data_validation_menu}, {"what_if", ui::menus::what_if_menu},
    {"autosum", ui::menus::autosum_menu},                 {"fill", ui::menus::fill_menu},
    {"clear", ui::menus::clear_menu},                     {"sort_filter", ui::menus::sort_filter_menu},
    {"find_select", ui::menus::find_select_menu},
};

void BM_DataMenuFrame(benchmark::State& state) {
  const MenuCase& m = MENUS[state.range(0)];
  idle_frames(state, [&](Recorder& r) { r.app->body = m.body; }, m.name);
}
BENCHMARK(BM_DataMenuFrame)->DenseRange(0, std::size(MENUS) - 1)->Unit(benchmark::kMicrosecond);

struct DialogCase {
  const char* name;
  const char* dialog;
  int levels;  // Sort: the levels added after opening
  const char* kind;  // Data Validation: the kind shown
};
constexpr DialogCase DIALOGS[] = {
    {"sort", "sort", 0, nullptr},
    {"sort 64 levels", "sort", 63, nullptr},
    {"goalSeek", "goalSeek", 0, nullptr},
    {"series", "series", 0, nullptr},
    {"subtotal", "subtotal", 0, nullptr},
    {"forecastSheet", "forecastSheet", 0, nullptr},
    {"sparkline", "sparkline", 0, nullptr},
    {"removeDuplicates", "removeDuplicates", 0, nullptr},
    {"pivotCalculatedField", "pivotCalculatedField", 0, nullptr},
    {"pasteSpecial", "pasteSpecial", 0, nullptr},
    {"textToColumns", "textToColumns", 0, nullptr},
    {"dataValidation list", "dataValidation", 0, nullptr},
    {"dataValidation whole", "dataValidation", 0, "whole"},
};

void BM_DataDialogFrame(benchmark::State& state) {
  const DialogCase& c = DIALOGS[state.range(0)];
  bool opened = false;
  idle_frames(
      state,
      [&](Recorder& r) {
        ui::open_dialog(*r.app, c.dialog, engine::Json::object());
        opened = r.app->dialog && r.app->dialog->name == c.dialog;
        if (!opened) return;
        if (c.levels > 0) {
          engine::Json levels = r.app->dialog->values.get("levels");
          if (!levels.is_array()) levels = engine::Json::array();
          for (int i = 0; i < c.levels; ++i) levels.push_back(engine::Json{{"column", "B"}, {"order", "asc"}});
          r.app->dialog->values.set_compound("levels", std::move(levels));
        }
        if (c.kind) r.app->dialog->values.set_text("type", c.kind);
      },
      c.name);
  if (!opened) state.SkipWithError("the dialog did not open");
}
BENCHMARK(BM_DataDialogFrame)->DenseRange(0, std::size(DIALOGS) - 1)->Unit(benchmark::kMicrosecond);

// The filter drop-down of a column of 1,000,000 rows, opened in the whole window as a click on the
// header's button opens it: "open_ms" is the frame that opens it (the column's values read and
// listed; target <= 200 ms), the time per iteration a frame while it stays open (target <= 1 ms).
void BM_FilterDropDownMillionRows(benchmark::State& state) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = *model::sheet_mut(wb, 0);
  for (std::uint32_t r = 0; r < 1'000'000; ++r) {
    model::Cell cell;
    cell.value = r == 0 ? core::text_value("Region") : core::text_value("Region " + std::to_string(r % 5000));
    model::store_set_cell(s.cells, r, 0, std::move(cell));
  }
  engine::Engine e;
  e.books.push_back(engine::new_open_workbook(std::move(wb), std::nullopt, "Million"));
  e.active = 0;
  (void)engine::run_command_for_ui(e, "selection.set", engine::Json{{"cell", "A1"}});
  if (!engine::run_command_for_ui(e, "data.filter", engine::Json::object())) {
    state.SkipWithError("the filter did not turn on");
    return;
  }
  ui::UiApp app(std::move(e), ui::HostServices{});
  ui::grid::install_grid_view(app);
  ui::ribbon::install_ribbon(app);
  ui::menus::install_menus(app);
  ui::platform::Harness h(app, {1440, 900});
  app.clock = [&] { return h.now_ms(); };
  for (int i = 0; i < 6; ++i) h.frame({}, 16);
  app.filter_menu_request = ui::FilterMenuRequest{0, 0, 60, 221};
  const auto t0 = std::chrono::steady_clock::now();
  h.frame({}, 16);
  const double open_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  for (int i = 0; i < 3; ++i) h.frame({}, 16);
  for (auto _ : state) benchmark::DoNotOptimize(h.frame({}, 16).draw_data);
  state.counters["open_ms"] = open_ms;
  state.SetLabel(h.ctx().any_popup_open() || app.filter_menu_request ? "open" : "NOT OPEN");
}
BENCHMARK(BM_FilterDropDownMillionRows)->Unit(benchmark::kMicrosecond)->Iterations(200);

// [SECTION] The real window

engine::Engine data_bench_large_book() {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = *model::sheet_mut(wb, 0);
  const char* regions[] = {"West", "East", "North", "South"};
  for (std::uint32_t r = 0; r < 100'000; ++r)
    for (std::uint32_t c = 0; c < 10; ++c) {
      model::Cell cell;
      cell.value = c == 0 ? core::text_value(regions[r % 4]) : core::Value::number(double(r * 10 + c));
      model::store_set_cell(s.cells, r, c, std::move(cell));
    }
  engine::Engine e;
  e.books.push_back(engine::new_open_workbook(std::move(wb), std::nullopt, "Data"));
  e.active = 0;
  return e;
}

struct GlRun {
  std::vector<double> gaps_ms, tab_gaps_ms, dialog_gaps_ms;
  int idle_frames = 0;
  std::string shown;
};

class DataGlApp : public ui::platform::App {
 public:
  DataGlApp(std::unique_ptr<ui::UiApp> ui, GlRun& out, int frames) : ui_(std::move(ui)), out_(out), frames_(frames) {}
  void filter_raw_input(ui::platform::Context& ctx, ui::platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(ui::platform::Context& ctx) override { ui_->frame_logic(ctx); }
  ui::platform::Color clear_colour() const override { return ui_->clear_colour(); }
  void frame_ui(ui::platform::Context& ctx) override {
    const auto now = std::chrono::steady_clock::now();
    // The first half over the tab, the second over the Sort dialog.
    if (n_ == 10 + frames_ / 2) ui::open_dialog(*ui_, "sort", engine::Json::object());
    ui_->frame_ui(ctx);
    ++n_;
    if (n_ < 10) {
      ctx.request_repaint();
      last_ = now;
      return;
    }
    if (n_ < 10 + frames_) {
      const double gap = std::chrono::duration<double, std::milli>(now - last_).count();
      last_ = now;
      const bool over_dialog = n_ >= 10 + frames_ / 2;
      out_.gaps_ms.push_back(gap);
      (over_dialog ? out_.dialog_gaps_ms : out_.tab_gaps_ms).push_back(gap);
      const float x = over_dialog ? 560 + float(n_ % 40) * 8 : 40 + float(n_ % 120) * 8;
      ctx.push_synthetic({ui::platform::InputEvent::moved({x, over_dialog ? 380.0f : 100.0f})});
      ctx.request_repaint();
      return;
    }
    if (n_ == 10 + frames_) {
      out_.shown = ui_->dialog ? ui_->dialog->name : "NO DIALOG";
      // The pointer leaves; half a second to settle, then a second of the window left alone, each
      // ended by a timer. Every frame drawn in that second besides the timer's is an idle draw.
      ctx.push_synthetic({ui::platform::InputEvent::moved({1400, 880})});
      idle_start_ = now;
      ctx.request_repaint_after(500);
      return;
    }
    const double since = std::chrono::duration<double>(now - idle_start_).count();
    if (phase_ == 0 && since >= 0.45) {
      phase_ = 1;
      idle_start_ = now;
      out_.idle_frames = 0;
      ctx.request_repaint_after(1000);
      return;
    }
    if (phase_ == 1 && since < 0.99) {
      ++out_.idle_frames;
      return;
    }
    if (phase_ == 1) ctx.output().close = true;
    else ctx.request_repaint_after(500);
  }

 private:
  std::unique_ptr<ui::UiApp> ui_;
  GlRun& out_;
  int frames_ = 0, n_ = 0, phase_ = 0;
  std::chrono::steady_clock::time_point last_, idle_start_;
};

void BM_DataUiGl(benchmark::State& state) {
  std::optional<quorvel::ui::test_support::Xvfb> x;
  if (!quorvel::bench::start_gl_display(state, x)) return;
  for (auto _ : state) {
    GlRun run;
    ui::platform::TextEngine text;
    ui::platform::define_test_families(text);
    ui::platform::WindowOptions options;
    options.inner_size = {1440, 900};
    options.vsync = false;
    const auto error = ui::platform::run_native(
        options, text, [&](ui::platform::Context&) -> core::Result<std::unique_ptr<ui::platform::App>, std::string> {
          auto app = std::make_unique<ui::UiApp>(data_bench_large_book(), ui::HostServices{});
          ui::grid::install_grid_view(*app);
          ui::ribbon::install_ribbon(*app);
          ui::menus::install_menus(*app);
          app->ui_state.ribbon_tab = "Data";
          return std::unique_ptr<ui::platform::App>(std::make_unique<DataGlApp>(std::move(app), run, 300));
        });
    if (error) {
      state.SkipWithError(error->c_str());
      return;
    }
    auto p95 = [](std::vector<double>& v) {
      std::sort(v.begin(), v.end());
      return v.empty() ? 0.0 : v[v.size() * 95 / 100];
    };
    state.counters["p95_ms"] = p95(run.gaps_ms);
    state.counters["median_ms"] = run.gaps_ms.empty() ? 0 : run.gaps_ms[run.gaps_ms.size() / 2];
    state.counters["tab_p95_ms"] = p95(run.tab_gaps_ms);
    state.counters["sort_p95_ms"] = p95(run.dialog_gaps_ms);
    state.counters["idle_frames"] = run.idle_frames;
    state.SetLabel(run.shown);
  }
}
BENCHMARK(BM_DataUiGl)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
