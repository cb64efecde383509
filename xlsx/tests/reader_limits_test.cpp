// What the reader keeps of tables and rows larger than the model holds: the first entries, and a
// notice for the rest.

#include <gtest/gtest.h>

#include <string>

#include "xlsx/reader.hpp"
#include "xlsx/tests/reader_test_support.hpp"

namespace quorvel::xlsx {
namespace {

using testing::build_package;
using testing::has_warning;
using testing::num;
using testing::one_sheet;
using testing::read_ok;
using testing::style_at;
using testing::value_at;
using testing::worksheet;

std::string repeated(std::string_view item, std::size_t n) {
  std::string out;
  out.reserve(item.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += item;
  return out;
}

TEST(ReaderLimits, CellFormatsPastTheTableLimit) {
  // Cell format 65,535 (the last kept) is bold; the ones past it are read as the default.
  const std::string fonts = "<fonts><font><sz val=\"11\"/></font><font><b/><sz val=\"11\"/></font></fonts>";
  const std::string xfs = "<cellXfs>" + repeated("<xf fontId=\"0\"/>", STYLE_TABLE_LIMIT - 1) +
                          "<xf fontId=\"1\" applyFont=\"1\"/>" + repeated("<xf fontId=\"1\" applyFont=\"1\"/>", 10) +
                          "</cellXfs>";
  auto def = one_sheet(worksheet("<row r=\"1\"><c r=\"A1\" s=\"65535\"><v>1</v></c>"
                                 "<c r=\"B1\" s=\"65536\"><v>2</v></c></row>"));
  def.styles = "<styleSheet xmlns=\"" + std::string(testing::NS_MAIN) + "\">" + fonts + xfs + "</styleSheet>";
  const auto out = read_ok(build_package(def));
  const model::Sheet& sheet = *out.workbook.sheets[0];
  EXPECT_TRUE(style_at(out.workbook, sheet, "A1").font.bold);
  EXPECT_FALSE(style_at(out.workbook, sheet, "B1").font.bold);
  EXPECT_EQ(value_at(sheet, "B1"), num(2));
  EXPECT_TRUE(has_warning(out.warnings,
                          "styles: 10 entries past the 65536 a table of formats, fonts, fills or borders can hold "
                          "were dropped"));
}

TEST(ReaderLimits, ARowKeepsItsFirst16384Cells) {
  // 16,384 cells rewrite A1; the ones after them would have set it to 2.
  const std::string cells = repeated("<c r=\"A1\"><v>1</v></c>", 16'384) + repeated("<c r=\"A1\"><v>2</v></c>", 5);
  const auto out = read_ok(build_package(one_sheet(worksheet("<row r=\"1\">" + cells + "</row><row r=\"2\">"
                                                             "<c r=\"B2\"><v>3</v></c></row>"))));
  const model::Sheet& sheet = *out.workbook.sheets[0];
  EXPECT_EQ(value_at(sheet, "A1"), num(1));
  EXPECT_EQ(value_at(sheet, "B2"), num(3));
  EXPECT_TRUE(has_warning(out.warnings, "sheet \"Sheet1\": 5 cells past the 16,384 that a row can hold were dropped"));
}

}  // namespace
}  // namespace quorvel::xlsx
