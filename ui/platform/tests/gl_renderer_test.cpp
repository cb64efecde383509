// The renderer's buffers on a real OpenGL 3.3 context (Xvfb and Mesa's software renderer): a frame
// whose draw lists grow every frame, one of them past the 65,536 vertices a 16-bit index reaches.

#include <gtest/gtest.h>

#include <string>

#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/gl_renderer.hpp"
#include "ui/platform/harness.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"

namespace quorvel::ui::platform {
namespace {

TEST(GlRenderer, CapacityGrowsByHalfAgainAtLeast) {
  struct Case {
    std::size_t have, need, floor, want;
  } cases[] = {
      {0, 0, 64, 0},          // nothing asked, nothing made
      {0, 10, 64, 64},        // the first storage is the floor
      {0, 100, 64, 100},      // or what is needed
      {100, 100, 64, 100},    // enough: kept
      {100, 40, 64, 100},     // never shrunk
      {100, 101, 64, 150},    // a little more: half again
      {100, 1000, 64, 1000},  // much more: what is needed
  };
  for (const Case& c : cases) EXPECT_EQ(grown_capacity(c.have, c.need, c.floor), c.want) << c.have << " for " << c.need;
}

// Layer k fills the band y in [10k, 10k + 8) in its own colour, with a number of 1 px cells that grows
// each frame; layer 0 also draws 20,000 cells (80,000 vertices) left of the bands.
class GrowingLists : public App {
 public:
  GrowingLists(ScreenshotImage& shot, GlRendererStats& stats, GlRendererStats& at_shot) : shot_(shot), stats_(stats), at_shot_(at_shot) {}
  static constexpr int kLayers = 6, kFrames = 60;
  static Color colour(int k) { return Color::rgb(std::uint8_t(40 * k), std::uint8_t(255 - 40 * k), std::uint8_t(k % 2 ? 200 : 20)); }
  void frame_ui(Context& ctx) override {
    ++frames_;
    ctx.painter().rect_filled(ctx.screen_rect(), Color::rgb(255, 255, 255));
    for (int k = 0; k < kLayers; ++k) {
      Painter p = ctx.layer_painter("band " + std::to_string(k), Order::Middle);
      const int cells = 20 * std::min(frames_, kFrames);
      for (int i = 0; i < cells; ++i) {
        const float x = 210 + float(i % 200), y = float(10 * k + (i / 200) % 8);
        p.rect_filled({{x, y}, {x + 1, y + 1}}, colour(k));
      }
      if (k == 0)
        for (int i = 0; i < 20'000; ++i) {
          const float x = float(i % 200), y = float(100 + i / 200);
          p.rect_filled({{x, y}, {x + 1, y + 1}}, Color::rgb(0, 0, 255));
        }
    }
    for (const auto& e : ctx.input().events())
      if (const ScreenshotImage* img = ctx.input().screenshot(e)) {
        shot_ = *img;
        at_shot_ = stats_;
        ctx.output().close = true;
      }
    if (frames_ == kFrames) ctx.output().screenshots.push_back(7);
    if (frames_ > kFrames + 100) ctx.output().close = true;  // never hang
    ctx.request_repaint();
  }

