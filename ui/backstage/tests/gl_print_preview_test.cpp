// The Print page's preview on a real OpenGL 3.3 context under Xvfb (Mesa's software renderer)
// against poppler's picture of the exported PDF page at the same scale: a sheet with borders, a
// fill, a bold heading, a data bar and a chart, in the light and the dark theme. The screenshots and
// poppler's pictures are kept as print_preview_light.png, print_preview_dark.png and
// print_preview_page.ppm in the build folder.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdf/tests/pdf_peers.hpp"
#include "ui/backstage/backstage.hpp"
#include "ui/platform/tests/support/screenshot_probe.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/tests/support/program_window.hpp"

namespace quorvel::ui::gl_print_preview_test {
namespace {

struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

Pixels read_ppm(const std::string& path) {
  Pixels p;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> p.width >> p.height >> max;
  in.get();
  p.rgb.resize(std::size_t(std::max(p.width, 0)) * std::max(p.height, 0) * 3);
  in.read(reinterpret_cast<char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
  if (magic != "P6" || !in) p = {};
  return p;
}

struct Shot {
  platform::ScreenshotImage image;
  platform::Rect page;
  std::string pdf;
};

void make_book(UiApp& ui) {
  auto run = [&](std::string_view id, const Json& params) {
    const Outcome r = run_ui_command(ui, id, params);
    EXPECT_TRUE(r) << id << ": " << (r ? "" : r.error());
  };
  const char* rows[][3] = {{"Region", "Sales", "Share"}, {"North", "120", "12"}, {"South", "340", "34"},
                           {"East", "260", "26"},      {"West", "280", "28"}};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 3; ++c)
      run("cell.set", Json{{"cell", std::string(1, char('A' + c)) + std::to_string(r + 1)}, {"input", rows[r][c]}});
  run("home.borders", Json{{"range", "A1:C5"}, {"preset", "all"}, {"style", "medium"}});
  run("home.fillColor", Json{{"range", "B2:B3"}, {"color", "#FFC000"}});
  run("selection.set", Json{{"range", "A1:C1"}});
  run("home.bold", Json::object());
  run("home.conditionalFormat", Json{{"range", "C2:C5"}, {"rule", {{"type", "dataBar"}}}});
  run("insert.chart", Json{{"range", "A1:B5"}, {"type", "column"}, {"at", "B8"}});
  run("selection.set", Json{{"range", "A1"}});
}

Shot run_preview(bool dark, const std::string& pdf) {
  Shot shot;
  platform::WindowOptions options = test_support::test_window();
  options.inner_size = {1240, 760};
  const auto error = test_support::run_program_window(options, [&] {
    auto ui = test_support::blank_program(dark);
    backstage::install_backstage(*ui);
    make_book(*ui);
    EXPECT_TRUE(run_ui_command(*ui, "file.exportPdf", Json{{"path", pdf}}));
    EXPECT_TRUE(run_ui_command(*ui, "ui.backstage", Json{{"page", "print"}}));
    auto take = [&](platform::Context&, const platform::ScreenshotImage& img) { shot.image = img; };
    auto each = [&](platform::Context&, UiApp& app, int) {
      if (app.backstage) shot.page = app.backstage->preview_rect;
    };
    return std::make_unique<test_support::ProgramApp>(std::move(ui), test_support::screenshot_in_frame(12, take, each));
  });
  EXPECT_FALSE(error.has_value()) << *error;
  return shot;
}

// The share of the pixels of `a` that some pixel of `b` within one pixel matches, both read through
// `at` functions; the outermost two pixels of the page are left out (the page's outline and corners).
template <typename A, typename B>
double matched_share(int w, int h, A a, B b, int tol) {
  std::uint64_t total = 0, matched = 0;
  for (int y = 2; y < h - 2; ++y)
    for (int x = 2; x < w - 2; ++x) {
      const test_support::Px p = a(x, y);
      ++total;
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          const test_support::Px q = b(x + dx, y + dy);
          found = std::abs(p.r - q.r) <= tol && std::abs(p.g - q.g) <= tol && std::abs(p.b - q.b) <= tol;
        }
      matched += found;
    }
  return total ? double(matched) / double(total) : 0;
}

TEST(GlPrintPreview, ThePreviewIsThePrintedPage) {
  if (!pdf::peers::have("pdftoppm")) GTEST_SKIP() << "poppler's pdftoppm is not installed";
  const test_support::GlDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  const char* folder = std::getenv("QUORVEL_BACKSTAGE_PNG");
  const std::filesystem::path dir = folder ? folder : "/tmp";
  const std::string pdf = (dir / "print_preview.pdf").string();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const Shot shot = run_preview(dark, pdf);
    const platform::ScreenshotImage& img = shot.image;
    ASSERT_EQ(img.rgba.size(), std::size_t(img.width) * img.height * 4);
    test_support::keep_png(img, "QUORVEL_BACKSTAGE_PNG", dark ? "print_preview_dark.png" : "print_preview_light.png");
    ASSERT_GT(shot.page.width(), 100);
    // Poppler's picture of the same page at the preview's size.
    const int w = int(std::lround(shot.page.width())), h = int(std::lround(shot.page.height()));
    const std::string base = (dir / "print_preview_page").string();
    ASSERT_EQ(pdf::peers::run("pdftoppm -f 1 -l 1 -singlefile -scale-to-x " + std::to_string(w) + " -scale-to-y " +
                              std::to_string(h) + " " + pdf::peers::quoted(pdf) + " " + pdf::peers::quoted(base))
                  .status,
              0);
    const Pixels page = read_ppm(base + ".ppm");
    ASSERT_EQ(page.width, w);
    const float x0 = std::round(shot.page.min.x), y0 = std::round(shot.page.min.y);
    auto screen = [&](int x, int y) { return test_support::pixel_at(img, x0 + float(x) + 0.5f, y0 + float(y) + 0.5f); };
    auto printed = [&](int x, int y) {
      x = std::clamp(x, 0, page.width - 1);
      y = std::clamp(y, 0, page.height - 1);
      const std::uint8_t* p = page.rgb.data() + (std::size_t(y) * page.width + x) * 3;
      return test_support::Px{p[0], p[1], p[2]};
    };
    // Everything printed is in the preview, and the preview adds nothing; text is set in other
    // fonts of the same size, which the small share left over allows for.
    EXPECT_GT(matched_share(w, h, printed, screen, 60), 0.985);
    EXPECT_GT(matched_share(w, h, screen, printed, 60), 0.985);
    // And it holds what the page holds: dark border lines, the orange fill, the data bar's blue
    // and the chart's columns.
    auto count = [&](auto at, auto test) {
      int n = 0;
      for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x) n += test(at(x, y));
      return n;
    };
    auto orange = [](test_support::Px p) { return p.r > 220 && p.g > 160 && p.g < 215 && p.b < 60; };
    auto blue = [](test_support::Px p) { return p.b > 150 && p.r < 140 && p.b - p.r > 50; };
    auto ink = [](test_support::Px p) { return p.r < 80 && p.g < 80 && p.b < 80; };
    for (auto test : {+orange, +blue, +ink}) {
      const int on_page = count(printed, test), on_screen = count(screen, test);
      EXPECT_GT(on_page, 20);
      EXPECT_NEAR(on_screen, on_page, 0.35 * on_page + 20);
    }
  }
}

}  // namespace
}  // namespace quorvel::ui::gl_print_preview_test
