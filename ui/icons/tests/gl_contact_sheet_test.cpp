// All 121 icons at 16, 24 and 40 px, light and dark, drawn through OpenGL under an Xvfb of our own
// with Mesa's software renderer, compared with a golden image within a pixel tolerance. The picture
// taken is kept as ui_icons_contact_sheet.png in the build folder (QUORVEL_ICONS_PNG) to look at.
// A missing golden is written in its place and the test fails, so a person looks at it first.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ui/icons/icons.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/png_encode.hpp"
#include "ui/theme/theme.hpp"

namespace quorvel::ui::icons {
namespace {

using namespace platform;

constexpr float SIZES[] = {16, 24, 40};
constexpr int COLUMNS = 11, MARGIN = 8, GAP = 8;
constexpr float pitch(float size) { return size + 6; }
constexpr int sheet_width() {
  float w = 2 * MARGIN;
  for (float s : SIZES) w += COLUMNS * pitch(s);
  return int(w) + 2 * GAP;
}
constexpr int theme_height() { return int(COLUMNS * pitch(40)) + MARGIN; }
constexpr int WIDTH = sheet_width(), HEIGHT = 2 * theme_height() + MARGIN;

class Sheet : public App {
 public:
  explicit Sheet(ScreenshotImage& out) : out_(out) {}
  void frame_ui(Context& ctx) override {
    ++frames_;
    Painter p = ctx.painter();
    for (int t = 0; t < 2; ++t) {
      const theme::ThemeColors& c = theme::colors_for(t == 1);
      const float top = float(MARGIN + t * theme_height());
      p.rect_filled({{0, top - MARGIN}, {float(WIDTH), top + float(theme_height())}}, c.window_bg);
      float left = MARGIN;
      for (float size : SIZES) {
        const float step = pitch(size);
        for (std::size_t i = 0; i < ICON_COUNT; ++i) {
          const float x = left + float(i % COLUMNS) * step, y = top + float(i / COLUMNS) * step;
          paint_icon(p, Rect::from_size({x + 3, y + 3}, {size, size}), IconKind(i), c.text);
        }
        left += COLUMNS * step + GAP;
      }
    }
    for (const auto& e : ctx.input().events()) {
      if (const ScreenshotImage* img = ctx.input().screenshot(e)) {
        out_ = *img;
        ctx.output().close = true;
      }
    }
    if (frames_ == 3) ctx.output().screenshots.push_back(7);
    if (frames_ > 200) ctx.output().close = true;
    ctx.request_repaint();
  }

 private:
  ScreenshotImage& out_;
  int frames_ = 0;
};

bool read_png(const std::string& path, std::vector<std::uint8_t>& rgba, int& w, int& h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  rgba.resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
  w = int(image.width);
  h = int(image.height);
  png_image_free(&image);
  return ok;
}

TEST(GlIcons, ContactSheetMatchesTheGoldenImage) {
  const test_support::GlDisplay display("1280x1100x24");
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";

  TextEngine text;
  // The icons' letters in one fixed font, whatever the machine's cell fonts are.
  const std::string dejavu[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
  const std::string dejavu_bold[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
  const std::string dejavu_italic[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf"};
  text.define_family("cell", dejavu);
  text.define_family("cell-bold", dejavu_bold);
  text.define_family("cell-italic", dejavu_italic);
  WindowOptions options;
  options.inner_size = {float(WIDTH), float(HEIGHT)};
  options.min_inner_size = {100, 100};
  options.vsync = false;
  ScreenshotImage shot;
  const auto error = run_native(options, text, [&](Context&) -> core::Result<std::unique_ptr<App>, std::string> {
    return std::unique_ptr<App>(std::make_unique<Sheet>(shot));
  });
  ASSERT_FALSE(error.has_value()) << *error;
  ASSERT_EQ(shot.width, WIDTH);
  ASSERT_EQ(shot.height, HEIGHT);
  std::string perr;
  const char* keep = std::getenv("QUORVEL_ICONS_PNG");
  EXPECT_TRUE(write_png_file(keep ? keep : "/tmp/ui_icons_contact_sheet.png", shot.rgba.data(), shot.width, shot.height, perr)) << perr;

  const std::string golden = "tests/golden/icon_contact_sheet.png";
  std::vector<std::uint8_t> want;
  int gw = 0, gh = 0;
  if (!read_png(golden, want, gw, gh) || std::getenv("QUORVEL_UPDATE_GOLDEN")) {
    std::filesystem::create_directories("tests/golden");
    ASSERT_TRUE(write_png_file(golden, shot.rgba.data(), shot.width, shot.height, perr)) << perr;
    FAIL() << "wrote the golden image " << golden << "; look at it before committing it";
  }
  ASSERT_EQ(gw, WIDTH);
  ASSERT_EQ(gh, HEIGHT);
  // Rasterisers differ a little at edges: a pixel counts as different past 48 in a channel, and at
  // most 0.3 % of the pixels may differ.
  std::size_t differing = 0;
  for (std::size_t i = 0; i < want.size(); i += 4) {
    bool diff = false;
    for (int ch = 0; ch < 3; ++ch) diff |= std::abs(int(want[i + ch]) - int(shot.rgba[i + ch])) > 48;
    differing += diff;
  }
  const std::size_t pixels = want.size() / 4;
  EXPECT_LE(differing, pixels * 3 / 1000) << differing << " of " << pixels << " pixels differ";
  // The sheet is not blank: the dark half's icons draw light ink.
  std::size_t ink = 0;
  for (int y = theme_height() + MARGIN; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x) ink += shot.rgba[(std::size_t(y) * WIDTH + x) * 4] > 0xB0;
  EXPECT_GT(ink, 20000u);
}

}  // namespace
}  // namespace quorvel::ui::icons
