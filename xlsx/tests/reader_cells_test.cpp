// Rows and cells: values of every type, row records, positions, styles, formulas of every kind,
// pictures in cells, and ISO dates.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formula/expr.hpp"
#include "formula/walk.hpp"
#include "model/sheet_access.hpp"
#include "xlsx/ooxml_formula.hpp"
#include "xlsx/read_sheet.hpp"
#include "xlsx/tests/reader_test_support.hpp"

namespace quorvel::xlsx::testing {
namespace {

using core::ErrorKind;
using core::Value;

// Holds what read_row works on, so a test can look at all of it afterwards. Styles, pictures and
// the date system have to be in context before read_rows, since cells are converted as their row
// is read.
struct RowsRead {
  XlsxReadContext context;
  model::Sheet sheet = new_sheet_named("S");
  RowReadState state;
};

// Streams the `row` elements of `rows` through read_row, as the worksheet reader does.
void read_rows(RowsRead& r, const std::string& rows) {
  const std::string xml = "<sheetData>" + rows + "</sheetData>";
  auto root = parse_xml_tree(xml);
  // gtest's fatal assertions compile only in functions that return void, which rows_read does not.
  // A failure here leaves read_rows alone, and the caller goes on with an empty sheet.
  ASSERT_TRUE(root.ok());
  for (const XmlElement& row : root->children) read_row(row, r.context, r.sheet, r.state);
}

// Reads rows into a new sheet with shared as the string table; the position in the vector is the
// index a t="s" cell gives. The result owns the sheet, so Cell and Formula pointers taken from it
// end with the unique_ptr.
std::unique_ptr<RowsRead> rows_read(const std::string& rows, std::vector<std::string> shared = {}) {
  auto r = std::make_unique<RowsRead>();
  for (auto& s : shared) r->context.shared_strings.push_back(std::make_shared<const std::string>(s));
  read_rows(*r, rows);
  return r;
}

// Each case gets a row of its own, and all are read in one pass. 9007199254740993 is 2^53 + 1,
// which a double cannot hold, so it rounds to the even neighbour ending in 992. A type the reader
// does not know, such as bogus, is read as a number.
TEST(ReaderCells, ValuesByType) {
  const struct {
    // The text starts inside the start tag and closes it itself, so a cell without a type begins
    // with the bare closing bracket.
    const char* xml;  // the inside of a `c` element with its attributes
    // An empty Value() means nothing readable; a date before 1900 keeps its text instead. Noon on
    // 2024-03-01 is day 45352 plus 12/24, so 45352.5. 1900-02-28T06:00:00+02:00 is day 59 plus
    // 6/24, with the zone offset left out of account. Day 30 of February is accepted and runs on,
    // but day 32 and month 13 are refused.
    Value value;
    const char* notice;  // null: none
  } cases[] = {
      {R"(t="b"><v>True</v>)", Value::boolean(false), nullptr},
      {R"(t="b"><v> 1 </v>)", Value::boolean(true), nullptr},
      {R"(t="b"><v>TRUE</v>)", Value::boolean(true), nullptr},
      {R"(t="e"><v>#N/A</v>)", Value::error(ErrorKind::NA), nullptr},
      {R"(t="e"><v>#bogus</v>)", Value::error(ErrorKind::Value), nullptr},
      {R"(t="e"><v>#div/0!</v>)", Value::error(ErrorKind::Div0), nullptr},
      {R"(t="s"><v>1</v>)", text("second"), nullptr},
      {R"(t="s"><v>+0</v>)", text("first"), nullptr},
      {R"(t="s"><v>-1</v>)", Value(), nullptr},
      {R"(t="s"><v>2</v>)", Value(), "some cells refer to missing shared strings"},
      {R"(t="d"><v>2024-03-01T12:00:00Z</v>)", num(45352.5), nullptr},
      {R"(t="d"><v>2024-03-01</v>)", num(45352), nullptr},
      {R"(t="d"><v>2023-02-30</v>)", num(44987), nullptr},  // runs into 2 March
      {R"(t="d"><v>1900-02-28T06:00:00+02:00</v>)", num(59.25), nullptr},
      {R"(t="d"><v>2023-13-01</v>)", Value(), "some date cells could not be read"},
      {R"(t="d"><v>2023-01-32</v>)", Value(), "some date cells could not be read"},
      {R"(t="d"><v>24:00</v>)", Value(), "some date cells could not be read"},
      // The calendar's years: one before 1900 is no date of the workbook (not the year plus 1,900).
      {R"(t="d"><v>1899-12-31</v>)", text("1899-12-31"), "some date cells could not be read"},
      {R"(t="d"><v>0100-01-01T10:00:00</v>)", text("0100-01-01T10:00:00"), "some date cells could not be read"},
      {R"(t="d"><v>1900-01-01</v>)", num(1), nullptr},
      {R"(t="d"><v></v>)", Value(), nullptr},
      {R"(><v> 42 </v>)", num(42), nullptr},
      {R"(t="n"><v>+1.5e3</v>)", num(1500), nullptr},
      // Plain decimals of up to fifteen digits and the forms just past them.
      {R"(><v>0.1</v>)", num(0.1), nullptr},
      {R"(><v>-2.675</v>)", num(-2.675), nullptr},
      {R"(><v>00042.50</v>)", num(42.5), nullptr},
      {R"(><v>123456789012345</v>)", num(123456789012345.0), nullptr},
      {R"(><v>1234567890.12345</v>)", num(1234567890.12345), nullptr},
      {R"(><v>0.00000000000001</v>)", num(1e-14), nullptr},
      {R"(><v>9007199254740993</v>)", num(9007199254740992.0), nullptr},
      {R"(><v>0.30000000000000004</v>)", num(0.30000000000000004), nullptr},
      {R"(><v>1.</v>)", num(1), nullptr},
      {R"(><v>.5</v>)", num(0.5), nullptr},
      {R"(><v>-.5</v>)", num(-0.5), nullptr},
      {R"(><v>1.2.3</v>)", Value(), "some numeric cells could not be read"},
      {R"(><v>-</v>)", Value(), "some numeric cells could not be read"},
      {R"(t="s"><v>0001</v>)", text("second"), nullptr},
      {R"(t="n"><v>1e-320</v>)", num(1e-320), nullptr},
      {R"(><v>abc</v>)", Value(), "some numeric cells could not be read"},
      {R"(><v>1e999</v>)", Value(), "some numeric cells could not be read"},
      {R"(><v>nan</v>)", Value(), "some numeric cells could not be read"},
      {R"(t="n"><v></v>)", Value(), nullptr},
      {R"(t="str"><v> a_x0041_b </v>)", text(" aAb "), nullptr},
      {R"(t="inlineStr"><is><r><t>Hello </t></r><r><t>world</t></r><rPh><t>x</t></rPh></is>)", text("Hello world"),
       nullptr},
      {R"(t="inlineStr"><v>plain</v>)", text("plain"), nullptr},
      {R"(t="bogus"><v>7</v>)", num(7), nullptr},
  };
  std::string rows;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The file counts rows from 1 and value_at from 0, so case i is written to row i + 1 and
    // looked up in row i.
    const std::string r = std::to_string(i + 1);
    rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\" " + cases[i].xml + "</c></row>";
  }
  // With two strings the valid indexes are 0 and 1. Index 2 brings the notice, while -1 leaves the
  // cell empty without one. +0 and 0001 are read as numbers and reach the first and second string.
  const auto read = rows_read(rows, {"first", "second"});
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].xml);
    EXPECT_EQ(model::value_at(read->sheet, std::uint32_t(i), 0), cases[i].value);
    if (cases[i].notice != nullptr) {
      EXPECT_TRUE(has_warning(read->context.warnings, cases[i].notice));
    }
  }
  // Eleven cells raise a notice: five dates, five numbers and one shared string. Equal texts are
  // kept once, which leaves three.
  EXPECT_EQ(read->context.warnings.size(), 3u);
  // A negative zero is read as zero.
  for (const char* negative_zero : {"-0", "-0.0", "-0e0"}) {
    const auto zero = rows_read(std::string("<row><c><v>") + negative_zero + "</v></c></row>");
    // The sign bit is looked at directly because -0.0 == 0.0 holds, so a comparison of values
    // would pass for both.
    EXPECT_FALSE(std::signbit(model::value_at(zero->sheet, 0, 0).as_number())) << negative_zero;
  }
}

