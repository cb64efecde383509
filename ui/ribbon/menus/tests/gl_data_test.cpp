// The Data tab, its drop-downs, the Home tab's Editing drop-downs and the data dialogs drawn in the
// whole window through OpenGL under Xvfb, light and dark. The pictures go to the "data" folder beside
// the menu pictures (build/test/ui/data) to be looked at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/png_encode.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::menus::gl_data_test {

// The size of the window and of the PNG files; the test checks the picture's width against it
// before writing.
constexpr int W = 1600, H = 900;
// Used for both corners of the anchor, so a drop-down opens at this point without a button.
constexpr platform::Vec2 MENU_AT{900, 180};

using Body = void (*)(UiApp&, widgets::Area&);

// One picture to take. A shot may set up a dialog, draw a menu body, click a control or do none of
// these, which leaves the plain Data tab.
struct Shot {
  std::string name;
  std::function<void(UiApp&)> setup;   // run once the window is reset for the shot
  Body body = nullptr;                  // a drop-down drawn below MENU_AT
  // Compared with the whole label, line break included, as in "Data\nValidation". The view points
  // at a string literal, so it outlives the table it is copied from.
  std::string_view click;               // a control clicked once the shot is set up
  bool dark = false;
};

void open(UiApp& app, std::string_view name, Json args = Json::object()) { open_dialog(app, name, args); }

std::vector<Shot> shots() {
  // The 23 rows give 46 shots, the light ones first: "sort" becomes light_sort and later
  // dark_sort. The test pairs pictures with shots by position, so the order must stay the same for
  // both.
  const struct {
    std::string_view name;
    std::function<void(UiApp&)> setup;
    Body body;
    std::string_view click;
  } list[] = {
      {"data_tab", {}, nullptr, ""},
      {"data_tab_keytips", [](UiApp& a) { a.keytips.sequence = std::string("A"); }, nullptr, ""},
      {"data_validation_menu", {}, nullptr, "Data\nValidation"},
      {"what_if_menu", {}, nullptr, "What-If\nAnalysis"},
      {"autosum_menu", {}, autosum_menu, ""},
      {"fill_menu", {}, fill_menu, ""},
      {"clear_menu", {}, clear_menu, ""},
      {"sort_filter_menu", {}, sort_filter_menu, ""},
      {"find_select_menu", {}, find_select_menu, ""},
      {"sort", [](UiApp& a) {
         // The dialog has to be opened first, since the next line reaches into its values to add a
         // second kind of level.
         open(a, "sort");
         a.dialog->values.compound("levels")->push_back(Json{{"column", "C"}, {"by", "cellColor"}, {"order", "desc"}});
       }, nullptr, ""},
      {"goal_seek", [](UiApp& a) { open(a, "goalSeek"); }, nullptr, ""},
      {"series", [](UiApp& a) { open(a, "series"); }, nullptr, ""},
      {"subtotal", [](UiApp& a) { open(a, "subtotal"); }, nullptr, ""},
      {"forecast_sheet", [](UiApp& a) { open(a, "forecastSheet"); }, nullptr, ""},
      {"sparkline", [](UiApp& a) { open(a, "sparkline", Json{{"type", "line"}}); }, nullptr, ""},
      {"remove_duplicates", [](UiApp& a) { open(a, "removeDuplicates"); }, nullptr, ""},
      {"calculated_field", [](UiApp& a) { open(a, "pivotCalculatedField", Json{{"name", "Field1"}, {"formula", "= 0"}}); }, nullptr, ""},
      {"paste_special", [](UiApp& a) { open(a, "pasteSpecial"); }, nullptr, ""},
      {"text_to_columns", [](UiApp& a) { open(a, "textToColumns"); }, nullptr, ""},
      {"data_validation_list", [](UiApp& a) { open(a, "dataValidation"); }, nullptr, ""},
      {"data_validation_whole", [](UiApp& a) {
         open(a, "dataValidation");
         (void)a.dialog->values.set("type", "whole");
         (void)a.dialog->values.set("formula1", "1");
         (void)a.dialog->values.set("formula2", "10");
       }, nullptr, ""},
      {"data_validation_date_less", [](UiApp& a) {
         // Opened first, then switched to a date rule with one bound; the click then falls on the
         // operator's present text.
         open(a, "dataValidation");
         (void)a.dialog->values.set("type", "date");
         (void)a.dialog->values.set("operator", "lessOrEqual");
       }, nullptr, "less than or equal to"},
      {"data_validation_kinds", [](UiApp& a) { open(a, "dataValidation"); }, nullptr, "List"},
  };
  std::vector<Shot> out;
  for (bool dark : {false, true})
    for (const auto& s : list) out.push_back({std::string(dark ? "dark_" : "light_") + std::string(s.name), s.setup, s.body, s.click, dark});
  return out;
}

