// .xls files written by LibreOffice and Gnumeric from the sources of fixtures/make_xls_sources.py
// (binary_peers_test.py compares every cell with LibreOffice's own reading; these are the points
// that test does not see: names, print areas, merges, heights, the date system, sheet states).

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "xlsx/xls/entry.hpp"

namespace quorvel::xlsx::xls_fixtures_test {
namespace {

// The path is relative, so the tests must run from the directory that holds tests/fixtures. A
// failed read is reported with EXPECT and gives back a default XlsReadOutput, so the caller
// carries on after it.
XlsReadOutput read_fixture(const std::string& name) {
  std::ifstream in("tests/fixtures/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto read = read_xls(bytes);
  EXPECT_TRUE(read) << name << ": " << (read ? "" : read.error().message);
  return read ? std::move(*read) : XlsReadOutput{};
}

// Row and column count from zero, so (1, 3) is D2 and (43, 1) is B44. The sheet index is not
// checked here.
const model::Cell* at(const model::Workbook& wb, std::size_t sheet, std::uint32_t row, std::uint32_t col) {
  return model::get_cell(wb.sheets[sheet]->cells, row, col);
}

TEST(XlsFixturesTest, BookOfBothWriters) {
  for (const char* name : {"xls_book_lo.xls", "xls_book_gnumeric.xls"}) {
    SCOPED_TRACE(name);
    const XlsReadOutput out = read_fixture(name);
    const model::Workbook& wb = out.workbook;
    // This has to stay an ASSERT, because the lines below index sheets 0 to 2 directly.
    ASSERT_EQ(wb.sheets.size(), 3u);
    EXPECT_EQ(wb.sheets[0]->name, "Data");
    EXPECT_EQ(wb.sheets[1]->name, "Other sheet");
    EXPECT_EQ(wb.sheets[2]->visibility, model::SheetVisibility::Hidden);
    EXPECT_EQ(wb.active_sheet, 0u);
    const model::Cell* d2 = at(wb, 0, 1, 3);
    ASSERT_TRUE(d2 && d2->formula);
    EXPECT_EQ(d2->formula->text, "B2*C2");
    EXPECT_EQ(d2->value, core::Value::number(3.75));
    // The sheet name has a space, so the printed reference must quote it.
    EXPECT_EQ(at(wb, 0, 15, 3)->formula->text, "'Other sheet'!B2+1");
    EXPECT_EQ(at(wb, 1, 0, 2)->formula->text, "Local*3");
    EXPECT_EQ(at(wb, 1, 43, 1)->formula->text, "A44*2+1");
    // The long text spans CONTINUE records; the other is outside Latin-1.
    EXPECT_EQ(at(wb, 0, 19, 0)->value.as_text().size(), 5u + 10'000u);
    EXPECT_EQ(at(wb, 0, 9, 4)->value.as_text(), "unicode \u00e9\u00e8 \u2013 \u6f22\u5b57 \u20ac");
    EXPECT_EQ(at(wb, 0, 7, 4)->value, core::Value::boolean(true));
    ASSERT_EQ(wb.sheets[0]->merges.size(), 1u);
    // Both corners are inclusive and zero-based: {24, 0} to {25, 2} is A25:C26, and the print area
    // below is A1:E23.
    EXPECT_EQ(wb.sheets[0]->merges[0], (core::RangeRef{{24, 0}, {25, 2}}));
    EXPECT_EQ(wb.sheets[0]->print.print_area, (core::RangeRef{{0, 0}, {22, 4}}));
    ASSERT_TRUE(wb.sheets[0]->rows.contains(24));
    EXPECT_FLOAT_EQ(*wb.sheets[0]->rows.find(24)->second.size, 40.0f);
    // The names are searched by text, so their order and any further names in the list do not
    // matter. An empty scope means the whole workbook; scope 1 is the zero-based index of "Other
    // sheet", where C1 uses Local.
    bool rate = false, local = false;
    for (const model::DefinedName& n : *wb.names) {
      if (n.name == "Rate") rate = n.formula == "'Other sheet'!$B$2" && !n.scope;
      if (n.name == "Local") local = n.formula == "'Other sheet'!$A$6" && n.scope == std::optional<std::size_t>(1);
    }
    EXPECT_TRUE(rate);
    EXPECT_TRUE(local);
    // rfind with position 0 can match only at the start, so this is a prefix test and the rest of
    // the warning may vary.
    EXPECT_EQ(out.warnings[0].rfind("Imported from an Excel 97-2003 (.xls) workbook", 0), 0u);
  }
}

TEST(XlsFixturesTest, DatesOf1904) {
  for (const char* name : {"xls_1904_lo.xls", "xls_1904_gnumeric.xls"}) {
    SCOPED_TRACE(name);
    const XlsReadOutput out = read_fixture(name);
    const model::Workbook& wb = out.workbook;
    EXPECT_EQ(wb.date_system, model::DateSystem::D1904);
    const model::Cell* a1 = at(wb, 0, 0, 0);
    ASSERT_NE(a1, nullptr);
    // The serial stays in the file's own system: the same day is 45351 counted from 1900, and
    // 45351 - 1462 = 43889.
    EXPECT_EQ(a1->value, core::Value::number(43889));  // 29 February 2024
    EXPECT_NE(a1->style, 0u);                            // a date format
    EXPECT_EQ(at(wb, 0, 0, 1)->formula->text, "A1+1");
  }
}

}  // namespace
}  // namespace quorvel::xlsx::xls_fixtures_test
