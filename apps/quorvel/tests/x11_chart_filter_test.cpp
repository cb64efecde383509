// A chart over a filtered list, a protected sheet and a comment's mark in the real window under the
// tests' Xvfb, with real X events, light and dark: a column chart that openpyxl made over a list of
// twelve rows filtered to East draws four bars, twelve once Ctrl+Shift+L lifts the filter and four
// again after Ctrl+Z; the same chart saved to draw every cell draws twelve bars from the start and keeps
// that through Ctrl+S (the saved chart part and openpyxl say so). Protect Sheet with a password then
// Ctrl+Z leaves the sheet protected (openpyxl reads the saved protection and the entry typed before).
// A threaded comment made by Alt, R, C shows its purple mark at the cell's corner. The screenshots are
// kept beside the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"

namespace fs = std::filesystem;

namespace quorvel::app::x11_chart_filter_test {
namespace {

using testing_x11::read_file;
using testing_x11::run_child;
using testing_x11::type_text;

// Places in the 1440 x 900 window: the Review tab and its Protect Sheet button, the centre of a cell
// on the n-th row of the screen (columns 64 px from x 28, rows 20 px from y 214) and the New Comment
// dialog's OK button. While the filter hides rows 3, 4, 6, 7, 9, 10, 11 and 13, the sixth row on the
// screen is row 14 and the seventh row 15.
struct ChartFilterSpot {
  int x, y;
};
constexpr ChartFilterSpot CHART_FILTER_REVIEW_TAB{530, 53}, CHART_FILTER_PROTECT_SHEET{617, 109},
    CHART_FILTER_COMMENT_OK{577, 488};
ChartFilterSpot chart_filter_cell(int col, int screen_row) { return {28 + 64 * col + 32, 224 + 20 * (screen_row - 1)}; }

// A list of twelve regions' amounts in Budget!A1:B13 with its filter showing East (rows hidden), and a
// column chart of the amounts at D2 without a legend, plotting visible cells only or every cell.
const char* const CHART_FILTER_BOOK =
    "import openpyxl, sys\n"
    "from openpyxl.chart import BarChart, Reference\n"
    "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Budget'\n"
    "ws.append(['Region', 'Amount'])\n"
    "regions = ['East', 'West', 'North', 'East', 'South', 'West', 'East', 'North', 'South', 'West', 'East', 'North']\n"
    "for i, r in enumerate(regions):\n"
    "    ws.append([r, 10 + 5 * i])\n"
    "ws.auto_filter.ref = 'A1:B13'\n"
    "ws.auto_filter.add_filter_column(0, ['East'])\n"
    "for i, r in enumerate(regions):\n"
    "    ws.row_dimensions[i + 2].hidden = r != 'East'\n"
    "c = BarChart()\n"
    "c.add_data(Reference(ws, min_col=2, min_row=2, max_row=13))\n"
    "c.set_categories(Reference(ws, min_col=1, min_row=2, max_row=13))\n"
    "c.legend = None\n"
    "c.visible_cells_only = sys.argv[2] == '1'\n"
    "c.width = 16; c.height = 8\n"
    "ws.add_chart(c, 'D2')\n"
    "wb.save(sys.argv[1])\n";

class FilteredChartWindow : public testing_x11::ThemedWindow {
 protected:
  void start(bool visible_only) {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("chart_filter");
    book_ = dir_ / "book.xlsx";
    const auto made = run_child({"/usr/bin/python3", "-c", CHART_FILTER_BOOK, book_.string(), visible_only ? "1" : "0"});
    ASSERT_TRUE(fs::exists(book_)) << made.err;
    shots_ = "chart_filter";
    start_themed();
  }
  void click(ChartFilterSpot at) const { click_settled(at.x, at.y, 1200); }
  fs::path shot(const std::string& name) {
    testing_x11::settle(1200);
    return screenshot(name);
  }
  // The bars of the chart on a screenshot: the most runs of the series colour (#4F81BD) along one
  // row of pixels, which the row just above the axis shows, where every bar stands.
  static std::string bars(const fs::path& png) {
    const auto r = run_child({"/usr/bin/python3", "-c",
                              "import sys\n"
                              "from PIL import Image\n"
                              "im = Image.open(sys.argv[1]).convert('RGB'); w, h = im.size; px = im.load()\n"
                              "def bar(p): return abs(p[0] - 79) < 24 and abs(p[1] - 129) < 24 and abs(p[2] - 189) < 24\n"
                              "most = 0\n"
                              "for y in range(h):\n"
                              "    runs, prev = 0, False\n"
                              "    for x in range(w):\n"
                              "        b = bar(px[x, y]); runs += b and not prev; prev = b\n"
                              "    most = max(most, runs)\n"
                              "print(most)\n",
                              png.string()});
    return r.out + r.err;
  }
  // Ctrl+S, then the saved book as openpyxl and the chart part read it.
  std::string save_and_read(const std::string& script) {
    const auto before = fs::last_write_time(book_);
    keys({"ctrl+s"});
    testing_x11::wait_written(book_, before, dir_ / "stderr.log");
    const auto r = run_child({"/usr/bin/python3", "-c", script, book_.string()});
    return r.out + r.err;
  }
};

TEST_P(FilteredChartWindow, ChartOverAFilteredListDrawsTheRowsItShows) {
  start(true);
  EXPECT_EQ(bars(shot("four_bars")), "4\n");
  // The filter lifted by its key: every row shows, and so does every bar; Ctrl+Z filters again.
  click(chart_filter_cell(0, 2));
  keys({"ctrl+shift+l"});
  EXPECT_EQ(bars(shot("filter_lifted")), "12\n");
  keys({"ctrl+z"});
  EXPECT_EQ(bars(shot("filter_back")), "4\n");
  EXPECT_EQ(save_and_read("import openpyxl, sys, zipfile\n"
                          "ws = openpyxl.load_workbook(sys.argv[1])['Budget']\n"
                          "print(ws._charts[0].visible_cells_only, ws.row_dimensions[3].hidden)\n"),
            "True True\n");
}

TEST_P(FilteredChartWindow, ChartOfEveryCellDrawsHiddenRowsAndKeepsItThroughASave) {
  start(false);
  EXPECT_EQ(bars(shot("twelve_bars")), "12\n");
  // An entry below the list (A14) makes the book one to save; the chart is written again, flag and all.
  click(chart_filter_cell(0, 6));
  type_text("note");
  keys({"Return"});
  EXPECT_EQ(save_and_read("import openpyxl, re, sys, zipfile\n"
                          "part = zipfile.ZipFile(sys.argv[1]).read('xl/charts/chart1.xml').decode()\n"
                          "print(re.findall(r'<c:plotVisOnly[^>]*>', part))\n"
                          "ws = openpyxl.load_workbook(sys.argv[1])['Budget']\n"
                          "print(ws._charts[0].visible_cells_only, ws['A14'].value)\n"),
            "['<c:plotVisOnly val=\"0\"/>']\nFalse note\n");
  EXPECT_EQ(bars(shot("twelve_bars_saved")), "12\n");
}

TEST_P(FilteredChartWindow, ProtectSheetThenCtrlZLeavesItProtected) {
  start(true);
  click(chart_filter_cell(0, 6));  // A14
  type_text("7");
  keys({"Return"});
  click(CHART_FILTER_REVIEW_TAB);
  click(CHART_FILTER_PROTECT_SHEET);
  shot("protect_sheet");
  type_text("pw");
  keys({"Return"});
  keys({"ctrl+z"});
  shot("protected_after_undo");
  // A locked cell still refuses an entry: the message box says so, Return closes it and Escape ends
  // the entry.
  click(chart_filter_cell(0, 7));  // A15
  type_text("8");
  keys({"Return"});
  shot("entry_refused");
  keys({"Return", "Escape"});
  EXPECT_EQ(save_and_read("import openpyxl, sys\n"
                          "ws = openpyxl.load_workbook(sys.argv[1])['Budget']\n"
                          "guard = ws.protection\n"
                          "print(bool(guard.sheet), bool(guard.password or guard.hashValue), ws['A14'].value, "
                          "ws['A15'].value)\n"),
            "True True 7 None\n");
}

TEST_P(FilteredChartWindow, ThreadedCommentShowsItsMark) {
  start(true);
  click(chart_filter_cell(1, 6));  // B14
  keys({"alt", "r", "c"});
  type_text("Check this");
  click(CHART_FILTER_COMMENT_OK);
  click(chart_filter_cell(0, 9));  // the selection away from the cell's corner
  testing_x11::settle(1200);
  const fs::path png = shot("comment_mark");
  // The mark's triangle stands in B14's top-right corner (x 156, y 314): its colour #8855C8 inside.
  EXPECT_EQ(testing_x11::pixel(png, 154, 316), "136,85,200");
  EXPECT_EQ(save_and_read("import openpyxl, sys\n"
                          "ws = openpyxl.load_workbook(sys.argv[1])['Budget']\n"
                          "print(ws['B14'].comment is not None)\n"),
            "True\n");
}

INSTANTIATE_TEST_SUITE_P(Themes, FilteredChartWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_chart_filter_test
