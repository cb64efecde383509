// The painter on a real OpenGL 3.3 context: Xvfb (started here, on a display it picks itself),
// Mesa's software renderer, one screenshot with pixel probes, kept as a PNG to look at.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/harness.hpp"
#include "ui/platform/png_encode.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"

extern char** environ;

namespace quorvel::ui::platform {
namespace {

std::vector<Vec2> star(Vec2 c, float outer, float inner) {
  std::vector<Vec2> pts;
  for (int i = 0; i < 10; ++i) {
    const float r = i % 2 ? inner : outer;
    const float a = -std::numbers::pi_v<float> / 2 + float(i) * std::numbers::pi_v<float> / 5;
    pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return pts;
}

const Color kWhite = Color::rgb(255, 255, 255);
const Color kBlack = Color::rgb(0, 0, 0);

struct Results {
  Rect rotated, math, cjk, notdef;
  ScreenshotImage shot;
};

class Fixture : public App {
 public:
  explicit Fixture(Results& r) : out(r) {}
  void frame_ui(Context& ctx) override {
    ++frames;
    const FamilyId sans = *ctx.text().family("sans");
    Painter p = ctx.painter();
    p.rect_filled(ctx.screen_rect(), kWhite);
    p.rect_stroke({{10, 10}, {20, 20}}, Stroke{1, Color::rgb(255, 0, 0), StrokeAlign::Inside});
    p.line({10, 40.5f}, {50, 40.5f}, Stroke{1, kBlack}, Dash{4, 4, 2});
    p.rect_stroke({{60, 110}, {140, 150}}, Stroke{2, kBlack}, CornerRadii::same(10), Dash{4, 4, 2});
    const auto s = star({100, 50}, 40, 16);
    p.polygon(s, Color::rgb(0, 0, 255));
    out.rotated = p.text({200, 10}, Anchor::LeftTop, "Rotated", sans, 20, kBlack, std::numbers::pi_v<float> / 2);
    out.math = p.text({240, 10}, Anchor::LeftTop, "\xF0\x9D\x90\x80", sans, 32, kBlack);
    out.cjk = p.text({290, 10}, Anchor::LeftTop, "\xE6\xBC\xA2\xE5\xAD\x97", sans, 24, kBlack);
    out.notdef = p.text({360, 10}, Anchor::LeftTop, "\xF4\x8F\xBF\xBD", sans, 24, kBlack);
    if (!image.valid()) {
      const std::uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
      image = ctx.load_texture(px, 2, 2);
    }
    p.image({{10, 160}, {50, 200}}, image);
    p.rect({{160, 160}, {220, 200}}, CornerRadii::same(8), Color::rgb(0, 160, 0));
    p.circle({260, 180}, 18, Color::transparent(), Stroke{3, Color::rgb(160, 0, 160)});

    for (const auto& e : ctx.input().events()) {
      if (const ScreenshotImage* img = ctx.input().screenshot(e)) {
        out.shot = *img;
        ctx.output().close = true;
      }
    }
    if (frames == 3) ctx.output().screenshots.push_back(42);
    if (frames > 200) ctx.output().close = true;  // never hang
    ctx.request_repaint();
  }
  Results& out;
  int frames = 0;
  TextureId image;
};

struct Px {
  int r, g, b;
};

TEST(GlFixture, PixelProbesOnTheScreenshot) {
  const ui::test_support::GlDisplay display("640x480x24");
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";

  TextEngine text;
  define_test_families(text);
  WindowOptions options;
  options.inner_size = {480, 240};
  options.min_inner_size = {100, 100};
  options.vsync = false;
  Results r;
  const auto error = run_native(options, text, [&](Context&) -> core::Result<std::unique_ptr<App>, std::string> {
    return std::unique_ptr<App>(std::make_unique<Fixture>(r));
  });
  ASSERT_FALSE(error.has_value()) << *error;
  const ScreenshotImage& img = r.shot;
  ASSERT_EQ(img.width, 480);
  ASSERT_EQ(img.height, 240);
  ASSERT_EQ(img.rgba.size(), 480u * 240u * 4u);
  const char* png = std::getenv("QUORVEL_GL_PNG");
  std::string perr;
  EXPECT_TRUE(write_png_file(png ? png : "/tmp/ui_platform_gl_fixture.png", img.rgba.data(), img.width, img.height, perr)) << perr;

  auto at = [&](int x, int y) {
    const std::uint8_t* p = img.rgba.data() + (std::size_t(y) * 480 + std::size_t(x)) * 4;
    return Px{p[0], p[1], p[2]};
  };
  auto dark = [&](int x, int y) { const Px p = at(x, y); return p.r < 110 && p.g < 110 && p.b < 110; };
  auto white = [&](int x, int y) { const Px p = at(x, y); return p.r > 235 && p.g > 235 && p.b > 235; };
  auto red = [&](int x, int y) { const Px p = at(x, y); return p.r > 200 && p.g < 60 && p.b < 60; };
  auto count_dark = [&](Rect box) {
    int n = 0;
    for (int y = std::max(0, int(box.min.y)); y < std::min(240, int(box.max.y)); ++y)
      for (int x = std::max(0, int(box.min.x)); x < std::min(480, int(box.max.x)); ++x) n += dark(x, y);
    return n;
  };

  // A 1 px inside outline of [10, 20) covers the pixels 10 to 19 only.
  for (int v : {10, 19}) {
    EXPECT_TRUE(red(v, 15)) << "x " << v;
    EXPECT_TRUE(red(15, v)) << "y " << v;
  }
  for (int v : {9, 20}) {
    EXPECT_TRUE(white(v, 15)) << "x " << v;
    EXPECT_TRUE(white(15, v)) << "y " << v;
  }
  EXPECT_TRUE(white(15, 15));
  // Dash 4, gap 4, offset 2 from x = 10: ink at 10-11, 16-19, 24-27; none at 12-15, 20-23.
  for (int x : {10, 11, 17, 18, 25, 26}) EXPECT_TRUE(dark(x, 40)) << "dash at " << x;
  for (int x : {13, 14, 21, 22}) EXPECT_TRUE(white(x, 40)) << "gap at " << x;
  // The concave star: filled at its centre and in a tip, empty in the notch between two tips.
  auto blue = [&](int x, int y) { const Px p = at(x, y); return p.b > 200 && p.r < 60 && p.g < 60; };
  EXPECT_TRUE(blue(100, 50));
  EXPECT_TRUE(blue(100, 16));
  EXPECT_TRUE(white(118, 26));
  // Text turned by 90 degrees runs downwards, left of its anchor.
  const Vec2 sz = r.rotated.size();
  EXPECT_GT(count_dark({{200 - sz.y, 10}, {200, 10 + sz.x}}), 40);
  EXPECT_LT(count_dark({{201, 10}, {235, 10 + sz.y}}), 5);
  // U+1D400, CJK through fallback, and .notdef all draw ink.
  EXPECT_GT(count_dark(r.math), 30);
  EXPECT_GT(count_dark(r.cjk), 60);
  EXPECT_GT(count_dark(r.notdef), 10);
  // The 2 x 2 texture: red top-left, blue bottom-left.
  EXPECT_TRUE(red(14, 164));
  EXPECT_TRUE(blue(14, 196));
  // A dashed rounded outline has gaps along its straight top edge.
  int ink = 0, gaps = 0;
  for (int x = 75; x < 125; ++x) (dark(x, 110) ? ink : gaps) += 1;
  EXPECT_GT(ink, 15);
  EXPECT_GT(gaps, 15);
}

// The probe tells the options of the window that follows once SDL's video part runs (work may go on
// beside the windows' making from there), once, and leaves that part running for the window.
TEST(GlFixture, ProbeTellsOnceTheWindowSystemRuns) {
  const ui::test_support::GlDisplay display("640x480x24");
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";

  WindowOptions options;
  options.inner_size = {480, 240};
  options.min_inner_size = {100, 100};
  options.vsync = false;
  int calls = 0;
  bool running_when_told = false;
  options.window_system_ready = [&] {
    ++calls;
    running_when_told = window_system_started();
  };
  const std::optional<GlAdapterInfo> info = probe_gl_adapter(&options);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(running_when_told);
  EXPECT_TRUE(window_system_started());

  options.window_system_ready = nullptr;
  TextEngine text;
  define_test_families(text);
  Results r;
  const auto error = run_native(options, text, [&](Context&) -> core::Result<std::unique_ptr<App>, std::string> {
    return std::unique_ptr<App>(std::make_unique<Fixture>(r));
  });
  ASSERT_FALSE(error.has_value()) << *error;
  EXPECT_EQ(r.shot.width, 480);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace quorvel::ui::platform
