// Workbooks written by other programs (tests/fixtures, made by make_fixtures.sh): what we read must
// be what the producer was asked to write.
#include <gtest/gtest.h>

#include <string>

#include "xlsx/tests/reader_test_support.hpp"

namespace quorvel::xlsx::testing {
namespace {

using model::Color;

// Each test reads its file anew through here, so no workbook is shared and the tests can run in
// any order.
XlsxReadOutput read_fixture(const std::string& name) { return read_ok(load_file("tests/fixtures/" + name)); }

TEST(ReaderFixtures, OpenpyxlValuesFormulasAndSheets) {
  const XlsxReadOutput out = read_fixture("reader_openpyxl.xlsx");
  const model::Workbook& wb = out.workbook;
  // The size is asserted, not just expected, because the lines below index both sheets and would
  // run past the end of a shorter list.
  ASSERT_EQ(wb.sheets.size(), 2u);
  EXPECT_EQ(wb.sheets[0]->name, "Data");
  EXPECT_EQ(wb.sheets[1]->name, "Other sheet");
  EXPECT_EQ(wb.sheets[1]->visibility, model::SheetVisibility::Hidden);
  EXPECT_EQ(wb.active_sheet, 0u);
  const model::Sheet& data = *wb.sheets[0];

  const struct {
    const char* cell;
    core::Value value;
  } values[] = {
      {"A1", text("Name")},
      {"A2", text("apple")},
      {"B2", num(1.5)},
      {"B3", num(-2)},
      {"B4", num(1e-7)},
      {"C2", num(45352)},
      {"C3", num(45352.5)},
      {"C4", num(36525)},
      {"D2", core::Value::boolean(true)},
      {"D3", core::Value::boolean(false)},
      {"A8", text("merged")},
      {"A10", text("link")},
  };
  for (const auto& v : values) EXPECT_EQ(value_at(data, v.cell), v.value) << v.cell;

  // The expected texts carry no leading equals sign, and XLOOKUP stands without the _xlfn. prefix
  // that the file format puts before newer functions.
  EXPECT_EQ(formula_at(data, "B5"), "SUM(B2:B4)");
  EXPECT_EQ(formula_at(data, "B6"), "XLOOKUP(\"pear\",A2:A4,B2:B4)");
  EXPECT_EQ(formula_at(data, "E1"), "B2:B4*2");
  // The area covers E1 to E3, one row for each of B2:B4, while the formula is held by E1, the
  // area's first cell. The pointer is asserted because the next line goes through it.
  ASSERT_NE(cell_at(data, "E1"), nullptr);
  EXPECT_EQ(cell_at(data, "E1")->formula->array, core::parse_a1("E1:E3"));

  ASSERT_EQ(data.merges.size(), 1u);
  EXPECT_EQ(data.merges[0], *core::parse_a1("A8:C9"));
  // Row keys count from zero, so 7 is row 8 and 8 is row 9. Sizes are in units of 1/96 inch: 40 is
  // 40 * 72 / 96 = 30 pt.
  ASSERT_NE(data.rows.lookup(7), nullptr);
  EXPECT_EQ(data.rows.lookup(7)->size, 40.0f);
  EXPECT_TRUE(data.rows.lookup(7)->custom);
  ASSERT_NE(data.rows.lookup(8), nullptr);
  EXPECT_TRUE(data.rows.lookup(8)->hidden);
  EXPECT_EQ(data.freeze, std::make_pair(1u, 1u));
  // CellRef is row then column, both from zero, so {1, 1} is B2, the first cell past one frozen
  // row and one frozen column.
  EXPECT_EQ(data.view_top_left, (core::CellRef{1, 1}));
  EXPECT_EQ(data.tab_color, Color::from_rgb(0x0000FF));
  // Row 9, column 0 is A10, the cell whose text is "link" in the table above.
  ASSERT_NE(data.hyperlinks.lookup(core::CellRef{9, 0}), nullptr);
  EXPECT_EQ(data.hyperlinks.lookup(core::CellRef{9, 0})->target, "https://example.com/page");
  EXPECT_TRUE(data.hyperlinks.lookup(core::CellRef{9, 0})->external);

  const model::Sheet& other = *wb.sheets[1];
  EXPECT_EQ(formula_at(other, "A1"), "Data!B5*2");
  // Escapes keep the expected text independent of the encoding this source is saved in. The
  // characters beyond ASCII take two or three bytes each in UTF-8, so cut or recoded bytes would
  // show here.
  EXPECT_EQ(value_at(other, "B1"), text("tab\u00e9 \u2013 \u6f22\u5b57"));
  EXPECT_EQ(other.print.print_area, core::parse_a1("A1:D20"));
  EXPECT_EQ(other.print.title_rows, std::make_pair(0u, 1u));

  ASSERT_EQ(wb.names->size(), 1u);
  EXPECT_EQ((*wb.names)[0].name, "Total");
  EXPECT_EQ((*wb.names)[0].formula, "Data!$B$5");
  // An empty scope means the name holds for the whole workbook rather than for one sheet.
  EXPECT_FALSE((*wb.names)[0].scope.has_value());
}

TEST(ReaderFixtures, OpenpyxlStyles) {
  const XlsxReadOutput out = read_fixture("reader_openpyxl.xlsx");
  const model::Workbook& wb = out.workbook;
  const model::Sheet& data = *wb.sheets[0];

  const model::Style& a1 = style_at(wb, data, "A1");
  EXPECT_TRUE(a1.font.bold);
  EXPECT_TRUE(a1.font.italic);
  EXPECT_EQ(a1.font.size, 14.0f);
  EXPECT_EQ(a1.font.name, "Arial");
  EXPECT_EQ(a1.font.color, Color::from_rgb(0x1F4E79));

  const model::Style& b1 = style_at(wb, data, "B1");
  EXPECT_EQ(b1.fill.pattern, model::PatternType::Solid);
  EXPECT_EQ(b1.fill.fg, Color::from_rgb(0xFFC000));

  const model::Style& c1 = style_at(wb, data, "C1");
  EXPECT_EQ(c1.borders.bottom.style, model::BorderStyle::Thick);
  EXPECT_EQ(c1.borders.bottom.color, Color::from_rgb(0x00B050));
  // An edge that was given no line must stay None; this catches a border copied to other sides.
  EXPECT_EQ(c1.borders.top.style, model::BorderStyle::None);

  const model::Style& d1 = style_at(wb, data, "D1");
  EXPECT_EQ(d1.align.h, model::HAlign::Center);
  EXPECT_EQ(d1.align.v, model::VAlign::Top);
  EXPECT_TRUE(d1.align.wrap);
  // The format stores a downward turn as 90 plus its degrees, so a stored 135 has to come back as
  // -45.
  EXPECT_EQ(d1.align.rotation, -45);

  EXPECT_EQ(style_at(wb, data, "B2").num_fmt_code(), "0.00%");
  EXPECT_EQ(style_at(wb, data, "B3").num_fmt_code(), "#,##0.000");
  EXPECT_EQ(style_at(wb, data, "A2").num_fmt_code(), "General");
  // A cell with no formatting of its own must share style 0, the default, and not get a fresh
  // entry that merely looks the same.
  EXPECT_EQ(cell_at(data, "A2")->style, 0u);
}

TEST(ReaderFixtures, LibreOffice) {
  const XlsxReadOutput out = read_fixture("reader_lo.xlsx");
  const model::Workbook& wb = out.workbook;
  ASSERT_EQ(wb.sheets.size(), 2u);
  EXPECT_EQ(wb.sheets[0]->name, "Numbers");
  EXPECT_EQ(wb.sheets[1]->name, "Second");
  const model::Sheet& numbers = *wb.sheets[0];

  EXPECT_EQ(value_at(numbers, "A1"), text("Item"));
  // Row numbers run one ahead of i because of the header: i = 3 is row 4, with "item 3", 30, the
  // formula B4*2+1 and its cached value 61.
  for (int i = 1; i <= 10; ++i) {
    const std::string row = std::to_string(i + 1);
    EXPECT_EQ(value_at(numbers, "A" + row), text("item " + std::to_string(i)));
    EXPECT_EQ(value_at(numbers, "B" + row), num(i * 10));
    EXPECT_EQ(formula_at(numbers, "C" + row), "B" + row + "*2+1");
    EXPECT_EQ(value_at(numbers, "C" + row), num(i * 20 + 1));
  }
  EXPECT_EQ(formula_at(numbers, "B12"), "SUM(B2:B11)");
  // The cached total is 10 * (1 + 2 + ... + 10) = 550.
  EXPECT_EQ(value_at(numbers, "B12"), num(550));
  ASSERT_EQ(numbers.merges.size(), 1u);
  EXPECT_EQ(numbers.merges[0], *core::parse_a1("C12:D12"));
  ASSERT_NE(numbers.rows.lookup(11), nullptr);
  EXPECT_EQ(numbers.rows.lookup(11)->size, 48.0f);  // 0.5 in = 36 pt

  const model::Style& a1 = style_at(wb, numbers, "A1");
  EXPECT_TRUE(a1.font.bold);
  EXPECT_EQ(a1.fill.pattern, model::PatternType::Solid);
  EXPECT_EQ(a1.fill.fg, Color::from_rgb(0xFFFF00));
  // The default font of the file becomes the workbook's default style.
  EXPECT_EQ(model::style_by_id(wb.styles, 0).font.name, "DejaVu Sans");
  EXPECT_EQ(model::style_by_id(wb.styles, 0).font.size, 10.0f);
  EXPECT_EQ(numbers.print.paper, "A4");

  const model::Sheet& second = *wb.sheets[1];
  EXPECT_EQ(formula_at(second, "A1"), "Numbers!B12/0");
  EXPECT_EQ(value_at(second, "A1"), core::Value::error(core::ErrorKind::Div0));
  // Ampersands and angle brackets are escaped in XML text, so this shows that they are decoded,
  // and decoded once.
  EXPECT_EQ(value_at(second, "B1"), text("a & b <c>"));
}

TEST(ReaderFixtures, GnumericFormulas) {
  const XlsxReadOutput out = read_fixture("reader_gnumeric.xlsx");
  // at() throws on an empty list, which gtest reports as a failure of this test.
  const model::Sheet& sheet = *out.workbook.sheets.at(0);
  EXPECT_EQ(value_at(sheet, "A1"), text("x"));
  EXPECT_EQ(value_at(sheet, "B7"), text("quoted, comma"));
  const struct {
    const char* cell;
    const char* formula;
    core::Value value;
  } cases[] = {
      {"C2", "A2+B2", num(2)}, {"C3", "A3+B3", num(6)},        {"C4", "A4*B4", num(27)},
      {"C5", "-A5", num(-4)},  {"C6", "A6&\"!\"", text("5!")}, {"C7", "SUM(C2:C5)", num(31)},
  };
  // Formula and cached value are checked apart, as either can be lost alone. C7 adds C2:C5, 2 + 6
  // + 27 - 4 = 31, and so leaves out the text in C6.
  for (const auto& c : cases) {
    EXPECT_EQ(formula_at(sheet, c.cell), c.formula) << c.cell;
    EXPECT_EQ(value_at(sheet, c.cell), c.value) << c.cell;
  }
}

TEST(ReaderFixtures, GnumericRewriteOfStyledWorkbook) {
  const XlsxReadOutput out = read_fixture("reader_gnumeric_styles.xlsx");
  const model::Workbook& wb = out.workbook;
  ASSERT_EQ(wb.sheets.size(), 2u);
  const model::Sheet& data = *wb.sheets[0];
  EXPECT_EQ(value_at(data, "A1"), text("Name"));
  EXPECT_EQ(value_at(data, "A3"), text("pear"));  // a shared string among inline ones
  EXPECT_TRUE(style_at(wb, data, "A1").font.bold);
  EXPECT_EQ(style_at(wb, data, "B1").fill.fg, Color::from_rgb(0xFFC000));
  EXPECT_EQ(style_at(wb, data, "B2").num_fmt_code(), "0.00%");
  // The array formula's cached results below its first cell are not kept as values.
  EXPECT_EQ(cell_at(data, "E1")->formula->array, core::parse_a1("E1:E3"));
  EXPECT_EQ(value_at(data, "E1"), num(3));
  EXPECT_EQ(value_at(data, "E2"), core::Value());
  EXPECT_EQ(value_at(data, "E3"), core::Value());
  ASSERT_EQ(data.merges.size(), 1u);
  EXPECT_EQ(data.freeze, std::make_pair(1u, 1u));
  ASSERT_NE(data.rows.lookup(8), nullptr);
  EXPECT_TRUE(data.rows.lookup(8)->hidden);
  // In the 1/96 inch units of row sizes, 20 is 15 pt.
  EXPECT_EQ(data.default_row_height, 20.0f);
}

}  // namespace
}  // namespace quorvel::xlsx::testing
