// The Insert, Home, Table Design, Chart Design and Page Layout controls through the real window
// under the tests' Xvfb, with real X events as a user gives them: ranges picked by drags, clicks on
// the tabs, the buttons, the table style gallery's tile and the drop-down rows (a conditional
// format's quick rule, a chart type, a legend place, orientation, margins and paper size), a chart
// moved by a drag, the Greater Than and Insert Hyperlink dialogs typed into (Tab, Space) and
// confirmed with Return, Insert Hyperlink once cancelled with Escape (the book unchanged), the
// Insert tab's key tips, and the window manager's close with the changes pending, answered Save.
// openpyxl reads what the window made. The screenshots of every opened gallery, menu and dialog,
// light and dark, are kept beside the program.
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

namespace quorvel::app::x11_insert_layout_test {
namespace {

using testing_x11::find_window;
using testing_x11::read_file;
using testing_x11::run_child;
using testing_x11::run_tool;

// Where things are in the 1440 × 900 window (the ribbon's own layout at 100 %).
struct InsertLayoutPoint {
  int x, y;
};
// The tabs' row.
constexpr InsertLayoutPoint INSERT_LAYOUT_INSERT_TAB{156, 54}, INSERT_LAYOUT_PAGE_LAYOUT_TAB{301, 54},
    INSERT_LAYOUT_TABLE_DESIGN_TAB{759, 54}, INSERT_LAYOUT_CHART_DESIGN_TAB{868, 54};
// Home: Conditional Formatting, its Highlight Cells Rules row and that sub-menu's Greater Than row.
constexpr InsertLayoutPoint INSERT_LAYOUT_HOME_TAB{95, 54}, INSERT_LAYOUT_CONDITIONAL{955, 112},
    INSERT_LAYOUT_HIGHLIGHT_RULES{1025, 163}, INSERT_LAYOUT_GREATER_THAN{1200, 167};
// Insert: Table, the Column or Bar drop-down and its Clustered Bar row, Link.
constexpr InsertLayoutPoint INSERT_LAYOUT_TABLE{112, 112}, INSERT_LAYOUT_COLUMN_OR_BAR{470, 88},
    INSERT_LAYOUT_CLUSTERED_BAR{510, 180}, INSERT_LAYOUT_LINK{838, 110};
// Table Design: Table Styles, its Medium 12 tile (the gallery's Medium block, second row, fifth
// tile), the Total Row box.
constexpr InsertLayoutPoint INSERT_LAYOUT_TABLE_STYLES{654, 112}, INSERT_LAYOUT_MEDIUM12{886, 383},
    INSERT_LAYOUT_TOTAL_ROW{411, 108};
// Chart Design: Add Chart Element and its Legend: Top row, Change Chart Type and its Pie row.
constexpr InsertLayoutPoint INSERT_LAYOUT_ADD_ELEMENT{57, 112}, INSERT_LAYOUT_LEGEND_TOP{134, 207},
    INSERT_LAYOUT_CHANGE_TYPE{269, 112}, INSERT_LAYOUT_PIE{339, 273};
// Page Layout: Orientation and its Landscape row, Margins and its Narrow row, Size and its A4 row,
// the Print box of Gridlines.
constexpr InsertLayoutPoint INSERT_LAYOUT_ORIENTATION{220, 110}, INSERT_LAYOUT_LANDSCAPE{222, 185},
    INSERT_LAYOUT_MARGINS{140, 110}, INSERT_LAYOUT_NARROW{140, 207}, INSERT_LAYOUT_SIZE{290, 110},
    INSERT_LAYOUT_A4{300, 273}, INSERT_LAYOUT_PRINT_GRIDLINES{498, 124};

// The centre of a cell of the grid at 100 %: columns 64 px from x 28, rows 20 px from y 214.
InsertLayoutPoint insert_layout_cell(int col, int row) { return {28 + 64 * col + 32, 224 + 20 * (row - 1)}; }

class InsertLayoutWindow : public testing_x11::ThemedWindow {
 protected:
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("insert_layout");
    book_ = dir_ / "book.xlsx";
    // A block of numbers with its headers, A1:C5.
    const auto made = testing_x11::make_region_book(book_);
    ASSERT_TRUE(fs::exists(book_)) << made.err;
    shots_ = "insert_layout";
    start_themed();
  }
  static void type(const std::string& text) { type_steadily(text); }
  void click(InsertLayoutPoint at) const { click_settled(at.x, at.y, 1200); }
  void drag(InsertLayoutPoint from, InsertLayoutPoint to) const { drag_steadily(from.x, from.y, to.x, to.y); }
};

TEST_P(InsertLayoutWindow, ClicksDragsAndDialogsMakeTheTableChartAndPageSetUp) {
  // Insert Hyperlink typed into, then cancelled with Escape: the book stays unedited, and the text
  // typed went to the dialog, not to the grid behind it.
  click(INSERT_LAYOUT_INSERT_TAB);
  screenshot("insert_tab");
  click(INSERT_LAYOUT_LINK);
  type("Gone");
  screenshot("link_dialog_cancelled");
  keys({"Escape"});
  EXPECT_FALSE(find_window("^book.xlsx - Ombrisk Dozev$", 5).empty()) << "the cancelled dialog changed the book";

  // B2:C5 picked by a drag; Home › Conditional Formatting › Highlight Cells Rules › Greater Than:
  // 12 typed into its value, Tab to the presets' radios, Tab and Space pick the second preset,
  // Return confirms.
  drag(insert_layout_cell(1, 2), insert_layout_cell(2, 5));
  click(INSERT_LAYOUT_HOME_TAB);
  click(INSERT_LAYOUT_CONDITIONAL);
  screenshot("conditional_menu");
  click(INSERT_LAYOUT_HIGHLIGHT_RULES);
  screenshot("highlight_rules_menu");
  click(INSERT_LAYOUT_GREATER_THAN);
  screenshot("greater_than_dialog");
  type("12");
  keys({"Tab", "Tab", "space"});
  screenshot("greater_than_filled");
  keys({"Return"});

  // A1:C5 picked by a drag, made a table.
  drag(insert_layout_cell(0, 1), insert_layout_cell(2, 5));
  click(INSERT_LAYOUT_INSERT_TAB);
  click(INSERT_LAYOUT_TABLE);
  ASSERT_FALSE(find_window("^book.xlsx - Edited - Ombrisk Dozev$", 30).empty()) << read_file(dir_ / "stderr.log");
  // Table Design: Medium 12 from the gallery's tile, then the Total Row box.
  click(insert_layout_cell(1, 2));
  click(INSERT_LAYOUT_TABLE_DESIGN_TAB);
  screenshot("table_design_tab");
  click(INSERT_LAYOUT_TABLE_STYLES);
  screenshot("table_styles_gallery");
  click(INSERT_LAYOUT_MEDIUM12);
  click(INSERT_LAYOUT_TOTAL_ROW);

  // A bar chart of A1:C5 from the Column or Bar drop-down, then moved down and right by a drag of
  // its title area (the chart opens at E1, 385 × 230); 370 and 390 pixels are as many sheet units.
  drag(insert_layout_cell(0, 1), insert_layout_cell(2, 5));
  click(INSERT_LAYOUT_INSERT_TAB);
  click(INSERT_LAYOUT_COLUMN_OR_BAR);
  screenshot("column_or_bar_menu");
  click(INSERT_LAYOUT_CLUSTERED_BAR);
  screenshot("chart_inserted");
  drag({430, 240}, {430 + 370, 240 + 390});
  screenshot("chart_moved");
  // Chart Design, the moved chart still selected: the legend at the top, then a pie.
  click(INSERT_LAYOUT_CHART_DESIGN_TAB);
  click(INSERT_LAYOUT_ADD_ELEMENT);
  screenshot("chart_element_menu");
  click(INSERT_LAYOUT_LEGEND_TOP);
  click(INSERT_LAYOUT_CHANGE_TYPE);
  screenshot("chart_type_menu");
  click(INSERT_LAYOUT_PIE);
  screenshot("pie");

  // Page Layout: Landscape, Narrow and A4 from their drop-downs, and printed gridlines.
  click(insert_layout_cell(5, 25));
  click(INSERT_LAYOUT_PAGE_LAYOUT_TAB);
  click(INSERT_LAYOUT_ORIENTATION);
  screenshot("orientation_menu");
  click(INSERT_LAYOUT_LANDSCAPE);
  click(INSERT_LAYOUT_MARGINS);
  screenshot("margins_menu");
  click(INSERT_LAYOUT_NARROW);
  click(INSERT_LAYOUT_SIZE);
  screenshot("size_menu");
  click(INSERT_LAYOUT_A4);
  click(INSERT_LAYOUT_PRINT_GRIDLINES);
  screenshot("print_gridlines");

  // The Insert tab's key tips, then Alt, N, I, 2 (Link) opens Insert Hyperlink from the keyboard: a
  // display text, Tab to the address (which starts as "https://"), Return confirms, into F27.
  click(insert_layout_cell(5, 27));
  keys({"alt", "n"});
  screenshot("insert_keytips");
  keys({"i", "2"});
  screenshot("link_dialog");
  type("Site");
  keys({"Tab", "End"});
  type("example.com");
  screenshot("link_dialog_filled");
  keys({"Return"});

  // The window manager's close with the changes pending: the question, then Save (its default).
  const fs::path question = ask_to_close("close_question");
  // The pointer still rests on F27's link: its tip stays hidden under the question (G28, where the
  // tip would be, dimmed like G22).
  EXPECT_EQ(testing_x11::pixel(question, 420, 772), testing_x11::pixel(question, 420, 644));
  save_on_close();

  const auto got = run_child({"/usr/bin/python3", "-c",
                              "import openpyxl, sys\n"
                              "ws = openpyxl.load_workbook(sys.argv[1])['Sheet1']\n"
                              "t = list(ws.tables.values())\n"
                              "print(len(t), t[0].ref if t else None, t[0].tableStyleInfo.name if t else None,\n"
                              "      (t[0].totalsRowCount or 0) if t else None)\n"
                              "c = ws._charts\n"
                              "print(len(c), c[0].anchor._from.col if c else None, c[0].anchor._from.row if c else None,\n"
                              "      type(c[0]).__name__ if c else None, c[0].legend.position if c and c[0].legend else None)\n"
                              "m = ws.page_margins\n"
                              "print(ws.page_setup.orientation, ws.page_setup.paperSize, m.left, m.right, m.top, m.bottom,\n"
                              "      ws.print_options.gridLines)\n"
                              "for cf in ws.conditional_formatting:\n"
                              "    for r in cf.rules:\n"
                              "        print(cf.sqref, r.type, r.operator, r.formula, r.dxf.fill.bgColor.rgb if r.dxf and r.dxf.fill else None)\n"
                              "h = ws['F27'].hyperlink\n"
                              "print(ws['F27'].value, h.target if h else None, [c.value for c in ws['A'] if c.value == 'Gone'])\n",
                              book_.string()});
  const std::string want_table = "1 A1:C6 TableStyleMedium12 1\n";
  EXPECT_EQ(got.out.substr(0, got.out.find('\n') + 1), want_table) << got.out << got.err;
  // The drag took the chart's corner from E1 (column 4, row 0) to J20.
  EXPECT_NE(got.out.find("\n1 9 19 PieChart t\n"), std::string::npos) << got.out;
  EXPECT_NE(got.out.find("\nlandscape 9 0.25 0.25 0.75 0.75 True\n"), std::string::npos) << got.out;
  EXPECT_NE(got.out.find("\nB2:C5 cellIs greaterThan ['12'] FFFFEB9C\n"), std::string::npos) << got.out;
  EXPECT_NE(got.out.find("\nSite https://example.com []\n"), std::string::npos) << got.out;
}

INSTANTIATE_TEST_SUITE_P(Themes, InsertLayoutWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_insert_layout_test
