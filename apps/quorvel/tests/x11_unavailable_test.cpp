// Keys that ask for what the build cannot show yet, through the real window under the tests' Xvfb:
// the dialog keys and Ctrl+P show a toast and leave the keyboard on the grid, so that Escape, typing
// and Ctrl+S still work. Screenshots of each state, light and dark, are kept beside the program.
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

namespace quorvel::app::x11_unavailable_test {
namespace {

using testing_x11::read_file;
using testing_x11::run_child;
using testing_x11::run_tool;

// The screenshots stay beside the program in the build tree.
fs::path kept_shot(const std::string& name) { return fs::path(QUORVEL_PROGRAM).parent_path() / name; }

class UnavailableWindow : public testing::TestWithParam<bool> {
 protected:
  bool dark() const { return GetParam(); }
  std::string theme() const { return dark() ? "dark" : "light"; }

  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("unavailable");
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
  void keys(std::vector<std::string> names) { testing_x11::keys_in_one_call(std::move(names)); }
  // The window as it is on the screen, kept as `name`.
  fs::path screenshot(const std::string& name) {
    const fs::path shot = kept_shot("unavailable_" + theme() + "_" + name + ".png");
    testing_x11::screenshot_box(testing_x11::window_box(window_), dir_ / "root.png", shot);
    EXPECT_TRUE(fs::exists(shot)) << shot;
    return shot;
  }
  // How many pixels of the rectangle differ between two screenshots.
  long changed_pixels(const fs::path& a, const fs::path& b, const std::string& crop) {
    const fs::path ca = dir_ / "a.png", cb = dir_ / "b.png";
    run_tool({"/usr/bin/convert", a.string(), "-crop", crop, "+repage", ca.string()});
    run_tool({"/usr/bin/convert", b.string(), "-crop", crop, "+repage", cb.string()});
    const plenk::ChildResult r = run_child({"/usr/bin/compare", "-metric", "AE", ca.string(), cb.string(), "null:"});
    return std::atol(r.err.c_str());
  }
  std::string pixel(const fs::path& png, int x, int y) { return testing_x11::pixel(png, x, y); }
  std::string save_and_read() { return testing_x11::save_and_read_csv(dir_, book_); }
  // Types one character into the active cell and enters it (one key a call: faster typing loses
  // characters in the editor).
  void type_entry(const std::string& key) {
    keys({key});
    keys({"Return"});
  }

  fs::path dir_, book_;
  pid_t pid_ = -1;
  std::string window_;
};

// The toast sits 48 points above the bottom of the cells, 320 wide, in the middle of the window.
constexpr const char* TOAST_BAND = "360x44+540+790";

TEST_P(UnavailableWindow, DialogKeysAndCtrlPThenEscapeTypingAndSave) {
  const fs::path before = screenshot("grid");
  keys({"ctrl+1"});
  const fs::path toast = screenshot("format_cells_toast");
  EXPECT_GT(changed_pixels(before, toast, TOAST_BAND), 500) << "no toast drawn";
  // The other dialog keys, then Escape: the keyboard is still the grid's.
  keys({"ctrl+f"});
  keys({"ctrl+h"});
  keys({"ctrl+g"});
  keys({"F5"});
  keys({"Escape"});
  keys({"ctrl+Home", "Down", "Down", "Down"});
  type_entry("7");
  screenshot("typed");
  // Ctrl+P: the File view's Print page in place of the grid; Escape brings the grid back.
  keys({"ctrl+p"});
  const fs::path print = screenshot("print_page");
  EXPECT_NE(pixel(print, 100, 450), pixel(before, 100, 450));  // the navigation column
  keys({"Escape"});
  EXPECT_EQ(pixel(screenshot("print_closed"), 700, 450), pixel(before, 700, 450));
  type_entry("8");
  EXPECT_EQ(save_and_read(), "2\n3\n6\n7\n8\n");
  // Once the toast has gone that band of the grid is as it was: looked at until then.
  long changed = 0;
  for (int i = 0; i < 40 && (changed = changed_pixels(before, screenshot("after_toast"), TOAST_BAND)) >= 50; ++i)
    std::this_thread::sleep_for(200ms);
  EXPECT_LT(changed, 50);
}

INSTANTIATE_TEST_SUITE_P(Themes, UnavailableWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_unavailable_test
