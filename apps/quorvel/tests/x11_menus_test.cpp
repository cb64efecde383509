// The shortcut menu over cells and the sheet tab menu through the real window under the tests'
// Xvfb, with real X events: right-clicks by xdotool open them, the arrows and Return run their rows
// (Bold from the Formatting sub-menu, Duplicate on the tab), and the saved book holds both. The
// screenshots of the open menus, light and dark, are kept beside the program.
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

namespace quorvel::app::x11_menus_test {
namespace {

using testing_x11::read_file;
using testing_x11::run_tool;

fs::path kept_shot(const std::string& name) { return fs::path(QUORVEL_PROGRAM).parent_path() / name; }

class MenusWindow : public testing::TestWithParam<bool> {
 protected:
  bool dark() const { return GetParam(); }
  std::string theme() const { return dark() ? "dark" : "light"; }

  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("menus");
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
  // One key a call, with time for its frames: a loaded machine draws slowly, and a key that comes
  // before the menu it is meant for is the grid's.
  void keys(const std::vector<std::string>& names) {
    for (const std::string& name : names) testing_x11::key_alone(name);
  }
  // A right-click at a point of the window, then time for its frames.
  void right_click(int x, int y) {
    run_tool({"/usr/bin/xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y), "click", "3"});
    testing_x11::settle(4500);
  }
  void screenshot(const std::string& name) {
    const fs::path shot = kept_shot("menus_" + theme() + "_" + name + ".png");
    testing_x11::screenshot_box(testing_x11::window_box(window_), dir_ / "root.png", shot);
    EXPECT_TRUE(fs::exists(shot)) << shot;
  }

  fs::path dir_, book_;
  pid_t pid_ = -1;
  std::string window_;
};

TEST_P(MenusWindow, RightClicksOpenTheMenusAndTheKeysRunTheirRows) {
  // H3 of the grid: the menu opens at the pointer. Down six times reaches "Formatting", Return opens
  // it, Down and Return run its first row, Bold.
  right_click(508, 264);
  screenshot("cell");
  keys({"Down", "Down", "Down", "Down", "Down", "Down", "Return"});
  screenshot("cell_formatting");
  keys({"Down", "Return"});
  // The first sheet's tab: Down five times reaches "Duplicate".
  right_click(120, 862);
  screenshot("tab");
  keys({"Down", "Down", "Down", "Down", "Down", "Return"});
  (void)testing_x11::save_and_read_csv(dir_, book_);
  const std::string got = run_tool({"/usr/bin/python3", "-c",
                                    "import openpyxl, sys\n"
                                    "wb = openpyxl.load_workbook(sys.argv[1])\n"
                                    "bold = [c.coordinate for ws in wb for row in ws.iter_rows() for c in row if c.font.b]\n"
                                    "print(len(wb.sheetnames), sorted(set(bold)))\n",
                                    book_.string()});
  EXPECT_EQ(got, "2 ['H3']\n");  // the fixture's sheet and its duplicate; the right-clicked cell in bold
}

// The words beside a ribbon icon are its button: a click on "Wrap Text" (not on its icon) wraps the
// active cell, A1 of the fixture, and the saved book says so.
TEST_P(MenusWindow, ClickOnTheWrapTextWordsWrapsTheCell) {
  testing_x11::click_at(window_, 590, 87);  // the middle of the words, right of the icon
  screenshot("wrap_text_words");
  (void)testing_x11::save_and_read_csv(dir_, book_);
  const std::string got = run_tool({"/usr/bin/python3", "-c",
                                    "import openpyxl, sys\n"
                                    "wb = openpyxl.load_workbook(sys.argv[1])\n"
                                    "print(bool(wb.active['A1'].alignment.wrap_text))\n",
                                    book_.string()});
  EXPECT_EQ(got, "True\n");
}

// A second book leaves the first in reach: Ctrl+N shows a new Book2, and Switch Windows on the View
// tab lists both; the arrows and Return pick book.xlsx, whose name the window's title shows again.
TEST_P(MenusWindow, SwitchWindowsBringsBackTheFirstBook) {
  keys({"ctrl+n"});
  ASSERT_FALSE(testing_x11::find_window("^Book[0-9]+ - Ombrisk Dozev$", 30).empty()) << "the new book is shown";
  testing_x11::click_at(window_, 585, 53);   // the View tab
  testing_x11::click_at(window_, 709, 102);  // Switch Windows
  screenshot("switch_windows");
  keys({"Down", "Return"});
  EXPECT_FALSE(testing_x11::find_window("^book.xlsx - Ombrisk Dozev$", 30).empty()) << "the first book is active again";
}

INSTANTIATE_TEST_SUITE_P(Themes, MenusWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_menus_test
