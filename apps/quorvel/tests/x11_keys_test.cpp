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

// The dialogs, chords and key tips a user drives from the keyboard alone, each typed at once after
// the key that opens it: Go To takes "C5" and goes there; Find and Replace take what is typed (and
// keep it from the grid); Alt+= sums A1:A3 without typing "="; Alt H O W opens Column Width with
// its width selected, and "20" replaces it; Alt H B A gives B2:C3 all borders; Format Cells turns its
// pages by Ctrl+Tab; Alt F opens the File view with its letters. After Go To a fill-handle drag shows its
// values as the button is let go, the pointer still; after the widening, a typed $1,200.00 and a typed
// date show whole in the widened column and "#" in one of the default width, as they print. openpyxl
// reads the saved book.
TEST_F(KeysWindow, DialogsChordsAndKeyTipsTakeTheKeysTheyOpenWith) {
  const auto shot = [&](const std::string& name) {
    const fs::path png = fs::path(QUORVEL_PROGRAM).parent_path() / ("keys_" + name + ".png");
    testing_x11::screenshot_box(testing_x11::window_box(window_), dir_ / "root.png", png);
    return png;
  };
  // Go To, typed at once.
  testing_x11::key_alone("ctrl+g");
  testing_x11::type_text("C5");
  shot("goto_typed");
  testing_x11::key_alone("Return");
  testing_x11::type_text("hello");
  testing_x11::key_alone("Return");
  // The cells start at (28, 214) in the window; a default column is 64 pixels wide and a default row
  // 20 high. A1:A2 (2, 3) dragged by the fill handle down to A10 and let go, the pointer still: the
  // values show without another input (A7's box comes to hold dark text pixels, not the bare white of
  // an empty cell), looked at until they do. The book is edited already: no change of the window's
  // title (which the window system answers with an event, and so a frame) comes with the fill.
  keys({"ctrl+Home", "shift+Down"});
  testing_x11::drag_in(window_, 91, 253, 91, 404, 8);
  const auto a7_darkest = [&] {
    const fs::path filled = shot("fill_released");
    return std::atoi(run_tool({"/usr/bin/convert", filled.string(), "-crop", "58x16+31+336", "+repage", "-colorspace",
                               "Gray", "-format", "%[fx:int(255*minima)]", "info:"})
                         .c_str());
  };
  int darkest = a7_darkest();
  for (int i = 0; i < 20 && darkest >= 160; ++i) {
    std::this_thread::sleep_for(100ms);
    darkest = a7_darkest();
  }
  EXPECT_LT(darkest, 160) << "A7 shows no value after the release";
  // Find and Replace take their text; Escape leaves with nothing written.
  for (const char* chord : {"ctrl+f", "ctrl+h"}) {
    testing_x11::key_alone(chord);
    testing_x11::type_text("abc");
    shot(std::string("find_") + chord);
    testing_x11::key_alone("Escape");
  }
  // Alt+= under A1:A3.
  keys({"ctrl+Home", "Down", "Down", "Down"});
  testing_x11::key_alone("alt+equal");
  testing_x11::key_alone("Return");
  // Column Width by its key tips: the width typed replaces the one shown.
  keys({"ctrl+Home"});
  for (const char* k : {"Alt_L", "h", "o", "w"}) testing_x11::key_alone(k);
  testing_x11::type_text("20");
  shot("column_width");
  testing_x11::key_alone("Return");
  // A typed currency and a typed date do not fit a default column (D, 64 pixels) on paper, so they
  // show "#" there on screen too, and whole in the 145 pixels of the widened A: the boxes at the
  // right of D1 and D2 hold the same pixels (the same "#" fill), those of D1 and A12 (D2 and A13)
  // differ.
  for (const char* at : {"D1", "A12"}) {
    testing_x11::key_alone("ctrl+g");
    testing_x11::type_text(at);
    testing_x11::key_alone("Return");
    testing_x11::type_text("$1,200.00");
    testing_x11::key_alone("Return");
    testing_x11::type_text("12/30/2026");
    testing_x11::key_alone("Return");
  }
  const fs::path typed = shot("currency_and_date");
  // The pixels that differ between the 60 × 18 boxes left of two right edges at two row tops.
  const auto differing = [&](int right_a, int top_a, int right_b, int top_b) {
    const auto box = [](int right, int top) {
      return "60x18+" + std::to_string(right - 61) + "+" + std::to_string(top + 1);
    };
    return std::atoi(run_tool({"/usr/bin/convert", typed.string(), "(", "-clone", "0", "-crop", box(right_a, top_a), "+repage",
                               ")", "(", "-clone", "0", "-crop", box(right_b, top_b), "+repage", ")", "-delete", "0",
                               "-compose", "difference", "-composite", "-colorspace", "Gray", "-threshold", "25%",
                               "-format", "%[fx:int(mean*w*h)]", "info:"})
                         .c_str());
  };
  EXPECT_GT(differing(365, 214, 173, 434), 20) << "D1 shows $1,200.00 whole where the page cannot";
  EXPECT_GT(differing(365, 234, 173, 454), 20) << "D2 shows 12/30/2026 whole where the page cannot";
  EXPECT_LT(differing(365, 214, 365, 234), 4) << "D1 and D2 do not show the same # fill";
  EXPECT_GT(differing(173, 434, 173, 454), 20) << "A12 and A13 do not show their values whole";
  // All Borders on B2:C3 by Alt H B A, the Borders menu shown with its letters at H B.
  testing_x11::key_alone("ctrl+g");
  testing_x11::type_text("B2:C3");
  testing_x11::key_alone("Return");
  for (const char* k : {"Alt_L", "h", "b"}) testing_x11::key_alone(k);
  shot("borders_menu");
  testing_x11::key_alone("a");
  // Format Cells: Ctrl+Tab twice shows the Font page; Escape closes it.
  testing_x11::key_alone("ctrl+1");
  testing_x11::key_alone("ctrl+Tab");
  testing_x11::key_alone("ctrl+Tab");
  shot("format_cells_font");
  testing_x11::key_alone("Escape");
  // Alt, F: the File view with its letters; Escape steps out of the letters, then the view.
  testing_x11::key_alone("Alt_L");
  testing_x11::key_alone("f");
  shot("file_view_keytips");
  for (int i = 0; i < 3; ++i) testing_x11::key_alone("Escape");

  const auto modified = fs::last_write_time(book_);
  keys({"ctrl+s"});
  testing_x11::wait_written(book_, modified, dir_ / "stderr.log");
  const auto got = testing_x11::run_child(
      {"/usr/bin/python3", "-c",
       "import openpyxl, sys\n"
       "ws = openpyxl.load_workbook(sys.argv[1])['Sheet1']\n"
       "print(ws['C5'].value, ws['A4'].value)\n"
       "print(int(ws.column_dimensions['A'].width))\n"
       "print(ws['B2'].border.left.style, ws['C3'].border.bottom.style, ws['B3'].border.top.style)\n"
       "print([ws['A%d' % r].value for r in range(5, 11)])\n"
       "print(ws['D1'].value, ws['D1'].number_format, ws['D2'].value.date(), ws['A12'].value)\n"
       "print(sorted(c.coordinate for row in ws.iter_rows() for c in row if c.value is not None))\n",
       book_.string()});
  EXPECT_EQ(got.out,
            "hello =SUM(A1:A3)\n"
            "20\n"
            "thin thin thin\n"
            "[6, 7, 8, 9, 10, 11]\n"
            "1200 \"$\"#,##0.00 2026-12-30 1200\n"
            "['A1', 'A10', 'A12', 'A13', 'A2', 'A3', 'A4', 'A5', 'A6', 'A7', 'A8', 'A9', 'C5', 'D1', 'D2']\n")
      << got.err << read_file(dir_ / "stderr.log");
}

}  // namespace
}  // namespace quorvel::app::x11_keys_test
