// Chart parts read into the model: plot group kinds, combination charts and their secondary
// series, series data, titles, legend, style and trendlines, extended chart parts, and charts that
// go through a save and a read unchanged.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "model/chart.hpp"
#include "xlsx/chart_parts.hpp"
#include "xlsx/tests/reader_test_support.hpp"
#include "xlsx/writer.hpp"

namespace quorvel::xlsx::testing {
namespace reader_charts_test {

using model::ChartKind;

// Parses a literal of these tests. It returns a value and so cannot use a fatal assertion; bad XML
// is reported with its text, and the caller goes on with an empty element.
XmlElement tree(const std::string& xml) {
  auto root = parse_xml_tree(xml);
  EXPECT_TRUE(root.ok()) << xml;
  return root.ok() ? std::move(*root) : XmlElement{};
}

// A chart part around a plot area's content.
std::optional<model::Chart> chart_part(const std::string& plot, const std::string& before_plot = "",
                                       const std::string& root_extra = "", const std::string& after_plot = "") {
  // The extra arguments are placed around the plot area: root_extra before c:chart for the style
  // and the pivot source, before_plot for the title, after_plot for the legend and plotVisOnly.
  return read_chart(tree("<c:chartSpace xmlns:c=\"c\" xmlns:a=\"a\">" + root_extra + "<c:chart>" + before_plot +
                         "<c:plotArea>" + plot + "</c:plotArea>" + after_plot + "</c:chart></c:chartSpace>"));
}

// A series with a value reference and whatever inner adds before it. The default order of -1
// writes no c:order.
std::string ser(const std::string& inner = "", int order = -1) {
  std::string out = "<c:ser>";
  if (order >= 0) out += "<c:order val=\"" + std::to_string(order) + "\"/>";
  return out + inner + "<c:val><c:numRef><c:f>Sheet1!$B$1</c:f></c:numRef></c:val></c:ser>";
}

TEST(ReaderCharts, PlotGroupKinds) {
  struct Case {
    std::string group;
    std::optional<ChartKind> kind;
  };
  const std::string no_marker = "<c:marker><c:symbol val=\"none\"/></c:marker>";
  const std::string hidden = "<c:spPr><a:ln><a:noFill/></a:ln></c:spPr>";
  // Some defaults matter here: bars without barDir are columns, a line chart without marker
  // settings has markers, and 3-D groups read as their flat kind. A line chart loses its markers
  // when each series says none or the group's flag is 0; one series without that setting keeps
  // them. Scatter lines work alike: both series hide them for Scatter, and one visible line makes
  // ScatterLines. An empty kind means the group is not read.
  const std::vector<Case> cases = {
      {"<c:barChart><c:barDir val=\"bar\"/><c:grouping val=\"percentStacked\"/></c:barChart>", ChartKind::BarStacked100},
      {"<c:bar3DChart><c:grouping val=\"stacked\"/></c:bar3DChart>", ChartKind::ColumnStacked},
      {"<c:barChart/>", ChartKind::ColumnClustered},
      {"<c:lineChart/>", ChartKind::LineMarkers},
      {"<c:lineChart><c:grouping val=\"percentStacked\"/></c:lineChart>", ChartKind::LineStacked},
      {"<c:lineChart>" + ser(no_marker) + ser(no_marker) + "</c:lineChart>", ChartKind::Line},
      {"<c:lineChart>" + ser(no_marker) + ser() + "<c:marker val=\"1\"/></c:lineChart>", ChartKind::LineMarkers},
      {"<c:lineChart>" + ser() + "<c:marker val=\"0\"/></c:lineChart>", ChartKind::Line},
      {"<c:area3DChart><c:grouping val=\"stacked\"/></c:area3DChart>", ChartKind::AreaStacked},
      {"<c:ofPieChart/>", ChartKind::Pie},
      {"<c:doughnutChart/>", ChartKind::Doughnut},
      {"<c:radarChart/>", ChartKind::Radar},
      {"<c:bubbleChart/>", ChartKind::Bubble},
      {"<c:stockChart/>", ChartKind::Stock},
      {"<c:scatterChart><c:scatterStyle val=\"marker\"/></c:scatterChart>", ChartKind::Scatter},
      {"<c:scatterChart><c:scatterStyle val=\"lineMarker\"/>" + ser(hidden) + ser(hidden) + "</c:scatterChart>",
       ChartKind::Scatter},
      {"<c:scatterChart><c:scatterStyle val=\"lineMarker\"/>" + ser(hidden) + ser() + "</c:scatterChart>",
       ChartKind::ScatterLines},
      {"<c:scatterChart/>", ChartKind::ScatterLines},
      {"<c:surfaceChart/>", std::nullopt},
      {"<c:valAx/>", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plot_group_kind(tree(c.group)), c.kind) << c.group;
  }
  // A part whose only chart is a surface chart yields nothing.
  EXPECT_FALSE(chart_part("<c:layout/><c:surfaceChart/><c:catAx/>"));
  // A chart without a plot area gives nothing either, instead of an empty chart.
  EXPECT_FALSE(read_chart(tree("<c:chartSpace><c:chart/></c:chartSpace>")));
}

TEST(ReaderCharts, CombinationCharts) {
  // Axis ids decide what is secondary: a group with the ids of the first group shares its axes,
  // while a group with other ids, as in ids34, has its own and its series are marked.
  const std::string ids12 = "<c:axId val=\"1\"/><c:axId val=\"2\"/>";
  const std::string ids34 = "<c:axId val=\"3\"/><c:axId val=\"4\"/>";
  const std::string no_marker = "<c:marker><c:symbol val=\"none\"/></c:marker>";
  auto chart = chart_part("<c:barChart>" + ser() + ids12 + "</c:barChart><c:lineChart>" + ser(no_marker) + ids12 +
                          "</c:lineChart>");
  ASSERT_TRUE(chart);
  // Two groups of different kinds make the chart a Combo, and each series takes the kind of the
  // group that holds it.
  EXPECT_EQ(chart->kind, ChartKind::Combo);
  ASSERT_EQ(chart->series.size(), 2u);
  EXPECT_EQ(chart->series[0].kind, ChartKind::ColumnClustered);
  EXPECT_EQ(chart->series[1].kind, ChartKind::Line);
  EXPECT_FALSE(chart->series[0].secondary || chart->series[1].secondary);
  chart = chart_part("<c:barChart>" + ser() + ids12 + "</c:barChart><c:lineChart>" + ser(no_marker) + ids34 +
                     "</c:lineChart>");
  ASSERT_TRUE(chart);
  EXPECT_TRUE(chart->series[1].secondary);
  // Series follow their c:order, whichever group holds them: a line group written after the bars
  // comes back first.
  chart = chart_part("<c:barChart>" + ser("", 1) + ser("", 2) + ids12 + "</c:barChart><c:lineChart>" +
                     ser(no_marker, 0) + ids12 + "</c:lineChart>");
  ASSERT_TRUE(chart);
  ASSERT_EQ(chart->series.size(), 3u);
  // Order 0 is in the line group, which is written second, so sorting by c:order puts it in front
  // of the bars with 1 and 2.
  EXPECT_EQ(chart->series[0].kind, ChartKind::Line);
  EXPECT_EQ(chart->series[1].kind, ChartKind::ColumnClustered);
  // A single group's series have no kind of their own.
  chart = chart_part("<c:barChart>" + ser() + "</c:barChart>");
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->kind, ChartKind::ColumnClustered);
  // An empty kind means that the chart's own kind applies, so code that asks for a series' kind
  // has to look at both.
  EXPECT_FALSE(chart->series[0].kind);
}

TEST(ReaderCharts, SeriesAndChartFields) {
  // c:f texts are trimmed and lose their equals sign, while c:v texts keep their blanks, hence
  // Sheet1!$A$1 for the first name and " plain " for the second. A flag element without val, such
  // as c:smooth, counts as on.
  const std::string series =
      "<c:ser><c:tx><c:strRef><c:f> =Sheet1!$A$1 </c:f></c:strRef></c:tx>"
      "<c:spPr><a:ln><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:ln></c:spPr>"
      "<c:cat><c:strLit><c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>say \"hi\"</c:v></c:pt><c:pt idx=\"2\"><c:v> b"
      "</c:v></c:pt><c:pt idx=\"3\"/></c:strLit></c:cat>"
      "<c:val><c:numLit><c:pt idx=\"0\"><c:v> 1.5 </c:v></c:pt><c:pt idx=\"1\"><c:v>2</c:v></c:pt></c:numLit></c:val>"
      "<c:smooth/><c:trendline/><c:trendline><c:trendlineType val=\"polynomial\"/></c:trendline>"
      "<c:dLbls><c:showVal/></c:dLbls></c:ser>"
      "<c:ser><c:tx><c:v> plain </c:v></c:tx><c:yVal><c:numLit/></c:yVal><c:smooth val=\"false\"/></c:ser>";
  auto chart = chart_part("<c:lineChart>" + series + "</c:lineChart><c:catAx><c:majorGridlines/></c:catAx><c:valAx/>",
                          "<c:title><c:tx><c:rich><a:p><a:r><a:t>A</a:t></a:r><a:r><a:t>B</a:t></a:r></a:p><a:p/>"
                          "</c:rich></c:tx></c:title>",
                          "<c:style val=\"+7\"/><c:pivotSource><c:name> P </c:name></c:pivotSource>",
                          "<c:legend><c:legendPos val=\"tr\"/></c:legend>");
  ASSERT_TRUE(chart);
  ASSERT_EQ(chart->series.size(), 2u);
  const model::Series& s = chart->series[0];
  EXPECT_EQ(s.name, "Sheet1!$A$1");
  EXPECT_EQ(s.color, model::Color::from_rgb(0x00FF00));
  // Literal points become an array constant in formula syntax, with quotes doubled. Points 0 and 2
  // end up side by side: the gap at 1 is closed, and point 3, which has no text, is left out.
  EXPECT_EQ(s.categories, "{\"say \"\"hi\"\"\",\" b\"}");
  EXPECT_EQ(s.values, "{1.5,2}");
  EXPECT_TRUE(s.smooth);
  // The empty trendline gives the default one. The second has the type polynomial, which is
  // unknown (the file's word is poly), and is dropped.
  ASSERT_EQ(s.trendlines.size(), 1u);
  EXPECT_EQ(s.trendlines[0], model::Trendline{});
  EXPECT_EQ(chart->series[1].name, " plain ");
  EXPECT_EQ(chart->series[1].values, "{}");
  EXPECT_FALSE(chart->series[1].smooth);
  // Data labels belong to the whole chart in the model, so showVal in one series is enough to turn
  // them on.
  EXPECT_TRUE(chart->data_labels);
  // Runs are joined as they are and paragraphs with a line break. The second paragraph is empty,
  // which leaves the break at the end.
  EXPECT_EQ(chart->title, "AB\n");
  EXPECT_EQ(chart->style, 7u);
  EXPECT_EQ(chart->pivot, "P");
  EXPECT_EQ(chart->legend, model::LegendPosition::Right);
  EXPECT_FALSE(chart->gridlines);  // on the category axis only

  struct Style {
    std::string root;
    std::uint32_t style;
  };
  // A part that gives no style, or an unreadable one, reads as 2. Blanks make the number
  // unreadable: " 7" falls back to 2, while +7 above is read as 7.
  for (const Style& c : {Style{"", 2}, Style{"<c:style val=\" 7\"/>", 2}, Style{"<c:style/>", 2},
                         Style{"<c:style val=\"48\"/>", 48}}) {
    EXPECT_EQ(chart_part("<c:barChart/>", "", c.root)->style, c.style) << c.root;
  }
  struct Legend {
    std::string element;
    model::LegendPosition position;
  };
  // No legend element means no legend. With the element, an absent or unknown position gives
  // Right, and so does tr above.
  for (const Legend& c : {Legend{"", model::LegendPosition::None}, Legend{"<c:legend/>", model::LegendPosition::Right},
                          Legend{"<c:legend><c:legendPos val=\"b\"/></c:legend>", model::LegendPosition::Bottom},
                          Legend{"<c:legend><c:legendPos val=\"t\"/></c:legend>", model::LegendPosition::Top},
                          Legend{"<c:legend><c:legendPos val=\"l\"/></c:legend>", model::LegendPosition::Left},
                          Legend{"<c:legend><c:legendPos val=\"x\"/></c:legend>", model::LegendPosition::Right}}) {
    EXPECT_EQ(chart_part("<c:barChart/>", "", "", c.element)->legend, c.position) << c.element;
  }
  // A title without tx is none; a scatter chart takes its axis titles by position.
  chart = chart_part("<c:scatterChart/><c:valAx><c:axPos val=\"l\"/><c:title><c:tx><c:strRef><c:f>Y</c:f></c:strRef>"
                     "</c:tx></c:title></c:valAx><c:valAx><c:axPos val=\"b\"/><c:majorGridlines/><c:title><c:tx>"
                     "<c:strRef><c:f>=X</c:f><c:strCache><c:pt><c:v> x </c:v></c:pt></c:strCache></c:strRef></c:tx>"
                     "</c:title></c:valAx>",
                     "<c:title/>");
  ASSERT_TRUE(chart);
  EXPECT_FALSE(chart->title);
  // The axis at the bottom is x and the one on the left is y, even though the left one comes first
  // in the part. Cached text wins over the formula and keeps its blanks; the y title has no cache,
  // so its formula stands in as the text.
  EXPECT_EQ(chart->x_title, " x ");
  EXPECT_EQ(chart->y_title, "Y");
  // Both axes of a scatter chart are value axes, so gridlines on the bottom one count, unlike
  // those of the category axis above.
  EXPECT_TRUE(chart->gridlines);
}

TEST(ReaderCharts, Trendlines) {
  struct Case {
    std::string inner;
    std::optional<model::Trendline> expected;
  };
  // Starts from a default trendline and changes the named fields. As whole trendlines are
  // compared, each case also shows that the other fields keep their defaults.
  const auto with = [](auto change) {
    model::Trendline t;
    change(t);
    return std::optional<model::Trendline>(t);
  };
  // Numbers out of range do not all end the same way. A polynomial order of 9 is cut to 6, but 300
  // falls back to 2. A moving average period of 0 or -5 falls back to 2 as well, and the blanks
  // around +5 are accepted. An unknown type drops the trendline altogether.
  const std::vector<Case> cases = {
      {"<c:trendlineType val=\"poly\"/><c:order val=\"9\"/>", with([](auto& t) { t.kind = model::TrendPolynomial{6}; })},
      {"<c:trendlineType val=\"poly\"/><c:order val=\"300\"/>",
       with([](auto& t) { t.kind = model::TrendPolynomial{2}; })},
      {"<c:trendlineType val=\"movingAvg\"/><c:period val=\"0\"/>",
       with([](auto& t) { t.kind = model::TrendMovingAverage{2}; })},
      {"<c:trendlineType val=\"movingAvg\"/><c:period val=\"-5\"/>",
       with([](auto& t) { t.kind = model::TrendMovingAverage{2}; })},
      {"<c:trendlineType val=\"movingAvg\"/><c:period val=\" +5 \"/>",
       with([](auto& t) { t.kind = model::TrendMovingAverage{5}; })},
      {"<c:trendlineType val=\"polynomial\"/>", std::nullopt},
      {"<c:forward val=\"-3\"/><c:backward val=\"1.5\"/><c:intercept val=\"-2.5\"/>", with([](auto& t) {
         // The forward value of -3 is left out, while the intercept of -2.5 is kept: an axis can
         // be crossed below zero, but a forecast has no negative length.
         t.backward = 1.5;
         t.intercept = -2.5;
       })},
      {"<c:dispEq/><c:dispRSqr val=\"off\"/>", with([](auto& t) { t.display_equation = true; })},
      {"<c:name></c:name><c:spPr><a:ln w=\"12700\"><a:prstDash val=\"SysDash\"/></a:ln></c:spPr>", with([](auto& t) {
         // An empty c:name gives an empty string, which differs from having no name at all.
         t.name = "";
         // Line widths are in EMU, 12,700 to the point. The dash name is matched by case, so
         // SysDash is unknown and the dash stays at its default.
         t.width = 1.0f;
       })},
      {"<c:spPr><a:ln w=\"-1\"><a:solidFill><a:schemeClr val=\"accent2\"/></a:solidFill><a:prstDash val=\"lgDashDot\"/>"
       "</a:ln></c:spPr><c:trendlineType val=\"log\"/>",
       with([](auto& t) {
         t.kind = model::TrendLogarithmic{};
         // The accents follow one another in the theme: accent2 is colour 5, and accent3 in the
         // extended parts below is 6. The line width of -1 is ignored.
         t.color = model::Color::from_theme(5, 0);
         t.dash = model::LineDash::LgDashDot;
       })},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_trendline(tree("<c:trendline>" + c.inner + "</c:trendline>")), c.expected) << c.inner;
  }
  EXPECT_EQ(read_trendline(tree("<c:trendline/>")), model::Trendline{});
}

