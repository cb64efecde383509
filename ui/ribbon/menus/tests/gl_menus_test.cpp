// Every menu body drawn in the whole window through OpenGL under Xvfb, in the light and the dark
// theme: the shortcut menu over cells with each of its sub-menus, the Home tab's drop-downs and the
// Conditional Formatting sub-menus, the Cell Styles gallery, and the sheet tab menu with its Tab Color
// palette. The pictures are kept in the build folder (QUORVEL_MENU_SHOTS) to be looked at.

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
#include "ui/sheet_tabs.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::menus::gl_menus_test {

// Drives the real window through a list of menu shots and checks one pixel of most of them. A
// table is doubled into light and dark shots, and an app subclass steps through them by counting
// frames: reset, open the menu, rest the pointer on a sub-menu row if one is named, then ask for a
// screenshot. The images land in a vector owned by the test, in list order, so that image i
// belongs to shot i. Once the window has closed, the test writes each image as a PNG and compares
// the pop-up's corner with the theme colour.
constexpr int W = 1600, H = 900;
// Where the cell menu and the drop-downs open; the pixel check at the end reads 3 px inside this
// point, so the two must move together.
constexpr platform::Vec2 MENU_AT{320, 200};

enum class Opener : std::uint8_t { CellMenu, DropDown, SheetTab };
using Body = void (*)(UiApp&, widgets::Area&);

// The body is set for DropDown shots only; the other two openers go through the app's own menus
// and leave it null. The hover view points at string literals, so it stays valid when a Shot is
// copied.
struct Shot {
  std::string name;
  Opener opener = Opener::DropDown;
  Body body = nullptr;
  std::string_view hover;  // a sub-menu row the pointer rests on
  bool dark = false;
};

void shot_paste(UiApp& a, widgets::Area& m) { paste_menu(a, m); }
// The row source is a template argument, not a captured value, so each instance is a plain
// function that fits the Body pointer.
template <std::span<const ribbon::MenuItem> (*Rows)()>
void shot_rows(UiApp& a, widgets::Area& m) {
  (void)ribbon::show_menu_items(a, m, Rows());
}

std::vector<Shot> shots() {
  const struct {
    std::string_view name;
    Opener opener;
    Body body;
    std::string_view hover;
  } menus[] = {
      {"cell_menu", Opener::CellMenu, nullptr, ""},
      {"cell_menu_paste_options", Opener::CellMenu, nullptr, "Paste options"},
      {"cell_menu_formatting", Opener::CellMenu, nullptr, "Formatting"},
      {"cell_menu_editing", Opener::CellMenu, nullptr, "Editing"},
      {"paste", Opener::DropDown, shot_paste, ""},
      {"underline", Opener::DropDown, underline_menu, ""},
      {"borders", Opener::DropDown, borders_menu, ""},
      {"font_color", Opener::DropDown, font_color_menu, ""},
      {"fill_color", Opener::DropDown, fill_color_menu, ""},
      {"orientation", Opener::DropDown, shot_rows<orientation_rows>, ""},
      {"merge", Opener::DropDown, shot_rows<merge_rows>, ""},
      {"accounting", Opener::DropDown, shot_rows<accounting_rows>, ""},
      {"insert_cells", Opener::DropDown, shot_rows<insert_cells_rows>, ""},
      {"delete_cells", Opener::DropDown, shot_rows<delete_cells_rows>, ""},
      {"cells_format", Opener::DropDown, shot_rows<cells_format_rows>, ""},
      {"conditional", Opener::DropDown, conditional_format_menu, ""},
      {"conditional_highlight", Opener::DropDown, conditional_format_menu, "Highlight Cells Rules"},
      {"conditional_top_bottom", Opener::DropDown, conditional_format_menu, "Top/Bottom Rules"},
      {"conditional_data_bars", Opener::DropDown, conditional_format_menu, "Data Bars"},
      {"conditional_color_scales", Opener::DropDown, conditional_format_menu, "Color Scales"},
      {"conditional_icon_sets", Opener::DropDown, conditional_format_menu, "Icon Sets"},
      {"conditional_clear", Opener::DropDown, conditional_format_menu, "Clear Rules"},
      {"cell_styles", Opener::DropDown, show_cell_style_gallery, ""},
      {"notes", Opener::DropDown, notes_menu, ""},
      {"sheet_tab", Opener::SheetTab, nullptr, ""},
      {"sheet_tab_color", Opener::SheetTab, nullptr, "Tab Color"},
  };
  std::vector<Shot> out;
  // All light shots come first, then the dark ones: with 26 table rows, "light_cell_menu" is shot
  // 0 and "dark_cell_menu" is shot 26.
  for (bool dark : {false, true})
    for (const auto& m : menus)
      out.push_back({std::string(dark ? "dark_" : "light_") + std::string(m.name), m.opener, m.body, m.hover, dark});
  return out;
}

