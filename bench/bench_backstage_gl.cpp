// The File view's Print page with a preview of 200 rows by 60 columns of numbers, on a real OpenGL
// 3.3 context under Xvfb with Mesa's software renderer, in a 1440 × 900 window:
//
// - "print_page_p95_ms": the 95th percentile of the time between frames redrawn back to back
//   (target <= 16 ms), and "print_page_p50_ms" its median;
// - "preview_builds": how many times the preview was computed over the whole run, its first frames
//   included (target 1: once per revision of the workbook);
// - "idle_allocations": operator new calls of 50 idle frames in the headless harness, after the page
//   has settled, on the File view page that makes the most ("idle_allocations_<page>" for each;
//   target 0).

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/allocation_counter.hpp"
#include "engine/dispatch.hpp"
#include "ui/backstage/backstage.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/harness.hpp"
#include "bench/gl_display.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/ui_app.hpp"

namespace {

using namespace quorvel;

// A book whose first 200 rows by 60 columns hold numbers, in narrow columns so that they fit a page.
std::unique_ptr<ui::UiApp> print_page_app() {
  engine::Engine e;
  engine::open_blank_book(e);
  auto app = std::make_unique<ui::UiApp>(std::move(e), ui::HostServices{});
  ui::Json params = ui::Json::object();
  params["range"] = "A1:BH200";
  (void)engine::run_command_for_ui(app->engine, "selection.set", params);
  (void)engine::run_command_for_ui(app->engine, "range.fill", ui::Json{{"input", "7"}});
  (void)engine::run_command_for_ui(app->engine, "pageLayout.pageSetup", ui::Json{{"fitToPage", true}});
  ui::backstage::install_backstage(*app);
  (void)ui::run_ui_command(*app, "ui.backstage", ui::Json{{"page", "print"}});
  return app;
}

std::uint64_t preview_builds(const ui::UiApp& app, std::uint64_t& last_revision) {
  // A build stores a new key: counted by the key's revision changing.
  if (!app.backstage || !app.backstage->preview_key) return 0;
  const std::uint64_t r = app.backstage->preview_key->revision * 2 + (app.backstage->preview_key->fit ? 1 : 0);
  if (r == last_revision) return 0;
  last_revision = r;
  return 1;
}

class PrintPageGlApp : public ui::platform::App {
 public:
  PrintPageGlApp(std::unique_ptr<ui::UiApp> ui, std::vector<double>& gaps, std::uint64_t& builds, int frames)
      : ui_(std::move(ui)), gaps_(gaps), builds_(builds), frames_(frames) {}
  void filter_raw_input(ui::platform::Context& ctx, ui::platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(ui::platform::Context& ctx) override { ui_->frame_logic(ctx); }
  void frame_ui(ui::platform::Context& ctx) override {
    const auto now = std::chrono::steady_clock::now();
    ui_->frame_ui(ctx);
    ++n_;
    // Every build of the run is counted, the first one included: one revision, one build.
    builds_ += preview_builds(*ui_, revision_);
    if (n_ > 20 && n_ <= 20 + frames_) gaps_.push_back(std::chrono::duration<double, std::milli>(now - last_).count());
    last_ = now;
    if (n_ > 20 + frames_) ctx.output().close = true;
    ctx.request_repaint();
  }

 private:
  std::unique_ptr<ui::UiApp> ui_;
  std::vector<double>& gaps_;
  std::uint64_t& builds_;
  int frames_, n_ = 0;
  std::uint64_t revision_ = 0;
  std::chrono::steady_clock::time_point last_;
};

void BM_PrintPageGl(benchmark::State& state) {
  std::optional<quorvel::ui::test_support::Xvfb> x;
  if (!quorvel::bench::start_gl_display(state, x)) return;
  for (auto _ : state) {
    std::vector<double> gaps;
    std::uint64_t builds = 0;
    ui::platform::TextEngine text;
    ui::platform::define_test_families(text);
    ui::platform::WindowOptions options;
    options.inner_size = {1440, 900};
    options.vsync = false;
    const auto error = ui::platform::run_native(
        options, text, [&](ui::platform::Context&) -> core::Result<std::unique_ptr<ui::platform::App>, std::string> {
          auto app = print_page_app();
          ui::ribbon::install_ribbon(*app);
          return std::unique_ptr<ui::platform::App>(std::make_unique<PrintPageGlApp>(std::move(app), gaps, builds, 200));
        });
    if (error) {
      state.SkipWithError(error->c_str());
      return;
    }
    std::sort(gaps.begin(), gaps.end());
    state.counters["print_page_p95_ms"] = gaps.empty() ? 0 : gaps[gaps.size() * 95 / 100];
    state.counters["print_page_p50_ms"] = gaps.empty() ? 0 : gaps[gaps.size() / 2];
    state.counters["preview_builds"] = double(builds);
  }
  // Idle frames in the harness, on every page of the File view (Home and Open with recent workbooks
  // whose times the worker has read): nothing changes, nothing is allocated.
  auto app = print_page_app();
  for (int i = 0; i < 8; ++i) app->ui_state.recent.push_back("/nowhere/recent" + std::to_string(i) + ".xlsx");
  ui::platform::Harness h(*app, {1440, 900});
  double worst = 0;
  for (std::string_view page : ui::BACKSTAGE_PAGES) {
    (void)ui::run_ui_command(*app, "ui.backstage", ui::Json{{"page", std::string(page)}});
    for (int i = 0; i < 30; ++i) h.frame();
    // The worker's own allocations are not the frames'.
    for (int i = 0; i < 400 && ui::backstage::recent_files_worker_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      h.frame();
    }
    for (int i = 0; i < 10; ++i) h.frame();
    const std::uint64_t before = bench::allocations.load();
    for (int i = 0; i < 50; ++i) h.frame();
    const double n = double(bench::allocations.load() - before);
    state.counters["idle_allocations_" + std::string(page)] = n;
    worst = std::max(worst, n);
  }
  state.counters["idle_allocations"] = worst;
}
BENCHMARK(BM_PrintPageGl)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
