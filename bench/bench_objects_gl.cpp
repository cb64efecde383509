// Floating objects in the program's frame on a real OpenGL 3.3 context under Xvfb with Mesa's software
// renderer, over the sheet of objects_workbook.hpp (20 charts, 50 shapes, a slicer) in a 1440 × 900
// window:
//
// - scrolling: a wheel step every frame, up and down over the objects; counter "p95_ms" is the 95th
//   percentile of the time between frames (target <= 16 ms), "cpu_ms" the processor time of the
//   whole process per frame, "main_cpu_ms" that of the frame's own thread (building, tessellating and
//   handing over the frame; the rest is the renderer's worker threads);
// - idle: counter "idle_frames" is the frames drawn in the 2 s after the scrolling stops (target <= 1);
// - "bare_*": the same counters for the sheet without its objects, run just before, for the load;
// - "page50_*": the page layout view at 50 % over 3,000 rows, scrolling (target p95 <= 16 ms);
// - "page50_tab_*": the same with the ribbon over it showing the Header & Footer tab, the first
//   page's header being edited (target p95 <= 16 ms).
// Each also counts, per scrolling frame, what it hands the renderer: "draw_cmds", "vertices" and
// "covered_mpx" (millions of pixels its triangles cover), which the machine's load does not change
// (counted when QUORVEL_DRAW_STATS is set).

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/draw_stats.hpp"
#include "bench/process_time.hpp"
#include "engine/dispatch.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/page_layout/header_footer_edit.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/harness.hpp"
#include "bench/gl_display.hpp"
#include "ui/ui_app.hpp"

#include "bench/objects_workbook.hpp"

extern char** environ;

