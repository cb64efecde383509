// Charts created, ranked, changed, switched and deleted through the dispatcher, and sparklines put
// into cells.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/insert/chart_build.hpp"
#include "engine/cmd/insert/handlers.hpp"
#include "model/json_records.hpp"
#include "model/workbook_json.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::insert_charts_test {

using namespace quorvel::engine::testing;
using model::ChartKind;

// Region and three quarters over A1:D5.
Engine engine_with_block() {
  // The numbers run 1 to 12 row by row, so B2 is 1 and D5 is 12. A1 holds a text, which makes row
  // 1 and column A read as headers and labels.
  Engine engine = engine_with_blank_book();
  EXPECT_TRUE(type_cells(engine, {{"A1", "Region"}, {"B1", "Q1"}, {"C1", "Q2"}, {"D1", "Q3"},
                                  {"A2", "North"}, {"B2", "1"}, {"C2", "2"}, {"D2", "3"},
                                  {"A3", "South"}, {"B3", "4"}, {"C3", "5"}, {"D3", "6"},
                                  {"A4", "East"}, {"B4", "7"}, {"C4", "8"}, {"D4", "9"},
                                  {"A5", "West"}, {"B5", "10"}, {"C5", "11"}, {"D5", "12"}})
                  .ok());
  return engine;
}

// The reference points into the model the engine holds at this moment. A test that compares a
// chart before and after a command copies it first.
const model::RunList<model::Chart>& charts_of(const Engine& engine, std::size_t sheet = 0) {
  return model_of(engine).sheets[sheet]->charts;
}

// Joins name, categories and values with " | " and writes "-" for a missing name or missing
// categories, so a series without a header reads "- | - | Sheet1!$A$1:$A$4".
std::string series_text(const model::Series& s) {
  return s.name.value_or("-") + " | " + s.categories.value_or("-") + " | " + s.values;
}

std::vector<std::string> series_texts(const model::Chart& chart) {
  std::vector<std::string> out;
  for (const model::Series& s : chart.series) out.push_back(series_text(s));
  return out;
}

TEST(InsertCharts, BlockWithHeadersGivesOneSeriesPerColumn) {
  Engine engine = engine_with_block();
  // `outcome` gives the result as JSON text, or the error text when a command fails, so one
  // comparison covers both ends.
  EXPECT_EQ(outcome(run(engine, "insert.chart", R"({"range": "A1:D5"})")), R"({"chart":1})");
  const model::Chart& c = charts_of(engine).at(0);
  // Each column after the first becomes a series: its header cell is the name, and all three share
  // the labels in A2:A5 as categories.
  EXPECT_EQ(series_texts(c), (std::vector<std::string>{
                                 "Sheet1!$B$1 | Sheet1!$A$2:$A$5 | Sheet1!$B$2:$B$5",
                                 "Sheet1!$C$1 | Sheet1!$A$2:$A$5 | Sheet1!$C$2:$C$5",
                                 "Sheet1!$D$1 | Sheet1!$A$2:$A$5 | Sheet1!$D$2:$D$5"}));
  EXPECT_EQ(c.title, "Chart Title");
  // The data ends in column D and the chart stands in F, at the top row of the data, so one column
  // stays free between them.
  EXPECT_EQ(core::range_ref_to_a1(core::RangeRef::single(c.anchor.cell)), "F1");
  EXPECT_EQ(c.anchor.width, 480);
  EXPECT_EQ(c.anchor.height, 288);
  EXPECT_EQ(c.anchor.mode, model::AnchorMode::MoveAndSize);
  // A single area is kept without dollar signs, unlike the series references. A source of several
  // areas is kept with them, as the tests further down show.
  EXPECT_EQ(c.source, "Sheet1!A1:D5");
  EXPECT_FALSE(c.by_rows);
  EXPECT_EQ(c.kind, ChartKind::ColumnClustered);
  EXPECT_EQ(c.legend, model::LegendPosition::Bottom);
  EXPECT_TRUE(c.gridlines);
  EXPECT_EQ(c.style, 1u);
  // The next chart takes the next id; deleting it gives the id back.
  EXPECT_EQ(outcome(run(engine, "insert.chart", R"({"range": "A1:D5"})")), R"({"chart":2})");
  // Without an id the command deletes the last chart, here the one with id 2.
  EXPECT_EQ(outcome(run(engine, "chart.delete")), "null");
  EXPECT_EQ(outcome(run(engine, "insert.chart", R"({"range": "A1:D5"})")), R"({"chart":2})");
  // Undo takes the chart away again.
  EXPECT_EQ(outcome(run(engine, "edit.undo")), R"({"undone":"Insert Chart"})");
  // Two inserts, a delete, one more insert and an undo leave only the first chart.
  EXPECT_EQ(charts_of(engine).size(), 1u);
}

