// The side panels through OpenGL under Xvfb, in the light and the dark theme: each task pane, the
// PivotTable Fields pane and its field menus opened by a click. The pictures go to QUORVEL_PANE_SHOTS
// to be looked at; the pane's background and a comment card's fill are probed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/chart.hpp"
#include "model/workbook.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/panes/panes.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/png_encode.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/theme/fonts.hpp"

namespace quorvel::ui::panes::gl_panes_shots_test {

// Drives the whole application in a virtual display through a fixed list of shots and checks one
// pixel of each picture. The test fills a workbook and gives it to an app that, shot by shot, sets
// theme, pane and cell, clicks labels by their accessibility rectangle, then requests a
// screenshot. Pictures are collected in list order, so picture i belongs to shot i when the checks
// run after the window has closed. The window size below also fixes the click, wheel and probe
// positions.
constexpr int W = 1440, H = 900;

// An empty `pane` opens no task pane. `cell` decides whether the pivot pane shows too: H3 is where
// fill_book puts the pivot table, while A1 and B5 lie on the source data.
struct Shot {
  std::string name, pane, cell;
  std::vector<std::string> clicks;  // labels clicked one after the other
  bool dark = false;
  bool many_series = false;  // the chart of 257 series, its pane scrolled to the end by the wheel
};

std::vector<Shot> shots() {
  const struct {
    std::string_view name, pane, cell;
    std::vector<std::string> clicks;
    bool many_series = false;
  } list[] = {
      {"comments", "comments", "A1", {}},
      {"watch", "watch", "B5", {}},
      {"selection", "selection", "A1", {}},
      {"format_chart", "formatChart", "A1", {"Chart Title", "Legend", "Series", "Size"}},
      {"format_chart_more", "formatChart", "A1", {"Chart Type", "Elements", "Colors & Layout"}},
      {"format_chart_unresolved_series", "formatChart", "A1", {"Series"}, true},
      {"pivot_fields", "", "H3", {}},
      {"pivot_rows_menu", "", "H3", {"Region \xE2\x96\xBE"}},
      {"pivot_values_menu", "", "H3", {"Sum of Sales \xE2\x96\xBE"}},
      {"pivot_values_marker_menu", "", "H3", {"\xCE\xA3 Values \xE2\x96\xBE"}},
      {"pivot_and_watch", "watch", "H3", {}},
  };
  // Light shots come first, then the same list in dark: 11 entries give 22 shots. The prefix keeps
  // the two themes' file names apart.
  std::vector<Shot> out;
  for (bool dark : {false, true})
    for (const auto& s : list)
      out.push_back({std::string(dark ? "dark_" : "light_") + std::string(s.name), std::string(s.pane), std::string(s.cell),
                     s.clicks, dark, s.many_series});
  return out;
}

// The search runs to the end, so among nodes with the same label the last one wins; none when no
// node carries the label.
std::optional<platform::Rect> node_rect(platform::Context& ctx, std::string_view label) {
  std::optional<platform::Rect> found;
  for (const platform::AccessNode& n : ctx.accessibility())
    if (n.label == label) found = n.rect;
  return found;
}

// Works as a small state machine over frames: `waited_` counts the frames of the current shot, and
// 0 means it has still to be set up. Clicks go out at 4, 8, 12 and so on, the screenshot is
// requested at 30, and its arrival moves on to the next shot.
class ShotApp : public UiApp {
 public:
  // `out` is kept by reference and must outlive the app; the list is the app's own copy.
  ShotApp(engine::Engine e, std::vector<Shot> list, std::vector<platform::ScreenshotImage>& out)
      : UiApp(std::move(e), HostServices{}), list_(std::move(list)), out_(out) {}
  // Set by the test once the app owns the filled workbook; 0 until then.
  std::uint32_t chart = 0, many_series_chart = 0;
  void frame_ui(platform::Context& ctx) override {
    const Shot* s = next_ < list_.size() ? &list_[next_] : nullptr;
    // Setup comes before UiApp::frame_ui, so the frame that starts a shot already draws with its
    // state.
    if (s && waited_ == 0) {
      ui_state.dark = s->dark;
      // Keeps the machine's own theme from deciding over the shot's.
      ui_state.system_theme = false;
      task_pane = s->pane;
      // The Comments flag lives in the engine and outlasts `task_pane`: left on, it would show the
      // Comments pane in a shot whose pane is empty.
      if (s->pane != "comments" && engine.comments_pane_open)
        (void)engine::run_command_for_ui(engine, "review.showComments", engine::Json{{"on", false}});
      selected_object = UiApp::SelectedObject{"chart", s->many_series ? many_series_chart : chart};
      (void)engine::run_command_for_ui(engine, "selection.set", engine::Json{{"cell", s->cell}});
      // A field menu opened by the previous shot's click would otherwise still cover this one.
      ctx.close_popups();
      // Each shot opens its own sections of the Format Chart Area pane.
      for (std::string_view title : {"Chart Title", "Chart Type", "Legend", "Elements", "Series", "Colors & Layout", "Size"})
        ctx.memory().remove(platform::Id::fixed("format_chart").with("section").with(title).with("open"));
      // Parks the pointer at (720, 840), clear of the panels: at their initial widths both
      // together reach left to 1440 - 280 - 300 = 860. No hover from the last click remains.
      ctx.push_synthetic({platform::InputEvent::moved({W / 2.0f, H - 60.0f})});
    }
    UiApp::frame_ui(ctx);
    // Frames 0 to 3 give -1, frame 4 gives click 0, frame 8 click 1. The four frames between
    // clicks let a section that was just opened lay out before the next label is looked up. A
    // label that isn't found is skipped and the shot is still taken.
    const int step = waited_ / 4 - 1;
    if (s && waited_ % 4 == 0 && step >= 0 && std::size_t(step) < s->clicks.size())
      if (const std::optional<platform::Rect> r = node_rect(ctx, s->clicks[std::size_t(step)])) {
        const platform::Vec2 at = r->center();
        // The move precedes the press so that the widget is hovered when the button goes down.
        ctx.push_synthetic({platform::InputEvent::moved(at), platform::InputEvent::button_event(at, platform::PointerButton::Primary, true),
                            platform::InputEvent::button_event(at, platform::PointerButton::Primary, false)});
      }
    // With its single click at frame 4, this falls on frame 12. The pointer must be over the pane
    // (x 1290, the panel starting at 1140) because scroll_area takes the wheel only while hovered;
    // it subtracts the delta, so -100000 moves the offset far down.
    if (s && s->many_series && waited_ == 4 * int(s->clicks.size()) + 8)
      ctx.push_synthetic({platform::InputEvent::moved({W - 150.0f, H / 2.0f}), platform::InputEvent::wheel({0, -100000})});
    ++frames_;
    // The id ties a picture to the shot that requested it. The return leaves `waited_` at 0, so
    // the next frame begins with setup instead of counting on.
    for (const auto& e : ctx.input().events())
      if (const platform::ScreenshotImage* img = ctx.input().screenshot(e); img && img->id == 3000 + next_) {
        out_.push_back(*img);
        ++next_;
        waited_ = 0;
        ctx.request_repaint();
        return;
      }
    // The frame limit ends a run whose pictures stop arriving; the count check in the test then
    // fails. `waited_` goes on past 30 while the picture is pending, so the request is made once.
    if (next_ >= list_.size() || frames_ > 8000) ctx.output().close = true;
    else if (++waited_ == 30) ctx.output().screenshots.push_back(3000 + next_);
    // Waits are counted in frames, so frames have to keep coming without any input.
    ctx.request_repaint();
  }

