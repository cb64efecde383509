// The workbook's stores and tools through the real window under the tests' Xvfb, with real X events
// as a user gives them: a script recorded through the Command Palette (typed into, Return) and
// listed by the Macros dialog (closed with Escape), checkboxes inserted on a range picked by a drag
// and one toggled by a click, a theme picked from the Themes menu, a text file imported through
// Get Data and the file chooser it opens, and the window manager's close with the changes pending,
// answered Save. openpyxl reads what the window made. The screenshots of every opened menu and
// dialog, light and dark, are kept beside the program.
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

namespace quorvel::app::x11_stores_test {
namespace {

using testing_x11::find_window;
using testing_x11::read_file;
using testing_x11::run_child;
using testing_x11::run_tool;

// Where things are in the 1440 × 900 window (the ribbon's own layout at 100 %).
struct StoresPoint {
  int x, y;
};
// The tabs' row.
constexpr StoresPoint STORES_INSERT_TAB{156, 54}, STORES_PAGE_LAYOUT_TAB{296, 54}, STORES_AUTOMATE_TAB{660, 54};
// Automate: Macros, Command Palette. Insert: Checkbox.
constexpr StoresPoint STORES_MACROS{46, 110}, STORES_PALETTE{108, 110}, STORES_CHECKBOX{768, 110};
// Page Layout: Themes and its Ocean row.
constexpr StoresPoint STORES_THEMES{55, 110}, STORES_OCEAN{142, 260};

// The centre of a cell of the grid at 100 %: columns 64 px from x 28, rows 20 px from y 214.
StoresPoint stores_cell(int col, int row) { return {28 + 64 * col + 32, 224 + 20 * (row - 1)}; }

class StoresWindow : public testing_x11::ThemedWindow {
 protected:
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("stores");
    book_ = dir_ / "book.xlsx";
    // A block of numbers with its headers, A1:C5.
    const auto made = testing_x11::make_region_book(book_);
    ASSERT_TRUE(fs::exists(book_)) << made.err;
    shots_ = "stores";
    start_themed();
  }
  static void type(const std::string& text) { type_steadily(text); }
  void click(StoresPoint at) const { click_settled(at.x, at.y, 1200); }
  void drag(StoresPoint from, StoresPoint to) const { drag_steadily(from.x, from.y, to.x, to.y); }
  // The whole screen, for a window of another program over ours.
  void screenshot_root(const std::string& name) {
    const fs::path shot = fs::path(QUORVEL_PROGRAM).parent_path() / ("stores_" + theme() + "_" + name + ".png");
    run_tool({"/usr/bin/import", "-window", "root", shot.string()}, 60);
    EXPECT_TRUE(fs::exists(shot)) << shot;
  }
};

TEST_P(StoresWindow, ScriptsCheckboxesThemeAndImportAreSavedWithTheBook) {
  // Record Actions from the Command Palette, B7 typed, Record Actions again saves the script.
  click(STORES_AUTOMATE_TAB);
  click(STORES_PALETTE);
  type("Record Act");
  screenshot("palette_record");
  keys({"Return"});
  click(stores_cell(1, 7));
  type("7");
  keys({"Return"});
  click(STORES_PALETTE);
  type("Record Act");
  keys({"Return"});
  // The Macros dialog lists it; Escape closes it and leaves the grid's selection where it was.
  click(STORES_MACROS);
  screenshot("macros_dialog");
  keys({"Escape"});
  screenshot("macros_closed");

  // D2:D3 picked by a drag, made checkboxes, D2 ticked by a click on its box.
  drag(stores_cell(3, 2), stores_cell(3, 3));
  click(STORES_INSERT_TAB);
  click(STORES_CHECKBOX);
  click(stores_cell(3, 2));
  screenshot("checkboxes");

  // Page Layout › Themes › Ocean.
  click(STORES_PAGE_LAYOUT_TAB);
  click(STORES_THEMES);
  screenshot("themes_menu");
  click(STORES_OCEAN);

  // Get Data's key tips (Alt, A, P, N, G) run the import with no file: the file chooser takes the
  // text file's path, which is imported into a new sheet of the book. (The ribbon's button itself
  // opens the chosen file as a workbook of its own.)
  std::ofstream(dir_ / "north.csv") << "City,Count\nOslo,4\nBergen,9\n";
  click(stores_cell(5, 12));
  keys({"alt", "a"});
  screenshot("data_keytips");
  keys({"p", "n", "g"});
  std::string chooser;
  for (int i = 0; i < 1200 && chooser.empty(); ++i) {
    chooser = run_tool({"/usr/bin/xdotool", "search", "--onlyvisible", "--class", "zenity"});
    chooser = chooser.substr(0, chooser.find('\n'));
    if (chooser.empty()) std::this_thread::sleep_for(25ms);
  }
  ASSERT_FALSE(chooser.empty()) << "no file chooser opened";
  // The chooser's picture once the screen has stopped changing. Its location field and the path's
  // completion are its own work, which nothing outside it sees end: they keep their pauses.
  run_tool({"/usr/bin/xdotool", "windowfocus", "--sync", chooser});
  testing_x11::settle(3000);
  screenshot_root("import_chooser");
  run_tool({"/usr/bin/xdotool", "key", "--clearmodifiers", "ctrl+l"});
  std::this_thread::sleep_for(500ms);
  run_tool({"/usr/bin/xdotool", "type", "--delay", "40", (dir_ / "north.csv").string()});
  std::this_thread::sleep_for(500ms);
  run_tool({"/usr/bin/xdotool", "key", "--clearmodifiers", "Return"});
  // The chooser gone, the program imports what it answered.
  for (int i = 0; i < 400 && !run_tool({"/usr/bin/xdotool", "search", "--onlyvisible", "--class", "zenity"}).empty(); ++i)
    std::this_thread::sleep_for(25ms);
  testing_x11::focus_window(window_);
  screenshot("imported");

  // The window manager's close with the changes pending: the question, then Save (its default).
  ask_to_close("close_question");
  save_on_close();

  const auto got = run_child({"/usr/bin/python3", "-c",
                              "import openpyxl, sys, json\n"
                              "wb = openpyxl.load_workbook(sys.argv[1])\n"
                              "ws = wb['Sheet1']\n"
                              "names = {d.name: d.attr_text for d in wb.defined_names.definedName}\n"
                              "s = names.get('_sc_scripts', '')\n"
                              "print('cell.set' in s, 'B7' in s, ws['B7'].value)\n"
                              "print(ws['D2'].value, ws['D3'].value)\n"
                              "print(b'Ocean' in (wb.loaded_theme or b''))\n"
                              "other = [w for w in wb if w.title != 'Sheet1']\n"
                              "print(len(other), [[c.value for c in r] for r in other[0].iter_rows()] if other else None)\n",
                              book_.string()});
  EXPECT_EQ(got.out,
            "True True 7\n"
            "True False\n"
            "True\n"
            "1 [['City', 'Count'], ['Oslo', 4], ['Bergen', 9]]\n")
      << got.err << read_file(dir_ / "stderr.log");
}

INSTANTIATE_TEST_SUITE_P(Themes, StoresWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_stores_test
