// The worksheet part: element order, the sheet view and panes, formats and column runs, rows, and
// the cells with their values, formulas, spills, table headers and pictures; merged cells,
// hyperlinks and print settings.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "writer_test_support.hpp"
#include "xlsx/write_parts.hpp"

namespace quorvel::xlsx {
namespace {

using testing::at;
using testing::between;
using testing::cell_xml;
using testing::num;
using testing::put;
using testing::put_formula;
using testing::sheet_of;
using testing::txt;

// Writes one sheet and returns its XML. The writer also records shared strings, differential
// formats, pictures and workbook-wide flags in parts, so a test that checks those passes in its
// own object.
std::string sheet_text(const model::Workbook& wb, PackageParts& parts, std::size_t index = 0, bool active = true) {
  return write_worksheet(wb, index, active, parts).text;
}

// For tests that look at the XML alone: the fresh parts object is dropped, and shared string
// numbers start at 0 on each call.
std::string sheet_text(const model::Workbook& wb) {
  PackageParts parts;
  return sheet_text(wb, parts);
}

// Fixes what a sheet with nothing set still has to contain, and that optional elements are left
// out instead of written empty.
TEST(WriterSheet, EmptySheet) {
  const std::string text = sheet_text(model::new_workbook());
  // With no cells there is no used range, and A1 is given in its place.
  EXPECT_NE(text.find("<dimension ref=\"A1\"/>"), std::string::npos);
  EXPECT_NE(text.find("<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"><selection activeCell=\"A1\" "
                      "sqref=\"A1\"/></sheetView></sheetViews>"),
            std::string::npos);
  EXPECT_NE(text.find("<sheetFormatPr defaultRowHeight=\"15\"/>"), std::string::npos);
  EXPECT_NE(text.find("<sheetData></sheetData>"), std::string::npos);
  // The long margins are 0.7 and 0.3 held as float and printed with the digits of a double; 0.75
  // is exact in binary and stays short.
  EXPECT_NE(text.find("<pageMargins left=\"0.699999988079071\" right=\"0.699999988079071\" top=\"0.75\" bottom=\"0.75\" "
                      "header=\"0.30000001192092896\" footer=\"0.30000001192092896\"/><pageSetup orientation=\"portrait\"/>"
                      "</worksheet>"),
            std::string::npos);
  EXPECT_EQ(text.find("printOptions"), std::string::npos);
  EXPECT_EQ(text.find("headerFooter"), std::string::npos);
  PackageParts parts;
  // A new workbook has one sheet, so index 1 is out of range and yields empty text, not a crash.
  EXPECT_EQ(write_worksheet(model::new_workbook(), 1, false, parts).text, "");
}

// The file format defines the children of a worksheet as a fixed sequence, and Excel may report a
// file as damaged when they are out of order. The test gives one sheet something for each element
// listed, then checks that they appear in that order.
TEST(WriterSheet, ElementOrder) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = sheet_of(wb);
  s.tab_color = model::Color::from_rgb(0x112233);
  // One page wide and zero pages tall, where zero means as many pages as are needed. Setting it
  // also brings in the fitToPage flag inside sheetPr.
  s.print.fit_to = std::make_pair<std::uint16_t, std::uint16_t>(1, 0);
  model::LineInfo twenty;
  twenty.size = 20.0f;
  s.cols.insert_or_assign(1, twenty);
  put(wb, "B2", num(1));
  s.protection = model::SheetProtection{};
  s.edit_ranges.push_back(model::EditRange{"r", {core::RangeRef::single(at("A1"))}, std::nullopt, std::nullopt});
  s.autofilter = model::AutoFilter{core::RangeRef{{0, 0}, {5, 1}}, {}};
  s.merges.push_back(core::RangeRef{{3, 0}, {4, 1}});
  model::Validation v;
  v.ranges = {core::RangeRef::single(at("C3"))};
  v.kind = model::ValidationKind::Whole;
  v.f1 = "1";
  v.f2 = "5";
  s.validations.push_back(v);
  s.hyperlinks.insert_or_assign(at("B2"), model::Hyperlink{"https://example.com", std::nullopt, true});
  s.print.gridlines = true;
  s.print.header = "&LLeft";
  s.print.row_breaks = {5};
  s.print.col_breaks = {2};
  const std::string text = sheet_text(wb);
  const char* order[] = {"<sheetPr>",       "<dimension",   "<sheetViews>",  "<sheetFormatPr", "<cols>",
                         "<sheetData>",     "<sheetProtection", "<protectedRanges>", "<autoFilter", "<mergeCells",
                         "<dataValidations", "<hyperlinks>", "<printOptions", "<pageMargins",  "<pageSetup",
                         "<headerFooter",   "<rowBreaks",   "<colBreaks",    "</worksheet>"};
  // The first element must be found after position 0, which holds because the start tag of the
  // worksheet comes before it.
  std::size_t last = 0;
  for (const char* element : order) {
    const std::size_t pos = text.find(element);
    // A stop and not a mere failure: npos is the largest possible position, so going on with it
    // would make the checks of the following elements fail as well.
    ASSERT_NE(pos, std::string::npos) << element;
    EXPECT_GT(pos, last) << element;
    last = pos;
  }
  EXPECT_NE(text.find("<sheetPr><tabColor rgb=\"FF112233\"/><pageSetUpPr fitToPage=\"1\"/></sheetPr>"), std::string::npos);
  EXPECT_NE(text.find("<pageSetup fitToWidth=\"1\" fitToHeight=\"0\" orientation=\"portrait\"/>"), std::string::npos);
}

// Frozen rows become ySplit and frozen columns xSplit, and the active pane is the one that
// scrolls: bottomRight for both, topRight for columns alone, bottomLeft for rows alone.
TEST(WriterSheet, FrozenPanes) {
  struct Case {
    std::uint32_t rows, cols;
    // Where the view is scrolled to. A position inside the frozen part is moved to the first free
    // cell, so {0, 0} with two rows and one column frozen gives B3, while {9, 4} lies beyond the
    // split and stays E10.
    core::CellRef top_left;
    const char* pane;  // nullptr: no pane element
  };
  const Case cases[] = {
      {2, 1, {0, 0}, "<pane xSplit=\"1\" ySplit=\"2\" topLeftCell=\"B3\" activePane=\"bottomRight\" state=\"frozen\"/>"},
      {0, 1, {0, 0}, "<pane xSplit=\"1\" topLeftCell=\"B1\" activePane=\"topRight\" state=\"frozen\"/>"},
      {3, 0, {0, 0}, "<pane ySplit=\"3\" topLeftCell=\"A4\" activePane=\"bottomLeft\" state=\"frozen\"/>"},
      {1, 1, {9, 4}, "<pane xSplit=\"1\" ySplit=\"1\" topLeftCell=\"E10\" activePane=\"bottomRight\" state=\"frozen\"/>"},
      {0, 0, {9, 4}, nullptr},
  };
  for (const Case& c : cases) {
    model::Workbook wb = model::new_workbook();
    // The last case stores a freeze of zero rows and zero columns. It must not produce a pane, yet
    // the scroll position is left off the sheet view there too.
    sheet_of(wb).freeze = std::make_pair(c.rows, c.cols);
    sheet_of(wb).view_top_left = c.top_left;
    sheet_of(wb).view_active = at("C5");
    const std::string text = sheet_text(wb);
    EXPECT_EQ(text.find("<sheetView tabSelected=\"1\" topLeftCell"), std::string::npos);  // a freeze suppresses it
    if (c.pane == nullptr) {
      EXPECT_EQ(text.find("<pane"), std::string::npos);
      EXPECT_NE(text.find("<selection activeCell=\"C5\" sqref=\"C5\"/>"), std::string::npos);
    } else {
      EXPECT_NE(text.find(c.pane), std::string::npos) << c.rows << "," << c.cols;
      // With a pane the selection has to name the pane it belongs to; without one that attribute
      // is absent, as the other branch checks.
      EXPECT_NE(text.find("<selection pane=\""), std::string::npos);
      EXPECT_NE(text.find("activeCell=\"C5\" sqref=\"C5\"/>"), std::string::npos);
    }
  }
}

// Each of these settings differs from its default; the empty sheet above shows that defaults are
// not written. The expected text also fixes the order of the attributes.
TEST(WriterSheet, ViewAttributes) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = sheet_of(wb);
  s.show_gridlines = false;
  s.show_headings = false;
  s.show_formulas = true;
  s.show_zeros = false;
  s.right_to_left = true;
  s.view = model::SheetView::pageBreakPreview;
  s.zoom = 150;
  // Without a freeze the scroll position belongs to the sheet view itself, not to a pane.
  s.view_top_left = at("C7");
  EXPECT_NE(sheet_text(wb).find("<sheetView tabSelected=\"1\" showGridLines=\"0\" showRowColHeaders=\"0\" showFormulas=\"1\" "
                                "showZeros=\"0\" rightToLeft=\"1\" view=\"pageBreakPreview\" zoomScale=\"150\" "
                                "zoomScaleNormal=\"150\" topLeftCell=\"C7\" workbookViewId=\"0\">"),
            std::string::npos);
  // 100 is the default and needs no attribute. 5 and 401 lie outside the 10 to 400 percent that
  // the format allows, so they are dropped and not moved to the nearest limit.
  for (const std::uint16_t zoom : {100, 5, 401}) {
    s.zoom = zoom;
    PackageParts parts;
    EXPECT_EQ(sheet_text(wb, parts, 0, false).find("zoomScale"), std::string::npos) << zoom;
  }
}

