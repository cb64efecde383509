// The drawable of steady size behind the window: how its sides follow the window's, and a window
// resized within a step, past one and back, whose every frame still shows whole at the top left
// (Xvfb and Mesa's software renderer).

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/harness.hpp"
#include "ui/platform/steady_drawable.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"

namespace quorvel::ui::platform {
namespace {

TEST(SteadyDrawable, SidesFollowTheWindowInSteps) {
  constexpr int S = kSteadyStep;
  struct Case {
    int have, want, side;
  } cases[] = {
      {0, 420, 2 * S},          // the first size: rounded up to a step
      {0, 2 * S, 2 * S},        // a whole number of steps is kept as it is
      {0, 0, S},                // a window of no size still has a drawable
      {2 * S, 300, 2 * S},      // smaller, within a step: kept
      {2 * S, S + 1, 2 * S},    // just within the two steps of slack: kept
      {3 * S, S, S},            // two steps or more too large: shrunk to the need
      {2 * S, 2 * S + 1, 3 * S},  // a pixel more than it holds: grown by a step
      {2 * S, 1500, 6 * S},     // much more: rounded up to a step
  };
  for (const Case& c : cases) EXPECT_EQ(steady_side(c.have, c.want), c.side) << c.have << " for " << c.want;
}

// The server's screen as 0xRRGGBB, through a connection of the test's own: what a person sees of
// the window, where a screenshot of the frame reads back the GL buffer the frame was drawn into.
struct ScreenPixels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;
  std::uint32_t at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height ? rgb[std::size_t(y) * std::size_t(width) + std::size_t(x)] : 0xFFFFFFFFu;
  }
};

ScreenPixels read_screen() {
  ScreenPixels out;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return out;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const int w = screen->width_in_pixels, h = screen->height_in_pixels;
  xcb_get_image_reply_t* reply = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, std::uint16_t(w), std::uint16_t(h), ~0u), nullptr);
  if (reply && xcb_get_image_data_length(reply) >= w * h * 4) {
    const std::uint8_t* d = xcb_get_image_data(reply);  // 32 bits a pixel, blue first
    out.width = w;
    out.height = h;
    out.rgb.resize(std::size_t(w) * std::size_t(h));
    for (std::size_t i = 0; i < out.rgb.size(); ++i)
      out.rgb[i] = (std::uint32_t(d[4 * i + 2]) << 16) | (std::uint32_t(d[4 * i + 1]) << 8) | d[4 * i];
  }
  std::free(reply);
  xcb_disconnect(c);
  return out;
}

// White with a red square at the top left and a blue one at the bottom right; the window goes
// through kSizes, and at each size, once it has been shown for a few frames, the screen is read.
class CornerMarks : public App {
 public:
  static constexpr Vec2 kSizes[] = {{420, 220}, {300, 180}, {560, 300}, {180, 120}, {420, 220}};
  static constexpr int kCount = int(sizeof kSizes / sizeof kSizes[0]), kPerSize = 8;
  CornerMarks(std::vector<std::string>& faults, int& looked) : faults_(faults), looked_(looked) {}

  void frame_ui(Context& ctx) override {
    const Rect r = ctx.screen_rect();
    ctx.painter().rect_filled(r, Color::rgb(255, 255, 255));
    ctx.painter().rect_filled({r.min, r.min + Vec2{4, 4}}, Color::rgb(255, 0, 0));
    ctx.painter().rect_filled({r.max - Vec2{4, 4}, r.max}, Color::rgb(0, 0, 255));
    const int step = frames_ / kPerSize, at = frames_ % kPerSize;
    if (step < kCount && at == 0) ctx.output().inner_size = kSizes[step];
    if (step < kCount && at == kPerSize - 1) look(kSizes[step]);
    if (step >= kCount) ctx.output().close = true;
    ++frames_;
    ctx.request_repaint();
  }

 private:
  std::vector<std::string>& faults_;
  int& looked_;
  int frames_ = 0;
  void look(Vec2 size) {
    ++looked_;
    const std::string where = std::to_string(int(size.x)) + " x " + std::to_string(int(size.y)) + ": ";
    const ScreenPixels s = read_screen();
    int x0 = -1, y0 = -1;
    for (int y = 0; y < s.height && x0 < 0; ++y)
      for (int x = 0; x < s.width; ++x)
        if (s.at(x, y) == 0xFF0000u) {
          x0 = x;
          y0 = y;
          break;
        }
    if (x0 < 0) {
      faults_.push_back(where + "no red corner on the screen");
      return;
    }
    const int w = int(size.x), h = int(size.y);
    const struct {
      int x, y;
      std::uint32_t want;
    } probes[] = {{3, 3, 0xFF0000u}, {4, 4, 0xFFFFFFu},         {w - 1, h - 1, 0x0000FFu}, {w - 4, h - 4, 0x0000FFu},
                  {w - 5, h - 5, 0xFFFFFFu}, {w - 1, 0, 0xFFFFFFu}, {0, h - 1, 0xFFFFFFu}, {w / 2, h / 2, 0xFFFFFFu}};
    for (const auto& p : probes)
      if (const std::uint32_t got = s.at(x0 + p.x, y0 + p.y); got != p.want)
        faults_.push_back(where + "at " + std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(got));
  }
};

// Over GLX the frames go to the child of steady size; over EGL (OpenGL ES, where nothing is
// attached) to SDL's own window. Either way what a person sees is the whole frame.
class SteadyDrawableResized : public testing::TestWithParam<bool> {};

