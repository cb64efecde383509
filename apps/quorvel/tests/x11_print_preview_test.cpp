// The Print page's preview in the real window under the tests' Xvfb, keys sent by xdotool: a book
// written by openpyxl with medium borders, an orange fill, a bold heading, a data bar and a column
// chart; Ctrl+P shows its page with the borders and the chart's columns as they print, Escape goes
// back to the grid. In the light and the dark theme; the screenshots are kept beside the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"

namespace fs = std::filesystem;

namespace quorvel::app::x11_print_preview_test {
namespace {

using testing_x11::read_file;
using testing_x11::run_child;

class PrintPreviewWindow : public testing_x11::ThemedWindow {
 protected:
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("print_preview");
    book_ = dir_ / "book.xlsx";
    const auto made = run_child({"/usr/bin/python3", "-c",
                                 "import openpyxl, sys\n"
                                 "from openpyxl.styles import Border, Side, PatternFill, Font\n"
                                 "from openpyxl.chart import BarChart, Reference\n"
                                 "from openpyxl.formatting.rule import DataBarRule\n"
                                 "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sheet1'\n"
                                 "rows = [['Region', 'Sales', 'Share'], ['North', 120, 12], ['South', 340, 34],\n"
                                 "        ['East', 260, 26], ['West', 280, 28]]\n"
                                 "side = Side(style='medium', color='000000')\n"
                                 "for r, row in enumerate(rows, 1):\n"
                                 "    for c, v in enumerate(row, 1):\n"
                                 "        cell = ws.cell(r, c, v)\n"
                                 "        cell.border = Border(left=side, right=side, top=side, bottom=side)\n"
                                 "        if r == 1: cell.font = Font(bold=True)\n"
                                 "for r in (2, 3): ws.cell(r, 2).fill = PatternFill('solid', fgColor='FFC000')\n"
                                 "ws.conditional_formatting.add('C2:C5', DataBarRule(start_type='min', end_type='max',"
                                 " color='638EC6'))\n"
                                 "chart = BarChart(); chart.type = 'col'\n"
                                 "chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=5), titles_from_data=True)\n"
                                 "chart.set_categories(Reference(ws, min_col=1, min_row=2, max_row=5))\n"
                                 "ws.add_chart(chart, 'B8')\n"
                                 "wb.save(sys.argv[1])\n",
                                 book_.string()});
    ASSERT_EQ(made.exit_status, 0) << made.out << made.err;
    shots_ = "print_preview";
    start_themed();
  }
  // Whether a pixel ("r,g,b") is the File view column's fill (#234531 dark, #107C41 light).
  bool nav_fill(const std::string& rgb) const {
    int r = -1, g = -1, b = -1;
    if (std::sscanf(rgb.c_str(), "%d,%d,%d", &r, &g, &b) != 3) return false;
    const int want[3] = {dark() ? 0x23 : 0x10, dark() ? 0x45 : 0x7C, dark() ? 0x31 : 0x41};
    return std::abs(r - want[0]) <= 2 && std::abs(g - want[1]) <= 2 && std::abs(b - want[2]) <= 2;
  }
  // How many pixels of the screenshot, right of the File view's column and its print settings,
  // pass `test`, read by PIL.
  int count(const fs::path& shot, const std::string& test) {
    const auto r = run_child({"/usr/bin/python3", "-c",
                              "import sys\nfrom PIL import Image\n"
                              "im = Image.open(sys.argv[1]).convert('RGB'); w, h = im.size; px = im.load()\n"
                              "n = 0\n"
                              "for y in range(h):\n"
                              "    for x in range(470, w):\n"
                              "        r, g, b = px[x, y]\n"
                              "        n += 1 if (" + test + ") else 0\n"
                              "print(n)\n",
                              shot.string()});
    return std::atoi(r.out.c_str());
  }
};

TEST_P(PrintPreviewWindow, CtrlPShowsTheBordersAndTheChartAndEscapeReturns) {
  testing_x11::settle(1500);
  keys({"ctrl+p"});
  testing_x11::settle(2500);
  const fs::path shot = screenshot("print");
  // The medium borders: near-black lines on the white page; the orange fill; the chart's and the
  // data bar's blues.
  const int ink = count(shot, "r < 60 and g < 60 and b < 60");
  const int orange = count(shot, "r > 220 and 160 < g < 215 and b < 60");
  const int blue = count(shot, "b > 150 and r < 140 and b - r > 50");
  EXPECT_GT(ink, 300) << read_file(dir_ / "stderr.log");
  EXPECT_GT(orange, 40);
  EXPECT_GT(blue, 300);
  keys({"Escape"});
  testing_x11::settle(1500);
  const fs::path back = screenshot("grid");
  // The grid again: the File view's green column is gone, the orange cells are there.
  EXPECT_TRUE(nav_fill(testing_x11::pixel(shot, 150, 640)));
  EXPECT_FALSE(nav_fill(testing_x11::pixel(back, 150, 640)));
  EXPECT_GT(count(back, "r > 220 and 160 < g < 215 and b < 60"), 0);
}

INSTANTIATE_TEST_SUITE_P(Themes, PrintPreviewWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_print_preview_test