// Takes the shots one after another, driven by waited_, the frames spent on the present shot:
// reset at 0, menu opened at 2, control clicked at 3, picture asked for when the count reaches 12.
// The shot ends when its picture comes back, which may be some frames later.
class ShotApp : public UiApp {
 public:
  ShotApp(engine::Engine e, std::vector<Shot> list, std::vector<platform::ScreenshotImage>& out)
      : UiApp(std::move(e), HostServices{}), list_(std::move(list)), out_(out) {}
  void frame_ui(platform::Context& ctx) override {
    const Shot* s = next_ < list_.size() ? &list_[next_] : nullptr;
    // Done before the window is drawn, so the first frame already shows this shot. Dialog, key
    // tips and pop-ups of the shot before are cleared, or they would stay in this picture; setup
    // runs last so that its own dialog survives.
    if (s && waited_ == 0) {
      ui_state.dark = s->dark;
      ui_state.system_theme = false;
      ui_state.ribbon_tab = "Data";
      dialog.reset();
      keytips.sequence.reset();
      ctx.close_popups();
      if (s->setup) s->setup(*this);
    }
    UiApp::frame_ui(ctx);
    // The menu is drawn in each frame from 2 on, but asked to open only in frame 2. Its id
    // contains the shot's index, so two shots do not share one pop-up's state.
    if (s && s->body && waited_ >= 2) {
      platform::Response anchor;
      anchor.rect = platform::Rect{MENU_AT, MENU_AT};
      widgets::menu_popup(ctx, platform::Id::fixed("gl_data.popup").with(std::uint64_t(next_)), anchor, waited_ == 2,
                          [&](widgets::Area& m) { s->body(*this, m); });
    }
    if (s && waited_ == 3 && !s->click.empty()) {
      // Read after the window was drawn, so the nodes are those of this frame. The first match is
      // clicked; without a match the picture is taken all the same.
      for (const platform::AccessNode& n : ctx.accessibility()) {
        if (n.label != s->click) continue;
        const platform::Vec2 at = n.rect.center();
        ctx.push_synthetic({platform::InputEvent::moved(at)});
        ctx.push_synthetic({platform::InputEvent::button_event(at, platform::PointerButton::Primary, true),
                            platform::InputEvent::button_event(at, platform::PointerButton::Primary, false)});
        break;
      }
    }
    ++frames_;
    // A picture asked for in one frame returns as an input event of a later one. Its id must be
    // that of the present shot.
    for (const auto& e : ctx.input().events())
      if (const platform::ScreenshotImage* img = ctx.input().screenshot(e); img && img->id == 2000 + next_) {
        out_.push_back(*img);
        ++next_;
        waited_ = 0;
        ctx.request_repaint();
        // Leaves before the counter is raised, so the next shot starts at 0 and gets its reset.
        return;
      }
    // The limit on frames ends the run if a picture does not come; the test then fails on the
    // number of images instead of hanging.
    if (next_ >= list_.size() || frames_ > 8000) ctx.output().close = true;
    else if (++waited_ == 12) ctx.output().screenshots.push_back(2000 + next_);
    // Nobody moves the mouse here, so each frame asks for the next one; otherwise the counter
    // would stand still.
    ctx.request_repaint();
  }

 private:
  std::vector<Shot> list_;
  // Refers to the test's vector, which is declared before the window runs and is read after it has
  // closed.
  std::vector<platform::ScreenshotImage>& out_;
  std::size_t next_ = 0;
  int frames_ = 0, waited_ = 0;
};

TEST(GlData, TheDataTabItsMenusAndTheDataDialogsInBothThemes) {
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
    for (const auto& [cell, input] : std::vector<std::pair<std::string, std::string>>{
             {"A1", "Region"}, {"B1", "Sales"}, {"A2", "West"}, {"B2", "5"}, {"A3", "East"}, {"B3", "7"}, {"B5", "=B2*2"}})
      (void)engine::run_command_for_ui(e, "cell.set", engine::Json{{"cell", cell}, {"input", input}});
    (void)engine::run_command_for_ui(e, "selection.set", engine::Json{{"range", "A1:B3"}});
    // The list is copied, not moved, since the test needs it afterwards for the names of the
    // files.
    auto app = std::make_unique<ShotApp>(std::move(e), list, images);
    // The app keeps this function for its fonts; the call below runs it once by hand before the
    // first frame.
    app->install_fonts = [](platform::Context& c, Language language, const std::vector<std::string>& fonts) {
      theme::install_font_definitions(c, theme::build_fonts(language, fonts));
    };
    app->install_fonts(ctx, Language::English, {});
    theme::apply_visuals(ctx, false);
    grid::install_grid_view(*app);
    ribbon::install_ribbon(*app);
    install_menus(*app);
    return std::unique_ptr<platform::App>(std::move(app));
  });
  ASSERT_FALSE(error.has_value()) << *error;
  ASSERT_EQ(images.size(), list.size());
  const char* dir = std::getenv("QUORVEL_MENU_SHOTS");
  // The folder is a sibling of the menu pictures: with /out/menus in the variable the files go to
  // /out/data, without it to /tmp/data.
  const std::filesystem::path folder = (dir ? std::filesystem::path(dir).parent_path() : std::filesystem::path("/tmp")) / "data";
  std::filesystem::create_directories(folder);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const platform::ScreenshotImage& shot = images[i];
    // Fatal, because the buffer is written below as W pixels to the row; another width would give
    // a skewed picture.
    ASSERT_EQ(shot.width, W);
    std::string perr;
    EXPECT_TRUE(platform::write_png_file((folder / (list[i].name + ".png")).string(), shot.rgba.data(), W, H, perr)) << perr;
  }
}

}  // namespace quorvel::ui::menus::gl_data_test