// The arguments go, in turn, into the plot area region, the chart data, the front of the chart
// (title and legend) and the end of the plot area (axes).
std::string chartex_part(const std::string& series, const std::string& data = "", const std::string& chart_extra = "",
                         const std::string& plot_extra = "") {
  return "<cx:chartSpace><cx:chartData>" + data + "</cx:chartData><cx:chart>" + chart_extra +
         "<cx:plotArea><cx:plotAreaRegion>" + series + "</cx:plotAreaRegion>" + plot_extra +
         "</cx:plotArea></cx:chart></cx:chartSpace>";
}

TEST(ReaderCharts, ExtendedChartParts) {
  // Series point here by number: cx:dataId 0 finds the block with id 0, whose cat and val
  // dimensions become the categories and values. The formula is trimmed and loses its equals sign,
  // as in the classic parts.
  const std::string data =
      "<cx:data id=\"0\"><cx:strDim type=\"cat\"><cx:f>_xlchart.v1.0</cx:f></cx:strDim>"
      "<cx:numDim type=\"val\"><cx:f> =_xlchart.v1.1</cx:f></cx:numDim></cx:data>";
  const std::string accent3 = "<cx:spPr><a:solidFill><a:schemeClr val=\"accent3\"/></a:solidFill></cx:spPr>";
  auto chart = read_chartex(tree(chartex_part(
      "<cx:series layoutId=\"clusteredColumn\">" + accent3 + "<cx:dataId val=\"0\"/></cx:series>"
      "<cx:series layoutId=\"paretoLine\"/>"
      "<cx:series layoutId=\"funnel\"><cx:tx><cx:txData><cx:v> n </cx:v></cx:txData></cx:tx>" + accent3 +
          "<cx:dataLabels><cx:visibility value=\"1\"/></cx:dataLabels><cx:dataId val=\"9\"/></cx:series>"
      "<cx:series layoutId=\"sunburst\">" + accent3 + "</cx:series>",
      data,
      "<cx:title><cx:tx><cx:rich><a:p><a:r><a:t>T1</a:t></a:r></a:p><a:p><a:r><a:t>T2</a:t></a:r></a:p></cx:rich>"
      "</cx:tx></cx:title><cx:legend/>",
      "<cx:axis id=\"1\"><cx:title><cx:tx><cx:txData><cx:f>=Sheet1!$A$1</cx:f></cx:txData></cx:tx></cx:title>"
      "<cx:majorGridlines/></cx:axis>")));
  ASSERT_TRUE(chart);
  // The layout of the first series decides the chart's kind: clusteredColumn reads as Histogram,
  // although a funnel and a sunburst follow.
  EXPECT_EQ(chart->kind, ChartKind::Histogram);
  // Four series in the part but three in the model: the paretoLine series is passed over.
  ASSERT_EQ(chart->series.size(), 3u);
  EXPECT_EQ(chart->series[0].categories, "_xlchart.v1.0");
  EXPECT_EQ(chart->series[0].values, "_xlchart.v1.1");
  // accent3 at position 0 is a colour of its own, at position 2 the automatic one.
  EXPECT_EQ(chart->series[0].color, model::Color::from_theme(6, 0));
  // dataId 9 matches no data block. The series stays, with empty values, instead of being dropped.
  EXPECT_EQ(chart->series[1].values, "");
  EXPECT_EQ(chart->series[1].name, " n ");
  // Positions count the kept series. The sunburst is fourth in the part but third here, where
  // accent3 is the automatic colour, so none is stored.
  EXPECT_FALSE(chart->series[2].color);
  EXPECT_TRUE(chart->data_labels);
  EXPECT_TRUE(chart->gridlines);
  EXPECT_EQ(chart->title, "T1\nT2");
  EXPECT_EQ(chart->legend, model::LegendPosition::Right);
  EXPECT_FALSE(chart->x_title);
  // The one axis in the part, with id 1, gives the y title and leaves x empty.
  EXPECT_EQ(chart->y_title, "Sheet1!$A$1");
  EXPECT_EQ(chart->style, 2u);
  // A layout outside the table, a series without attributes, no series at all: nothing.
  EXPECT_FALSE(read_chartex(tree(chartex_part("<cx:series layoutId=\"regionMap\"/>"))));
  EXPECT_FALSE(read_chartex(tree(chartex_part("<cx:series/>"))));
  // A Pareto line on its own leaves no series, and so no chart.
  EXPECT_FALSE(read_chartex(tree(chartex_part("<cx:series layoutId=\"paretoLine\"/>"))));
  EXPECT_FALSE(read_chartex(tree("<cx:chartSpace><cx:chart><cx:plotArea/></cx:chart></cx:chartSpace>")));
  chart = read_chartex(tree(chartex_part("<cx:series layoutId=\"waterfall\"/>", "", "<cx:legend pos=\"b\"/>")));
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->legend, model::LegendPosition::Bottom);
  EXPECT_EQ(chart->legend, model::LegendPosition::Bottom);
  // Gridlines come from an axis that has them; this part has no axis, so they are off.
  EXPECT_FALSE(read_chartex(tree(chartex_part("<cx:series layoutId=\"treemap\"/>")))->gridlines);
}