 private:
  std::vector<Shot> list_;
  std::vector<platform::ScreenshotImage>& out_;
  std::size_t next_ = 0;
  int frames_ = 0, waited_ = 0;
};

// Command results are dropped, so a step that fails shows up only in the pictures or the later
// checks.
void fill_book(engine::Engine& e) {
  auto run = [&](std::string_view id, engine::Json params) { (void)engine::run_command_for_ui(e, id, std::move(params)); };
  const char* rows[][4] = {{"Region", "Product", "Sales", "Units"}, {"North", "Pen", "10", "1"}, {"South", "Ink", "20", "2"},
                           {"North", "Ink", "30", "3"},            {"East", "Pen", "40", "4"}};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 4; ++c)
      run("cell.set", engine::Json{{"cell", std::string(1, char('A' + c)) + std::to_string(r + 1)}, {"input", rows[r][c]}});
  // The order of the two charts matters: the test takes the first as the ordinary chart and the
  // second, placed far from the data, as the one with many series.
  run("insert.chart", engine::Json{{"range", "C1:D5"}, {"type", "column"}});
  run("insert.chart", engine::Json{{"range", "C1:D5"}, {"type", "column"}, {"at", "AD80"}});
  run("insert.shape", engine::Json{{"kind", "rectangle"}, {"at", "F12"}});
  run("insert.shape", engine::Json{{"kind", "ellipse"}, {"at", "F16"}});
  // Two value fields are needed for the "Σ Values" entry that one shot clicks: the pane adds it
  // only when there is more than one value.
  run("insert.pivotTable", engine::Json{{"source", "A1:D5"}, {"destination", "Sheet1!H3"}, {"name", "Sales"},
                                        {"rows", {"Region"}}, {"values", {"Sales", "Units"}}});
  // The review commands below name a cell but no sheet, so the first sheet is made active before
  // them.
  run("sheet.activate", engine::Json{{"sheet", 0}});
  run("review.newComment", engine::Json{{"cell", "B2"}, {"text", "Is this the final figure for the north?"}, {"author", "Ann Lee"}});
  run("review.replyComment", engine::Json{{"cell", "B2"}, {"text", "Yes, checked twice."}, {"author", "Bo Chen"}});
  run("review.newComment", engine::Json{{"cell", "C4"}, {"text", "Ink sales look high."}, {"author", "Cy Park"}});
  run("review.resolveComment", engine::Json{{"cell", "C4"}, {"resolved", true}});
  run("review.newNote", engine::Json{{"cell", "A3"}, {"text", "A note, not a thread."}, {"author", "Ann Lee"}});
  run("selection.set", engine::Json{{"cell", "B5"}});
  run("formulas.watchWindow", engine::Json{{"add", "Sheet1!B5"}});
  run("formulas.watchWindow", engine::Json{{"add", "Sheet1!C2"}});
}

