// A chart's references through the real window under the tests' Xvfb, with real X events as a user
// gives them: a right click on row 1's header and Insert from its menu move the data of a chart that
// openpyxl made down a row, and the chart still names its series after the quarters; two areas picked
// by a drag and a Ctrl+drag make a column chart whose axis shows the first area's labels, and Select
// Data shows both areas. openpyxl reads the references the window saved. The screenshots, light and
// dark, are kept beside the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"

namespace fs = std::filesystem;

namespace quorvel::app::x11_chart_refs_test {
namespace {

using testing_x11::read_file;
using testing_x11::run_child;
using testing_x11::run_tool;

// Where things are in the 1440 × 900 window (the ribbon's own layout at 100 %).
struct ChartRefsPoint {
  int x, y;
};
// Row 1's header, and the Insert row of the menu it opens.
constexpr ChartRefsPoint CHART_REFS_ROW1_HEADER{14, 224}, CHART_REFS_MENU_INSERT{67, 313};
// Insert: the Column or Bar drop-down and its Clustered Column row.
constexpr ChartRefsPoint CHART_REFS_INSERT_TAB{156, 54}, CHART_REFS_COLUMN_OR_BAR{470, 88},
    CHART_REFS_CLUSTERED_COLUMN{523, 113};
// Chart Design and its Select Data button.
constexpr ChartRefsPoint CHART_REFS_CHART_DESIGN_TAB{760, 53}, CHART_REFS_SELECT_DATA{201, 110};

// The centre of a cell of the grid at 100 %: columns 64 px from x 28, rows 20 px from y 214.
ChartRefsPoint chart_refs_cell(int col, int row) { return {28 + 64 * col + 32, 224 + 20 * (row - 1)}; }

class ChartRefsWindow : public testing_x11::ThemedWindow {
 protected:
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("chart_refs");
    book_ = dir_ / "book.xlsx";
    // Region and Q1..Q4 in row 1, four regions below, and a column chart of them at H2.
    const auto made = run_child({"/usr/bin/python3", "-c",
                                 "import openpyxl, sys\n"
                                 "from openpyxl.chart import BarChart, Reference\n"
                                 "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sales'\n"
                                 "ws.append(['Region', 'Q1', 'Q2', 'Q3', 'Q4'])\n"
                                 "for i, r in enumerate(['North', 'South', 'East', 'West']):\n"
                                 "    ws.append([r] + [10 * i + q for q in range(1, 5)])\n"
                                 "c = BarChart()\n"
                                 "c.add_data(Reference(ws, min_col=2, min_row=1, max_col=5, max_row=5), titles_from_data=True)\n"
                                 "c.set_categories(Reference(ws, min_col=1, min_row=2, max_row=5))\n"
                                 "ws.add_chart(c, 'H2')\n"
                                 "wb.save(sys.argv[1])\n",
                                 book_.string()});
    ASSERT_TRUE(fs::exists(book_)) << made.err;
    shots_ = "chart_refs";
    start_themed();
  }
  void click(ChartRefsPoint at, int button = 1) const {
    run_tool({"/usr/bin/xdotool", "mousemove", "--window", window_, std::to_string(at.x), std::to_string(at.y),
              "click", std::to_string(button)});
    testing_x11::settle(3600);
  }
  void drag(ChartRefsPoint from, ChartRefsPoint to) const { drag_steadily(from.x, from.y, to.x, to.y); }
};

TEST_P(ChartRefsWindow, InsertedRowAndTwoAreasKeepTheSeriesTheirCells) {
  // Row 1's header by a right click, Insert from its menu: the data moves down a row.
  click(CHART_REFS_ROW1_HEADER, 3);
  screenshot("row_menu");
  click(CHART_REFS_MENU_INSERT);
  ASSERT_FALSE(testing_x11::find_window("^book.xlsx - Edited - Ombrisk Dozev$", 30).empty())
      << read_file(dir_ / "stderr.log");
  screenshot("row_inserted");

  // The labels A2:A6 by a drag, the Q2 column C2:C6 by a Ctrl+drag, then a clustered column chart.
  drag(chart_refs_cell(0, 2), chart_refs_cell(0, 6));
  run_tool({"/usr/bin/xdotool", "keydown", "ctrl"});
  drag(chart_refs_cell(2, 2), chart_refs_cell(2, 6));
  run_tool({"/usr/bin/xdotool", "keyup", "ctrl"});
  screenshot("two_areas");
  click(CHART_REFS_INSERT_TAB);
  click(CHART_REFS_COLUMN_OR_BAR);
  click(CHART_REFS_CLUSTERED_COLUMN);
  screenshot("two_area_chart");
  // Select Data shows both areas; Escape leaves the chart as it is.
  click(CHART_REFS_CHART_DESIGN_TAB);
  click(CHART_REFS_SELECT_DATA);
  screenshot("select_data");
  keys({"Escape"});

  const auto before = fs::last_write_time(book_);
  keys({"ctrl+s"});
  testing_x11::wait_written(book_, before, dir_ / "stderr.log");
  const auto got = run_child({"/usr/bin/python3", "-c",
                              "import openpyxl, sys\n"
                              "ws = openpyxl.load_workbook(sys.argv[1])['Sales']\n"
                              "for c in ws._charts:\n"
                              "    for s in c.series:\n"
                              "        cat = (s.cat.numRef or s.cat.strRef).f if s.cat else None\n"
                              "        print(s.tx.strRef.f.replace('$', ''), cat, s.val.numRef.f)\n",
                              book_.string()});
  // The quarters' names one row down beside their moved values; the new chart's name Q2, the regions
  // as its categories.
  EXPECT_EQ(got.out,
            "Sales!B2 Sales!$A$3:$A$6 Sales!$B$3:$B$6\n"
            "Sales!C2 Sales!$A$3:$A$6 Sales!$C$3:$C$6\n"
            "Sales!D2 Sales!$A$3:$A$6 Sales!$D$3:$D$6\n"
            "Sales!E2 Sales!$A$3:$A$6 Sales!$E$3:$E$6\n"
            "Sales!C2 Sales!$A$3:$A$6 Sales!$C$3:$C$6\n")
      << got.err;
}

INSTANTIATE_TEST_SUITE_P(Themes, ChartRefsWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_chart_refs_test
