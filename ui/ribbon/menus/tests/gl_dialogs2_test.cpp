// The automation, annotation and link dialogs and the title bar's three menus drawn in the whole
// window through OpenGL under Xvfb, in the light and the dark theme. The dialogs open by name over a
// workbook with scripts, a journal and values to pick; the menus open by a click on their buttons
// (a right click for the theme menu). The pictures are kept in the build folder
// (QUORVEL_DIALOGS2_SHOTS) to be looked at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/png_encode.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/theme/fonts.hpp"

namespace quorvel::ui::menus::gl_dialogs2_test {

constexpr int W = 1440, H = 900;

// Either dialog or opener is filled in and the other left empty. With secondary set, the opener is
// clicked with the right button.
struct Shot {
  std::string file;
  std::string dialog;  // a dialog opened by name, or
  Json args = Json::object();
  std::string opener;  // the label of the button that opens a menu
  bool secondary = false;
  bool dark = false;
};

std::vector<Shot> dialogs2_shots() {
  // Ten kinds give twenty shots, light before dark. The comment dialog comes twice, told apart by
  // its threaded argument.
  const Shot kinds[] = {
      {"macros", "macros"},
      {"journal", "journal"},
      {"agents", "agents"},
      {"pickList", "pickList"},
      {"comment", "comment", Json{{"threaded", true}}},
      {"note", "comment", Json{{"threaded", false}}},
      {"openLink", "openLink", Json{{"url", "https://example.com/report?q=1"}}},
      {"menu_more_commands", "", Json::object(), "More commands"},
      {"menu_share", "", Json::object(), "Share"},
      {"menu_display_theme", "", Json::object(), "Dark Mode", true},
  };
  std::vector<Shot> out;
  for (bool dark : {false, true})
    for (Shot s : kinds) {
      // s is a copy, so the table stays as it is for the dark pass: "macros" gives macros_light,
      // then macros_dark.
      s.file = s.file + (dark ? "_dark" : "_light");
      s.dark = dark;
      out.push_back(std::move(s));
    }
  return out;
}

class Dialogs2ShotApp : public UiApp {
 public:
  Dialogs2ShotApp(engine::Engine e, std::vector<Shot> list, std::vector<platform::ScreenshotImage>& out)
      : UiApp(std::move(e), HostServices{}), list_(std::move(list)), out_(out) {}
  // Counts frames in waited_: 0 resets, 3 opens the dialog or clicks the opener, 5 moves the
  // pointer away, 12 asks for the picture. The frame in which the picture arrives sets the count
  // back to 0 for the next shot.
  void frame_ui(platform::Context& ctx) override {
    const Shot* s = next_ < list_.size() ? &list_[next_] : nullptr;
    // Clears what the shot before left open, so that a dialog does not show up behind the next
    // menu.
    if (s && waited_ == 0) {
      ui_state.dark = s->dark;
      ui_state.system_theme = false;
      dialog.reset();
      ctx.close_popups();
    }
    // Opened before the window is drawn, so the dialog is already part of this frame.
    if (s && waited_ == 3 && !s->dialog.empty()) open_dialog(*this, s->dialog, s->args);
    if (s && waited_ == 3 && !s->opener.empty()) {
      // This frame has not been drawn yet, so the button's place is taken from the frame before.
      // The kind is checked too, so other nodes with the same label are not clicked.
      for (const platform::AccessNode& n : ctx.previous_accessibility()) {
        if (n.label != s->opener || n.kind != "button") continue;
        const platform::Vec2 at = n.rect.center();
        const platform::PointerButton b = s->secondary ? platform::PointerButton::Secondary : platform::PointerButton::Primary;
        ctx.push_synthetic({platform::InputEvent::moved(at), platform::InputEvent::button_event(at, b, true),
                            platform::InputEvent::button_event(at, b, false)});
        // Set only when the opener was found and clicked, so shots of dialogs leave the pointer
        // alone.
        rest_pointer_ = true;
        break;
      }
    }
    // The pointer leaves the opener a frame after its click, so that its tooltip does not cover the menu.
    if (s && waited_ == 5 && rest_pointer_) {
      ctx.push_synthetic({platform::InputEvent::moved({700, 600})});
      rest_pointer_ = false;
    }
    UiApp::frame_ui(ctx);
    ++frames_;
    for (const auto& e : ctx.input().events())
      if (const platform::ScreenshotImage* img = ctx.input().screenshot(e); img && img->id == 2000 + next_) {
        out_.push_back(*img);
        ++next_;
        waited_ = 0;
        ctx.request_repaint();
        return;
      }
    // Either all pictures are in or the limit is reached; the limit keeps a lost picture from
    // holding the test for ever. The picture is asked for once, as the count passes 12 a single
    // time per shot.
    if (next_ >= list_.size() || frames_ > 6000) ctx.output().close = true;
    else if (++waited_ == 12) ctx.output().screenshots.push_back(2000 + next_);
    // Keeps frames coming without user input, which the counting relies on.
    ctx.request_repaint();
  }

