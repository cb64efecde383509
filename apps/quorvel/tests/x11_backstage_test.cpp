// The File view walked by the keyboard in the real window under the tests' Xvfb, with keys sent by
// xdotool: Ctrl+P opens it on Print, Alt shows its key tips, every page's letter opens that page
// (a screenshot of each with its badges), Alt I A types an author, Alt T M sets manual
// calculation, and Shift+Tab, the arrows and Return walk the page and the navigation column. The book saved with
// Ctrl+S holds the author and the calculation mode. In the light and the dark theme; the
// screenshots are kept in QUORVEL_BACKSTAGE_PNG's folder when it is set.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quorvel::app::x11_backstage_test {
namespace {

using testing_x11::read_file;
using testing_x11::run_tool;

constexpr int W = 1440, H = 900;

class BackstageWindow : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("backstage");
    fs::create_directories(dir_ / "profile");
    std::ofstream(dir_ / "profile" / "ui.json") << "{\"dark\": " << (GetParam() ? "true" : "false") << ", \"systemTheme\": false}\n";
    book_ = testing_x11::copy_book("tests/fixtures/keys_fixture.xlsx", dir_);
    pid_ = testing_x11::start_program({.profile = dir_ / "profile",
                                       .stderr_log = dir_ / "stderr.log",
                                       .book = book_,
                                       .no_prefs = false,
                                       .unset_graphics = true,
                                       .lang = "C.UTF-8"});
    ASSERT_GT(pid_, 0);
    window_ = testing_x11::open_window("^book.xlsx - Ombrisk Dozev$", 60);
    ASSERT_FALSE(window_.empty()) << read_file(dir_ / "stderr.log");
  }
  void TearDown() override {
    if (pid_ > 0) testing_x11::stop_program(pid_, SIGTERM);
    fs::remove_all(dir_);
  }
  void key(const std::string& name) { testing_x11::key_alone(name); }
  // The pixel of the window as "r,g,b", from a screenshot kept as `keep_as`.
  std::string shot(const std::string& keep_as, int x, int y) {
    testing_x11::settle(1800);
    testing_x11::WindowBox box = testing_x11::window_box(window_);
    box.width = W;
    box.height = H;
    const fs::path file = dir_ / "window.png";
    testing_x11::screenshot_box(box, dir_ / "root.png", file);
    if (const char* keep = std::getenv("QUORVEL_BACKSTAGE_PNG")) {
      fs::create_directories(keep);
      fs::copy_file(file, fs::path(keep) / ((GetParam() ? "dark_" : "light_") + keep_as + ".png"), fs::copy_options::overwrite_existing);
    }
    return testing_x11::pixel(file, x, y);
  }
  // Whether a pixel is the navigation column's fill (#234531 dark, #107C41 light), give or take the
  // rounding of its reading: the free stretch below the column's rows shows it while the view is open.
  bool nav_fill(const std::string& rgb) const {
    int r = -1, g = -1, b = -1;
    if (std::sscanf(rgb.c_str(), "%d,%d,%d", &r, &g, &b) != 3) return false;
    const int want[3] = {GetParam() ? 0x23 : 0x10, GetParam() ? 0x45 : 0x7C, GetParam() ? 0x31 : 0x41};
    return std::abs(r - want[0]) <= 2 && std::abs(g - want[1]) <= 2 && std::abs(b - want[2]) <= 2;
  }
  std::string unzip(const std::string& part) { return run_tool({"/usr/bin/unzip", "-p", book_.string(), part}); }

  fs::path dir_, book_;
  pid_t pid_ = -1;
  std::string window_;
};

TEST_P(BackstageWindow, EveryPageByKeyTipAndTheKeysReachTheWorkbook) {
  key("ctrl+p");
  EXPECT_TRUE(nav_fill(shot("print", 150, 640))) << read_file(dir_ / "stderr.log");
  key("Alt_L");
  EXPECT_TRUE(nav_fill(shot("keytips", 150, 640)));
  // Each page by its letter, its own badges shown, then Escape back to the column's letters.
  for (const auto& [letter, page] : std::vector<std::pair<std::string, std::string>>{{"h", "home"},
                                                                                      {"n", "new"},
                                                                                      {"o", "open"},
                                                                                      {"i", "info"},
                                                                                      {"a", "saveAs"},
                                                                                      {"p", "print"},
                                                                                      {"e", "export"},
                                                                                      {"t", "options"}}) {
    key(letter);
    EXPECT_TRUE(nav_fill(shot("keytips_" + page, 150, 640))) << page;
    key("Escape");
  }
  key("Escape");  // key tips off; the view stays
  EXPECT_TRUE(nav_fill(shot("keytips_off", 150, 640)));
  // Alt I A: the Author field takes the keys; Tab leaves it and writes the property.
  key("Alt_L");
  key("i");
  key("a");
  key("ctrl+a");  // the book's author, replaced by what is typed
  for (const char c : std::string("Ann")) key(std::string(1, c));
  key("Tab");
  EXPECT_TRUE(nav_fill(shot("info_author", 150, 640)));
  key("Escape");
  // Alt T M: manual calculation.
  key("Alt_L");
  key("t");
  key("m");
  EXPECT_TRUE(nav_fill(shot("options_manual", 150, 640)));
  // From the New page, Shift+Tab walks back over its four tiles to the column's foot (Options); Up
  // twice is Export; Return opens it.
  key("Alt_L");
  key("n");
  key("Escape");
  key("Escape");
  for (int i = 0; i < 5; ++i) key("shift+Tab");
  key("Up");
  key("Up");
  key("Return");
  EXPECT_TRUE(nav_fill(shot("tab_export", 150, 640)));
  key("Escape");
  key("Escape");
  EXPECT_FALSE(nav_fill(shot("closed", 150, 640))) << "Escape closes the view";
  // The book was last written when the test copied it in, long before this save.
  const auto before = fs::last_write_time(book_);
  key("ctrl+s");
  testing_x11::wait_written(book_, before, dir_ / "stderr.log");
  EXPECT_NE(unzip("docProps/core.xml").find(">Ann</dc:creator>"), std::string::npos) << unzip("docProps/core.xml");
  EXPECT_NE(unzip("xl/workbook.xml").find("calcMode=\"manual\""), std::string::npos) << unzip("xl/workbook.xml");
}

INSTANTIATE_TEST_SUITE_P(Themes, BackstageWindow, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_backstage_test
