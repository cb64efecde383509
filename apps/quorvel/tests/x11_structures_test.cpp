// A sheet's structures against everyday edits, through the real window under the tests' Xvfb with
// real keys and pointer from xdotool. quorvel-run makes the book: table T over A1:C9 (Name, Region,
// Qty 10 ... 80) with =SUM(T[Qty]) on Sheet2, numbers in H1:H6 spilled by =SORT(H1:H6) in I1, and a
// PivotTable report of T (Region by Sum of Qty) at E12:F16. Then, light and dark:
// - 999 typed into the report's E14 is refused with a message and Ctrl+Alt+F5 refreshes the report,
//   which openpyxl reads as it was (E14 North, its place E12:F16);
// - the spill selected (I1, Shift+Down five times) and Sort Z to A by its key tips (Alt, A, S, D):
//   the sort asks whether to expand the selection, and Expand (Enter) and Continue (Down, Enter) are
//   both refused with the array message; I1 still holds its formula and H1:H6 their order;
// - E13:F14, part of the report, dragged by its edge to column H is refused with the report's
//   message, and the report stays;
// - A1:C9 selected and dragged by its left edge to column N: openpyxl reads table T over N1:P9 with
//   its columns, and the total on Sheet2 still 360.
// The screenshots are kept beside the program as structures_<theme>_<name>.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"

namespace fs = std::filesystem;

namespace quorvel::app::x11_structures_test {
namespace {

using testing_x11::click_at;
using testing_x11::read_file;
using testing_x11::run_child;
using testing_x11::type_text;

// Places in the 1440 x 900 window: rows 20 high from y 214; columns 64 wide from x 28 but E and F,
// which the report widens to 99 and 96.
struct StructuresSpot {
  int x, y;
};
constexpr int STRUCTURES_LEFT = 28, STRUCTURES_ROW1 = 224;
constexpr StructuresSpot STRUCTURES_A1{60, STRUCTURES_ROW1}, STRUCTURES_I1{638, STRUCTURES_ROW1},
    STRUCTURES_E14{333, STRUCTURES_ROW1 + 13 * 20}, STRUCTURES_E13{333, STRUCTURES_ROW1 + 12 * 20};
// Column E's and H's left edges.
constexpr int STRUCTURES_E_LEFT = 283, STRUCTURES_H_LEFT = 542;
// Column N's left edge: a drag from A's left edge to there moves the cells 13 columns.
constexpr int STRUCTURES_N_LEFT = 926;

// The book as saved, read by openpyxl: the report's place and F14, J1's formula, the tables with
// their columns, and Sheet2!A1's value.
constexpr const char* STRUCTURES_READ =
    "import openpyxl, sys\n"
    "wb = openpyxl.load_workbook(sys.argv[1]); ws = wb['Sheet1']\n"
    "values = openpyxl.load_workbook(sys.argv[1], data_only=True)\n"
    "print('report', [p.location.ref for p in ws._pivots], 'E14', values['Sheet1']['E14'].value)\n"
    "print('I1', ws['I1'].value, 'H', [ws.cell(r, 8).value for r in range(1, 7)])\n"
    "print('tables', sorted((t.displayName, t.ref, [c.name for c in t.tableColumns]) for t in ws.tables.values()))\n"
    "print('total', values['Sheet2']['A1'].value)\n";

class StructuresWindow : public testing_x11::ThemedWindow {
 protected:
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("structures");
    book_ = dir_ / "book.xlsx";
    std::ofstream script(dir_ / "book.jsonl");
    const auto set = [&](const std::string& cell, const std::string& input) {
      script << "{\"id\": \"cell.set\", \"params\": {\"cell\": \"" << cell << "\", \"input\": \"" << input << "\"}}\n";
    };
    set("A1", "Name");
    set("B1", "Region");
    set("C1", "Qty");
    const char* regions[] = {"East", "West", "East", "North", "West", "East", "North", "West"};
    for (int i = 0; i < 8; ++i) {
      const std::string row = std::to_string(i + 2);
      set("A" + row, "item" + std::to_string(i + 1));
      set("B" + row, regions[i]);
      set("C" + row, std::to_string((i + 1) * 10));
    }
    const char* h[] = {"4", "9", "1", "7", "3", "8"};
    for (int i = 0; i < 6; ++i) set("H" + std::to_string(i + 1), h[i]);
    script << R"x({"id": "cell.set", "params": {"cell": "I1", "input": "=SORT(H1:H6)"}})x" << "\n"
           << R"x({"id": "insert.table", "params": {"range": "A1:C9"}})x" << "\n"
           << R"x({"id": "table.rename", "params": {"table": "Table1", "name": "T"}})x" << "\n"
           << R"x({"id": "insert.pivotTable", "params": {"source": "T", "destination": "Sheet1!E12", "rows": ["Region"], "values": ["Qty"]}})x"
           << "\n"
           << R"x({"id": "home.insertSheet", "params": {}})x" << "\n"
           << R"x({"id": "cell.set", "params": {"cell": "A1", "input": "=SUM(T[Qty])"}})x" << "\n"
           << R"x({"id": "sheet.activate", "params": {"sheet": "Sheet1"}})x" << "\n"
           << R"x({"id": "selection.set", "params": {"range": "A1"}})x" << "\n"
           << R"x({"id": "file.saveAs", "params": {"path": ")x" << book_.string() << "\"}}\n";
    script.close();
    const auto made = run_child({QUORVEL_RUN_TOOL, (dir_ / "book.jsonl").string()});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    ASSERT_EQ(made.out.find("\"error\""), std::string::npos) << made.out;
    shots_ = "structures";
    start_themed();
  }
  void click(StructuresSpot at) { click_at(window_, at.x, at.y); }
  void screenshot(const std::string& name) {
    testing_x11::settle(1200);
    ThemedWindow::screenshot(name);
  }
  // "done" typed two rows below the last used cell (an edit that touches no structure).
  void type_entry_below_everything() {
    click(STRUCTURES_A1);
    keys({"ctrl+End", "Down", "Down"});
    type_text("done");
    keys({"Return"});
  }
  std::string saved() {
    const auto before = fs::last_write_time(book_);
    keys({"ctrl+s"});
    testing_x11::wait_written(book_, before, dir_ / "stderr.log");
    const auto r = run_child({"/usr/bin/python3", "-c", STRUCTURES_READ, book_.string()});
    return r.out + r.err;
  }
};

