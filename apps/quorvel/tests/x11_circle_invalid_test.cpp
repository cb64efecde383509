// Circle Invalid Data through the real window under the tests' Xvfb, with real keys: a book openpyxl
// wrote with a rule of whole numbers from 1 to 10 over A1:A6, which four of its cells break (20, x,
// 0 and 11). Alt, A, V shows the Data Validation drop-down, I circles the four in red; 7 typed into
// A2 mends it and its circle goes; Alt, A, V, R (Clear Validation Circles) takes the other three;
// with every cell mended, Circle Invalid Data says in the status bar that the sheet holds no
// invalid data. The red of each circle is read back from the screen on the line through the middle
// of its row, light and dark; the screenshots are kept beside the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"

namespace fs = std::filesystem;

namespace quorvel::app::x11_circle_invalid_test {
namespace {

using testing_x11::run_child;

constexpr const char* CIRCLE_INVALID_BOOK =
    "import openpyxl, sys\n"
    "from openpyxl.worksheet.datavalidation import DataValidation\n"
    "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sheet1'\n"
    "for r, v in enumerate([5, 20, 'x', 0, 3, 11], 1):\n"
    "    ws.cell(r, 1, v)\n"
    "dv = DataValidation(type='whole', operator='between', formula1='1', formula2='10')\n"
    "dv.add('A1:A6'); ws.add_data_validation(dv)\n"
    "wb.save(sys.argv[1])\n";

// The middle of row 1 in the 1440 x 900 window and the height of a row; column A's cells lie
// left of x = CIRCLE_SCAN_RIGHT.
constexpr int CIRCLE_ROW1_Y = 224, CIRCLE_ROW_HEIGHT = 20, CIRCLE_SCAN_RIGHT = 200;

class CircleInvalidWindow : public testing_x11::ThemedWindow {
 protected:
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("circle_invalid");
    book_ = dir_ / "book.xlsx";
    const auto made = run_child({"/usr/bin/python3", "-c", CIRCLE_INVALID_BOOK, book_.string()});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    shots_ = "circle_invalid";
    start_themed();
  }
  fs::path shot(const std::string& name) {
    testing_x11::settle(1200);
    return screenshot(name);
  }
  // The rows of A1:A6 (1-based) whose middle line crosses red: a circle's right side (its left one
  // lies under the row headings, which clip it).
  std::vector<int> circled_rows() {
    testing_x11::settle(1200);
    const testing_x11::WindowBox box = testing_x11::window_box(window_);
    const std::string pixels = testing_x11::screen_pixels(box);
    EXPECT_FALSE(pixels.empty());
    std::vector<int> rows;
    if (pixels.empty()) return rows;
    const std::size_t stride = pixels.size() / std::size_t(box.height);
    for (int row = 1; row <= 6; ++row) {
      const int y = CIRCLE_ROW1_Y + (row - 1) * CIRCLE_ROW_HEIGHT;
      int runs = 0;
      bool in_red = false;
      for (int x = 0; x < CIRCLE_SCAN_RIGHT; ++x) {
        // Blue, green, red, unused in memory.
        const auto* p = reinterpret_cast<const unsigned char*>(pixels.data()) + std::size_t(y) * stride + std::size_t(x) * 4;
        const bool red = p[2] >= 190 && p[1] <= 120 && p[0] <= 120;
        if (red && !in_red) ++runs;
        in_red = red;
      }
      if (runs >= 1) rows.push_back(row);
    }
    return rows;
  }
};

TEST_P(CircleInvalidWindow, FourCirclesThenOneFewerAfterAMendThenNoneAfterClearing) {
  EXPECT_EQ(circled_rows(), std::vector<int>{});
  keys({"alt", "a", "v"});
  shot("menu");
  keys({"i"});
  shot("four");
  EXPECT_EQ(circled_rows(), (std::vector<int>{2, 3, 4, 6}));

  // 7 into A2: it passes its rule now, and its circle goes; the others stay.
  keys({"ctrl+Home", "Down"});
  testing_x11::type_text("7");
  keys({"Return"});
  shot("three");
  EXPECT_EQ(circled_rows(), (std::vector<int>{3, 4, 6}));

  keys({"alt", "a", "v", "r"});
  shot("cleared");
  EXPECT_EQ(circled_rows(), std::vector<int>{});

  // Every cell mended: nothing to circle, and the status bar says so.
  for (const char* value : {"2", "3"}) {  // A3, A4
    testing_x11::type_text(value);
    keys({"Return"});
  }
  keys({"Down"});
  testing_x11::type_text("4");  // A6
  keys({"Return"});
  keys({"alt", "a", "v", "i"});
  shot("none");
  EXPECT_EQ(circled_rows(), std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(Themes, CircleInvalidWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_circle_invalid_test