TEST(ReaderCells, DatesInThe1904System) {
  auto r = std::make_unique<RowsRead>();
  // The flag moves the start of the day count: 1904-01-01 is day 0 and 1904-01-02 is 1. Under the
  // default system 1903-12-31 would be day 1461 and not text.
  r->context.date1904 = true;
  read_rows(*r, R"(<row><c t="d"><v>1904-01-02</v></c><c t="d"><v>1903-12-31</v></c></row>)");
  EXPECT_EQ(model::value_at(r->sheet, 0, 0), num(1));
  // A date before the system begins stays as the file wrote it, with the date notice.
  EXPECT_EQ(model::value_at(r->sheet, 0, 1), text("1903-12-31"));
  EXPECT_TRUE(has_warning(r->context.warnings, "some date cells could not be read"));
  // A time without a date is the fraction of a day alone: 12.5 / 24 = 0.52083. The -1 cannot be a
  // time, so a refused text fails the comparison.
  EXPECT_EQ(parse_iso_datetime("12:30", false).value_or(-1), 0.5208333333333334);
  EXPECT_FALSE(parse_iso_datetime("12:30:00:00", false).has_value());
  EXPECT_FALSE(parse_iso_datetime("T", false).has_value());
}

// A row without r goes after the one before it, so the first two land in rows 0 and 1. r runs from
// 1 to 1048576, which drops 0 and 1048577. After row 1048576 no place is left for the last row.
// Dropped rows still count in rows_seen.
TEST(ReaderCells, RowPositionsAndDroppedRows) {
  const auto read = rows_read(R"(<row><c><v>1</v></c></row>)"
                              R"(<row><c><v>2</v></c></row>)"
                              R"(<row r="0"><c><v>3</v></c></row>)"
                              R"(<row r="1048577"><c><v>4</v></c></row>)"
                              R"(<row r="1048576"><c><v>5</v></c></row>)"
                              R"(<row><c><v>6</v></c></row>)");
  EXPECT_EQ(model::value_at(read->sheet, 0, 0), num(1));
  EXPECT_EQ(model::value_at(read->sheet, 1, 0), num(2));
  EXPECT_EQ(model::value_at(read->sheet, core::MAX_ROW, 0), num(5));
  EXPECT_EQ(read->state.rows_seen, 6u);
  EXPECT_EQ(read->state.dropped, 3u);  // r=0, r=1048577, and the row after the last one
  EXPECT_EQ(read->sheet.cells.len(), 3u);
}