constexpr const char* STRUCTURES_TABLE_AT_A1 = "tables [('T', 'A1:C9', ['Name', 'Region', 'Qty'])]\n";

TEST_P(StructuresWindow, TypingIntoAReportIsRefusedAndARefreshKeepsIt) {
  screenshot("book");
  click(STRUCTURES_E14);
  type_text("999");
  keys({"Return"});
  screenshot("report_typed");
  keys({"Return"});
  keys({"Escape"});
  // One entry elsewhere, so that Ctrl+S has something to write: the report is as it was.
  type_entry_below_everything();
  std::string read = saved();
  EXPECT_NE(read.find("report ['E12:F16'] E14 North\n"), std::string::npos) << read;
  keys({"ctrl+alt+F5"});
  screenshot("report_refreshed");
  read = saved();
  EXPECT_NE(read.find("report ['E12:F16'] E14 North\n"), std::string::npos) << read;
  EXPECT_NE(read.find(STRUCTURES_TABLE_AT_A1), std::string::npos) << read;
}

// Part of the report dragged away by its selection's edge is refused with the report's message.
TEST_P(StructuresWindow, DraggingPartOfAReportIsRefused) {
  click(STRUCTURES_E13);
  keys({"shift+Right", "shift+Down"});
  drag_steadily(STRUCTURES_E_LEFT + 1, STRUCTURES_E13.y, STRUCTURES_H_LEFT + 1, STRUCTURES_E13.y);
  screenshot("report_dragged");
  keys({"Return"});
  type_entry_below_everything();
  const std::string read = saved();
  EXPECT_NE(read.find("report ['E12:F16'] E14 North\n"), std::string::npos) << read;
}

// The spill beside its numbers: the sort asks whether to expand the selection; either answer is
// refused.
TEST_P(StructuresWindow, SortingASpillIsRefusedWhicheverTheAnswer) {
  click(STRUCTURES_I1);
  keys({"shift+Down", "shift+Down", "shift+Down", "shift+Down", "shift+Down"});
  keys({"alt", "a", "s", "d"});
  screenshot("spill_asks");
  keys({"Return"});
  screenshot("spill_expanded_refused");
  // The message's OK, then the question, which stays open over a refused sort, closed.
  keys({"Return", "Escape"});
  screenshot("spill_kept");
  click(STRUCTURES_I1);
  keys({"shift+Down", "shift+Down", "shift+Down", "shift+Down", "shift+Down"});
  keys({"alt", "a", "s", "d", "Down"});
  screenshot("spill_asks_again");
  keys({"Return"});
  screenshot("spill_alone_refused");
  keys({"Return", "Escape"});
  type_entry_below_everything();
  const std::string read = saved();
  EXPECT_NE(read.find("SORT(H1:H6) H [4, 9, 1, 7, 3, 8]\n"), std::string::npos) << read;
}

TEST_P(StructuresWindow, ATableDraggedWholeMovesWithItsName) {
  click(STRUCTURES_A1);
  keys({"shift+Right", "shift+Right"});
  for (int i = 0; i < 8; ++i) keys({"shift+Down"});
  screenshot("table_selected");
  // The selection's left edge, on row 5, to column N's.
  const int y = STRUCTURES_ROW1 + 4 * 20;
  drag_steadily(STRUCTURES_LEFT + 1, y, STRUCTURES_N_LEFT + 1, y);
  screenshot("table_dragged");
  const std::string read = saved();
  EXPECT_NE(read.find("tables [('T', 'N1:P9', ['Name', 'Region', 'Qty'])]\n"), std::string::npos) << read;
  EXPECT_NE(read.find("total 360\n"), std::string::npos) << read;
}

INSTANTIATE_TEST_SUITE_P(Themes, StructuresWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_structures_test