TEST(InsertCharts, OrientationAndLayoutTable) {
  struct Case {
    // Each entry is split at its first "=", so a second one starts a formula: "A1==1/0" types
    // "=1/0" into A1.
    const char* cells;  // entries "A1=x;B1=y"
    const char* params;
    bool by_rows;
    std::vector<std::string> series;
    std::optional<std::string> title;
  };
  // The series run by rows when the rows plus one are fewer than the columns. A1:F4 gives 4 + 1 <
  // 6, by rows; A1:D2 gives 2 + 1 < 4, also by rows; A1:C3 gives 3 + 1 against 3, by columns.
  const std::vector<Case> cases = {
      // Five columns of four rows: 4 + 1 is not below 5, still by columns.
      {"A1=1;B1=2;C1=3;D1=4;E1=5;A4=6;E4=7", R"({"range": "A1:E4"})", false,
       {"- | - | Sheet1!$A$1:$A$4", "- | - | Sheet1!$B$1:$B$4", "- | - | Sheet1!$C$1:$C$4", "- | - | Sheet1!$D$1:$D$4",
        "- | - | Sheet1!$E$1:$E$4"},
       "Chart Title"},
      // Six columns: by rows.
      {"A1=1;F4=2", R"({"range": "A1:F4"})", true,
       {"- | - | Sheet1!$A$1:$F$1", "- | - | Sheet1!$A$2:$F$2", "- | - | Sheet1!$A$3:$F$3", "- | - | Sheet1!$A$4:$F$4"},
       "Chart Title"},
      // One cell is a two-corner reference.
      {"B2=5", R"({"range": "B2"})", false, {"- | - | Sheet1!$B$2:$B$2"}, std::nullopt},
      // A column of numbers under a text header: one series named by its header, titled by it.
      {"A1=Sales;A2=1;A3=2", R"({"range": "A1:A3"})", false, {"Sheet1!$A$1 | - | Sheet1!$A$2:$A$3"}, "Sales"},
      // An empty top-left cell makes the first column categories although it holds numbers.
      {"B1=X;C1=Y;A2=1;B2=2;C2=3;A3=4;B3=5;C3=6", R"({"range": "A1:C3"})", false,
       {"Sheet1!$B$1 | Sheet1!$A$2:$A$3 | Sheet1!$B$2:$B$3", "Sheet1!$C$1 | Sheet1!$A$2:$A$3 | Sheet1!$C$2:$C$3"},
       "Chart Title"},
      // A first row of empty cells is data, not a header.
      {"A2=1;B2=2", R"({"range": "A1:B2"})", false, {"- | - | Sheet1!$A$1:$A$2", "- | - | Sheet1!$B$1:$B$2"},
       "Chart Title"},
      // One series whose name shows an error: the title is its literal.
      {"A1==1/0;A2=3", R"({"range": "A1:A2"})", false, {"- | - | Sheet1!$A$1:$A$2"}, std::nullopt},
      {"B1=x;C1=y;D1=z;A2==NA();B2=1;C2=2;D2=3", R"({"range": "A1:D2"})", true,
       {"Sheet1!$A$2 | Sheet1!$B$1:$D$1 | Sheet1!$B$2:$D$2"}, "#N/A"},
      // A text title wins, even empty.
      {"A1=Sales;A2=1", R"({"range": "A1:A2", "title": ""})", false, {"Sheet1!$A$1 | - | Sheet1!$A$2:$A$2"}, ""},
      // Scatter takes the first series as x; bubble keeps both.
      {"A1=1;B1=2;A2=3;B2=4", R"({"range": "A1:B2", "type": "scatter"})", false, {"- | Sheet1!$A$1:$A$2 | Sheet1!$B$1:$B$2"},
       std::nullopt},
      {"A1=1;B1=2;A2=3;B2=4", R"({"range": "A1:B2", "type": "bubble"})", false,
       {"- | - | Sheet1!$A$1:$A$2", "- | - | Sheet1!$B$1:$B$2"}, "Chart Title"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    std::vector<std::pair<std::string, std::string>> entries;
    std::string_view rest = c.cells;
    while (!rest.empty()) {
      const std::size_t semi = rest.find(';');
      // For the last entry `semi` is npos, and `substr` then takes all that is left.
      const std::string_view piece = rest.substr(0, semi);
      const std::size_t eq = piece.find('=');
      entries.emplace_back(std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1)));
      // The end needs its own case: npos + 1 wraps round to 0, which would give back the same rest
      // and never end the loop.
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    }
    ASSERT_TRUE(type_cells(engine, entries).ok()) << c.cells;
    ASSERT_TRUE(run(engine, "insert.chart", c.params).ok()) << c.params;
    const model::Chart& chart = charts_of(engine).at(0);
    EXPECT_EQ(chart.by_rows, c.by_rows) << c.params << " " << c.cells;
    EXPECT_EQ(series_texts(chart), c.series) << c.params << " " << c.cells;
    // A missing title and an empty one are different results. The case with `"title": ""` expects
    // an empty text, while the single-cell chart expects no title at all.
    EXPECT_EQ(chart.title, c.title) << c.params << " " << c.cells;
  }
}