// A cell without r takes the next column: A5 for the first, E5 after D5. A1B is no address and is
// dropped without moving the counter, so the next cell takes F5. After XFD5, the last column, the
// next cell has no place. Dollar signs are accepted in an address, a leading space is not.
TEST(ReaderCells, CellPositions) {
  const auto read = rows_read(R"(<row r="5"><c><v>1</v></c><c r="D5"><v>2</v></c><c><v>3</v></c>)"
                              R"(<c r="A1B"><v>4</v></c><c><v>5</v></c><c r="XFD5"><v>6</v></c><c><v>7</v></c>)"
                              R"(<c r="xfe5"><v>8</v></c><c r=" B5"><v>9</v></c><c r="$C$9"><v>10</v></c></row>)");
  EXPECT_EQ(model::value_at(read->sheet, 4, 0), num(1));
  EXPECT_EQ(model::value_at(read->sheet, 4, 3), num(2));
  EXPECT_EQ(model::value_at(read->sheet, 4, 4), num(3));
  EXPECT_EQ(model::value_at(read->sheet, 4, 5), num(5));  // the dropped cell leaves the counter
  EXPECT_EQ(model::value_at(read->sheet, 4, core::MAX_COL), num(6));
  EXPECT_EQ(model::value_at(read->sheet, 8, 2), num(10));  // a cell's own address wins over its row
  EXPECT_EQ(read->state.dropped, 4u);                      // A1B, the cell past XFD, XFE5 and " B5"
  EXPECT_EQ(read->sheet.cells.len(), 6u);
}

// Rows that differ from the default get a record. Heights go from points to pixels at 4 to 3: 30
// points make 40 pixels, and 15 points make the default 20, so row 1 leaves no record. 15.2 points
// are 20.27 pixels, near enough to count as the default too.
TEST(ReaderCells, RowRecords) {
  auto r = std::make_unique<RowsRead>();
  // An s attribute is an index into this list, and the entry is the style id the model uses: s="2"
  // gives 9. Index 99 is past the end and gives style 0.
  r->context.xf_style_ids = {0, 7, 9};
  read_rows(*r, R"(<row r="1" ht="15"/><row r="2" ht="30"/><row r="3" ht="500" customHeight="1"/>)"
                R"(<row r="4" ht="0" customHeight="true"/><row r="5" hidden="1" outlineLevel="12" collapsed="1"/>)"
                R"(<row r="6" s="2" customFormat="1"/><row r="7" s="99" customFormat="1"/><row r="8" s="2"/>)"
                R"(<row r="9" ht="-4"/><row r="10" ht="15.2"/>)");
  const auto& rows = r->sheet.rows;
  EXPECT_EQ(rows.lookup(0), nullptr);
  ASSERT_NE(rows.lookup(1), nullptr);
  EXPECT_EQ(rows.lookup(1)->size, 40.0f);
  EXPECT_FALSE(rows.lookup(1)->custom);
  ASSERT_NE(rows.lookup(2), nullptr);
  // 500 points would be about 667 pixels; the reader stops at 546. Outline levels are cut in the
  // same way, from 12 to 7.
  EXPECT_EQ(rows.lookup(2)->size, 546.0f);
  EXPECT_TRUE(rows.lookup(2)->custom);
  ASSERT_NE(rows.lookup(3), nullptr);
  EXPECT_EQ(rows.lookup(3)->size, 0.0f);
  ASSERT_NE(rows.lookup(4), nullptr);
  EXPECT_TRUE(rows.lookup(4)->hidden);
  EXPECT_TRUE(rows.lookup(4)->collapsed);
  EXPECT_EQ(rows.lookup(4)->outline, 7);
  ASSERT_NE(rows.lookup(5), nullptr);
  EXPECT_EQ(rows.lookup(5)->style, 9u);
  ASSERT_NE(rows.lookup(6), nullptr);
  // The record exists although its style is 0: customFormat alone brings it about, even when the
  // index finds no style.
  EXPECT_EQ(rows.lookup(6)->style, 0u);
  EXPECT_EQ(rows.lookup(7), nullptr);  // a style without customFormat is no record
  ASSERT_NE(rows.lookup(8), nullptr);  // ht <= 0 is 0 pixels, which differs from the default
  EXPECT_EQ(rows.lookup(8)->size, 0.0f);
  EXPECT_EQ(rows.lookup(9), nullptr);  // within half a pixel of the default
}

TEST(ReaderCells, CellStyles) {
  auto r = std::make_unique<RowsRead>();
  // s="1" gives style 3. 5 is past the end and x is no number, so both fall back to style 0.
  r->context.xf_style_ids = {0, 3};
  read_rows(*r, R"(<row><c s="1"/><c s="5"><v>1</v></c><c s="x"><v>2</v></c><c s="0"/></row>)");
  // The cell is empty, but a style other than 0 is enough for it to be stored.
  ASSERT_NE(model::get_cell(r->sheet.cells, 0, 0), nullptr);
  EXPECT_EQ(model::get_cell(r->sheet.cells, 0, 0)->style, 3u);
  EXPECT_EQ(model::get_cell(r->sheet.cells, 0, 1)->style, 0u);
  EXPECT_EQ(model::get_cell(r->sheet.cells, 0, 2)->style, 0u);
  EXPECT_EQ(model::get_cell(r->sheet.cells, 0, 3), nullptr);  // empty, no formula, style 0
}

