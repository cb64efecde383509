// The side panels in the real window: OpenGL 3.3 with Mesa's software renderer under Xvfb, 1440 × 900,
// on a sheet of 100,000 rows by 10 columns of numbers with the Comments pane and the PivotTable Fields
// pane both open (the active cell on the pivot table):
//
// - "resize_p95_ms" / "resize_p50_ms": the time between frames while the window is resized every
//   frame (target p95 <= 16 ms);
// - "typing_p95_ms" / "typing_p50_ms": the same while a reply is typed into a comment card, one
//   character a frame (target p95 <= 16 ms);
// - "idle_frames": frames drawn in the 2 s after the typing stops (target: none beyond the caret's
//   blinks, which the text field asks for);
// - "cpu_ms": the process's processor time over the resize and typing frames.
// The run without the panes (argument 0) types into nothing and shows what the window costs alone.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/process_time.hpp"
#include "engine/dispatch.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/panes/panes.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/harness.hpp"
#include "bench/gl_display.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/ui_app.hpp"

namespace {

using namespace quorvel;
using ui::Json;
using ui::platform::InputEvent;

std::unique_ptr<ui::UiApp> panes_app(bool panes) {
  engine::Engine e;
  engine::open_blank_book(e);
  auto run = [&](std::string_view id, Json params) { (void)engine::run_command_for_ui(e, id, std::move(params)); };
  run("range.fill", Json{{"range", "A1:J100000"}, {"input", "7"}});
  run("cell.set", Json{{"cell", "L1"}, {"input", "Region"}});
  run("cell.set", Json{{"cell", "M1"}, {"input", "Sales"}});
  for (int r = 2; r <= 9; ++r) {
    run("cell.set", Json{{"cell", "L" + std::to_string(r)}, {"input", r % 2 ? "North" : "South"}});
    run("cell.set", Json{{"cell", "M" + std::to_string(r)}, {"input", std::to_string(r * 10)}});
  }
  run("insert.pivotTable", Json{{"source", "Sheet1!L1:M9"}, {"destination", "Sheet1!O3"}, {"name", "P"},
                                {"rows", {"Region"}}, {"values", {"Sales"}}});
  run("sheet.activate", Json{{"sheet", 0}});
  for (int r = 1; r <= 20; ++r) run("review.newComment", Json{{"cell", "B" + std::to_string(r * 3)}, {"text", "Comment " + std::to_string(r)}});
  run("selection.set", Json{{"cell", "O3"}});
  auto app = std::make_unique<ui::UiApp>(std::move(e), ui::HostServices{});
  app->ui_state.system_theme = false;
  ui::grid::install_grid_view(*app);
  ui::ribbon::install_ribbon(*app);
  if (panes) ui::panes::install_panes(*app);
  app->task_pane = "comments";
  return app;
}

struct Run {
  std::vector<double> resize, typing;
  double cpu_ms = 0;
  int idle_frames = 0;
};

class PanesApp : public ui::platform::App {
 public:
  PanesApp(std::unique_ptr<ui::UiApp> ui, Run& out) : ui_(std::move(ui)), out_(out) {}
  void filter_raw_input(ui::platform::Context& ctx, ui::platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(ui::platform::Context& ctx) override { ui_->frame_logic(ctx); }
  void frame_ui(ui::platform::Context& ctx) override {
    const auto now = std::chrono::steady_clock::now();
    ui_->frame_ui(ctx);
    ++n_;
    constexpr int WARM = 20, RESIZE = 120, TYPE = 120;
    const double gap = std::chrono::duration<double, std::milli>(now - last_).count();
    last_ = now;
    if (n_ <= WARM) {
      if (n_ == WARM) cpu_start_ = bench::process_cpu_ms();
      ctx.request_repaint();
      return;
    }
    if (n_ <= WARM + RESIZE) {
      if (n_ > WARM + 1) out_.resize.push_back(gap);
      const float d = float((n_ % 20) * 8);
      ctx.output().inner_size = ui::platform::Vec2{1440 - d, 900 - d / 2};
      ctx.request_repaint();
      return;
    }
    if (n_ == WARM + RESIZE + 1) {
      ctx.output().inner_size = ui::platform::Vec2{1440, 900};
      for (const auto& node : ctx.accessibility())
        if (node.label == "Reply\xE2\x80\xA6") {
          const auto at = node.rect.center();
          ctx.push_synthetic({InputEvent::moved(at), InputEvent::button_event(at, ui::platform::PointerButton::Primary, true),
                              InputEvent::button_event(at, ui::platform::PointerButton::Primary, false)});
          break;
        }
      ctx.request_repaint();
      return;
    }
    if (n_ <= WARM + RESIZE + 4) {
      ctx.request_repaint();
      return;
    }
    if (n_ <= WARM + RESIZE + 4 + TYPE) {
      if (n_ > WARM + RESIZE + 5) out_.typing.push_back(gap);
      ctx.push_synthetic({InputEvent::text_event(std::string(1, char('a' + n_ % 26)))});
      ctx.request_repaint();
      return;
    }
    if (!idle_start_) {
      out_.cpu_ms = bench::process_cpu_ms() - cpu_start_;
      idle_start_ = now;
      ctx.request_repaint_after(2000);
      return;
    }
    if (const auto idle = now - *idle_start_; idle < std::chrono::milliseconds(1990)) {
      ++out_.idle_frames;
      ctx.request_repaint_after(2000 - std::chrono::duration<double, std::milli>(idle).count());
      return;
    }
    ctx.output().close = true;
  }

 private:
  std::unique_ptr<ui::UiApp> ui_;
  Run& out_;
  int n_ = 0;
  double cpu_start_ = 0;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> idle_start_;
};

double percentile(std::vector<double> v, int p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * std::size_t(p) / 100)];
}

void BM_PanesGl(benchmark::State& state) {
  std::optional<quorvel::ui::test_support::Xvfb> x;
  if (!quorvel::bench::start_gl_display(state, x)) return;
  for (auto _ : state) {
    Run run;
    ui::platform::TextEngine text;
    ui::platform::define_test_families(text);
    ui::platform::WindowOptions options;
    options.inner_size = {1440, 900};
    options.min_inner_size = {640, 420};
    options.vsync = false;
    const auto error = ui::platform::run_native(
        options, text, [&](ui::platform::Context&) -> core::Result<std::unique_ptr<ui::platform::App>, std::string> {
          return std::unique_ptr<ui::platform::App>(std::make_unique<PanesApp>(panes_app(state.range(0) != 0), run));
        });
    if (error) {
      state.SkipWithError(error->c_str());
      return;
    }
    state.counters["resize_p95_ms"] = percentile(run.resize, 95);
    state.counters["resize_p50_ms"] = percentile(run.resize, 50);
    state.counters["typing_p95_ms"] = percentile(run.typing, 95);
    state.counters["typing_p50_ms"] = percentile(run.typing, 50);
    state.counters["idle_frames"] = run.idle_frames;
    state.counters["cpu_ms"] = run.cpu_ms;
  }
}
// Argument 1: with the panes; 0: the same window and script without them, for comparison.
BENCHMARK(BM_PanesGl)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
