// The grid's keys and the clipboard through the real window under the tests' Xvfb: xdotool types
// through SDL's own key path, xclip reads and owns the X11 clipboard, LibreOffice reads what was
// saved and makes the HTML table that is pasted.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"
#include "apps/quorvel/x11_clipboard.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quorvel::app::x11_keys_test {
namespace {

using testing_x11::read_file;
using testing_x11::run_tool;

std::string xclip_out(const std::string& target) {
  return run_tool({"/usr/bin/xclip", "-selection", "clipboard", "-o", "-t", target}, 20);
}

class KeysWindow : public testing::Test {
 protected:
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("keys");
    book_ = testing_x11::copy_book("tests/fixtures/keys_fixture.xlsx", dir_);
    pid_ = testing_x11::start_program(
        {.profile = dir_ / "profile", .stderr_log = dir_ / "stderr.log", .book = book_, .no_prefs = true});
    ASSERT_GT(pid_, 0);
    window_ = testing_x11::open_window("^book.xlsx - Ombrisk Dozev$", 60);
    ASSERT_FALSE(window_.empty()) << read_file(dir_ / "stderr.log");
  }
  void TearDown() override {
    for (pid_t pid : owners_) testing_x11::stop_background(pid);
    if (pid_ > 0) testing_x11::stop_program(pid_, SIGTERM);
    fs::remove_all(dir_);
  }
  void keys(std::vector<std::string> names) { testing_x11::keys_in_one_call(std::move(names)); }
  // xclip owning the clipboard with this text until the test ends.
  void xclip_owns(const std::string& text) {
    const fs::path file = dir_ / ("clip-" + std::to_string(owners_.size()));
    std::ofstream(file, std::ios::binary) << text;
    owners_.push_back(testing_x11::start_background(
        {"xclip", "-selection", "clipboard", "-quiet", "-t", "UTF8_STRING", "-i", file.string()}));
    for (int i = 0; i < 200 && xclip_out("UTF8_STRING") != text; ++i) std::this_thread::sleep_for(25ms);
  }
  std::string save_and_read() { return testing_x11::save_and_read_csv(dir_, book_); }

  fs::path dir_, book_;
  pid_t pid_ = -1;
  std::string window_;
  std::vector<pid_t> owners_;
};

TEST_F(KeysWindow, CopyPutsTextAndTableThenOutsideTextPastesAndUndoes) {
  keys({"ctrl+Home", "shift+Down", "shift+Down", "ctrl+c"});
  std::string text;
  for (int i = 0; i < 40 && (text = xclip_out("UTF8_STRING")).empty(); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(text, "2\n3\n6\n");
  const std::string html = xclip_out("text/html");
  EXPECT_NE(html.find("<table"), std::string::npos) << html;
  EXPECT_NE(html.find(">6<"), std::string::npos) << html;

  xclip_owns("4\t5");
  keys({"ctrl+Home", "Right", "Right", "ctrl+v"});
  EXPECT_EQ(save_and_read(), "2,,4,5\n3,,,\n6,,,\n");
  keys({"ctrl+z"});
  EXPECT_EQ(save_and_read(), "2\n3\n6\n");
}

TEST_F(KeysWindow, HtmlTableFromLibreOfficeKeepsItsNumbers) {
  const fs::path html_dir = dir_ / "html";
  testing_x11::soffice_convert(dir_, "html", html_dir, fs::absolute("tests/fixtures/keys_html_source.xlsx"));
  const std::string page = read_file(html_dir / "keys_html_source.html");
  ASSERT_NE(page.find("<table"), std::string::npos);
  // Both flavours at once, as a spreadsheet copying the two cells offers them.
  X11Clipboard clipboard;
  ASSERT_EQ(clipboard.write(page, "12.5 kg\t1234.5"), std::nullopt);
  for (int i = 0; i < 100 && xclip_out("UTF8_STRING").empty(); ++i) std::this_thread::sleep_for(25ms);
  // Typing on the grid opens the editor; Enter commits and A3 follows.
  keys({"ctrl+Home"});
  testing_x11::type_text("123");
  keys({"Return"});
  keys({"ctrl+Home", "Down", "Down", "Down", "ctrl+v"});
  // The text alone would give the text "12.5 kg"; the table's value makes it the number 12.5.
  EXPECT_EQ(save_and_read(), "123,\n3,\n369,\n12.5,1234.5\n");
}

// Text typed at xdotool's own pace, a key every few milliseconds: many reach the program in one
// frame, the first of them opening the editor. None is lost, in a text, a formula, or after Tab
// moved on to the next cell.
TEST_F(KeysWindow, TextTypedAtFullPaceLandsWhole) {
  keys({"ctrl+Home", "Right"});
  testing_x11::type_text("Minimum\t=10+23456");
  keys({"Return", "ctrl+Home", "Right", "Down"});
  testing_x11::type_text("Maximal value");
  keys({"Return"});
  EXPECT_EQ(save_and_read(), "2,Minimum,23466\n3,Maximal value,\n6,,\n");
}

}  // namespace
}  // namespace quorvel::app::x11_keys_test
