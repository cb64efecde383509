// Zoom gestures: the preset steps, the accumulation of a pinch, the pause that drops it, notches that
// continue from a pending target, the animation's steps and its stop when the zoom changes otherwise.
#include <nlohmann/json.hpp>

#include "ui/grid/zoom_gestures.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/dispatch.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid::zoom_gestures_test {
namespace {

struct ZoomFixture {
  std::unique_ptr<UiApp> app;
  ZoomFixture() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    app->record_commands = true;
  }
  std::uint16_t zoom() const { return app->engine.active_book()->model->sheets[0]->zoom; }
  // One notch of the wheel: ln f / k is 1.
  void notch(bool in, double t) { zoom_gesture(*app, zoom(), std::exp(in ? 1.0f : -1.0f), 1, t); }
  // Frames of the animation until it stops (at most 100).
  int animate(double t, bool on = true) {
    int frames = 0;
    while (frames < 100 && zoom_animation_step(*app, zoom(), t, 1.0f / 60, on).sent) ++frames;
    return frames;
  }
};

TEST(ZoomGestures, PresetSteps) {
  struct Case {
    std::uint16_t from;
    bool in;
    std::uint16_t to;
  };
  const Case cases[] = {{100, true, 120}, {115, true, 140}, {97, true, 100}, {103, false, 100}, {100, false, 85},
                        {400, true, 400}, {10, false, 10},  {5, true, 12},   {9000, false, 340}, {390, true, 400},
                        {11, false, 10},  {99, true, 100},  {101, false, 100}};
  for (const Case& c : cases) EXPECT_EQ(zoom_step(c.from, c.in), c.to) << c.from << (c.in ? " in" : " out");
  EXPECT_EQ(ZOOM_PRESETS.size(), 22u);
}

TEST(ZoomGestures, NotchesAnimateToTheNextPresets) {
  ZoomFixture f;
  f.notch(true, 1.0);
  ASSERT_TRUE(f.app->zoom_gesture);
  EXPECT_EQ(f.app->zoom_gesture->target, 120);
  // A second notch mid-way continues from the target.
  ASSERT_TRUE(zoom_animation_step(*f.app, f.zoom(), 1.0, 1.0f / 60, true).sent);
  EXPECT_GT(f.zoom(), 100);
  EXPECT_LT(f.zoom(), 120);
  f.notch(true, 1.1);
  EXPECT_EQ(f.app->zoom_gesture->target, 140);
  const int frames = f.animate(1.1);
  EXPECT_EQ(f.zoom(), 140);
  EXPECT_GT(frames, 2);
  EXPECT_LT(frames, 40);
  // Every step went through the engine as view.zoom.
  std::size_t zooms = 0;
  for (const auto& [id, params] : f.app->sent_commands) zooms += id == "view.zoom";
  EXPECT_EQ(zooms, std::size_t(frames + 1));
}

TEST(ZoomGestures, PinchAccumulatesAndAPauseDropsIt) {
  ZoomFixture f;
  const float small = std::exp(0.25f);
  zoom_gesture(*f.app, f.zoom(), small, 1, 1.0);
  zoom_gesture(*f.app, f.zoom(), small, 1, 1.1);
  EXPECT_FALSE(f.app->zoom_gesture->pending);
  zoom_gesture(*f.app, f.zoom(), small, 1, 1.2);  // 0.75: past the threshold
  EXPECT_TRUE(f.app->zoom_gesture->pending);
  EXPECT_NEAR(f.app->zoom_gesture->accumulator, -0.25f, 1e-5);
  ZoomFixture g;
  zoom_gesture(*g.app, g.zoom(), small, 1, 1.0);
  zoom_gesture(*g.app, g.zoom(), small, 1, 1.5);
  zoom_gesture(*g.app, g.zoom(), small, 1, 2.5);  // more than 0.75 s later: starts again
  EXPECT_FALSE(g.app->zoom_gesture->pending);
  EXPECT_NEAR(g.app->zoom_gesture->accumulator, 0.25f, 1e-5);
  // The scale k divides the amount.
  ZoomFixture h;
  zoom_gesture(*h.app, h.zoom(), std::exp(1.0f), 2, 1.0);
  EXPECT_FALSE(h.app->zoom_gesture->pending);
}

TEST(ZoomGestures, HugeWheelsStopAtTheEnds) {
  ZoomFixture f;
  zoom_gesture(*f.app, f.zoom(), 1e9f, 1, 1.0);
  EXPECT_EQ(f.app->zoom_gesture->target, 400);
  f.animate(1.0, false);
  EXPECT_EQ(f.zoom(), 400);
  f.app->sent_commands.clear();
  f.notch(true, 3.0);  // from 400 nothing more
  EXPECT_EQ(f.animate(3.0), 0);
  EXPECT_TRUE(f.app->sent_commands.empty());
  zoom_gesture(*f.app, f.zoom(), INFINITY, 1, 5.0);
  zoom_gesture(*f.app, f.zoom(), 0, 1, 5.0);  // ln 0: −inf, not finite
  zoom_gesture(*f.app, f.zoom(), NAN, 1, 5.0);
  EXPECT_EQ(f.animate(5.0), 0);
  zoom_gesture(*f.app, f.zoom(), 1e-30f, 1, 9.0);
  f.animate(9.0, false);
  EXPECT_EQ(f.zoom(), 10);
}

TEST(ZoomGestures, AnimationOffJumpsAndOtherZoomsStopIt) {
  ZoomFixture f;
  f.notch(false, 1.0);
  EXPECT_EQ(f.animate(1.0, false), 1);
  EXPECT_EQ(f.zoom(), 85);
  f.notch(false, 2.0);
  ASSERT_TRUE(zoom_animation_step(*f.app, f.zoom(), 2.0, 1.0f / 60, true).sent);
  // The zoom set by other means mid-way: the animation stops and leaves it alone.
  (void)run_engine_command(*f.app, "view.zoom", engine::Json{{"percent", 150}});
  EXPECT_EQ(f.animate(2.0), 0);
  EXPECT_EQ(f.zoom(), 150);
  EXPECT_FALSE(f.app->zoom_gesture->pending);
}

}  // namespace
}  // namespace quorvel::ui::grid::zoom_gestures_test
