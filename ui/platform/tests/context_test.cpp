/*
 * Drives small lambda apps through a Harness, one frame at a time, and checks what a Context
 * carries from one frame to the next and what it drops. Events go in with h.frame, the app reads
 * them and paints or writes outputs, and the test looks at the returned frame or at values the
 * lambda captured. The scheduler shows whether another frame is wanted: due() for one at once,
 * wait_timeout_ms() for one at a later time, with no value when nothing is planned.
 */
#include <gtest/gtest.h>

#include "ui/platform/harness.hpp"
#include "ui/platform/png_encode.hpp"
#include "ui/platform/toolkit.hpp"

#include <cmath>

namespace quorvel::ui::platform {
namespace {

TEST(Context, FrameOutputAndAccessibilityAreFreshEachFrame) {
  int frame = 0;
  LambdaApp app([&](Context& ctx) {
    ++frame;
    // Only the first frame writes anything, so whatever the second frame still held would have
    // been carried over.
    if (frame == 1) {
      ctx.output().title = "Book1 - Ombrisk Dozev";
      ctx.output().cancel_close = ctx.input().close_requested();
      ctx.output().open_urls.push_back("https://example.invalid/");
      ctx.output().screenshots.push_back(1);
      ctx.accessible(Id::fixed("ok"), "button", "OK", false, {{0, 0}, {10, 10}});
      ctx.accessible(Id::fixed("tab"), "tab", "Home", true, {{0, 20}, {10, 30}});
    }
  });
  Harness h(app);
  // The close event is what makes close_requested() true, and through it cancel_close.
  auto f = h.frame({InputEvent::close()});
  EXPECT_EQ(f.output.title, "Book1 - Ombrisk Dozev");
  EXPECT_TRUE(f.output.cancel_close);
  EXPECT_EQ(f.output.screenshots, std::vector<std::uint64_t>{1});
  ASSERT_EQ(f.accessibility.size(), 2u);
  EXPECT_EQ(f.accessibility[1].label, "Home");
  EXPECT_TRUE(f.accessibility[1].selected);
  auto g = h.frame();
  EXPECT_FALSE(g.output.title.has_value());
  EXPECT_TRUE(g.output.open_urls.empty());
  EXPECT_TRUE(g.accessibility.empty());
}

TEST(Context, ScreenshotsComeBackInALaterFrame) {
  std::vector<std::uint64_t> got;
  LambdaApp app([&](Context& ctx) {
    for (const auto& e : ctx.input().events()) {
      if (const ScreenshotImage* img = ctx.input().screenshot(e)) {
        got.push_back(img->id);
        std::string error;
        EXPECT_FALSE(encode_png(img->rgba.data(), img->width, img->height, error).empty()) << error;
      }
    }
  });
  Harness h(app);
  // Id 5, 2 x 2 pixels of 4 bytes each, hence the 16 bytes. The image reaches the app as an event
  // of the next frame.
  h.deliver_screenshot({5, 2, 2, std::vector<std::uint8_t>(16, 200)});
  h.frame();
  EXPECT_EQ(got, std::vector<std::uint64_t>{5});
  std::string error;
  // An image without pixels gives no bytes and fills in the error, where the image above had to
  // give some.
  EXPECT_TRUE(encode_png(nullptr, 0, 0, error).empty());
  EXPECT_EQ(error, "bad image");
}

TEST(Context, SyntheticBatchesJoinOneFrameEachAfterRealEvents) {
  std::vector<std::vector<EventKind>> frames;
  LambdaApp app([&](Context& ctx) {
    std::vector<EventKind> k;
    for (const auto& e : ctx.input().events()) k.push_back(e.kind);
    frames.push_back(k);
  });
  Harness h(app);
  // Both batches are queued before any frame runs. The first must land behind the real text event
  // in frame one, the second must wait for frame two, and frame three finds the queue empty.
  h.ctx().push_synthetic({InputEvent::moved({5, 5})});
  h.ctx().push_synthetic({InputEvent::button_event({5, 5}, PointerButton::Primary, true),
                          InputEvent::button_event({5, 5}, PointerButton::Primary, false)});
  h.frame({InputEvent::text_event("real")});
  EXPECT_TRUE(h.scheduler().due());  // another batch waits
  h.frame();
  h.frame();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0], (std::vector<EventKind>{EventKind::Text, EventKind::PointerMoved}));
  EXPECT_EQ(frames[1], (std::vector<EventKind>{EventKind::PointerButton, EventKind::PointerButton}));
  EXPECT_TRUE(frames[2].empty());
}

