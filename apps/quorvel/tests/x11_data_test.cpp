// The Data tab's tools through the real window under the tests' Xvfb, with real X events, as a user
// works them: the filter turned on by its key tips (Alt, A, T), "West" unticked in the Region
// column's drop-down and Apply clicked (openpyxl reads the hidden rows), Ctrl+Z; the Sort dialog
// opened by a click on its button, a column it refuses ("??": the box, dismissed by Enter, the
// dialog kept), then two levels typed and clicked and confirmed by Enter; Goal Seek from the What-If
// drop-down's row, refused on a set cell that holds no formula, the box dismissed by Escape and the
// dialog cancelled by Escape; Data Validation by its key tips (Alt, A, V, V), "Whole number" picked
// in the Allow list by the arrows and Enter, 1 and 10 typed, Enter; 3.5 typed into a cell the rule
// covers is stopped. Then the window manager's close with the changes pending, and Save: the book
// openpyxl reads holds the sort, the rule and nothing else. The screenshots of every drop-down,
// dialog and box, light and dark, are kept beside the program.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"

namespace fs = std::filesystem;

namespace quorvel::app::x11_data_test {
namespace {

using testing_x11::click_at;
using testing_x11::read_file;
using testing_x11::run_child;
using testing_x11::type_text;

// Places in the 1440 x 900 window (the fixture's default column widths, the Data tab shown).
struct DataSpot {
  int x, y;
};
constexpr DataSpot DATA_REGION_FILTER{83, 225}, DATA_WEST_BOX{16, 430}, DATA_FILTER_APPLY{179, 465};
constexpr DataSpot DATA_SORT_BUTTON{153, 121}, DATA_SORT_ADD_LEVEL{565, 456}, DATA_SORT_THEN_BY{596, 456},
    DATA_SORT_THEN_DESCENDING{800, 456};
constexpr DataSpot DATA_WHAT_IF{627, 109}, DATA_GOAL_SEEK_ROW{642, 163};
constexpr DataSpot DATA_CELL_E1{316, 224}, DATA_CELL_E2{316, 244};
constexpr DataSpot DATA_CELL_H1{508, 224}, DATA_CELL_H2{508, 244}, DATA_CELL_I1{572, 224};
constexpr DataSpot DATA_ALLOW_LIST{780, 398}, DATA_MINIMUM{782, 458};

class DataWindow : public testing_x11::ThemedWindow {
 protected:
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("data");
    book_ = testing_x11::copy_book("tests/fixtures/data_fixture.xlsx", dir_);
    shots_ = "data";
    start_themed();
  }
  void click(DataSpot at) { click_at(window_, at.x, at.y); }
  // After a pause for the frames of the last key (a loaded machine draws late).
  // Time for the last key's frames first.
  void screenshot(const std::string& name) {
    testing_x11::settle(1200);
    ThemedWindow::screenshot(name);
  }
  // The book as saved, read by openpyxl: the hidden rows of the list, its rows, E1 and E2, and the
  // validation rules.
  std::string read_book() {
    const auto r = run_child({"/usr/bin/python3", "-c",
                              "import openpyxl, sys\n"
                              "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                              "print('hidden', [r for r in range(2, 8) if ws.row_dimensions[r].hidden])\n"
                              "print('rows', [[c.value for c in row] for row in ws.iter_rows(min_row=2, max_row=7, max_col=3)])\n"
                              "print('E1', ws['E1'].value, 'E2', ws['E2'].value, 'F1', ws['F1'].value)\n"
                              "for dv in ws.data_validations.dataValidation:\n"
                              "    print('rule', dv.type, dv.operator or 'between', dv.formula1, dv.formula2,\n"
                              "          dv.errorStyle or 'stop', str(dv.sqref))\n",
                              book_.string()});
    return r.out + r.err;
  }

};

TEST_P(DataWindow, FilterSortGoalSeekAndValidationByKeysAndClicksThenSavedOnClose) {
  // The filter by its key tips; the Region drop-down lists the column's values.
  keys({"alt", "a"});
  screenshot("keytips");
  keys({"t"});
  click(DATA_REGION_FILTER);
  screenshot("filter_open");
  click(DATA_WEST_BOX);
  click(DATA_FILTER_APPLY);
  screenshot("filter_applied");
  const auto before = fs::last_write_time(book_);
  keys({"ctrl+s"});
  testing_x11::wait_written(book_, before, dir_ / "stderr.log");
  EXPECT_NE(read_book().find("hidden [2, 4, 6]\n"), std::string::npos) << read_book();
  keys({"ctrl+z"});

  // Sort: a column that names none is refused in a box over the dialog, which stays with what was
  // typed; then A ascending, C descending.
  keys({"ctrl+Home"});
  click(DATA_SORT_BUTTON);
  screenshot("sort");
  keys({"ctrl+a"});
  type_text("??");
  keys({"Return"});
  screenshot("sort_refused");
  keys({"Return"});
  keys({"ctrl+a"});
  type_text("A");
  click(DATA_SORT_ADD_LEVEL);
  click(DATA_SORT_THEN_BY);
  keys({"ctrl+a"});
  type_text("C");
  click(DATA_SORT_THEN_DESCENDING);
  screenshot("sort_two_levels");
  keys({"Return"});

  // Goal Seek from the What-If drop-down on E1, a plain number: refused; Escape answers the box,
  // and Escape again cancels the dialog.
  click(DATA_CELL_E1);
  click(DATA_WHAT_IF);
  screenshot("what_if_menu");
  click(DATA_GOAL_SEEK_ROW);
  screenshot("goal_seek");
  keys({"Tab", "Tab"});
  type_text("D1");
  keys({"Return"});
  screenshot("goal_seek_refused");
  keys({"Escape"});
  screenshot("goal_seek_kept");
  keys({"Escape"});

  // Data Validation over E2:E4 by its key tips; Whole number by the arrows from the current choice
  // (List) and Enter, which leaves the dialog open; 1 to 10, Enter.
  click(DATA_CELL_E2);
  keys({"shift+Down", "shift+Down", "alt", "a", "v"});
  screenshot("validation_menu");
  keys({"v"});
  screenshot("validation");
  click(DATA_ALLOW_LIST);
  keys({"Up", "Up"});
  screenshot("validation_kinds");
  keys({"Return"});
  screenshot("validation_whole");
  click(DATA_MINIMUM);
  type_text("1");
  keys({"Tab"});
  type_text("10");
  screenshot("validation_bounds");
  keys({"Return"});
  // 3.5 in E2 is stopped: the box, answered by Enter, leaves the editor open on it; Escape drops it.
  click(DATA_CELL_E2);
  type_text("3.5");
  keys({"Return"});
  screenshot("validation_stopped");
  keys({"Return"});
  screenshot("validation_editor_kept");
  keys({"Escape"});

  // The window manager's close with the changes pending asks; Save (the default) writes and ends.
  ASSERT_FALSE(testing_x11::find_window("^book.xlsx - Edited - Ombrisk Dozev$", 30).empty());
  ask_to_close("close_question");
  save_on_close();
  EXPECT_EQ(read_book(),
            "hidden []\n"
            "rows [['East', 'Al', 7], ['East', 'Cy', 1], ['North', 'Di', 4], ['West', 'Cy', 9], ['West', 'Bo', 5], "
            "['West', 'Al', 3]]\n"
            "E1 8 E2 None F1 =E1*2\n"
            "rule whole between 1 10 stop E2:E4\n");
}

// The what-if forms by their key tips and the keyboard alone: a column data table over H1:I4 (1, 2
// and 3 into E1, =F1 across the top) from Alt, A, W, T; then the Scenario Manager from Alt, A, W, S,
// a scenario "Best" setting E1 to 5 added by its Add… button and shown by its Show button. The book
// openpyxl reads holds the table's results and E1 = 5.
TEST_P(DataWindow, DataTableAndScenarioByTheirForms) {
  click(DATA_CELL_H2);
  for (const char* v : {"1", "2", "3"}) {
    type_text(v);
    keys({"Return"});
  }
  click(DATA_CELL_I1);
  type_text("=F1");
  keys({"Return"});
  click(DATA_CELL_H1);
  keys({"shift+Right", "shift+Down", "shift+Down", "shift+Down"});
  keys({"alt", "a", "w", "t"});
  screenshot("data_table");
  keys({"Tab", "Tab"});
  testing_x11::settle(300);
  type_text("E1");
  keys({"Return"});
  screenshot("data_table_done");

  click(DATA_CELL_E1);
  keys({"alt", "a", "w", "s"});
  screenshot("scenario_manager_empty");
  keys({"alt+a"});
  testing_x11::settle(800);
  type_text("Best");
  keys({"Tab", "ctrl+a"});
  testing_x11::settle(300);
  type_text("E1");
  keys({"Tab"});
  testing_x11::settle(300);
  type_text("5");
  screenshot("scenario_add");
  keys({"Return"});
  screenshot("scenario_manager");
  keys({"alt+s"});
  testing_x11::settle(800);
  keys({"Escape"});
  screenshot("scenario_shown");

  const auto before = fs::last_write_time(book_);
  keys({"ctrl+s"});
  testing_x11::wait_written(book_, before, dir_ / "stderr.log");
  const auto r = run_child({"/usr/bin/python3", "-c",
                            "import openpyxl, sys\n"
                            "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                            "print('E1', ws['E1'].value, 'table', [ws.cell(row=r, column=9).value for r in range(2, 5)])\n",
                            book_.string()});
  EXPECT_EQ(r.out + r.err, "E1 5 table [2, 4, 6]\n");
}

INSTANTIATE_TEST_SUITE_P(Themes, DataWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_data_test