 private:
  std::vector<Shot> list_;
  std::vector<platform::ScreenshotImage>& out_;
  std::size_t next_ = 0;
  int frames_ = 0, waited_ = 0;
  bool rest_pointer_ = false;
};

TEST(GlDialogs2, AutomationDialogsAndTitleMenusInBothThemes) {
  const test_support::GlDisplay display("1920x1080x24");
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  platform::TextEngine text;
  platform::WindowOptions options;
  options.inner_size = {float(W), float(H)};
  options.min_inner_size = {100, 100};
  options.vsync = false;
  options.draw_screenshot_frames_only = true;  // only the shots are looked at
  const std::vector<Shot> list = dialogs2_shots();
  std::vector<platform::ScreenshotImage> images;
  const auto error = platform::run_native(options, text, [&](platform::Context& ctx) -> core::Result<std::unique_ptr<platform::App>, std::string> {
    engine::Engine e;
    engine::open_blank_book(e);
    // Results are dropped, so a command that fails here shows only as something absent from the
    // pictures.
    auto run = [&](const char* id, Json params) { (void)engine::run_command_for_ui(e, id, std::move(params)); };
    // Two scripts, one with a single command and one with two, give the dialogs entries of
    // different length.
    run("automate.newScript", Json::parse(R"js({"name": "Tidy headers", "commands": [{"command": "home.bold", "params": {}}]})js"));
    run("automate.newScript", Json::parse(R"js({"name": "Monthly totals", "commands": [
          {"command": "cell.set", "params": {"cell": "B9", "input": "=SUM(B2:B8)"}}, {"command": "home.bold", "params": {}}]})js"));
    // Raised after each use, so "North" goes to A1 and "TRUE" to A6.
    int row = 1;
    for (const char* input : {"North", "South", "East", "South", "10", "TRUE"})
      run("cell.set", Json{{"cell", "A" + std::to_string(row++)}, {"input", input}});
    // The first empty cell under the six inputs is selected, so the pick list opens below a column
    // with a repeated word, a number and a logical value.
    run("selection.set", Json{{"range", "A7"}});
    // A copy of the list goes to the app; the test still reads its own for the file names.
    auto app = std::make_unique<Dialogs2ShotApp>(std::move(e), list, images);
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
  // One picture for each shot, in the same order, or the files below would get the wrong names.
  ASSERT_EQ(images.size(), list.size());
  const char* dir = std::getenv("QUORVEL_DIALOGS2_SHOTS");
  // Used as it stands, unlike a parent folder; without the variable the pictures go under /tmp.
  const std::filesystem::path folder = dir ? dir : "/tmp/dialogs2_shots";
  std::filesystem::create_directories(folder);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const platform::ScreenshotImage& shot = images[i];
    ASSERT_EQ(shot.width, W);
    std::string perr;
    EXPECT_TRUE(platform::write_png_file((folder / (list[i].file + ".png")).string(), shot.rgba.data(), W, H, perr)) << perr;
  }
}

}  // namespace quorvel::ui::menus::gl_dialogs2_test
