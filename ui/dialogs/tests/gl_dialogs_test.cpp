// Every dialog the slot can hold, and each page of Format Cells, drawn through OpenGL under Xvfb with
// Mesa's software renderer in the light and the dark theme. Each picture is kept as
// {name}_{light|dark}.png in the build folder; a probe checks the window's own fill inside it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/dialogs/dialog_rows.hpp"
#include "ui/platform/tests/support/screenshot_probe.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/tests/support/program_window.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/theme.hpp"

namespace quorvel::ui::gl_dialogs_test {
namespace {

using platform::Color;

struct Shot {
  std::string file;  // the picture's name
  std::string name;  // the dialog
  Json args;
};

// Lists the pictures of one theme. The theme is part of the file name, so the light and the dark
// run don't overwrite each other.
std::vector<Shot> shots(bool dark) {
  const std::string theme = dark ? "_dark" : "_light";
  std::vector<Shot> out;
  // Walks the program's own table of dialogs, so a newly added row is pictured without a change
  // here.
  for (const DialogRow& row : dialog_rows()) {
    // Rows with an open function of their own are left out.
    if (row.open) continue;
    Json args = Json::object();
    if (row.name == "openPassword") args["path"] = "/home/user/Budget.xlsx";
    if (row.name == "saveChanges") args["title"] = "Budget.xlsx";
    if (row.name == "unhideSheet") args["sheets"] = {"Data", "Notes"};
    // A true "changed" and a filled "values" make solver_results_body draw its two radio buttons
    // and the report ticks as well.
    if (row.name == "solverResults")
      args = Json{{"message", "Solver found an optimal solution. All constraints are satisfied."}, {"changed", true},
                  {"values", {{"B2", 2.0}, {"B3", 6.0}}}};
    out.push_back({std::string(row.name) + theme + ".png", std::string(row.name), args});
  }
  for (const char* tab : {"Contributors", "Models"})
    out.push_back({std::string("about_") + tab + theme + ".png", "about", Json{{"tab", tab}}});
  // The loop above pictures the picker; naming a tool opens its form directly.
  for (const char* tool : {"histogram", "regression"})
    out.push_back({std::string("analysisToolPak_") + tool + theme + ".png", "analysisToolPak", Json{{"tool", tool}}});
  out.push_back({"cfQuick_between" + theme + ".png", "cfQuick",
                 Json{{"type", "cellIs"}, {"operator", "between"}, {"title", "Between\xE2\x80\xA6"}}});
  out.push_back({"cfQuick_timePeriod" + theme + ".png", "cfQuick", Json{{"type", "timePeriod"}, {"title", "A Date Occurring"}}});
  out.push_back({"recommendedCharts_all" + theme + ".png", "recommendedCharts", Json{{"tab", "All Charts"}}});
  for (const char* page : {"Number", "Alignment", "Font", "Border", "Fill", "Protection"})
    out.push_back({std::string("formatCells_") + page + theme + ".png", "formatCells", Json{{"tab", page}}});
  return out;
}

// `window` stays empty unless a dialog is found among the accessibility nodes, which the test
// checks before probing.
struct Taken {
  std::string file;
  platform::ScreenshotImage image;
  platform::Rect window;
  Color fill;
};

std::vector<Taken> take_all(bool dark) {
  const std::vector<Shot> list = shots(dark);
  std::vector<Taken> taken;
  // The hook's place in the list: `at` is the current shot, opened_at the frame its dialog was
  // opened in, with 0 for not yet, and `asked` whether its screenshot was requested.
  std::size_t at = 0;
  int opened_at = 0;
  bool asked = false;
  const auto hook = [&](platform::Context& ctx, UiApp& ui, int frame) {
    // Nothing is opened before the fonts are ready, and the window closes once the list is done.
    if (!ui.fonts_ready || at >= list.size()) {
      if (at >= list.size()) ctx.output().close = true;
      return;
    }
    // One id per shot, so a picture can't be taken for that of another dialog.
    const std::uint64_t id = 5000 + at;
    if (const platform::ScreenshotImage* img = test_support::arrived_screenshot(ctx, id)) {
      // The image is copied out, and the fill colour is noted from the theme in use at that
      // moment.
      Taken t{list[at].file, *img, {}, theme::theme_colors(ctx).window_bg};
      for (const platform::AccessNode& n : ctx.accessibility())
        if (n.kind == "dialog") t.window = n.rect;
      taken.push_back(std::move(t));
      // The slot and any message box are cleared before the next shot, which opens in a later
      // frame.
      ui.dialog.reset();
      ui.message_box.reset();
      if (list[at].name == "selectData") (void)run_ui_command(ui, "chart.delete", Json::object());
      ++at;
      asked = false;
      opened_at = 0;
      return;
    }
    if (opened_at == 0) {
      // A worksheet with something in it, and the dialog over it.
      (void)run_ui_command(ui, "cell.set", Json{{"cell", "A1"}, {"input", "1234.5"}});
      Json args = list[at].args;
      // Select Data opens on a chart of the sheet, which goes again once it is taken.
      if (list[at].name == "selectData") {
        (void)run_ui_command(ui, "selection.set", Json{{"range", "A1"}});
        // If the chart can't be made, the dialog opens without a "chart" argument.
        if (const Outcome made = run_ui_command(ui, "insert.chart", Json{{"type", "column"}, {"subtype", ""}})) args["chart"] = made.value()["chart"];
      }
      open_dialog(ui, list[at].name, args);
      opened_at = frame;
    } else if (!asked && frame >= opened_at + 4) {
      // Requested once, at least four frames after opening: a dialog opened in frame 10 is
      // pictured from frame 14 on.
      ctx.output().screenshots.push_back(id);
      asked = true;
    }
  };
  platform::WindowOptions options = test_support::test_window();
  options.draw_screenshot_frames_only = true;  // only the shots are looked at
  const auto error = test_support::run_program_window(options, [&] {
    auto ui = test_support::blank_program(dark);
    ui->install_fonts = [](platform::Context& c, Language language, const std::vector<std::string>& fonts) {
      theme::install_font_definitions(c, theme::build_fonts(language, fonts));
    };
    // The last argument grows with the list, 30 shots giving 700.
    return std::make_unique<test_support::ProgramApp>(std::move(ui), hook, 20 * int(list.size()) + 100);
  });
  // EXPECT and not ASSERT, since gtest's ASSERT macros can't be used in a function that returns a
  // value.
  EXPECT_FALSE(error.has_value()) << *error;
  // A shot that never arrived shows up as a difference in count.
  EXPECT_EQ(taken.size(), list.size());
  return taken;
}

TEST(GlDialogs, EveryDialogAndFormatCellsPageLightAndDark) {
  // Has to live through both runs, as each opens its window on it.
  const test_support::GlDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  for (bool dark : {false, true}) {
    for (const Taken& t : take_all(dark)) {
      // Four bytes to a pixel, so 800 by 600 makes 1,920,000; checked before a pixel is read.
      ASSERT_EQ(t.image.rgba.size(), std::size_t(t.image.width) * t.image.height * 4) << t.file;
      // Kept ahead of the probe, so a picture that fails it can still be looked at.
      test_support::keep_png(t.image, "QUORVEL_DIALOGS_PNG", t.file);
      ASSERT_GT(t.window.width(), 0) << t.file;
      // The window's own fill just inside its left edge, below the title bar.
      const test_support::Px p = test_support::pixel_at(t.image, t.window.min.x + 4, t.window.min.y + 40);
      EXPECT_TRUE(test_support::near(p, t.fill, 6)) << t.file << " " << int(p.r) << "," << int(p.g) << "," << int(p.b);
    }
  }
}

}  // namespace
}  // namespace quorvel::ui::gl_dialogs_test