TEST(InsertCharts, SeveralAreasReadAsTheBlockTheyMake) {
  struct Case {
    const char* what;
    const char* selection;  // set as the window's selection when `params` names no range
    const char* params;
    bool by_rows;
    std::vector<std::string> series;
    const char* source;  // as Select Data shows it, without "="
  };
  // Areas that line up are joined as if the cells between them were not there, so A1:A5 with C1:C5
  // reads like a block of two columns. The source keeps the order in which the areas were given,
  // even when the labels come last, but the labels still become the categories.
  const std::vector<Case> cases = {
      {"labels with a column two to the right", "", R"({"range": "A1:A5,C1:C5"})", false,
       {"Sheet1!$C$1 | Sheet1!$A$2:$A$5 | Sheet1!$C$2:$C$5"}, "Sheet1!$A$1:$A$5,Sheet1!$C$1:$C$5"},
      {"the same areas Ctrl-selected in the window", "A1:A5,C1:C5", "{}", false,
       {"Sheet1!$C$1 | Sheet1!$A$2:$A$5 | Sheet1!$C$2:$C$5"}, "Sheet1!$A$1:$A$5,Sheet1!$C$1:$C$5"},
      {"labels and two columns of a wider area", "", R"({"range": "A1:A5,C1:D5"})", false,
       {"Sheet1!$C$1 | Sheet1!$A$2:$A$5 | Sheet1!$C$2:$C$5", "Sheet1!$D$1 | Sheet1!$A$2:$A$5 | Sheet1!$D$2:$D$5"},
       "Sheet1!$A$1:$A$5,Sheet1!$C$1:$D$5"},
      {"the labels selected last still give the categories", "", R"({"range": "C1:C5,A1:A5"})", false,
       {"Sheet1!$C$1 | Sheet1!$A$2:$A$5 | Sheet1!$C$2:$C$5"}, "Sheet1!$C$1:$C$5,Sheet1!$A$1:$A$5"},
      {"dates give the categories", "", R"({"range": "E1:E5,B1:B5"})", false,
       {"Sheet1!$B$1 | Sheet1!$E$2:$E$5 | Sheet1!$B$2:$B$5"}, "Sheet1!$E$1:$E$5,Sheet1!$B$1:$B$5"},
      {"rows stacked over the same columns", "", R"({"range": "A1:D1,A4:D4"})", true,
       {"Sheet1!$A$4 | Sheet1!$B$1:$D$1 | Sheet1!$B$4:$D$4"}, "Sheet1!$A$1:$D$1,Sheet1!$A$4:$D$4"},
      {"areas that do not line up: the first area alone", "", R"({"range": "B1:B5,C2:C3"})", false,
       {"Sheet1!$B$1 | - | Sheet1!$B$2:$B$5"}, "Sheet1!B1:B5"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_block();
    // Column E gets dates, which are stored as numbers but must still be taken as labels when
    // E1:E5 is given beside the amounts.
    ASSERT_TRUE(type_cells(engine, {{"E1", "Day"}, {"E2", "1/2/2024"}, {"E3", "1/3/2024"}, {"E4", "1/4/2024"},
                                    {"E5", "1/5/2024"}})
                    .ok());
    // An empty selection text means that the range comes in `params`. Otherwise the window's
    // selection is set first, and `insert.chart` runs without a range and has to pick it up.
    if (*c.selection != '\0') ASSERT_TRUE(run(engine, "selection.set", std::string(R"({"range": ")") + c.selection + "\"}").ok());
    ASSERT_EQ(outcome(run(engine, "insert.chart", c.params)), R"({"chart":1})") << c.what;
    const model::Chart& chart = charts_of(engine).at(0);
    EXPECT_EQ(chart.by_rows, c.by_rows) << c.what;
    EXPECT_EQ(series_texts(chart), c.series) << c.what;
    EXPECT_EQ(chart.source, std::optional<std::string>(c.source)) << c.what;
    // Select Data sends the range it shows back unchanged: the chart stays as it is.
    const model::Chart made = chart;
    const CommandResult again =
        run(engine, "chart.selectData", std::string(R"({"chart": 1, "range": "=)") + c.source + "\"}");
    ASSERT_TRUE(again.ok()) << c.what << ": " << outcome(again);
    // Reading the shown source again must give equal series, which holds only if the text names
    // the very cells that the first reading used. This includes the case where only the first area
    // was taken.
    EXPECT_EQ(charts_of(engine).at(0).series, made.series) << c.what;
    EXPECT_EQ(charts_of(engine).at(0).source, made.source) << c.what;
  }
  // Areas Select Data cannot read as one block are refused, the chart unchanged.
  {
    Engine engine = engine_with_block();
    ASSERT_TRUE(run(engine, "insert.chart", R"({"range": "A1:A5,C1:C5"})").ok());
    // Areas that do not line up, a sheet that does not exist, and an empty last area.
    // `insert.chart` falls back to the first area when areas do not line up, while
    // `chart.selectData` refuses, so that an edited range is never taken in part.
    for (const char* range : {"=Sheet1!A1:A5,Sheet1!C2:C3", "=Sheet1!A1:A5,Nowhere!C1:C5", "=A1:A5,"}) {
      EXPECT_FALSE(run(engine, "chart.selectData", std::string(R"({"chart": 1, "range": ")") + range + "\"}").ok())
          << range;
    }
    EXPECT_EQ(charts_of(engine).at(0).source, std::optional<std::string>("Sheet1!$A$1:$A$5,Sheet1!$C$1:$C$5"));
  }
  // Recommendations read the same block: one series of four points.
  Engine engine = engine_with_block();
  auto ranked = run(engine, "insert.chartRecommendations", R"({"range": "A1:A5,C1:C5"})");
  ASSERT_TRUE(ranked.ok()) << outcome(ranked);
  // "Pie" in third place marks a single series without negative numbers; with two series that
  // place goes to "Stacked Column". It therefore shows that column B between the areas was not
  // counted.
  EXPECT_EQ(ranked.value().at(2).at("label"), "Pie") << ranked.value().dump();
}

TEST(InsertCharts, KindsByExactNames) {
  struct Case {
    const char* type;
    const char* subtype;
    ChartKind kind;
  };
  // Type names match letter for letter: "Column" and "boxwhisker" count as unknown and give a
  // clustered column, whatever the subtype. A known type with a subtype it does not have falls
  // back to its plain kind, so "area" with "stacked100" is Area and "pie" with "stacked" is Pie.
  const std::vector<Case> cases = {
      {"column", "", ChartKind::ColumnClustered},   {"Column", "", ChartKind::ColumnClustered},
      {"unknown", "stacked", ChartKind::ColumnClustered}, {"column", "clustered", ChartKind::ColumnClustered},
      {"column", "stacked100", ChartKind::ColumnStacked100}, {"bar", "stacked", ChartKind::BarStacked},
      {"bar", "stacked100", ChartKind::BarStacked100}, {"line", "markers", ChartKind::LineMarkers},
      {"line", "stacked", ChartKind::LineStacked},  {"area", "stacked100", ChartKind::Area},
      {"area", "stacked", ChartKind::AreaStacked},  {"scatter", "lines", ChartKind::ScatterLines},
      {"pie", "stacked", ChartKind::Pie},           {"boxWhisker", "", ChartKind::BoxWhisker},
      {"boxwhisker", "", ChartKind::ColumnClustered}, {"combo", "", ChartKind::Combo},
  };
  for (const Case& c : cases) EXPECT_EQ(insert::chart_kind_from_names(c.type, c.subtype), c.kind) << c.type << "/" << c.subtype;
  // Legend and gridlines by kind.
  struct Look {
    const char* type;
    model::LegendPosition legend;
    bool gridlines;
  };
  // Only pie and doughnut put the legend on the right. Gridlines are off for these two and for
  // funnel, treemap and sunburst, and on for line and radar.
  const std::vector<Look> looks = {{"pie", model::LegendPosition::Right, false},
                                   {"doughnut", model::LegendPosition::Right, false},
                                   {"funnel", model::LegendPosition::Bottom, false},
                                   {"treemap", model::LegendPosition::Bottom, false},
                                   {"sunburst", model::LegendPosition::Bottom, false},
                                   {"line", model::LegendPosition::Bottom, true},
                                   {"radar", model::LegendPosition::Bottom, true}};
  for (const Look& l : looks) {
    Engine engine = engine_with_block();
    ASSERT_TRUE(run(engine, "insert.chart", std::string(R"({"range": "A1:D5", "type": ")") + l.type + "\"}").ok());
    EXPECT_EQ(charts_of(engine).at(0).legend, l.legend) << l.type;
    EXPECT_EQ(charts_of(engine).at(0).gridlines, l.gridlines) << l.type;
  }
}

TEST(InsertCharts, Recommendations) {
  struct Case {
    const char* cells;
    const char* range;
    std::string first_labels;  // labels joined by ", ", or the error text
  };
  std::string twelve, negative;
  // Two columns of numbers under headers suggest a scatter chart. Pie and doughnut need one series
  // of more than one number and none negative. Up to twelve points columns come first; from
  // thirteen on a line leads, as A1:A12 and A1:A13 show. Stacked kinds appear only with several
  // series of shared categories.
  const std::vector<Case> cases = {
      {"A1=x;B1=y;A2=1;B2=2;A3=3;B3=4", "A1:B3", "Scatter, Line with Markers, Clustered Column"},
      {"A1=1;A2=2;A3=3;A4=4;A5=5;A6=6;A7=7;A8=8;A9=9;A10=10;A11=11;A12=12", "A1:A12",
       "Clustered Column, Clustered Bar, Pie, Doughnut, Line with Markers"},
      {"A1=1;A2=-2;A3=3", "A1:A3", "Clustered Column, Clustered Bar, Line with Markers"},
      {"A1=1", "A1", "Clustered Column, Clustered Bar, Line with Markers"},
      {"A1=1;A13=2", "A1:A13", "Line, Clustered Column, Area"},
      {"A1=k;B1=x;C1=y;A2=a;B2=1;C2=2", "A1:C2",
       "Clustered Column, Clustered Bar, Stacked Column, Line with Markers, Stacked Bar"},
      {"A1=k;B1=x;C1=y;A2=a;B2=1;C2=2;A14=b", "A1:C14", "Line, Clustered Column, Area, Stacked Column"},
      {"A1=a;A2=b", "A1:A2", "Select data for the chart first."},
      // Numbers spilled into the block count; so does one number in the last of several series.
      {"A1==SEQUENCE(3)", "A1:A3", "Clustered Column, Clustered Bar, Pie, Doughnut, Line with Markers"},
      {"A1==SEQUENCE(3,1,-1)", "A1:A3", "Clustered Column, Clustered Bar, Line with Markers"},
      {"A1=k;B1=x;C1=y;A2=a;B2=t;A3=b;B3=u;A4=c;B4=w;C4=5", "A1:C4",
       "Clustered Column, Clustered Bar, Stacked Column, Line with Markers, Stacked Bar"},
      {"A1=k;B1=x;C1=y;A2=a;B2=t;A3=b;B3=u;A4=c;B4=w;C4=v", "A1:C4", "Select data for the chart first."},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    std::vector<std::pair<std::string, std::string>> entries;
    std::string_view rest = c.cells;
    while (!rest.empty()) {
      const std::size_t semi = rest.find(';');
      const std::string_view piece = rest.substr(0, semi);
      // Only the first "=" separates the cell from its input, so "A1==SEQUENCE(3)" types a formula
      // that spills over A1:A3.
      const std::size_t eq = piece.find('=');
      entries.emplace_back(std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1)));
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    }
    ASSERT_TRUE(type_cells(engine, entries).ok());
    const CommandResult r = run(engine, "insert.chartRecommendations", std::string(R"({"range": ")") + c.range + "\"}");
    std::string labels;
    if (r.ok()) {
      // The labels are joined in the order of the ranking, so a change of order fails as well as a
      // missing kind.
      for (const Json& item : r.value()) labels += (labels.empty() ? "" : ", ") + item["label"].get<std::string>();
    } else {
      // A refusal goes into the same string, which lets the table hold error texts beside the
      // lists.
      labels = r.error().text();
    }
    EXPECT_EQ(labels, c.first_labels) << c.cells;
  }
  // The whole first entry, and no log entry or undo step for the query.
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "x"}, {"B1", "y"}, {"A2", "1"}, {"B2", "2"}}).ok());
  // Both sizes are taken after the cells are typed, so the comparison below sees only what the
  // recommendation query itself adds.
  const std::size_t undo = engine.active_book()->undo.size();
  const std::size_t log = engine.action_log.size();
  // The first 51 characters are exactly the opening bracket, the first entry and the comma after
  // it. The entry's keys stand in alphabetical order, as the JSON library sorts them.
  EXPECT_EQ(outcome(run(engine, "insert.chartRecommendations", R"({"range": "A1:B2"})")).substr(0, 51),
            R"([{"label":"Scatter","subtype":"","type":"scatter"},)");
  EXPECT_EQ(engine.active_book()->undo.size(), undo);
  EXPECT_EQ(engine.action_log.size(), log);
  // "auto" and Recommended Charts without a type take the first; text only refuses them, an explicit
  // type still creates.
  ASSERT_TRUE(run(engine, "insert.recommendedCharts", R"({"range": "A1:B2"})").ok());
  EXPECT_EQ(charts_of(engine).back().kind, ChartKind::Scatter);
  ASSERT_TRUE(run(engine, "insert.recommendedCharts", R"({"range": "A1:B2", "type": "bar"})").ok());
  // A type given by the caller wins over the ranking, which would have put a scatter chart first
  // for this range.
  EXPECT_EQ(charts_of(engine).back().kind, ChartKind::BarClustered);
  ASSERT_TRUE(run(engine, "insert.chart", R"({"range": "A1:B2", "type": "auto"})").ok());
  EXPECT_EQ(charts_of(engine).back().kind, ChartKind::Scatter);
  ASSERT_TRUE(type_cells(engine, {{"D1", "a"}, {"D2", "b"}}).ok());
  EXPECT_EQ(outcome(run(engine, "insert.recommendedCharts", R"({"range": "D1:D2"})")), "Select data for the chart first.");
  EXPECT_EQ(outcome(run(engine, "insert.chart", R"({"range": "D1:D2", "type": "auto"})")), "Select data for the chart first.");
  // Without a ranking to make, the check for numbers does not apply, so even two texts give a
  // chart.
  EXPECT_TRUE(run(engine, "insert.chart", R"({"range": "D1:D2", "type": "line"})").ok());
}

