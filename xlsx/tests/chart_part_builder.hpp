/*
 * Builds chart XML by nesting strings and reads it back into a form that can be compared. Series
 * from ser go into a plot group such as bar or line, groups and their axes go into chart_part, and
 * the result goes into one of the two package functions, which return the bytes of a workbook. On
 * the way back a chart part is taken out of a saved package and shape_of reduces it to a
 * ChartShape. Arguments are pasted in unescaped, so they must be valid XML, and the axis ids of a
 * group must match axes in the same plot.
 */
#pragma once
// Chart parts as other programs write them, built from small pieces for the tests of charts kept as
// read (a package of one sheet with data and the chart in a drawing), and a chart part reduced to
// what a reader of it sees first.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/package.hpp"
#include "xlsx/tests/reader_test_support.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx::testing::chart_part_builder {

// ---- Chart parts as other programs write them ----

inline std::string axes(std::uint32_t cat, std::uint32_t val) {
  return "<c:axId val=\"" + std::to_string(cat) + "\"/><c:axId val=\"" + std::to_string(val) + "\"/>";
}

// A series over column `col` (B, C, ...) of rows 2 to 5, named by row 1, categories in column A;
// `inner` stands where a series holds its labels.
inline std::string ser(int i, char col, const std::string& inner = "", bool xy = false) {
  const std::string c(1, col);
  const std::string n = std::to_string(i);
  // The number serves as both idx and order, so series in one chart part need different numbers
  // even across groups. The cached name is the bare letter, such as "B", while data_rows writes
  // "B1" into that cell, so cached and real text can be told apart.
  std::string out = "<c:ser><c:idx val=\"" + n + "\"/><c:order val=\"" + n + "\"/><c:tx><c:strRef><c:f>Sheet1!$" + c +
                    "$1</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>" + c +
                    "</c:v></c:pt></c:strCache></c:strRef></c:tx>" + inner;
  // A scatter series has x and y values without caches. The other form caches only the first of
  // its four values, so a reader that needs the rest has to go to the cells: ser(0, 'C') refers to
  // $C$2:$C$5.
  out += xy ? "<c:xVal><c:numRef><c:f>Sheet1!$A$2:$A$5</c:f></c:numRef></c:xVal><c:yVal><c:numRef><c:f>Sheet1!$" + c +
                  "$2:$" + c + "$5</c:f></c:numRef></c:yVal><c:smooth val=\"0\"/>"
            : "<c:cat><c:strRef><c:f>Sheet1!$A$2:$A$5</c:f></c:strRef></c:cat><c:val><c:numRef><c:f>Sheet1!$" + c +
                  "$2:$" + c + "$5</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"4\"/>"
                  "<c:pt idx=\"0\"><c:v>1</c:v></c:pt></c:numCache></c:numRef></c:val>";
  return out + "</c:ser>";
}

// The overlap of 100 lets the parts of a stacked bar lie in one column; clustered bars are drawn
// side by side and go without it. The default ids 1 and 2 are those of primary_axes; 3 and 4 are
// those of secondary_axes.
inline std::string bar(const std::string& dir, const std::string& grouping, const std::string& series, std::uint32_t a = 1,
                std::uint32_t b = 2, const std::string& element = "barChart") {
  return "<c:" + element + "><c:barDir val=\"" + dir + "\"/><c:grouping val=\"" + grouping +
         "\"/><c:varyColors val=\"0\"/>" + series + "<c:gapWidth val=\"150\"/>" +
         (grouping == "clustered" ? "" : "<c:overlap val=\"100\"/>") + axes(a, b) + "</c:" + element + ">";
}
inline std::string line(const std::string& grouping, const std::string& series, std::uint32_t a = 1, std::uint32_t b = 2) {
  return "<c:lineChart><c:grouping val=\"" + grouping + "\"/><c:varyColors val=\"0\"/>" + series +
         "<c:marker val=\"1\"/>" + axes(a, b) + "</c:lineChart>";
}
inline std::string area(const std::string& grouping, const std::string& series, std::uint32_t a = 1, std::uint32_t b = 2) {
  return "<c:areaChart><c:grouping val=\"" + grouping + "\"/><c:varyColors val=\"0\"/>" + series + axes(a, b) +
         "</c:areaChart>";
}
// Pies have no axes, so the plot needs no axis elements beside this group. The 3-D form leaves out
// the first slice angle, which its element does not have.
inline std::string pie(const std::string& series, bool three_d = false) {
  if (three_d) return "<c:pie3DChart><c:varyColors val=\"1\"/>" + series + "</c:pie3DChart>";
  return "<c:pieChart><c:varyColors val=\"1\"/>" + series + "<c:firstSliceAng val=\"0\"/></c:pieChart>";
}
inline std::string doughnut(const std::string& series) {
  return "<c:doughnutChart><c:varyColors val=\"1\"/>" + series +
         "<c:firstSliceAng val=\"0\"/><c:holeSize val=\"50\"/></c:doughnutChart>";
}
inline std::string scatter(const std::string& series) {
  return "<c:scatterChart><c:scatterStyle val=\"lineMarker\"/><c:varyColors val=\"0\"/>" + series + axes(1, 2) +
         "</c:scatterChart>";
}
inline std::string stock(const std::string& series, std::uint32_t a, std::uint32_t b) {
  return "<c:stockChart>" + series + "<c:hiLowLines/>" + axes(a, b) + "</c:stockChart>";
}