TEST(Context, LoadedTexturesDrawAsImages) {
  TextureId tex;
  LambdaApp app([&](Context& ctx) {
    // The id lives outside the lambda, so the pixels are loaded in the first frame only and later
    // frames would draw the same texture.
    if (!tex.valid()) {
      const std::uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
      tex = ctx.load_texture(px, 2, 2);
    }
    ctx.painter().image({{0, 0}, {20, 20}}, tex);
  });
  Harness h(app);
  auto f = h.frame();
  ASSERT_TRUE(tex.valid());
  EXPECT_EQ(h.textures().find(tex)->width, 2);
  // The image is the only thing the app paints, so it is the first shape.
  EXPECT_EQ(f.shapes[0].texture, tex);
}

}  // namespace
}  // namespace quorvel::ui::platform

namespace quorvel::ui::platform {
namespace {

TEST(Context, ScrollIsSmoothedOverFramesWithNothingLost) {
  std::vector<float> shown;
  LambdaApp app([&](Context& ctx) { shown.push_back(ctx.input().smooth_scroll_delta().y); });
  Harness h(app);
  h.frame({InputEvent::wheel({0, -kWheelNotchPoints})});
  int frames = 1;
  // The limit of 100 ends the loop even if the scheduler stays due for good.
  while (h.scheduler().due() && frames < 100) {
    h.frame();
    ++frames;
  }
  EXPECT_GT(frames, 2);
  EXPECT_LT(frames, 30);
  float sum = 0;
  for (float v : shown) sum += v;
  // The parts shown over all the frames add up to the whole notch, while the first frame alone
  // shows less than that.
  EXPECT_FLOAT_EQ(sum, -kWheelNotchPoints);
  EXPECT_LT(std::fabs(shown[0]), kWheelNotchPoints);
}

TEST(Context, TooltipAfterHalfASecondOfHover) {
  LambdaApp app([](Context& ctx) {
    const Response r = ctx.interact({{10, 10}, {60, 30}}, Id::fixed("bold"), SenseClick);
    ctx.tooltip(r, "Bold (Ctrl+B)");
  });
  Harness h(app);
  auto has_tip = [&] {
    // Searches the tooltip layer alone, so the same words painted in another layer would not
    // count.
    const auto layer = h.ctx().shapes().layer_of("tooltip");
    for (const auto& s : h.ctx().shapes().shapes())
      if (s.layer == layer && s.kind == ShapeKind::Text && s.galley->text == "Bold (Ctrl+B)") return true;
    return false;
  };
  h.frame({InputEvent::moved({20, 20})});
  EXPECT_FALSE(has_tip());
  EXPECT_TRUE(h.scheduler().wait_timeout_ms().has_value());  // a repaint comes when it is due
  // 300 ms on is still short of the half second; the next 300 bring the hover to 600 and the tip
  // appears.
  h.frame({}, 300);
  EXPECT_FALSE(has_tip());
  h.frame({}, 300);
  EXPECT_TRUE(has_tip());
  h.frame({InputEvent::moved({200, 200})});
  EXPECT_FALSE(has_tip());
}

}  // namespace
}  // namespace quorvel::ui::platform

namespace quorvel::ui::platform {
namespace {

// A release (the end of a drag, whose command runs late in its frame), a key or typed text is
// followed by a frame that shows what it did, with the pointer still; a frame of nothing asks for none.
TEST(Context, AFrameFollowsEveryReleaseAndKeyWithThePointerStill) {
  LambdaApp app([](Context& ctx) { (void)ctx.interact({{10, 10}, {60, 30}}, Id::fixed("handle"), SenseDrag); });
  Harness h(app);
  // Two frames without input let the repaints of the start run out, so that a frame wanted later
  // can only come from the events under test.
  h.frame();
  h.frame();
  ASSERT_FALSE(h.scheduler().wait_timeout_ms().has_value()) << "an idle window waits";
  const struct {
    const char* what;
    std::vector<InputEvent> events;
  } cases[] = {
      {"a release", {InputEvent::button_event({20, 20}, PointerButton::Primary, false)}},
      {"a key", {InputEvent::key_event(Key::Enter, true)}},
      {"typed text", {InputEvent::text_event("x")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The press lands inside the handle and the next move leaves it, so a drag is under way when
    // the case's event arrives. Only the first case lets the button go; the key and the text come
    // with it held down.
    h.frame({InputEvent::moved({20, 20}), InputEvent::button_event({20, 20}, PointerButton::Primary, true)});
    h.frame({InputEvent::moved({20, 90})});
    h.frame(c.events);
    EXPECT_TRUE(h.scheduler().due());
    h.frame();
    // The frame before this one shows what the event did; after this one no further frame may be
    // planned.
    h.frame();
    EXPECT_FALSE(h.scheduler().wait_timeout_ms().has_value()) << "and then it waits again";
  }
}

}  // namespace
}  // namespace quorvel::ui::platform