TEST(InsertCharts, RefusalsChangeNothing) {
  struct Case {
    const char* id;
    const char* params;
    const char* error;
  };
  // ALM is column 1,001, so A1:ALM1001 covers 1,002,001 cells, just past the limit of 1,000,000.
  // The recommendations report the error under `insert.chart`. A null error means that only the
  // refusal is checked, not its text.
  const std::vector<Case> cases = {
      {"insert.chart", R"({"range": "A1:ALM1001"})", "invalid parameters for `insert.chart`: range too large for a chart"},
      {"insert.chartRecommendations", R"({"range": "A1:ALM1001"})",
       "invalid parameters for `insert.chart`: range too large for a chart"},
      {"insert.chart", R"({"range": "A1:D5", "at": "Sheet2!A1"})", nullptr},
      {"insert.chart", R"({"range": "nowhere"})", nullptr},
      {"chart.set", R"({"style": 3})", "invalid parameters for `chart`: no such chart"},
      {"chart.switchRowColumn", "{}", "invalid parameters for `chart`: no such chart"},
      {"chart.delete", R"({"chart": 7})", "invalid parameters for `chart`: no such chart"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_block();
    ASSERT_TRUE(run(engine, "home.insertSheet").ok());
    // The model is replaced by a copy whose active sheet is the first one. Ranges without a sheet
    // name then mean Sheet1 with its data, and Sheet2 exists for the case that tries to place a
    // chart there.
    engine.active_book()->model = std::make_shared<const model::Workbook>([&] {
      model::Workbook wb = model_of(engine);
      wb.active_sheet = 0;
      return wb;
    }());
    const SharedWorkbook before = engine.active_book()->model;
    const CommandResult r = run(engine, c.id, c.params);
    ASSERT_FALSE(r.ok()) << c.id << " " << c.params;
    if (c.error != nullptr) EXPECT_EQ(r.error().text(), c.error) << c.params;
    // This compares the pointers, not the contents: a refused command must leave the very same
    // model in place, which is stricter than an equal copy.
    EXPECT_EQ(engine.active_book()->model, before) << c.params;
  }
  // 1000 x 1000 passes the limit.
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}}).ok());
  // ALL is column 1,000, so the range has exactly 1,000,000 cells, the largest size still taken,
  // although only A1 is filled.
  EXPECT_TRUE(run(engine, "insert.chart", R"({"range": "A1:ALL1000"})").ok());
}