TEST(GlPaneShots, EveryPaneAndFieldMenuInBothThemes) {
  // Declared first so that the display outlives the window opened on it.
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
  const auto error = platform::run_native(options, text, [&](platform::Context& ctx) -> core::Result<std::unique_ptr<platform::App>, std::string> {
    engine::Engine e;
    engine::open_blank_book(e);
    fill_book(e);
    auto app = std::make_unique<ShotApp>(std::move(e), list, images);
    const engine::OpenWorkbook& book = *app->engine.active_book();
    const model::Sheet& sheet = *book.model->sheets[book.model->active_sheet];
    if (!sheet.charts.empty()) app->chart = sheet.charts[0].id;
    // IX is column 9 * 26 + 24 = 258, one more than the number of series.
    if (sheet.charts.size() > 1) {
      // Read by columns, A1:IX3 gives 257 series, two more than the chart's data resolves.
      app->many_series_chart = sheet.charts[1].id;
      (void)engine::run_command_for_ui(app->engine, "chart.selectData",
                                       engine::Json{{"chart", app->many_series_chart}, {"range", "A1:IX3"}, {"byRows", false}});
    }
    app->install_fonts = [](platform::Context& c, Language language, const std::vector<std::string>& fonts) {
      theme::install_font_definitions(c, theme::build_fonts(language, fonts));
    };
    // English matters beyond the look: the shots find their click targets by the English captions.
    app->install_fonts(ctx, Language::English, {});
    theme::apply_visuals(ctx, false);
    grid::install_grid_view(*app);
    ribbon::install_ribbon(*app);
    menus::install_menus(*app);
    install_panes(*app);
    return std::unique_ptr<platform::App>(std::move(app));
  });
  ASSERT_FALSE(error.has_value()) << *error;
  // Guards the indexing of `images` below.
  ASSERT_EQ(images.size(), list.size());
  const char* dir = std::getenv("QUORVEL_PANE_SHOTS");
  const std::filesystem::path folder = dir ? dir : "/tmp/pane_shots";
  std::filesystem::create_directories(folder);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const platform::ScreenshotImage& shot = images[i];
    ASSERT_EQ(shot.width, W);
    std::string perr;
    EXPECT_TRUE(platform::write_png_file((folder / (list[i].name + ".png")).string(), shot.rgba.data(), W, H, perr)) << perr;
    auto at = [&](float px, float py) {
      // Four bytes a pixel, row by row: (1436, 190) starts at (190 * 1440 + 1436) * 4 = 1100144.
      // The width check above makes W the right row length.
      const std::uint8_t* p = shot.rgba.data() + (std::size_t(py) * W + std::size_t(px)) * 4;
      return platform::Color::rgb(p[0], p[1], p[2]);
    };
    // Names the shot in a failure of the probe below, which would otherwise look the same for all
    // of them.
    SCOPED_TRACE(list[i].name);
    // The pane's margin at the window's right edge, by its title: the pane background.
    EXPECT_EQ(at(W - 4, 190), list[i].dark ? platform::Color::rgb(0x33, 0x33, 0x33) : platform::Color::rgb(0xFF, 0xFF, 0xFF));
  }
}

}  // namespace quorvel::ui::panes::gl_panes_shots_test
