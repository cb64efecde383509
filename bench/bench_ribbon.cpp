// The ribbon with key tips on.
//
// - Resolving all 364 key-tip sequences one key at a time as the key-tip input does (lookup and prefix
//   test per key): counter "all_sequences_ms", target <= 1 ms.
// - A Home-tab frame with key tips on ("H" typed, every Home badge shown) in the headless harness, once
//   steady: counter "allocs_per_frame" must be 0 (lookups and the number samples are cached by the
//   workbook's revision).
// - The same frame on a real OpenGL 3.3 context under Xvfb with Mesa's software renderer, 1440 × 900:
//   counter "p95_ms", the 95th percentile of the time between frames, target <= 16 ms; "cpu_ms" the
//   processor time of the whole process (the renderer's threads included) per frame, which a loaded
//   machine changes less than the wall time.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "bench/process_time.hpp"
#include "engine/dispatch.hpp"
#include "ui/keytips/keytip_table.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/harness.hpp"
#include "bench/gl_display.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/theme/fonts.hpp"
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

void BM_ResolveAllSequences(benchmark::State& state) {
  std::size_t found = 0;
  double total_ms = 0;
  std::uint64_t runs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (const ui::keytips::KeyTipEntry& row : ui::keytips::keytip_table()) {
      for (std::size_t n = 1; n <= row.keys.size(); ++n) {
        const std::string_view typed = row.keys.substr(0, n);
        const ui::keytips::KeyTipEntry* hit = ui::keytips::keytip_lookup(typed);
        benchmark::DoNotOptimize(hit);
        if (!hit) benchmark::DoNotOptimize(ui::keytips::keytip_prefix_exists(typed));
        else if (n == row.keys.size()) ++found;
      }
    }
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
  }
  state.counters["all_sequences_ms"] = total_ms / double(runs);
  state.counters["resolved"] = double(found) / double(runs);
}
BENCHMARK(BM_ResolveAllSequences)->Unit(benchmark::kMicrosecond);

std::unique_ptr<ui::UiApp> home_app() {
  engine::Engine e;
  engine::open_blank_book(e);
  auto app = std::make_unique<ui::UiApp>(std::move(e), ui::HostServices{});
  ui::ribbon::install_ribbon(*app);
  app->keytips.sequence = std::string("H");
  return app;
}

void BM_HomeTabKeyTipsFrame(benchmark::State& state) {
  ImGui::SetAllocatorFunctions(imgui_alloc, imgui_free);
  std::unique_ptr<ui::UiApp> app = home_app();
  double now = 1'000'000;
  app->clock = [&] { return now; };
  ui::platform::Harness h(*app, {1440, 900});
  for (int i = 0; i < 12; ++i) {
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
BENCHMARK(BM_HomeTabKeyTipsFrame)->Unit(benchmark::kMicrosecond);

using bench::process_cpu_ms;

class RepaintApp : public ui::platform::App {
 public:
  RepaintApp(std::unique_ptr<ui::UiApp> ui, std::vector<double>& gaps, double& cpu_ms, int frames)
      : ui_(std::move(ui)), gaps_(gaps), cpu_ms_(cpu_ms), frames_(frames) {}
  void filter_raw_input(ui::platform::Context& ctx, ui::platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(ui::platform::Context& ctx) override { ui_->frame_logic(ctx); }
  ui::platform::Color clear_colour() const override { return ui_->clear_colour(); }
  void frame_ui(ui::platform::Context& ctx) override {
    const auto now = std::chrono::steady_clock::now();
    ui_->frame_ui(ctx);
    ++n_;
    if (n_ > 12) gaps_.push_back(std::chrono::duration<double, std::milli>(now - last_).count());
    else if (n_ == 12) cpu_start_ = process_cpu_ms();
    last_ = now;
    if (n_ >= 12 + frames_) {
      cpu_ms_ = process_cpu_ms() - cpu_start_;
      ctx.output().close = true;
    }
    ctx.request_repaint();
  }

 private:
  std::unique_ptr<ui::UiApp> ui_;
  std::vector<double>& gaps_;
  double& cpu_ms_;
  double cpu_start_ = 0;
  int frames_ = 0, n_ = 0;
  std::chrono::steady_clock::time_point last_;
};

void BM_HomeTabKeyTipsFrameGl(benchmark::State& state) {
  std::optional<quorvel::ui::test_support::Xvfb> x;
  if (!quorvel::bench::start_gl_display(state, x)) return;
  for (auto _ : state) {
    std::vector<double> gaps;
    double cpu_ms = 0;
    ui::platform::TextEngine text;
    ui::platform::WindowOptions options;
    options.inner_size = {1440, 900};
    options.vsync = false;
    const auto error = ui::platform::run_native(
        options, text, [&](ui::platform::Context& ctx) -> core::Result<std::unique_ptr<ui::platform::App>, std::string> {
          std::unique_ptr<ui::UiApp> app = home_app();
          app->install_fonts = [](ui::platform::Context& c, ui::Language language, const std::vector<std::string>& fonts) {
            ui::theme::install_font_definitions(c, ui::theme::build_fonts(language, fonts));
          };
          app->install_fonts(ctx, ui::Language::English, {});
          return std::unique_ptr<ui::platform::App>(std::make_unique<RepaintApp>(std::move(app), gaps, cpu_ms, 200));
        });
    if (error) {
      state.SkipWithError(error->c_str());
      return;
    }
    std::sort(gaps.begin(), gaps.end());
    state.counters["p95_ms"] = gaps.empty() ? 0 : gaps[gaps.size() * 95 / 100];
    state.counters["median_ms"] = gaps.empty() ? 0 : gaps[gaps.size() / 2];
    state.counters["cpu_ms"] = gaps.empty() ? 0 : cpu_ms / double(gaps.size());
  }
}
BENCHMARK(BM_HomeTabKeyTipsFrameGl)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