namespace {

using namespace quorvel;

using bench::process_cpu_ms;

struct Run {
  std::vector<double> gaps_ms;
  double cpu_ms = 0;  // over the scrolling frames
  double main_cpu_ms = 0;
  int idle_frames = 0;
  bench::DrawStats draw;  // over the scrolling frames
  bool measuring = false;
};

class ScrollApp : public ui::platform::App {
 public:
  ScrollApp(std::unique_ptr<ui::UiApp> ui, Run& out, int frames) : ui_(std::move(ui)), out_(out), frames_(frames) {}
  void filter_raw_input(ui::platform::Context& ctx, ui::platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(ui::platform::Context& ctx) override { ui_->frame_logic(ctx); }
  void frame_ui(ui::platform::Context& ctx) override {
    const auto now = std::chrono::steady_clock::now();
    ui_->frame_ui(ctx);
    ++n_;
    if (n_ < 10) {  // fonts and the first layouts
      ctx.request_repaint();
      last_ = now;
      cpu_start_ = process_cpu_ms();
      main_start_ = bench::thread_cpu_ms();
      return;
    }
    if (n_ == 10 + frames_) {
      out_.cpu_ms = process_cpu_ms() - cpu_start_;
      out_.main_cpu_ms = bench::thread_cpu_ms() - main_start_;
    }
    out_.measuring = false;
    if (n_ < 10 + frames_) {
      out_.gaps_ms.push_back(std::chrono::duration<double, std::milli>(now - last_).count());
      last_ = now;
      out_.measuring = true;
      // Down for 40 frames, back up for 40: the objects stay in and near the window.
      const float step = ((n_ - 10) / 40) % 2 == 0 ? -60.0f : 60.0f;
      ctx.push_synthetic({ui::platform::InputEvent::moved({700, 500}), ui::platform::InputEvent::wheel({0, step})});
      ctx.request_repaint();
      return;
    }
    if (!idle_start_) {
      if (n_ < 10 + frames_ + 60) {  // the smooth scroll settles
        ctx.request_repaint_after(20);
        return;
      }
      idle_start_ = now;
      ctx.request_repaint_after(2000);
      return;
    }
    if (const auto idle = now - *idle_start_; idle < std::chrono::milliseconds(1990)) {
      ++out_.idle_frames;
      // A frame's wake-up asks replace the earlier frame's: ask again for the end of the 2 s.
      ctx.request_repaint_after(2000 - std::chrono::duration<double, std::milli>(idle).count());
      return;
    }
    ++out_.idle_frames;  // the frame that ends the 2 s
    ctx.output().close = true;
  }

 private:
  std::unique_ptr<ui::UiApp> ui_;
  Run& out_;
  int frames_ = 0, n_ = 0;
  double cpu_start_ = 0, main_start_ = 0;
  std::chrono::steady_clock::time_point last_;
  std::optional<std::chrono::steady_clock::time_point> idle_start_;
};

enum class ObjectsRun { Bare, Objects, PageLayout, PageLayoutTab };

Run run_objects(ObjectsRun what, std::string& error_text) {
  Run run;
  ui::platform::TextEngine text;
  ui::platform::define_test_families(text);
  ui::platform::WindowOptions options;
  options.inner_size = {1440, 900};
  options.vsync = false;
  ui::platform::Context* shown = nullptr;
  const bool counting = bench::draw_stats_wanted();
  options.frame_shown = [&](std::uint64_t) {
    if (counting && shown && run.measuring) run.draw.add(shown->draw_data());
  };
  const auto error = ui::platform::run_native(
      options, text, [&](ui::platform::Context& ctx) -> core::Result<std::unique_ptr<ui::platform::App>, std::string> {
        shown = &ctx;
        engine::Engine e;
        model::Workbook wb = quorvel::bench::objects_workbook();
        model::Sheet& s = *model::sheet_mut(wb, 0);
        if (what == ObjectsRun::Bare) {
          s.charts = {};
          s.shapes = {};
          s.slicers = {};
        }
        if (what == ObjectsRun::PageLayout || what == ObjectsRun::PageLayoutTab) {
          // Pages at 50 % over 3,000 rows of numbers and texts, the objects on the first pages.
          s.view = model::SheetView::pageLayout;
          s.zoom = 50;
          for (std::uint32_t r = 30; r < 3000; ++r)
            for (std::uint32_t c = 0; c < 12; ++c)
              model::store_set_cell(s.cells, r, c,
                                    model::Cell{c % 3 == 1 ? core::text_value("item " + std::to_string(r))
                                                           : core::Value::number(double(r) * 1.5 + c),
                                                nullptr, 0});
        }
        e.books.push_back(engine::new_open_workbook(std::move(wb), std::nullopt, "Objects"));
        e.active = 0;
        auto app = std::make_unique<ui::UiApp>(std::move(e), ui::HostServices{});
        ui::grid::install_grid_view(*app);
        if (what == ObjectsRun::PageLayoutTab) {
          ui::ribbon::install_ribbon(*app);
          ui::menus::install_menus(*app);
          const engine::OpenWorkbook& book = *app->engine.active_book();
          (void)ui::page_layout::start_header_footer_edit(*app, 0, *book.model->sheets[0], 0, 0, 1, false);
        }
        return std::unique_ptr<ui::platform::App>(std::make_unique<ScrollApp>(std::move(app), run, 200));
      });
  if (error) error_text = *error;
  std::sort(run.gaps_ms.begin(), run.gaps_ms.end());
  return run;
}

void BM_ObjectsScrollGl(benchmark::State& state) {
  std::optional<quorvel::ui::test_support::Xvfb> x;
  if (!quorvel::bench::start_gl_display(state, x)) return;
  for (auto _ : state) {
    // The same sheet without its objects first: what the machine gives the plain frame now.
    for (const ObjectsRun what : {ObjectsRun::Bare, ObjectsRun::Objects, ObjectsRun::PageLayout, ObjectsRun::PageLayoutTab}) {
      std::string error;
      const Run run = run_objects(what, error);
      if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
      }
      const std::string k = what == ObjectsRun::Bare            ? "bare_"
                            : what == ObjectsRun::PageLayout    ? "page50_"
                            : what == ObjectsRun::PageLayoutTab ? "page50_tab_"
                                                                : "";
      state.counters[k + "p95_ms"] = run.gaps_ms.empty() ? 0 : run.gaps_ms[run.gaps_ms.size() * 95 / 100];
      state.counters[k + "median_ms"] = run.gaps_ms.empty() ? 0 : run.gaps_ms[run.gaps_ms.size() / 2];
      state.counters[k + "idle_frames"] = run.idle_frames;
      state.counters[k + "cpu_ms"] = run.gaps_ms.empty() ? 0 : run.cpu_ms / double(run.gaps_ms.size());
      state.counters[k + "main_cpu_ms"] = run.gaps_ms.empty() ? 0 : run.main_cpu_ms / double(run.gaps_ms.size());
      state.counters[k + "draw_cmds"] = run.draw.per_frame(run.draw.commands);
      state.counters[k + "vertices"] = run.draw.per_frame(run.draw.vertices);
      state.counters[k + "covered_mpx"] = run.draw.per_frame(run.draw.covered_px) / 1e6;
    }
  }
}
BENCHMARK(BM_ObjectsScrollGl)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
