// The formula bar on a real OpenGL 3.3 context under an Xvfb of its own (Mesa's software renderer):
// an edit open in the bar on "=SUM(A1,B2" shows its references in their colours and the function
// help below it. The pictures are kept as formula_bar_light.png and formula_bar_dark.png in the
// build folder.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "ui/formula_bar/formula_bar.hpp"
#include "ui/platform/tests/support/screenshot_probe.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/tests/support/program_window.hpp"

namespace quorvel::ui::formula_bar {
namespace {

using platform::Color;
using platform::Rect;
using test_support::Px;

platform::ScreenshotImage run_program(bool dark) {
  platform::ScreenshotImage shot;
  platform::WindowOptions options = test_support::test_window();
  options.inner_size = {900, 420};
  options.min_inner_size = {640, 420};
  const auto bold_font = [](platform::TextEngine& text) {
    const std::string bold[] = {"/usr/share/fonts/truetype/crosextra/Carlito-Bold.ttf", "DejaVu Sans Bold"};
    text.define_family("ui-bold", bold);
  };
  const auto error = test_support::run_program_window(options, [&] {
    auto ui = test_support::blank_program(dark);
    for (const auto& [cell, input] : {std::pair{"A1", "5"}, std::pair{"B2", "7"}})
      (void)engine::run_command_for_ui(ui->engine, "cell.set", Json{{"cell", cell}, {"input", input}});
    install_formula_bar(*ui);
    const auto edit = [](platform::Context&, UiApp& ui, int frame) {
      if (frame == 3) begin_cell_edit(ui, std::string("=SUM(A1,B2"), true);
    };
    const auto take = [&](platform::Context&, const platform::ScreenshotImage& img) { shot = img; };
    return std::make_unique<test_support::ProgramApp>(std::move(ui), test_support::screenshot_in_frame(12, take, edit));
  }, bold_font);
  EXPECT_FALSE(error.has_value()) << *error;
  return shot;
}

TEST(GlFormulaBar, EditorInTheBarWithItsReferenceColoursAndHelp) {
  const test_support::GlDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  for (const bool dark : {false, true}) {
    const platform::ScreenshotImage img = run_program(dark);
    ASSERT_EQ(img.rgba.size(), std::size_t(img.width) * img.height * 4) << dark;
    test_support::keep_png(img, "QUORVEL_FORMULA_BAR_PNG", dark ? "formula_bar_dark.png" : "formula_bar_light.png");

    const auto at = [&](int x, int y) { return test_support::pixel_at(img, float(x), float(y)); };
    using test_support::near;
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
