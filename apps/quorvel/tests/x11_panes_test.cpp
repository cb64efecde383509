// The side panes and the Draw and Header & Footer tabs through the real window under the tests'
// Xvfb, with real X events: Review > Show Comments opens the Comments pane, a reply is typed into its
// card and sent by Return, the pane is widened by a drag on its edge and closed by its close button;
// a click on the pivot's cell brings the PivotTable Fields pane, whose field boxes are ticked by
// clicks; Draw > Pen Blue and a drag draw a stroke; Insert > Header & Footer opens the header, where
// typing and Escape change nothing, and typing, Page Number and a click on a cell set it. The window
// manager's close with Save writes the book; openpyxl reads the reply, the pivot and the header, and
// the drawing part holds the blue stroke. The screenshots of each state, light and dark, are kept
// beside the program.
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

namespace quorvel::app::x11_panes_test {
namespace {

using testing_x11::click_at;
using testing_x11::key_alone;
using testing_x11::read_file;
using testing_x11::run_child;

// Places in the 1440 x 900 window: the tabs and the buttons under them, the Comments pane (300 wide
// at the right edge) with its reply field and close button, the pivot's corner cell D12 and the
// pane's field boxes, the header's centre section of the first page in page layout view.
constexpr int PANES_TAB_Y = 54, PANES_BUTTON_Y = 112;
constexpr int PANES_REVIEW_X = 526, PANES_SHOW_COMMENTS_X = 482;
constexpr int PANES_DRAW_X = 219, PANES_PEN_BLUE_X = 110;
constexpr int PANES_INSERT_X = 156, PANES_HEADER_FOOTER_X = 1018, PANES_PAGE_NUMBER_X = 193;
constexpr int PANES_REPLY_X = 1195, PANES_REPLY_Y = 312, PANES_CLOSE_X = 1419, PANES_CLOSE_Y = 216;
constexpr int PANES_EDGE_X = 1140, PANES_WIDER = 100;
constexpr int PANES_PIVOT_X = 243, PANES_PIVOT_Y = 444;
constexpr int PANES_FIELD_X = 1202, PANES_REGION_Y = 263, PANES_SALES_Y = 285;

class PanesWindow : public testing_x11::ThemedWindow {
 protected:
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("panes");
    // Sheet1: Region and Sales in A1:B5, a comment of Ann's on D2, an empty pivot "Sales" at D12.
    book_ = testing_x11::copy_book("tests/fixtures/panes_fixture.xlsx", dir_);
    shots_ = "panes";
    start_themed();
  }
  void click(int x, int y) { click_at(window_, x, y); }
};

TEST_P(PanesWindow, CommentsPivotDrawAndHeaderByHand) {
  // Comments: opened from the Review tab, a reply typed into the card and sent by Return.
  click(PANES_REVIEW_X, PANES_TAB_Y);
  click(PANES_SHOW_COMMENTS_X, PANES_BUTTON_Y);
  screenshot("comments");
  click(PANES_REPLY_X, PANES_REPLY_Y);
  testing_x11::type_text("Checked");
  key_alone("Return");
  const fs::path replied = screenshot("comments_replied");
  // Its inner edge dragged left widens it: where the grid's scroll bar stood (x 1126 to 1140) the
  // pane's own fill shows. Its close button (at the right, where it was) closes it.
  const std::string pane_fill = dark() ? "51,51,51" : "255,255,255";
  EXPECT_NE(testing_x11::pixel(replied, 1133, 700), pane_fill);
  testing_x11::drag_in(window_, PANES_EDGE_X, 600, PANES_EDGE_X - PANES_WIDER, 600);
  const fs::path wider = screenshot("comments_wider");
  EXPECT_EQ(testing_x11::pixel(wider, 1133, 700), pane_fill);
  click(PANES_CLOSE_X, PANES_CLOSE_Y);
  screenshot("comments_closed");

  // The pivot's cell brings its fields; Region goes to the rows, Sales to the values.
  click(PANES_PIVOT_X, PANES_PIVOT_Y);
  screenshot("pivot_fields");
  click(PANES_FIELD_X, PANES_REGION_Y);
  click(PANES_FIELD_X, PANES_SALES_Y);
  screenshot("pivot_ticked");

  // Draw: the blue pen, a stroke dragged over the cells, the pen off again.
  click(PANES_DRAW_X, PANES_TAB_Y);
  click(PANES_PEN_BLUE_X, PANES_BUTTON_Y);
  screenshot("draw_pen");
  testing_x11::drag_in(window_, 520, 560, 760, 660, 12);
  screenshot("draw_stroke");
  click(PANES_PEN_BLUE_X, PANES_BUTTON_Y);

  // Header & Footer: typed into the header, Escape leaves the sheet as it was.
  click(PANES_INSERT_X, PANES_TAB_Y);
  click(PANES_HEADER_FOOTER_X, PANES_BUTTON_Y);
  testing_x11::type_text("Draft");
  screenshot("header_typed");
  key_alone("Escape");
  screenshot("header_escaped");
  // Again from the Insert tab, which Escape brought back (a click on it now would fold the ribbon):
  // "Page ", the Page Number button, then a click on a cell of the first page applies it.
  click(PANES_HEADER_FOOTER_X, PANES_BUTTON_Y);
  testing_x11::type_text("Page ");
  click(PANES_PAGE_NUMBER_X, PANES_BUTTON_Y);
  screenshot("header_page_number");
  click(200, 620);
  screenshot("header_applied");

  // The window manager's close asks about the changes; Save writes them and ends the program.
  ask_to_close("close_prompt");
  save_on_close();

  const auto got = run_child({"/usr/bin/python3", "-c",
                              "import openpyxl, sys, zipfile\n"
                              "ws = openpyxl.load_workbook(sys.argv[1])['Sheet1']\n"
                              "z = zipfile.ZipFile(sys.argv[1])\n"
                              "parts = {n: z.read(n).decode('utf-8', 'replace') for n in z.namelist()}\n"
                              "threads = ''.join(v for n, v in parts.items() if 'threadedComment' in n)\n"
                              "print('reply', 'Checked' in threads, 'Checked' in (ws['D2'].comment.text if ws['D2'].comment else ''))\n"
                              "p = ws._pivots[0]\n"
                              "names = [f.name for f in p.cache.cacheFields]\n"
                              "print('pivot', [names[f.x] for f in p.rowFields], [d.name for d in p.dataFields])\n"
                              "print('header', repr(ws.oddHeader.center.text))\n"
                              "ink = ''.join(v for n, v in parts.items() if n.startswith('xl/drawings/drawing'))\n"
                              "print('stroke', '1F5FC9' in ink.upper())\n",
                              book_.string()});
  EXPECT_EQ(got.out,
            "reply True True\n"
            "pivot ['Region'] ['Sum of Sales']\n"
            "header 'Page &P'\n"
            "stroke True\n")
      << got.err;
}

INSTANTIATE_TEST_SUITE_P(Themes, PanesWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_panes_test