TEST(ChartCommands, ResolveChartArg) {
  Engine engine = engine_with_block();
  // The charts get the ids 1, 2 and 3 and stand at the indexes 0, 1 and 2. The table expects
  // indexes, so id 1 gives "0".
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(run(engine, "insert.chart", R"({"range": "A1:D5"})").ok());
  struct Case {
    const char* params;
    std::string outcome;  // the chart index, or the error
  };
  // With no id the last chart is meant, index 2. A whole number written as 2.0 is accepted. Text,
  // negative numbers and fractions are refused by type, while a whole number that no chart carries
  // gives "no such chart".
  const std::vector<Case> cases = {
      {"{}", "2"}, {R"({"chart": 1})", "0"}, {R"({"chart": 2.0})", "1"},
      // An id of another kind is refused, never taken for the last chart.
      {R"({"chart": "1"})", "invalid parameters for `chart`: `chart` must be an id (a whole number of at least 0), not `\"1\"`"},
      {R"({"chart": -1})", "invalid parameters for `chart`: `chart` must be an id (a whole number of at least 0), not `-1`"},
      {R"({"chart": 2.5})", "invalid parameters for `chart`: `chart` must be an id (a whole number of at least 0), not `2.5`"},
      {R"({"chart": 9})", "invalid parameters for `chart`: no such chart"},
      {R"({"chart": 99999999999})", "invalid parameters for `chart`: no such chart"},
  };
  for (const Case& c : cases) {
    auto r = insert::resolve_chart_arg(engine, Json::parse(c.params));
    EXPECT_EQ(r.ok() ? std::to_string(r->chart) : r.error().text(), c.outcome) << c.params;
  }
  // An id at the top of the range compares as 2^32 - 1.
  ASSERT_TRUE(run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
                // No command sets an id, so the test writes it inside an edit transaction. The
                // chart at index 1 now carries the largest 32-bit id.
                model::sheet_mut(tx.workbook, 0)->charts[1].id = UINT32_MAX;
                return Json(nullptr);
              }).ok());
  auto top = insert::resolve_chart_arg(engine, Json::parse(R"({"chart": 99999999999})"));
  ASSERT_TRUE(top.ok());
  // The same request found nothing in the table above. The id is limited to 2^32 - 1 rather than
  // cut to its low bits, so it now meets this chart.
  EXPECT_EQ(top->chart, 1u);
  // Delete by id removes that chart wherever it stands.
  ASSERT_TRUE(run(engine, "chart.delete", R"({"chart": 1})").ok());
  ASSERT_EQ(charts_of(engine).size(), 2u);
  // The chart with id 1 stood first; once it is gone, the one from index 1 moves up to index 0.
  EXPECT_EQ(charts_of(engine)[0].id, UINT32_MAX);
}

