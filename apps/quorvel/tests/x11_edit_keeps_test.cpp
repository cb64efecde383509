// Editing a cell and entering it again with nothing typed, through the real window under the tests'
// Xvfb with real keys from xdotool: every cell of column A of a book openpyxl wrote (numbers under
// formats that round or add text, a percentage, dates, a time, a text of digits) gets F2 then Enter,
// the last ones F2 then Tab and F2 then a click on another cell. Ctrl+S saves, and openpyxl reads
// back the same values of the same types in the same formats (none of them built in, whose codes
// openpyxl spells its own way), and the formula over the "kg" cell
// still computes. In light and dark, in English and German; the window with the editor open on the
// "kg" cell is kept beside the program as edit_keeps_<theme>_<language>.png.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"

namespace fs = std::filesystem;

namespace quorvel::app::x11_edit_keeps_test {
namespace {

using testing_x11::read_file;
using testing_x11::run_child;

// Column A's cells as openpyxl writes them: a Python value and its number format.
constexpr const char* EDIT_KEEPS_BOOK =
    "import datetime, openpyxl, sys\n"
    "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sheet1'\n"
    "cells = [(2.3456, '0.00'), (32.0512820512819, '#,##0.00 \"kg\"'), (0.123456, '0%'),\n"
    "         (1234.56, '\"$\"#,##0.00'), (-1234.5678, '_-* #,##0.00 \"\u20ac\"_-;-* #,##0.00 \"\u20ac\"_-;_-* \"-\"?? \"\u20ac\"_-;_-@_-'),\n"
    "         (0.3, '# ?/?'), (1234567.891, '0.00E+00'), (datetime.datetime(2026, 1, 15), 'd-mmm-yy'),\n"
    "         (datetime.datetime(2026, 1, 15, 13, 30), 'yyyy-mm-dd hh:mm'), (datetime.time(13, 30), 'h:mm AM/PM'),\n"
    "         ('00123', 'General'), (0.0000000000015, 'General'), (0.125, '0.00%')]\n"
    "for r, (v, f) in enumerate(cells, 1):\n"
    "    ws.cell(r, 1, v).number_format = f\n"
    "ws['B2'] = '=A2*2'\n"
    "wb.save(sys.argv[1])\n";

// Column A as saved, one line a cell: the value's type and repr, and its format; then B2's value.
constexpr const char* EDIT_KEEPS_READ =
    "import openpyxl, sys\n"
    "ws = openpyxl.load_workbook(sys.argv[1], data_only=True).active\n"
    "for r in range(1, 14):\n"
    "    c = ws.cell(r, 1)\n"
    "    print(type(c.value).__name__, repr(c.value), c.number_format)\n"
    "print('B2', repr(ws['B2'].value))\n";

constexpr int EDIT_KEEPS_CELL_D5_X = 60 + 3 * 64, EDIT_KEEPS_CELL_D5_Y = 224 + 4 * 20;

class EditKeepsWindow : public testing::TestWithParam<std::tuple<bool, bool>> {
 protected:
  bool dark() const { return std::get<0>(GetParam()); }
  bool german() const { return std::get<1>(GetParam()); }
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("edit_keeps");
    book_ = dir_ / "book.xlsx";
    const auto made = run_child({"/usr/bin/python3", "-c", EDIT_KEEPS_BOOK, book_.string()});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    before_ = column_a(read_book());
    fs::create_directories(dir_ / "profile");
    std::ofstream(dir_ / "profile" / "ui.json") << "{\"dark\": " << (dark() ? "true" : "false")
                                                << ", \"systemTheme\": false, \"language\": \""
                                                << (german() ? "de" : "en") << "\"}\n";
    pid_ = testing_x11::start_program(
        {.profile = dir_ / "profile", .stderr_log = dir_ / "stderr.log", .book = book_, .no_prefs = false});
    ASSERT_GT(pid_, 0);
    window_ = testing_x11::open_window("^book.xlsx - Ombrisk Dozev$", 60);
    ASSERT_FALSE(window_.empty()) << read_file(dir_ / "stderr.log");
  }
  void TearDown() override {
    if (pid_ > 0) testing_x11::stop_program(pid_, SIGKILL);
    fs::remove_all(dir_);
  }
  std::string read_book() {
    const auto r = run_child({"/usr/bin/python3", "-c", EDIT_KEEPS_READ, book_.string()});
    return r.out + r.err;
  }
  // The lines of column A (B2's, last, left out).
  static std::string column_a(const std::string& read) { return read.substr(0, read.find("B2 ")); }
  static void key(const std::string& name) { testing_x11::key_alone(name); }

  fs::path dir_, book_;
  std::string before_;
  pid_t pid_ = -1;
  std::string window_;
};

TEST_P(EditKeepsWindow, EnterWithNothingTypedKeepsEveryCell) {
  key("ctrl+Home");
  for (int row = 1; row <= 11; ++row) {
    key("F2");
    if (row == 2) {
      const std::string name =
          std::string("edit_keeps_") + (dark() ? "dark" : "light") + "_" + (german() ? "de" : "en");
      testing_x11::screenshot_box(testing_x11::window_box(window_), dir_ / "root.png",
                                  fs::path(QUORVEL_PROGRAM).parent_path() / (name + ".png"));
    }
    key("Return");
  }
  // A12: F2, then Tab; A13: F2, then a click on D5 (after Left from B12 and Down).
  key("F2");
  key("Tab");
  key("Left");
  key("Down");
  key("F2");
  testing_x11::click_at(window_, EDIT_KEEPS_CELL_D5_X, EDIT_KEEPS_CELL_D5_Y);
  const auto written = fs::last_write_time(book_);
  key("ctrl+s");
  testing_x11::wait_written(book_, written, dir_ / "stderr.log");
  const std::string after = read_book();
  EXPECT_EQ(column_a(after), before_) << read_file(dir_ / "stderr.log");
  EXPECT_NE(after.find("B2 64.1025641025638"), std::string::npos) << after;
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, EditKeepsWindow,
                         testing::Combine(testing::Values(false, true), testing::Values(false, true)),
                         [](const testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                           return std::string(std::get<0>(info.param) ? "Dark" : "Light") +
                                  (std::get<1>(info.param) ? "German" : "English");
                         });

}  // namespace
}  // namespace quorvel::app::x11_edit_keeps_test