// Gives the same string for an absent cell and a cell without a formula, so a test can compare it
// without checking pointers first.
std::string formula_of(const RowsRead& r, std::uint32_t row, std::uint32_t col) {
  const model::Cell* c = model::get_cell(r.sheet.cells, row, col);
  return c != nullptr && c->formula ? c->formula->text : "<none>";
}

// Reading strips the leading equals signs and the _xlfn., _xlws. and _xlpm. prefixes, turns SINGLE
// and ANCHORARRAY into @ and #, and gives the rest in the engine's spelling, such as 1500 for
// 1.50E+3. A text the parser refuses keeps its wording, without the equals sign.
TEST(ReaderCells, FormulaTextFromTheFile) {
  const struct {
    const char* file;
    const char* engine;
  } cases[] = {
      {"SUM(A1:A3)", "SUM(A1:A3)"},
      {"=sum(a1:a3)", "SUM(A1:A3)"},
      {"==A1", "A1"},
      {"_xlfn._xlws.SORT(A1:A3)", "SORT(A1:A3)"},
      {"_xlfn.XLOOKUP(1,A:A,B:B)", "XLOOKUP(1,A:A,B:B)"},
      {"_xlfn.LAMBDA(_xlpm.a,_xlpm.a*2)(3)", "LAMBDA(a,a*2)(3)"},
      {"_xlfn.LET(_XLPM.x,1,_xlpm.x+1)", "LET(x,1,x+1)"},
      {"_xlfn.SINGLE(A1:A3)", "@A1:A3"},
      {"_xlfn.ANCHORARRAY(A1)", "A1#"},
      {"_xlfn.TRIMRANGE(A1:B10,2,2)", "TRIMRANGE(A1:B10,2,2)"},
      {"SUM(A1:A3", "SUM(A1:A3"},  // refused by the parser: kept as written
      {"=1+", "1+"},
      {"SUM(Sheet2!A1:B2, 'My Sheet'!$C$3) % ", "SUM(Sheet2!A1:B2,'My Sheet'!$C$3)%"},
      {"IF(A1>=1,\"a\"\"b\",{1,2;3,4})", "IF(A1>=1,\"a\"\"b\",{1,2;3,4})"},
      {"Table1[[#This Row],[Col]]*-2^2", "Table1[@Col]*-2^2"},
      {"A1:A3 B2:C2", "A1:A3 B2:C2"},
      {"1.50E+3+.5", "1500+0.5"},
  };
  std::string rows;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The text goes into the XML as it stands. Quotes and > are allowed there, but a new case with
    // < or an ampersand would have to be escaped, or the whole run fails to parse.
    rows += "<row><c><f>" + std::string(cases[i].file) + "</f><v>0</v></c></row>";
  }
  const auto read = rows_read(rows);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(formula_of(*read, std::uint32_t(i), 0), cases[i].engine) << cases[i].file;
    EXPECT_EQ(model::value_at(read->sheet, std::uint32_t(i), 0), num(0));
  }
  // One parse gives what converting the text and then parsing the result gives.
  for (const auto& c : cases) {
    const model::Formula once = formula_from_file_text(c.file);
    // The long way converts the spelling first and then parses the result. If the two disagreed, a
    // formula's meaning would depend on the path that built it.
    const model::Formula twice = model::formula_from_text(formula_from_ooxml(c.file));
    EXPECT_EQ(once.text, twice.text) << c.file;
    // Compared by content, as each path builds its own tree. Refused texts such as 1+ have to
    // compare equal as well.
    EXPECT_TRUE(formula::expr_equal(once.tree, twice.tree)) << c.file;
  }
  EXPECT_EQ(formula_from_file_text("_xlfn.LAMBDA(_xlpm.a,_xlpm.a*2)").text, "LAMBDA(a,a*2)");
  EXPECT_NE(formula_from_file_text("A1+1").tree, nullptr);
  // A null tree is the sign that the parser refused a formula; the text does not show it, since it
  // is kept.
  EXPECT_EQ(formula_from_file_text("A1+").tree, nullptr);
}

