// Eight fixture charts, each built from a small workbook, resolved, laid out with the fixed test
// measure, clamped into its box and compared with its reviewed dump in scenes/. Each run also draws
// every scene as SVG and, where rsvg-convert is installed, as PNG in the build folder for a person
// to look at. QUORVEL_UPDATE_SCENES=1 rewrites the dumps after a reviewed change.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "chart/category_layout.hpp"
#include "chart/chart_data.hpp"
#include "chart/scene_builder.hpp"
#include "chart/sparkline.hpp"
#include "chart/tests/scene_text.hpp"
#include "chart/tests/test_measure.hpp"
#include "model/sheet_access.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"

#ifndef QUORVEL_CHART_OUTPUT_DIR
// Fallback for builds that do not define the folder themselves. It is a relative path, so the
// drawings then land below the working directory of the test run.
#define QUORVEL_CHART_OUTPUT_DIR "chart_fixtures"
#endif

namespace quorvel::chart::fixture_scenes_test {
namespace {

using core::Value;
using model::ChartKind;

// Size of each whole chart, used both for the layout and for the SVG. The shapes are placed from
// it, so another size moves them away from what the dumps record. Sparklines pass their own size.
constexpr float BOX_W = 480;
constexpr float BOX_H = 300;
// The box less a margin of 12 on each side: 480 - 24 = 456 and 300 - 24 = 276. It serves only the
// charts laid out directly; the scene builder is given the whole box.
const PlotRect PLOT_AREA{12, 12, 456, 276};

// One chart to check. The name is used for the dump, the SVG and the PNG, so it must be unique
// across both lists and the sparkline cases, or two scenes would share files.
struct Fixture {
  const char* name;
  // Runs once on a new workbook and a default chart. It has to write the cells as well as the
  // references to them, since the data is resolved from the cells afterwards.
  std::function<void(model::Workbook&, model::Chart&)> build;
  // Handed to the category layout by the first test, which does not derive it from the chart kind.
  // A bar chart in that list therefore has to set it. The built charts' test never reads it.
  bool horizontal = false;
};

Value num(double x) { return Value::number(x); }

// Writes a block of rows from A1: the first row holds the texts, later rows numbers (NaN leaves the
// cell empty).
void fill(model::Workbook& wb, const std::vector<std::string>& header, const std::vector<std::vector<double>>& rows) {
  // Sheet 0 must exist, and the references made by column_series call it Sheet1.
  model::Sheet& s = *model::sheet_mut(wb, 0);
  for (std::size_t c = 0; c < header.size(); ++c) model::set_cell_value(s, 0, std::uint32_t(c), core::text_value(header[c]));
  // The header takes sheet row 0, so rows[0] lands in row 2 of the A1 notation.
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // The position in the row is the column. Many fixtures put a 0 first to hold column A open,
    // then overwrite it with a text or never refer to it.
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      // A skipped cell stays empty instead of holding a NaN, so the chart sees a missing value and
      // not a number.
      if (!std::isnan(rows[r][c])) model::set_cell_value(s, std::uint32_t(r + 1), std::uint32_t(c), num(rows[r][c]));
    }
  }
}

// Replaces column A below the header with month names. Call it after fill, which would otherwise
// write its leading zeros over the names, and with the same number of rows. A 13th row would start
// again at Jan.
void months(model::Workbook& wb, std::size_t count) {
  static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  model::Sheet& s = *model::sheet_mut(wb, 0);
  for (std::size_t r = 0; r < count; ++r) model::set_cell_value(s, std::uint32_t(r + 1), 0, core::text_value(names[r % 12]));
}

