// Chart parts as the writer makes them: part names and relationships over a whole save, the
// classic part's groups, axes, series data, caches and trendlines, and the extended part with its
// hidden formula names and style parts.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "model/cell_store.hpp"
#include "model/chart.hpp"
#include "model/sheet_access.hpp"
#include "xlsx/chart_parts.hpp"
#include "xlsx/tests/writer_test_support.hpp"

namespace quorvel::xlsx::testing {
namespace writer_charts_test {

using model::ChartKind;

// Optional arguments left at nullopt stay unset in the series. That differs from passing an empty
// text: SeriesData expects an empty categories text to be written as a reference element, while an
// unset one belongs to a series without categories.
model::Series series_of(std::string values, std::optional<std::string> categories = std::nullopt,
                        std::optional<std::string> name = std::nullopt) {
  model::Series s;
  s.values = std::move(values);
  s.categories = std::move(categories);
  s.name = std::move(name);
  return s;
}

// Sets the kind, the series and an anchor size and leaves the rest at the model's defaults, so a
// test that depends on a title, legend, style or id has to set it itself.
model::Chart chart_of(ChartKind kind, std::vector<model::Series> series) {
  model::Chart c;
  c.kind = kind;
  c.series = std::move(series);
  c.anchor.width = 300;
  c.anchor.height = 200;
  return c;
}

// Later tests count on this exact layout. The used rows end at row 5, which is where whole columns
// and overlong ranges are cut. B2:B5 holds 5, -3, 4, -1, so the negative points have indexes 1 and
// 3. A5 is a boolean among texts, to show how a cache spells it.
model::Workbook book_with_data() {
  model::Workbook wb = model::new_workbook();
  put(wb, "A1", txt("Name"));
  put(wb, "B1", txt("Sales"));
  put(wb, "A2", txt("x"));
  put(wb, "B2", num(5));
  put(wb, "A3", txt("y"));
  put(wb, "B3", num(-3));
  put(wb, "A4", txt("z"));
  put(wb, "B4", num(4));
  put(wb, "A5", core::Value::boolean(true));
  put(wb, "B5", num(-1));
  return wb;
}

// Writes the chart as one on the first sheet. The default workbook is built afresh for each call
// and lives until the call's full expression ends, which is enough because the text is returned by
// value.
std::string part_of(const model::Chart& chart, const model::Workbook& wb = model::new_workbook()) {
  return write_chart(wb, 0, chart);
}

// Three charts on two sheets take the numbers 1, 2 and 3. Classic and extended parts draw from the
// same counter and it does not restart at the second sheet, so the last chart is chart3 and no
// chart2 exists.
TEST(WriterCharts, PartsShareOneCounterOverTheSave) {
  model::Workbook wb = book_with_data();
  model::Sheet& first = sheet_of(wb);
  first.charts.push_back(chart_of(ChartKind::ColumnClustered, {series_of("Sheet1!$B$2:$B$5", "Sheet1!$A$2:$A$5")}));
  // The histogram has values and a name but no categories, so it needs two hidden names: number 0
  // for the values and number 1 for the name cell.
  first.charts.push_back(chart_of(ChartKind::Histogram, {series_of("Sheet1!$B$2:$B$5", std::nullopt, "Sheet1!$B$1")}));
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Two")));
  sheet_of(wb, 1).charts.push_back(chart_of(ChartKind::Line, {series_of("Sheet1!$B$2:$B$5")}));
  const Written w = save(wb);
  EXPECT_TRUE(w.has("xl/charts/chart1.xml"));
  EXPECT_TRUE(w.has("xl/charts/chartEx2.xml"));
  EXPECT_TRUE(w.has("xl/charts/style2.xml"));
  EXPECT_TRUE(w.has("xl/charts/colors2.xml"));
  EXPECT_TRUE(w.has("xl/charts/chart3.xml"));
  EXPECT_FALSE(w.has("xl/charts/chart2.xml"));
  const std::string& types = w.part("[Content_Types].xml");
  EXPECT_NE(types.find("<Override PartName=\"/xl/charts/chart1.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>"),
            std::string::npos);
  EXPECT_NE(types.find("PartName=\"/xl/charts/chartEx2.xml\" ContentType=\"application/vnd.ms-office.chartex+xml\""),
            std::string::npos);
  EXPECT_NE(types.find("ContentType=\"application/vnd.ms-office.chartstyle+xml\""), std::string::npos);
  EXPECT_NE(types.find("ContentType=\"application/vnd.ms-office.chartcolorstyle+xml\""), std::string::npos);
  // The first sheet's drawing points to both of its charts, and the two differ in relationship
  // type as well as in target. A classic type on an extended part would fail here even with the
  // right file name.
  const std::string& drawing_rels = w.part("xl/drawings/_rels/drawing1.xml.rels");
  EXPECT_NE(drawing_rels.find("relationships/chart\" Target=\"../charts/chart1.xml\""), std::string::npos);
  EXPECT_NE(drawing_rels.find("2014/relationships/chartEx\" Target=\"../charts/chartEx2.xml\""), std::string::npos);
  // The style and colour parts hang on the extended chart, not on the drawing. Their targets are
  // relative to the charts folder and repeat the chart's own number, 2.
  const std::string& ex_rels = w.part("xl/charts/_rels/chartEx2.xml.rels");
  EXPECT_NE(ex_rels.find("Id=\"rId1\" Type=\"http://schemas.microsoft.com/office/2011/relationships/chartStyle\" "
                         "Target=\"style2.xml\""),
            std::string::npos);
  EXPECT_NE(ex_rels.find("Id=\"rId2\" Type=\"http://schemas.microsoft.com/office/2011/relationships/"
                         "chartColorStyle\" Target=\"colors2.xml\""),
            std::string::npos);
  EXPECT_NE(w.part("xl/drawings/drawing1.xml").find("<c:chart r:id="), std::string::npos);
  // The second sheet gets its own drawing, yet its chart keeps the number from the count over the
  // whole save.
  EXPECT_NE(w.part("xl/drawings/_rels/drawing2.xml.rels").find("../charts/chart3.xml"), std::string::npos);
  // The histogram's values, then its name, as hidden names.
  const std::string& book = w.part("xl/workbook.xml");
  EXPECT_NE(book.find("<definedName name=\"_xlchart.v1.0\" hidden=\"1\">Sheet1!$B$2:$B$5</definedName>"),
            std::string::npos);
  EXPECT_NE(book.find("<definedName name=\"_xlchart.v1.1\" hidden=\"1\">Sheet1!$B$1</definedName>"),
            std::string::npos);
  // One line feed, after the declaration.
  const std::string& part = w.part("xl/charts/chart1.xml");
  // The declaration ends with the line feed, so its last index is where the first feed of the part
  // must be. Together with the count of one below, this rules out line breaks anywhere in the
  // body.
  EXPECT_EQ(part.find('\n'), XML_DECLARATION.size() - 1);
  EXPECT_EQ(occurrences(part, "\n"), 1u);
  EXPECT_EQ(part.find("> <"), std::string::npos);
}

// Classic parts are written ahead on other threads, some by the thread that saves: each still lands
// under its own number, in the sheets' chart order between the extended ones, with the text that
// writing it alone gives.
TEST(WriterCharts, PartsWrittenAheadKeepTheirPlaces) {
  model::Workbook wb = book_with_data();
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Two")));
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Three")));
  // This is the cell that the third entry of the values list shows, so some charts read a sheet
  // other than the one they stand on.
  put(wb, "C7", num(2.5), 0, 1);
  const std::vector<std::string> values = {"Sheet1!$B$2:$B$5", "Sheet1!$B$2:$B$3", "Two!$C$7", "Sheet1!$B$4"};
  // (sheet, chart) in numbering order; every fifth chart an extended one.
  std::vector<std::pair<std::size_t, const model::Chart*>> order;
  // Runs on over the sheets and gives 72 charts, numbered from 1 in the file names: the chart with
  // n = 4 is the first histogram and becomes chartEx5. Of the others, even n are lines and odd n
  // are columns.
  std::size_t n = 0;
  for (const std::size_t sheet : {0u, 1u, 2u}) {
    for (std::size_t k = 0; k < 24; ++k, ++n) {
      const ChartKind kind = n % 5 == 4 ? ChartKind::Histogram : n % 2 == 0 ? ChartKind::Line : ChartKind::ColumnClustered;
      model::Chart chart = chart_of(kind, {series_of(values[n % values.size()])});
      // The title makes each chart's text unique. The series references repeat every four charts,
      // so without it two parts that had changed places could still compare equal.
      chart.title = "Chart " + std::to_string(n);
      sheet_of(wb, sheet).charts.push_back(std::move(chart));
    }
  }
  // The pointers are gathered in a second pass, once the chart lists are complete. Taken while
  // charts were still being added, they would dangle as soon as a push_back moved a list's
  // storage. For the same reason the workbook's charts must not change before the last comparison
  // below.
  for (std::size_t sheet = 0; sheet < 3; ++sheet) {
    for (const model::Chart& chart : wb.sheets[sheet]->charts) order.emplace_back(sheet, &chart);
  }
  const Written w = save(wb);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto [sheet, chart] = order[i];
    const std::string number = std::to_string(i + 1);
    SCOPED_TRACE("chart " + number);
    if (chart->kind == ChartKind::Histogram) {
      EXPECT_TRUE(w.has("xl/charts/chartEx" + number + ".xml"));
      EXPECT_FALSE(w.has("xl/charts/chart" + number + ".xml"));
    } else {
      // Stops the test at the first absent part instead of going on to compare its text.
      ASSERT_TRUE(w.has("xl/charts/chart" + number + ".xml"));
      // The whole text is compared, with the chart's own sheet index passed in, so a result that
      // depends on which thread wrote the part or on what was written before it shows up as a
      // difference.
      EXPECT_EQ(w.part("xl/charts/chart" + number + ".xml"), write_chart(wb, sheet, *chart));
    }
  }
}

TEST(WriterCharts, DocumentHead) {
  struct Case {
    std::uint32_t style;
    bool written;
  };
  // The four cases sit on both sides of each limit: 1 and 48 are the first and last style numbers
  // written, 0 and 49 the nearest ones left out.
  for (const Case c : {Case{0, false}, Case{1, true}, Case{48, true}, Case{49, false}}) {
    model::Chart chart = chart_of(ChartKind::ColumnClustered, {});
    chart.style = c.style;
    const std::string part = part_of(chart);
    EXPECT_EQ(part.find("<c:style val=\"" + std::to_string(c.style) + "\"/>") != std::string::npos, c.written)
        << c.style;
    // The check above looks for the exact number and would miss another one in its place. If 49
    // were cut to 48, for instance, that check would still pass, but this one finds a style
    // element where none may be.
    EXPECT_EQ(part.find("<c:style "), c.written ? part.find("<c:style val") : std::string::npos);
  }
  model::Chart chart = chart_of(ChartKind::ColumnClustered, {});
  chart.pivot = "   ";
  chart.title = "";
  std::string part = part_of(chart);
  EXPECT_EQ(part.find("pivotSource"), std::string::npos);
  // The flag has to follow the chart element directly, which also shows that no title element was
  // written before it.
  EXPECT_NE(part.find("<c:chart><c:autoTitleDeleted val=\"1\"/>"), std::string::npos);
  // A chart without series still has its group, label block, axis ids and both axes.
  EXPECT_NE(part.find("<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/><c:varyColors val=\"0\"/>"
                      "<c:dLbls>"),
            std::string::npos);
  // The ids closing the group are the link to the axes: 1 is the category axis and 2 the value
  // axis, and the axis elements after the group have to repeat them.
  EXPECT_NE(part.find("<c:axId val=\"1\"/><c:axId val=\"2\"/></c:barChart><c:catAx>"), std::string::npos);
  EXPECT_NE(part.find("<c:valAx><c:axId val=\"2\"/>"), std::string::npos);
  EXPECT_NE(part.find("<c:legend><c:legendPos val=\"b\"/><c:overlay val=\"0\"/></c:legend>"), std::string::npos);

  // The spaces around the pivot name are trimmed on writing, whereas the blank name used above
  // gives no pivot source at all.
  chart.pivot = " Pivot1 ";
  chart.title = "One\nTwo";
  chart.legend = model::LegendPosition::None;
  chart.x_title = "";
  part = part_of(chart);
  EXPECT_NE(part.find("<c:pivotSource><c:name>Pivot1</c:name><c:fmtId val=\"0\"/></c:pivotSource>"),
            std::string::npos);
  // A line feed in the title splits it into paragraphs, each with its own paragraph properties,
  // instead of going into the text as a character.
  EXPECT_NE(part.find("<a:t>One</a:t></a:r></a:p><a:p><a:pPr><a:defRPr/></a:pPr><a:r><a:t>Two</a:t>"),
            std::string::npos);
  EXPECT_NE(part.find("<c:autoTitleDeleted val=\"0\"/>"), std::string::npos);
  EXPECT_EQ(part.find("<c:legend>"), std::string::npos);
  // An empty axis title is one empty paragraph.
  EXPECT_NE(part.find("<c:axPos val=\"b\"/><c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr/>"
                      "</a:pPr><a:r><a:t></a:t></a:r></a:p></c:rich></c:tx>"),
            std::string::npos);
  // A feed at the very end still opens a second paragraph, which is then empty.
  chart.title = "Line\n";
  EXPECT_EQ(occurrences(part_of(chart), "<a:p>"), 3u);  // two in the title, one in the axis title
}

TEST(WriterCharts, GroupsAndAxesByKind) {
  // The number of series is part of a case because the shape of a stock chart depends on it.
  struct Case {
    ChartKind kind;
    std::size_t series;
    std::string group;       // expected start of the group element
    std::string first_axis;  // expected start of the first axis ("" for none)
  };
  // Bars lie on their side, so their category axis stands at the left. Scatter and bubble charts
  // have a value axis in first place. Stock charts get high-low lines with three series and
  // up-down bars as well with four; with two or five they become plain line charts. A treemap
  // handed to the classic writer comes out as clustered columns.
  const std::vector<Case> cases = {
      {ChartKind::BarStacked, 1, "<c:barChart><c:barDir val=\"bar\"/><c:grouping val=\"stacked\"/>",
       "<c:catAx><c:axId val=\"1\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/>"
       "<c:axPos val=\"l\"/>"},
      {ChartKind::LineStacked, 1, "<c:lineChart><c:grouping val=\"stacked\"/>", "<c:catAx>"},
      {ChartKind::Pie, 1, "<c:pieChart><c:varyColors val=\"1\"/>", ""},
      {ChartKind::Doughnut, 1, "<c:doughnutChart>", ""},
      {ChartKind::AreaStacked, 1, "<c:areaChart><c:grouping val=\"stacked\"/>", "<c:catAx>"},
      {ChartKind::Scatter, 1, "<c:scatterChart><c:scatterStyle val=\"lineMarker\"/>",
       "<c:valAx><c:axId val=\"1\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/>"
       "<c:axPos val=\"b\"/>"},
      {ChartKind::Bubble, 1, "<c:bubbleChart>", "<c:valAx><c:axId val=\"1\"/>"},
      {ChartKind::Radar, 1, "<c:radarChart><c:radarStyle val=\"marker\"/>", "<c:catAx>"},
      {ChartKind::Stock, 3, "<c:dLbls><c:showLegendKey val=\"0\"/><c:showVal val=\"0\"/><c:showCatName val=\"0\"/>"
                            "<c:showSerName val=\"0\"/><c:showPercent val=\"0\"/><c:showBubbleSize val=\"0\"/></c:dLbls>"
                            "<c:hiLowLines/><c:axId", "<c:catAx>"},
      {ChartKind::Stock, 4, "<c:hiLowLines/><c:upDownBars><c:gapWidth val=\"150\"/><c:upBars/><c:downBars/>"
                            "</c:upDownBars><c:axId", "<c:catAx>"},
      {ChartKind::Stock, 2, "<c:lineChart><c:grouping val=\"standard\"/>", "<c:catAx>"},
      {ChartKind::Stock, 5, "<c:lineChart><c:grouping val=\"standard\"/>", "<c:catAx>"},
      {ChartKind::Treemap, 1, "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>", "<c:catAx>"},
  };
  for (const Case& c : cases) {
    const std::string part =
        part_of(chart_of(c.kind, std::vector<model::Series>(c.series, series_of("{1,2}"))));
    EXPECT_NE(part.find(c.group), std::string::npos) << int(c.kind) << " " << c.series;
    // Pies and doughnuts must have neither axis ids in the group nor axis elements after it.
    // Searching for the tail of the tag name covers category and value axes in one go.
    if (c.first_axis.empty()) {
      EXPECT_EQ(part.find("<c:axId"), std::string::npos) << int(c.kind);
      EXPECT_EQ(part.find("Ax>"), std::string::npos) << int(c.kind);
    } else {
      EXPECT_NE(part.find("</c:plotArea>"), std::string::npos);
      EXPECT_NE(part.find(c.first_axis), std::string::npos) << int(c.kind);
    }
  }
  // A stock chart that falls back to lines has series without markers.
  EXPECT_EQ(occurrences(part_of(chart_of(ChartKind::Stock, {series_of("{1}"), series_of("{2}")})),
                        "<c:marker><c:symbol val=\"none\"/></c:marker>"),
            2u);
  // Clustered bars have no overlap, stacked ones 100.
  EXPECT_EQ(part_of(chart_of(ChartKind::ColumnClustered, {})).find("overlap"), std::string::npos);
  EXPECT_NE(part_of(chart_of(ChartKind::ColumnStacked100, {})).find("<c:gapWidth val=\"150\"/><c:overlap val=\"100\"/>"),
            std::string::npos);
}

TEST(WriterCharts, CombinationGroups) {
  // No own kinds: the first series is a clustered column group, the others one line group.
  std::string part = part_of(chart_of(ChartKind::Combo, {series_of("{1}"), series_of("{2}"), series_of("{3}")}));
  // Series indexes follow the place in the chart, not the place in the group. The column group
  // starts with index 0 and the line group therefore with 1.
  EXPECT_NE(part.find("<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/><c:varyColors val=\"0\"/>"
                      "<c:ser><c:idx val=\"0\"/>"),
            std::string::npos);
  EXPECT_NE(part.find("<c:lineChart><c:grouping val=\"standard\"/><c:varyColors val=\"0\"/><c:ser><c:idx val=\"1\"/>"),
            std::string::npos);
  // The two ids stand side by side only where a group lists them; an axis element has its scaling
  // after its own id. Two finds thus mean that both groups use the same pair of axes.
  EXPECT_EQ(occurrences(part, "<c:axId val=\"1\"/><c:axId val=\"2\"/>"), 2u);
  EXPECT_EQ(part.find("<c:axId val=\"3\"/>"), std::string::npos);

  // A secondary series of its own kind BarStacked: horizontal stacked bars on axes 3 and 4.
  model::Series secondary = series_of("{4}");
  // The flag moves the series to the second pair of axes, and its own kind decides the shape of
  // the group. The series before it has neither, so it stays a clustered column on axes 1 and 2.
  secondary.secondary = true;
  secondary.kind = ChartKind::BarStacked;
  part = part_of(chart_of(ChartKind::Combo, {series_of("{1}"), secondary}));
  EXPECT_NE(part.find("<c:barChart><c:barDir val=\"bar\"/><c:grouping val=\"stacked\"/>"), std::string::npos);
  EXPECT_NE(part.find("<c:axId val=\"3\"/><c:axId val=\"4\"/></c:barChart>"), std::string::npos);
  // The second category axis is marked as deleted so that it does not show, but it is still
  // written, because the group and the second value axis refer to id 3.
  EXPECT_NE(part.find("<c:catAx><c:axId val=\"3\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>"
                      "<c:delete val=\"1\"/><c:axPos val=\"b\"/>"),
            std::string::npos);
  EXPECT_NE(part.find("<c:valAx><c:axId val=\"4\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>"
                      "<c:delete val=\"0\"/><c:axPos val=\"r\"/>"),
            std::string::npos);
  // Crossing at the maximum of axis 3 puts the second value axis at the right-hand end, across
  // from the first one.
  EXPECT_NE(part.find("<c:crossAx val=\"3\"/><c:crosses val=\"max\"/>"), std::string::npos);

  // No series: one empty clustered column group and the two primary axes.
  part = part_of(chart_of(ChartKind::Combo, {}));
  EXPECT_EQ(occurrences(part, "<c:barChart>"), 1u);
  EXPECT_EQ(occurrences(part, "<c:lineChart>"), 0u);
  // This text matches the start of an axis element of either sort, so two finds are one category
  // and one value axis.
  EXPECT_EQ(occurrences(part, "Ax><c:axId"), 2u);

  // A leading series of kind Line goes to the line group, after the bars.
  model::Series line = series_of("{1}");
  line.kind = ChartKind::Line;
  model::Series column = series_of("{2}");
  column.kind = ChartKind::ColumnClustered;
  part = part_of(chart_of(ChartKind::Combo, {line, column}));
  // Bars come first in the part even though the line comes first in the chart. The line keeps
  // index and order 0, so the order of the groups does not renumber the series.
  EXPECT_LT(part.find("<c:barChart>"), part.find("<c:lineChart>"));
  EXPECT_NE(part.find("<c:lineChart><c:grouping val=\"standard\"/><c:varyColors val=\"0\"/><c:ser><c:idx val=\"0\"/>"
                      "<c:order val=\"0\"/>"),
            std::string::npos);
}

// A cache walks its rectangle a run of cells at a time and a band of rows at a time: it shows what
// the sheet shows at each cell (stored values, formulas' results, spilled values, an array's first
// element, gaps), whatever the rectangle's shape and wherever bands and runs begin.
TEST(WriterCharts, CachesShowWhatTheSheetShows) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  // Fills the cell store directly with zero-based rows and columns, so set(5, 1, ...) is cell B6.
  // A later call for the same cell replaces the earlier value, which the special cells below rely
  // on.
  const auto set = [&sheet](std::uint32_t row, std::uint32_t col, core::Value value) {
    model::Cell cell;
    cell.value = std::move(value);
    model::store_set_cell(sheet.cells, row, col, std::move(cell));
  };
  // Rows 0..299 of columns A..C, every seventh row left out, rows 128..191 (a whole band) empty.
  for (std::uint32_t row = 0; row < 300; ++row) {
    if (row % 7 == 3 || (row >= 128 && row < 192)) continue;
    // The value tells where it came from: row 2, column 0 gives 20.25, and row 2, column 1 gives
    // 21.25. A walk that is off by one row or column therefore cannot give the expected list by
    // chance. Row 299 is not left out (299 % 7 is 5), so the used range does reach it.
    for (std::uint32_t col = 0; col < 3; ++col) set(row, col, core::Value::number(row * 10.0 + col + 0.25));
  }
  set(5, 1, core::text_value("t"));
  model::Cell formula;  // a formula whose result is still empty shows it
  formula.formula = model::share_formula(model::formula_from_text("=1"));
  model::store_set_cell(sheet.cells, 9, 0, std::move(formula));
  // The array has two elements but sits in the single cell C21. The cache must show 41, the first
  // of them, and 42 must not appear.
  auto array = std::make_shared<core::Array>();
  array->rows = 1;
  array->cols = 2;
  array->data = {core::Value::number(41), core::Value::number(42)};
  set(20, 2, core::Value::array(array));
  // Both spilled values lie where no cell is stored: A4 in a left-out row and B151 in the empty
  // band. A walk that skips rows or bands without stored cells would lose them.
  sheet.spill_values.insert_or_assign(core::CellRef{3, 0}, core::Value::number(-1));
  sheet.spill_values.insert_or_assign(core::CellRef{150, 1}, core::Value::number(-2));
  // Bounds are zero-based and include the last row and column, so $A$60:$C$200 becomes rows 59 to
  // 199 and columns 0 to 2.
  struct CacheCase {
    std::string ref;
    std::uint32_t r0, c0, r1, c1;  // the rectangle cut to the used range
  };
  // The shapes are one column, two columns, a block that starts in the middle of the data and runs
  // across the empty band, a whole column cut to the used rows, a single row whose one value is
  // the spilled A4, and the single array cell.
  const std::vector<CacheCase> cases = {
      {"Sheet1!$A$1:$A$300", 0, 0, 299, 0}, {"Sheet1!$B$1:$C$300", 0, 1, 299, 2}, {"Sheet1!$A$60:$C$200", 59, 0, 199, 2},
      {"Sheet1!$B:$B", 0, 1, 299, 1},       {"Sheet1!$A$4:$B$4", 3, 0, 3, 1},     {"Sheet1!$C$21", 20, 2, 20, 2},
  };
  for (const CacheCase& c : cases) {
    const auto values = chart_reference_values(wb, 0, c.ref);
    // The optional is read below, so the test has to stop here if it is empty.
    ASSERT_TRUE(values) << c.ref;
    std::vector<core::Value> expected;
    // Points are expected row by row, with the columns of a row next to each other: B1, C1, B2, C2
    // and so on for the two-column case.
    for (std::uint32_t row = c.r0; row <= c.r1; ++row) {
      for (std::uint32_t col = c.c0; col <= c.c1; ++col) {
        // The expected list comes from a lookup of one cell at a time, which knows nothing of runs
        // or bands. A null result stands for a gap and becomes an empty value, so it has to be
        // tested before the value is looked at as an array.
        const core::Value* v = model::cell_or_spill_value(sheet, row, col);
        expected.push_back(v == nullptr ? core::Value() : v->is_array() ? v->as_array().at(0, 0) : *v);
      }
    }
    EXPECT_EQ(*values, expected) << c.ref;
  }
  // The walk as written: the first points of the first column, a gap at the left-out row.
  const std::string part = part_of(chart_of(ChartKind::Line, {series_of("Sheet1!$A$1:$A$300")}), wb);
  // The count of 300 covers the gaps too. Row index 3 has no stored cell, but the value spilled
  // into A4 fills it, so point 3 shows -1.
  EXPECT_NE(part.find("<c:ptCount val=\"300\"/><c:pt idx=\"0\"><c:v>0.25</c:v></c:pt><c:pt idx=\"1\"><c:v>10.25</c:v>"
                      "</c:pt><c:pt idx=\"2\"><c:v>20.25</c:v></c:pt><c:pt idx=\"3\"><c:v>-1</c:v></c:pt>"),
            std::string::npos);
}