// Sizes in the model are pixels. Heights are written in points at three quarters of a point per
// pixel, so 20 gives 15 and 17 gives 12.75. The widths fit pixels / 7 taken to a 64th: 100 gives
// 914 / 64 = 14.28125. A default width of 64 is left out.
TEST(WriterSheet, DefaultSizesAndColumnRuns) {
  struct Case {
    float width;
    float height;
    const char* format;
  };
  const Case cases[] = {
      {64, 20, "<sheetFormatPr defaultRowHeight=\"15\"/>"},
      {100, 20, "<sheetFormatPr defaultColWidth=\"14.28125\" defaultRowHeight=\"15\"/>"},
      {64, 17, "<sheetFormatPr defaultRowHeight=\"12.75\" customHeight=\"1\"/>"},
  };
  for (const Case& c : cases) {
    model::Workbook wb = model::new_workbook();
    sheet_of(wb).default_col_width = c.width;
    sheet_of(wb).default_row_height = c.height;
    EXPECT_NE(sheet_text(wb).find(c.format), std::string::npos) << c.format;
  }

  model::Workbook wb = model::new_workbook();
  model::Sheet& s = sheet_of(wb);
  model::LineInfo wide;
  // No custom flag is set, yet customWidth is expected: having a size is enough for columns.
  // Indexes 2, 3 and 4 are alike and next to each other, so they become one element from 3 to 5.
  wide.size = 100.0f;
  s.cols.insert_or_assign(2, wide);
  s.cols.insert_or_assign(3, wide);
  s.cols.insert_or_assign(4, wide);
  model::LineInfo styled;
  // An id with no style behind it is written as style 0, because a reader would look it up in a
  // table that has no such entry.
  styled.style = 7;  // beyond the one style of the workbook
  // The format allows outline levels up to 7, so the col element is capped at 7.
  styled.outline = 9;
  s.cols.insert_or_assign(6, styled);
  model::LineInfo zero;
  // A width of zero is a real size and must not be taken for a missing one, so it is written with
  // customWidth.
  zero.size = 0.0f;
  zero.hidden = true;
  s.cols.insert_or_assign(8, zero);
  // Sheets end at column 16384, so this entry is left out of the file.
  s.cols.insert_or_assign(20000, wide);  // beyond the last column
  const std::string cols = between(sheet_text(wb), "<cols>", "</cols>");
  // The styled column has no size of its own. It gets the default width, 64 pixels or 9.140625,
  // and no customWidth.
  EXPECT_EQ(cols,
            "<col min=\"3\" max=\"5\" width=\"14.28125\" customWidth=\"1\"/>"
            "<col min=\"7\" max=\"7\" width=\"9.140625\" style=\"0\" outlineLevel=\"7\"/>"
            "<col min=\"9\" max=\"9\" width=\"0\" hidden=\"1\" customWidth=\"1\"/>");
  EXPECT_NE(sheet_text(wb).find("outlineLevelCol=\"9\""), std::string::npos);
}