// Each axis names the one it crosses, so the two of a pair must refer to each other: 1 with 2, 3
// with 4.
inline std::string axis(bool category, std::uint32_t id, std::uint32_t cross, char pos, bool deleted = false) {
  const std::string element = category ? "c:catAx" : "c:valAx";
  // A value axis with an id above 2 counts as secondary and crosses at the maximum, which puts it
  // on the side opposite the primary one: id 4 gets this, id 2 does not.
  return "<" + element + "><c:axId val=\"" + std::to_string(id) +
         "\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"" + (deleted ? "1" : "0") +
         "\"/><c:axPos val=\"" + std::string(1, pos) + "\"/>" + (category ? "" : "<c:majorGridlines/>") +
         "<c:crossAx val=\"" + std::to_string(cross) + "\"/>" + (id > 2 && !category ? "<c:crosses val=\"max\"/>" : "") +
         "</" + element + ">";
}
// Horizontal bars need the positions the other way round, categories at 'l' and values at 'b'.
inline std::string primary_axes(char cat_pos = 'b', char val_pos = 'l') {
  return axis(true, 1, 2, cat_pos) + axis(false, 2, 1, val_pos);
}
// The second category axis is marked deleted and so not drawn, but it has to be present because
// axis 4 crosses it.
inline std::string secondary_axes() { return axis(true, 3, 4, 'b', true) + axis(false, 4, 3, 'r'); }

inline constexpr std::string_view TEXT_TITLE =
    "<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>Sales</a:t></a:r></a:p></c:rich></c:tx>"
    "<c:overlay val=\"0\"/></c:title>";
inline constexpr std::string_view AUTOMATIC_TITLE = "<c:title><c:overlay val=\"0\"/></c:title>";
inline constexpr std::string_view VIEW_3D =
    "<c:view3D><c:rotX val=\"15\"/><c:rotY val=\"20\"/><c:rAngAx val=\"1\"/></c:view3D>";

// plot holds the groups and then their axes. The order of elements is fixed by the schema, so view
// has its place between autoTitleDeleted and plotArea, and after_chart follows the closed chart
// element. An empty title gives a chart without one, still with autoTitleDeleted 0.
inline std::string chart_part(const std::string& plot, std::string_view title = TEXT_TITLE, std::string_view view = "",
                       const std::string& after_chart = "") {
  return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") +
         "\n<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<c:roundedCorners val=\"0\"/><c:chart>" +
         std::string(title) + "<c:autoTitleDeleted val=\"0\"/>" + std::string(view) + "<c:plotArea><c:layout/>" + plot +
         "</c:plotArea><c:legend><c:legendPos val=\"r\"/><c:overlay val=\"0\"/></c:legend><c:plotVisOnly val=\"1\"/>"
         "</c:chart>" + after_chart + "</c:chartSpace>";
}

// A label of point 0 taken from a cell.
inline std::string label_from_cell(const std::string& cell) {
  // Fits the inner argument of ser. The flags after the single dLbl are all 0, so only point 0
  // shows a label. The cell reference then comes between the series name and the categories when
  // references are collected.
  return "<c:dLbls><c:dLbl><c:idx val=\"0\"/><c:tx><c:strRef><c:f>" + cell +
         "</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>note</c:v></c:pt></c:strCache></c:strRef>"
         "</c:tx><c:showLegendKey val=\"0\"/><c:showVal val=\"1\"/><c:showCatName val=\"0\"/><c:showSerName val=\"0\"/>"
         "<c:showPercent val=\"0\"/><c:showBubbleSize val=\"0\"/></c:dLbl><c:showLegendKey val=\"0\"/>"
         "<c:showVal val=\"0\"/><c:showCatName val=\"0\"/><c:showSerName val=\"0\"/><c:showPercent val=\"0\"/>"
         "<c:showBubbleSize val=\"0\"/></c:dLbls>";
}

