// The Insert, Page Layout, Chart Design and Table Design tabs through OpenGL under Xvfb, in the light
// and the dark theme: each tab, then each of its drop-downs opened by a click on its button, the
// galleries with the pointer resting on a tile. The pictures go to QUORVEL_INSERT_SHOTS to be looked
// at; the hover fill of an icon tile and the hover outline of a table-style tile are probed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/chart.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/png_encode.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/theme/fonts.hpp"

namespace quorvel::ui::menus::gl_insert_shots_test {

// Also the base for the resting place of the pointer and for finding a pixel in the picture's
// buffer.
constexpr int W = 1600, H = 900;

// opener is the label of the button to click and hover that of the tile to rest on; either may be
// empty, and then that step is left out.
struct Shot {
  std::string name, tab, opener, hover;
  bool dark = false;
};

std::vector<Shot> shots() {
  // 21 rows give 42 shots, light before dark. The hover labels are compared again in the test to
  // choose which pixels to probe, so a label changed here has to be changed there.
  const struct {
    std::string_view name, tab, opener, hover;
  } list[] = {
      {"insert", "Insert", "", ""},
      {"insert_pictures", "Insert", "Pictures", ""},
      {"insert_shapes", "Insert", "Shapes", ""},
      {"insert_icons", "Insert", "Icons", "line chart"},
      {"insert_charts_column", "Insert", "Column or Bar", ""},
      {"insert_charts_hierarchy", "Insert", "Hierarchy & more", ""},
      {"insert_sparklines", "Insert", "Sparklines", ""},
      {"insert_symbols", "Insert", "Symbol", ""},
      {"page_layout", "Page Layout", "", ""},
      {"page_layout_themes", "Page Layout", "Themes", ""},
      {"page_layout_margins", "Page Layout", "Margins", ""},
      {"page_layout_orientation", "Page Layout", "Orientation", ""},
      {"page_layout_size", "Page Layout", "Size", ""},
      {"page_layout_print_area", "Page Layout", "Print Area", ""},
      {"page_layout_breaks", "Page Layout", "Breaks", ""},
      {"chart_design", "Chart Design", "", ""},
      {"chart_design_elements", "Chart Design", "Add Chart Element", ""},
      {"chart_design_types", "Chart Design", "Change Chart Type", ""},
      {"table_design", "Table Design", "", ""},
      {"table_design_styles", "Table Design", "Table Styles", "TableStyleMedium2"},
      {"home_cell_styles", "Home", "Cell Styles", "Good"},
  };
  std::vector<Shot> out;
  for (bool dark : {false, true})
    for (const auto& s : list)
      out.push_back({std::string(dark ? "dark_" : "light_") + std::string(s.name), std::string(s.tab), std::string(s.opener),
                     std::string(s.hover), dark});
  return out;
}

// Finds a node by its label as written or with line breaks read as spaces, so "Cell Styles" also
// finds "Cell\nStyles". Gives nothing when no node matches.
std::optional<platform::Rect> node_rect(platform::Context& ctx, std::string_view label) {
  std::optional<platform::Rect> found;
  for (const platform::AccessNode& n : ctx.accessibility()) {
    std::string l = n.label;
    std::replace(l.begin(), l.end(), '\n', ' ');
    // No break here: later matches replace earlier ones.
    if (n.label == label || l == label) found = n.rect;  // the last drawn: a pop-up's row
  }
  return found;
}

// Runs each shot by the frame count in waited_: reset at 0, opener clicked at 3, pointer put on
// the tile or moved away at 6, picture asked for at 14. The gaps give the pop-up and the hover
// frames to be drawn in before the picture.
class ShotApp : public UiApp {
 public:
  ShotApp(engine::Engine e, std::vector<Shot> list, std::vector<platform::ScreenshotImage>& out, std::vector<platform::Rect>& hovered)
      : UiApp(std::move(e), HostServices{}), list_(std::move(list)), out_(out), hovered_(hovered) {}
  // The id of the chart to select, set by the test once the chart exists.
  std::uint32_t chart = 0;
  void frame_ui(platform::Context& ctx) override {
    const Shot* s = next_ < list_.size() ? &list_[next_] : nullptr;
    if (s && waited_ == 0) {
      ui_state.dark = s->dark;
      ui_state.system_theme = false;
      ui_state.ribbon_tab = s->tab;
      ui_state.ribbon_collapsed = false;
      // Selected anew for every shot, so that a click made in an earlier one cannot leave the
      // Chart Design tab without its chart.
      selected_object = UiApp::SelectedObject{"chart", chart};
      ctx.close_popups();
      // Parks the pointer at (1595, 840), near the lower right corner, away from the ribbon, so a
      // hover from the shot before does not show in this one.
      ctx.push_synthetic({platform::InputEvent::moved({W - 5.0f, H - 60.0f})});
    }
    UiApp::frame_ui(ctx);
    // After the window is drawn, so the nodes are of this frame and the button of the newly chosen
    // tab is among them.
    if (s && waited_ == 3 && !s->opener.empty())
      if (const std::optional<platform::Rect> r = node_rect(ctx, s->opener)) {
        const platform::Vec2 at = r->center();
        ctx.push_synthetic({platform::InputEvent::moved(at), platform::InputEvent::button_event(at, platform::PointerButton::Primary, true),
                            platform::InputEvent::button_event(at, platform::PointerButton::Primary, false)});
      }
    // By now the click has been handled and the drop-down drawn, so its tiles can be found by
    // label. With no tile to rest on, the pointer goes back to the corner and the opener loses its
    // hover.
    if (s && waited_ == 6) {
      if (!s->hover.empty()) {
        if (const std::optional<platform::Rect> r = node_rect(ctx, s->hover)) {
          ctx.push_synthetic({platform::InputEvent::moved(r->center())});
          // Kept for the probes. If the tile is not found it stays empty, and the test then fails
          // on its width.
          hover_rect_ = *r;
        }
      } else {
        ctx.push_synthetic({platform::InputEvent::moved({W - 5.0f, H - 60.0f})});
      }
    }
    ++frames_;
    for (const auto& e : ctx.input().events())
      if (const platform::ScreenshotImage* img = ctx.input().screenshot(e); img && img->id == 2000 + next_) {
        out_.push_back(*img);
        // Pushed together with the picture, also when empty, so that index i means the same shot
        // in both vectors.
        hovered_.push_back(hover_rect_);
        // Cleared, or a later shot without a tile would carry this one's rectangle.
        hover_rect_ = {};
        ++next_;
        waited_ = 0;
        ctx.request_repaint();
        return;
      }
    // Ends after the last shot, or at the frame limit when a picture fails to come.
    if (next_ >= list_.size() || frames_ > 8000) ctx.output().close = true;
    else if (++waited_ == 14) ctx.output().screenshots.push_back(2000 + next_);
    ctx.request_repaint();
  }

