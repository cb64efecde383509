// The in-cell editor on a real OpenGL 3.3 context under Xvfb with Mesa's software renderer: an edit
// of "=A1+B2" shows its green frame around the cell, A1 in the first reference colour and B2 in the
// second. The picture is kept as editor_box.png in the build folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/dispatch.hpp"
#include "ui/grid/cell_editor_box.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/harness.hpp"
#include "ui/platform/png_encode.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid {
namespace {

using platform::Color;
using platform::Rect;

struct Shot {
  platform::ScreenshotImage image;
  std::optional<GridLayout> layout;
};

class ShotApp : public platform::App {
 public:
  ShotApp(std::unique_ptr<UiApp> ui, Shot& out) : ui_(std::move(ui)), out_(out) {}
  void filter_raw_input(platform::Context& ctx, platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(platform::Context& ctx) override { ui_->frame_logic(ctx); }
  void frame_ui(platform::Context& ctx) override {
    ui_->frame_ui(ctx);
    ++frames_;
    for (const auto& e : ctx.input().events())
      if (const platform::ScreenshotImage* img = ctx.input().screenshot(e); img && e.screenshot_id == 4343) {
        out_.image = *img;
        out_.layout = grid_view_state(ctx).frame_layout;
        ctx.output().close = true;
      }
    if (frames_ == 10) ctx.output().screenshots.push_back(4343);
    if (frames_ > 300) ctx.output().close = true;  // never hang
    ctx.request_repaint();
  }

 private:
  std::unique_ptr<UiApp> ui_;
  Shot& out_;
  int frames_ = 0;
};

struct Px {
  int r, g, b;
};

TEST(GlCellEditorBox, FrameAndReferenceColours) {
  test_support::keep_system_libraries_loaded();
  test_support::Xvfb x("1280x800x24");
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", x.display().c_str(), 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);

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
    ui->ui_state.system_theme = false;
    install_grid_view(*ui);
    (void)run_ui_command(*ui, "selection.set", Json{{"cell", "C3"}});
    begin_cell_edit(*ui, std::string("=A1+B2"));
    return std::unique_ptr<platform::App>(std::make_unique<ShotApp>(std::move(ui), shot));
  });
  ASSERT_FALSE(error.has_value()) << *error;
  const platform::ScreenshotImage& img = shot.image;
  ASSERT_EQ(img.rgba.size(), std::size_t(img.width) * img.height * 4);
  ASSERT_TRUE(shot.layout);
  const char* dir = std::getenv("QUORVEL_GRID_PNG");
  std::string err;
  EXPECT_TRUE(platform::write_png_file(std::string(dir ? dir : "/tmp") + "/editor_box.png", img.rgba.data(), img.width,
                                       img.height, err))
      << err;

  const auto at = [&](int px, int py) {
    const std::uint8_t* p = img.rgba.data() + (std::size_t(py) * std::size_t(img.width) + std::size_t(px)) * 4;
    return Px{p[0], p[1], p[2]};
  };
  const auto near = [](Px p, Color c, int tol) {
    return std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol && std::abs(p.b - c.b) <= tol;
  };
  const Rect c3 = shot.layout->cell_rect(2, 2);
  // The frame: 2 px centred on the box grown by 1, so the pixel just left of the cell is green.
  EXPECT_TRUE(near(at(int(c3.min.x) - 1, int(c3.center().y)), EDITOR_FRAME_GREEN, 30));
  EXPECT_TRUE(near(at(int(c3.center().x), int(c3.min.y) - 1), EDITOR_FRAME_GREEN, 30));
  // The text: glyph pixels of both reference colours inside the box, the blue ones left of the red.
  int blue_x = -1, red_x = -1;
  for (int py = int(c3.min.y); py < int(c3.max.y); ++py) {
    for (int px = int(c3.min.x); px < int(c3.min.x) + 200 && px < img.width; ++px) {
      const Px p = at(px, py);
      if (blue_x < 0 && near(p, Color::rgb(0x2E, 0x6F, 0xD8), 40)) blue_x = px;
      if (red_x < 0 && near(p, Color::rgb(0xD0, 0x3C, 0x3C), 40)) red_x = px;
    }
  }
  EXPECT_GE(blue_x, 0);
  EXPECT_GE(red_x, 0);
  EXPECT_LT(blue_x, red_x);
}

}  // namespace
}  // namespace quorvel::ui::grid
