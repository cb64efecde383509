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
#include "xlsx/tests/chart_part_builder.hpp"
#include "xlsx/tests/reader_test_support.hpp"
#include "xlsx/writer.hpp"

namespace quorvel::xlsx::testing {
namespace reader_kept_charts_test {

using namespace chart_part_builder;

std::string saved_chart_part(const model::Workbook& workbook) {
  auto saved = write_xlsx(workbook, XlsxKind::Xlsx);
  EXPECT_TRUE(saved.ok());
  return saved.ok() ? first_chart_part(*saved) : std::string();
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
  // A part of the strict namespaces is read, but not kept for a package of the transitional ones.
  std::string strict = chart_part(doughnut_pie);
  strict.replace(strict.find("http://schemas.openxmlformats.org/drawingml/2006/chart"),
                 std::string_view("http://schemas.openxmlformats.org/drawingml/2006/chart").size(),
                 "http://purl.oclc.org/ooxml/drawingml/chart");
  out = read_ok(package_with_chart(strict));
  ASSERT_EQ(out.workbook.sheets[0]->charts.size(), 1u);
  EXPECT_EQ(out.workbook.sheets[0]->charts[0].kept, nullptr);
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