 private:
  ScreenshotImage& shot_;
  GlRendererStats& stats_;
  GlRendererStats& at_shot_;
  int frames_ = 0;
};

TEST(GlRenderer, GrowingFramesReuseTheBuffersAndDrawEveryList) {
  const ui::test_support::GlDisplay display("640x480x24");
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  TextEngine text;
  define_test_families(text);
  WindowOptions options;
  options.inner_size = {420, 220};
  options.min_inner_size = {100, 100};
  options.vsync = false;
  GlRendererStats stats, at_shot;
  options.renderer_stats = &stats;
  ScreenshotImage shot;
  const auto error = run_native(options, text, [&](Context&) -> core::Result<std::unique_ptr<App>, std::string> {
    return std::unique_ptr<App>(std::make_unique<GrowingLists>(shot, stats, at_shot));
  });
  ASSERT_FALSE(error.has_value()) << *error;
  ASSERT_EQ(shot.width, 420);
  ASSERT_EQ(shot.height, 220);

  // 60 frames, each larger than the one before: the storage grew a few times, not every frame.
  EXPECT_GE(at_shot.frames, std::uint64_t(GrowingLists::kFrames));
  EXPECT_LE(at_shot.buffer_allocations, 8u);
  EXPECT_GE(at_shot.vertex_capacity, std::size_t(80'000 + 4 * 20 * 60 * GrowingLists::kLayers));

  auto px = [&](int x, int y) {
    const std::uint8_t* p = shot.rgba.data() + (std::size_t(y) * 420 + std::size_t(x)) * 4;
    return Color::rgb(p[0], p[1], p[2]);
  };
  // Every band in its layer's colour at its first and last cell: each list's vertices and indices
  // were found at their own places in the shared buffers.
  for (int k = 0; k < GrowingLists::kLayers; ++k)
    for (const auto [x, y] : {std::pair{210, 10 * k}, std::pair{409, 10 * k + 5}}) {
      const Color want = GrowingLists::colour(k), got = px(x, y);
      EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b) << "band " << k << " at " << x << "," << y;
    }
  // The cells past the first 65,536 vertices of layer 0 are drawn too, and nothing beyond them.
  for (const auto [x, y] : {std::pair{0, 100}, std::pair{199, 199}, std::pair{120, 190}}) {
    const Color got = px(x, y);
    EXPECT_TRUE(got.r == 0 && got.g == 0 && got.b == 255) << x << "," << y;
  }
  const Color below = px(100, 205);
  EXPECT_TRUE(below.r == 255 && below.g == 255 && below.b == 255);
}

// A bar as wide as the frame's number: with draw_screenshot_frames_only, the frames that ask for no
// picture are neither drawn nor shown, and each picture is still that of the frame that asked for it.
class ScreenshotFramesOnly : public App {
 public:
  explicit ScreenshotFramesOnly(std::vector<ScreenshotImage>& shots) : shots_(shots) {}
  void frame_ui(Context& ctx) override {
    ++frames_;
    ctx.painter().rect_filled(ctx.screen_rect(), Color::rgb(255, 255, 255));
    ctx.painter().rect_filled({{0, 0}, {float(frames_), 10}}, Color::rgb(0, 0, 255));
    for (const auto& e : ctx.input().events())
      if (const ScreenshotImage* img = ctx.input().screenshot(e)) shots_.push_back(*img);
    if (frames_ == 20 || frames_ == 45) ctx.output().screenshots.push_back(std::uint64_t(frames_));
    if (shots_.size() == 2 || frames_ > 200) ctx.output().close = true;
    ctx.request_repaint();
  }

 private:
  std::vector<ScreenshotImage>& shots_;
  int frames_ = 0;
};

TEST(GlRenderer, OnlyTheFramesThatTakeAScreenshotAreDrawnWhenAsked) {
  const ui::test_support::GlDisplay display("640x480x24");
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  TextEngine text;
  define_test_families(text);
  for (const bool only : {false, true}) {
    SCOPED_TRACE(only ? "screenshot frames only" : "every frame");
    WindowOptions options;
    options.inner_size = {200, 100};
    options.min_inner_size = {100, 100};
    options.vsync = false;
    options.draw_screenshot_frames_only = only;
    GlRendererStats stats;
    options.renderer_stats = &stats;
    std::uint64_t shown = 0;
    options.frame_shown = [&](std::uint64_t n) { shown = n; };
    std::vector<ScreenshotImage> shots;
    const auto error = run_native(options, text, [&](Context&) -> core::Result<std::unique_ptr<App>, std::string> {
      return std::unique_ptr<App>(std::make_unique<ScreenshotFramesOnly>(shots));
    });
    ASSERT_FALSE(error.has_value()) << *error;
    ASSERT_EQ(shots.size(), 2u);
    // The two pictures alone were drawn and shown; without the option, every frame up to the close.
    EXPECT_EQ(shown, only ? 2u : 46u);
    EXPECT_EQ(stats.frames, only ? 2u : 46u);
    for (const ScreenshotImage& shot : shots) {
      ASSERT_EQ(shot.width, 200);
      const int wide = int(shot.id);  // the bar of the frame that asked
      auto blue = [&](int x) {
        const std::uint8_t* p = shot.rgba.data() + std::size_t(5 * 200 + x) * 4;
        return p[0] == 0 && p[1] == 0 && p[2] == 255;
      };
      EXPECT_TRUE(blue(wide - 1)) << shot.id;
      EXPECT_FALSE(blue(wide + 1)) << shot.id;
    }
  }
}

}  // namespace
}  // namespace quorvel::ui::platform
