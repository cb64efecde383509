// Charts made by command resolve their data and lay out as scenes; each is drawn as SVG (and PNG where
// rsvg-convert is installed) under the build folder's engine/insert_charts for a person to look at.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/chart_data.hpp"
#include "chart/scene_builder.hpp"
#include "chart/tests/scene_text.hpp"
#include "chart/tests/test_measure.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::insert_chart_scenes_test {

using namespace quorvel::engine::testing;

// One chart to make and what its resolved data must hold. `name` is also the file name of the
// drawing, so it has to differ from case to case.
struct Drawn {
  const char* name;
  const char* commands;  // JSON lines: [id, params]
  std::vector<std::string> series_names;
  std::vector<std::string> categories;
  // The number of values in each series, not in the whole chart: the block A1:D5 has four per
  // series by columns, and three once rows and columns are switched.
  std::size_t points = 0;
  // Whether the series bring their own x values, as the scatter chart's do.
  bool x_values = false;
};

TEST(InsertChartScenes, FixtureChartsResolveAndDraw) {
  const std::vector<Drawn> cases = {
      {"block", R"([["insert.chart", {"range": "A1:D5"}]])", {"Q1", "Q2", "Q3"}, {"North", "South", "East", "West"}, 4},
      {"transposed", R"([["insert.chart", {"range": "A1:D5"}], ["chart.switchRowColumn", {}]])",
       {"North", "South", "East", "West"}, {"Q1", "Q2", "Q3"}, 3},
      {"scatter", R"([["insert.chart", {"range": "B2:C5", "type": "scatter"}]])", {"Series1"}, {}, 4, true},
      {"one_series", R"([["insert.chart", {"range": "B1:B5", "type": "line", "subtype": "markers"}]])", {"Q1"}, {}, 4},
      {"pie", R"([["insert.chart", {"range": "A1:B5", "type": "pie"}]])", {"Q1"}, {"North", "South", "East", "West"}, 4},
  };
  const std::filesystem::path out_dir = QUORVEL_INSERT_OUTPUT_DIR;
  std::filesystem::create_directories(out_dir);
  // Looked up once per run. Without the tool the SVG files are still written and only the PNG step
  // is left out.
  static const bool rsvg = std::system("command -v rsvg-convert >/dev/null 2>&1") == 0;
  const chart::testing::FixedMeasure measure;
  for (const Drawn& c : cases) {
    // Each case gets its own engine, so the chart it makes is the only one on the sheet and stands
    // at index 0.
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, {{"A1", "Region"}, {"B1", "Q1"}, {"C1", "Q2"}, {"D1", "Q3"},
                                    {"A2", "North"}, {"B2", "12"}, {"C2", "7"}, {"D2", "3"},
                                    {"A3", "South"}, {"B3", "5"}, {"C3", "9"}, {"D3", "11"},
                                    {"A4", "East"}, {"B4", "8"}, {"C4", "4"}, {"D4", "6"},
                                    {"A5", "West"}, {"B5", "10"}, {"C5", "2"}, {"D5", "9"}})
                    .ok());
    // The steps run in order on the same book. `chart.switchRowColumn` gets no chart id and so
    // works on the chart just inserted.
    for (const Json& step : Json::parse(c.commands)) {
      ASSERT_TRUE(run_command(engine, step[0].get<std::string>(), step[1]).ok()) << c.name;
    }
    const model::Workbook& wb = model_of(engine);
    const model::Chart& made = wb.sheets[0]->charts.at(0);
    const chart::ChartData data = chart::resolve_chart_data(wb, 0, made);
    std::vector<std::string> names;
    for (const chart::SeriesData& s : data.series) {
      names.push_back(s.name);
      EXPECT_EQ(s.values.size(), c.points) << c.name << " " << s.name;
      EXPECT_EQ(s.x_values.has_value(), c.x_values) << c.name;
    }
    EXPECT_EQ(names, c.series_names) << c.name;
    // An empty list in the case means that the categories are not checked, not that there must be
    // none.
    if (!c.categories.empty()) EXPECT_EQ(data.categories, c.categories) << c.name;
    const float w = made.anchor.width, h = made.anchor.height;
    const chart::ChartScene scene = chart::build_chart_scene(made, data, w, h, measure);
    EXPECT_FALSE(scene.shapes.empty()) << c.name;
    const std::filesystem::path svg = out_dir / (std::string(c.name) + ".svg");
    // The stream is a temporary and closes at the end of this statement, so the whole file is on
    // disk before rsvg-convert reads it.
    std::ofstream(svg, std::ios::binary) << chart::testing::scene_svg(scene, w, h);
    if (rsvg) {
      const std::string command =
          "rsvg-convert -o '" + (out_dir / (std::string(c.name) + ".png")).string() + "' '" + svg.string() + "'";
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
  }
}

}  // namespace quorvel::engine::insert_chart_scenes_test