// The image vector is held by reference and must outlive the app, as the test reads it after the
// window is gone.
class ShotApp : public UiApp {
 public:
  ShotApp(engine::Engine e, std::vector<Shot> list, std::vector<platform::ScreenshotImage>& out)
      : UiApp(std::move(e), HostServices{}), list_(std::move(list)), out_(out) {}
  void frame_ui(platform::Context& ctx) override {
    const Shot* s = next_ < list_.size() ? &list_[next_] : nullptr;
    // First frame of a shot: the theme is switched and the last shot's menus are dropped before
    // the base class draws, so nothing of the previous shot carries over.
    if (s && waited_ == 0) {
      ui_state.dark = s->dark;
      ui_state.system_theme = false;
      context_menu_request.reset();
      sheet_tab_menu.reset();
      ctx.close_popups();
    }
    UiApp::frame_ui(ctx);
    if (s && s->opener == Opener::DropDown && waited_ >= 2) {
      platform::Response anchor;
      anchor.rect = platform::Rect{MENU_AT, MENU_AT};
      // Called again on each later frame, since the body is drawn by this call, but the open flag
      // is true on frame 2 alone. The shot's index in the id gives each drop-down a pop-up of its
      // own.
      widgets::menu_popup(ctx, platform::Id::fixed("gl_menus.popup").with(std::uint64_t(next_)), anchor, waited_ == 2,
                          [&](widgets::Area& m) { s->body(*this, m); });
    }
    if (s && waited_ == 2 && s->opener == Opener::CellMenu) open_context_menu(*this, MENU_AT.x, MENU_AT.y);
    if (s && waited_ == 2 && s->opener == Opener::SheetTab) {
      const engine::OpenWorkbook& book = *engine.active_book();
      // Index 1 is the second tab, which exists because the test inserts a sheet into the blank
      // book.
      open_sheet_tab_menu(*this, ctx, sheet_tab_items(*book.model)[1], {MENU_AT.x, 600});
    }
    // Three frames after opening, the row is looked up by label among the drawn nodes; the frames
    // left before the screenshot give its sub-menu time to appear.
    if (s && waited_ == 5 && !s->hover.empty()) {
      for (const platform::AccessNode& n : ctx.accessibility()) {
        if (n.label != s->hover) continue;
        ctx.push_synthetic({platform::InputEvent::moved(n.rect.center())});
        break;
      }
    }
    ++frames_;
    for (const auto& e : ctx.input().events())
      if (const platform::ScreenshotImage* img = ctx.input().screenshot(e); img && img->id == 1000 + next_) {
        out_.push_back(*img);
        ++next_;
        waited_ = 0;
        ctx.request_repaint();
        return;
      }
    // The count passes 10 once per shot, so one screenshot is asked for and later frames just wait
    // for it. The 6000-frame limit ends a run whose image never comes, and the image count check
    // then fails.
    if (next_ >= list_.size() || frames_ > 6000) ctx.output().close = true;
    else if (++waited_ == 10) ctx.output().screenshots.push_back(1000 + next_);
    ctx.request_repaint();
  }

 private:
  std::vector<Shot> list_;
  std::vector<platform::ScreenshotImage>& out_;
  std::size_t next_ = 0;
  int frames_ = 0, waited_ = 0;
};

TEST(GlMenus, EveryMenuInBothThemes) {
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
    (void)engine::run_command_for_ui(e, "home.insertSheet", engine::Json::object());
    (void)engine::run_command_for_ui(e, "cell.set", engine::Json{{"cell", "B2"}, {"input", "1234.5"}});
    auto app = std::make_unique<ShotApp>(std::move(e), list, images);
    app->install_fonts = [](platform::Context& c, Language language, const std::vector<std::string>& fonts) {
      theme::install_font_definitions(c, theme::build_fonts(language, fonts));
    };
    app->install_fonts(ctx, Language::English, {});
    theme::apply_visuals(ctx, false);
    grid::install_grid_view(*app);
    ribbon::install_ribbon(*app);
    install_menus(*app);
    // The program's own copy of B2:C3: the shortcut menu shows "Insert Copied Cells…".
    (void)execute_command(*app, "selection.set", Json{{"range", "B2:C3"}});
    (void)execute_command(*app, "edit.copy", Json::object());
    return std::unique_ptr<platform::App>(std::move(app));
  });
  ASSERT_FALSE(error.has_value()) << *error;
  ASSERT_EQ(images.size(), list.size());
  const char* dir = std::getenv("QUORVEL_MENU_SHOTS");
  const std::filesystem::path folder = dir ? dir : "/tmp/menu_shots";
  std::filesystem::create_directories(folder);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const platform::ScreenshotImage& shot = images[i];
    ASSERT_EQ(shot.width, W);
    std::string perr;
    EXPECT_TRUE(platform::write_png_file((folder / (list[i].name + ".png")).string(), shot.rgba.data(), W, H, perr)) << perr;
    auto at = [&](int px, int py) {
      // Four bytes a pixel, rows W pixels long: (323, 203) starts at byte (203 * 1600 + 323) * 4 =
      // 1300492.
      const std::uint8_t* p = shot.rgba.data() + (std::size_t(py) * W + std::size_t(px)) * 4;
      return platform::Color::rgb(p[0], p[1], p[2]);
    };
    SCOPED_TRACE(list[i].name);
    // The pop-up's own background just inside its top-left corner, in the theme's pop-up colour.
    const platform::Color bg = theme::colors_for(list[i].dark).window_bg;
    // The sheet tab menu is opened at y 600 instead of MENU_AT, so 0 marks it as having no pixel
    // to check.
    const int y = list[i].opener == Opener::SheetTab ? 0 : int(MENU_AT.y) + 3;
    if (y > 0) EXPECT_EQ(at(int(MENU_AT.x) + 3, y), bg);
  }
}

}  // namespace quorvel::ui::menus::gl_menus_test