// A cell with text and an si index is a master; a cell with the index alone takes the master's
// formula, moved by the distance between the two. B3 is one row below B2, so A1 becomes A2 while
// $A$1 stays. The lookup goes by si and not by ref: A4 and B1 lie outside B2:B4 and still follow.
TEST(ReaderCells, SharedFormulas) {
  const auto read =
      rows_read(R"(<row r="2"><c r="B2"><f t="shared" ref="B2:B4" si="0">A1+1+$A$1</f><v>1</v></c>)"
                R"(<c r="C2"><f t="shared" si="1" ref="C2:D2">SUM(1,</f></c></row>)"
                R"(<row r="3"><c r="B3"><f t="shared" si="0"/><v>2</v></c><c r="D2"><f t="shared" si="1"/></c></row>)"
                R"(<row r="4"><c r="A4"><f t="shared" si="0"/></c><c r="B4"><f t="shared" si="7"/><v>9</v></c>)"
                R"(<c r="C4"><f t="shared">A1</f><v>5</v></c></row>)"
                R"(<row r="1"><c r="B1"><f t="shared" si="0"/></c></row>)");
  EXPECT_EQ(formula_of(*read, 1, 1), "A1+1+$A$1");
  EXPECT_EQ(formula_of(*read, 2, 1), "A2+1+$A$1");
  EXPECT_EQ(formula_of(*read, 0, 1), "#REF!+1+$A$1");  // moved above row 1
  EXPECT_EQ(formula_of(*read, 3, 0), "#REF!+1+$A$1");  // moved left of column A
  EXPECT_EQ(formula_of(*read, 1, 2), "SUM(1,");        // the master does not parse
  EXPECT_EQ(formula_of(*read, 1, 3), "SUM(1,");        // nor does its follower
  EXPECT_EQ(formula_of(*read, 3, 1), "<none>");        // no master: the cached value stays
  EXPECT_EQ(model::value_at(read->sheet, 3, 1), num(9));
  EXPECT_EQ(formula_of(*read, 3, 2), "<none>");  // no index
  EXPECT_EQ(model::value_at(read->sheet, 3, 2), num(5));
  EXPECT_TRUE(
      has_warning(read->context.warnings, "a shared formula refers to a missing master cell; kept the cached value"));
  EXPECT_EQ(read->context.warnings.size(), 1u);
  // Followers share the master's parse: the tree is not parsed again per cell.
  const model::Cell* master = model::get_cell(read->sheet.cells, 1, 1);
  const model::Cell* follower = model::get_cell(read->sheet.cells, 2, 1);
  ASSERT_TRUE(master && follower && master->formula->tree && follower->formula->tree);
  // Both cells hold the very same tree, still in the master's coordinates. Code that needs the
  // follower's own references has to apply the displacement, as model::formula_expr does.
  EXPECT_EQ(follower->formula->tree, master->formula->tree);
  EXPECT_EQ(follower->formula->shift_rows, 1);
}

