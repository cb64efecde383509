// The open filter drop-down over the grid of an outlined sheet, on a real OpenGL 3.3 context under
// Xvfb with Mesa's software renderer. The picture is kept as filter_dropdown.png in the build folder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/workbook.hpp"
#include "ui/grid/filter_dropdown.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/grid/tests/support/grid_shot.hpp"
#include "ui/grid/outline_gutter.hpp"
#include "ui/platform/tests/support/screenshot_probe.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/tests/support/program_window.hpp"
#include "ui/theme/theme.hpp"

namespace quorvel::ui::grid::gl_menus_test {
namespace {

using platform::Color;
using platform::Rect;
using test_support::Px;

const Rect DROPDOWN{{300, 170}, {540, 560}};

struct Shot : GridShot {
  Rect used;
};

// The drop-down of column C hosted above the program's grid.
void draw_dropdown(platform::Context& ctx, UiApp& ui, int frame, Shot& out) {
  if (!ui.fonts_ready) return;
  const platform::Id id = platform::Id::fixed("filter_menu");
  ctx.begin_area(id, DROPDOWN, platform::Order::Foreground);
  const theme::ThemeColors c = theme::theme_colors(ctx);
  ctx.painter().rect(DROPDOWN, platform::CornerRadii::same(2), c.window_bg,
                     platform::Stroke{1, c.border, platform::StrokeAlign::Inside});
  widgets::Area area(ctx, id.with("content"), DROPDOWN.expand(-5));
  bool done = false;
  const std::vector<FilterEntry> values{{"East", true}, {"North", true}, {"South", false}, {"West", true},
                                        {"(Blanks)", true}};
  filter_dropdown(ui, area, 2, done, values, filter_memory_ids(2), frame > 1, false);
  out.used = area.used();
  ctx.end_area();
}

TEST(GlMenus, FilterDropdownOverAnOutlinedSheet) {
  const test_support::GlDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";

  Shot shot;
  const auto error = test_support::run_program_window(test_support::test_window(), [&] {
    auto ui = test_support::blank_program();
    install_grid_view(*ui);
    engine::OpenWorkbook& book = *ui->engine.active_book();
    model::Workbook wb = *book.model;
    model::Sheet* s = model::sheet_mut(wb, 0);
    for (std::uint32_t r = 3; r <= 7; ++r) s->rows[r].outline = 1;
    for (std::uint32_t r = 4; r <= 5; ++r) s->rows[r].outline = 2;
    for (std::uint32_t c = 1; c <= 3; ++c) s->cols[c].outline = 1;
    book.model = std::make_shared<const model::Workbook>(std::move(wb));
    const auto dropdown = [&](platform::Context& ctx, UiApp& ui, int frame) { draw_dropdown(ctx, ui, frame, shot); };
    return std::make_unique<test_support::ProgramApp>(std::move(ui), test_support::screenshot_in_frame(10, shot_taker(shot), dropdown));
  });
  ASSERT_FALSE(error.has_value()) << *error;
  const platform::ScreenshotImage& img = shot.image;
  ASSERT_EQ(img.rgba.size(), std::size_t(img.width) * img.height * 4);
  ASSERT_TRUE(shot.layout);
  test_support::keep_png(img, "QUORVEL_GRID_PNG", "filter_dropdown.png");

  const auto at = [&](float fx, float fy) { return test_support::pixel_at(img, fx, fy); };
  using test_support::near;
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

// The column header menu over the grid, the status bar's statistics and a scrolled tab strip, light
// and dark: kept as chrome_menu_light.png and chrome_menu_dark.png to look at.
struct ChromeShot : GridShot {
  std::vector<platform::AccessNode> nodes;
};

ChromeShot chrome_shot(bool dark) {
  ChromeShot shot;
  const auto error = test_support::run_program_window(test_support::test_window(), [&] {
    auto ui = test_support::blank_program(dark);
    install_grid_view(*ui);
    for (int i = 2; i <= 14; ++i) (void)run_ui_command(*ui, "home.insertSheet", Json{{"name", "Region " + std::to_string(i)}});
    for (const char* cell : {"A1", "A2", "A3"})
      (void)run_ui_command(*ui, "cell.set", Json{{"cell", cell}, {"input", cell[1] == '3' ? "4" : std::string(1, cell[1])}});
    (void)run_ui_command(*ui, "selection.set", Json{{"range", "A1:A3"}});
    const auto open_menu = [](platform::Context&, UiApp& app, int frame) {
      if (frame >= 3) app.header_menu_request = HeaderMenuRequest{HeaderMenuKind::Columns, 240, 190};
    };
    auto take = [&shot](platform::Context& ctx, const platform::ScreenshotImage& img) {
      shot_taker(shot)(ctx, img);
      shot.nodes.assign(ctx.accessibility().begin(), ctx.accessibility().end());
    };
    return std::make_unique<test_support::ProgramApp>(std::move(ui), test_support::screenshot_in_frame(12, take, open_menu));
  });
  EXPECT_FALSE(error.has_value()) << *error;
  return shot;
}

TEST(GlMenus, HeaderMenuStatusBarAndScrolledTabsLightAndDark) {
  const test_support::GlDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  for (const bool dark : {false, true}) {
    const ChromeShot shot = chrome_shot(dark);
    const platform::ScreenshotImage& img = shot.image;
    ASSERT_EQ(img.rgba.size(), std::size_t(img.width) * img.height * 4);
    test_support::keep_png(img, "QUORVEL_GRID_PNG", dark ? "chrome_menu_dark.png" : "chrome_menu_light.png");
    const auto node = [&](std::string_view kind, std::string_view label) -> std::optional<platform::AccessNode> {
      for (const platform::AccessNode& n : shot.nodes)
        if (n.kind == kind && n.label == label) return n;
      return std::nullopt;
    };
    // The menu's rows, in the menu's fill (not framed buttons): the row's left end is the menu's
    // background colour.
    const auto cut = node("menu_item", "Cut");
    ASSERT_TRUE(cut) << dark;
    const Color bg = theme::colors_for(dark).window_bg;
    EXPECT_TRUE(test_support::near(test_support::pixel_at(img, cut->rect.min.x + 2, cut->rect.center().y), bg, 3)) << dark;
    EXPECT_TRUE(node("label", "Average: 2.3333333333")) << dark;
    EXPECT_TRUE(node("label", "Sum: 7")) << dark;
  }
}

}  // namespace
}  // namespace quorvel::ui::grid::gl_menus_test