// The rows of a sheet with labels in row 1 and column A and numbers in B2:E5.
inline std::string data_rows() {
  std::string rows;
  for (int r = 1; r <= 5; ++r) {
    rows += "<row r=\"" + std::to_string(r) + "\">";
    for (const char c : std::string("ABCDE")) {
      const std::string ref = std::string(1, c) + std::to_string(r);
      // Label cells hold their own reference as text, such as "A3"; number cells hold the row
      // times the column's distance from A, so B2 is 2 and E5 is 5 * 4 = 20. Inline strings need
      // no shared strings part.
      rows += r == 1 || c == 'A' ? "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + ref + "</t></is></c>"
                                 : "<c r=\"" + ref + "\"><v>" + std::to_string(r * (c - 'A')) + "</v></c>";
    }
    rows += "</row>";
  }
  return rows;
}

// A package of one sheet with data in A1:E5 and the chart part in a drawing over it.
inline std::string package_with_chart(const std::string& part, const std::string& chart_rels = "") {
  const std::string rows = data_rows();
  // The parts find one another by relationship id: rD leads from the sheet to the drawing, rC from
  // the drawing to the chart. An id changed in one place must be changed in its .rels part too.
  PackageSpec def = one_sheet(worksheet(rows, "<drawing r:id=\"rD\"/>"));
  // Anchor columns and rows count from 0, so column 6, row 1 to column 12, row 16 runs from G2 to
  // M17, to the right of the data.
  def.extra_parts.emplace_back(
      "xl/drawings/drawing1.xml",
      "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><xdr:twoCellAnchor>"
      "<xdr:from><xdr:col>6</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff>"
      "</xdr:from><xdr:to><xdr:col>12</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>16</xdr:row><xdr:rowOff>0"
      "</xdr:rowOff></xdr:to><xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart 1\"/>"
      "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/>"
      "</xdr:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
      "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rC\"/></a:graphicData>"
      "</a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>");
  def.extra_parts.emplace_back("xl/drawings/_rels/drawing1.xml.rels",
                               relationships_xml({{"rC", "chart", "../charts/chart1.xml"}}));
  def.extra_parts.emplace_back("xl/charts/chart1.xml", part);
  if (!chart_rels.empty()) def.extra_parts.emplace_back("xl/charts/_rels/chart1.xml.rels", chart_rels);
  def.sheet_rels = {{"xl/worksheets/_rels/sheet1.xml.rels",
                     relationships_xml({{"rD", "drawing", "../drawings/drawing1.xml"}})}};
  return build_package(def);
}

// A package of the sheet "Sheet1" (labels in row 1 and column A, numbers in B2:E5) followed by the
// chart sheet "Chart1", which shows the chart part in a drawing of its own.
inline std::string package_with_chart_sheet(const std::string& part) {
  const std::string rows = data_rows();
  PackageSpec def = one_sheet(worksheet(rows));
  const std::string ct = "application/vnd.openxmlformats-officedocument.";
  def.content_types =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/chartsheets/sheet1.xml\" ContentType=\"" + ct + "spreadsheetml.chartsheet+xml\"/>"
      "<Override PartName=\"/xl/drawings/drawing1.xml\" ContentType=\"" + ct + "drawing+xml\"/>"
      "<Override PartName=\"/xl/charts/chart1.xml\" ContentType=\"" + ct + "drawingml.chart+xml\"/></Types>";
  // rIdC1 gets its target just below; rIdS1 is not added here, so it has to match the id the
  // worksheet already has.
  def.sheets_xml = "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rIdS1\"/>"
                   "<sheet name=\"Chart1\" sheetId=\"2\" r:id=\"rIdC1\"/></sheets>";
  def.workbook_rels.emplace_back("rIdC1", "chartsheet", "chartsheets/sheet1.xml");
  def.extra_parts.emplace_back("xl/chartsheets/sheet1.xml",
                               "<chartsheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                               "<sheetViews><sheetView workbookViewId=\"0\" zoomToFit=\"1\"/></sheetViews>"
                               "<drawing r:id=\"rD\"/></chartsheet>");
  def.extra_parts.emplace_back("xl/chartsheets/_rels/sheet1.xml.rels",
                               relationships_xml({{"rD", "drawing", "../drawings/drawing1.xml"}}));
  // A chart sheet has no cells to anchor to, so place and size are absolute, in EMU: 9000000 by
  // 6000000 at 360000 to the centimetre is 25 by about 16.7 cm.
  def.extra_parts.emplace_back(
      "xl/drawings/drawing1.xml",
      "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><xdr:absoluteAnchor>"
      "<xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"9000000\" cy=\"6000000\"/><xdr:graphicFrame macro=\"\">"
      "<xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart 1\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>"
      "<xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic>"
      "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
      "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rC\"/></a:graphicData>"
      "</a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:absoluteAnchor></xdr:wsDr>");
  def.extra_parts.emplace_back("xl/drawings/_rels/drawing1.xml.rels",
                               relationships_xml({{"rC", "chart", "../charts/chart1.xml"}}));
  def.extra_parts.emplace_back("xl/charts/chart1.xml", part);
  return build_package(def);
}

