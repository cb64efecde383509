// The ribbon drawn through OpenGL under Xvfb: every tab's body, key tips on (the tab badges, then the
// Home tab's badges after "H"), the collapsed ribbon and the Home tab with no workbook to act on (grey),
// in the light and the dark theme. The pictures are kept in the build folder (QUORVEL_RIBBON_SHOTS)
// to be looked at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/dispatch.hpp"
#include "model/chart.hpp"
#include "model/sheet_access.hpp"
#include "model/table.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/png_encode.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::ribbon::gl_ribbon_shots_test {

constexpr int W = 1600, H = 420;

struct Shot {
  std::string name;
  std::string tab;
  bool dark = false, collapsed = false;
  std::optional<std::string> keys;
  bool no_book = false;  // drawn in a frame whose workbook was closed before the ribbon drew
  Language language = Language::English;
};

std::vector<Shot> shots() {
  std::vector<Shot> out;
  for (bool dark : {false, true}) {
    const std::string theme = dark ? "dark" : "light";
    for (std::string_view tab : {"Home", "Insert", "Draw", "Page Layout", "Formulas", "Data", "Review", "View", "Automate",
                                 "Table Design", "Chart Design"}) {
      std::string file(tab);
      for (char& c : file) c = c == ' ' || c == '&' ? '_' : char(std::tolower(static_cast<unsigned char>(c)));
      out.push_back({theme + "_tab_" + file, std::string(tab), dark, false, std::nullopt});
    }
    out.push_back({theme + "_tips_on", "Home", dark, false, std::string()});
    out.push_back({theme + "_tips_home", "Home", dark, false, std::string("H")});
    out.push_back({theme + "_collapsed", "Home", dark, true, std::nullopt});
  }
  // German, the longest labels: the Home and View tabs, their columns widened to their words.
  for (bool dark : {false, true})
    for (std::string_view tab : {"Home", "View"})
      out.push_back({std::string(dark ? "dark" : "light") + "_german_" + (tab == "Home" ? "home" : "view"), std::string(tab),
                     dark, false, std::nullopt, false, Language::German});
  // Last: the window opens a new blank book after each of these frames.
  for (bool dark : {false, true}) out.push_back({dark ? "dark_no_workbook" : "light_no_workbook", "Home", dark, false, std::nullopt, true});
  return out;
}

constexpr std::uint32_t CHART_ID = 7;

// A table on B2:D5 and a chart on the first sheet.
void add_table_and_chart(engine::Engine& e) {
  engine::OpenWorkbook& book = *e.active_book();
  auto copy = std::make_shared<model::Workbook>(*book.model);
  auto sheet = std::make_shared<model::Sheet>(*copy->sheets[0]);
  model::Table t;
  t.id = 1;
  t.name = "Table1";
  t.range = core::RangeRef{{1, 1}, {4, 3}};
  sheet->tables.push_back(t);
  model::Chart chart;
  chart.id = CHART_ID;
  sheet->charts.push_back(chart);
  copy->sheets.set(0, sheet);
  book.model = copy;
}

class ShotApp : public UiApp {
 public:
  ShotApp(engine::Engine e, std::vector<Shot> list, std::vector<platform::ScreenshotImage>& out)
      : UiApp(std::move(e), HostServices{}), list_(std::move(list)), out_(out) {}
  void frame_ui(platform::Context& ctx) override {
    if (next_ < list_.size()) {
      const Shot& s = list_[next_];
      ui_state.dark = s.dark;
      ui_state.system_theme = false;
      ui_state.ribbon_tab = s.tab;
      ui_state.ribbon_collapsed = s.collapsed;
      ui_state.language = s.language;
      keytips.sequence = s.keys;
      // The contextual tabs need what offers them: the active cell in the table, the chart selected.
      if (s.no_book) engine.active = engine.books.size();
      else engine.active_book()->active_cell = s.tab == "Table Design" ? core::CellRef{1, 1} : core::CellRef{0, 0};
      selected_object = s.tab == "Chart Design" ? std::optional<SelectedObject>(SelectedObject{"chart", CHART_ID}) : std::nullopt;
    }
    UiApp::frame_ui(ctx);
    ++frames_;
    for (const auto& e : ctx.input().events())
      if (const platform::ScreenshotImage* img = ctx.input().screenshot(e); img && img->id == 1000 + next_) {
        out_.push_back(*img);
        ++next_;
        waited_ = 0;
      }
    if (next_ >= list_.size() || frames_ > 4000) ctx.output().close = true;
    else if (++waited_ == 6) ctx.output().screenshots.push_back(1000 + next_);
    ctx.request_repaint();
  }

 private:
  std::vector<Shot> list_;
  std::vector<platform::ScreenshotImage>& out_;
  std::size_t next_ = 0;
  int frames_ = 0, waited_ = 0;
};

TEST(GlRibbon, EveryTabTipsAndCollapsedInBothThemes) {
  const test_support::GlDisplay display("1920x1080x24");
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  platform::TextEngine text;
  platform::WindowOptions options;
  options.inner_size = {float(W), float(H)};
  options.min_inner_size = {100, 100};
  options.vsync = false;
  const std::vector<Shot> list = shots();
  std::vector<platform::ScreenshotImage> images;
  const auto error = platform::run_native(options, text, [&](platform::Context& ctx) -> core::Result<std::unique_ptr<platform::App>, std::string> {
    engine::Engine e;
    engine::open_blank_book(e);
    add_table_and_chart(e);
    auto app = std::make_unique<ShotApp>(std::move(e), list, images);
    app->install_fonts = [](platform::Context& c, Language language, const std::vector<std::string>& fonts) {
      theme::install_font_definitions(c, theme::build_fonts(language, fonts));
    };
    app->install_fonts(ctx, Language::English, {});
    theme::apply_visuals(ctx, false);
    install_ribbon(*app);
    return std::unique_ptr<platform::App>(std::move(app));
  });
  ASSERT_FALSE(error.has_value()) << *error;
  ASSERT_EQ(images.size(), list.size());
  const char* dir = std::getenv("QUORVEL_RIBBON_SHOTS");
  const std::filesystem::path folder = dir ? dir : "/tmp/ribbon_shots";
  std::filesystem::create_directories(folder);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const platform::ScreenshotImage& shot = images[i];
    ASSERT_EQ(shot.width, W);
    std::string perr;
    EXPECT_TRUE(platform::write_png_file((folder / (list[i].name + ".png")).string(), shot.rgba.data(), W, H, perr)) << perr;
    auto at = [&](int px, int py) {
      const std::uint8_t* p = shot.rgba.data() + (std::size_t(py) * W + std::size_t(px)) * 4;
      return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    };
    SCOPED_TRACE(list[i].name);
    const bool dark = list[i].dark;
    EXPECT_EQ(at(1000, 3), dark ? 0x292929u : 0xF3F3F3u);  // the title bar's chrome
    if (list[i].collapsed) {
      EXPECT_EQ(at(1590, 110), 0xFFFFFFu);  // no group area: the sheet
    } else {
      EXPECT_EQ(at(1580, 150), dark ? 0x333333u : 0xFFFFFFu);  // the group area, right of every tab's groups
      EXPECT_EQ(at(10, 110), dark ? 0x404040u : 0xE3E3E3u);    // its outline
    }
  }
}

}  // namespace quorvel::ui::ribbon::gl_ribbon_shots_test
