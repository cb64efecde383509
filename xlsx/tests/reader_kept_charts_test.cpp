// Charts that come back from a plain open and save as the charts that were opened: a chart part the
// chart record cannot hold whole is kept as read and written again, what the record can hold (100%
// stacks of lines and areas, the automatic title, a 3-D pie) it holds; each copy has the plot kinds,
// bar directions, groupings, series, references and title of its original.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/chart.hpp"
#include "xlsx/chart_parts.hpp"
#include "xlsx/tests/reader_test_support.hpp"
#include "xlsx/writer.hpp"

namespace quorvel::xlsx::testing {
namespace reader_kept_charts_test {

// ---- Chart parts as other programs write them ----

std::string axes(std::uint32_t cat, std::uint32_t val) {
  return "<c:axId val=\"" + std::to_string(cat) + "\"/><c:axId val=\"" + std::to_string(val) + "\"/>";
}

// A series over column `col` (B, C, ...) of rows 2 to 5, named by row 1, categories in column A;
// `inner` stands where a series holds its labels.
std::string ser(int i, char col, const std::string& inner = "", bool xy = false) {
  const std::string c(1, col);
  const std::string n = std::to_string(i);
  std::string out = "<c:ser><c:idx val=\"" + n + "\"/><c:order val=\"" + n + "\"/><c:tx><c:strRef><c:f>Sheet1!$" + c +
                    "$1</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>" + c +
                    "</c:v></c:pt></c:strCache></c:strRef></c:tx>" + inner;
  out += xy ? "<c:xVal><c:numRef><c:f>Sheet1!$A$2:$A$5</c:f></c:numRef></c:xVal><c:yVal><c:numRef><c:f>Sheet1!$" + c +
                  "$2:$" + c + "$5</c:f></c:numRef></c:yVal><c:smooth val=\"0\"/>"
            : "<c:cat><c:strRef><c:f>Sheet1!$A$2:$A$5</c:f></c:strRef></c:cat><c:val><c:numRef><c:f>Sheet1!$" + c +
                  "$2:$" + c + "$5</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"4\"/>"
                  "<c:pt idx=\"0\"><c:v>1</c:v></c:pt></c:numCache></c:numRef></c:val>";
  return out + "</c:ser>";
}

std::string bar(const std::string& dir, const std::string& grouping, const std::string& series, std::uint32_t a = 1,
                std::uint32_t b = 2, const std::string& element = "barChart") {
  return "<c:" + element + "><c:barDir val=\"" + dir + "\"/><c:grouping val=\"" + grouping +
         "\"/><c:varyColors val=\"0\"/>" + series + "<c:gapWidth val=\"150\"/>" +
         (grouping == "clustered" ? "" : "<c:overlap val=\"100\"/>") + axes(a, b) + "</c:" + element + ">";
}
std::string line(const std::string& grouping, const std::string& series, std::uint32_t a = 1, std::uint32_t b = 2) {
  return "<c:lineChart><c:grouping val=\"" + grouping + "\"/><c:varyColors val=\"0\"/>" + series +
         "<c:marker val=\"1\"/>" + axes(a, b) + "</c:lineChart>";
}
std::string area(const std::string& grouping, const std::string& series, std::uint32_t a = 1, std::uint32_t b = 2) {
  return "<c:areaChart><c:grouping val=\"" + grouping + "\"/><c:varyColors val=\"0\"/>" + series + axes(a, b) +
         "</c:areaChart>";
}
std::string pie(const std::string& series, bool three_d = false) {
  if (three_d) return "<c:pie3DChart><c:varyColors val=\"1\"/>" + series + "</c:pie3DChart>";
  return "<c:pieChart><c:varyColors val=\"1\"/>" + series + "<c:firstSliceAng val=\"0\"/></c:pieChart>";
}
std::string doughnut(const std::string& series) {
  return "<c:doughnutChart><c:varyColors val=\"1\"/>" + series +
         "<c:firstSliceAng val=\"0\"/><c:holeSize val=\"50\"/></c:doughnutChart>";
}
std::string scatter(const std::string& series) {
  return "<c:scatterChart><c:scatterStyle val=\"lineMarker\"/><c:varyColors val=\"0\"/>" + series + axes(1, 2) +
         "</c:scatterChart>";
}
std::string stock(const std::string& series, std::uint32_t a, std::uint32_t b) {
  return "<c:stockChart>" + series + "<c:hiLowLines/>" + axes(a, b) + "</c:stockChart>";
}

std::string axis(bool category, std::uint32_t id, std::uint32_t cross, char pos, bool deleted = false) {
  const std::string element = category ? "c:catAx" : "c:valAx";
  return "<" + element + "><c:axId val=\"" + std::to_string(id) +
         "\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"" + (deleted ? "1" : "0") +
         "\"/><c:axPos val=\"" + std::string(1, pos) + "\"/>" + (category ? "" : "<c:majorGridlines/>") +
         "<c:crossAx val=\"" + std::to_string(cross) + "\"/>" + (id > 2 && !category ? "<c:crosses val=\"max\"/>" : "") +
         "</" + element + ">";
}
std::string primary_axes(char cat_pos = 'b', char val_pos = 'l') {
  return axis(true, 1, 2, cat_pos) + axis(false, 2, 1, val_pos);
}
std::string secondary_axes() { return axis(true, 3, 4, 'b', true) + axis(false, 4, 3, 'r'); }

constexpr std::string_view TEXT_TITLE =
    "<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>Sales</a:t></a:r></a:p></c:rich></c:tx>"
    "<c:overlay val=\"0\"/></c:title>";
constexpr std::string_view AUTOMATIC_TITLE = "<c:title><c:overlay val=\"0\"/></c:title>";
constexpr std::string_view VIEW_3D =
    "<c:view3D><c:rotX val=\"15\"/><c:rotY val=\"20\"/><c:rAngAx val=\"1\"/></c:view3D>";

std::string chart_part(const std::string& plot, std::string_view title = TEXT_TITLE, std::string_view view = "",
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
std::string label_from_cell(const std::string& cell) {
  return "<c:dLbls><c:dLbl><c:idx val=\"0\"/><c:tx><c:strRef><c:f>" + cell +
         "</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>note</c:v></c:pt></c:strCache></c:strRef>"
         "</c:tx><c:showLegendKey val=\"0\"/><c:showVal val=\"1\"/><c:showCatName val=\"0\"/><c:showSerName val=\"0\"/>"
         "<c:showPercent val=\"0\"/><c:showBubbleSize val=\"0\"/></c:dLbl><c:showLegendKey val=\"0\"/>"
         "<c:showVal val=\"0\"/><c:showCatName val=\"0\"/><c:showSerName val=\"0\"/><c:showPercent val=\"0\"/>"
         "<c:showBubbleSize val=\"0\"/></c:dLbls>";
}

// A package of one sheet with data in A1:E5 and the chart part in a drawing over it.
std::string package_with_chart(const std::string& part, const std::string& chart_rels = "") {
  std::string rows;
  for (int r = 1; r <= 5; ++r) {
    rows += "<row r=\"" + std::to_string(r) + "\">";
    for (const char c : std::string("ABCDE")) {
      const std::string ref = std::string(1, c) + std::to_string(r);
      rows += r == 1 || c == 'A' ? "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + ref + "</t></is></c>"
                                 : "<c r=\"" + ref + "\"><v>" + std::to_string(r * (c - 'A')) + "</v></c>";
    }
    rows += "</row>";
  }
  PackageSpec def = one_sheet(worksheet(rows, "<drawing r:id=\"rD\"/>"));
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

// ---- What a chart part shows ----

// A chart part reduced to what a reader of it sees first: its plot groups with their bar direction
// and grouping, the number of series, every reference in document order, and whether it has a title.
struct ChartShape {
  std::vector<std::string> groups;
  std::size_t series = 0;
  std::vector<std::string> references;
  bool title = false;
  bool title_deleted = false;
  friend bool operator==(const ChartShape&, const ChartShape&) = default;
};

void PrintTo(const ChartShape& s, std::ostream* os) {
  *os << "{groups:";
  for (const auto& g : s.groups) *os << ' ' << g;
  *os << "; series " << s.series << "; refs:";
  for (const auto& r : s.references) *os << ' ' << r;
  *os << "; title " << s.title << "; deleted " << s.title_deleted << '}';
}

void collect_references(const XmlElement& element, std::vector<std::string>& out) {
  if (element.name == "f") out.push_back(element.text);
  for (const XmlElement& c : element.children) collect_references(c, out);
}

ChartShape shape_of(const std::string& part) {
  ChartShape shape;
  auto root = parse_xml_tree(part);
  EXPECT_TRUE(root.ok()) << part;
  if (!root) return shape;
  const XmlElement* chart = xml_child(*root, "chart");
  if (chart == nullptr) return shape;
  shape.title = xml_child(*chart, "title") != nullptr;
  if (const XmlElement* deleted = xml_child(*chart, "autoTitleDeleted")) {
    shape.title_deleted = xml_attr_bool(*deleted, "val") != std::optional<bool>(false);
  }
  collect_references(*chart, shape.references);
  const XmlElement* plot = xml_child(*chart, "plotArea");
  if (plot == nullptr) return shape;
  for (const XmlElement& group : plot->children) {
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

std::string saved_chart_part(const model::Workbook& workbook) {
  auto saved = write_xlsx(workbook, XlsxKind::Xlsx);
  EXPECT_TRUE(saved.ok());
  if (!saved) return {};
  auto package = open_package(std::string_view(*saved));
  EXPECT_TRUE(package.ok());
  if (!package) return {};
  auto part = read_part(*package, "xl/charts/chart1.xml");
  EXPECT_TRUE(part.ok() && *part);
  return part.ok() && *part ? std::string(**part) : std::string();
}

// ---- Tests ----

struct KeptCase {
  std::string what;
  std::string part;
  std::vector<std::string> losses;  // empty: the record holds the part
};

std::vector<KeptCase> kept_cases() {
  const std::string two = ser(0, 'B') + ser(1, 'C');
  return {
      {"a doughnut with a pie", chart_part(doughnut(ser(0, 'B')) + pie(ser(1, 'C'))),
       {"the chart types of its plot groups"}},
      {"volume and stock", chart_part(bar("col", "clustered", ser(0, 'B')) +
                                          stock(ser(1, 'C') + ser(2, 'D') + ser(3, 'E'), 3, 4) + primary_axes() +
                                          secondary_axes()),
       {"the chart types of its plot groups"}},
      {"columns with a scatter", chart_part(bar("col", "clustered", ser(0, 'B')) + scatter(ser(1, 'C', "", true)) +
                                            primary_axes()),
       {"the chart types of its plot groups"}},
      {"areas on a secondary axis", chart_part(area("standard", ser(0, 'B')) + area("stacked", ser(1, 'C'), 3, 4) +
                                               primary_axes() + secondary_axes()),
       {"the chart types of its plot groups"}},
      {"columns and lines on two secondary axes",
       chart_part(bar("col", "clustered", ser(0, 'B')) + bar("col", "clustered", ser(1, 'C'), 3, 4) +
                  line("standard", ser(2, 'D'), 5, 6) + primary_axes() + secondary_axes() +
                  axis(true, 5, 6, 'b', true) + axis(false, 6, 5, 'r')),
       {"the plot groups on its secondary axis"}},
      {"horizontal bars with a line", chart_part(bar("bar", "clustered", ser(0, 'B')) + line("standard", ser(1, 'C')) +
                                                 primary_axes('l', 'b')),
       {"the horizontal bars"}},
      {"stacked columns with a line", chart_part(bar("col", "stacked", two) + line("standard", ser(2, 'D')) +
                                                 primary_axes()),
       {"the stacking of its plot groups"}},
      {"a label from a cell", chart_part(bar("col", "clustered", ser(0, 'B', label_from_cell("Sheet1!$D$1"))) +
                                         primary_axes()),
       {"the data labels taken from cells"}},
      {"3-D columns", chart_part(bar("col", "clustered", two, 1, 2, "bar3DChart") + primary_axes(), TEXT_TITLE, VIEW_3D),
       {"the 3-D view"}},
      // What the record holds.
      {"columns with a line", chart_part(bar("col", "clustered", two) + line("standard", ser(2, 'D')) + primary_axes()),
       {}},
      {"columns with a line on a secondary axis",
       chart_part(bar("col", "clustered", two) + line("standard", ser(2, 'D'), 3, 4) + primary_axes() + secondary_axes()),
       {}},
      {"an automatic title", chart_part(bar("col", "clustered", two) + primary_axes(), AUTOMATIC_TITLE), {}},
      {"a 100% stacked area", chart_part(area("percentStacked", two) + primary_axes()), {}},
      {"a 100% stacked line", chart_part(line("percentStacked", two) + primary_axes()), {}},
      {"a 3-D pie", chart_part(pie(ser(0, 'B'), true), TEXT_TITLE, VIEW_3D), {}},
  };
}

TEST(ReaderKeptCharts, APlainOpenAndSaveWritesTheChartThatWasOpened) {
  for (const KeptCase& c : kept_cases()) {
    SCOPED_TRACE(c.what);
    const XlsxReadOutput out = read_ok(package_with_chart(c.part));
    ASSERT_EQ(out.workbook.sheets[0]->charts.size(), 1u);
    const model::Chart& chart = out.workbook.sheets[0]->charts[0];
    if (c.losses.empty()) {
      EXPECT_EQ(chart.kept, nullptr);
    } else {
      ASSERT_NE(chart.kept, nullptr);
      EXPECT_EQ(chart.kept->losses, c.losses);
    }
    EXPECT_EQ(shape_of(saved_chart_part(out.workbook)), shape_of(c.part));
  }
}

TEST(ReaderKeptCharts, WhatTheRecordHoldsOfThem) {
  const auto read = [](const std::string& part) {
    const XlsxReadOutput out = read_ok(package_with_chart(part));
    return out.workbook.sheets[0]->charts.empty() ? model::Chart{} : out.workbook.sheets[0]->charts[0];
  };
  const model::Chart automatic = read(chart_part(bar("col", "clustered", ser(0, 'B')) + primary_axes(), AUTOMATIC_TITLE));
  EXPECT_TRUE(automatic.auto_title);
  EXPECT_FALSE(automatic.title);
  // A title with its own text, or none at all, is no automatic title.
  EXPECT_FALSE(read(chart_part(bar("col", "clustered", ser(0, 'B')) + primary_axes())).auto_title);
  EXPECT_FALSE(read(chart_part(bar("col", "clustered", ser(0, 'B')) + primary_axes(), "")).auto_title);
  const model::Chart shares = read(chart_part(area("percentStacked", ser(0, 'B')) + primary_axes()));
  EXPECT_EQ(shares.kind, model::ChartKind::AreaStacked);
  EXPECT_TRUE(shares.percent_stacked);
  EXPECT_FALSE(read(chart_part(area("stacked", ser(0, 'B')) + primary_axes())).percent_stacked);
  const model::Chart pie3d = read(chart_part(pie(ser(0, 'B'), true), TEXT_TITLE, VIEW_3D));
  EXPECT_EQ(pie3d.kind, model::ChartKind::Pie);
  EXPECT_TRUE(pie3d.three_d);
  // The kept part's references are listed in document order: name, categories, values, the label.
  const model::Chart labelled =
      read(chart_part(bar("col", "clustered", ser(0, 'B', label_from_cell("'My &amp; Co'!$D$1"))) + primary_axes()));
  EXPECT_EQ(labelled.kept_references,
            (std::vector<std::string>{"Sheet1!$B$1", "'My & Co'!$D$1", "Sheet1!$A$2:$A$5", "Sheet1!$B$2:$B$5"}));
}

TEST(ReaderKeptCharts, KeptPartsAndTheirNeighbours) {
  const std::string doughnut_pie = doughnut(ser(0, 'B')) + pie(ser(1, 'C'));
  // The embedded workbook and drawn shapes are not written with the part: their elements go.
  const std::string with_neighbours =
      chart_part(doughnut_pie, TEXT_TITLE, "", "<c:externalData r:id=\"rId1\"><c:autoUpdate val=\"0\"/></c:externalData>"
                                               "<c:userShapes r:id=\"rId2\"/>");
  XlsxReadOutput out = read_ok(package_with_chart(with_neighbours));
  ASSERT_EQ(out.workbook.sheets[0]->charts.size(), 1u);
  ASSERT_NE(out.workbook.sheets[0]->charts[0].kept, nullptr);
  const std::string saved = saved_chart_part(out.workbook);
  EXPECT_EQ(saved.find("externalData"), std::string::npos);
  EXPECT_EQ(saved.find("userShapes"), std::string::npos);
  EXPECT_EQ(shape_of(saved), shape_of(with_neighbours));
  // A picture fill names its image by id: such a part is not kept, and the record is written.
  const std::string picture_fill = chart_part(
      doughnut(ser(0, 'B', "<c:spPr><a:blipFill><a:blip r:embed=\"rId3\"/></a:blipFill></c:spPr>")) + pie(ser(1, 'C')));
  out = read_ok(package_with_chart(picture_fill));
  ASSERT_EQ(out.workbook.sheets[0]->charts.size(), 1u);
  EXPECT_EQ(out.workbook.sheets[0]->charts[0].kept, nullptr);
  EXPECT_EQ(saved_chart_part(out.workbook).find("r:embed"), std::string::npos);
}

TEST(ReaderKeptCharts, MovedReferencesAreWrittenEscaped) {
  const XlsxReadOutput out = read_ok(package_with_chart(chart_part(doughnut(ser(0, 'B')) + pie(ser(1, 'C')))));
  model::Workbook wb = out.workbook;
  model::Chart& chart = model::sheet_mut(wb, 0)->charts.mut(0);
  ASSERT_NE(chart.kept, nullptr);
  ASSERT_EQ(chart.kept_references.size(), 6u);
  chart.kept_references[2] = "'A&B'!$B$3:$B$6";
  const std::string saved = saved_chart_part(wb);
  EXPECT_NE(saved.find("<c:f>'A&amp;B'!$B$3:$B$6</c:f>"), std::string::npos);
  // The caches and everything else stay as read.
  EXPECT_NE(saved.find("<c:numCache><c:formatCode>General</c:formatCode>"), std::string::npos);
  EXPECT_EQ(shape_of(saved).references[1], "Sheet1!$A$2:$A$5");
}

}  // namespace reader_kept_charts_test
}  // namespace quorvel::xlsx::testing