// ---- What a chart part shows ----

// A chart part reduced to what a reader of it sees first: its plot groups with their bar direction
// and grouping, the number of series, every reference in document order, and whether it has a title.
struct ChartShape {
  // Each group is its element name followed by its settings, such as "barChart/col/clustered" or
  // just "pieChart".
  std::vector<std::string> groups;
  std::size_t series = 0;
  std::vector<std::string> references;
  bool title = false;
  bool title_deleted = false;
  friend bool operator==(const ChartShape&, const ChartShape&) = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it must stay in
// the namespace of ChartShape.
inline void PrintTo(const ChartShape& s, std::ostream* os) {
  *os << "{groups:";
  for (const auto& g : s.groups) *os << ' ' << g;
  *os << "; series " << s.series << "; refs:";
  for (const auto& r : s.references) *os << ' ' << r;
  *os << "; title " << s.title << "; deleted " << s.title_deleted << '}';
}

inline void collect_references(const XmlElement& element, std::vector<std::string>& out) {
  if (element.name == "f") out.push_back(element.text);
  for (const XmlElement& c : element.children) collect_references(c, out);
}

inline ChartShape shape_of(const std::string& part) {
  ChartShape shape;
  auto root = parse_xml_tree(part);
  EXPECT_TRUE(root.ok()) << part;
  // EXPECT_TRUE records a failure but does not stop the function, so a part that did not parse has
  // to be caught here before it is used.
  if (!root) return shape;
  const XmlElement* chart = xml_child(*root, "chart");
  if (chart == nullptr) return shape;
  shape.title = xml_child(*chart, "title") != nullptr;
  if (const XmlElement* deleted = xml_child(*chart, "autoTitleDeleted")) {
    // Anything but a value read as false counts as deleted, since in the schema a missing val
    // means true.
    shape.title_deleted = xml_attr_bool(*deleted, "val") != std::optional<bool>(false);
  }
  collect_references(*chart, shape.references);
  const XmlElement* plot = xml_child(*chart, "plotArea");
  if (plot == nullptr) return shape;
  for (const XmlElement& group : plot->children) {
    // The ending picks out barChart or pie3DChart and passes over layout, catAx and valAx. The
    // length test comes first because the subtraction would wrap around for a shorter name.
    if (group.name.size() < 5 || group.name.substr(group.name.size() - 5) != "Chart") continue;
    std::string text = group.name;
    for (const char* child : {"barDir", "grouping"}) {
      if (const XmlElement* e = xml_child(group, child)) text += "/" + std::string(xml_attr(*e, "val").value_or(""));
    }
    shape.groups.push_back(text);
    for (const XmlElement& c : group.children) shape.series += c.name == "ser";
  }
  return shape;
}

// The first chart part a chart sheet of a saved package shows (empty when there is none).
inline std::string chart_sheet_chart_part(std::string_view package_bytes) {
  auto package = open_package(package_bytes);
  EXPECT_TRUE(package.ok());
  if (!package) return {};
  for (std::size_t i = 0; i < package->entry_count(); ++i) {
    const std::string& name = package->entry_name(i);
    // Searching backwards from position 0 tests for a prefix. Charts are recognised by path alone,
    // in the order of the package's entries, and relationship parts are left out.
    if (name.rfind("xl/charts/", 0) != 0 || name.find("/_rels/") != std::string::npos) continue;
    auto part = read_part(*package, name);
    // An entry that cannot be read is passed over and the search goes on. The text is copied out
    // because the package ends with this function.
    if (part.ok() && *part) return std::string(**part);
  }
  return {};
}

// The first chart part of a saved package.
inline std::string first_chart_part(std::string_view package_bytes) {
  auto package = open_package(package_bytes);
  EXPECT_TRUE(package.ok());
  if (!package) return {};
  auto part = read_part(*package, "xl/charts/chart1.xml");
  // A missing chart fails the test, but the function still returns, with an empty string, so the
  // caller's later checks run.
  EXPECT_TRUE(part.ok() && *part);
  return part.ok() && *part ? std::string(**part) : std::string();
}

}  // namespace quorvel::xlsx::testing::chart_part_builder
