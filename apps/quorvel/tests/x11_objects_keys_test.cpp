// Floating objects and the keys through the real window under the tests' Xvfb, with real X events as
// a user gives them: a chart, a text box and an oval made from the Insert tab are selected as they
// land, and Ctrl+D, Ctrl+B and Ctrl+; with each of them selected over A1:A5 leave every cell as it
// was; Escape ends a text box's editing and keeps what was typed; a table's slicer made from the
// Insert tab is removed by Delete, made again, filters by a click, is saved with the book, and after
// the book is opened again stands where it was and filters by a click again; a large block copied in
// another program pastes with Ctrl+V, or past the paste's limit is refused with the reason. openpyxl
// reads what the window saved. The screenshots, light and dark, are kept beside the program.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"

namespace fs = std::filesystem;

namespace quorvel::app::x11_objects_keys_test {
namespace {

using testing_x11::read_file;
using testing_x11::run_child;

// Where things are in the 1440 × 900 window (the ribbon's own layout at 100 %).
struct ObjectKeysPoint {
  int x, y;
};
// Insert: the Column or Bar drop-down and its Clustered Bar row, Shapes and its Oval row, Slicer,
// Text Box.
constexpr ObjectKeysPoint OBJECT_KEYS_INSERT_TAB{156, 54}, OBJECT_KEYS_COLUMN_OR_BAR{470, 88},
    OBJECT_KEYS_CLUSTERED_BAR{510, 180}, OBJECT_KEYS_SHAPES{251, 109}, OBJECT_KEYS_OVAL{245, 206},
    OBJECT_KEYS_SLICER{600, 109}, OBJECT_KEYS_TEXT_BOX{962, 109};
// The slicer of the table at D20:E23 opens at G20: its East and West buttons.
constexpr ObjectKeysPoint OBJECT_KEYS_EAST{499, 641}, OBJECT_KEYS_WEST{499, 666};

// The centre of a cell of the grid at 100 %: columns 64 px from x 28, rows 20 px from y 214.
ObjectKeysPoint object_keys_cell(int col, int row) { return {28 + 64 * col + 32, 224 + 20 * (row - 1)}; }

// What openpyxl reads of the saved book: A1:A5 and whether A1 is bold, the charts, the rows of the
// table that are hidden, the slicers part's slicer names, and whether a text box holds "Kept".
constexpr const char* OBJECT_KEYS_READ =
    "import openpyxl, re, sys, zipfile\n"
    "ws = openpyxl.load_workbook(sys.argv[1])['Sheet1']\n"
    "print([ws.cell(r, 1).value for r in range(1, 6)], ws['A1'].font.b, len(ws._charts))\n"
    "print([r for r in range(21, 24) if ws.row_dimensions[r].hidden])\n"
    "z = zipfile.ZipFile(sys.argv[1])\n"
    "parts = [n for n in z.namelist() if n.startswith('xl/slicer')]\n"
    "print(sorted(parts), re.findall(r'<slicer name=\"([^\"]*)\"', z.read('xl/slicers/slicer1.xml').decode()) if parts else [])\n"
    "print('Kept' in z.read('xl/drawings/drawing1.xml').decode())\n";

class ObjectKeysWindow : public testing_x11::ThemedWindow {
 protected:
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("objects_keys");
    book_ = dir_ / "book.xlsx";
    // a1..a5 in A1:A5; a table Sales of regions and amounts at D20:E23.
    const auto made = run_child({"/usr/bin/python3", "-c",
                                 "import openpyxl, sys\n"
                                 "from openpyxl.worksheet.table import Table\n"
                                 "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sheet1'\n"
                                 "for r in range(1, 6): ws.cell(r, 1, 'a%d' % r)\n"
                                 "for r, row in enumerate([['Region', 'Amount'], ['East', 4], ['West', 5], ['East', 6]], 20):\n"
                                 "    for c, v in enumerate(row, 4): ws.cell(r, c, v)\n"
                                 "ws.add_table(Table(displayName='Sales', ref='D20:E23'))\n"
                                 "wb.save(sys.argv[1])\n",
                                 book_.string()});
    ASSERT_TRUE(fs::exists(book_)) << made.err;
    shots_ = "objects_keys";
    start_themed();
  }
  void click(ObjectKeysPoint at) const { click_settled(at.x, at.y, 1200); }
  void drag(ObjectKeysPoint from, ObjectKeysPoint to) const { drag_steadily(from.x, from.y, to.x, to.y); }
  // The chords that act on cells, pressed with an object selected over A1:A5.
  static void cell_chords() { keys({"ctrl+d", "ctrl+b", "ctrl+semicolon"}); }
  std::string save_and_read() {
    const auto before = fs::last_write_time(book_);
    keys({"ctrl+s"});
    testing_x11::wait_written(book_, before, dir_ / "stderr.log");
    const auto got = run_child({"/usr/bin/python3", "-c", OBJECT_KEYS_READ, book_.string()});
    EXPECT_TRUE(got.err.find("Traceback") == std::string::npos) << got.err;
    return got.out;
  }
};

TEST_P(ObjectKeysWindow, ObjectsTakeTheirKeysAndASlicerIsSavedAndFiltersAgain) {
  const std::string cells = "['a1', 'a2', 'a3', 'a4', 'a5'] False";
  // A chart of A1:A5 from the Column or Bar drop-down: it is selected, and the cells' chords leave
  // A1:A5 as they were.
  drag(object_keys_cell(0, 1), object_keys_cell(0, 5));
  click(OBJECT_KEYS_INSERT_TAB);
  click(OBJECT_KEYS_COLUMN_OR_BAR);
  click(OBJECT_KEYS_CLUSTERED_BAR);
  ASSERT_FALSE(testing_x11::find_window("^book.xlsx - Edited - Ombrisk Dozev$", 30).empty()) << read_file(dir_ / "stderr.log");
  cell_chords();
  screenshot("chart_chords");
  keys({"Escape"});

  // A text box from Insert › Text Box, over A1:A5 picked again: selected as it lands, the chords do
  // nothing; Enter edits it, and Escape keeps what was typed.
  drag(object_keys_cell(0, 1), object_keys_cell(0, 5));
  click(OBJECT_KEYS_TEXT_BOX);
  cell_chords();
  type_steadily("zz");
  screenshot("text_box_chords");
  keys({"Return"});
  type_steadily("Kept");
  keys({"Escape"});
  screenshot("text_box_kept");
  keys({"Escape"});

  // An oval from Insert › Shapes: selected, with its handles; the chords and typing reach no cell.
  drag(object_keys_cell(0, 1), object_keys_cell(0, 5));
  click(OBJECT_KEYS_SHAPES);
  click(OBJECT_KEYS_OVAL);
  cell_chords();
  type_steadily("x");
  screenshot("oval_selected");
  keys({"Escape"});

  // The table's slicer from Insert › Slicer, selected: Delete removes it. Made again, West clicked.
  click(object_keys_cell(3, 21));
  click(OBJECT_KEYS_SLICER);
  screenshot("slicer_inserted");
  keys({"Delete"});
  screenshot("slicer_deleted");
  click(OBJECT_KEYS_SLICER);
  click(OBJECT_KEYS_WEST);
  screenshot("slicer_west");

  const std::string saved = save_and_read();
  EXPECT_EQ(saved.substr(0, saved.find('\n')), cells + " 1") << saved;
  EXPECT_NE(saved.find("\n[21, 23]\n"), std::string::npos) << saved;  // East's rows
  EXPECT_NE(saved.find("\n['xl/slicerCaches/slicerCache1.xml', 'xl/slicers/slicer1.xml'] ['Region']\nTrue\n"),
            std::string::npos)
      << saved;

  // Opened again: the slicer stands at G20 and filters by a click, now East.
  testing_x11::stop_program(pid_, SIGKILL);
  pid_ = -1;
  start_themed();
  screenshot("slicer_reopened");
  click(OBJECT_KEYS_EAST);
  screenshot("slicer_reopened_east");
  const std::string again = save_and_read();
  EXPECT_EQ(again.substr(0, again.find('\n')), cells + " 1") << again;
  EXPECT_NE(again.find("\n[22]\n"), std::string::npos) << again;  // West's row
  EXPECT_NE(again.find("['Region']"), std::string::npos) << again;
}

// A block copied in another program (xclip owns the clipboard) pastes with Ctrl+V however large it
// is, as Paste Special pastes it: 9,000 rows of 30 cells (1.9 MB, handed over in pieces); past the
// paste's limit (20,000 rows, 4.5 MB) the window says why and the book stays as it was.
class LargePasteWindow : public testing_x11::ThemedWindow {
 protected:
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("large_paste");
    book_ = dir_ / "book.xlsx";
    const auto made = testing_x11::make_region_book(book_);
    ASSERT_TRUE(fs::exists(book_)) << made.err;
    shots_ = "large_paste";
    start_themed();
  }
  void TearDown() override {
    for (pid_t pid : owners_) testing_x11::stop_background(pid);
    ThemedWindow::TearDown();
  }
  // Rows of 30 cells, "RRRRCC" each, tab-separated.
  static std::string block(int rows) {
    std::string out;
    char cell[16];
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= 30; ++c) {
        std::snprintf(cell, sizeof cell, "%05d%02d%c", r, c, c == 30 ? '\n' : '\t');
        out += cell;
      }
    return out;
  }
  void xclip_owns(const std::string& text) {
    for (pid_t pid : owners_) testing_x11::stop_background(pid);
    owners_.clear();
    const fs::path file = dir_ / "clip.txt";
    std::ofstream(file, std::ios::binary) << text;
    owners_.push_back(testing_x11::start_background(
        {"xclip", "-selection", "clipboard", "-quiet", "-t", "UTF8_STRING", "-i", file.string()}));
    for (int i = 0; i < 100; ++i) {
      const auto got = run_child({"/usr/bin/xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"}, 20);
      if (got.out.size() == text.size()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "xclip does not serve the block";
  }
  std::vector<pid_t> owners_;
};

TEST_P(LargePasteWindow, CtrlVPastesALargeBlockFromAnotherProgramOrSaysWhyNot) {
  const std::string big = block(9'000);
  ASSERT_GT(big.size(), 1'800'000u);
  xclip_owns(big);
  keys({"ctrl+Home", "ctrl+v"});
  ASSERT_FALSE(testing_x11::find_window("^book.xlsx - Edited - Ombrisk Dozev$", 120).empty()) << read_file(dir_ / "stderr.log");
  screenshot("pasted");
  const auto before = fs::last_write_time(book_);
  keys({"ctrl+s"});
  testing_x11::wait_written(book_, before, dir_ / "stderr.log");
  for (int i = 0; i < 100 && !testing_x11::find_window("^book.xlsx - Edited - Ombrisk Dozev$", 0).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto got = run_child({"/usr/bin/python3", "-c",
                              "import openpyxl, sys\n"
                              "ws = openpyxl.load_workbook(sys.argv[1], read_only=True)['Sheet1']\n"
                              "print(ws.max_row, ws.max_column)\n"
                              "rows = list(ws.iter_rows(min_row=9000, max_row=9000, values_only=True))\n"
                              "print(ws['A1'].value, rows[0][29])\n",
                              book_.string()},
                             120);
  EXPECT_EQ(got.out, "9000 30\n101 900030\n") << got.err;

  // Past the limit: the reason, and nothing pasted.
  const std::string huge = block(20'000);
  ASSERT_GT(huge.size(), 4'194'304u);
  xclip_owns(huge);
  keys({"ctrl+Home", "ctrl+v"});
  screenshot("too_large");
  EXPECT_TRUE(testing_x11::find_window("^book.xlsx - Edited - Ombrisk Dozev$", 3).empty());
  keys({"Return"});
}

INSTANTIATE_TEST_SUITE_P(Themes, LargePasteWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Dark" : "Light"; });

INSTANTIATE_TEST_SUITE_P(Themes, ObjectKeysWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_objects_keys_test
