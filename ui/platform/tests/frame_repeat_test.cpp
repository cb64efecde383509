/*
 * Checks that FrameRepeat reports a repeat only when a picture equals the one given to it just
 * before. Each step draws a real frame of the scene through the Harness, puts its draw data into a
 * FramePicture and hands that to repeats(), which compares and remembers in one call, so the order
 * of the calls matters.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <functional>
#include <vector>

#include "ui/platform/frame_repeat.hpp"
#include "ui/platform/harness.hpp"

namespace quorvel::ui::platform {
namespace {

// Frames of a small window whose picture the test sets: a few rectangles and a circle.
struct Scene {
  int boxes = 3;
  Color colour = Color::rgb(40, 90, 200);
  float radius = 6;
};

TEST(FrameRepeat, AFrameRepeatsOnlyWhenEverythingItPaintsIsTheSame) {
  Scene scene;
  LambdaApp app([&](Context& ctx) {
    Painter p = ctx.painter();
    for (int i = 0; i < scene.boxes; ++i) p.rect_filled({{10.0f * float(i), 0}, {10.0f * float(i) + 8, 8}}, scene.colour);
    p.circle({40, 40}, scene.radius, Color::rgb(0, 0, 0));
  });
  Harness h(app, {320, 200});
  FrameRepeat repeat;
  FramePicture base;
  base.width = 320;
  base.height = 200;
  base.clear[0] = base.clear[1] = base.clear[2] = base.clear[3] = 1.0f;
  // The picture is taken by value, so base itself never gets draw data and can be used afresh for
  // every step.
  auto next = [&](FramePicture picture) {
    picture.draw_data = h.frame().draw_data;
    return repeat.repeats(picture);
  };

  EXPECT_FALSE(next(base)) << "a first frame has nothing to repeat";
  EXPECT_TRUE(next(base));
  EXPECT_TRUE(next(base)) << "and again";

  struct Case {
    const char* what;
    // A change touches either the scene, and so the draw data, or the fields of the picture beside
    // it.
    std::function<void(Scene&, FramePicture&)> change;
  };
  const std::vector<Case> cases = {
      {"a colour", [](Scene& s, FramePicture&) { s.colour = Color::rgb(200, 40, 40); }},
      {"one box more", [](Scene& s, FramePicture&) { s.boxes = 4; }},
      {"one box fewer", [](Scene& s, FramePicture&) { s.boxes = 2; }},
      {"a circle's size", [](Scene& s, FramePicture&) { s.radius = 6.5f; }},
      {"the drawable's width", [](Scene&, FramePicture& f) { f.width = 321; }},
      {"the frame's place in the drawable", [](Scene&, FramePicture& f) { f.bottom = 7; }},
      {"the clear colour", [](Scene&, FramePicture& f) { f.clear[1] = 0.5f; }},
      {"a texture's pixels", [](Scene&, FramePicture& f) { f.textures_version = 9; }},
  };
  for (const Case& c : cases) {
    // Only the scene needs putting back, as the changed picture is a copy of base.
    const Scene before_scene = scene;
    FramePicture changed = base;
    c.change(scene, changed);
    EXPECT_FALSE(next(changed)) << c.what;
    EXPECT_TRUE(next(changed)) << c.what << ", the frame after";
    scene = before_scene;
    // Going back to base counts as new although it was seen before: only the latest picture is
    // compared, not older ones.
    EXPECT_FALSE(next(base)) << c.what << " undone";
    EXPECT_TRUE(next(base)) << c.what << " undone, the frame after";
  }

  // The next picture equals the last one, so only the forgetting can make it count as new.
  repeat.forget();
  EXPECT_FALSE(next(base)) << "a forgotten picture";
  EXPECT_TRUE(next(base));

  // Nothing drawn at all (no draw data) is a picture of its own: the clear alone.
  FramePicture empty = base;
  // The copy of base has null draw data. It differs from the drawn frame before it, repeats
  // itself, and the drawn frame after it is new again.
  EXPECT_FALSE(repeat.repeats(empty));
  EXPECT_TRUE(repeat.repeats(empty));
  EXPECT_FALSE(next(base));
}

}  // namespace
}  // namespace quorvel::ui::platform
