// The program's frame on a real OpenGL 3.3 context under Xvfb (started here on a display it picks
// itself) with Mesa's software renderer: a workbook written by openpyxl, screenshots in the light and
// the dark theme, pixel probes on headers, frozen panes, freeze lines and cell fills. The pictures are
// kept as grid_light.png and grid_dark.png in the build folder.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/dispatch.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/harness.hpp"
#include "ui/platform/png_encode.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/ui_app.hpp"

extern char** environ;

namespace quorvel::ui::grid {
namespace {

using platform::Color;
using platform::Rect;

struct Shot {
  platform::ScreenshotImage image;
  std::optional<GridLayout> layout;
};

// The program's UI object, with a screenshot taken once the frames have settled.
class ShotApp : public platform::App {
 public:
  ShotApp(std::unique_ptr<UiApp> ui, Shot& out) : ui_(std::move(ui)), out_(out) {}
  void filter_raw_input(platform::Context& ctx, platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(platform::Context& ctx) override { ui_->frame_logic(ctx); }
  void frame_ui(platform::Context& ctx) override {
    ui_->frame_ui(ctx);
    ++frames_;
    for (const auto& e : ctx.input().events())
      if (const platform::ScreenshotImage* img = ctx.input().screenshot(e); img && e.screenshot_id == 4242) {
        out_.image = *img;
        out_.layout = grid_view_state(ctx).frame_layout;
        ctx.output().close = true;
      }
    if (frames_ == 8) ctx.output().screenshots.push_back(4242);
    if (frames_ > 300) ctx.output().close = true;  // never hang
    ctx.request_repaint();
  }

 private:
  std::unique_ptr<UiApp> ui_;
  Shot& out_;
  int frames_ = 0;
};

Shot run_program(bool dark) {
  Shot shot;
  platform::TextEngine text;
  platform::define_test_families(text);
  platform::WindowOptions options;
  options.inner_size = {1000, 640};
  options.vsync = false;
  const auto error = run_native(options, text, [&](platform::Context&) -> core::Result<std::unique_ptr<platform::App>, std::string> {
    engine::Engine e;
    engine::open_blank_book(e);
    auto ui = std::make_unique<UiApp>(std::move(e), HostServices{});
    ui->ui_state.dark = dark;
    ui->ui_state.system_theme = false;
    install_grid_view(*ui);
    open_workbook_file(*ui, std::filesystem::absolute("tests/fixtures/grid_fixture.xlsx").string());
    return std::unique_ptr<platform::App>(std::make_unique<ShotApp>(std::move(ui), shot));
  });
  EXPECT_FALSE(error.has_value()) << *error;
  return shot;
}

struct Px {
  int r, g, b;
};

TEST(GlGrid, ProgramScreenshotsInLightAndDark) {
  test_support::keep_system_libraries_loaded();
  test_support::Xvfb x("1280x800x24");
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", x.display().c_str(), 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  for (const bool dark : {false, true}) {
    const Shot shot = run_program(dark);
    const platform::ScreenshotImage& img = shot.image;
    ASSERT_EQ(img.rgba.size(), std::size_t(img.width) * img.height * 4) << dark;
    ASSERT_TRUE(shot.layout) << dark;
    const char* dir = std::getenv("QUORVEL_GRID_PNG");
    const std::string path = std::string(dir ? dir : "/tmp") + (dark ? "/grid_dark.png" : "/grid_light.png");
    std::string err;
    EXPECT_TRUE(platform::write_png_file(path, img.rgba.data(), img.width, img.height, err)) << err;

    // Screen points are pixels here (scale 1).
    const auto at = [&](float fx, float fy) {
      const int px = int(fx), py = int(fy);
      const std::uint8_t* p = img.rgba.data() + (std::size_t(py) * std::size_t(img.width) + std::size_t(px)) * 4;
      return Px{p[0], p[1], p[2]};
    };
    const auto near = [](Px p, Color c, int tol = 12) {
      return std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol && std::abs(p.b - c.b) <= tol;
    };
    const GridLayout& g = *shot.layout;
    const Rect C = g.cells;
    // Column header band between two separators, row header band, in the theme's header colour.
    const Color header = dark ? Color::rgb(0x30, 0x30, 0x30) : Color::rgb(0xF8, 0xF8, 0xF8);
    const float col_d = g.column_x(3) + 4;
    EXPECT_TRUE(near(at(col_d, C.min.y - g.col_header_height + 2), header)) << dark;
    EXPECT_TRUE(near(at(C.min.x - g.row_header_width + 2, g.row_y(12) + 3), header)) << dark;
    // The freeze lines: grey across the cells at the frozen edges.
    const float fy = C.min.y + g.frozen_height, fx = C.min.x + g.frozen_width;
    // A 1-pixel line on a whole-pixel edge covers two pixel rows half each: the darker one is grey.
    const auto darker = [](Px a, Px b) { return a.r < b.r ? a : b; };
    const Px on_h = darker(at(g.column_x(4) + 20, fy - 0.5f), at(g.column_x(4) + 20, fy + 0.5f));
    EXPECT_TRUE(near(on_h, Color::rgb(0x96, 0x96, 0x96), 40)) << on_h.r << " " << dark;
    const Px on_v = darker(at(fx - 0.5f, g.row_y(20) + 5), at(fx + 0.5f, g.row_y(20) + 5));
    EXPECT_TRUE(near(on_v, Color::rgb(0x96, 0x96, 0x96), 40)) << on_v.r << " " << dark;
    // Cells stay white in both themes; E5's solid fill is orange edge to edge.
    EXPECT_TRUE(near(at(g.column_x(6) + 10, g.row_y(22) + 8), Color::rgb(255, 255, 255), 3)) << dark;
    const Rect e5 = g.cell_rect(4, 4);
    EXPECT_TRUE(near(at(e5.max.x - 2, e5.min.y + 2), Color::rgb(0xFF, 0xC0, 0x00), 6)) << dark;
    // The merged B5:C6 hides its inner gridline.
    const Rect b5 = g.cell_rect(4, 1);
    EXPECT_TRUE(near(at(b5.max.x, b5.min.y + 3), Color::rgb(255, 255, 255), 3)) << dark;
    // The data bar on E9:E18 at its longest row.
    const Rect e18 = g.cell_rect(17, 4);
    EXPECT_TRUE(near(at(e18.min.x + 3, e18.min.y + 5), Color::rgb(0x63, 0x8E, 0xC6), 10)) << dark;
  }
}

}  // namespace
}  // namespace quorvel::ui::grid