TEST(ChartCommands, SetPropertiesInKeyOrder) {
  struct Case {
    const char* params;
    // Reads one property as text, so that numbers, kinds and optional titles can share one table.
    std::function<std::string(const model::Chart&)> field;
    std::string expected;
  };
  auto style = [](const model::Chart& c) { return std::to_string(c.style); };
  auto legend = [](const model::Chart& c) { return std::to_string(int(c.legend)); };
  auto width = [](const model::Chart& c) { return std::to_string(int(c.anchor.width)); };
  auto height = [](const model::Chart& c) { return std::to_string(int(c.anchor.height)); };
  // The brackets tell an empty title, "[]", from a removed one, "none".
  auto title = [](const model::Chart& c) { return c.title ? "[" + *c.title + "]" : std::string("none"); };
  auto kind = [](const model::Chart& c) { return std::to_string(int(c.kind)); };
  auto dx = [](const model::Chart& c) { return std::to_string(c.anchor.dx); };
  // Whole style numbers are held between 1 and 16, so 40 becomes 16; 2.5 is ignored and the style
  // stays 1. Sizes are held between 20 and 10,000. A legend must be spelled exactly, so "Top" and
  // 3 leave it at the bottom. A subtype without a type changes nothing. 1e39 is past the range of
  // a float and must end at the limit, not at infinity.
  const std::vector<Case> cases = {
      {R"({"style": 0})", style, "1"},
      {R"({"style": 40})", style, "16"},
      {R"({"style": -3})", style, "1"},
      {R"({"style": 2.5})", style, "1"},
      {R"({"style": 7})", style, "7"},
      {R"({"legend": "Top"})", legend, std::to_string(int(model::LegendPosition::Bottom))},
      {R"({"legend": "top"})", legend, std::to_string(int(model::LegendPosition::Top))},
      {R"({"legend": 3})", legend, std::to_string(int(model::LegendPosition::Bottom))},
      {R"({"width": 5})", width, "20"},
      {R"({"height": 50000})", height, "10000"},
      {R"({"width": 1e39})", width, "10000"},
      {R"({"title": null})", title, "none"},
      {R"({"title": ""})", title, "[]"},
      {R"({"legend": "none"})", title, "[Chart Title]"},
      {R"({"subtype": "stacked"})", kind, std::to_string(int(ChartKind::ColumnClustered))},
      {R"({"type": "bar", "subtype": "stacked100"})", kind, std::to_string(int(ChartKind::BarStacked100))},
      {R"({"dx": -12.5})", dx, std::to_string(-12.5f)},
      {R"({"dx": 1e39})", dx, std::to_string(model::MAX_ANCHOR_LENGTH)},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_block();
    ASSERT_TRUE(run(engine, "insert.chart", R"({"range": "A1:D5"})").ok());
    // The command answers null even when the value is ignored, so only the property read below
    // tells whether it took effect.
    EXPECT_EQ(outcome(run(engine, "chart.set", c.params)), "null") << c.params;
    EXPECT_EQ(c.field(charts_of(engine).at(0)), c.expected) << c.params;
  }
  // The kind changes alone: the series stay; `at` moves the anchor cell only.
  Engine engine = engine_with_block();
  ASSERT_TRUE(run(engine, "insert.chart", R"({"range": "A1:D5"})").ok());
  const std::vector<std::string> before = series_texts(charts_of(engine)[0]);
  ASSERT_TRUE(run(engine, "chart.set", R"({"type": "pie", "at": "H3", "gridlines": false, "dataLabels": true})").ok());
  const model::Chart& c = charts_of(engine)[0];
  EXPECT_EQ(series_texts(c), before);
  EXPECT_EQ(c.kind, ChartKind::Pie);
  EXPECT_EQ(core::range_ref_to_a1(core::RangeRef::single(c.anchor.cell)), "H3");
  EXPECT_EQ(c.anchor.width, 480);
  EXPECT_FALSE(c.gridlines);
  EXPECT_TRUE(c.data_labels);
  // A chart inserted as a pie gets its legend on the right. Changing the kind afterwards leaves
  // the legend where it was, at the bottom.
  EXPECT_EQ(c.legend, model::LegendPosition::Bottom);
  EXPECT_FALSE(run(engine, "chart.set", R"({"at": "nowhere"})").ok());

  // A title typed or removed no longer comes from its cell; a title left alone keeps its cell.
  const std::vector<std::pair<const char*, std::vector<bool>>> linked = {
      {R"({"title": "Typed"})", {false, true, true}},
      {R"({"xTitle": null, "legend": "top"})", {true, false, true}},
      {R"({"style": 3})", {true, true, true}},
  };
  // `kept` says for the chart title, the x title and the y title, in this order, whether the link
  // to its cell is still there after the command.
  for (const auto& [params, kept] : linked) {
    Engine linked_engine = engine_with_block();
    ASSERT_TRUE(run(linked_engine, "insert.chart", R"({"range": "A1:D5"})").ok());
    ASSERT_TRUE(run_edit_transaction(linked_engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
                  model::Chart& chart = model::sheet_mut(tx.workbook, 0)->charts.mut(0);
                  // The links are written straight into the chart, all three, so that each case
                  // starts with every title linked and shows which links the command drops.
                  chart.title_ref = "Sheet1!$B$1";
                  chart.x_title = "Region";
                  chart.x_title_ref = "Sheet1!$A$1";
                  chart.y_title = "Q3";
                  chart.y_title_ref = "Sheet1!$D$1";
                  return Json(nullptr);
                }).ok());
    ASSERT_TRUE(run(linked_engine, "chart.set", params).ok()) << params;
    const model::Chart& chart = charts_of(linked_engine).at(0);
    EXPECT_EQ(chart.title_ref.has_value(), kept[0]) << params;
    // Setting the x title to null drops its link just as a typed text would, while the legend in
    // the same call touches no link.
    EXPECT_EQ(chart.x_title_ref.has_value(), kept[1]) << params;
    EXPECT_EQ(chart.y_title_ref.has_value(), kept[2]) << params;
  }
}

// A sheet of many rows makes one series a row, built in pieces: every series, those at the pieces'
// edges among them, names its own row, in order.
TEST(ChartCommands, RowSeriesOfManyRowsEachNameTheirRow) {
  // Large enough for the series to be built in several pieces. The sheet is filled directly
  // through the cell store, with no engine or command in between.
  constexpr std::uint32_t rows = 30'000;
  model::Sheet sheet;
  sheet.name = "Data";
  // Rows and columns count from 0 here: the headers go into B1 and C1, and A1 stays empty, so
  // column A reads as names and row 1 as categories.
  model::store_set_cell(sheet.cells, 0, 1, model::Cell{core::text_value("x"), nullptr, 0});
  model::store_set_cell(sheet.cells, 0, 2, model::Cell{core::text_value("y"), nullptr, 0});
  for (std::uint32_t r = 1; r <= rows; ++r) {
    model::store_set_cell(sheet.cells, r, 0, model::Cell{core::text_value("r" + std::to_string(r)), nullptr, 0});
    model::store_set_cell(sheet.cells, r, 1, model::Cell{core::Value::number(r), nullptr, 0});
    model::store_set_cell(sheet.cells, r, 2, model::Cell{core::Value::number(2.0 * r), nullptr, 0});
  }
  // The range ends at row index `rows`, so it holds the header row and 30,000 data rows; the last
  // argument asks for one series per row.
  const std::vector<model::Series> series = insert::series_from_range(sheet, {{0, 0}, {rows, 2}}, true);
  ASSERT_EQ(series.size(), rows);
  for (std::uint32_t i = 0; i < rows; ++i) {
    // Series 0 belongs to sheet row 2: one step for the header row and one because sheet rows
    // count from 1.
    const std::string row = std::to_string(i + 2);
    const std::string expected = "Data!$A$" + row + " | Data!$B$1:$C$1 | Data!$B$" + row + ":$C$" + row;
    // The loop stops at the first wrong series, since one shifted by a row would otherwise report
    // thousands of failures.
    if (series_text(series[i]) != expected) {
      ADD_FAILURE() << "series " << i << ": " << series_text(series[i]);
      break;
    }
  }
}