// A row element is needed for a row with cells and also for one that only has settings. The cases
// are a style alone, a full set of settings with a cell, a custom flag without a height, and an
// entry that sets nothing.
TEST(WriterSheet, Rows) {
  model::Workbook wb = model::new_workbook();
  // The default style has id 0, so the bold one becomes id 1, which the row below uses.
  model::intern_style(wb.styles.mut(), [] {
    model::Style s = model::default_style();
    s.font.bold = true;
    return s;
  }());
  model::Sheet& s = sheet_of(wb);
  model::LineInfo styled;
  styled.style = 1;
  s.rows.insert_or_assign(4, styled);
  model::LineInfo sized;
  // 17 pixels are 12.75 points. The level of 9 is capped at 7 on the row, as for columns.
  sized.size = 17.0f;
  sized.custom = true;
  sized.outline = 9;
  sized.hidden = true;
  sized.collapsed = true;
  s.rows.insert_or_assign(6, sized);
  model::LineInfo custom_only;
  // A custom height without a height has nothing to state: the row element appears, but
  // customHeight does not.
  custom_only.custom = true;
  s.rows.insert_or_assign(8, custom_only);
  s.rows.insert_or_assign(10, model::LineInfo{});  // sets nothing: no row
  // Puts a cell into the row with index 6, so that its settings and its cell have to end up in one
  // element.
  put(wb, "A7", num(1));
  const std::string text = sheet_text(wb);
  EXPECT_NE(text.find("<row r=\"5\" s=\"1\" customFormat=\"1\"/>"), std::string::npos);
  EXPECT_NE(text.find("<row r=\"7\" ht=\"12.75\" customHeight=\"1\" hidden=\"1\" outlineLevel=\"7\" collapsed=\"1\">"
                      "<c r=\"A7\"><v>1</v></c></row>"),
            std::string::npos);
  EXPECT_NE(text.find("<row r=\"9\"/>"), std::string::npos);
  EXPECT_EQ(text.find("<row r=\"11\""), std::string::npos);
  EXPECT_NE(text.find("outlineLevelRow=\"9\""), std::string::npos);
}