// Builds the references for one column filled by fill. For 'B' and 4 rows the values are
// Sheet1!$B$2:$B$5, the name is Sheet1!$B$1 and the categories are Sheet1!$A$2:$A$5. The column is
// a single letter, so it reaches no further than Z.
model::Series column_series(char col, std::size_t rows, bool with_categories = true) {
  model::Series s;
  const std::string c(1, col);
  // The last row is rows + 1 because the header occupies row 1.
  s.values = "Sheet1!$" + c + "$2:$" + c + "$" + std::to_string(rows + 1);
  s.name = "Sheet1!$" + c + "$1";
  if (with_categories) s.categories = "Sheet1!$A$2:$A$" + std::to_string(rows + 1);
  return s;
}

// Marks an empty cell in the tables below. fill tests for it with isnan, as a NaN never compares
// equal, even to itself.
constexpr double GAP = std::numeric_limits<double>::quiet_NaN();

// The list is built on the first call and kept for the whole run, so the returned reference stays
// valid. A new entry needs a dump of the same name before the test can pass.
const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> list = {
      {"clustered_column_negatives",
       [](model::Workbook& wb, model::Chart& chart) {
         // Both series change sign, so columns have to run up and down from a zero line that lies
         // inside the plot.
         fill(wb, {"Month", "North", "South"}, {{0, 12, -4}, {0, 7.5, 3}, {0, -6, 9}, {0, 15, -2.5}});
         months(wb, 4);
         chart.kind = ChartKind::ColumnClustered;
         chart.data_labels = true;
         chart.series = {column_series('B', 4), column_series('C', 4)};
       }},
      {"stacked_column",
       [](model::Workbook& wb, model::Chart& chart) {
         // The March stack is the highest: 820 + 350 + 400 = 1570, nearly twice the largest single
         // value. The missing Travel value leaves February at 800 + 290 = 1090.
         fill(wb, {"Month", "Rent", "Food", "Travel"},
              {{0, 800, 320, 150}, {0, 800, 290, GAP}, {0, 820, 350, 400}, {0, 820, 310, 90}, {0, 820, 330, 260}});
         months(wb, 5);
         chart.kind = ChartKind::ColumnStacked;
         chart.series = {column_series('B', 5), column_series('C', 5), column_series('D', 5)};
         // Only the third series names a colour; the first two keep whatever the chart assigns by
         // default.
         chart.series[2].color = model::Color::from_rgb(0xC00000);
       }},
      {"percent_bar",
       [](model::Workbook& wb, model::Chart& chart) {
         // Three rows add up to 100, so their shares equal their values. The third adds up to 0,
         // where a share cannot be found by dividing by the total.
         fill(wb, {"Region", "Online", "Retail"}, {{0, 30, 70}, {0, 55, 45}, {0, 0, 0}, {0, 80, 20}});
         model::Sheet& s = *model::sheet_mut(wb, 0);
         // The last name is far longer than the others and puts the room for category labels to
         // the test.
         const char* regions[] = {"East", "West", "Empty", "Overseas territories"};
         for (std::uint32_t r = 0; r < 4; ++r) model::set_cell_value(s, r + 1, 0, core::text_value(regions[r]));
         chart.kind = ChartKind::BarStacked100;
         chart.data_labels = true;
         chart.series = {column_series('B', 4), column_series('C', 4)};
       },
       true},
      {"line_gaps_markers",
       [](model::Workbook& wb, model::Chart& chart) {
         // The two gaps fall in different months, March for Visits and April for Orders, so each
         // line has its own break while the other runs on.
         fill(wb, {"Month", "Visits", "Orders"},
              {{0, 120, 30}, {0, 135, 32}, {0, GAP, 41}, {0, 160, GAP}, {0, 150, 38}, {0, 172, 45}, {0, 181, 47}});
         months(wb, 7);
         chart.kind = ChartKind::LineMarkers;
         chart.series = {column_series('B', 7), column_series('C', 7)};
       }},
      {"smoothed_line",
       [](model::Workbook& wb, model::Chart& chart) {
         // The series below is made without categories, so the zeros in column A are never
         // referred to.
         fill(wb, {"Step", "Signal"}, {{0, 2}, {0, 9}, {0, 4}, {0, 11}, {0, 3}, {0, 8}});
         chart.kind = ChartKind::Line;
         chart.gridlines = false;
         chart.series = {column_series('B', 6, false)};
         // The values go up and down in turn, so the smoothed curve has to bend at each inner
         // point.
         chart.series[0].smooth = true;
       }},
      {"one_category_area",
       [](model::Workbook& wb, model::Chart& chart) {
         // A single row gives each series one point, though an area needs two to have any width
         // along the axis.
         fill(wb, {"Year", "Budget", "Spent"}, {{0, 40, 25}});
         // Replaces the 0 that fill put in A2. The year is stored as text, so it is a label and
         // not a number.
         model::set_cell_value(*model::sheet_mut(wb, 0), 1, 0, core::text_value("2026"));
         chart.kind = ChartKind::AreaStacked;
         chart.data_labels = true;
         chart.series = {column_series('B', 1), column_series('C', 1)};
       }},
      {"combo_secondary",
       [](model::Workbook& wb, model::Chart& chart) {
         // Revenue runs to 70500 and Margin to 0.22. On a shared scale the margins would lie flat
         // on the zero line, hence the secondary axis.
         fill(wb, {"Month", "Revenue", "Margin"},
              {{0, 52000, 0.12}, {0, 61000, 0.18}, {0, 58000, 0.15}, {0, 70500, 0.22}, {0, 66000, 0.2}});
         months(wb, 5);
         model::Style percent = model::default_style();
         percent.set_num_fmt("0%");
         // Cells refer to a style by its id, so the percent style is entered in the workbook's
         // table once and the id is reused.
         const std::uint32_t id = model::intern_style(wb.styles.mut(), percent);
         model::Sheet& s = *model::sheet_mut(wb, 0);
         // Rows 1 to 5 of column 2, counted from 0, are C2:C6: the values of the second series.
         // With this format 0.12 reads as 12%.
         for (std::uint32_t r = 1; r <= 5; ++r) model::set_cell_style(s, r, 2, id);
         chart.kind = ChartKind::Combo;
         chart.series = {column_series('B', 5), column_series('C', 5)};
         chart.series[1].secondary = true;
       }},
      {"column_trends",
       [](model::Workbook& wb, model::Chart& chart) {
         fill(wb, {"Week", "Sales"}, {{0, 14}, {0, 18}, {0, 15}, {0, 22}, {0, 25}, {0, 21}, {0, 29}, {0, 31}});
         chart.kind = ChartKind::ColumnClustered;
         chart.series = {column_series('B', 8, false)};
         model::Trendline linear;
         linear.kind = model::TrendLinear{};
         // Asks for the fitted line to run 2 units past the last of the eight points.
         linear.forward = 2;
         linear.display_equation = true;
         linear.display_r_squared = true;
         linear.color = model::Color::from_rgb(0xC00000);
         model::Trendline average;
         // A period of 3 means the first average needs three points: (14 + 18 + 15) / 3, about
         // 15.67.
         average.kind = model::TrendMovingAverage{3};
         average.dash = model::LineDash::Solid;
         average.width = 2;
         // A theme colour here and a fixed RGB value on the other trend line cover both ways to
         // give a colour.
         average.color = model::Color::from_theme(5, 0);
         chart.series[0].trendlines = {linear, average};
       }},
  };
  return list;
}