// Followers are members of their master's fill group: the master's one tree with their
// displacement, with the text, the own tree, the value and the text written back that moving the
// master's tree to each of them gives. Across rows and columns, absolute, relative and mixed
// references, followers outside the master's range, above and left of it (off the grid) and far
// right of it, a missing master, a master given again, and other formulas in between.
TEST(ReaderCells, SharedFormulasAreReadAsFillGroups) {
  // One reference of each kind, so that a wrong move shows in the text: relative, absolute, fixed
  // row, fixed column, an area and a cell on another sheet.
  const std::string master0 = "A1+$A$1+A$1+$A1+SUM(A1:B2)*Sheet2!B$3";
  const std::string master1 = "$B$2*2";
  // Uses index 0 a second time. H8 follows this master at H7, while the cells read before it stay
  // with C2.
  const std::string master0_again = "H1*2";
  // The order in the file matters: row 1 comes back after row 6, so that C1 follows a master
  // already read.
  const std::string rows =
      R"(<row r="1"><c r="A1"><v>1</v></c></row>)"
      R"(<row r="2"><c r="C2"><f t="shared" ref="C2:D4" si="0">)" + master0 + R"(</f><v>1</v></c>)"
      R"(<c r="E2"><f t="shared" ref="E2:E5" si="1">)" + master1 + R"(</f><v>2</v></c>)"
      R"(<c r="F2"><f>C2+1</f><v>3</v></c></row>)"
      R"(<row r="3"><c r="C3"><f t="shared" si="0"/><v>4</v></c><c r="D3"><f t="shared" si="0"/><v>5</v></c>)"
      R"(<c r="E3"><f t="shared" si="1"/><v>6</v></c><c r="F3"><f>C3+1</f><v>7</v></c>)"
      R"(<c r="G3"><f t="shared" si="5"/><v>8</v></c></row>)"
      R"(<row r="4"><c r="C4"><f t="shared" si="0"/></c><c r="D4"><f t="shared" si="0"/></c>)"
      R"(<c r="F4"><f>C4+1</f></c></row>)"
      R"(<row r="6"><c r="B6"><f t="shared" si="0"/></c><c r="C6"><f t="shared" si="0"/></c>)"
      R"(<c r="XFD6"><f t="shared" si="0"/></c></row>)"
      R"(<row r="1"><c r="C1"><f t="shared" si="0"/><v>7</v></c></row>)"
      R"(<row r="7"><c r="H7"><f t="shared" ref="H7:H8" si="0">)" + master0_again + R"(</f></c></row>)"
      R"(<row r="8"><c r="H8"><f t="shared" si="0"/><v>9</v></c><c r="I8"><f t="shared" si="1"/></c></row>)";
  const auto read = rows_read(rows);

  struct Member {
    const char* cell;
    const std::string* master;  // none: the cell holds no formula
    const char* master_cell;
    // False where the move pushes a reference off the grid. C1 is one row above C2 and B6 one
    // column left of it, so A1 turns into #REF! and the cell needs a tree of its own.
    bool in_group;  // shares the master's tree (its move stays on the grid)
  };
  const Member members[] = {
      {"C2", &master0, "C2", true},        {"C3", &master0, "C2", true},        {"D3", &master0, "C2", true},
      {"C4", &master0, "C2", true},        {"D4", &master0, "C2", true},        {"C6", &master0, "C2", true},
      {"C1", &master0, "C2", false},       {"B6", &master0, "C2", false},       {"XFD6", &master0, "C2", true},
      {"E2", &master1, "E2", true},        {"E3", &master1, "E2", true},        {"I8", &master1, "E2", true},
      {"H7", &master0_again, "H7", true},  {"H8", &master0_again, "H7", true},  {"G3", nullptr, "", false},
  };
  std::map<std::string, const model::Formula*> got;
  for (const Member& m : members) {
    const core::CellRef at = *core::parse_cell_ref(m.cell);
    const model::Cell* c = model::get_cell(read->sheet.cells, at.row, at.col);
    ASSERT_NE(c, nullptr) << m.cell;
    if (m.master == nullptr) {
      EXPECT_EQ(c->formula, nullptr) << m.cell;
      continue;
    }
    ASSERT_TRUE(c->formula && c->formula->tree) << m.cell;
    const core::CellRef from = *core::parse_cell_ref(m.master_cell);
    const model::Formula master = formula_from_file_text(*m.master);
    // The expectation is worked out apart from the reader, by moving the master's freshly parsed
    // tree. Signed arithmetic keeps moves up and left negative: C1 from C2 is 0 - 1 = -1 row.
    const model::Formula alone = model::formula_from_expr(formula::shift_references(
        master.tree, std::int64_t(at.row) - from.row, std::int64_t(at.col) - from.col));
    EXPECT_EQ(c->formula->text, alone.text) << m.cell;
    EXPECT_TRUE(formula::expr_equal(model::formula_expr(*c->formula), alone.tree)) << m.cell;
    EXPECT_EQ(write_ooxml_formula_text(*c->formula), write_ooxml_formula_text(alone)) << m.cell;
    got[m.cell] = c->formula.get();
    const model::Cell* master_cell = model::get_cell(read->sheet.cells, from.row, from.col);
    EXPECT_EQ(c->formula->tree == master_cell->formula->tree, m.in_group) << m.cell;
  }
  EXPECT_EQ(got["D3"]->shift_rows, 1);
  EXPECT_EQ(got["D3"]->shift_cols, 1);
  EXPECT_EQ(got["E3"], got["E2"]);  // nothing moves: the master's own formula
  // C4 is two rows below C2: A1 becomes A3 and $A1 becomes $A3, while the rows fixed in A$1 and
  // B$3 stay.
  EXPECT_EQ(got["C4"]->text, "A3+$A$1+A$1+$A3+SUM(A3:B4)*Sheet2!B$3");
  // The plain formulas in between form their own group.
  const model::Cell* f3 = model::get_cell(read->sheet.cells, 2, 5);
  const model::Cell* f4 = model::get_cell(read->sheet.cells, 3, 5);
  ASSERT_TRUE(f3 && f4 && f3->formula && f4->formula);
  EXPECT_EQ(f3->formula->text, "C3+1");
  EXPECT_EQ(f4->formula->text, "C4+1");
  EXPECT_EQ(f4->formula->tree, f3->formula->tree);
  // The cached values stay as the file gives them.
  EXPECT_EQ(model::value_at(read->sheet, 0, 2), num(7));
  EXPECT_EQ(model::value_at(read->sheet, 2, 3), num(5));
  EXPECT_EQ(model::value_at(read->sheet, 2, 6), num(8));
  EXPECT_EQ(model::value_at(read->sheet, 7, 7), num(9));
  EXPECT_TRUE(
      has_warning(read->context.warnings, "a shared formula refers to a missing master cell; kept the cached value"));
}

TEST(ReaderCells, SharedFormulaWithoutRelativeReferencesIsShared) {
  const auto read =
      rows_read(R"(<row><c><f t="shared" si="3">$A$1*2</f></c></row><row><c><f t="shared" si="3"/></c></row>)");
  const model::Cell* a = model::get_cell(read->sheet.cells, 0, 0);
  const model::Cell* b = model::get_cell(read->sheet.cells, 1, 0);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(b->formula->text, "$A$1*2");
  // The whole Formula object is shared here, not just its tree, as there is no displacement to
  // record.
  EXPECT_EQ(a->formula, b->formula);
}

