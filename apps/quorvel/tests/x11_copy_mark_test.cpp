// The marked copy and cut through the real window under the tests' Xvfb, with real keys and the mouse
// from xdotool, light and dark: B1 copied, then D5 typed and two Enters: the entry ended the copy's
// mark, so the second Enter only moves and D6 stays empty, while Ctrl+V still pastes B1 at D7. And A1:B1
// of the sheet Src cut, Src's tab dragged after Aux's, Aux shown and Ctrl+V at A3: the cells moved are
// Src's, Aux's own stay. Ctrl+S saves, openpyxl reads the cells back. The windows with the marquee, after
// the entry, after the tab drag and on Aux are kept beside the program as copy_mark_<theme>_<name>.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"

namespace fs = std::filesystem;

namespace quorvel::app::x11_copy_mark_test {
namespace {

using testing_x11::read_file;
using testing_x11::run_child;

// Src: 1 and 2 in A1:B1; Aux: 10 and 11 in A1:B1.
constexpr const char* COPY_MARK_BOOK =
    "import openpyxl, sys\n"
    "wb = openpyxl.Workbook(); src = wb.active; src.title = 'Src'\n"
    "src['A1'] = 1; src['B1'] = 2\n"
    "aux = wb.create_sheet('Aux'); aux['A1'] = 10; aux['B1'] = 11\n"
    "wb.save(sys.argv[1])\n";

// Every sheet's cells as saved, one line a sheet, in sheet order.
constexpr const char* COPY_MARK_READ =
    "import openpyxl, sys\n"
    "wb = openpyxl.load_workbook(sys.argv[1])\n"
    "for ws in wb.worksheets:\n"
    "    print(ws.title, sorted((c.coordinate, c.value) for row in ws.iter_rows() for c in row if c.value is not None))\n";

// Places in the 1440 x 900 window: the sheet-tab row's middle, the first tab and a point past the
// second one.
constexpr int COPY_MARK_TAB_ROW_Y = 900 - 26 - 16;
constexpr int COPY_MARK_FIRST_TAB_X = 88 + 24;
constexpr int COPY_MARK_PAST_SECOND_TAB_X = 88 + 150;

class CopyMarkWindow : public testing_x11::ThemedWindow {
 protected:
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("copy_mark");
    book_ = dir_ / "book.xlsx";
    const auto made = run_child({"/usr/bin/python3", "-c", COPY_MARK_BOOK, book_.string()});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    shots_ = "copy_mark";
    start_themed();
  }
  std::string save_and_read() {
    const auto written = fs::last_write_time(book_);
    keys({"ctrl+s"});
    testing_x11::wait_written(book_, written, dir_ / "stderr.log");
    const auto r = run_child({"/usr/bin/python3", "-c", COPY_MARK_READ, book_.string()});
    return r.out + r.err;
  }
};

TEST_P(CopyMarkWindow, AnEntryEndsTheCopysMarkAndCtrlVStillPastes) {
  keys({"ctrl+Home", "Right", "ctrl+c"});
  screenshot("copied");
  keys({"Right", "Right", "Down", "Down", "Down", "Down"});
  type_steadily("hello");
  keys({"Return"});
  screenshot("entered");
  keys({"Return", "ctrl+v"});
  screenshot("pasted");
  EXPECT_EQ(save_and_read(),
            "Src [('A1', 1), ('B1', 2), ('D5', 'hello'), ('D7', 2)]\n"
            "Aux [('A1', 10), ('B1', 11)]\n")
      << read_file(dir_ / "stderr.log");
}

TEST_P(CopyMarkWindow, ACutMovesItsOwnSheetsCellsAfterItsTabIsDragged) {
  keys({"ctrl+Home", "shift+Right", "ctrl+x"});
  screenshot("cut");
  drag_steadily(COPY_MARK_FIRST_TAB_X, COPY_MARK_TAB_ROW_Y, COPY_MARK_PAST_SECOND_TAB_X, COPY_MARK_TAB_ROW_Y);
  screenshot("dragged");
  click_settled(COPY_MARK_FIRST_TAB_X, COPY_MARK_TAB_ROW_Y, 200);
  keys({"ctrl+Home", "Down", "Down"});
  screenshot("on_aux");
  keys({"ctrl+v"});
  EXPECT_EQ(save_and_read(),
            "Aux [('A1', 10), ('A3', 1), ('B1', 11), ('B3', 2)]\n"
            "Src []\n")
      << read_file(dir_ / "stderr.log");
}

INSTANTIATE_TEST_SUITE_P(Themes, CopyMarkWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_copy_mark_test
