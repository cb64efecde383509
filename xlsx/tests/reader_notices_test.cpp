// What the reader does not keep yet it names in a notice, so the user knows before saving over the
// file: chart sheets, header and footer pictures, background pictures, form controls and
// pivot tables it cannot read. The cells around them are read as usual.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/chart.hpp"
#include "xlsx/tests/reader_test_support.hpp"

namespace quorvel::xlsx::testing {
namespace {

// openpyxl writes two charts on a sheet and a chart sheet (make_notices_fixture.py).
TEST(ReaderNotices, ChartsAndChartSheetsOfOpenpyxl) {
  const XlsxReadOutput out = read_ok(load_file("tests/fixtures/notices_openpyxl.xlsx"));
  ASSERT_EQ(out.workbook.sheets.size(), 1u);
  EXPECT_EQ(value_at(*out.workbook.sheets[0], "B5"), num(25));
  // The chart sheet is kept for saving: no notice names it.
  for (const std::string& w : out.warnings) EXPECT_EQ(w.find("Plot"), std::string::npos) << w;
  // Both charts of the sheet are read.
  EXPECT_EQ(out.workbook.sheets[0]->charts.size(), 2u);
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
                             "sheet \"Sheet1\": form controls (buttons, check boxes\u2026) were not loaded",
                             // The pivot table's part is missing: named, and its cells stay.
                             "missing part xl/pivotTables/pivotTable1.xml"}) {
    EXPECT_TRUE(has_warning(out.warnings, notice)) << notice;
  }
}

// Older files keep buttons and check boxes only as shapes of the sheet's legacy (VML) drawing, with no
// `controls` element; no producer at hand writes them, so the VML is as the reference program writes it.
TEST(ReaderNotices, FormControlsKeptOnlyInTheLegacyDrawing) {
  const auto read_with_vml = [](const std::string& shapes) {
    PackageSpec def = one_sheet(worksheet(R"(<row r="1"><c r="A1"><v>7</v></c></row>)", R"(<legacyDrawing r:id="rV"/>)"));
    def.sheet_rels = {{"xl/worksheets/_rels/sheet1.xml.rels",
                       relationships_xml({{"rV", "vmlDrawing", "../drawings/vmlDrawing1.vml"}})}};
    def.extra_parts = {{"xl/drawings/vmlDrawing1.vml",
                        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\""
                        " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\">"
                        "<o:idmap v:ext=\"edit\" data=\"1\"/></o:shapelayout>" +
                            shapes + "</xml>"}};
    return read_ok(build_package(def));
  };
  const std::string button =
      "<v:shape id=\"_x0000_s1025\" type=\"#_x0000_t201\" o:button=\"t\" fillcolor=\"buttonFace [67]\">"
      "<v:textbox><div style='text-align:center'><font face=\"Calibri\" size=\"220\">Button 1</font></div>"
      "</v:textbox><x:ClientData ObjectType=\"Button\"><x:Anchor>1, 0, 1, 0, 3, 0, 3, 0</x:Anchor>"
      "<x:FmlaMacro>[0]!Macro1</x:FmlaMacro></x:ClientData></v:shape>";
  const std::string check_box =
      "<v:shape id=\"_x0000_s1026\" type=\"#_x0000_t201\"><x:ClientData ObjectType=\"Checkbox\">"
      "<x:Anchor>1, 0, 4, 0, 3, 0, 5, 0</x:Anchor><x:Checked>1</x:Checked><x:FmlaLink>$B$1</x:FmlaLink>"
      "</x:ClientData></v:shape>";
  const std::string note =
      "<v:shape id=\"_x0000_s1027\" type=\"#_x0000_t202\"><x:ClientData ObjectType=\"Note\">"
      "<x:Row>0</x:Row><x:Column>0</x:Column></x:ClientData></v:shape>";
  const std::string notice = "sheet \"Sheet1\": form controls (buttons, check boxes\u2026) were not loaded";
  for (const std::string& shapes : {button, check_box, note + button + check_box}) {
    const XlsxReadOutput out = read_with_vml(shapes);
    EXPECT_EQ(value_at(*out.workbook.sheets.at(0), "A1"), num(7));
    EXPECT_EQ(std::count(out.warnings.begin(), out.warnings.end(), notice), 1) << shapes;
  }
  EXPECT_FALSE(has_warning(read_with_vml(note).warnings, notice));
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

// A rich value of a linked data type, with the whole rich-data chain: it names no picture, so the cell
// keeps the #VALUE! stored in it as its fallback, and the notice says so.
TEST(ReaderNotices, RichValueFallbackWithItsRichDataIsKept) {
  PackageSpec def = one_sheet(worksheet(R"(<row r="1"><c r="A1" t="e" vm="1"><v>#VALUE!</v></c>)"
                                        R"(<c r="B1"><f>A1</f><v>0</v></c></row>)"));
  def.workbook_rels = {{"rM", "sheetMetadata", "metadata.xml"},
                       {"rV", "rdRichValue", "richData/rdrichvalue.xml"},
                       {"rS", "rdRichValueStructure", "richData/rdrichvaluestructure.xml"},
                       {"rR", "richValueRel", "richData/richValueRel.xml"}};
  const std::string rd = "http://schemas.microsoft.com/office/spreadsheetml/2017/richdata";
  def.extra_parts = {
      {"xl/metadata.xml",
       "<metadata xmlns=\"" + std::string(NS_MAIN) + "\" xmlns:xlrd=\"" + rd +
           "\"><metadataTypes count=\"1\"><metadataType name=\"XLRICHVALUE\" minSupportedVersion=\"120000\"/>"
           "</metadataTypes><futureMetadata name=\"XLRICHVALUE\" count=\"1\"><bk><extLst>"
           "<ext uri=\"{3e2802c4-a4d2-4d8b-9148-e3be6c30e623}\"><xlrd:rvb i=\"0\"/></ext></extLst></bk>"
           "</futureMetadata><valueMetadata count=\"1\"><bk><rc t=\"1\" v=\"0\"/></bk></valueMetadata></metadata>"},
      {"xl/richData/rdrichvalue.xml",
       "<rvData xmlns=\"" + rd + "\" count=\"1\"><rv s=\"0\"><v>Paris</v><v>5</v></rv></rvData>"},
      {"xl/richData/rdrichvaluestructure.xml",
       "<rvStructures xmlns=\"" + rd + "\" count=\"1\"><s t=\"_linkedEntity\"><k n=\"_DisplayString\" t=\"s\"/>"
           "<k n=\"_Flags\"/></s></rvStructures>"},
      {"xl/richData/richValueRel.xml",
       "<richValueRels xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2022/richvaluerel\"/>"}};
  const XlsxReadOutput out = read_ok(build_package(def));
  const model::Sheet& s = *out.workbook.sheets.at(0);
  EXPECT_EQ(value_at(s, "A1"), core::Value::error(core::ErrorKind::Value));
  EXPECT_EQ(formula_at(s, "B1"), "A1");
  EXPECT_EQ(s.cell_pictures.size(), 0u);
  bool told = false;
  for (const std::string& w : out.warnings) told = told || w.find("fallback") != std::string::npos;
  EXPECT_TRUE(told);
}

TEST(ReaderNotices, APlainSheetHasNone) {
  const XlsxReadOutput out = read_ok(build_package(one_sheet(worksheet(R"(<row r="1"><c r="A1"><v>7</v></c></row>)"))));
  for (const std::string& w : out.warnings) EXPECT_EQ(w.find("not loaded"), std::string::npos) << w;
}

}  // namespace
}  // namespace quorvel::xlsx::testing
