// The program's frame on a real OpenGL 3.3 context under Xvfb (started here on a display it picks
// itself) with Mesa's software renderer: a workbook written by openpyxl, screenshots in the light and
// the dark theme, pixel probes on headers, frozen panes, freeze lines and cell fills. The pictures are
// kept as grid_light.png and grid_dark.png in the build folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

// The program on the fixture, with a screenshot taken once the frames have settled.
Shot run_program(bool dark) {
  Shot shot;
  const auto error = test_support::run_program_window(test_support::test_window(), [&] {
    auto ui = test_support::blank_program(dark);
    install_grid_view(*ui);
    open_workbook_file(*ui, std::filesystem::absolute("tests/fixtures/grid_fixture.xlsx").string());
    return std::make_unique<test_support::ProgramApp>(std::move(ui), test_support::screenshot_in_frame(8, shot_taker(shot)));
  });
  EXPECT_FALSE(error.has_value()) << *error;
  return shot;
}

TEST(GlGrid, ProgramScreenshotsInLightAndDark) {
  const test_support::GlDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  for (const bool dark : {false, true}) {
    const Shot shot = run_program(dark);
    const platform::ScreenshotImage& img = shot.image;
    ASSERT_EQ(img.rgba.size(), std::size_t(img.width) * img.height * 4) << dark;
    ASSERT_TRUE(shot.layout) << dark;
    test_support::keep_png(img, "QUORVEL_GRID_PNG", dark ? "grid_dark.png" : "grid_light.png");

    const auto at = [&](float fx, float fy) { return test_support::pixel_at(img, fx, fy); };
    const auto near = [](Px p, Color c, int tol = 12) { return test_support::near(p, c, tol); };
    const GridLayout& g = *shot.layout;
    const Rect C = g.cells;
    // Column header band between two separators, row header band, in the theme's header colour.
    const Color header = dark ? Color::rgb(0x30, 0x30, 0x30) : Color::rgb(0xF8, 0xF8, 0xF8);
    const float col_d = g.column_x(3) + 4;
    EXPECT_TRUE(near(at(col_d, C.min.y - g.col_header_height + 2), header)) << dark;
    EXPECT_TRUE(near(at(C.min.x - g.row_header_width + 2, g.row_y(12) + 3), header)) << dark;
    // The freeze lines: grey across the cells at the frozen edges.
    const float fy = C.min.y + g.frozen_height, fx = C.min.x + g.frozen_width;
    // A 1-pixel line on a whole-pixel edge covers two pixel rows half each: the darker one is grey.
    const auto darker = [](Px a, Px b) { return a.r < b.r ? a : b; };
    const Px on_h = darker(at(g.column_x(4) + 20, fy - 0.5f), at(g.column_x(4) + 20, fy + 0.5f));
    EXPECT_TRUE(near(on_h, Color::rgb(0x96, 0x96, 0x96), 40)) << on_h.r << " " << dark;
    const Px on_v = darker(at(fx - 0.5f, g.row_y(15) + 5), at(fx + 0.5f, g.row_y(15) + 5));
    EXPECT_TRUE(near(on_v, Color::rgb(0x96, 0x96, 0x96), 40)) << on_v.r << " " << dark;
    // Cells stay white in both themes; E5's solid fill is orange edge to edge.
    EXPECT_TRUE(near(at(g.column_x(6) + 10, g.row_y(16) + 8), Color::rgb(255, 255, 255), 3)) << dark;
    const Rect e5 = g.cell_rect(4, 4);
    EXPECT_TRUE(near(at(e5.max.x - 2, e5.min.y + 2), Color::rgb(0xFF, 0xC0, 0x00), 6)) << dark;
    // The merged B5:C6 hides its inner gridline.
    const Rect b5 = g.cell_rect(4, 1);
    EXPECT_TRUE(near(at(b5.max.x, b5.min.y + 3), Color::rgb(255, 255, 255), 3)) << dark;
    // The data bar on E9:E18 at its longest row.
    const Rect e18 = g.cell_rect(17, 4);
    EXPECT_TRUE(near(at(e18.min.x + 3, e18.min.y + 5), Color::rgb(0x63, 0x8E, 0xC6), 10)) << dark;
  }
}

}  // namespace
}  // namespace quorvel::ui::grid
