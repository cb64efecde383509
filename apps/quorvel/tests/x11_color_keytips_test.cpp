// The Fill Color and Font Color palettes through key tips in the real window under the tests' Xvfb,
// with real X events: xdotool presses Alt, H, H (and Alt, H, F, C), the arrows walk the palette and
// Return picks; the saved book, read by openpyxl, holds the fill and the font colour picked. The
// screenshots of the open palettes, light and dark, are kept beside the program.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quorvel::app::x11_color_keytips_test {
namespace {

using testing_x11::read_file;
using testing_x11::run_tool;

fs::path kept_palette_shot(const std::string& name) { return fs::path(QUORVEL_PROGRAM).parent_path() / name; }

class ColorKeyTipsWindow : public testing::TestWithParam<bool> {
 protected:
  bool dark() const { return GetParam(); }
  std::string theme() const { return dark() ? "dark" : "light"; }

  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("color_keytips");
    book_ = testing_x11::copy_book("tests/fixtures/keys_fixture.xlsx", dir_);
    fs::create_directories(dir_ / "profile");
    std::ofstream(dir_ / "profile" / "ui.json")
        << "{\"dark\": " << (dark() ? "true" : "false") << ", \"systemTheme\": false}\n";
    pid_ = testing_x11::start_program(
        {.profile = dir_ / "profile", .stderr_log = dir_ / "stderr.log", .book = book_, .no_prefs = false});
    ASSERT_GT(pid_, 0);
    window_ = testing_x11::open_window("^book.xlsx - Ombrisk Dozev$", 60);
    ASSERT_FALSE(window_.empty()) << read_file(dir_ / "stderr.log");
  }
  void TearDown() override {
    if (pid_ > 0) testing_x11::stop_program(pid_, SIGTERM);
    fs::remove_all(dir_);
  }
  // One key a call, with time for its frames: a key that comes before the palette it is meant for
  // is the grid's.
  void keys(const std::vector<std::string>& names) {
    for (const std::string& name : names) testing_x11::key_alone(name);
  }
  void repeat(const std::string& name, int times) {
    for (int i = 0; i < times; ++i) testing_x11::key_alone(name);
  }
  void screenshot(const std::string& name) {
    const fs::path shot = kept_palette_shot("keytips_" + theme() + "_" + name + ".png");
    testing_x11::screenshot_box(testing_x11::window_box(window_), dir_ / "root.png", shot);
    EXPECT_TRUE(fs::exists(shot)) << shot;
  }

  fs::path dir_, book_;
  pid_t pid_ = -1;
  std::string window_;
};

TEST_P(ColorKeyTipsWindow, ArrowsAndReturnPickFromThePalettesOpenedByKeyTips) {
  // B1: Alt, H, H opens the Fill Color palette. The first Down lands on the first theme colour,
  // six more reach the standard row, three Rights its fourth colour, yellow.
  keys({"ctrl+Home", "Right", "alt", "h", "h"});
  screenshot("fill_palette");
  repeat("Down", 7);
  repeat("Right", 3);
  keys({"Return"});
  // C1: Alt, H, F, C opens the Font Color palette; the standard row's second colour is red.
  keys({"Right", "alt", "h", "f", "c"});
  screenshot("font_palette");
  repeat("Down", 7);
  keys({"Right", "Return"});
  (void)testing_x11::save_and_read_csv(dir_, book_);
  const std::string got = run_tool({"/usr/bin/python3", "-c",
                                    "import openpyxl, sys\n"
                                    "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                    "b, c = ws['B1'], ws['C1']\n"
                                    "print(b.fill.fill_type, b.fill.fgColor.rgb, c.font.color.rgb if c.font.color else None,\n"
                                    "      ws['A1'].fill.fill_type, c.fill.fill_type)\n",
                                    book_.string()});
  // Only the cells the palettes were opened on changed.
  EXPECT_EQ(got, "solid FFFFFF00 FFFF0000 None None\n") << read_file(dir_ / "stderr.log");
}

INSTANTIATE_TEST_SUITE_P(Themes, ColorKeyTipsWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_color_keytips_test
