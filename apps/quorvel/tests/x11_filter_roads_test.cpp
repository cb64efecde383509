// A filtered list edited beside it through the real window under the tests' Xvfb, with real X events:
// the book openpyxl wrote holds A1:C9 (Name, Region, Qty) filtered to Region = East, which hides rows
// 3, 4, 6 and 8, a note per row in E and g1, g2 in G1:G2. The fill handle of E2 dragged down to E9,
// 7 typed into C2:C9 with Ctrl+Enter, and G1:G2 dragged by its border onto E2 (refused: its second
// row would land on hidden row 3, and the window says so in a box Escape answers). Ctrl+S, and openpyxl reads the hidden
// rows' cells as they were, the shown ones as edited, G1:G2 where they were. Light and dark; the
// screenshots are kept beside the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"

namespace fs = std::filesystem;

namespace quorvel::app::x11_filter_roads_test {
namespace {

using testing_x11::read_file;
using testing_x11::run_child;

struct FilterRoadsPoint {
  int x, y;
};

// The centre of a cell of the grid at 100 %: columns 64 px from x 28, rows 20 px from y 214; `shown`
// counts the rows on screen from 1 (rows 1, 2, 5, 7, 9, 10 show as 1 to 6).
FilterRoadsPoint filter_roads_cell(int col, int shown) { return {28 + 64 * col + 32, 224 + 20 * (shown - 1)}; }

constexpr const char* FILTER_ROADS_BOOK =
    "import openpyxl, sys\n"
    "from openpyxl.worksheet.filters import FilterColumn, Filters\n"
    "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sheet1'\n"
    "ws.append(['Name', 'Region', 'Qty', None, 'Note', None, 'g1'])\n"
    "for r in range(2, 10):\n"
    "    west = r in (3, 4, 6, 8)\n"
    "    ws.append(['n%d x' % r, 'West' if west else 'East', (r - 1) * 10, None, 'note%d' % r, None, 'g2' if r == 2 else None])\n"
    "    ws.row_dimensions[r].hidden = west\n"
    "ws.auto_filter.ref = 'A1:C9'\n"
    "ws.auto_filter.filterColumn.append(FilterColumn(colId=1, filters=Filters(filter=['East'])))\n"
    "wb.save(sys.argv[1])\n";

// What openpyxl reads: the hidden rows, then C, E and G of rows 1..9.
constexpr const char* FILTER_ROADS_READ =
    "import openpyxl, sys\n"
    "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
    "print('hidden', [r for r in range(2, 12) if ws.row_dimensions[r].hidden])\n"
    "for col in 'CEG':\n"
    "    print(col, [ws['%s%d' % (col, r)].value for r in range(1, 10)])\n";

class FilterRoadsWindow : public testing_x11::ThemedWindow {
 protected:
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("filter_roads");
    book_ = dir_ / "book.xlsx";
    const auto made = run_child({"/usr/bin/python3", "-c", FILTER_ROADS_BOOK, book_.string()});
    ASSERT_TRUE(fs::exists(book_)) << made.err;
    shots_ = "filter_roads";
    start_themed();
  }
  void click(FilterRoadsPoint at) const { click_settled(at.x, at.y, 1200); }
  void drag(FilterRoadsPoint from, FilterRoadsPoint to) const { drag_steadily(from.x, from.y, to.x, to.y); }
};

TEST_P(FilterRoadsWindow, FillHandleCtrlEnterAndADragBesideTheListKeepItsHiddenRows) {
  // The fill handle of E2 (its lower right corner) dragged to E9, the fifth row on screen.
  click(filter_roads_cell(4, 2));
  const FilterRoadsPoint e2 = filter_roads_cell(4, 2);
  drag({e2.x + 31, e2.y + 9}, filter_roads_cell(4, 5));
  screenshot("fill_handle");

  // C2:C9 picked by a drag over the shown rows, 7 typed and Ctrl+Enter.
  drag(filter_roads_cell(2, 2), filter_roads_cell(2, 5));
  type_steadily("7");
  keys({"ctrl+Return"});
  screenshot("ctrl_enter");

  // G1:G2 picked and dragged by its left border onto E2: its second row would land on hidden row 3.
  drag(filter_roads_cell(6, 1), filter_roads_cell(6, 2));
  const FilterRoadsPoint g1 = filter_roads_cell(6, 1);
  drag({g1.x - 31, g1.y + 4}, {filter_roads_cell(4, 2).x - 31, filter_roads_cell(4, 2).y + 4});
  screenshot("drag_refused");
  // Escape answers the box, and again ends the cut's marquee; nothing moved.
  keys({"Escape"});
  keys({"Escape"});
  screenshot("drag_dismissed");

  const auto before = fs::last_write_time(book_);
  keys({"ctrl+s"});
  testing_x11::wait_written(book_, before, dir_ / "stderr.log");
  const auto got = run_child({"/usr/bin/python3", "-c", FILTER_ROADS_READ, book_.string()});
  EXPECT_EQ(got.out + got.err,
            "hidden [3, 4, 6, 8]\n"
            "C ['Qty', 7, 20, 30, 7, 50, 7, 70, 7]\n"
            "E ['Note', 'note2', 'note3', 'note4', 'note3', 'note6', 'note4', 'note8', 'note5']\n"
            "G ['g1', 'g2', None, None, None, None, None, None, None]\n")
      << read_file(dir_ / "stderr.log");
}

INSTANTIATE_TEST_SUITE_P(Themes, FilterRoadsWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_filter_roads_test
