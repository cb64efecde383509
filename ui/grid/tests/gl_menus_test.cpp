// The open filter drop-down over the grid of an outlined sheet, on a real OpenGL 3.3 context under
// Xvfb with Mesa's software renderer. The picture is kept as filter_dropdown.png in the build folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/dispatch.hpp"
#include "model/workbook.hpp"
#include "ui/grid/filter_dropdown.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/grid/outline_gutter.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/harness.hpp"
#include "ui/platform/png_encode.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid {
namespace {

using platform::Color;
using platform::Rect;

const Rect DROPDOWN{{300, 170}, {540, 560}};

struct Shot {
  platform::ScreenshotImage image;
  std::optional<GridLayout> layout;
  Rect used;
};

// The program's frame with the drop-down of column C hosted above the grid.
class DropdownApp : public platform::App {
 public:
  DropdownApp(std::unique_ptr<UiApp> ui, Shot& out) : ui_(std::move(ui)), out_(out) {}
  void filter_raw_input(platform::Context& ctx, platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(platform::Context& ctx) override { ui_->frame_logic(ctx); }
  void frame_ui(platform::Context& ctx) override {
    ui_->frame_ui(ctx);
    ++frames_;
    if (ui_->fonts_ready) {
      const platform::Id id = platform::Id::fixed("filter_menu");
      ctx.begin_area(id, DROPDOWN, platform::Order::Foreground);
      const theme::ThemeColors c = theme::theme_colors(ctx);
      ctx.painter().rect(DROPDOWN, platform::CornerRadii::same(2), c.window_bg,
                         platform::Stroke{1, c.border, platform::StrokeAlign::Inside});
      widgets::Area area(ctx, id.with("content"), DROPDOWN.expand(-5));
      bool done = false;
      const std::vector<FilterEntry> values{{"East", true}, {"North", true}, {"South", false}, {"West", true},
                                            {"(Blanks)", true}};
      filter_dropdown(*ui_, area, 2, done, values, filter_memory_ids(2), frames_ > 1, false);
      out_.used = area.used();
      ctx.end_area();
    }
    for (const auto& e : ctx.input().events())
      if (const platform::ScreenshotImage* img = ctx.input().screenshot(e); img && e.screenshot_id == 77) {
        out_.image = *img;
        out_.layout = grid_view_state(ctx).frame_layout;
        ctx.output().close = true;
      }
    if (frames_ == 10) ctx.output().screenshots.push_back(77);
    if (frames_ > 300) ctx.output().close = true;
    ctx.request_repaint();
  }

 private:
  std::unique_ptr<UiApp> ui_;
  Shot& out_;
  int frames_ = 0;
};

struct Px {
  int r, g, b;
};

TEST(GlMenus, FilterDropdownOverAnOutlinedSheet) {
  test_support::keep_system_libraries_loaded();
  test_support::Xvfb x("1280x800x24");
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", x.display().c_str(), 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);

  Shot shot;
  platform::TextEngine text;
  platform::define_test_families(text);
  platform::WindowOptions options;
  options.inner_size = {1000, 640};
  options.vsync = false;
  const auto error = run_native(options, text, [&](platform::Context&) -> core::Result<std::unique_ptr<platform::App>, std::string> {
    engine::Engine e;
    engine::open_blank_book(e);
    auto ui = std::make_unique<UiApp>(std::move(e), HostServices{});
    install_grid_view(*ui);
    engine::OpenWorkbook& book = *ui->engine.active_book();
    model::Workbook wb = *book.model;
    model::Sheet* s = model::sheet_mut(wb, 0);
    for (std::uint32_t r = 3; r <= 7; ++r) s->rows[r].outline = 1;
    for (std::uint32_t r = 4; r <= 5; ++r) s->rows[r].outline = 2;
    for (std::uint32_t c = 1; c <= 3; ++c) s->cols[c].outline = 1;
    book.model = std::make_shared<const model::Workbook>(std::move(wb));
    return std::unique_ptr<platform::App>(std::make_unique<DropdownApp>(std::move(ui), shot));
  });
  ASSERT_FALSE(error.has_value()) << *error;
  const platform::ScreenshotImage& img = shot.image;
  ASSERT_EQ(img.rgba.size(), std::size_t(img.width) * img.height * 4);
  ASSERT_TRUE(shot.layout);
  const char* dir = std::getenv("QUORVEL_GRID_PNG");
  const std::string path = std::string(dir ? dir : "/tmp") + "/filter_dropdown.png";
  std::string err;
  EXPECT_TRUE(platform::write_png_file(path, img.rgba.data(), img.width, img.height, err)) << err;

  const auto at = [&](float fx, float fy) {
    const std::uint8_t* p = img.rgba.data() + (std::size_t(fy) * std::size_t(img.width) + std::size_t(fx)) * 4;
    return Px{p[0], p[1], p[2]};
  };
  const auto near = [](Px p, Color c, int tol = 12) {
    return std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol && std::abs(p.b - c.b) <= tol;
  };
  EXPECT_EQ(shot.used.width(), FILTER_DROPDOWN_WIDTH);
  // The drop-down's own fill over the cells, and no grid line showing through it.
  EXPECT_TRUE(near(at(DROPDOWN.max.x - 3, DROPDOWN.max.y - 3), Color::rgb(255, 255, 255), 3));
  // The gutter bands in their colour, beside the headers.
  const GridLayout& g = *shot.layout;
  EXPECT_GT(g.row_gutter_width, 0);
  EXPECT_GT(g.col_gutter_height, 0);
  EXPECT_TRUE(near(at(g.area.min.x + 1, g.cells.max.y - 5), Color::rgb(0xF3, 0xF3, 0xF3), 4));
  // Checked boxes fill with the accent colour: find one on the row of "East".
  int accent = 0;
  for (int yy = int(DROPDOWN.min.y); yy < int(DROPDOWN.max.y); ++yy)
    for (int xx = int(DROPDOWN.min.x); xx < int(DROPDOWN.min.x) + 30; ++xx)
      accent += near(at(float(xx), float(yy)), Color::rgb(0x10, 0x7C, 0x41), 20);
  EXPECT_GT(accent, 4 * 60);  // four checked boxes of the list (and not the unchecked South)
}

}  // namespace
}  // namespace quorvel::ui::grid