model::Series series_of(std::string values, std::optional<std::string> categories = std::nullopt,
                        std::optional<std::string> name = std::nullopt) {
  model::Series s;
  s.values = std::move(values);
  s.categories = std::move(categories);
  s.name = std::move(name);
  return s;
}

// The chart parts of a saved package, by name.
std::map<std::string, std::string> chart_parts_of(const std::string& bytes) {
  std::map<std::string, std::string> out;
  auto package = open_package(std::string_view(bytes));
  EXPECT_TRUE(package.ok());
  // The failure is already reported above; the empty map lets the caller go on, as a function with
  // a result cannot use a fatal assertion.
  if (!package) return out;
  for (std::size_t i = 0; i < package->entry_count(); ++i) {
    const std::string& name = package->entry_name(i);
    // The prefix also takes in the relationships, style and colour parts of extended charts, which
    // the count of parts in the round trip relies on.
    if (name.rfind("xl/charts/", 0) != 0) continue;
    auto content = read_part(*package, name);
    // There are two layers: ok() is false when reading fails, and the inner optional can be empty
    // as well. In both cases the part is left out of the map.
    if (content.ok() && *content) out[name] = **content;
  }
  return out;
}

// Whether a chart leaves hidden rows and columns out: on unless the part's flag says "0" or "false".
TEST(ReaderCharts, PlotVisibleOnlyFlag) {
  const std::string bars = "<c:barChart>" + ser() + "</c:barChart>";
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {"<c:plotVisOnly val=\"1\"/>", true},
      {"<c:plotVisOnly/>", true},
      {"<c:plotVisOnly val=\"0\"/>", false},
      {"<c:plotVisOnly val=\"false\"/>", false},
  };
  for (const auto& [flag, on] : cases) {
    const std::optional<model::Chart> chart = chart_part(bars, "", "", flag);
    ASSERT_TRUE(chart) << flag;
    EXPECT_EQ(chart->plot_visible_only, on) << flag;
  }
}