TEST(WriterCharts, SeriesData) {
  model::Workbook wb = book_with_data();
  // Holds the workbook by reference, so cells changed between two calls show in the later part.
  // The error put into A3 further down depends on this.
  const auto ser = [&wb](const model::Series& s, ChartKind kind = ChartKind::ColumnClustered) {
    return part_of(chart_of(kind, {s}), wb);
  };
  // Number literals keep their count; items that are no numbers have no point.
  std::string part = ser(series_of("{1,,x,3}"));
  // An item that is left out still uses up its index: the empty item and x take 1 and 2, so the 3
  // lands at index 3 and the count stays 4.
  EXPECT_NE(part.find("<c:val><c:numLit><c:formatCode>General</c:formatCode><c:ptCount val=\"4\"/>"
                      "<c:pt idx=\"0\"><c:v>1</c:v></c:pt><c:pt idx=\"3\"><c:v>3</c:v></c:pt></c:numLit></c:val>"),
            std::string::npos);
  // A semicolon separates items just as a comma does. An infinite number keeps its point but is
  // written as 0.
  EXPECT_NE(ser(series_of("{inf;1.5E300}")).find("<c:pt idx=\"0\"><c:v>0</c:v></c:pt><c:pt idx=\"1\"><c:v>1.5E300"),
            std::string::npos);
  // Empty values are an empty literal, empty categories a reference without formula or cache.
  part = ser(series_of("", ""));
  EXPECT_NE(part.find("<c:cat><c:strRef><c:f></c:f></c:strRef></c:cat><c:val><c:numLit><c:ptCount val=\"0\"/>"
                      "</c:numLit></c:val>"),
            std::string::npos);
  // A literal of no points, as such a series reads back, is written with none again.
  part = ser(series_of("{}", "{ }"));
  // A pair of braces with nothing inside still counts as a literal, so the categories become a
  // text literal rather than a reference, and the values keep their format code.
  EXPECT_NE(part.find("<c:cat><c:strLit><c:ptCount val=\"0\"/></c:strLit></c:cat><c:val><c:numLit><c:formatCode>"
                      "General</c:formatCode><c:ptCount val=\"0\"/></c:numLit></c:val>"),
            std::string::npos)
      << part;
  // Text literals: quoted separators stay, doubled quotes are one, spaces around quotes go.
  part = ser(series_of("{1}", R"({ "a,b" ; "say ""hi""" , plain , " in " })"));
  // Spaces inside quotes belong to the text and stay, as in the last item, while the unquoted word
  // loses those around it.
  EXPECT_NE(part.find("<c:strLit><c:ptCount val=\"4\"/><c:pt idx=\"0\"><c:v>a,b</c:v></c:pt><c:pt idx=\"1\">"
                      "<c:v>say \"hi\"</c:v></c:pt><c:pt idx=\"2\"><c:v>plain</c:v></c:pt><c:pt idx=\"3\">"
                      "<c:v> in </c:v></c:pt></c:strLit>"),
            std::string::npos);
  // References get caches of the cells they show: texts of booleans, errors' literals, gaps for
  // empty cells and for texts among numbers.
  put(wb, "A3", core::Value::error(core::ErrorKind::NA));
  // The same range serves as categories and as values. It is cut from six rows to the five in use.
  // As categories all five cells have a text; as values none is a number, the boolean included, so
  // the number cache has its count but no points.
  part = ser(series_of("Sheet1!$A$1:$A$6", "Sheet1!$A$1:$A$6"));
  EXPECT_NE(part.find("<c:cat><c:strRef><c:f>Sheet1!$A$1:$A$6</c:f><c:strCache><c:ptCount val=\"5\"/>"
                      "<c:pt idx=\"0\"><c:v>Name</c:v></c:pt><c:pt idx=\"1\"><c:v>x</c:v></c:pt>"
                      "<c:pt idx=\"2\"><c:v>#N/A</c:v></c:pt><c:pt idx=\"3\"><c:v>z</c:v></c:pt>"
                      "<c:pt idx=\"4\"><c:v>TRUE</c:v></c:pt></c:strCache>"),
            std::string::npos);
  EXPECT_NE(part.find("<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"5\"/></c:numCache>"),
            std::string::npos);
  // A whole column is cut to the used rows; a sheet of another letter case is found.
  part = ser(series_of("SHEET1!$B:$B"));
  // The heading in B1 is a text and leaves a gap at index 0, so the first point has index 1.
  EXPECT_NE(part.find("<c:ptCount val=\"5\"/><c:pt idx=\"1\"><c:v>5</c:v></c:pt><c:pt idx=\"2\"><c:v>-3</c:v>"),
            std::string::npos);
  // No cache: a sheet span, a sheet that does not exist, a whole column of an empty sheet.
  for (const std::string ref : {"Sheet1:Sheet2!$B$1:$B$3", "Nope!$B$1", "Sheet2!$A:$A"}) {
    // The workbook is given a real Sheet2, so the span is turned down for being a span and the
    // last reference for finding no used rows, not because the sheet cannot be found.
    model::Workbook two = book_with_data();
    two.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2")));
    EXPECT_EQ(part_of(chart_of(ChartKind::ColumnClustered, {series_of(ref)}), two).find("numCache"), std::string::npos)
        << ref;
  }
  // Names: a plain word, a quoted text, a cell reference.
  EXPECT_NE(ser(series_of("{1}", std::nullopt, " Sales ")).find("<c:tx><c:v> Sales </c:v></c:tx>"), std::string::npos);
  EXPECT_NE(ser(series_of("{1}", std::nullopt, " \"Q1\" ")).find("<c:tx><c:v>Q1</c:v></c:tx>"), std::string::npos);
  // A name without a sheet that reads as a cell is looked up on the chart's own sheet, here the
  // first one, and cached as a single text point.
  EXPECT_NE(ser(series_of("{1}", std::nullopt, "B1")).find("<c:tx><c:strRef><c:f>B1</c:f><c:strCache>"
                                                           "<c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>Sales</c:v>"),
            std::string::npos);
  // Scatter and bubble data; a bubble without sizes takes its values.
  part = ser(series_of("{1}", "{2}"), ChartKind::Bubble);
  EXPECT_NE(part.find("<c:xVal><c:numLit>"), std::string::npos);
  // The size shown is 1, from the values, not 2, from the categories that serve as x.
  EXPECT_NE(part.find("</c:yVal><c:bubbleSize><c:numLit><c:formatCode>General</c:formatCode><c:ptCount val=\"1\"/>"
                      "<c:pt idx=\"0\"><c:v>1</c:v></c:pt></c:numLit></c:bubbleSize><c:bubble3D val=\"0\"/>"),
            std::string::npos);
  EXPECT_NE(ser(series_of("{1}"), ChartKind::Scatter).find("</c:yVal><c:smooth val=\"0\"/></c:ser>"),
            std::string::npos);
}

TEST(WriterCharts, SeriesShapeByFamily) {
  model::Series red = series_of("{1}");
  red.color = model::Color::from_rgb(0xFF0000);
  model::Series theme = series_of("{1}");
  // The theme colour is resolved through the workbook's theme and written as a plain RGB value, so
  // the part holds no theme index.
  theme.color = model::Color::from_theme(4, 0);
  const auto ser = [](const model::Series& s, ChartKind kind) { return part_of(chart_of(kind, {s})); };
  EXPECT_NE(ser(red, ChartKind::ColumnClustered)
                .find("<c:spPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></c:spPr>"
                      "<c:invertIfNegative val=\"0\"/>"),
            std::string::npos);
  EXPECT_NE(ser(theme, ChartKind::Pie).find("<a:srgbClr val=\"156082\"/>"), std::string::npos);
  // The width is in the drawing unit of 12700 to a point: 28575 is 2.25 points. For lines the
  // series colour goes on the stroke, where columns have it as a fill.
  EXPECT_NE(ser(red, ChartKind::Line)
                .find("<c:spPr><a:ln w=\"28575\" cap=\"rnd\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
                      "<a:round/></a:ln></c:spPr><c:marker><c:symbol val=\"none\"/></c:marker>"),
            std::string::npos);
  EXPECT_EQ(ser(red, ChartKind::LineMarkers).find("<c:marker><c:symbol"), std::string::npos);
  // A scatter series hides its connecting line and shows its colour in the marker's fill. Without
  // a colour, as the next check shows, no marker is written and the values follow the shape
  // directly.
  EXPECT_NE(ser(red, ChartKind::Scatter)
                .find("<c:spPr><a:ln w=\"19050\"><a:noFill/></a:ln></c:spPr><c:marker><c:symbol val=\"circle\"/>"
                      "<c:size val=\"5\"/><c:spPr><a:solidFill><a:srgbClr val=\"FF0000\"/>"),
            std::string::npos);
  EXPECT_NE(ser(series_of("{1}"), ChartKind::Scatter).find("<c:order val=\"0\"/><c:spPr><a:ln w=\"19050\"><a:noFill/>"
                                                           "</a:ln></c:spPr><c:yVal>"),
            std::string::npos);
  // With three series the stock form is used, whose price lines are hidden too, so that only the
  // high-low lines join the points.
  EXPECT_NE(part_of(chart_of(ChartKind::Stock, {series_of("{1}"), series_of("{2}"), series_of("{3}")}))
                .find("<c:order val=\"0\"/><c:spPr><a:ln w=\"19050\"><a:noFill/></a:ln></c:spPr><c:marker>"),
            std::string::npos);
  // Trendlines of pies and radars are not written.
  red.trendlines.push_back(model::Trendline{});
  // The area chart below is written from the same series, which proves that the trendline is there
  // to be written and that the radar leaves it out.
  EXPECT_EQ(ser(red, ChartKind::Radar).find("trendline"), std::string::npos);
  EXPECT_NE(ser(red, ChartKind::Area).find("<c:trendline>"), std::string::npos);
}

TEST(WriterCharts, Trendlines) {
  const model::Workbook wb = model::new_workbook();
  const auto text = [&wb](const model::Trendline& t) { return write_trendline(t, wb); };
  model::Trendline t;
  // The polynomial order is held between 2 and 6: 9 is cut to 6, and 1 is raised to 2.
  t.kind = model::TrendPolynomial{9};
  EXPECT_NE(text(t).find("<c:trendlineType val=\"poly\"/><c:order val=\"6\"/>"), std::string::npos);
  t.kind = model::TrendPolynomial{1};
  EXPECT_NE(text(t).find("<c:order val=\"2\"/>"), std::string::npos);
  // A moving average's period stops at 255.
  t.kind = model::TrendMovingAverage{1000};
  EXPECT_NE(text(t).find("<c:trendlineType val=\"movingAvg\"/><c:period val=\"255\"/>"), std::string::npos);
  t.kind = model::TrendLinear{};
  // A negative distance is dropped, whereas a negative intercept is a proper value and is written.
  // The same trendline goes on into the next check, where the -1 is still set and still has to
  // stay out.
  t.backward = -1;
  t.intercept = -2.5;
  EXPECT_EQ(text(t), "<c:trendline><c:trendlineType val=\"linear\"/><c:intercept val=\"-2.5\"/>"
                     "<c:dispRSqr val=\"0\"/><c:dispEq val=\"0\"/></c:trendline>");
  // An intercept that is not finite is left out altogether, unlike an infinite number in a series
  // literal, which becomes 0.
  t.intercept = std::numeric_limits<double>::infinity();
  t.forward = 2;
  // Showing the equation does more than set its flag: it also brings in a label element with a
  // number format.
  t.display_equation = true;
  t.name = "";
  EXPECT_EQ(text(t), "<c:trendline><c:name></c:name><c:trendlineType val=\"linear\"/><c:forward val=\"2\"/>"
                     "<c:dispRSqr val=\"0\"/><c:dispEq val=\"1\"/><c:trendlineLbl><c:numFmt formatCode=\"General\" "
                     "sourceLinked=\"0\"/></c:trendlineLbl></c:trendline>");
  struct Width {
    float points;
    std::string w;
  };
  // Widths are points times 12700: 2.25 gives 28575. The upper limit is 1584 points, so 2000 gives
  // 1584 * 12700 = 20116800, and a negative width becomes 0.
  for (const Width& c : {Width{2.25f, "28575"}, Width{2000, "20116800"}, Width{-1, "0"}}) {
    model::Trendline line;
    line.width = c.points;
    EXPECT_NE(text(line).find("<c:spPr><a:ln w=\"" + c.w + "\" cap=\"rnd\"></a:ln></c:spPr>"), std::string::npos)
        << c.points;
  }
  model::Trendline colored;
  colored.color = model::Color::from_rgb(0x00FF00);
  colored.dash = model::LineDash::SysDashDot;
  colored.kind = model::TrendExponential{};
  EXPECT_NE(text(colored).find("<c:spPr><a:ln cap=\"rnd\"><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>"
                               "<a:prstDash val=\"sysDashDot\"/></a:ln></c:spPr><c:trendlineType val=\"exp\"/>"),
            std::string::npos);
  // An automatic colour counts as none. With the dash gone and no width set, nothing is left for
  // the shape element, and it is omitted rather than written empty.
  colored.color = model::Color::automatic();
  colored.dash.reset();
  EXPECT_EQ(text(colored).find("spPr"), std::string::npos);
}

TEST(WriterCharts, ExtendedChartPart) {
  model::Workbook wb = book_with_data();
  // The list is shared by the calls below and grows with each one. A formula's position in it is
  // the number in its hidden name, so the second chart goes on where the first stopped. Clearing
  // it in between would shift the numbers expected further down.
  std::vector<std::string> formulas;
  model::Chart histogram = chart_of(ChartKind::Histogram, {series_of("Sheet1!$B$2:$B$20")});
  // The unique id ends in eight hex digits of the chart id and four of the series index. Here 26
  // is 1A and the series is the first, which gives 0000001A0000.
  histogram.id = 26;
  std::string part = write_chartex(wb, 0, histogram, formulas);
  EXPECT_EQ(part.find('\n'), XML_DECLARATION.size() - 1);
  // The formula is handed on as given; B2:B20 is not cut to the used rows.
  EXPECT_EQ(formulas, std::vector<std::string>{"Sheet1!$B$2:$B$20"});
  EXPECT_EQ(part.find("strDim"), std::string::npos);
  EXPECT_NE(part.find("<cx:data id=\"0\"><cx:numDim type=\"val\"><cx:f>_xlchart.v1.0</cx:f></cx:numDim></cx:data>"),
            std::string::npos);
  EXPECT_NE(part.find("<cx:series layoutId=\"clusteredColumn\" uniqueId=\"{00000000-0000-0000-0000-0000001A0000}\">"),
            std::string::npos);
  EXPECT_NE(part.find("<cx:layoutPr><cx:binning intervalClosed=\"r\"/></cx:layoutPr>"), std::string::npos);
  EXPECT_EQ(occurrences(part, "<cx:catScaling gapWidth=\"0\"/>"), 1u);
  EXPECT_EQ(occurrences(part, "<cx:valScaling/>"), 1u);
  EXPECT_NE(part.find("<a:schemeClr val=\"accent1\"/>"), std::string::npos);

  // A second chart numbers on; a row reference is read along the row; a quoted name loses its
  // quotes, a reference name gets its cell's text.
  model::Chart waterfall = chart_of(
      ChartKind::Waterfall, {series_of("Sheet1!B2:B5", "Sheet1!B2:F2", "\"Sales\""), series_of("{1}", std::nullopt, "Sheet1!$B$1")});
  waterfall.title = "";
  // Two series are already there, so this adds four copies to make six, enough to go round the six
  // accent colours.
  waterfall.series.resize(6, series_of("Sheet1!B2:B5"));
  part = write_chartex(wb, 0, waterfall, formulas);
  // Entry 0 belongs to the histogram, so the waterfall's first formula, its categories, is entry
  // 1.
  EXPECT_EQ(formulas[1], "Sheet1!B2:F2");
  EXPECT_NE(part.find("<cx:strDim type=\"cat\"><cx:f dir=\"row\">_xlchart.v1.1</cx:f></cx:strDim>"
                      "<cx:numDim type=\"val\"><cx:f>_xlchart.v1.2</cx:f>"),
            std::string::npos);
  EXPECT_NE(part.find("<cx:tx><cx:txData><cx:v>Sales</cx:v></cx:txData></cx:tx>"), std::string::npos);
  // Data formulas are numbered before names. The categories take 1 and the six series' values take
  // 2 to 7, the literal among them, so the name of the second series gets 8. The quoted name of
  // the first series needs no formula.
  EXPECT_NE(part.find("<cx:tx><cx:txData><cx:f>_xlchart.v1.8</cx:f><cx:v>Sales</cx:v></cx:txData></cx:tx>"),
            std::string::npos);
  EXPECT_EQ(part.find("<cx:title"), std::string::npos);
  // Negative values 1 and 3 take the accent after the series' own; the sixth series wraps to 1.
  const std::string first_series = between(part, "uniqueId=\"{00000000-0000-0000-0000-000000000000}\">", "</cx:series>");
  EXPECT_NE(first_series.find("<cx:dataPt idx=\"1\"><cx:spPr><a:solidFill><a:schemeClr val=\"accent2\"/>"),
            std::string::npos);
  EXPECT_NE(first_series.find("<cx:dataPt idx=\"3\">"), std::string::npos);
  EXPECT_EQ(occurrences(first_series, "<cx:dataPt"), 2u);
  // The last digits of the id are the series index, 5 for the sixth series. Its own colour is
  // accent 6, so its negative points take the next one, which is accent 1 again.
  const std::string sixth = between(part, "0000-000000000005}\">", "</cx:series>");
  EXPECT_NE(sixth.find("<cx:dataPt idx=\"1\"><cx:spPr><a:solidFill><a:schemeClr val=\"accent1\"/>"), std::string::npos);

  // Treemaps colour each point when the series has no colour at all; funnels have one axis,
  // treemaps and sunbursts none.
  model::Chart treemap = chart_of(ChartKind::Treemap, {series_of("Sheet1!$B$2:$B$5")});
  part = write_chartex(wb, 0, treemap, formulas);
  // One coloured point for each of the four cells in B2:B5.
  EXPECT_EQ(occurrences(part, "<cx:dataPt"), 4u);
  EXPECT_EQ(part.find("<cx:axis"), std::string::npos);
  // Once the series has a colour, that single fill takes the place of the point colours.
  treemap.series[0].color = model::Color::from_rgb(0x123456);
  part = write_chartex(wb, 0, treemap, formulas);
  EXPECT_EQ(occurrences(part, "<cx:dataPt"), 0u);
  EXPECT_NE(part.find("<cx:spPr><a:solidFill><a:srgbClr val=\"123456\"/></a:solidFill></cx:spPr>"), std::string::npos);
  part = write_chartex(wb, 0, chart_of(ChartKind::Funnel, {series_of("{1}")}), formulas);
  EXPECT_EQ(occurrences(part, "<cx:axis "), 1u);
  EXPECT_NE(part.find("gapWidth=\"0.06\""), std::string::npos);
}

TEST(WriterCharts, StyleParts) {
  const std::string style = write_chart_style();
  // Takes what lies inside the root element, so that the walk below starts at depth 0 with the
  // root's direct children.
  const std::string body = between(style, "id=\"201\">", "</cs:chartStyle>");
  // A small tag scanner that counts the elements directly under the root. It takes the next
  // closing bracket as the end of a tag, so it holds only while no attribute value contains one
  // and the body has no comments.
  std::size_t top = 0;
  int depth = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '<') continue;
    const bool closing = body[i + 1] == '/';
    const std::size_t end = body.find('>', i);
    const bool empty = body[end - 1] == '/';
    if (closing) {
      --depth;
    } else {
      // The element is counted before the depth goes up. A self-closing one counts as well but
      // must not raise the depth, since no closing tag will lower it again.
      if (depth == 0) ++top;
      if (!empty) ++depth;
    }
  }
  EXPECT_EQ(top, 31u);
  EXPECT_EQ(occurrences(body, "<cs:dataPointMarkerLayout symbol=\"circle\" size=\"5\"/>"), 1u);
  EXPECT_EQ(write_chart_color_style(),
            std::string(XML_DECLARATION) +
                "<cs:colorStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\" "
                "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" meth=\"cycle\" id=\"10\">"
                "<a:schemeClr val=\"accent1\"/><a:schemeClr val=\"accent2\"/><a:schemeClr val=\"accent3\"/>"
                "<a:schemeClr val=\"accent4\"/><a:schemeClr val=\"accent5\"/><a:schemeClr val=\"accent6\"/>"
                "<cs:variation/></cs:colorStyle>");
}

}  // namespace writer_charts_test
}  // namespace quorvel::xlsx::testing