// Formulas written out in full down a column are read as one fill group: the first cell's tree,
// with each cell's displacement from it. Their texts, their own trees and the text written back are
// what reading each alone gives; a cell that breaks the fill starts a group of its own.
TEST(ReaderCells, FilledColumnsAreReadAsOneGroup) {
  // The first three texts are one fill: a row further down, A1 becomes A2 and B1 becomes B2 while
  // $A$1 stays. A4+1 has another shape and starts a group, which A5+1 joins. A1048576 stands
  // alone.
  const char* texts[] = {"SUM($A$1:A1)*B1", "SUM($A$1:A2)*B2", "SUM($A$1:A3)*B3", "A4+1", "A5+1", "A1048576"};
  std::string rows;
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    rows += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"C" + std::to_string(i + 1) + "\"><f>" + texts[i] +
            "</f></c></row>";
  }
  const auto read = rows_read(rows);
  std::vector<const model::Formula*> got;
  for (std::uint32_t row = 0; row < std::size(texts); ++row) {
    const model::Cell* c = model::get_cell(read->sheet.cells, row, 2);
    ASSERT_TRUE(c && c->formula && c->formula->tree) << texts[row];
    const model::Formula alone = formula_from_file_text(texts[row]);
    EXPECT_EQ(c->formula->text, alone.text);
    EXPECT_TRUE(formula::expr_equal(model::formula_expr(*c->formula), alone.tree)) << texts[row];
    EXPECT_EQ(write_ooxml_formula_text(*c->formula), write_ooxml_formula_text(alone)) << texts[row];
    got.push_back(c->formula.get());
  }
  EXPECT_EQ(got[1]->tree, got[0]->tree);
  EXPECT_EQ(got[2]->tree, got[0]->tree);
  // The displacement counts from the group's first cell and not from the cell above, so the third
  // cell has 2.
  EXPECT_EQ(got[2]->shift_rows, 2);
  EXPECT_EQ(got[4]->tree, got[3]->tree);
  EXPECT_EQ(got[4]->shift_rows, 1);
  EXPECT_NE(got[3]->tree, got[0]->tree);
  EXPECT_FALSE(got[3]->shifted());
  EXPECT_FALSE(got[5]->shifted());
}

TEST(ReaderCells, ArrayFormulas) {
  // C1 is a plain array over C1:C3, E1 with cm="1" is a dynamic one, and H1 gives no ref and so
  // covers itself alone. Cells that an array fills lose the values the file has for them, while D2
  // and C4 lie outside the areas and keep theirs. I1 has a ref but no text, so I2 is not covered.
  const auto read = rows_read(
      R"(<row r="1"><c r="C1"><f t="array" ref="C1:C3">A1:A3*2</f><v>2</v></c>)"
      R"(<c r="E1" cm="1"><f t="array" ref="E1:F2">A1:B2</f><v>1</v></c><c r="F1"><v>5</v></c>)"
      R"(<c r="H1"><f t="array">1+1</f><v>2</v></c><c r="I1"><f t="array" ref="I1:I2"></f><v>3</v></c></row>)"
      R"(<row r="2"><c r="C2" s="0"><v>4</v></c><c r="D2"><v>4.5</v></c><c r="E2"><v>6</v></c><c r="F2"><f>7</f><v>7</v></c>)"
      R"(<c r="I2"><v>8</v></c></row>)"
      R"(<row r="3"><c r="C3"><v>6</v></c></row><row r="4"><c r="C4"><v>8</v></c></row>)");
  EXPECT_EQ(formula_of(*read, 0, 2), "A1:A3*2");
  EXPECT_EQ(model::get_cell(read->sheet.cells, 0, 2)->formula->array, core::parse_a1("C1:C3"));
  EXPECT_EQ(model::value_at(read->sheet, 0, 2), num(2));
  EXPECT_EQ(model::value_at(read->sheet, 1, 2), Value());
  EXPECT_EQ(model::value_at(read->sheet, 2, 2), Value());
  EXPECT_EQ(model::value_at(read->sheet, 3, 2), num(8));
  EXPECT_EQ(model::value_at(read->sheet, 1, 3), num(4.5));
  // Dynamic arrays carry no range but their spill cells lose their values too.
  EXPECT_FALSE(model::get_cell(read->sheet.cells, 0, 4)->formula->array.has_value());
  EXPECT_EQ(model::value_at(read->sheet, 0, 5), Value());
  EXPECT_EQ(model::value_at(read->sheet, 1, 4), Value());
  EXPECT_EQ(model::value_at(read->sheet, 1, 5), num(7));  // a formula cell keeps its value
  EXPECT_EQ(model::get_cell(read->sheet.cells, 0, 7)->formula->array, core::parse_a1("H1"));
  EXPECT_EQ(formula_of(*read, 0, 8), "<none>");  // an empty array formula records nothing
  EXPECT_EQ(model::value_at(read->sheet, 1, 8), num(8));
}

TEST(ReaderCells, ArrayAreasWithRowsOutOfOrder) {
  // Cells are judged as they are read, without a second pass. B5 lies in A2:B9 but comes before
  // the array, so its value stays; B3 and B2 come after it and are emptied. B10 is one row below
  // the area.
  const auto read = rows_read(R"(<row r="5"><c r="B5"><v>1</v></c></row>)"
                              R"(<row r="2"><c r="A2"><f t="array" ref="A2:B9">1</f></c></row>)"
                              R"(<row r="3"><c r="B3"><v>2</v></c></row>)"
                              R"(<row r="2"><c r="B2"><v>3</v></c></row>)"
                              R"(<row r="10"><c r="B10"><v>4</v></c></row>)");
  EXPECT_EQ(model::value_at(read->sheet, 4, 1), num(1));  // read before the area was known
  EXPECT_EQ(model::value_at(read->sheet, 2, 1), Value());
  EXPECT_EQ(model::value_at(read->sheet, 1, 1), Value());
  EXPECT_EQ(model::value_at(read->sheet, 9, 1), num(4));
}