// Builds charts of many kinds by hand, saves and reads them, and compares the fields. Then it
// saves what was read and compares the parts byte for byte. The first comparison finds what is
// lost on the way, the second finds XML that changes from one save to the next.
TEST(ReaderCharts, RoundTripThroughSave) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  model::Cell cell;
  cell.value = core::Value::number(3);
  model::store_set_cell(sheet.cells, 1, 1, cell);
  cell.value = core::text_value("Sales");
  model::store_set_cell(sheet.cells, 0, 1, cell);

  std::vector<model::Chart> charts;
  // The returned reference points into the vector and is good until the next add, whose push_back
  // may move the charts. Each chart is therefore finished before the next one is added; a change
  // made through an older reference could write to freed memory.
  const auto add = [&charts](ChartKind kind, std::vector<model::Series> series) -> model::Chart& {
    model::Chart c;
    c.kind = kind;
    c.series = std::move(series);
    c.anchor.width = 200;
    c.anchor.height = 100;
    // 2 is also what a part without a style reads as, so this field does not get in the way of the
    // comparison.
    c.style = 2;
    charts.push_back(c);
    return charts.back();
  };
  model::Chart& column = add(ChartKind::ColumnStacked, {series_of("Sheet1!$B$2:$B$9", "Sheet1!$A$2:$A$9", "Sheet1!$B$1"),
                                                       series_of("{1,2,3}", "{\"a\",\"b\"}", "Plain")});
  column.title = "Two\nlines";
  column.x_title = "X";
  column.y_title = "Y";
  column.legend = model::LegendPosition::Left;
  column.data_labels = true;
  column.series[0].color = model::Color::from_rgb(0x112233);
  model::Trendline t;
  t.kind = model::TrendPolynomial{3};
  t.name = "fit";
  t.forward = 1.5;
  t.intercept = 0.5;
  t.display_r_squared = true;
  t.color = model::Color::from_rgb(0xABCDEF);
  // 2.25 points are 28,575 EMU, a whole number, so the width comes back exactly. A width that is
  // no whole number of EMU would be rounded in the file.
  t.width = 2.25f;
  t.dash = model::LineDash::Dash;
  column.series[0].trendlines.push_back(t);
  model::Chart& every_cell = add(ChartKind::BarClustered, {series_of("Sheet1!$B$2")});
  every_cell.gridlines = false;
  every_cell.plot_visible_only = false;  // hidden rows and columns drawn too
  add(ChartKind::LineMarkers, {series_of("{1}")}).legend = model::LegendPosition::None;
  // Charts without a value axis read without gridlines.
  add(ChartKind::Pie, {series_of("{1,2}")}).gridlines = false;
  add(ChartKind::Scatter, {series_of("{1,2}", "{3,4}")}).series[0].smooth = true;
  add(ChartKind::ScatterLines, {series_of("{1,2}", "{3,4}")});
  add(ChartKind::Bubble, {series_of("{1,2}", "{3,4}")}).series[0].bubble_sizes = "{5,6}";
  add(ChartKind::Stock, {series_of("{1}"), series_of("{2}"), series_of("{3}")});
  add(ChartKind::Radar, {series_of("{1}")});
  add(ChartKind::AreaStacked, {series_of("{1}")});
  model::Chart& doughnut = add(ChartKind::Doughnut, {series_of("{1}")});
  doughnut.pivot = "PivotTable1";
  doughnut.gridlines = false;
  // A combination chart whose first series is a line keeps its kinds and order.
  model::Chart& combo = add(ChartKind::Combo, {series_of("{1}"), series_of("{2}"), series_of("{3}")});
  // The two lines are on different axes with a column between them, so they cannot share one plot
  // group. c:order has to bring the series back in this order.
  combo.series[0].kind = ChartKind::Line;
  combo.series[1].kind = ChartKind::ColumnClustered;
  combo.series[2].kind = ChartKind::Line;
  combo.series[2].secondary = true;
  model::Chart& histogram = add(ChartKind::Histogram, {series_of("Sheet1!$B$2:$B$9", std::nullopt, "Sheet1!$B$1")});
  histogram.title = "H";
  histogram.x_title = "bins";
  histogram.y_title = "count";
  histogram.data_labels = true;
  histogram.series[0].color = model::Color::from_rgb(0x010203);
  // The name is a quoted text here; the extended part gives it back bare, as W, which the
  // comparison below allows for.
  model::Chart& waterfall = add(ChartKind::Waterfall, {series_of("Sheet1!$B$2:$F$2", "Sheet1!$A$1:$A$3", "\"W\"")});
  waterfall.legend = model::LegendPosition::Top;
  waterfall.gridlines = false;
  add(ChartKind::BoxWhisker, {series_of("Sheet1!$B$2:$B$9")});
  add(ChartKind::Treemap, {series_of("Sheet1!$B$2:$B$9", "Sheet1!$A$2:$A$9")}).gridlines = false;
  add(ChartKind::Sunburst, {series_of("Sheet1!$B$2:$B$9", "Sheet1!$A$2:$A$9")}).gridlines = false;
  add(ChartKind::Funnel, {series_of("Sheet1!$B$2:$B$9", "Sheet1!$A$2:$A$9")}).gridlines = false;
  std::uint32_t id = 1;
  for (model::Chart& c : charts) {
    c.id = id++;
    sheet.charts.push_back(c);
  }

  auto first = write_xlsx(wb, XlsxKind::Xlsx);
  ASSERT_TRUE(first.ok());
  const XlsxReadOutput read = read_ok(*first);
  // A notice would mean that the reader met something in the writer's own output that it does not
  // take, so each one fails the test.
  for (const std::string& w : read.warnings) ADD_FAILURE() << w;
  const model::Sheet& back = *read.workbook.sheets[0];
  ASSERT_EQ(back.charts.size(), charts.size());
  for (std::size_t i = 0; i < charts.size(); ++i) {
    // A copy is adjusted for the known differences, so that a single comparison can cover the rest
    // of the chart.
    model::Chart expected = charts[i];
    const model::Chart& got = back.charts[i];
    // What the parts do not carry: the id is new, the anchor is the drawing's.
    expected.id = got.id;
    expected.anchor = got.anchor;
    // For extended charts the style comes back as 2, and the quoted name loses its quotes. Other
    // names have to pass through unchanged.
    if (is_extended_chart_kind(expected.kind)) {
      expected.style = 2;
      expected.series[0].name = expected.series[0].name == std::optional<std::string>("\"W\"") ? "W" : expected.series[0].name;
    }
    EXPECT_EQ(got, expected) << "chart " << i << " kind " << int(expected.kind);
  }
  // Saving what was read gives the same chart parts, byte for byte.
  auto second = write_xlsx(read.workbook, XlsxKind::Xlsx);
  ASSERT_TRUE(second.ok());
  const auto parts1 = chart_parts_of(*first);
  const auto parts2 = chart_parts_of(*second);
  // Twelve classic charts with one part each and six extended ones with four each make 12 + 24 =
  // 36. A chart added above changes this sum.
  EXPECT_EQ(parts1.size(), 12u + 4 * 6);  // the classic parts; chartEx, its rels, style and colours of each other
  EXPECT_EQ(parts1, parts2);
}

