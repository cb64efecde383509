// The program's frame on a real OpenGL 3.3 context under Xvfb with Mesa's software renderer, over the
// sheet of bench_grid (100,000 × 10 cells, a data bar on A:A, 10,000 rows of their own height) in a
// 1440 × 900 window:
//
// - scrolling: a wheel step every frame; counters "z100_p95_ms" and "z10_p95_ms" are the 95th percentile of the time between
//   frames (target <= 33 ms), at 100 % and at 10 % zoom; "z100_cpu_ms" and "z10_cpu_ms" the processor
//   time of the whole process (the renderer's threads included) per scrolling frame, which a loaded
//   machine changes less than the wall time;
// - idle: counters "z100_idle_frames" and "z10_idle_frames" are the frames drawn in the 2 s after the scrolling stops and the
//   smooth scroll has settled (target <= 1).
//
// BM_LanguagesScrollGl draws the whole window (ribbon, formula bar, status bar) with the machine's fonts
// in each of the eleven interface languages over the same sheet: "<code>_p95_ms" of the scrolling
// frames (target <= 16 ms in every language) and "<code>_idle_frames" (target <= 1).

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

#include "bench/process_time.hpp"
#include "engine/dispatch.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/language.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/harness.hpp"
#include "bench/gl_display.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"

extern char** environ;

namespace {

using namespace quorvel;

model::Workbook big_workbook(std::uint16_t zoom) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = *model::sheet_mut(wb, 0);
  s.zoom = zoom;
  const model::SharedFormula f = model::share_formula(model::formula_from_text("=A1*2"));
  for (std::uint32_t r = 0; r < 100'000; ++r) {
    for (std::uint32_t c = 0; c < 10; ++c) {
      model::Cell cell;
      if (c % 3 == 1) cell.value = core::text_value("text " + std::to_string(r));
      else cell.value = core::Value::number(double(r) * 1.5 + c);
      if ((r * 10 + c) % 10 == 7) cell.formula = f;
      model::set_cell(s, r, c, std::move(cell));
    }
  }
  auto& rows = s.rows.edit();
  for (std::uint32_t r = 0; r < 100'000; r += 10) {
    model::LineInfo line;
    line.size = 18 + float(r % 7);
    rows[r] = line;
  }
  model::CondFormat bar;
  bar.ranges = {core::RangeRef{{0, 0}, {model::ROW_LINE_COUNT - 1, 0}}};
  bar.rule = model::CfDataBar{};
  s.cond_formats.push_back(bar);
  return wb;
}

using bench::process_cpu_ms;

struct Run {
  std::vector<double> gaps_ms;
  double cpu_ms = 0;  // over the scrolling frames
  int idle_frames = 0;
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
      return;
    }
    if (n_ == 10 + frames_) out_.cpu_ms = process_cpu_ms() - cpu_start_;
    if (n_ < 10 + frames_) {
      out_.gaps_ms.push_back(std::chrono::duration<double, std::milli>(now - last_).count());
      last_ = now;
      ctx.push_synthetic({ui::platform::InputEvent::moved({700, 500}), ui::platform::InputEvent::wheel({0, -120})});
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
  double cpu_start_ = 0;
  std::chrono::steady_clock::time_point last_;
  std::optional<std::chrono::steady_clock::time_point> idle_start_;
};

// The whole window in one language, with the fonts the program installs for it.
Run run_language(ui::Language language, std::string& error_text) {
  Run run;
  ui::platform::TextEngine text;
  ui::platform::define_test_families(text);
  ui::platform::WindowOptions options;
  options.inner_size = {1440, 900};
  options.vsync = false;
  const auto error = ui::platform::run_native(
      options, text, [&](ui::platform::Context& ctx) -> core::Result<std::unique_ptr<ui::platform::App>, std::string> {
        engine::Engine e;
        e.books.push_back(engine::new_open_workbook(big_workbook(100), std::nullopt, "Big"));
        e.active = 0;
        auto app = std::make_unique<ui::UiApp>(std::move(e), ui::HostServices{});
        app->ui_state.language = language;
        app->install_fonts = [](ui::platform::Context& c, ui::Language l, const std::vector<std::string>& fonts) {
          ui::theme::install_font_definitions(c, ui::theme::build_fonts(l, fonts));
        };
        app->install_fonts(ctx, language, {});
        ui::theme::apply_visuals(ctx, false);
        ui::grid::install_grid_view(*app);
        ui::ribbon::install_ribbon(*app);
        ui::menus::install_menus(*app);
        return std::unique_ptr<ui::platform::App>(std::make_unique<ScrollApp>(std::move(app), run, 200));
      });
  if (error) error_text = *error;
  std::sort(run.gaps_ms.begin(), run.gaps_ms.end());
  return run;
}

Run run_zoom(std::uint16_t zoom, std::string& error_text) {
  Run run;
  ui::platform::TextEngine text;
  ui::platform::define_test_families(text);
  ui::platform::WindowOptions options;
  options.inner_size = {1440, 900};
  options.vsync = false;
  const auto error = ui::platform::run_native(
      options, text, [&](ui::platform::Context&) -> core::Result<std::unique_ptr<ui::platform::App>, std::string> {
        engine::Engine e;
        e.books.push_back(engine::new_open_workbook(big_workbook(zoom), std::nullopt, "Big"));
        e.active = 0;
        auto app = std::make_unique<ui::UiApp>(std::move(e), ui::HostServices{});
        ui::grid::install_grid_view(*app);
        return std::unique_ptr<ui::platform::App>(std::make_unique<ScrollApp>(std::move(app), run, 200));
      });
  if (error) error_text = *error;
  std::sort(run.gaps_ms.begin(), run.gaps_ms.end());
  return run;
}

// Both zooms in one X server (the GL library keeps its connection to the server for the process).
void BM_GridScrollGl(benchmark::State& state) {
  std::optional<quorvel::ui::test_support::Xvfb> x;
  if (!quorvel::bench::start_gl_display(state, x)) return;
  for (auto _ : state) {
    for (const std::uint16_t zoom : {std::uint16_t(100), std::uint16_t(10)}) {
      std::string error;
      const Run run = run_zoom(zoom, error);
      if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
      }
      const std::string z = zoom == 100 ? "z100_" : "z10_";
      state.counters[z + "p95_ms"] = run.gaps_ms.empty() ? 0 : run.gaps_ms[run.gaps_ms.size() * 95 / 100];
      state.counters[z + "median_ms"] = run.gaps_ms.empty() ? 0 : run.gaps_ms[run.gaps_ms.size() / 2];
      state.counters[z + "idle_frames"] = run.idle_frames;
      state.counters[z + "cpu_ms"] = run.gaps_ms.empty() ? 0 : run.cpu_ms / double(run.gaps_ms.size());
    }
  }
}
BENCHMARK(BM_GridScrollGl)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LanguagesScrollGl(benchmark::State& state) {
  std::optional<quorvel::ui::test_support::Xvfb> x;
  if (!quorvel::bench::start_gl_display(state, x)) return;
  for (auto _ : state) {
    for (std::size_t i = 0; i < ui::LANGUAGE_COUNT; ++i) {
      const auto language = static_cast<ui::Language>(i);
      std::string error;
      const Run run = run_language(language, error);
      if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
      }
      const std::string code(ui::language_code(language));
      state.counters[code + "_p95_ms"] = run.gaps_ms.empty() ? 0 : run.gaps_ms[run.gaps_ms.size() * 95 / 100];
      state.counters[code + "_idle_frames"] = run.idle_frames;
    }
  }
}
BENCHMARK(BM_LanguagesScrollGl)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
