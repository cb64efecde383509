// What the reader does not keep yet it names in a notice, so the user knows before saving over the
// file: chart sheets, charts, header and footer pictures, background pictures, form controls and
// pivot tables. The cells around them are read as usual.

#include <gtest/gtest.h>

#include <string>

#include "xlsx/tests/reader_test_support.hpp"

namespace quorvel::xlsx::testing {
namespace {

// openpyxl writes two charts on a sheet and a chart sheet (make_notices_fixture.py).
TEST(ReaderNotices, ChartsAndChartSheetsOfOpenpyxl) {
  const XlsxReadOutput out = read_ok(load_file("tests/fixtures/notices_openpyxl.xlsx"));
  ASSERT_EQ(out.workbook.sheets.size(), 1u);
  EXPECT_EQ(value_at(*out.workbook.sheets[0], "B5"), num(25));
  EXPECT_TRUE(has_warning(out.warnings, "chart sheet \"Plot\" was not loaded"));
  EXPECT_TRUE(has_warning(out.warnings, "2 charts were not loaded: this version does not load charts yet"));
  for (const std::string& w : out.warnings) EXPECT_EQ(w.find("no supported plot"), std::string::npos) << w;
}

// No producer at hand writes these parts; the elements are as the reference program writes them.
TEST(ReaderNotices, SheetPartsNotKept) {
  const std::string cells = R"(<row r="1"><c r="A1"><v>7</v></c></row>)";
  PackageSpec def = one_sheet(worksheet(cells,
                                        R"(<legacyDrawingHF r:id="rH"/><picture r:id="rP"/>)"
                                        R"(<controls><control shapeId="1025" r:id="rC" name="Button 1"/></controls>)"));
  def.sheet_rels = {{"xl/worksheets/_rels/sheet1.xml.rels",
                     relationships_xml({{"rH", "vmlDrawing", "../drawings/vmlDrawingHF1.vml"},
                                        {"rP", "image", "../media/image1.png"},
                                        {"rC", "ctrlProp", "../ctrlProps/ctrlProp1.xml"},
                                        {"rT", "pivotTable", "../pivotTables/pivotTable1.xml"}})}};
  const XlsxReadOutput out = read_ok(build_package(def));
  EXPECT_EQ(value_at(*out.workbook.sheets.at(0), "A1"), num(7));
  for (const char* notice : {"sheet \"Sheet1\": header and footer pictures were not loaded",
                             "sheet \"Sheet1\": the background picture was not loaded",
                             "sheet \"Sheet1\": form controls (buttons, check boxes\u2026) were not loaded",
                             "sheet \"Sheet1\": pivot tables were not loaded; their cells were kept as values"}) {
    EXPECT_TRUE(has_warning(out.warnings, notice)) << notice;
  }
}

// A rich value that is not a picture (a linked data type): the cell keeps the value stored in it.
TEST(ReaderNotices, RichValueFallbackIsKept) {
  PackageSpec def = one_sheet(worksheet(R"(<row r="1"><c r="A1" t="e" vm="1"><v>#VALUE!</v></c>)"
                                        R"(<c r="B1" vm="1" t="str"><v>Paris</v></c></row>)"));
  def.workbook_rels = {{"rM", "sheetMetadata", "metadata.xml"}};
  def.extra_parts = {{"xl/metadata.xml",
                      "<metadata xmlns=\"" + std::string(NS_MAIN) +
                          "\"><metadataTypes count=\"1\"><metadataType name=\"XLRICHVALUE\" minSupportedVersion=\"120000\"/>"
                          "</metadataTypes><valueMetadata count=\"1\"><bk><rc t=\"1\" v=\"0\"/></bk></valueMetadata>"
                          "</metadata>"}};
  const XlsxReadOutput out = read_ok(build_package(def));
  const model::Sheet& s = *out.workbook.sheets.at(0);
  EXPECT_EQ(value_at(s, "A1"), core::Value::error(core::ErrorKind::Value));
  EXPECT_EQ(value_at(s, "B1"), text("Paris"));
  EXPECT_EQ(s.cell_pictures.size(), 0u);
}

TEST(ReaderNotices, APlainSheetHasNone) {
  const XlsxReadOutput out = read_ok(build_package(one_sheet(worksheet(R"(<row r="1"><c r="A1"><v>7</v></c></row>)"))));
  for (const std::string& w : out.warnings) EXPECT_EQ(w.find("not loaded"), std::string::npos) << w;
}

}  // namespace
}  // namespace quorvel::xlsx::testing