// Checks how each kind of value is written without a formula: numbers without a type attribute,
// texts as numbers into the shared strings, booleans and errors with their own types.
TEST(WriterSheet, PlainValues) {
  model::Workbook wb = model::new_workbook();
  put(wb, "A1", num(3));
  put(wb, "B1", num(-2.5));
  put(wb, "C1", txt("a"));
  put(wb, "D1", txt("a"));
  put(wb, "E1", core::Value::boolean(true));
  put(wb, "F1", core::Value::error(core::ErrorKind::Div0));
  // Not one of the classic error values of the file format, so it is saved as #VALUE!.
  put(wb, "G1", core::Value::error(core::ErrorKind::Spill));
  // A circular reference is saved as the number 0 and not as an error.
  put(wb, "H1", core::Value::error(core::ErrorKind::Circ));
  put(wb, "I1", core::Value(), 0);
  // The cell is kept although it is empty, but the unknown style id is replaced by the default
  // one, which needs no attribute.
  put(wb, "J1", core::Value(), 5);  // a style id beyond the table
  // A cell has room for one value, so an array is reduced to its first element, here 7.
  put(wb, "K1", core::Value::array(std::make_shared<const core::Array>(core::row_array({num(7), num(8)}))));
  PackageParts parts;
  const std::string text = sheet_text(wb, parts);
  EXPECT_EQ(cell_xml(text, "A1"), "<c r=\"A1\"><v>3</v></c>");
  EXPECT_EQ(cell_xml(text, "B1"), "<c r=\"B1\"><v>-2.5</v></c>");
  EXPECT_EQ(cell_xml(text, "C1"), "<c r=\"C1\" t=\"s\"><v>0</v></c>");
  EXPECT_EQ(cell_xml(text, "D1"), "<c r=\"D1\" t=\"s\"><v>0</v></c>");
  EXPECT_EQ(cell_xml(text, "E1"), "<c r=\"E1\" t=\"b\"><v>1</v></c>");
  EXPECT_EQ(cell_xml(text, "F1"), "<c r=\"F1\" t=\"e\"><v>#DIV/0!</v></c>");
  EXPECT_EQ(cell_xml(text, "G1"), "<c r=\"G1\" t=\"e\"><v>#VALUE!</v></c>");
  EXPECT_EQ(cell_xml(text, "H1"), "<c r=\"H1\"><v>0</v></c>");
  EXPECT_EQ(cell_xml(text, "J1"), "<c r=\"J1\"/>");
  EXPECT_EQ(cell_xml(text, "K1"), "<c r=\"K1\"><v>7</v></c>");
  EXPECT_NE(text.find("<dimension ref=\"A1:K1\"/>"), std::string::npos);
  // C1 and D1 hold the same text: it is stored once and both cells point to number 0, while count
  // records the two uses.
  EXPECT_EQ(parts.shared_strings.strings.size(), 1u);
  EXPECT_EQ(parts.shared_strings.count, 2u);
}

// A number that is not finite cannot come from the model; if one does, it must not read back as 0.
TEST(WriterSheet, NonFiniteNumberIsNotWrittenAsZero) {
  model::Workbook wb = model::new_workbook();
  put(wb, "A1", num(std::numeric_limits<double>::quiet_NaN()));
#ifdef NDEBUG
  // Which branch applies depends on the build. With NDEBUG the writer falls back to an error
  // value.
  EXPECT_EQ(cell_xml(sheet_text(wb), "A1"), "<c r=\"A1\" t=\"e\"><v>#NUM!</v></c>");
#else
  // Without NDEBUG an assertion stops the process, so the check has to be a death test.
  EXPECT_DEATH(sheet_text(wb), "not finite");
#endif
}

// A formula is written together with its cached result, whose type sets the attribute of the cell.
// A text result uses type str and stands in the cell itself, not in the shared strings.
TEST(WriterSheet, FormulaCells) {
  model::Workbook wb = model::new_workbook();
  put_formula(wb, "A1", "SUM(B1:B3)", num(6));
  put_formula(wb, "A2", "\"a<b\"&\"\"", txt("a<b"));
  // The cached value is wrong on purpose: finding 0 in the file shows that the writer saves what
  // is cached and does not calculate.
  put_formula(wb, "A3", "1=1", core::Value::boolean(false));
  put_formula(wb, "A4", "1/0", core::Value::error(core::ErrorKind::Div0));
  // Functions newer than the original file format are stored with the prefix _xlfn., which the
  // model text does not have.
  put_formula(wb, "A5", "XLOOKUP(B1,C1:C3,D1:D3)", num(1));
  PackageParts parts;
  std::string text = sheet_text(wb, parts);
  EXPECT_EQ(cell_xml(text, "A1"), "<c r=\"A1\"><f>SUM(B1:B3)</f><v>6</v></c>");
  EXPECT_EQ(cell_xml(text, "A2"), "<c r=\"A2\" t=\"str\"><f>\"a&lt;b\"&amp;\"\"</f><v>a&lt;b</v></c>");
  EXPECT_EQ(cell_xml(text, "A3"), "<c r=\"A3\" t=\"b\"><f>1=1</f><v>0</v></c>");
  EXPECT_EQ(cell_xml(text, "A4"), "<c r=\"A4\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>");
  EXPECT_EQ(cell_xml(text, "A5"), "<c r=\"A5\"><f>_xlfn.XLOOKUP(B1,C1:C3,D1:D3)</f><v>1</v></c>");
  EXPECT_FALSE(parts.full_calc_on_load);
  EXPECT_FALSE(parts.dynamic_arrays);

  // Without a cached result the cell has no v element, and the program that opens the file is
  // asked to calculate it. Because this flag applies to the whole workbook, one such cell is
  // enough to set it.
  put_formula(wb, "A6", "B1+1");  // no cached value
  // A new object, since the first one was needed to show that the flag stays false while each
  // formula has a cached value.
  PackageParts again;
  text = sheet_text(wb, again);
  EXPECT_EQ(cell_xml(text, "A6"), "<c r=\"A6\"><f>B1+1</f></c>");
  EXPECT_TRUE(again.full_calc_on_load);
}

