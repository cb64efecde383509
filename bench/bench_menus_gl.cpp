// The program's frame with a menu open, on a real OpenGL 3.3 context under Xvfb with Mesa's software
// renderer, in a 1440 × 900 window over a blank sheet:
//
// - the shortcut menu over cells with its "Paste options" sub-menu open: counter "cell_menu_p95_ms",
//   the 95th percentile of the time between frames redrawn back to back (target <= 16 ms);
// - the Fill Color drop-down with its palette open: counter "palette_p95_ms" (target <= 16 ms);
// - the same window with no menu open, "no_menu_p95_ms", for what the menus add on this machine.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/dispatch.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/harness.hpp"
#include "bench/gl_display.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace {

using namespace quorvel;

class MenuGlApp : public ui::platform::App {
 public:
  enum class Menu : std::uint8_t { None, CellMenu, Palette };
  MenuGlApp(std::unique_ptr<ui::UiApp> ui, Menu menu, std::vector<double>& gaps, int frames)
      : ui_(std::move(ui)), palette_(menu == Menu::Palette), cell_menu_(menu == Menu::CellMenu), gaps_(gaps), frames_(frames) {}
  void filter_raw_input(ui::platform::Context& ctx, ui::platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(ui::platform::Context& ctx) override { ui_->frame_logic(ctx); }
  void frame_ui(ui::platform::Context& ctx) override {
    const auto now = std::chrono::steady_clock::now();
    ui_->frame_ui(ctx);
    ++n_;
    if (palette_ && n_ >= 5) {
      ui::platform::Response anchor;
      anchor.rect = ui::platform::Rect{{300, 160}, {300, 160}};
      ui::widgets::menu_popup(ctx, ui::platform::Id::fixed("bench.fill"), anchor, n_ == 5,
                              [&](ui::widgets::Area& m) { ui::menus::fill_color_menu(*ui_, m); });
    }
    if (cell_menu_ && n_ == 5) ui::open_context_menu(*ui_, 400, 300);
    if (cell_menu_ && n_ == 8)
      for (const ui::platform::AccessNode& node : ctx.accessibility())
        if (node.label == "Paste options") ctx.push_synthetic({ui::platform::InputEvent::moved(node.rect.center())});
    if (n_ > 20 && n_ <= 20 + frames_) gaps_.push_back(std::chrono::duration<double, std::milli>(now - last_).count());
    last_ = now;
    if (n_ > 20 + frames_) ctx.output().close = true;
    ctx.request_repaint();
  }

 private:
  std::unique_ptr<ui::UiApp> ui_;
  bool palette_, cell_menu_;
  std::vector<double>& gaps_;
  int frames_, n_ = 0;
  std::chrono::steady_clock::time_point last_;
};

double run_menu(MenuGlApp::Menu menu, std::string& error_text) {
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
        ui::menus::install_menus(*app);
        return std::unique_ptr<ui::platform::App>(std::make_unique<MenuGlApp>(std::move(app), menu, gaps, 200));
      });
  if (error) error_text = *error;
  std::sort(gaps.begin(), gaps.end());
  return gaps.empty() ? 0 : gaps[gaps.size() * 95 / 100];
}

void BM_MenusGl(benchmark::State& state) {
  std::optional<quorvel::ui::test_support::Xvfb> x;
  if (!quorvel::bench::start_gl_display(state, x)) return;
  for (auto _ : state) {
    std::string error;
    state.counters["cell_menu_p95_ms"] = run_menu(MenuGlApp::Menu::CellMenu, error);
    if (error.empty()) state.counters["palette_p95_ms"] = run_menu(MenuGlApp::Menu::Palette, error);
    if (error.empty()) state.counters["no_menu_p95_ms"] = run_menu(MenuGlApp::Menu::None, error);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
}
BENCHMARK(BM_MenusGl)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