// Areas added one step in `every`, of up to `tall` rows; cells in and out of order: the index agrees
// with the plain rule at each step.
void expect_index_like_a_list_scan(std::uint32_t every, std::uint32_t tall) {
  std::vector<core::RangeRef> areas;
  ArrayAreaIndex index;
  // A fixed seed gives the same steps on every run, so a failing step can be found again.
  std::uint32_t seed = 12345;
  auto next = [&](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after few steps, so they are shifted out before the
    // remainder is taken.
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 4000; ++step) {
    if (next(every) == 0) {
      // Braces fix the order of the calls from left to right, so the sequence does not hang on the
      // compiler. The second corner is built from the first and cannot lie above or left of it.
      const core::CellRef a{next(40), next(12)};
      const core::CellRef b{a.row + next(tall), a.col + next(4)};
      const core::RangeRef area{a, b};
      index.add(area);
      // An area of one cell has no followers. It goes to the index but not to the list, so the
      // index has to cope with it by itself.
      if (!(a == b)) areas.push_back(area);
    }
    // Nine times in ten the row is step / 80, which climbs from 0 to 49 as in a file. Otherwise it
    // is any row up to 49, which makes the index go back or jump ahead.
    const std::uint32_t row = next(10) == 0 ? next(50) : std::uint32_t(step / 80);
    const std::uint32_t col = next(20);
    bool expected = false;
    for (const auto& area : areas) {
      // The first cell of an area holds the formula and is no follower of it, but it can be a
      // follower of another area that overlaps.
      if (area.contains(core::CellRef{row, col}) && !(area.start == core::CellRef{row, col})) expected = true;
    }
    ASSERT_EQ(index.covers_follower(row, col), expected) << "step " << step << " at " << row << "," << col;
  }
}

TEST(ReaderCells, ArrayAreaIndexAnswersLikeAListScan) {
  // Many overlapping areas, few covering a row at once.
  expect_index_like_a_list_scan(5, 6);
  // Thousands of tall areas: rows that go back find hundreds covering the row they left.
  expect_index_like_a_list_scan(1, 2000);
}

TEST(ReaderCells, DataTablesAndOtherFormulaTypes) {
  // The data table's text is dropped and its cached value kept. The unknown type other is read
  // like an ordinary formula, while the empty f of type normal leaves just the value.
  const auto read = rows_read(R"(<row><c><f t="dataTable" ref="A1:B2" dt2D="1">x</f><v>3</v></c>)"
                              R"(<c><f t="normal"></f><v>4</v></c><c><f t="other">1+2</f></c></row>)");
  EXPECT_EQ(formula_of(*read, 0, 0), "<none>");
  EXPECT_EQ(model::value_at(read->sheet, 0, 0), num(3));
  EXPECT_TRUE(has_warning(read->context.warnings, "what-if data tables are not supported; kept their values"));
  EXPECT_EQ(formula_of(*read, 0, 1), "<none>");
  EXPECT_EQ(formula_of(*read, 0, 2), "1+2");
}

TEST(ReaderCells, PicturesInCells) {
  auto r = std::make_unique<RowsRead>();
  auto picture = std::make_shared<const model::CellPicture>(model::CellPicture{{1, 2, 3}, "image/png", "alt"});
  // vm counts from 1 into this list: 1 is the picture, 2 the empty entry. x, 0 and 9 find no
  // entry. Those four cells keep the value written in the file and share one notice.
  r->context.cell_pictures = {picture, nullptr};
  r->context.xf_style_ids = {0, 4};
  read_rows(*r, R"(<row><c vm="1" s="1" t="e"><v>#VALUE!</v></c><c vm="1"><f>IMAGE("x")</f><v>0</v></c>)"
                R"(<c vm="2"><v>5</v></c><c vm="x"><v>6</v></c><c vm="0"><v>7</v></c><c vm="9"><v>8</v></c></row>)");
  const model::Sheet& sheet = r->sheet;
  ASSERT_NE(sheet.cell_pictures.lookup(core::CellRef{0, 0}), nullptr);
  // The sheet holds the context's own picture object and not a copy, so cells with the same
  // picture share its bytes.
  EXPECT_EQ(*sheet.cell_pictures.lookup(core::CellRef{0, 0}), picture);
  EXPECT_EQ(model::get_cell(sheet.cells, 0, 0)->style, 4u);
  ASSERT_NE(sheet.cell_pictures.lookup(core::CellRef{0, 1}), nullptr);
  EXPECT_FALSE(model::get_cell(sheet.cells, 0, 1)->formula);
  EXPECT_EQ(model::value_at(sheet, 0, 2), num(5));  // an empty entry: the scalar stays
  EXPECT_EQ(model::value_at(sheet, 0, 3), num(6));
  EXPECT_EQ(model::value_at(sheet, 0, 4), num(7));
  EXPECT_EQ(model::value_at(sheet, 0, 5), num(8));
  EXPECT_EQ(sheet.cell_pictures.size(), 2u);
  EXPECT_TRUE(has_warning(r->context.warnings,
                          "formula-generated cell pictures were imported as static pictures; "
                          "their formulas were not retained"));
  EXPECT_TRUE(has_warning(r->context.warnings,
                          "some cells have unsupported or missing value metadata; kept their "
                          "scalar fallback (cell pictures may be missing)"));
  EXPECT_EQ(r->context.warnings.size(), 2u);
}

}  // namespace
}  // namespace quorvel::xlsx::testing