// Three ways a formula can cover an array. Dynamic ones carry cm="1", the link to the metadata
// that marks them as spilling; the legacy one has the same array form without that link.
TEST(WriterSheet, SpillsAndArrayFormulas) {
  model::Workbook wb = model::new_workbook();
  put_formula(wb, "A1", "SEQUENCE(3)", num(1));
  model::Sheet& s = sheet_of(wb);
  // The area becomes the ref of the array formula, A1:A3. The values in A2 and A3 are written as
  // plain cells without a formula.
  s.spill_areas.insert_or_assign(at("A1"), core::RangeRef{{0, 0}, {2, 0}});
  s.spill_values.insert_or_assign(at("A2"), num(2));
  s.spill_values.insert_or_assign(at("A3"), num(3));
  // A legacy array formula over B1:B2.
  model::Formula legacy = model::formula_from_text("C1:C2*2");
  // An area stored in the formula itself, and not in the spill areas, is what makes it a legacy
  // array formula.
  legacy.array = core::RangeRef{{0, 1}, {1, 1}};
  model::Cell cell;
  cell.value = num(4);
  cell.formula = model::share_formula(legacy);
  model::store_set_cell(s.cells, 0, 1, cell);
  // A one-cell formula that yields an array without a recorded spill.
  put_formula(wb, "D1", "ABS(E1:E3)", num(5));

  PackageParts parts;
  const std::string text = sheet_text(wb, parts);
  EXPECT_EQ(cell_xml(text, "A1"), "<c r=\"A1\" cm=\"1\"><f t=\"array\" ref=\"A1:A3\">_xlfn.SEQUENCE(3)</f><v>1</v></c>");
  EXPECT_EQ(cell_xml(text, "A2"), "<c r=\"A2\"><v>2</v></c>");
  EXPECT_EQ(cell_xml(text, "A3"), "<c r=\"A3\"><v>3</v></c>");
  EXPECT_EQ(cell_xml(text, "B1"), "<c r=\"B1\"><f t=\"array\" ref=\"B1:B2\">C1:C2*2</f><v>4</v></c>");
  // E1:E3 makes ABS return an array even though no spill is recorded, so the formula is still
  // marked dynamic, with its own cell as the area. As a plain formula, Excel would reduce the
  // range to a single cell.
  EXPECT_EQ(cell_xml(text, "D1"), "<c r=\"D1\" cm=\"1\"><f t=\"array\" ref=\"D1\">ABS(E1:E3)</f><v>5</v></c>");
  // D3 itself is empty: the column comes from D1 and the row from the spilled value in A3, so
  // spills count towards the used range.
  EXPECT_NE(text.find("<dimension ref=\"A1:D3\"/>"), std::string::npos);
  EXPECT_TRUE(parts.dynamic_arrays);
}

// Excel expects the header cells of a table to hold the same texts as its column names and repairs
// the file otherwise. The writer therefore puts the final names into row 2, over the number in B2,
// over the formula in C2, and into D2, where nothing was stored.
TEST(WriterSheet, TableHeadersReplaceStoredCells) {
  model::Workbook wb = model::new_workbook();
  put(wb, "B2", num(99));
  put_formula(wb, "C2", "1+1", num(2));
  model::Table table;
  table.name = "T";
  table.range = core::RangeRef{{1, 1}, {4, 3}};
  // The second name differs from the first in case alone and gets a suffix; the blank third one is
  // named after its position.
  table.columns = {testing::column("Sales"), testing::column("sales"), testing::column(" ")};
  sheet_of(wb).tables.push_back(table);
  // A single row cannot be both header and totals, so the table is dropped and no header cell
  // appears in row 11.
  model::Table squeezed;  // one row with a totals row: left out of the save
  squeezed.range = core::RangeRef{{10, 0}, {10, 1}};
  squeezed.totals_row = true;
  sheet_of(wb).tables.push_back(squeezed);
  PackageParts parts;
  const std::string text = sheet_text(wb, parts);
  EXPECT_EQ(cell_xml(text, "B2"), "<c r=\"B2\" t=\"s\"><v>0</v></c>");
  EXPECT_EQ(cell_xml(text, "C2"), "<c r=\"C2\" t=\"s\"><v>1</v></c>");
  EXPECT_EQ(parts.shared_strings.strings, (std::vector<std::string>{"Sales", "sales2", "Column3"}));
  EXPECT_EQ(cell_xml(text, "A11"), "");
}