// Error bars, titles read from cells and the values kept by references that lost their cells, read
// from a part and written back: what the part holds comes back the same.
TEST(ReaderCharts, ErrorBarsTitleCellsAndKeptValues) {
  const std::string part =
      "<c:title><c:tx><c:strRef><c:f>=Sheet1!$B$1</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\">"
      "<c:v>Sales</c:v></c:pt></c:strCache></c:strRef></c:tx></c:title>";
  // The first set is custom: its plus values reach their cells and its minus values do not, so
  // just the minus side needs its cache. The second set takes a percentage and gives no direction.
  const std::string bars =
      "<c:errBars><c:errDir val=\"y\"/><c:errBarType val=\"plus\"/><c:errValType val=\"cust\"/>"
      "<c:noEndCap val=\"1\"/><c:plus><c:numRef><c:f>Sheet1!$C$2:$C$3</c:f></c:numRef></c:plus>"
      "<c:minus><c:numRef><c:f>#REF!</c:f><c:numCache><c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>0.5</c:v></c:pt>"
      "<c:pt idx=\"2\"><c:v>2</c:v></c:pt></c:numCache></c:numRef></c:minus></c:errBars>"
      "<c:errBars><c:errBarType val=\"both\"/><c:errValType val=\"percentage\"/><c:val val=\"5\"/></c:errBars>";
  // A series whose name and values lost their cells; a point count far past what a chart reads is cut.
  const std::string lost =
      "<c:ser><c:tx><c:strRef><c:f>Sheet1!#REF!</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\">"
      "<c:v>Q1</c:v></c:pt></c:strCache></c:strRef></c:tx>" + bars +
      "<c:cat><c:strRef><c:f>Sheet1!$A$2:$A$3</c:f><c:strCache><c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>a</c:v>"
      "</c:pt></c:strCache></c:strRef></c:cat>"
      "<c:val><c:numRef><c:f>#REF!</c:f><c:numCache><c:ptCount val=\"4000000000\"/><c:pt idx=\"1\"><c:v>7</c:v>"
      "</c:pt><c:pt idx=\"3999999999\"><c:v>8</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser>";
  const std::string axis_title =
      "<c:title><c:tx><c:strRef><c:f>Sheet1!$A$1</c:f></c:strRef></c:tx></c:title>";
  const auto chart = chart_part("<c:barChart><c:barDir val=\"col\"/>" + lost +
                                    "<c:axId val=\"1\"/><c:axId val=\"2\"/></c:barChart><c:catAx><c:axId val=\"1\"/>" +
                                    axis_title + "</c:catAx><c:valAx><c:axId val=\"2\"/></c:valAx>",
                                part);
  ASSERT_TRUE(chart.has_value());
  // The text comes from the cache, and the formula without its equals sign goes to title_ref. With
  // both, the title has a text at once and can still be taken from its cell when the chart is
  // written.
  EXPECT_EQ(chart->title, std::optional<std::string>("Sales"));
  EXPECT_EQ(chart->title_ref, std::optional<std::string>("Sheet1!$B$1"));
  // A reference without a cached text reads its formula as the text, as before.
  EXPECT_EQ(chart->x_title, std::optional<std::string>("Sheet1!$A$1"));
  EXPECT_EQ(chart->x_title_ref, std::optional<std::string>("Sheet1!$A$1"));
  EXPECT_FALSE(chart->y_title_ref.has_value());
  ASSERT_EQ(chart->series.size(), 1u);
  const model::Series& s = chart->series[0];
  EXPECT_EQ(s.name, std::optional<std::string>("Sheet1!#REF!"));
  // The formula has lost its cell and can no longer supply the name, so the cached Q1 is kept
  // beside it.
  EXPECT_EQ(s.name_cache, std::optional<model::CachedPoints>(model::CachedPoints{1, {{0, core::text_value("Q1")}}}));
  // Categories that reach their cells keep no cache.
  EXPECT_FALSE(s.categories_cache.has_value());
  // Only the points the file lists are held: a count far past the cells a chart reads is cut down
  // to them, and a point beyond that is left out.
  EXPECT_EQ(s.values_cache, std::optional<model::CachedPoints>(
                                model::CachedPoints{std::uint32_t(CHART_CACHE_CELLS), {{1, core::Value::number(7)}}}));
  ASSERT_EQ(s.error_bars.size(), 2u);
  const model::ErrorBars& custom = s.error_bars[0];
  EXPECT_EQ(custom.direction, std::optional<model::ErrorBarDirection>(model::ErrorBarDirection::Y));
  EXPECT_EQ(custom.type, model::ErrorBarType::Plus);
  EXPECT_EQ(custom.amount, model::ErrorBarAmount::Custom);
  EXPECT_TRUE(custom.no_end_cap);
  EXPECT_EQ(custom.plus, std::optional<std::string>("Sheet1!$C$2:$C$3"));
  EXPECT_FALSE(custom.plus_cache.has_value());
  EXPECT_EQ(custom.minus, std::optional<std::string>("#REF!"));
  // The count is 3 and the points are 0 and 2: a cache keeps the gap at 1, unlike the literal
  // points above, where gaps are closed.
  EXPECT_EQ(custom.minus_cache, std::optional<model::CachedPoints>(model::CachedPoints{
                                    3, {{0, core::Value::number(0.5)}, {2, core::Value::number(2)}}}));
  EXPECT_EQ(s.error_bars[1].amount, model::ErrorBarAmount::Percentage);
  EXPECT_EQ(s.error_bars[1].value, 5);
  EXPECT_FALSE(s.error_bars[1].direction.has_value());

  // Written back: the titles come from the cells as they are now, the kept values stand in for the
  // lost references, and the part reads as the same chart.
  model::Workbook wb = model::new_workbook();
  model::Cell cell;
  // The text differs from the cached Sales, which shows whether the writer takes the title from
  // the cell or from the chart.
  cell.value = core::text_value("Revenue");
  model::store_set_cell(model::sheet_mut(wb, 0)->cells, 0, 1, cell);
  model::Chart written = *chart;
  // Brings the count down from CHART_CACHE_CELLS to a small one, so that the written ptCount can
  // be checked as 3 while the single point keeps its index 1.
  written.series[0].values_cache->count = 3;
  const std::string text = write_chart(wb, 0, written);
  EXPECT_NE(text.find("<c:title><c:tx><c:strRef><c:f>Sheet1!$B$1</c:f><c:strCache><c:ptCount val=\"1\"/>"
                      "<c:pt idx=\"0\"><c:v>Revenue</c:v></c:pt></c:strCache></c:strRef></c:tx>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<c:val><c:numRef><c:f>#REF!</c:f><c:numCache><c:formatCode>General</c:formatCode>"
                      "<c:ptCount val=\"3\"/><c:pt idx=\"1\"><c:v>7</c:v></c:pt></c:numCache>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<c:v>Q1</c:v>"), std::string::npos) << text;
  // Error bars stand after the trend lines and before the data.
  EXPECT_LT(text.find("<c:errBars>"), text.find("<c:cat>"));
  const auto again = read_chart(tree(text));
  ASSERT_TRUE(again.has_value());
  // Starts from what was written and enters the differences the save brings about: the live title,
  // one set of error bars for a bar series and the new spelling of the lost name.
  model::Chart expected = written;
  expected.title = "Revenue";
  // A bar series holds one set of error bars.
  expected.series[0].error_bars.resize(1);
  // The lost name is written as the formula writer spells a lost reference.
  ASSERT_TRUE(again->series[0].name.has_value());
  EXPECT_TRUE(model::reference_is_lost(*again->series[0].name)) << *again->series[0].name;
  expected.series[0].name = again->series[0].name;
  // Style, legend and gridlines are taken over from the result, as the checks below look at the
  // series and the titles.
  expected.style = again->style;
  expected.legend = again->legend;
  expected.gridlines = again->gridlines;
  EXPECT_EQ(again->series, expected.series);
  EXPECT_EQ(again->title, expected.title);
  EXPECT_EQ(again->title_ref, expected.title_ref);
  EXPECT_EQ(again->x_title_ref, expected.x_title_ref);
}

