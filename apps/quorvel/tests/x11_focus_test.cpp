// Where the keys go after the window's own buttons, through the real window under the tests' Xvfb:
// xdotool moves the pointer and clicks in one go (the click lands in the frame the pointer arrives
// in) and types one key a call; LibreOffice reads every sheet of what Ctrl+S saved.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quorvel::app::x11_focus_test {
namespace {

using testing_x11::read_file;
using testing_x11::run_tool;

// Places in the 1440 x 900 window, in window pixels: the sheet-tab row's middle, its first tab and
// the New sheet button after the 60 % wide strip, and the OK of a one-line message box.
constexpr int TAB_ROW_Y = 900 - 26 - 16;
constexpr int FIRST_TAB_X = 88 + 30;
constexpr int NEW_SHEET_X = 88 + 811 + 6 + 13;
constexpr int OK_X = 890, OK_Y = 472;

class FocusWindow : public testing::Test {
 protected:
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("focus");
    book_ = testing_x11::copy_book("tests/fixtures/keys_fixture.xlsx", dir_);
    pid_ = testing_x11::start_program(
        {.profile = dir_ / "profile", .stderr_log = dir_ / "stderr.log", .book = book_, .no_prefs = true});
    ASSERT_GT(pid_, 0);
    window_ = testing_x11::open_window("^book.xlsx - Ombrisk Dozev$", 60);
    ASSERT_FALSE(window_.empty()) << read_file(dir_ / "stderr.log");
  }
  void TearDown() override {
    if (pid_ > 0) testing_x11::stop_program(pid_, SIGTERM);
    fs::remove_all(dir_);
  }
  // One key a call, with time for the frames between them.
  void keys(const std::vector<std::string>& names) {
    for (const std::string& n : names) testing_x11::key_alone(n);
  }
  // The pointer moves there and clicks at once (`count` clicks).
  void click(int x, int y, int count = 1) {
    run_tool({"/usr/bin/xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y), "click",
              "--repeat", std::to_string(count), "--delay", "60", "1"});
    testing_x11::settle(1800);
  }
  // The window as it shows now, kept beside the window test's picture (when the run names one).
  void keep_window_picture(const std::string& name) {
    const char* keep = std::getenv("QUORVEL_WINDOW_PNG");
    if (!keep) return;
    testing_x11::screenshot_box(testing_x11::window_box(window_), dir_ / "root.png",
                                fs::path(keep).parent_path() / name);
  }
  // Ctrl+S, then every sheet of the saved book as LibreOffice reads it: sheet name → CSV text.
  std::map<std::string, std::string> save_and_read() {
    const auto before = fs::last_write_time(book_);
    keys({"ctrl+s"});
    testing_x11::wait_written(book_, before, dir_ / "stderr.log");
    const fs::path out = dir_ / "csv";
    fs::remove_all(out);
    testing_x11::soffice_convert(dir_, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                                 out, book_);
    std::map<std::string, std::string> sheets;
    if (!fs::exists(out)) return sheets;
    for (const auto& entry : fs::directory_iterator(out)) {
      const std::string name = entry.path().stem().string();  // book-Sheet1
      if (name.rfind("book-", 0) == 0) sheets[name.substr(5)] = read_file(entry.path());
    }
    return sheets;
  }

  fs::path dir_, book_;
  pid_t pid_ = -1;
  std::string window_;
};

TEST_F(FocusWindow, NewSheetThenTypingLandsInTheNewSheet) {
  click(NEW_SHEET_X, TAB_ROW_Y);
  // Enter once commits, once more moves down: neither adds a sheet.
  keys({"h", "i", "Return", "Return"});
  keep_window_picture("focus_new_sheet.png");
  const auto sheets = save_and_read();
  ASSERT_EQ(sheets.size(), 2u) << read_file(dir_ / "stderr.log");
  ASSERT_TRUE(sheets.count("Sheet2"));
  EXPECT_EQ(sheets.at("Sheet2"), "hi\n");
  EXPECT_EQ(sheets.at("Sheet1"), "2\n3\n6\n");
}

TEST_F(FocusWindow, DoubleClickedTabTakesTheTypedName) {
  click(FIRST_TAB_X, TAB_ROW_Y, 2);
  keys({"d", "a"});
  keep_window_picture("focus_tab_rename.png");
  keys({"t", "a", "Return"});
  const auto sheets = save_and_read();
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets.begin()->first, "data");
  EXPECT_EQ(sheets.begin()->second, "2\n3\n6\n");
}

TEST_F(FocusWindow, OkOnAFormulaErrorThenEscapeCancelsTheEntry) {
  keys({"ctrl+Home", "equal", "1", "plus", "Return"});
  // The box shows; OK is clicked as the pointer arrives. Escape then cancels the entry, and the
  // grid takes the next typing: A1 becomes 7 (not =1+7).
  click(OK_X, OK_Y);
  keys({"Escape", "7", "Return"});
  const auto sheets = save_and_read();
  ASSERT_TRUE(sheets.count("Sheet1")) << read_file(dir_ / "stderr.log");
  EXPECT_EQ(sheets.at("Sheet1"), "7\n3\n21\n");  // A3 is =A1*A2
}

}  // namespace
}  // namespace quorvel::app::x11_focus_test
