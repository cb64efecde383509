// The in-cell editor on a real OpenGL 3.3 context under Xvfb with Mesa's software renderer: an edit
// of "=A1+B2" shows its green frame around the cell, A1 in the first reference colour and B2 in the
// second. The picture is kept as editor_box.png in the build folder.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "ui/grid/cell_editor_box.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/grid/tests/support/grid_shot.hpp"
#include "ui/platform/tests/support/screenshot_probe.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/tests/support/program_window.hpp"

namespace quorvel::ui::grid {
namespace {

using platform::Color;
using platform::Rect;
using test_support::Px;

using Shot = GridShot;

TEST(GlCellEditorBox, FrameAndReferenceColours) {
  const test_support::GlDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";

  Shot shot;
  const auto error = test_support::run_program_window(test_support::test_window(), [&] {
    auto ui = test_support::blank_program();
    install_grid_view(*ui);
    (void)run_ui_command(*ui, "selection.set", Json{{"cell", "C3"}});
    begin_cell_edit(*ui, std::string("=A1+B2"));
    return std::make_unique<test_support::ProgramApp>(std::move(ui), test_support::screenshot_in_frame(10, shot_taker(shot)));
  });
  ASSERT_FALSE(error.has_value()) << *error;
  const platform::ScreenshotImage& img = shot.image;
  ASSERT_EQ(img.rgba.size(), std::size_t(img.width) * img.height * 4);
  ASSERT_TRUE(shot.layout);
  test_support::keep_png(img, "QUORVEL_GRID_PNG", "editor_box.png");

  const auto at = [&](int px, int py) { return test_support::pixel_at(img, float(px), float(py)); };
  using test_support::near;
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
