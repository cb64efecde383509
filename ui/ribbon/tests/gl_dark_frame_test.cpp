// The UI frame in the dark theme with a warning notice, drawn through OpenGL under Xvfb (Mesa's
// software renderer): pixel probes on the ribbon's group area and the notice bar. The picture is
// kept as ui_dark_frame.png in the build folder (QUORVEL_FRAME_PNG).

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/dispatch.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/png_encode.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui {
namespace {

constexpr int W = 1000, H = 700;

class DarkFrame : public UiApp {
 public:
  DarkFrame(engine::Engine e, platform::ScreenshotImage& out) : UiApp(std::move(e), HostServices{}), out_(out) {}
  void frame_ui(platform::Context& ctx) override {
    UiApp::frame_ui(ctx);
    ++frames_;
    for (const auto& e : ctx.input().events()) {
      if (const platform::ScreenshotImage* img = ctx.input().screenshot(e); img && img->id == 91) {
        out_ = *img;
        ctx.output().close = true;
      }
    }
    if (frames_ == 8) ctx.output().screenshots.push_back(91);
    if (frames_ > 300) ctx.output().close = true;
    ctx.request_repaint();
  }

 private:
  platform::ScreenshotImage& out_;
  int frames_ = 0;
};

TEST(GlFrame, DarkRibbonGroupAreaAndWarningNotice) {
  const test_support::GlDisplay display("1280x1024x24");
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";

  platform::TextEngine text;
  platform::WindowOptions options;
  options.inner_size = {float(W), float(H)};
  options.min_inner_size = {100, 100};
  options.vsync = false;
  platform::ScreenshotImage shot;
  const auto error = platform::run_native(options, text, [&](platform::Context& ctx) -> core::Result<std::unique_ptr<platform::App>, std::string> {
    engine::Engine e;
    engine::open_blank_book(e);
    auto app = std::make_unique<DarkFrame>(std::move(e), shot);
    app->ui_state.dark = true;
    app->ui_state.system_theme = false;
    app->notice = Notice{"Macros preserved (not executed)", Notice::Kind::Warning, std::nullopt};
    app->install_fonts = [](platform::Context& c, Language language, const std::vector<std::string>& fonts) {
      theme::install_font_definitions(c, theme::build_fonts(language, fonts));
    };
    app->install_fonts(ctx, Language::English, {});
    theme::apply_visuals(ctx, true);
    return std::unique_ptr<platform::App>(std::move(app));
  });
  ASSERT_FALSE(error.has_value()) << *error;
  ASSERT_EQ(shot.width, W);
  ASSERT_EQ(shot.height, H);
  std::string perr;
  const char* keep = std::getenv("QUORVEL_FRAME_PNG");
  EXPECT_TRUE(platform::write_png_file(keep ? keep : "/tmp/ui_dark_frame.png", shot.rgba.data(), W, H, perr)) << perr;

  auto at = [&](int px, int py) {
    const std::uint8_t* p = shot.rgba.data() + (std::size_t(py) * W + std::size_t(px)) * 4;
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
  };
  // Title bar 0-38, ribbon 38-164 (tab row 38-70, group area 70-158 inset 10 left and right), notice
  // bar 164-196.
  EXPECT_EQ(at(620, 20), 0x292929u);   // chrome (the title is painted on the centre)
  EXPECT_EQ(at(500, 110), 0x333333u);  // group area
  EXPECT_EQ(at(500, 70), 0x404040u);   // its outline, inside its top edge
  EXPECT_EQ(at(10, 110), 0x404040u);   // and its left edge
  EXPECT_EQ(at(5, 110), 0x292929u);    // the panel's margin
  EXPECT_EQ(at(700, 180), 0x4A3F1Eu);  // notice bar, warning kind
  EXPECT_EQ(at(700, 164), 0x7A6730u);  // its border, inside the bar
  EXPECT_EQ(at(700, 195), 0x7A6730u);
  EXPECT_EQ(at(500, 300), 0xFFFFFFu);  // the sheet stays white
}

}  // namespace
}  // namespace quorvel::ui
