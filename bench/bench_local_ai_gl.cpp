// The program's frame with the Ask local AI window open over an answer (a heading, a table, code),
// on a real OpenGL 3.3 context under Xvfb with Mesa's software renderer, in a 1440 × 900 window over
// a blank sheet: counter "window_p95_ms", the 95th percentile of the time between frames redrawn back
// to back (target <= 16 ms), and "no_window_p95_ms", the same window closed, for what it adds here.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "local-ai/panel.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/local_ai/window.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/harness.hpp"
#include "bench/gl_display.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/ui_app.hpp"

namespace {

using namespace quorvel;

// Wraps the real UiApp, forwards each frame to it and measures the time from one frame to the
// next. The benchmark calls run_local_ai_window twice, with the answer window open and then
// closed; each call starts a native window whose factory builds an app over a blank workbook and
// hands it to this wrapper. The samples go into a vector owned by run_local_ai_window, so that
// vector must outlive the wrapper, which closes the window itself once it has enough of them.
class LocalAiGlApp : public ui::platform::App {
 public:
  LocalAiGlApp(std::unique_ptr<ui::UiApp> ui, bool open, std::vector<double>& gaps, int frames)
      : ui_(std::move(ui)), open_(open), gaps_(gaps), frames_(frames) {}
  void filter_raw_input(ui::platform::Context& ctx, ui::platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(ui::platform::Context& ctx) override { ui_->frame_logic(ctx); }
  void frame_ui(ui::platform::Context& ctx) override {
    const auto now = std::chrono::steady_clock::now();
    // Fills the panel once, on the fifth frame and before the UI draws it, so the work of opening
    // the window falls outside the samples, which start at frame 21.
    if (open_ && n_ == 4) {
      auto& p = ui_->local_ai;
      p.open = true;
      p.session_enabled = p.on_device_confirmed = true;
      p.models = {"qwen2.5-7b-instruct"};
      p.model = p.models[0];
      p.answered_model = p.model;
      local_ai::CheckedAnswer a;
      a.answer = "## Summary\n\nNorth leads with **1200** [S1].\n\n| Region | Revenue |\n|---|---|\n| North | 1200 |\n"
                 "| South | 950 |\n\n```\nNorth - South = 250\n```\n\n- [x] checked\n- [ ] open\n";
      // The blocks are parsed from a.answer, so this must come before a is moved into the panel.
      a.blocks = local_ai::parse_answer_markdown(a.answer);
      p.checked_answer = std::move(a);
      p.show_answer = true;
    }
    ui_->frame_ui(ctx);
    ++n_;
    // Both times are taken at the start of frame_ui, so a gap spans one whole frame cycle. With
    // frames_ = 200, calls 21 to 220 are kept and call 221 closes the window. Skipping the early
    // calls also drops the first gap, which has no earlier frame to count from.
    if (n_ > 20 && n_ <= 20 + frames_) gaps_.push_back(std::chrono::duration<double, std::milli>(now - last_).count());
    last_ = now;
    if (n_ > 20 + frames_) ctx.output().close = true;
    ctx.request_repaint();
  }

 private:
  std::unique_ptr<ui::UiApp> ui_;
  bool open_;
  std::vector<double>& gaps_;
  int frames_, n_ = 0;
  std::chrono::steady_clock::time_point last_;
};

double run_local_ai_window(bool open, std::string& error_text) {
  std::vector<double> gaps;
  ui::platform::TextEngine text;
  ui::platform::define_test_families(text);
  ui::platform::WindowOptions options;
  options.inner_size = {1440, 900};
  options.vsync = false;
  const auto error = ui::platform::run_native(
      options, text, [&](ui::platform::Context&) -> core::Result<std::unique_ptr<ui::platform::App>, std::string> {
        engine::Engine e;
        engine::open_blank_book(e);
        auto app = std::make_unique<ui::UiApp>(std::move(e), ui::HostServices{});
        ui::grid::install_grid_view(*app);
        ui::ribbon::install_ribbon(*app);
        ui::local_ai::install_local_ai_window(*app);
        return std::unique_ptr<ui::platform::App>(std::make_unique<LocalAiGlApp>(std::move(app), open, gaps, 200));
      });
  if (error) error_text = *error;
  std::sort(gaps.begin(), gaps.end());
  // With 200 gaps the index is 200 * 95 / 100 = 190, the 191st smallest. The empty case covers a
  // window that failed before giving a sample.
  return gaps.empty() ? 0 : gaps[gaps.size() * 95 / 100];
}

void BM_LocalAiWindowGl(benchmark::State& state) {
  std::optional<quorvel::ui::test_support::Xvfb> x;
  if (!quorvel::bench::start_gl_display(state, x)) return;
  for (auto _ : state) {
    std::string error;
    state.counters["window_p95_ms"] = run_local_ai_window(true, error);
    if (error.empty()) state.counters["no_window_p95_ms"] = run_local_ai_window(false, error);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
}
BENCHMARK(BM_LocalAiWindowGl)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
