// Cell fonts on a real OpenGL 3.3 context under Xvfb with Mesa's software renderer, with the font
// set built from this machine's fonts as the program builds it: one text in Calibri 28 pt plain,
// bold, italic and bold italic (fonts_fixture.xlsx), measured by its ink. Bold strokes weigh more
// than plain ones, italic ones lean, and the in-cell editor over an empty bold cell draws the
// same text as wide and as dark as the bold cell shows it. The pictures are kept as
// cell_fonts_light.png and cell_fonts_dark.png in the build folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/grid/grid_view.hpp"
#include "ui/grid/tests/support/grid_shot.hpp"
#include "ui/platform/tests/support/screenshot_probe.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/tests/support/program_window.hpp"
#include "ui/theme/fonts.hpp"

namespace quorvel::ui::grid::gl_cell_fonts_test {
namespace {

using platform::Rect;
using test_support::Px;

// The text's pixels in a rectangle: near-black and grey (anti-aliased edges), not the green of the
// editor's frame or of the selection.
struct Ink {
  int count = 0;
  double weight = 0;  // the darkness summed over the text's pixels: heavier strokes weigh more
  int x0 = 1 << 30, x1 = -1;
  // How far the left edge of the first letter stands further right at its top than at its bottom
  // (a straight line fitted through it).
  float lean = 0;
};

Ink ink_in(const platform::ScreenshotImage& img, Rect r) {
  Ink ink;
  std::vector<std::pair<int, int>> leftmost;  // row, leftmost ink
  const int y0 = std::max(0, int(r.min.y)), y1 = std::min(img.height, int(r.max.y));
  const int x0 = std::max(0, int(r.min.x)), x1 = std::min(img.width, int(r.max.x));
  for (int y = y0; y < y1; ++y) {
    int left = -1;
    for (int x = x0; x < x1; ++x) {
      const Px p = test_support::pixel_at(img, float(x), float(y));
      const int hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
      if (hi >= 128 || hi - lo > 40) continue;
      ++ink.count;
      ink.weight += 255 - hi;
      ink.x0 = std::min(ink.x0, x);
      ink.x1 = std::max(ink.x1, x);
      if (left < 0) left = x;
    }
    if (left >= 0) leftmost.emplace_back(y, left);
  }
  // Rows whose leftmost ink belongs to the first letter (the descender of a later one starts far
  // to the right), fitted by least squares.
  if (!leftmost.empty()) {
    int first = 1 << 30;
    for (const auto& [y, x] : leftmost) first = std::min(first, x);
    std::erase_if(leftmost, [&](const std::pair<int, int>& e) { return e.second > first + 8; });
    if (leftmost.size() >= 6) {
      double my = 0, mx = 0;
      for (const auto& [y, x] : leftmost) my += y, mx += x;
      my /= double(leftmost.size());
      mx /= double(leftmost.size());
      double sxy = 0, syy = 0;
      for (const auto& [y, x] : leftmost) sxy += (y - my) * (x - mx), syy += (y - my) * (y - my);
      ink.lean = float(-sxy / syy * double(leftmost.back().first - leftmost.front().first));
    }
  }
  return ink;
}

GridShot run_program(bool dark) {
  GridShot shot;
  const auto error = test_support::run_program_window(test_support::test_window(), [&] {
    auto ui = test_support::blank_program(dark);
    ui->install_fonts = [](platform::Context& c, Language language, const std::vector<std::string>& names) {
      theme::install_font_definitions(c, theme::build_fonts(language, names));
    };
    install_grid_view(*ui);
    open_workbook_file(*ui, std::filesystem::absolute("tests/fixtures/fonts_fixture.xlsx").string());
    (void)run_ui_command(*ui, "selection.set", Json{{"cell", "B2"}});
    begin_cell_edit(*ui, std::string("Hamburg Hill"));
    return std::make_unique<test_support::ProgramApp>(std::move(ui), test_support::screenshot_in_frame(10, shot_taker(shot)));
  });
  EXPECT_FALSE(error.has_value()) << *error;
  return shot;
}

TEST(GlCellFonts, BoldAndItalicFacesAndTheEditorInTheCellsFont) {
  const test_support::GlDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  for (const bool dark : {false, true}) {
    const GridShot shot = run_program(dark);
    ASSERT_EQ(shot.image.rgba.size(), std::size_t(shot.image.width) * shot.image.height * 4) << dark;
    ASSERT_TRUE(shot.layout) << dark;
    test_support::keep_png(shot.image, "QUORVEL_GRID_PNG", dark ? "cell_fonts_dark.png" : "cell_fonts_light.png");
    const GridLayout& g = *shot.layout;
    auto cell = [&](std::uint32_t row) { return ink_in(shot.image, g.cell_rect(row, 0).expand(-2)); };
    const Ink plain = cell(0), bold = cell(1), italic = cell(2), bold_italic = cell(3);
    ASSERT_GT(plain.count, 200) << dark;

    // Bold: the same text weighs a good deal more; italic alone does not.
    EXPECT_GT(bold.weight, plain.weight * 1.25) << bold.weight << " vs " << plain.weight << " " << dark;
    EXPECT_GT(bold_italic.weight, italic.weight * 1.25) << bold_italic.weight << " vs " << italic.weight << " " << dark;
    EXPECT_LT(italic.weight, plain.weight * 1.15) << italic.weight << " vs " << plain.weight << " " << dark;
    // Italic: the upright H of the plain text stands straight, the italic one leans right.
    EXPECT_LE(std::abs(plain.lean), 0.75f) << plain.lean << " " << dark;
    EXPECT_LE(std::abs(bold.lean), 0.75f) << bold.lean << " " << dark;
    EXPECT_GE(italic.lean, 1.5f) << italic.lean << " " << dark;
    EXPECT_GE(bold_italic.lean, 1.5f) << bold_italic.lean << " " << dark;

    // The editor over B2 (bold, 28 pt) draws the text as the bold cell A2 does.
    const Rect b2 = g.cell_rect(1, 1);
    const Ink editor = ink_in(shot.image, Rect{{b2.min.x + 3, b2.min.y + 2}, {b2.max.x + 200, b2.max.y - 2}});
    EXPECT_NEAR(editor.x1 - editor.x0, bold.x1 - bold.x0, 4) << dark;
    EXPECT_NEAR(editor.weight, bold.weight, bold.weight * 0.12) << dark;
  }
}

}  // namespace
}  // namespace quorvel::ui::grid::gl_cell_fonts_test