// A chart whose data lost its cells shows the values it kept; a save of the saved file keeps them
// again, for every kind of reference that keeps values (names, categories, values, error bars).
TEST(ReaderCharts, KeptValuesOfLostReferencesSurviveASaveOfASave) {
  model::Workbook wb = model::new_workbook();
  // All three references are lost, so the caches set below are the one source of what the chart
  // shows. Each has a gap: the categories lack point 1, the values lack point 2 although their
  // count is 3, and the plus values lack point 0. A gap that is filled or a count that is
  // shortened would show in the comparison.
  model::Series lost = series_of("#REF!", "#REF!", "Sheet1!#REF!");
  lost.name_cache = model::CachedPoints{1, {{0, core::text_value("v")}}};
  lost.categories_cache = model::CachedPoints{3, {{0, core::text_value("a")}, {2, core::text_value("c")}}};
  lost.values_cache = model::CachedPoints{3, {{0, core::Value::number(1)}, {1, core::Value::number(2.5)}}};
  model::ErrorBars bars;
  bars.amount = model::ErrorBarAmount::Custom;
  bars.plus = "#REF!";
  bars.plus_cache = model::CachedPoints{2, {{1, core::Value::number(0.25)}}};
  lost.error_bars.push_back(bars);
  // Column, line and area charts are written as different plot groups, and each has to carry the
  // caches.
  for (const ChartKind kind : {ChartKind::ColumnClustered, ChartKind::Line, ChartKind::AreaStacked}) {
    SCOPED_TRACE(int(kind));
    model::Chart chart;
    chart.id = 1;
    chart.kind = kind;
    chart.series = {lost};
    chart.anchor.width = 200;
    chart.anchor.height = 100;
    // Replaces the chart of the round before, so that each saved file holds one chart.
    model::sheet_mut(wb, 0)->charts = {chart};

    auto first = write_xlsx(wb, XlsxKind::Xlsx);
    ASSERT_TRUE(first.ok());
    const XlsxReadOutput read = read_ok(*first);
    ASSERT_EQ(read.workbook.sheets[0]->charts.size(), 1u);
    const model::Series& back = read.workbook.sheets[0]->charts[0].series.at(0);
    EXPECT_EQ(back.values_cache, lost.values_cache);
    EXPECT_EQ(back.categories_cache, lost.categories_cache);
    EXPECT_EQ(back.name_cache, lost.name_cache);
    ASSERT_EQ(back.error_bars.size(), 1u);
    EXPECT_EQ(back.error_bars[0].plus_cache, bars.plus_cache);

    auto second = write_xlsx(read.workbook, XlsxKind::Xlsx);
    ASSERT_TRUE(second.ok());
    // Comparing the two saves shows that what was read back is enough to write the same parts
    // again, caches included.
    EXPECT_EQ(chart_parts_of(*first), chart_parts_of(*second));
  }
}