// Binary mode keeps line ends as stored, so the comparison is byte for byte. A file that cannot be
// opened gives an empty string, which is why the caller checks that it exists first.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares the scene with its reviewed dump and draws it as SVG (and PNG) into the build folder.
void check_scene(const std::string& name, const ChartScene& scene, float w, float h) {
  const std::filesystem::path out_dir = QUORVEL_CHART_OUTPUT_DIR;
  // An output stream does not create folders, so this has to come before the SVG is written. An
  // existing folder is no error.
  std::filesystem::create_directories(out_dir);
  // Only the presence of the variable counts: an empty value or 0 also switches to rewriting.
  const bool update = std::getenv("QUORVEL_UPDATE_SCENES") != nullptr;
  // The shell is asked once per run, as the result is static. Without the tool the PNG step is
  // skipped and the test can still pass.
  static const bool rsvg = std::system("command -v rsvg-convert >/dev/null 2>&1") == 0;
  const std::string dump = testing::dump_scene(scene);
  // Relative to the working directory, so the tests have to start in the folder that contains
  // tests/scenes.
  const std::filesystem::path expected_path = std::filesystem::path("tests/scenes") / (name + ".txt");
  if (update) {
    // The temporary stream closes at the end of the statement, which flushes the dump. In this
    // mode nothing is compared.
    std::ofstream(expected_path, std::ios::binary) << dump;
  } else {
    // A missing dump ends only this call, before its SVG is drawn; the caller's loop goes on to
    // the next scene.
    ASSERT_TRUE(std::filesystem::exists(expected_path)) << expected_path;
    // A mismatch does not stop the function, so the changed scene is still drawn and can be looked
    // at.
    EXPECT_EQ(dump, read_file(expected_path)) << name;
  }
  const std::filesystem::path svg = out_dir / (name + ".svg");
  // The stream has to be closed before the converter reads the file, which the temporary ensures.
  std::ofstream(svg, std::ios::binary) << testing::scene_svg(scene, w, h);
  if (rsvg) {
    const std::filesystem::path png = out_dir / (name + ".png");
    // The quotes keep a path with spaces together as one argument.
    const std::string command = "rsvg-convert -o '" + png.string() + "' '" + svg.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
}

// Takes each chart through the separate steps, build, resolve, layout and clamp, with neither
// title nor legend around it.
TEST(FixtureScenesTest, MatchReviewedDumps) {
  const testing::FixedMeasure measure;
  for (const Fixture& f : fixtures()) {
    model::Workbook wb = model::new_workbook();
    model::Chart chart;
    // The cells and references must be in place before the data is resolved from them.
    f.build(wb, chart);
    const ChartData data = resolve_chart_data(wb, 0, chart);
    ChartScene scene;
    layout_category_chart(scene, measure, chart, data, PLOT_AREA, f.horizontal);
    // Clamping comes before the dump, so the reviewed coordinates are the clamped ones.
    clamp_scene(scene, BOX_W, BOX_H);
    check_scene(f.name, scene, BOX_W, BOX_H);
  }
}

// Whole charts through the scene builder: frame, title, legend, axis titles and the kind's body.
const std::vector<Fixture>& built_fixtures() {
  // These entries leave horizontal alone, as the scene builder is given only the chart, its data,
  // the size and the measure.
  static const std::vector<Fixture> list = {
      {"built_column_legend_titles",
       [](model::Workbook& wb, model::Chart& chart) {
         fill(wb, {"Month", "North", "South", "East"}, {{0, 12, 4, 7}, {0, 7.5, 3, 9}, {0, 6, 9, 2}, {0, 15, 2.5, 8}});
         months(wb, 4);
         chart.kind = ChartKind::ColumnClustered;
         chart.title = "Quarterly sales";
         chart.x_title = "Month";
         chart.y_title = "Units";
         chart.legend = model::LegendPosition::Bottom;
         chart.series = {column_series('B', 4), column_series('C', 4), column_series('D', 4)};
         // Nothing is set on this trend line, so the scene shows the defaults of the model.
         model::Trendline linear;
         chart.series[0].trendlines = {linear};
       }},
      {"built_line_right_legend",
       [](model::Workbook& wb, model::Chart& chart) {
         fill(wb, {"Month", "Visits", "Orders"}, {{0, 120, 30}, {0, 135, 32}, {0, 140, 41}, {0, 160, 44}});
         months(wb, 4);
         chart.kind = ChartKind::LineMarkers;
         chart.legend = model::LegendPosition::Right;
         chart.series = {column_series('B', 4), column_series('C', 4)};
       }},
      {"built_pie",
       [](model::Workbook& wb, model::Chart& chart) {
         // The values add up to 80, so Kiwi with 1 gets 4.5 degrees of the pie, while the third
         // fruit has no value at all.
         fill(wb, {"Fruit", "Sold"}, {{0, 30}, {0, 22}, {0, GAP}, {0, 18}, {0, 9}, {0, 1}});
         model::Sheet& s = *model::sheet_mut(wb, 0);
         const char* names[] = {"Apples", "Pears", "None", "Plums", "Figs", "Kiwi"};
         for (std::uint32_t r = 0; r < 6; ++r) model::set_cell_value(s, r + 1, 0, core::text_value(names[r]));
         chart.kind = ChartKind::Pie;
         chart.data_labels = true;
         chart.legend = model::LegendPosition::Right;
         chart.series = {column_series('B', 6)};
       }},
      {"built_doughnut",
       [](model::Workbook& wb, model::Chart& chart) {
         // A negative value has no share of a ring; the dump records how the layout deals with it
         // among positive ones.
         fill(wb, {"Fruit", "Sold"}, {{0, 30}, {0, -22}, {0, 18}, {0, 9}});
         chart.kind = ChartKind::Doughnut;
         chart.title = "Doughnut";
         chart.data_labels = true;
         chart.legend = model::LegendPosition::Top;
         chart.series = {column_series('B', 4, false)};
       }},
      {"built_scatter_lines",
       [](model::Workbook& wb, model::Chart& chart) {
         // Column A holds real x values here, unevenly spaced, instead of zeros to be replaced.
         fill(wb, {"x", "Speed", "Load"}, {{1.5, 3, 8}, {2.5, 5, 6.5}, {4, 4.5, GAP}, {6, 7, 5}, {7.5, 9.5, 3.5}});
         chart.kind = ChartKind::ScatterLines;
         chart.data_labels = true;
         chart.x_title = "Time";
         chart.series = {column_series('B', 5), column_series('C', 5)};
         // For a scatter chart the categories reference supplies the x values, here 1.5 to 7.5.
         chart.series[0].categories = "Sheet1!$A$2:$A$6";
         chart.series[1].categories = "Sheet1!$A$2:$A$6";
         chart.series[1].smooth = true;
       }},
      {"built_bubble",
       [](model::Workbook& wb, model::Chart& chart) {
         // One size is 0, which draws no bubble, so five rows give four bubbles. The radius
         // follows the square root of the size: 4 against 9 gives two thirds of the largest
         // radius.
         fill(wb, {"x", "y", "size"}, {{1, 10, 4}, {2, 14, 1}, {3, 8, 9}, {4, 16, 0}, {5, 12, 2}});
         chart.kind = ChartKind::Bubble;
         chart.legend = model::LegendPosition::Top;
         chart.series = {column_series('B', 5)};
         chart.series[0].categories = "Sheet1!$A$2:$A$6";
         // Column C supplies the sizes of the one series and is not a series of its own.
         chart.series[0].bubble_sizes = "Sheet1!$C$2:$C$6";
       }},
      {"built_histogram",
       [](model::Workbook& wb, model::Chart& chart) {
         fill(wb, {"Scores"}, {{52}, {61}, {64}, {67}, {70}, {71}, {73}, {75}, {78}, {80}, {84}, {91}, {98}});
         chart.kind = ChartKind::Histogram;
         chart.data_labels = true;
         chart.x_title = "Score";
         model::Series s;
         // The 13 scores stand in column A itself, from row 2 to row 14, with no categories beside
         // them.
         s.values = "Sheet1!$A$2:$A$14";
         s.name = "Sheet1!$A$1";
         chart.series = {s};
       }},
      {"built_waterfall",
       [](model::Workbook& wb, model::Chart& chart) {
         // The steps reach 120, 85, 65, 110, 110 and 95, the gap leaving the level where it is.
         // The last row holds 0 under a label with "total" in it, so the sum to show there is 95.
         fill(wb, {"Item", "Amount"}, {{0, 120}, {0, -35}, {0, -20}, {0, 45}, {0, GAP}, {0, -15}, {0, 0}});
         model::Sheet& s = *model::sheet_mut(wb, 0);
         const char* names[] = {"Start", "Rent", "Food", "Bonus", "Nothing", "Travel", "Net total"};
         for (std::uint32_t r = 0; r < 7; ++r) model::set_cell_value(s, r + 1, 0, core::text_value(names[r]));
         chart.kind = ChartKind::Waterfall;
         chart.data_labels = true;
         chart.series = {column_series('B', 7)};
       }},
      {"built_sunburst",
       [](model::Workbook& wb, model::Chart& chart) {
         // The hours add up to 100, so each value is also its percentage: Build takes 40 percent
         // of the ring, or 144 degrees.
         fill(wb, {"Team", "Hours"}, {{0, 40}, {0, 25}, {0, 20}, {0, 10}, {0, 5}});
         model::Sheet& s = *model::sheet_mut(wb, 0);
         const char* names[] = {"Build", "Test", "Docs", "Ops", "Misc"};
         for (std::uint32_t r = 0; r < 5; ++r) model::set_cell_value(s, r + 1, 0, core::text_value(names[r]));
         chart.kind = ChartKind::Sunburst;
         chart.legend = model::LegendPosition::Left;
         chart.series = {column_series('B', 5)};
       }},
      {"built_stock",
       [](model::Workbook& wb, model::Chart& chart) {
         // The columns must keep this order, because a stock chart gives the series their roles by
         // position. The fourth day has no opening price, so it cannot have a candle body.
         fill(wb, {"Day", "Open", "High", "Low", "Close"},
              {{0, 20, 24, 18, 23}, {0, 23, 25, 19, 20}, {0, 20, 22, 17, 20}, {0, GAP, 23, 19, 22}, {0, 22, 28, 21, 27}});
         months(wb, 5);
         chart.kind = ChartKind::Stock;
         chart.title = "Share price";
         chart.y_title = "EUR";
         chart.legend = model::LegendPosition::Right;  // stock charts have none
         chart.series = {column_series('B', 5), column_series('C', 5), column_series('D', 5), column_series('E', 5)};
       }},
      {"built_radar",
       [](model::Workbook& wb, model::Chart& chart) {
         // Ben has no value for Balance; a radar line is still closed and passes through the scale
         // minimum there.
         fill(wb, {"Skill", "Anna", "Ben"}, {{0, 8, 5}, {0, 6, 9}, {0, 9, 4}, {0, 4, GAP}, {0, 7, 8}, {0, 5, 6}});
         model::Sheet& s = *model::sheet_mut(wb, 0);
         const char* names[] = {"Speed", "Stamina", "Strength", "Balance", "Reach", "Focus"};
         for (std::uint32_t r = 0; r < 6; ++r) model::set_cell_value(s, r + 1, 0, core::text_value(names[r]));
         chart.kind = ChartKind::Radar;
         // A radar chart has no x axis to carry this title, so the word should not turn up in the
         // dump.
         chart.x_title = "ignored";
         chart.legend = model::LegendPosition::Bottom;
         chart.series = {column_series('B', 6), column_series('C', 6)};
       }},
      {"built_funnel",
       [](model::Workbook& wb, model::Chart& chart) {
         // Bars go by magnitude: -150 gets 150 / 1200, an eighth of the widest. 35 is about 3
         // percent of it, too narrow for its text.
         fill(wb, {"Stage", "People"}, {{0, 1200}, {0, 860}, {0, GAP}, {0, 410}, {0, -150}, {0, 35}});
         model::Sheet& s = *model::sheet_mut(wb, 0);
         const char* names[] = {"Visitors", "Sign-ups", "Skipped", "Trials", "Refunds", "Customers"};
         for (std::uint32_t r = 0; r < 6; ++r) model::set_cell_value(s, r + 1, 0, core::text_value(names[r]));
         chart.kind = ChartKind::Funnel;
         chart.title = "Sales funnel";
         chart.data_labels = true;
         chart.legend = model::LegendPosition::Right;  // funnels have none
         chart.series = {column_series('B', 6)};
       }},
      {"built_treemap",
       [](model::Workbook& wb, model::Chart& chart) {
         // The gap sits in the middle, so the later tiles show that names and colours follow the
         // row and not the count of drawn tiles.
         fill(wb, {"Item", "Cost"}, {{0, 6}, {0, 6}, {0, 4}, {0, 3}, {0, GAP}, {0, 2}, {0, 2}, {0, 1}});
         model::Sheet& s = *model::sheet_mut(wb, 0);
         const char* names[] = {"Rent", "Salaries", "Travel", "Hardware", "Nothing", "Software", "Training", "Snacks"};
         for (std::uint32_t r = 0; r < 8; ++r) model::set_cell_value(s, r + 1, 0, core::text_value(names[r]));
         chart.kind = ChartKind::Treemap;
         chart.data_labels = true;
         chart.legend = model::LegendPosition::Bottom;
         chart.series = {column_series('B', 8)};
       }},
      {"built_box_whisker",
       [](model::Workbook& wb, model::Chart& chart) {
         // The 45 in Morning is an outlier: the quartiles 13.5 and 16.5 put the upper fence at 21.
         // The 41 in Noon is not, with quartiles 30.5 and 35 and a fence at 41.75.
         fill(wb, {"", "Morning", "Noon", "Evening"},
              {{0, 12, 30, 18}, {0, 15, 34, 21}, {0, 14, 29, GAP}, {0, 17, 41, 19}, {0, 13, 33, 24}, {0, 45, 31, 22},
               {0, 16, 36, 20}});
         chart.kind = ChartKind::BoxWhisker;
         chart.title = "Commute minutes";
         chart.x_title = "Time of day";
         // Each column becomes one box labelled by its header, so no categories are needed.
         chart.series = {column_series('B', 7, false), column_series('C', 7, false), column_series('D', 7, false)};
       }},
  };
  return list;
}

TEST(FixtureScenesTest, BuiltChartsMatchReviewedDumps) {
  const testing::FixedMeasure measure;
  for (const Fixture& f : built_fixtures()) {
    model::Workbook wb = model::new_workbook();
    model::Chart chart;
    f.build(wb, chart);
    const ChartData data = resolve_chart_data(wb, 0, chart);
    // The builder gets the whole box and finds the plot area itself, after making room for titles
    // and legend.
    check_scene(f.name, build_chart_scene(chart, data, BOX_W, BOX_H, measure), BOX_W, BOX_H);
  }
}

// The three sparkline kinds in a cell-sized box, drawn larger by the SVG writer's own scale.
TEST(FixtureScenesTest, SparklinesMatchReviewedDumps) {
  // The list has a gap, negative values and an exact 0, so the win/loss kind meets each sort of
  // input it has to tell apart.
  const std::vector<OptionalNumber> values = {4.0, 6.5, 3.0, std::nullopt, -2.0, 5.0, 7.5, 0.0, 6.0, 9.0, 8.0, -1.0};
  struct Case {
    const char* name;
    model::SparklineKind kind;
    bool markers;
  };
  for (const Case c : {Case{"sparkline_line", model::SparklineKind::Line, true},
                       Case{"sparkline_column", model::SparklineKind::Column, false},
                       Case{"sparkline_win_loss", model::SparklineKind::WinLoss, false}}) {
    // The same 120 by 24 is given for the layout and for the drawing, so the SVG frame fits the
    // scene.
    check_scene(c.name, build_sparkline_scene(c.kind, values, rgb(0x2B7CD3), c.markers, 120, 24), 120, 24);
  }
}

}  // namespace
}  // namespace quorvel::chart::fixture_scenes_test