// Names have to be unique without regard to case, and there must be one for each column of the
// range. Blank or absent ones are named by position, and clashes get the first free number from 2
// upwards.
TEST(WriterSheet, TableColumnNames) {
  model::Table table;
  table.range = core::RangeRef{{0, 0}, {3, 3}};
  table.columns = {testing::column("Sales"), testing::column("sales"), testing::column(""),
                   testing::column("Column3")};
  // The blank third column takes Column3 first, so the fourth, which really has that name, becomes
  // Column32.
  EXPECT_EQ(unique_table_column_names(table), (std::vector<std::string>{"Sales", "sales2", "Column3", "Column32"}));
  // Two names for four columns: the missing two are filled in by position.
  table.columns.resize(2);
  EXPECT_EQ(unique_table_column_names(table), (std::vector<std::string>{"Sales", "sales2", "Column3", "Column4"}));

  // The widest table, every column of one name, and a name the suffixes reach before their turn.
  table.range = core::RangeRef{{0, 0}, {1, 16383}};
  table.columns.assign(16384, testing::column("Q"));
  table.columns[1] = testing::column("q3");
  const std::vector<std::string> names = unique_table_column_names(table);
  ASSERT_EQ(names.size(), 16384u);
  EXPECT_EQ(names[0], "Q");
  EXPECT_EQ(names[1], "q3");
  EXPECT_EQ(names[2], "Q2");
  // Q3 is skipped because q3 in the second column already counts as the same name. From here on
  // the suffix equals the one-based position, hence Q16384 at the end.
  EXPECT_EQ(names[3], "Q4");
  EXPECT_EQ(names[16383], "Q16384");
}

// Pictures are numbered by the object they share, not by their bytes. A1 and A2 use the same
// object and get number 1, while the equal copy in A3 gets number 2. The cell itself holds
// #VALUE!, which programs without picture support show.
TEST(WriterSheet, CellPicturesShareNumbersByRecord) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = sheet_of(wb);
  const auto picture = testing::picture_of(testing::png_of(2, 2));
  const auto copy = testing::picture_of(testing::png_of(2, 2));
  model::put_cell_picture(s, 0, 0, picture);
  model::put_cell_picture(s, 1, 0, picture);
  model::put_cell_picture(s, 2, 0, copy);
  PackageParts parts;
  const std::string text = sheet_text(wb, parts);
  EXPECT_EQ(cell_xml(text, "A1"), "<c r=\"A1\" t=\"e\" vm=\"1\"><v>#VALUE!</v></c>");
  EXPECT_EQ(cell_xml(text, "A2"), "<c r=\"A2\" t=\"e\" vm=\"1\"><v>#VALUE!</v></c>");
  EXPECT_EQ(cell_xml(text, "A3"), "<c r=\"A3\" t=\"e\" vm=\"2\"><v>#VALUE!</v></c>");
  EXPECT_EQ(parts.cell_pictures.size(), 2u);
}

// A merge of one cell is not a merge in the file format and is left out, also from the count. When
// no other merge remains, the whole element goes, since an empty list would not be valid.
TEST(WriterSheet, MergedCells) {
  model::Workbook wb = model::new_workbook();
  sheet_of(wb).merges = {core::RangeRef{{0, 0}, {1, 1}}, core::RangeRef::single(at("C3"))};
  EXPECT_NE(sheet_text(wb).find("<mergeCells count=\"1\"><mergeCell ref=\"A1:B2\"/></mergeCells>"), std::string::npos);
  sheet_of(wb).merges = {core::RangeRef::single(at("C3"))};
  EXPECT_EQ(sheet_text(wb).find("<mergeCells"), std::string::npos);
}