TEST(ChartCommands, SwitchRowColumn) {
  Engine engine = engine_with_block();
  ASSERT_TRUE(run(engine, "insert.chart", R"({"range": "A1:D5"})").ok());
  // A copy, kept to show that switching twice gives back the same series and direction.
  const model::Chart first = charts_of(engine)[0];
  ASSERT_TRUE(run(engine, "chart.switchRowColumn").ok());
  const model::Chart& switched = charts_of(engine)[0];
  EXPECT_TRUE(switched.by_rows);
  ASSERT_EQ(switched.series.size(), 4u);
  // North's row is now a series: its label A2 is the name, and the quarter headers B1:D1, names
  // before, are the categories.
  EXPECT_EQ(series_text(switched.series[0]), "Sheet1!$A$2 | Sheet1!$B$1:$D$1 | Sheet1!$B$2:$D$2");
  ASSERT_TRUE(run(engine, "chart.switchRowColumn").ok());
  EXPECT_EQ(charts_of(engine)[0].series, first.series);
  EXPECT_EQ(charts_of(engine)[0].by_rows, first.by_rows);

  // Colours and trend lines go; a whole-column source shrinks to the rows in use; a source without a
  // sheet that matches takes the chart's own sheet.
  ASSERT_TRUE(run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
                model::Chart& c = model::sheet_mut(tx.workbook, 0)->charts[0];
                c.series[0].color = model::Color::from_rgb(0xFF0000);
                c.series[0].trendlines.emplace_back();
                // A source that names a missing sheet and whole columns at once. The data in use
                // ends at row 5, so the switch has to read B1:D5 of the chart's own sheet.
                c.source = "Gone!B:D";
                return Json(nullptr);
              }).ok());
  ASSERT_TRUE(run(engine, "chart.switchRowColumn").ok());
  const model::Chart& c = charts_of(engine)[0];
  // The stored source stays as it was, although the cells were read from Sheet1.
  EXPECT_EQ(c.source, "Gone!B:D");
  ASSERT_FALSE(c.series.empty());
  EXPECT_FALSE(c.series[0].color);
  EXPECT_TRUE(c.series[0].trendlines.empty());
  // Column B holds numbers and is now the first of the block, so it is data and the series has no
  // name. Row 1 with its texts still gives the categories.
  EXPECT_EQ(series_text(c.series.back()), "- | Sheet1!$B$1:$D$1 | Sheet1!$B$5:$D$5");

  // Without a source the series give it; two sheets, or a reference without a sheet, leave the chart.
  struct Case {
    std::vector<std::string> values;
    bool changes;
  };
  // The first case works because both references lie on one sheet and together cover B2:C5. The
  // last is a formula, not a reference, so no source can be read from it.
  const std::vector<Case> cases = {{{"Sheet1!$B$2:$B$5", "Sheet1!$C$2:$C$5"}, true},
                                   {{"Sheet1!$B$2:$B$5", "Sheet2!$C$2:$C$5"}, false},
                                   {{"$B$2:$B$5"}, false},
                                   {{"SUM(Sheet1!B2:B5)"}, false}};
  for (const Case& k : cases) {
    ASSERT_TRUE(run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
                  model::Chart& ch = model::sheet_mut(tx.workbook, 0)->charts[0];
                  // With no source, the switch has only the references in the series to go by.
                  ch.source.reset();
                  ch.by_rows = false;
                  ch.series.clear();
                  for (const std::string& v : k.values) {
                    model::Series s;
                    s.values = v;
                    ch.series.push_back(s);
                  }
                  return Json(nullptr);
                }).ok());
    const model::Chart before = charts_of(engine)[0];
    ASSERT_TRUE(run(engine, "chart.switchRowColumn").ok());
    // The switch reports success in every case. Where no source can be found it leaves the chart
    // exactly as it was instead of failing.
    EXPECT_EQ(charts_of(engine)[0] != before, k.changes) << k.values[0];
    if (k.changes) EXPECT_EQ(charts_of(engine)[0].source, "Sheet1!B2:C5");
  }
}

// A chart of separate columns (labels in B, amounts in D and E, texts in C between them) switched
// reads the cells of its areas only, and a second switch gives the chart it started from.
TEST(ChartCommands, SwitchKeepsAChartOfSeveralAreasOnItsCells) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"B1", "Item"}, {"C1", "Note"}, {"D1", "Amount"}, {"E1", "Tax"},
                                  {"B2", "pen"},  {"C2", "blue"}, {"D2", "3"},      {"E2", "1"},
                                  {"B3", "ink"},  {"C3", "red"},  {"D3", "5"},      {"E3", "2"},
                                  {"B4", "pad"},  {"C4", "grey"}, {"D4", "2"},      {"E4", "1"}})
                  .ok());
  // The areas leave out column C. The labels in B name the categories, and D and E give one series
  // each.
  ASSERT_TRUE(run(engine, "insert.chart", R"({"range": "B1:B4,D1:E4"})").ok());
  const model::Chart first = charts_of(engine)[0];
  ASSERT_EQ(first.series.size(), 2u);
  EXPECT_EQ(series_text(first.series[0]), "Sheet1!$D$1 | Sheet1!$B$2:$B$4 | Sheet1!$D$2:$D$4");

  ASSERT_TRUE(run(engine, "chart.switchRowColumn").ok());
  const model::Chart switched = charts_of(engine)[0];
  EXPECT_EQ(switched.source, first.source);
  EXPECT_NE(switched.by_rows, first.by_rows);
  ASSERT_EQ(switched.series.size(), 3u);
  // The pen row: its name comes from B2, and the series reads D2:E2 as one piece because the two
  // amount columns lie side by side.
  EXPECT_EQ(series_text(switched.series[0]), "Sheet1!$B$2 | Sheet1!$D$1:$E$1 | Sheet1!$D$2:$E$2");
  for (const model::Series& series : switched.series) {
    for (const std::string& text : {series.values, series.categories.value_or(""), series.name.value_or("")}) {
      // The references use absolute addresses, so "$C$" would appear in them if the switch had
      // read the whole block from B to E.
      EXPECT_EQ(text.find("$C$"), std::string::npos) << text;
    }
  }
  ASSERT_TRUE(run(engine, "chart.switchRowColumn").ok());
  EXPECT_EQ(charts_of(engine)[0].series, first.series);
  EXPECT_EQ(charts_of(engine)[0].by_rows, first.by_rows);

  // One amount column: each switched series one cell.
  ASSERT_TRUE(run(engine, "insert.chart", R"({"range": "B1:B4,D1:D4", "at": "H20"})").ok());
  ASSERT_TRUE(run(engine, "chart.switchRowColumn").ok());
  const model::Chart& apart = charts_of(engine).back();
  ASSERT_EQ(apart.series.size(), 3u);
  // Sheet row 4 is the third data row. With a single amount column, both the categories and the
  // values shrink to one cell.
  EXPECT_EQ(series_text(apart.series[2]), "Sheet1!$B$4 | Sheet1!$D$1 | Sheet1!$D$4");
  EXPECT_EQ(series_text(apart.series[0]), "Sheet1!$B$2 | Sheet1!$D$1 | Sheet1!$D$2");
  // Amount columns apart: each switched series a union of the areas' cells.
  ASSERT_TRUE(run(engine, "insert.chart", R"({"range": "B1:B4,C1:C4,E1:E4", "at": "H40"})").ok());
  const model::Chart unswitched = charts_of(engine).back();
  ASSERT_TRUE(run(engine, "chart.switchRowColumn").ok());
  // C and E do not touch, so a series cannot be one range: its cells are listed in parentheses
  // with a comma between them. Index 1 is the ink row, sheet row 3.
  EXPECT_EQ(series_text(charts_of(engine).back().series[1]),
            "Sheet1!$B$3 | (Sheet1!$C$1,Sheet1!$E$1) | (Sheet1!$C$3,Sheet1!$E$3)");
  ASSERT_TRUE(run(engine, "chart.switchRowColumn").ok());
  EXPECT_EQ(charts_of(engine).back().series, unswitched.series);
}