TEST(ReaderCharts, DrawingNoticesForUnreadableCharts) {
  const std::string frame_of =
      "<xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:row>0</xdr:row></xdr:from><xdr:to><xdr:col>2</xdr:col>"
      "<xdr:row>2</xdr:row></xdr:to><xdr:graphicFrame><a:graphic><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart r:id=\"ID\"/></a:graphicData>"
      "</a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>";
  // Puts the relationship id in place of the capital ID. The search is by case, so the attribute
  // name r:id before it is not hit.
  const auto frame = [&frame_of](const std::string& id) {
    std::string f = frame_of;
    f.replace(f.find("ID"), 2, id);
    return f;
  };
  // The sheet's rD leads to the drawing, whose r1 to r3 lead to the chart parts. Each step goes
  // through a relationship part, so the package needs one for the sheet and one for the drawing.
  PackageSpec def = one_sheet(worksheet("", "<drawing r:id=\"rD\"/>"));
  def.extra_parts.emplace_back("xl/drawings/drawing1.xml", "<xdr:wsDr>" + frame("r1") + frame("r2") + frame("r3") +
                                                               "</xdr:wsDr>");
  def.extra_parts.emplace_back("xl/drawings/_rels/drawing1.xml.rels",
                               relationships_xml({{"r1", "chart", "../charts/chart1.xml"},
                                                  {"r2", "chart", "../charts/chart2.xml"},
                                                  {"r3", "chart", "../charts/chart3.xml"}}));
  def.extra_parts.emplace_back("xl/charts/chart1.xml", "not xml <<");
  def.extra_parts.emplace_back("xl/charts/chart2.xml",
                               "<c:chartSpace><c:chart><c:plotArea><c:surfaceChart/></c:plotArea></c:chart></c:chartSpace>");
  // The readable chart stands last, which shows that the two failures before it do not end the
  // reading of the drawing.
  def.extra_parts.emplace_back("xl/charts/chart3.xml",
                               "<c:chartSpace><c:chart><c:plotArea><c:pieChart/></c:plotArea></c:chart></c:chartSpace>");
  def.sheet_rels = {{"xl/worksheets/_rels/sheet1.xml.rels",
                     relationships_xml({{"rD", "drawing", "../drawings/drawing1.xml"}})}};
  const XlsxReadOutput out = read_ok(build_package(def));
  EXPECT_TRUE(has_warning(out.warnings, "chart xl/charts/chart2.xml has no supported plot and was skipped"));
  bool skipped_xml = false;
  // What follows the colon is the reason for the failure and is not fixed here, so just the start
  // of the notice is compared.
  for (const std::string& w : out.warnings) skipped_xml = skipped_xml || w.rfind("skipped xl/charts/chart1.xml: ", 0) == 0;
  EXPECT_TRUE(skipped_xml);
  ASSERT_EQ(out.workbook.sheets[0]->charts.size(), 1u);
  EXPECT_EQ(out.workbook.sheets[0]->charts[0].kind, ChartKind::Pie);
  EXPECT_EQ(out.workbook.sheets[0]->charts[0].anchor.cell, (core::CellRef{0, 0}));
}