 private:
  std::vector<Shot> list_;
  std::vector<platform::ScreenshotImage>& out_;
  std::vector<platform::Rect>& hovered_;
  platform::Rect hover_rect_{};
  std::size_t next_ = 0;
  int frames_ = 0, waited_ = 0;
};

TEST(GlInsertShots, EveryTabAndDropDownInBothThemes) {
  const test_support::GlDisplay display("1920x1080x24");
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  platform::TextEngine text;
  platform::WindowOptions options;
  options.inner_size = {float(W), float(H)};
  options.min_inner_size = {100, 100};
  options.vsync = false;
  options.draw_screenshot_frames_only = true;  // only the shots are looked at
  const std::vector<Shot> list = shots();
  std::vector<platform::ScreenshotImage> images;
  std::vector<platform::Rect> hovered;
  const auto error = platform::run_native(options, text, [&](platform::Context& ctx) -> core::Result<std::unique_ptr<platform::App>, std::string> {
    engine::Engine e;
    engine::open_blank_book(e);
    // A heading row and three quarters with two regions. The same range A1:C4 becomes both the
    // table and the source of the chart, so the Table Design and Chart Design tabs have something
    // to work on.
    const char* cells[][2] = {{"A1", "Region"}, {"B1", "North"}, {"C1", "South"}, {"A2", "Q1"}, {"B2", "12"}, {"C2", "9"},
                              {"A3", "Q2"},     {"B3", "15"},    {"C3", "11"},    {"A4", "Q3"}, {"B4", "10"}, {"C4", "14"}};
    for (const auto& c : cells) (void)engine::run_command_for_ui(e, "cell.set", engine::Json{{"cell", c[0]}, {"input", c[1]}});
    (void)engine::run_command_for_ui(e, "selection.set", engine::Json{{"range", "A1:C4"}});
    (void)engine::run_command_for_ui(e, "insert.table", engine::Json{{"range", "A1:C4"}, {"headers", true}});
    (void)engine::run_command_for_ui(e, "selection.set", engine::Json{{"range", "F2:H5"}});
    (void)engine::run_command_for_ui(e, "selection.set", engine::Json{{"range", "A1:C4"}});
    (void)engine::run_command_for_ui(e, "insert.chart", engine::Json{{"type", "column"}, {"subtype", ""}});
    (void)engine::run_command_for_ui(e, "selection.set", engine::Json{{"range", "B2"}});
    // The engine moves into the app here, so the chart is looked up through app->engine and no
    // longer through e.
    auto app = std::make_unique<ShotApp>(std::move(e), list, images, hovered);
    const engine::OpenWorkbook& book = *app->engine.active_book();
    const model::Sheet& sheet = *book.model->sheets[book.model->active_sheet];
    // With no chart on the sheet the id stays 0 and the pictures are still taken.
    if (!sheet.charts.empty()) app->chart = sheet.charts[0].id;
    app->install_fonts = [](platform::Context& c, Language language, const std::vector<std::string>& fonts) {
      theme::install_font_definitions(c, theme::build_fonts(language, fonts));
    };
    app->install_fonts(ctx, Language::English, {});
    theme::apply_visuals(ctx, false);
    grid::install_grid_view(*app);
    // The ribbon and the menus are installed before the app is handed over, so the first frame
    // already has the buttons that the shots click.
    ribbon::install_ribbon(*app);
    install_menus(*app);
    return std::unique_ptr<platform::App>(std::move(app));
  });
  ASSERT_FALSE(error.has_value()) << *error;
  ASSERT_EQ(images.size(), list.size());
  const char* dir = std::getenv("QUORVEL_INSERT_SHOTS");
  const std::filesystem::path folder = dir ? dir : "/tmp/insert_shots";
  std::filesystem::create_directories(folder);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const platform::ScreenshotImage& shot = images[i];
    // A width of W also means that one unit of the layout is one pixel, which the probes below
    // rely on when they use node rectangles as pixel positions.
    ASSERT_EQ(shot.width, W);
    std::string perr;
    EXPECT_TRUE(platform::write_png_file((folder / (list[i].name + ".png")).string(), shot.rgba.data(), W, H, perr)) << perr;
    // Reads one pixel from rows of W pixels of four bytes, leaving out alpha. Fractions are cut
    // off: (3.7, 2.2) reads pixel (3, 2), at byte (2 * 1600 + 3) * 4 = 12812.
    auto at = [&](float px, float py) {
      const std::uint8_t* p = shot.rgba.data() + (std::size_t(py) * W + std::size_t(px)) * 4;
      return platform::Color::rgb(p[0], p[1], p[2]);
    };
    // Names the shot in any failure below, since the loop runs the same checks for many pictures.
    SCOPED_TRACE(list[i].name);
    const platform::Rect h = hovered[i];
    if (list[i].hover == "line chart") {
      // The hovered icon tile: filled with the theme's hover colour, just inside its corner.
      ASSERT_GT(h.width(), 0);
      // Three pixels in from the corner lies on the fill and not on the icon in the middle. The
      // colour depends on the theme, so this also shows that the dark flag reached the drawing.
      EXPECT_EQ(at(h.min.x + 3, h.min.y + 3), list[i].dark ? platform::Color::rgb(0x42, 0x42, 0x42) : platform::Color::rgb(0xEB, 0xEB, 0xEB));
    } else if (list[i].hover == "TableStyleMedium2" || list[i].hover == "Good") {
      // The hovered style tile: the orange outline outside its frame, in both themes.
      ASSERT_GT(h.width(), 0);
      // Three pixels above the middle of the top edge, so outside the tile's rectangle: an outline
      // drawn inside the tile would not pass.
      EXPECT_EQ(at(h.center().x, h.min.y - 3), platform::Color::rgb(0xE8, 0x7D, 0x2B));
    }
  }
}

}  // namespace quorvel::ui::menus::gl_insert_shots_test