TEST(ChartCommands, SwitchRefusesTooLargeAndChangesNothing) {
  Engine engine = engine_with_blank_book();
  // The value in A1000001 stretches the rows in use to 1,000,001, so that a whole-column source
  // stays one cell past the limit even after it is cut to them.
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"A1000001", "2"}}).ok());
  ASSERT_TRUE(run(engine, "insert.chart", R"({"range": "A1:A2"})").ok());
  ASSERT_TRUE(run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
                // The chart is made from two cells and its source widened afterwards, because
                // `insert.chart` would itself refuse a range this large.
                model::sheet_mut(tx.workbook, 0)->charts[0].source = "Sheet1!A:A";
                return Json(nullptr);
              }).ok());
  const SharedWorkbook before = engine.active_book()->model;
  EXPECT_EQ(outcome(run(engine, "chart.switchRowColumn")),
            "invalid parameters for `chart.switchRowColumn`: range too large for a chart");
  // The same model pointer as before: the refusal comes before anything is stored.
  EXPECT_EQ(engine.active_book()->model, before);
}

TEST(ChartCommands, HugeSizesSaveAndReopen) {
  Engine engine = engine_with_block();
  // 1e39 fits a double but not a float, whose largest value is about 3.4e38. The sizes have to be
  // limited before they are narrowed, here to 10,000 and 20.
  ASSERT_TRUE(run(engine, "insert.chart", R"({"range": "A1:D5", "width": 1e39, "height": -1e39})").ok());
  ASSERT_TRUE(run(engine, "chart.set", R"({"dx": 1e39, "dy": -1e39})").ok());
  const model::Anchor& a = charts_of(engine)[0].anchor;
  EXPECT_EQ(a.width, 10000);
  EXPECT_EQ(a.height, 20);
  // JSON has no way to write infinity, so an offset that became infinite could not be saved and
  // read back.
  EXPECT_TRUE(std::isfinite(a.dx) && std::isfinite(a.dy));
  auto text = model::write_workbook_json(model_of(engine));
  ASSERT_TRUE(text.ok());
  auto back = model::read_workbook_json(*text);
  ASSERT_TRUE(back.ok()) << back.error();
  // The anchor must come back equal in every field, which shows that the limited values survive
  // the trip through the text.
  EXPECT_EQ(back->sheets[0]->charts[0].anchor, a);
}

TEST(Sparklines, InsertAndReplace) {
  Engine engine = engine_with_blank_book();
  EXPECT_EQ(outcome(run(engine, "insert.sparkline", R"({"range": "B2:M2", "location": "N2"})")), "null");
  ASSERT_TRUE(run(engine, "insert.sparkline", R"({"range": "B3:M3", "location": "N3", "type": "winLoss"})").ok());
  ASSERT_TRUE(run(engine, "insert.sparkline", R"({"range": "B2:M2", "location": "N2", "type": "column", "markers": true})").ok());
  const auto& list = model_of(engine).sheets[0]->sparklines;
  // Three inserts but two sparklines: a cell holds one, and the second insert at N2 replaced the
  // first.
  ASSERT_EQ(list.size(), 2u);
  // The replaced one is taken out and the new one added at the end, so N3, inserted second, now
  // stands first in the list.
  EXPECT_EQ(list[0].kind, model::SparklineKind::WinLoss);
  EXPECT_EQ(list[1].kind, model::SparklineKind::Column);
  EXPECT_TRUE(list[1].markers);
  EXPECT_EQ(list[1].color, model::Color::from_theme(4, 0));
  struct Case {
    const char* params;
    std::string outcome;  // kind and markers, or the error
  };
  // An unknown type gives the default kind, and markers count only as a real true, not as the text
  // "true". The range must be a text but is not checked as a reference, so "not a range" and ""
  // are taken. A missing range is reported before a missing location. The location must be one
  // cell on the active sheet.
  const std::vector<Case> cases = {
      {R"({"range": "B2:M2", "location": "N2", "type": "WinLoss"})", "0 0"},
      {R"({"range": "B2:M2", "location": "N2", "markers": "true"})", "0 0"},
      {R"({"range": "not a range", "location": "N2", "markers": true})", "0 1"},
      {R"({"range": "", "location": "N2"})", "0 0"},
      {R"({"location": "N2"})", "invalid parameters for `insert.sparkline`: missing `range`"},
      {R"({})", "invalid parameters for `insert.sparkline`: missing `range`"},
      {R"({"range": 5, "location": "N2"})", "invalid parameters for `insert.sparkline`: missing `range`"},
      {R"({"range": "B2:M2"})", "invalid parameters for `insert.sparkline`: missing `location`"},
      {R"({"range": "B2:M2", "location": "Sheet2!N2"})", ""},
      {R"({"range": "B2:M2", "location": "N2:N3"})", ""},
  };
  for (const Case& c : cases) {
    Engine e = engine_with_blank_book();
    ASSERT_TRUE(run(e, "home.insertSheet").ok());
    e.active_book()->model = std::make_shared<const model::Workbook>([&] {
      model::Workbook wb = model_of(e);
      // Puts the first sheet in front again after a second was added, so that "Sheet2!N2" names a
      // sheet that exists but is not the active one.
      wb.active_sheet = 0;
      return wb;
    }());
    const CommandResult r = run(e, "insert.sparkline", c.params);
    if (!r.ok()) {
      // An empty expected text means that the call must fail but its message is left open.
      if (!c.outcome.empty()) EXPECT_EQ(r.error().text(), c.outcome) << c.params;
      // A refused call must leave the sheet without a sparkline, whatever the reason.
      EXPECT_TRUE(model_of(e).sheets[0]->sparklines.empty());
      continue;
    }
    const model::Sparkline& s = model_of(e).sheets[0]->sparklines.at(0);
    // Kind and markers are compared as numbers, so "0 1" is the default kind with markers on. A
    // case that should have failed but went through is caught here as well, since its expected
    // text does not have this form.
    EXPECT_EQ(std::to_string(int(s.kind)) + " " + std::to_string(int(s.markers)), c.outcome) << c.params;
  }
}

}  // namespace quorvel::engine::insert_charts_test