// An external target goes into a relationship, and the element refers to it by id. A place inside
// the workbook needs no relationship and is written as location and display text. What counts as
// external depends on the target's form: a known scheme in any case, or a network path.
TEST(WriterSheet, Hyperlinks) {
  struct Case {
    // The members are target, tooltip and external flag. With the flag set the target is kept
    // whole, so "#x" becomes a relationship and is neither split nor read as a place in the
    // workbook.
    model::Hyperlink link;
    // Null when nothing may be written, as for a target made of spaces. An external target is
    // split at "#", and an empty part after it still gives location="". A tooltip that is set but
    // empty is written too, unlike one that is not set.
    const char* element;        // the element written for B2
    const char* relationship;   // the target of the relationship made, if any
  };
  const Case cases[] = {
      {{"a://b#top", std::nullopt, false}, "<hyperlink ref=\"B2\" r:id=\"rId1\" location=\"top\"/>", "a://b"},
      {{"a://b#", std::nullopt, false}, "<hyperlink ref=\"B2\" r:id=\"rId1\" location=\"\"/>", "a://b"},
      {{"#Sheet2!A1", std::nullopt, false}, "<hyperlink ref=\"B2\" location=\"Sheet2!A1\" display=\"Sheet2!A1\"/>", nullptr},
      {{"Sheet2!A1", std::string(), false}, "<hyperlink ref=\"B2\" location=\"Sheet2!A1\" display=\"Sheet2!A1\" tooltip=\"\"/>",
       nullptr},
      {{"MAILTO:someone", std::nullopt, false}, "<hyperlink ref=\"B2\" r:id=\"rId1\"/>", "MAILTO:someone"},
      {{"File:x", std::nullopt, false}, "<hyperlink ref=\"B2\" r:id=\"rId1\"/>", "File:x"},
      {{"\\\\server\\share", std::nullopt, false}, "<hyperlink ref=\"B2\" r:id=\"rId1\"/>", "\\\\server\\share"},
      {{"#x", std::nullopt, true}, "<hyperlink ref=\"B2\" r:id=\"rId1\"/>", "#x"},
      {{"   ", std::nullopt, false}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    model::Workbook wb = model::new_workbook();
    sheet_of(wb).hyperlinks.insert_or_assign(at("B2"), c.link);
    PackageParts parts;
    const WorksheetOutput out = write_worksheet(wb, 0, true, parts);
    if (c.element == nullptr) {
      EXPECT_EQ(out.text.find("<hyperlinks"), std::string::npos);
    } else {
      EXPECT_NE(out.text.find(std::string("<hyperlinks>") + c.element + "</hyperlinks>"), std::string::npos)
          << c.link.target;
    }
    // Has to stop the test when it fails, because the first entry is read right after it.
    ASSERT_EQ(out.relationships.size(), c.relationship ? 1u : 0u) << c.link.target;
    if (c.relationship) {
      EXPECT_EQ(out.relationships.entries[0].target, c.relationship);
      // Without the external mark a reader would look for the target as a part inside the package.
      EXPECT_TRUE(out.relationships.entries[0].external);
    }
  }
}

// The same sheet is changed step by step, so settings from earlier steps, such as landscape and
// the margin flag, stay in force in the later expectations.
TEST(WriterSheet, PrintSettings) {
  model::Workbook wb = model::new_workbook();
  model::PrintSettings& p = sheet_of(wb).print;
  // Paper names are matched without regard to case or surrounding spaces; A4 has the code 9.
  p.paper = " a4 ";
  // The smallest scale that is still written. The value of 401 used further down is out of range
  // and leaves no attribute.
  p.scale = 10;
  p.orientation = model::Orientation::Landscape;
  p.center_h = true;
  p.headings = true;
  // Differs from the default, so the headerFooter element is written to carry it even though there
  // is no header or footer text.
  p.hf_align_with_margins = false;
  // The 0 is dropped because no break can come before the first row. The rest is kept as given,
  // with the duplicate and out of order, and both counts cover the three that are written.
  p.row_breaks = {0, 5, 5, 3};
  std::string text = sheet_text(wb);
  EXPECT_NE(text.find("<printOptions horizontalCentered=\"1\" headings=\"1\"/>"), std::string::npos);
  EXPECT_NE(text.find("<pageSetup paperSize=\"9\" scale=\"10\" orientation=\"landscape\"/>"), std::string::npos);
  EXPECT_NE(text.find("<headerFooter alignWithMargins=\"0\"></headerFooter>"), std::string::npos);
  EXPECT_NE(text.find("<rowBreaks count=\"3\" manualBreakCount=\"3\"><brk id=\"5\" max=\"16383\" man=\"1\"/>"
                      "<brk id=\"5\" max=\"16383\" man=\"1\"/><brk id=\"3\" max=\"16383\" man=\"1\"/></rowBreaks>"),
            std::string::npos);
  // Letter is the default paper and the other name is unknown to the writer; neither gives a
  // paperSize.
  for (const char* paper : {"Letter", "Foolscap"}) {
    p.paper = paper;
    p.scale = 401;
    EXPECT_NE(sheet_text(wb).find("<pageSetup orientation=\"landscape\"/>"), std::string::npos) << paper;
  }
  // A paper the table does not name, kept as read from a file, is written back as it was given.
  const struct {
    const char* paper;
    const char* written;
  } kept[] = {
      {"Paper code 70", "<pageSetup paperSize=\"70\" orientation=\"landscape\"/>"},
      {"Custom 105mm x 148.5mm", "<pageSetup paperHeight=\"148.5mm\" paperWidth=\"105mm\" orientation=\"landscape\"/>"},
      {"Paper code 7x", "<pageSetup orientation=\"landscape\"/>"},
      {"Custom 105mm x 1e3mm", "<pageSetup orientation=\"landscape\"/>"},
  };
  for (const auto& k : kept) {
    p.paper = k.paper;
    EXPECT_NE(sheet_text(wb).find(k.written), std::string::npos) << k.paper;
  }
  // The ampersand starts a formatting code in header text, but in XML it has to be escaped like
  // any other, as do the angle brackets.
  p.header = "&L<a>";
  p.first_footer = "f";
  p.different_first = true;
  EXPECT_NE(sheet_text(wb).find("<headerFooter differentFirst=\"1\" alignWithMargins=\"0\"><oddHeader>&amp;L&lt;a&gt;"
                                "</oddHeader><firstFooter>f</firstFooter></headerFooter>"),
            std::string::npos);
}

// Covers protection, filters and validation, where the model and the file often state the same
// thing the opposite way round. Entries that apply to no cells must leave no trace.
TEST(WriterSheet, SheetRules) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = sheet_of(wb);
  model::SheetProtection protection;
  // The model says what users may do, the file what is locked: allowing sort gives sort="0", and
  // forbidding the selection of locked cells gives selectLockedCells="1".
  protection.sort = true;
  protection.select_locked = false;
  // The legacy hash is written as four hexadecimal digits, so 0xAB keeps its leading zeros.
  protection.password = model::PasswordHash{model::PasswordHash::Legacy{0x00AB}};
  s.protection = protection;
  // An edit range without any cells is left out, and as it is the only one, the surrounding
  // element goes too.
  s.edit_ranges.push_back(model::EditRange{"none", {}, std::nullopt, std::nullopt});
  // The operator " >= " is trimmed before it is translated, and "=" is the default and gets no
  // attribute. Colour filters refer to formats by number, so each adds one to parts.dxfs;
  // cellColor="0" marks the font colour, while a fill colour is the default.
  s.autofilter = model::AutoFilter{core::RangeRef{{0, 0}, {9, 2}},
                                   {model::FilterEntry{0, model::FilterCustom{{" >= ", "5"}, model::FilterCondition{"=", "x"}, true}},
                                    model::FilterEntry{1, model::FilterFontColor{model::Color::from_rgb(0xFF0000)}},
                                    model::FilterEntry{2, model::FilterFillColor{model::Color::from_rgb(0x00FF00)}}}};
  model::Validation list;
  list.ranges = {core::RangeRef::single(at("D1"))};
  list.kind = model::ValidationKind::List;
  // A list has no comparison, so this operator must not show up in the output.
  list.op = model::CompareOp::Greater;
  // The file stores formulas without the equals sign, so it is removed; the quoted list in the
  // second rule is written unchanged.
  list.f1 = "=$A$1:$A$5";
  // showDropDown means the reverse of its name: "1" hides the arrow in the cell. The second rule
  // shows the arrow and has no such attribute.
  list.in_cell_dropdown = false;
  list.show_input = false;
  model::Validation quoted = list;
  quoted.f1 = "\"a,b\"";
  quoted.in_cell_dropdown = true;
  quoted.error_title = "T";
  // The last rule has no ranges, so it is skipped and the count is 2.
  s.validations = {list, quoted, model::Validation{}};
  PackageParts parts;
  const std::string text = sheet_text(wb, parts);
  EXPECT_NE(text.find("<sheetProtection sheet=\"1\" objects=\"1\" scenarios=\"1\" sort=\"0\" selectLockedCells=\"1\" "
                      "password=\"00AB\"/>"),
            std::string::npos);
  EXPECT_EQ(text.find("<protectedRanges"), std::string::npos);
  EXPECT_NE(text.find("<autoFilter ref=\"A1:C10\"><filterColumn colId=\"0\"><customFilters and=\"1\"><customFilter "
                      "operator=\"greaterThanOrEqual\" val=\"5\"/><customFilter val=\"x\"/></customFilters></filterColumn>"
                      "<filterColumn colId=\"1\"><colorFilter dxfId=\"0\" cellColor=\"0\"/></filterColumn>"
                      "<filterColumn colId=\"2\"><colorFilter dxfId=\"1\"/></filterColumn></autoFilter>"),
            std::string::npos);
  EXPECT_EQ(parts.dxfs.size(), 2u);
  EXPECT_NE(text.find("<dataValidations count=\"2\"><dataValidation type=\"list\" allowBlank=\"1\" showDropDown=\"1\" "
                      "showErrorMessage=\"1\" sqref=\"D1\"><formula1>$A$1:$A$5</formula1></dataValidation>"
                      "<dataValidation type=\"list\" allowBlank=\"1\" showErrorMessage=\"1\" errorTitle=\"T\" sqref=\"D1\">"
                      "<formula1>\"a,b\"</formula1></dataValidation></dataValidations>"),
            std::string::npos);
}

// The prefix goes in front of each attribute name, whose first letter becomes a capital: workbook
// and algorithmName give workbookAlgorithmName.
TEST(WriterSheet, PasswordHashAttributes) {
  std::string out;
  // The empty salt is still written as an attribute. The text starts with a space so that it can
  // be appended straight after an element name or another attribute.
  write_password_hash_attrs(out, model::PasswordHash{model::PasswordHash::Iterated{"SHA-512", "h", "", 100000}},
                            "workbook");
  EXPECT_EQ(out, " workbookAlgorithmName=\"SHA-512\" workbookHashValue=\"h\" workbookSaltValue=\"\" "
                 "workbookSpinCount=\"100000\"");
}

}  // namespace
}  // namespace quorvel::xlsx
