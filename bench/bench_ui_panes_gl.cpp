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
// - "cpu_ms": the process's processor time over the resize and typing frames;
// - "resize_cpu_ms", "typing_cpu_ms": the process's processor time per frame of each part, and
//   "resize_main_cpu_ms", "typing_main_cpu_ms" that of the frame's own thread (building, tessellating
//   and handing over the frame; the rest is the renderer's worker threads);
// - "resize_layouts", "typing_layouts": texts laid out (shaped) per frame, "resize_glyphs_rasterised"
//   and "atlas_pages_evicted" over the resize and typing frames: what a change of size makes the text
//   engine redo;
// - "resize_draw_cmds", "resize_vertices", "resize_covered_mpx" (and "typing_…"): per frame, what it
//   hands the renderer (draw commands, vertices, millions of pixels its triangles cover), which the
//   machine's load does not change (counted when QUORVEL_DRAW_STATS is set).
// The run without the panes (argument 0) types into nothing and shows what the window costs alone.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/draw_stats.hpp"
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
  double resize_cpu = 0, resize_main = 0, typing_cpu = 0, typing_main = 0;  // per frame
  double resize_layouts = 0, typing_layouts = 0, resize_rasterised = 0, evicted = 0;
  int idle_frames = 0;
  bench::DrawStats resize_draw, typing_draw;
  bench::DrawStats* measuring = nullptr;  // the frame being drawn counts there
};

class PanesApp : public ui::platform::App {
 public:
  PanesApp(std::unique_ptr<ui::UiApp> ui, Run& out) : ui_(std::move(ui)), out_(out) {}
  void filter_raw_input(ui::platform::Context& ctx, ui::platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(ui::platform::Context& ctx) override { ui_->frame_logic(ctx); }
  // The window is cleared as the program's is: in the sheet's colour.
  ui::platform::Color clear_colour() const override { return ui_->clear_colour(); }
  void frame_ui(ui::platform::Context& ctx) override {
    const auto now = std::chrono::steady_clock::now();
    ui_->frame_ui(ctx);
    ++n_;
    constexpr int WARM = 20, RESIZE = 120, TYPE = 120;
    const double gap = std::chrono::duration<double, std::milli>(now - last_).count();
    last_ = now;
    out_.measuring = nullptr;
    if (n_ <= WARM) {
      if (n_ == WARM) cpu_start_ = bench::process_cpu_ms();
      ctx.request_repaint();
      return;
    }
    if (n_ == WARM + 1) {
      mark(ctx);
      first_text_ = ctx.text().stats();
    }
    if (n_ == WARM + RESIZE + 1) {
      since_mark(ctx, out_.resize_cpu, out_.resize_main, out_.resize_layouts, RESIZE);
      out_.resize_rasterised = double(ctx.text().stats().glyphs_rasterised - first_text_.glyphs_rasterised);
    }
    if (n_ == WARM + RESIZE + 5) mark(ctx);
    if (n_ == WARM + RESIZE + 5 + TYPE) {
      since_mark(ctx, out_.typing_cpu, out_.typing_main, out_.typing_layouts, TYPE);
      out_.evicted = double(ctx.text().stats().pages_evicted - first_text_.pages_evicted);
    }
    if (n_ <= WARM + RESIZE) {
      if (n_ > WARM + 1) out_.resize.push_back(gap);
      out_.measuring = &out_.resize_draw;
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
      out_.measuring = &out_.typing_draw;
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
  double mark_cpu_ = 0, mark_main_ = 0;
  ui::platform::TextStats mark_text_, first_text_;
  void mark(ui::platform::Context& ctx) {
    mark_cpu_ = bench::process_cpu_ms();
    mark_main_ = bench::thread_cpu_ms();
    mark_text_ = ctx.text().stats();
  }
  void since_mark(ui::platform::Context& ctx, double& cpu, double& main, double& layouts, int frames) {
    cpu = (bench::process_cpu_ms() - mark_cpu_) / frames;
    main = (bench::thread_cpu_ms() - mark_main_) / frames;
    layouts = double(ctx.text().stats().layouts - mark_text_.layouts) / frames;
  }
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
    ui::platform::Context* shown = nullptr;
    const bool counting = bench::draw_stats_wanted();
    options.frame_shown = [&](std::uint64_t) {
      if (counting && shown && run.measuring) run.measuring->add(shown->draw_data());
    };
    const auto error = ui::platform::run_native(
        options, text, [&](ui::platform::Context& ctx) -> core::Result<std::unique_ptr<ui::platform::App>, std::string> {
          shown = &ctx;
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
    state.counters["resize_cpu_ms"] = run.resize_cpu;
    state.counters["resize_main_cpu_ms"] = run.resize_main;
    state.counters["typing_cpu_ms"] = run.typing_cpu;
    state.counters["typing_main_cpu_ms"] = run.typing_main;
    state.counters["resize_layouts"] = run.resize_layouts;
    state.counters["typing_layouts"] = run.typing_layouts;
    state.counters["resize_glyphs_rasterised"] = run.resize_rasterised;
    state.counters["atlas_pages_evicted"] = run.evicted;
    for (const auto& [k, d] : {std::pair{"resize_", &run.resize_draw}, std::pair{"typing_", &run.typing_draw}}) {
      state.counters[std::string(k) + "draw_cmds"] = d->per_frame(d->commands);
      state.counters[std::string(k) + "vertices"] = d->per_frame(d->vertices);
      state.counters[std::string(k) + "covered_mpx"] = d->per_frame(d->covered_px) / 1e6;
    }
  }
}
// Argument 1: with the panes; 0: the same window and script without them, for comparison.
BENCHMARK(BM_PanesGl)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
