// Typing a value and Enter into the 100,000 × 10 sheet of bench_grid_gl, on a real OpenGL 3.3
// context under Xvfb with Mesa's software renderer, 1440 × 900: in one frame a digit is typed on the
// grid (its text event opens the cell editor), in the next the entry is committed and the selection
// moves down, as Enter does. Counter "commit_p95_ms" is the 95th percentile of the committing frame
// (the command, the recalculation of the cell's dependents and the redraw, until the next frame
// begins; target <= 33 ms); "commit_median_ms" its median; "command_p95_ms" and "command_max_ms" the
// commit's command alone; "commit_cpu_ms" the processor time of the whole process (the renderer's
// threads included) over a committing frame, on average, which a loaded machine changes less than
// the wall time.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/process_time.hpp"
#include "engine/dispatch.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/harness.hpp"
#include "bench/gl_display.hpp"
#include "ui/ui_app.hpp"

namespace {

using namespace quorvel;

// The sheet of bench_grid_gl: numbers and texts, a formula in every tenth cell (column H, each
// reading A1), rows of their own height every tenth row, a data bar on column A.
model::Workbook big_workbook() {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = *model::sheet_mut(wb, 0);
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
  std::vector<double> commit_ms, command_ms, commit_cpu_ms;
  int committed = 0;
};

class TypingApp : public ui::platform::App {
 public:
  TypingApp(std::unique_ptr<ui::UiApp> ui, Run& out, int entries) : ui_(std::move(ui)), out_(out), entries_(entries) {}
  void filter_raw_input(ui::platform::Context& ctx, ui::platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(ui::platform::Context& ctx) override { ui_->frame_logic(ctx); }
  void frame_ui(ui::platform::Context& ctx) override {
    const auto now = std::chrono::steady_clock::now();
    if (commit_start_) {
      out_.commit_ms.push_back(std::chrono::duration<double, std::milli>(now - *commit_start_).count());
      out_.commit_cpu_ms.push_back(process_cpu_ms() - commit_cpu_start_);
      commit_start_.reset();
    }
    ++n_;
    if (n_ == 5) {
      engine::Json p = engine::Json::object();
      p["cell"] = "C500";  // a cell without dependents among 1,000,000
      (void)engine::run_command_for_ui(ui_->engine, "selection.set", std::move(p));
      ui_->reveal_active_cell = true;
    }
    if (n_ > 10 && n_ % 2 == 1 && ui_->cell_editor) {
      // Enter: the committing frame runs from here to the start of the next one.
      commit_start_ = now;
      commit_cpu_start_ = process_cpu_ms();
      if (ui::commit_cell_edit(*ui_, ui::MoveAfterEntry::Down)) ++out_.committed;
      out_.command_ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - now).count());
    }
    ui_->frame_ui(ctx);
    if (n_ >= 10 && n_ % 2 == 0 && out_.committed < entries_) {
      ctx.push_synthetic({ui::platform::InputEvent::text_event(std::to_string(n_ % 10))});
    }
    if (out_.committed >= entries_ && !commit_start_) {
      ctx.output().close = true;
      return;
    }
    ctx.request_repaint();
  }

 private:
  std::unique_ptr<ui::UiApp> ui_;
  Run& out_;
  int entries_ = 0, n_ = 0;
  double commit_cpu_start_ = 0;
  std::optional<std::chrono::steady_clock::time_point> commit_start_;
};

void BM_TypeAndEnterGl(benchmark::State& state) {
  std::optional<quorvel::ui::test_support::Xvfb> x;
  if (!quorvel::bench::start_gl_display(state, x)) return;
  for (auto _ : state) {
    Run run;
    ui::platform::TextEngine text;
    ui::platform::define_test_families(text);
    ui::platform::WindowOptions options;
    options.inner_size = {1440, 900};
    options.vsync = false;
    const auto error = ui::platform::run_native(
        options, text, [&](ui::platform::Context&) -> core::Result<std::unique_ptr<ui::platform::App>, std::string> {
          engine::Engine e;
          e.books.push_back(engine::new_open_workbook(big_workbook(), std::nullopt, "Big"));
          e.active = 0;
          auto app = std::make_unique<ui::UiApp>(std::move(e), ui::HostServices{});
          ui::grid::install_grid_view(*app);
          return std::unique_ptr<ui::platform::App>(std::make_unique<TypingApp>(std::move(app), run, 100));
        });
    if (error) {
      state.SkipWithError(error->c_str());
      return;
    }
    std::sort(run.commit_ms.begin(), run.commit_ms.end());
    std::sort(run.command_ms.begin(), run.command_ms.end());
    state.counters["command_p95_ms"] = run.command_ms.empty() ? 0 : run.command_ms[run.command_ms.size() * 95 / 100];
    state.counters["command_max_ms"] = run.command_ms.empty() ? 0 : run.command_ms.back();
    state.counters["commit_p95_ms"] = run.commit_ms.empty() ? 0 : run.commit_ms[run.commit_ms.size() * 95 / 100];
    state.counters["commit_median_ms"] = run.commit_ms.empty() ? 0 : run.commit_ms[run.commit_ms.size() / 2];
    state.counters["entries"] = run.committed;
    double cpu = 0;
    for (const double c : run.commit_cpu_ms) cpu += c;
    state.counters["commit_cpu_ms"] = run.commit_cpu_ms.empty() ? 0 : cpu / double(run.commit_cpu_ms.size());
  }
}
BENCHMARK(BM_TypeAndEnterGl)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
