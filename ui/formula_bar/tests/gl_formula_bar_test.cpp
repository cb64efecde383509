// The formula bar on a real OpenGL 3.3 context under an Xvfb of its own (Mesa's software renderer):
// an edit open in the bar on "=SUM(A1,B2" shows its references in their colours and the function
// help below it. The pictures are kept as formula_bar_light.png and formula_bar_dark.png in the
// build folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/dispatch.hpp"
#include "ui/formula_bar/formula_bar.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/harness.hpp"
#include "ui/platform/png_encode.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::formula_bar {
namespace {

using platform::Color;
using platform::Rect;

class ShotApp : public platform::App {
 public:
  ShotApp(std::unique_ptr<UiApp> ui, platform::ScreenshotImage& out) : ui_(std::move(ui)), out_(out) {}
  void filter_raw_input(platform::Context& ctx, platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(platform::Context& ctx) override { ui_->frame_logic(ctx); }
  void frame_ui(platform::Context& ctx) override {
    ui_->frame_ui(ctx);
    ++frames_;
    if (frames_ == 3) begin_cell_edit(*ui_, std::string("=SUM(A1,B2"), true);
    for (const auto& e : ctx.input().events())
      if (const platform::ScreenshotImage* img = ctx.input().screenshot(e); img && e.screenshot_id == 77) {
        out_ = *img;
        ctx.output().close = true;
      }
    if (frames_ == 12) ctx.output().screenshots.push_back(77);
    if (frames_ > 300) ctx.output().close = true;  // never hang
    ctx.request_repaint();
  }

 private:
  std::unique_ptr<UiApp> ui_;
  platform::ScreenshotImage& out_;
  int frames_ = 0;
};

platform::ScreenshotImage run_program(bool dark) {
  platform::ScreenshotImage shot;
  platform::TextEngine text;
  platform::define_test_families(text);
  const std::string bold[] = {"/usr/share/fonts/truetype/crosextra/Carlito-Bold.ttf", "DejaVu Sans Bold"};
  text.define_family("ui-bold", bold);
  platform::WindowOptions options;
  options.inner_size = {900, 420};
  options.min_inner_size = {640, 420};
  options.vsync = false;
  const auto error = platform::run_native(options, text, [&](platform::Context&) -> core::Result<std::unique_ptr<platform::App>, std::string> {
    engine::Engine e;
    engine::open_blank_book(e);
    for (const auto& [cell, input] : {std::pair{"A1", "5"}, std::pair{"B2", "7"}})
      (void)engine::run_command_for_ui(e, "cell.set", Json{{"cell", cell}, {"input", input}});
    auto ui = std::make_unique<UiApp>(std::move(e), HostServices{});
    ui->ui_state.dark = dark;
    ui->ui_state.system_theme = false;
    install_formula_bar(*ui);
    return std::unique_ptr<platform::App>(std::make_unique<ShotApp>(std::move(ui), shot));
  });
  EXPECT_FALSE(error.has_value()) << *error;
  return shot;
}

struct Px {
  int r, g, b;
};

TEST(GlFormulaBar, EditorInTheBarWithItsReferenceColoursAndHelp) {
  test_support::keep_system_libraries_loaded();
  test_support::Xvfb x("1280x800x24");
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", x.display().c_str(), 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  for (const bool dark : {false, true}) {
    const platform::ScreenshotImage img = run_program(dark);
    ASSERT_EQ(img.rgba.size(), std::size_t(img.width) * img.height * 4) << dark;
    const char* dir = std::getenv("QUORVEL_FORMULA_BAR_PNG");
    const std::string path = std::string(dir ? dir : "/tmp") + (dark ? "/formula_bar_dark.png" : "/formula_bar_light.png");
    std::string err;
    EXPECT_TRUE(platform::write_png_file(path, img.rgba.data(), img.width, img.height, err)) << err;

    const auto at = [&](int x, int y) {
      const std::uint8_t* p = img.rgba.data() + (std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 4;
      return Px{p[0], p[1], p[2]};
    };
    const auto near = [](Px p, Color c, int tol) {
      return std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol && std::abs(p.b - c.b) <= tol;
    };
    // Pixels of a colour in a rectangle of the screenshot.
    const auto count = [&](Rect r, Color c, int tol) {
      int n = 0;
      for (int y = int(r.min.y); y < int(r.max.y); ++y)
        for (int x = int(r.min.x); x < int(r.max.x); ++x) n += near(at(x, y), c, tol);
      return n;
    };
    const float top = 38 + 126;  // below the title bar and the ribbon
    const Color chrome = dark ? Color::rgb(0x29, 0x29, 0x29) : Color::rgb(0xF3, 0xF3, 0xF3);
    const Color input = dark ? Color::rgb(0x1F, 0x1F, 0x1F) : Color::rgb(0xFF, 0xFF, 0xFF);
    EXPECT_TRUE(near(at(3, int(top) + 1), chrome, 3)) << dark;
    EXPECT_TRUE(near(at(3, int(top) + 28), chrome, 3)) << dark;
    EXPECT_TRUE(near(at(12, int(top) + 21), input, 3)) << dark;  // inside the name box
    // The content box starts after the name box and the three buttons; the references of the edit
    // show in the first two palette colours there.
    const Rect content{{8 + 118 + 4 + 4 + 22 + 4 + 22 + 4 + 26 + 4 + 4, top + 3}, {900 - 8 - 24, top + 27}};
    // Thin glyphs blend with the box, so a pixel counts by its hue: blue well above red, red well above
    // green and blue.
    const auto hued = [&](Rect r, bool blue) {
      int n = 0;
      for (int y = int(r.min.y); y < int(r.max.y); ++y)
        for (int x = int(r.min.x); x < int(r.max.x); ++x) {
          const Px p = at(x, y);
          n += blue ? p.b - p.r > 70 && p.b - p.g > 30 : p.r - p.g > 70 && p.r - p.b > 70;
        }
      return n;
    };
    EXPECT_GT(hued(content, true), 4) << dark;   // A1 in #2E6FD8
    EXPECT_GT(hued(content, false), 4) << dark;  // B2 in #D03C3C
    // The function help pop-up under the bar: its window colour below the editor.
    const Color window = dark ? Color::rgb(0x30, 0x30, 0x30) : Color::rgb(0xFF, 0xFF, 0xFF);
    const Rect below{{content.min.x, top + 32}, {content.min.x + 200, top + 60}};
    EXPECT_GT(count(below, window, 8), 500) << dark;
  }
}

}  // namespace
}  // namespace quorvel::ui::formula_bar