TEST_P(SteadyDrawableResized, TheWholeFrameShowsAsTheWindowIsResized) {
  const ui::test_support::GlDisplay display("800x600x24");
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  TextEngine text;
  define_test_families(text);
  WindowOptions options;
  options.inner_size = {420, 220};
  options.min_inner_size = {100, 100};
  options.vsync = false;
  options.gles = GetParam();
  std::vector<std::string> faults;
  int looked = 0;
  const auto error = run_native(options, text, [&](Context&) -> core::Result<std::unique_ptr<App>, std::string> {
    return std::unique_ptr<App>(std::make_unique<CornerMarks>(faults, looked));
  });
  ASSERT_FALSE(error.has_value()) << *error;
  EXPECT_EQ(looked, CornerMarks::kCount);
  for (const std::string& f : faults) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(Apis, SteadyDrawableResized, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Gles" : "Glx"; });


// Once another window that lay over it is gone, the window draws its frame again: without a
// compositor the server keeps nothing of what was under the other window. The window draws white
// and nothing more until the test is done.
class UncoverWatch : public App {
 public:
  UncoverWatch(std::atomic<int>& frames, std::atomic<bool>& done) : frames_(frames), done_(done) {}

  void frame_ui(Context& ctx) override {
    ctx.painter().rect_filled(ctx.screen_rect(), Color::rgb(255, 255, 255));
    ++frames_;
    if (done_) ctx.output().close = true;
    ctx.request_repaint_after(10000);  // the test's own end if nothing else draws a frame
  }

 private:
  std::atomic<int>& frames_;
  std::atomic<bool>& done_;
};

// On a connection of its own: the window's left half covered by one window and its right half by
// another, then the second taken away. The window stays partly covered throughout, so nothing but
// the exposure of its right half tells it to draw.
xcb_window_t cover_window(xcb_connection_t* c, const xcb_screen_t* screen, int x, int y, int w, int h) {
  const xcb_window_t cover = xcb_generate_id(c);
  const std::uint32_t values[] = {screen->black_pixel, 1};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, cover, screen->root, std::int16_t(x), std::int16_t(y), std::uint16_t(w),
                    std::uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(c, cover);
  return cover;
}

void round_trip(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

// Until the window has drawn no frame for a spell (what it was sent is drawn), at most 3 s.
void wait_quiet(const std::atomic<int>& frames) {
  for (int i = 0; i < 20; ++i) {
    const int before = frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    if (frames == before) return;
  }
}

void cover_and_uncover(std::uint32_t& shown, std::atomic<bool>& done, const std::atomic<int>& frames) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  // The pointer far from the window, so that no window's coming or going sends it a crossing event.
  xcb_warp_pointer(c, XCB_NONE, screen->root, 0, 0, 0, 0, std::int16_t(screen->width_in_pixels - 1),
                   std::int16_t(screen->height_in_pixels - 1));
  // The program's window: the root's largest mapped child (there is no window manager).
  int x = -1, y = 0, w = 0, h = 0;
  if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr)) {
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
      xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, kids[i]), nullptr);
      if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE && g->width * g->height > w * h) {
        x = g->x;
        y = g->y;
        w = g->width;
        h = g->height;
      }
      std::free(a);
      std::free(g);
    }
    std::free(tree);
  }
  if (x >= 0 && w > 8) {
    round_trip(c);
    wait_quiet(frames);  // the crossing events drawn
    cover_window(c, screen, x, y, w / 2, h);
    const xcb_window_t right = cover_window(c, screen, x + w / 2, y, w - w / 2, h);
    round_trip(c);
    wait_quiet(frames);
    const int covered = frames;
    xcb_destroy_window(c, right);
    round_trip(c);
    // What a person sees where the cover was, once the window has drawn again (or 3 s on).
    for (int i = 0; i < 60 && frames == covered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    wait_quiet(frames);
    shown = read_screen().at(x + 3 * w / 4, y + h / 2);
    // The pointer into the window: its motion gives the frame that sees the test done.
    done = true;
    xcb_warp_pointer(c, XCB_NONE, screen->root, 0, 0, 0, 0, std::int16_t(x + w / 2), std::int16_t(y + h / 2));
    round_trip(c);
  }
  xcb_disconnect(c);
}

TEST(SteadyDrawable, AnUncoveredWindowDrawsAgain) {
  const ui::test_support::GlDisplay display("800x600x24");
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  TextEngine text;
  define_test_families(text);
  WindowOptions options;
  options.inner_size = {420, 220};
  options.vsync = false;
  std::atomic<int> frames{0};
  std::atomic<bool> done{false};
  std::uint32_t shown = 0;
  int idle_frames = -1;
  std::thread coverer([&] {
    while (frames == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    wait_quiet(frames);  // the window's first frames settle
    // Idle, the window draws nothing (its own swaps wake no frame).
    const int before = frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    idle_frames = frames - before;
    cover_and_uncover(shown, done, frames);
    done = true;
  });
  const auto error = run_native(options, text, [&](Context&) -> core::Result<std::unique_ptr<App>, std::string> {
    return std::unique_ptr<App>(std::make_unique<UncoverWatch>(frames, done));
  });
  coverer.join();
  ASSERT_FALSE(error.has_value()) << *error;
  EXPECT_EQ(idle_frames, 0);
  EXPECT_EQ(shown, 0xFFFFFFu) << "the uncovered half shows what lay over it";
}

}  // namespace
}  // namespace quorvel::ui::platform