// The chart parts of a drawing are read side by side before its frames are walked: the frames still
// take their charts, object ids and notices in their own order, whatever the order of the
// relationships, and a part two frames show gives two charts.
TEST(ReaderCharts, ChartPartsOfOneDrawingReadAhead) {
  // The element inside is c:chart in both cases; the uri alone tells whether the part is to be
  // read as classic or extended.
  const auto frame = [](const std::string& id, bool extended) {
    return "<xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:row>0</xdr:row></xdr:from><xdr:to><xdr:col>2"
           "</xdr:col><xdr:row>2</xdr:row></xdr:to><xdr:graphicFrame><a:graphic><a:graphicData uri=\"" +
           std::string(extended ? "http://schemas.microsoft.com/office/drawing/2014/chartex"
                                : "http://schemas.openxmlformats.org/drawingml/2006/chart") +
           "\"><c:chart r:id=\"" + id + "\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/>"
           "</xdr:twoCellAnchor>";
  };
  const std::string shape =
      "<xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:row>0</xdr:row></xdr:from><xdr:to><xdr:col>1</xdr:col>"
      "<xdr:row>1</xdr:row></xdr:to><xdr:sp><xdr:spPr/></xdr:sp><xdr:clientData/></xdr:twoCellAnchor>";
  const auto titled = [](const std::string& title) {
    return "<c:chartSpace><c:chart><c:title><c:tx><c:rich><a:p><a:r><a:t>" + title +
           "</a:t></a:r></a:p></c:rich></c:tx></c:title><c:plotArea><c:pieChart/></c:plotArea></c:chart>"
           "</c:chartSpace>";
  };
  constexpr int TITLED = 12;
  std::string frames;
  std::vector<std::tuple<std::string, std::string, std::string>> rels;
  // Relationships listed in the reverse of the frames' order.
  for (int i = TITLED; i >= 1; --i) {
    // If the charts came out in the order of the relationships, the titles would run from T12 down
    // to T1.
    rels.emplace_back("r" + std::to_string(i), "chart", "../charts/chart" + std::to_string(i) + ".xml");
  }
  for (int i = 1; i <= TITLED; ++i) {
    frames += frame("r" + std::to_string(i), false);
    // A shape after the first frame shows that ids are given along the drawing and not to all the
    // charts first.
    if (i == 1) frames += shape;
  }
  frames += frame("r3", false);  // the third part once more
  frames += frame("rM", false);  // a part that is missing
  frames += frame("rX", true);   // a classic part named by an extended frame
  frames += frame("rB", false);  // a part that is not XML
  frames += frame("rL", false);  // a part too large to be read ahead
  rels.emplace_back("rM", "chart", "../charts/missing.xml");
  // Through r1 the same part reads well as a classic chart. Named as extended it has no series of
  // that sort, so it ends in the notice about an unsupported plot.
  rels.emplace_back("rX", "chart", "../charts/chart1.xml");
  rels.emplace_back("rB", "chart", "../charts/broken.xml");
  rels.emplace_back("rL", "chart", "../charts/large.xml");
  PackageSpec def = one_sheet(worksheet("", "<drawing r:id=\"rD\"/>"));
  def.extra_parts.emplace_back("xl/drawings/drawing1.xml", "<xdr:wsDr>" + frames + "</xdr:wsDr>");
  def.extra_parts.emplace_back("xl/drawings/_rels/drawing1.xml.rels", relationships_xml(rels));
  for (int i = 1; i <= TITLED; ++i) {
    def.extra_parts.emplace_back("xl/charts/chart" + std::to_string(i) + ".xml", titled("T" + std::to_string(i)));
  }
  def.extra_parts.emplace_back("xl/charts/broken.xml", "not xml <<");
  std::string points;
  // Each point takes 33 bytes, so the part grows to almost 5 million. The points do not show in
  // the result: the series refers to cells, and its values are the formula.
  for (int i = 0; i < 150'000; ++i) points += "<c:pt idx=\"0\"><c:v>1</c:v></c:pt>";
  std::string large = titled("Large");
  large.replace(large.find("<c:pieChart/>"), 13,
                "<c:pieChart><c:ser><c:val><c:numRef><c:f>Sheet1!$A$1</c:f><c:numCache>" + points +
                    "</c:numCache></c:numRef></c:val></c:ser></c:pieChart>");
  def.extra_parts.emplace_back("xl/charts/large.xml", large);
  def.sheet_rels = {{"xl/worksheets/_rels/sheet1.xml.rels",
                     relationships_xml({{"rD", "drawing", "../drawings/drawing1.xml"}})}};
  const XlsxReadOutput out = read_ok(build_package(def));

  const model::Sheet& sheet = *out.workbook.sheets[0];
  // Twelve titled charts, the third part once more and the large one. The missing part, the one
  // named as extended and the broken one give no chart.
  ASSERT_EQ(sheet.charts.size(), std::size_t(TITLED + 2));
  for (int i = 0; i < TITLED; ++i) EXPECT_EQ(sheet.charts[i].title, "T" + std::to_string(i + 1)) << i;
  EXPECT_EQ(sheet.charts[TITLED].title, "T3");
  EXPECT_EQ(sheet.charts[TITLED + 1].title, "Large");
  EXPECT_EQ(sheet.charts[TITLED + 1].series.at(0).values, "Sheet1!$A$1");
  // The ids rise strictly, so the part that is shown twice gives two charts with ids of their own.
  for (std::size_t i = 1; i < sheet.charts.size(); ++i) EXPECT_LT(sheet.charts[i - 1].id, sheet.charts[i].id) << i;
  ASSERT_EQ(sheet.shapes.size(), 1u);
  EXPECT_LT(sheet.charts[0].id, sheet.shapes[0].id);
  EXPECT_LT(sheet.shapes[0].id, sheet.charts[1].id);
  // The notices of the last three frames, in the frames' order.
  std::vector<std::string> notices;
  for (const std::string& w : out.warnings) {
    // Cut at the first colon, as the rest of a notice gives the reason and may vary. Notices that
    // name no chart part are left out.
    if (w.find("xl/charts/") != std::string::npos) notices.push_back(w.substr(0, w.find(':')));
  }
  EXPECT_EQ(notices, (std::vector<std::string>{"missing part xl/charts/missing.xml",
                                               "chart xl/charts/chart1.xml has no supported plot and was skipped",
                                               "skipped xl/charts/broken.xml"}));
}

// Charts of every kind openpyxl makes, and LibreOffice's copy of them (make_chart_fixtures.sh).
TEST(ReaderCharts, FixturesOfOtherPrograms) {
  // One entry for each chart, in the order of the sheet. The last two are both Combo and are told
  // apart below by their axes.
  const std::vector<ChartKind> kinds = {ChartKind::ColumnClustered, ChartKind::BarStacked, ChartKind::Line,
                                        ChartKind::AreaStacked,     ChartKind::Pie,        ChartKind::Doughnut,
                                        ChartKind::Radar,           ChartKind::ScatterLines, ChartKind::Bubble,
                                        ChartKind::Stock,           ChartKind::Combo,      ChartKind::Combo};
  // The two files hold the same charts in the XML of two programs, and one set of expectations has
  // to fit both.
  for (const std::string name : {"charts_openpyxl.xlsx", "charts_lo.xlsx"}) {
    const XlsxReadOutput out = read_ok(load_file("tests/fixtures/" + name));
    for (const std::string& w : out.warnings) ADD_FAILURE() << name << ": " << w;
    const auto& charts = out.workbook.sheets[0]->charts;
    ASSERT_EQ(charts.size(), kinds.size()) << name;
    for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(charts[i].kind, kinds[i]) << name << " " << i;
    EXPECT_EQ(charts[0].title, "Columns") << name;
    EXPECT_EQ(charts[0].x_title, "Month") << name;
    EXPECT_EQ(charts[0].series[0].color, model::Color::from_rgb(0x4472C4)) << name;
    ASSERT_EQ(charts[0].series[0].trendlines.size(), 1u) << name;
    EXPECT_TRUE(charts[0].series[0].trendlines[0].display_r_squared) << name;
    // at(0) throws where an index would read past the end, so a lost trendline fails the test
    // cleanly.
    EXPECT_EQ(charts[2].series[0].trendlines.at(0).kind, model::TrendlineKind(model::TrendPolynomial{3})) << name;
    EXPECT_TRUE(charts[2].series[1].smooth) << name;
    EXPECT_EQ(charts[7].series[1].trendlines.at(0).kind, model::TrendlineKind(model::TrendMovingAverage{2})) << name;
    EXPECT_EQ(charts[8].series[0].bubble_sizes.has_value(), true) << name;
    EXPECT_EQ(charts[9].series.size(), 4u) << name;
    // Columns with a line on the secondary axes; then the same on one pair of axes.
    EXPECT_EQ(charts[10].series[1].kind, ChartKind::Line) << name;
    EXPECT_TRUE(charts[10].series[1].secondary) << name;
    EXPECT_FALSE(charts[11].series[1].secondary) << name;
    EXPECT_EQ(charts[1].legend, model::LegendPosition::Top) << name;
    EXPECT_EQ(charts[5].legend, model::LegendPosition::Left) << name;
  }
}

}  // namespace reader_charts_test
}  // namespace quorvel::xlsx::testing
