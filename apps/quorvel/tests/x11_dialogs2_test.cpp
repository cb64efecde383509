// The Solver, Data Analysis, About and the title-bar menus in the real window under the tests' Xvfb,
// with real X events, in one program start: light, the Solver opened by its Data tab button, the
// objective and changing cells typed, Tab to Solve and Return, the solution kept in Solver Results;
// Data Analysis opened by its button, Histogram picked by a click, its ranges typed, OK; the
// theme menu opened by a right click on Dark Mode and Dark picked by the arrows and Return; dark,
// About opened from the Automate tab and closed by Escape; Share's Export as CSV… by the arrows and
// Return writes a copy; then the window manager's close with the change pending, Save, and openpyxl
// reading the solved cells. The screenshots are kept beside the program.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quorvel::app::x11_dialogs2_test {
namespace {

using testing_x11::pixel;
using testing_x11::read_file;
using testing_x11::run_child;
using testing_x11::run_tool;

// Where the controls are drawn in the 1440 by 900 window.
struct Point {
  int x, y;
};
constexpr Point DATA_TAB{463, 54}, AUTOMATE_TAB{659, 54};
constexpr Point DATA_ANALYSIS{988, 112}, SOLVER{1054, 112}, ABOUT{279, 112};
constexpr Point HISTOGRAM_ROW{720, 553}, PICKER_OK{558, 696};
constexpr Point HISTOGRAM_INPUT{815, 398}, HISTOGRAM_OUTPUT{726, 601}, HISTOGRAM_OK{557, 670};
// Left of the caption buttons (three of 46 at the strip's right end).
constexpr Point SHARE{1225, 19}, DARK_MODE{1140, 19};
// A cell of the grid far from every dialog: dimmed under a modal. The ribbon's empty right end:
// light or dark with the theme.
constexpr Point GRID_CELL{200, 600}, RIBBON_END{1300, 100};

class DialogsWindow : public testing::Test {
 protected:
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("dialogs2");
    book_ = testing_x11::copy_book("tests/fixtures/solver_fixture.xlsx", dir_);
    fs::create_directories(dir_ / "profile");
    std::ofstream(dir_ / "profile" / "ui.json") << R"({"dark": false, "systemTheme": false})";
    pid_ = testing_x11::start_program(
        {.profile = dir_ / "profile", .stderr_log = dir_ / "stderr.log", .book = book_, .no_prefs = false, .unset_graphics = true});
    ASSERT_GT(pid_, 0);
    window_ = testing_x11::open_window("^book.xlsx - Ombrisk Dozev$", 60);
    ASSERT_FALSE(window_.empty()) << read_file(dir_ / "stderr.log");
  }
  void TearDown() override {
    if (pid_ > 0) testing_x11::stop_program(pid_, SIGKILL);
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // One key a call, with time for its frames: a key that comes before the control it is meant for
  // goes elsewhere.
  void keys(const std::vector<std::string>& names) {
    for (const std::string& name : names) testing_x11::key_alone(name);
  }
  void tabs(int n) {
    for (int i = 0; i < n; ++i) testing_x11::key_alone("Tab");
  }
  void type(const std::string& text) {
    testing_x11::type_text(text);
  }
  void click(Point p, int button = 1) {
    run_tool({"/usr/bin/xdotool", "mousemove", "--window", window_, std::to_string(p.x), std::to_string(p.y), "click",
              std::to_string(button)});
    testing_x11::settle(4500);
  }
  fs::path screenshot(const std::string& name) {
    testing_x11::WindowBox box = testing_x11::window_box(window_);
    box.width = 1440;
    box.height = 900;
    const fs::path shot = fs::path(QUORVEL_PROGRAM).parent_path() / ("dialogs2_" + name + ".png");
    testing_x11::screenshot_box(box, dir_ / "root.png", shot);
    EXPECT_TRUE(fs::exists(shot)) << shot;
    return shot;
  }
  std::string grid_pixel(const std::string& name) { return pixel(screenshot(name), GRID_CELL.x, GRID_CELL.y); }
  std::optional<int> wait_exit(int seconds) {
    const std::optional<int> status = testing_x11::wait_exit(pid_, seconds);
    if (status) pid_ = -1;
    return status;
  }

  fs::path dir_, book_;
  pid_t pid_ = -1;
  std::string window_;
};

TEST_F(DialogsWindow, SolveKeepRunAHistogramSwitchThemeAboutShareAndSaveOnClose) {
  const std::string light_grid = grid_pixel("start_light");
  EXPECT_EQ(light_grid, "255,255,255");

  // The Solver from its button; the objective (A1 from the saved model) has the keyboard as it opens.
  click(DATA_TAB);
  click(SOLVER);
  keys({"ctrl+a"});
  type("B10");
  tabs(5);  // Max, Min, Value Of, its value, the changing cells
  type("B2:B3");
  EXPECT_NE(grid_pixel("solver_light"), light_grid) << "no modal over the grid";
  // The three saved constraints, the new constraint's row (left side, relation, right side, Add,
  // Delete), the check box, the method, then Solve.
  tabs(11);
  keys({"Return"});
  testing_x11::settle(6000);
  screenshot("solver_results_light");
  keys({"Return"});  // OK with Keep Solver Solution
  EXPECT_EQ(grid_pixel("solved_light"), light_grid) << "a dialog stayed open";

  // Data Analysis: Histogram by a click, OK; its input and output ranges typed, OK.
  click(DATA_ANALYSIS);
  click(HISTOGRAM_ROW);
  screenshot("data_analysis_light");
  click(PICKER_OK);
  click(HISTOGRAM_INPUT);
  keys({"ctrl+a"});
  type("E1:E4");
  click(HISTOGRAM_OUTPUT);  // typing there picks Output Range:
  type("G1");
  screenshot("histogram_light");
  click(HISTOGRAM_OK);
  testing_x11::settle(3000);
  EXPECT_EQ(grid_pixel("histogram_done_light"), light_grid) << "a dialog or box stayed open";

  // The theme menu by a right click on Dark Mode: System, Light, Dark; Dark by the arrows.
  click(DARK_MODE, 3);
  const std::string light_ribbon = pixel(screenshot("theme_menu_light"), RIBBON_END.x, RIBBON_END.y);
  keys({"Down", "Down", "Down", "Return"});
  const std::string dark_grid = grid_pixel("dark");
  EXPECT_NE(pixel(screenshot("dark"), RIBBON_END.x, RIBBON_END.y), light_ribbon) << "the theme did not change";

  // About from the Automate tab, closed by Escape.
  click(AUTOMATE_TAB);
  click(ABOUT);
  EXPECT_NE(grid_pixel("about_dark"), dark_grid) << "About did not open";
  keys({"Escape"});
  EXPECT_EQ(grid_pixel("about_closed_dark"), dark_grid) << "Escape left About open";

  // Share: Export as PDF…, Save a Copy (.xlsx)…, Export as CSV…: the copy's path typed, Return. The
  // copy holds the used range, from column B on.
  click(SHARE);
  screenshot("share_menu_dark");
  keys({"Down", "Down", "Down", "Return"});
  const fs::path copy = dir_ / "copy.csv";
  type(copy.string());
  screenshot("save_copy_dark");
  keys({"Return"});
  for (int i = 0; i < 50 && (!fs::exists(copy) || fs::file_size(copy) == 0); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(fs::exists(copy)) << read_file(dir_ / "stderr.log");
  testing_x11::settle(3000);  // the program asleep again: the copy written to its end
  const auto csv = run_child({"/usr/bin/python3", "-c",
                              "import csv, sys\n"
                              "rows = list(csv.reader(open(sys.argv[1])))\n"
                              "try: print(rows[1][0], rows[2][0], rows[9][0], rows[0][5], rows[0][6])\n"
                              "except IndexError: print(rows)\n",
                              copy.string()});
  EXPECT_EQ(csv.out, "2 6 36 Bin Frequency\n") << csv.err;

  // The window manager's close with the change pending: the question, then Save.
  testing_x11::close_by_window_manager(window_);
  // Once the program sleeps with its window drawn it is not on its way out.
  testing_x11::settle(9000);
  EXPECT_EQ(wait_exit(0), std::nullopt) << "the window closed with a change pending";
  screenshot("close_question_dark");
  keys({"Return"});
  EXPECT_EQ(wait_exit(60), 0) << read_file(dir_ / "stderr.log");
  const auto r = run_child({"/usr/bin/python3", "-c",
                            "import openpyxl, sys\n"
                            "ws = openpyxl.load_workbook(sys.argv[1], data_only=True)['Sheet1']\n"
                            "freq = sum(ws.cell(row=i, column=8).value or 0 for i in range(2, 12)\n"
                            "           if isinstance(ws.cell(row=i, column=8).value, (int, float)))\n"
                            "print(ws['B2'].value, ws['B3'].value, ws['B10'].value, ws['G1'].value, freq)\n",
                            book_.string()});
  EXPECT_EQ(r.out, "2 6 36 Bin 4\n") << r.err;
}

}  // namespace
}  // namespace quorvel::app::x11_dialogs2_test
