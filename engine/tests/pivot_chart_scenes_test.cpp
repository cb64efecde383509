// PivotCharts made by command resolve their data from the report's cells, before and after a refresh
// that adds an item; each is drawn as SVG (and PNG where rsvg-convert is installed) under the build
// folder's engine/pivot_charts for a person to look at.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/chart_data.hpp"
#include "chart/scene_builder.hpp"
#include "chart/tests/scene_text.hpp"
#include "chart/tests/test_measure.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::pivot_chart_scenes_test {

using namespace quorvel::engine::testing;

// Builds the scene at the chart's own anchor size and writes it as `name`.svg, with a PNG beside
// it when the converter is there. A file of the same name is overwritten, so calls need different
// names to keep their drawings.
void pivot_chart_scenes_draw(const model::Chart& made, const chart::ChartData& data, const std::string& name) {
  const std::filesystem::path out_dir = QUORVEL_PIVOT_CHART_OUTPUT_DIR;
  std::filesystem::create_directories(out_dir);
  // Static, so the shell is asked once per process; without the tool the PNG step is skipped and
  // the test can still pass.
  static const bool rsvg = std::system("command -v rsvg-convert >/dev/null 2>&1") == 0;
  const chart::testing::FixedMeasure measure;
  const float w = made.anchor.width, h = made.anchor.height;
  const chart::ChartScene scene = chart::build_chart_scene(made, data, w, h, measure);
  EXPECT_FALSE(scene.shapes.empty()) << name;
  const std::filesystem::path svg = out_dir / (name + ".svg");
  // The stream is a temporary, closed at the end of this statement, so the whole SVG is written
  // out before rsvg-convert reads it.
  std::ofstream(svg, std::ios::binary) << chart::testing::scene_svg(scene, w, h);
  if (rsvg) {
    const std::string command = "rsvg-convert -o '" + (out_dir / (name + ".png")).string() + "' '" + svg.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
}

TEST(PivotChartScenes, BoundChartsFollowTheReport) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "Region"}, {"B1", "Product"}, {"C1", "Sales"},
                                  {"A2", "East"},   {"B2", "Pen"},     {"C2", "10"},
                                  {"A3", "West"},   {"B3", "Pen"},     {"C3", "20"},
                                  {"A4", "East"},   {"B4", "Ink"},     {"C4", "30"},
                                  {"A5", "North"},  {"B5", "Ink"},     {"C5", "40"},
                                  {"A6", "West"},   {"B6", "Pad"},     {"C6", "50"}})
                  .ok());
  // The source reaches one row past the typed data, to the empty row 7, so the row typed there
  // later is already inside it and a refresh is enough.
  ASSERT_TRUE(run(engine, "insert.pivotTable", R"({"source": "A1:C7", "destination": "Sheet1!E3", "name": "Sales",
                                                  "rows": ["Region"], "columns": ["Product"], "values": ["Sales"]})")
                  .ok());
  ASSERT_TRUE(run(engine, "insert.pivotChart", R"({"pivot": "Sales"})").ok());
  ASSERT_TRUE(run(engine, "insert.pivotChart", R"({"pivot": "Sales", "type": "line", "title": "Sales by region"})").ok());
  // `pen` runs parallel to `categories`. The workbook is fetched inside the lambda so that the
  // second call sees the refreshed one.
  const auto check = [&](const std::vector<std::string>& categories, const std::vector<std::optional<double>>& pen,
                         const std::string& name) {
    const model::Workbook& wb = model_of(engine);
    for (std::size_t i = 0; i < 2; ++i) {
      const model::Chart& made = wb.sheets[0]->charts.at(i);
      const chart::ChartData data = chart::resolve_chart_data(wb, 0, made);
      EXPECT_EQ(data.categories, categories) << name;
      std::vector<std::string> names;
      for (const chart::SeriesData& s : data.series) names.push_back(s.name);
      EXPECT_EQ(names, (std::vector<std::string>{"Ink", "Pad", "Pen"})) << name;
      // Series stand in name order, not source order, which puts Pen at index 2; the size is
      // asserted first to keep that index in range.
      ASSERT_EQ(data.series.size(), 3u);
      EXPECT_EQ(data.series[2].values, pen) << name;
      pivot_chart_scenes_draw(made, data, name + (i == 0 ? "_column" : "_line"));
    }
  };
  // North sold Ink alone, so its Pen point is empty and not 0.
  check({"East", "North", "West"}, {10, std::nullopt, 20}, "before");
  // A new region in the source, picked up by a refresh after the source grows.
  ASSERT_TRUE(type_cells(engine, {{"A7", "South"}, {"B7", "Pen"}, {"C7", "5"}}).ok());
  ASSERT_TRUE(run(engine, "pivot.refresh", R"({"pivot": "Sales"})").ok());
  // South sorts in before West, so its 5 takes index 2 and West's 20 moves on to index 3.
  check({"East", "North", "South", "West"}, {10, std::nullopt, 5, 20}, "after");
}

}  // namespace quorvel::engine::pivot_chart_scenes_test
