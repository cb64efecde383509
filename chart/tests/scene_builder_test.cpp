// The shared chart frame (size check, bounded copy, margin, title, axis titles), the legend's entries
// and placement, and the pie, doughnut and sunburst rings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "chart/kind_layouts.hpp"
#include "chart/legend.hpp"
#include "chart/scene_builder.hpp"
#include "chart/tests/test_measure.hpp"
#include "chart/text_fit.hpp"
#include "chart/trend.hpp"

namespace quorvel::chart::scene_builder_test {
namespace {

using model::ChartKind;
using model::LegendPosition;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The default colour matters to the pie tests: the first slice takes the series colour, and their
// expected lists name this same value.
SeriesData series(std::string name, std::vector<OptionalNumber> values, Rgba color = rgb(0x156082)) {
  SeriesData s;
  s.name = std::move(name);
  s.values = std::move(values);
  s.color = color;
  return s;
}

// Returns copies in drawing order, so a check may index them as first key, first label or last
// bar.
template <typename T>
std::vector<T> shapes_of(const ChartScene& scene) {
  std::vector<T> out;
  for (const ChartShape& s : scene.shapes)
    if (const T* t = std::get_if<T>(&s)) out.push_back(*t);
  return out;
}

// Matches the whole text exactly, so a trimmed or cut text is found only under its final form. The
// pointer refers into the scene's shape list and is valid only while that scene lives and its list
// is unchanged.
const Text* find_text(const ChartScene& scene, std::string_view text) {
  for (const ChartShape& s : scene.shapes)
    if (const Text* t = std::get_if<Text>(&s); t && t->text == text) return t;
  return nullptr;
}

TEST(SceneBuilderTest, UnusableBoxesGiveEmptyScenes) {
  const testing::FixedMeasure measure;
  model::Chart chart;
  ChartData data;
  data.series.push_back(series("A", {1.0, 2.0}));
  struct Case {
    float w, h;
    std::size_t shapes;  // 0 for an empty scene
  };
  // A side of 0.5, a negative, a NaN, an infinity and 2e7 are each refused with no shapes at all,
  // not even a background. A side of exactly 1 is still accepted.
  for (const Case c : {Case{0.5f, 100, 0}, Case{NaN, 100, 0}, Case{100, 2e7f, 0}, Case{-3, 100, 0},
                       Case{std::numeric_limits<float>::infinity(), 100, 0}, Case{1, 1, 1}}) {
    const ChartScene scene = build_chart_scene(chart, data, c.w, c.h, measure);
    EXPECT_EQ(scene.shapes.size(), c.shapes) << c.w << "x" << c.h;
  }
  // W = H = 1: only the background, the area having gone negative.
  const ChartScene tiny = build_chart_scene(chart, data, 1, 1, measure);
  // The margin is at least 2 on each side, so the inner area is 1 - 2 * 2 = -3 wide and high.
  ASSERT_EQ(tiny.shapes.size(), 1u);
  const Rect& bg = std::get<Rect>(tiny.shapes[0]);
  EXPECT_EQ(bg.fill, rgb(0xFFFFFF));
  EXPECT_EQ(bg.stroke->color, rgb(0xD9D9D9));
}

// Each source list is made a little longer than its limit: 100,000 items for categories, colours
// and values, 255 series and 16 trendlines per series. The copy has to stop at the limit without
// dropping the optional or scalar fields.
TEST(SceneBuilderTest, BoundedCopyKeepsTheFirstItems) {
  ChartData data;
  data.categories.assign(100'005, "c");
  data.point_colors.assign(100'003, rgb(1));
  for (int i = 0; i < 260; ++i) data.series.push_back(series("s" + std::to_string(i), {}));
  data.series[0].values.assign(100'010, 1.0);
  // Index 99,999 is the last one that survives, so finding 7 at the back of the copy shows that
  // the first items were kept and not the last.
  data.series[0].values[99'999] = 7.0;
  data.series[0].x_values = std::vector<OptionalNumber>(100'001, 2.0);
  // A list below the limit keeps its own length; it is not padded to match the 100,000 values.
  data.series[0].bubble_sizes = std::vector<OptionalNumber>(3, 2.0);
  data.series[0].trendlines.resize(20);
  data.series[0].number_format = "0%";
  data.series[0].secondary = true;
  data.series[0].kind = ChartKind::Line;
  const ChartData b = bounded_chart_data(data);
  EXPECT_EQ(b.categories.size(), 100'000u);
  EXPECT_EQ(b.point_colors.size(), 100'000u);
  ASSERT_EQ(b.series.size(), 255u);
  EXPECT_EQ(b.series[254].name, "s254");
  EXPECT_EQ(b.series[0].values.size(), 100'000u);
  EXPECT_EQ(b.series[0].values.back(), 7.0);
  EXPECT_EQ(b.series[0].x_values->size(), 100'000u);
  EXPECT_EQ(b.series[0].bubble_sizes->size(), 3u);
  // An absent list stays absent and does not turn into an empty one.
  EXPECT_FALSE(b.series[1].x_values.has_value());
  EXPECT_EQ(b.series[0].trendlines.size(), 16u);
  EXPECT_EQ(b.series[0].number_format, "0%");
  EXPECT_TRUE(b.series[0].secondary);
  EXPECT_EQ(b.series[0].kind, ChartKind::Line);
}

// A given title is trimmed and cut to the width. With no title set, a single series lends its name
// as it stands, but two series lend nothing. A title of spaces counts as set, so it blocks that
// fallback.
TEST(SceneBuilderTest, TitleTextSizeAndBlock) {
  const testing::FixedMeasure measure;
  struct Case {
    std::optional<std::string> title;
    std::size_t series_count;
    float w, h;
    std::string expected;  // empty: no title text
  };
  // In the last case the margin is 0.04 * 120 = 4.8, which leaves 110.4. At 0.6 * 14 = 8.4 per
  // character 13 fit: twelve of the title plus the mark that ends a cut text.
  const std::vector<Case> cases = {
      {"  Sales  ", 2, 400, 300, "Sales"},
      {std::nullopt, 2, 400, 300, ""},
      {std::nullopt, 1, 400, 300, " first "},  // the series name, untrimmed
      {"   ", 1, 400, 300, ""},                 // spaces only: no title, not the series name
      {"A rather long chart title that will not fit", 2, 120, 300, "A rather lon\xE2\x80\xA6"},
  };
  for (const Case& c : cases) {
    model::Chart chart;
    chart.title = c.title;
    // Without a legend and with series that hold no values, a title is the only text the blank
    // cases could show, so they can demand no text at all.
    chart.legend = LegendPosition::None;
    ChartData data;
    for (std::size_t i = 0; i < c.series_count; ++i) data.series.push_back(series(i == 0 ? " first " : "second", {}));
    const ChartScene scene = build_chart_scene(chart, data, c.w, c.h, measure);
    const std::vector<Text> texts = shapes_of<Text>(scene);
    if (c.expected.empty()) {
      EXPECT_TRUE(texts.empty()) << c.title.value_or("(none)");
      continue;
    }
    ASSERT_FALSE(texts.empty()) << c.expected;
    EXPECT_EQ(texts[0].text, c.expected);
    EXPECT_FLOAT_EQ(texts[0].size, 14);  // min(14, 0.12 H)
    EXPECT_FLOAT_EQ(texts[0].x, c.w / 2);
    // At 400 x 300 the factor gives 12, which is held to 10; at 120 x 300 it gives 4.8. The lower
    // bound of 2 isn't reached here, only in the loop below.
    EXPECT_FLOAT_EQ(texts[0].y, std::min(10.0f, 0.04f * std::min(c.w, c.h)));
    EXPECT_EQ(texts[0].h_anchor, HAnchor::Center);
    EXPECT_EQ(texts[0].v_anchor, VAnchor::Top);
  }
  // Title size follows the height: 0.12 H between 4 and 14; margin min(10, max(2, 0.04 min(W, H))).
  for (const auto& [h, size, margin] : {std::tuple{50.0f, 6.0f, 2.0f}, std::tuple{20.0f, 4.0f, 2.0f},
                                        std::tuple{100.0f, 12.0f, 4.0f}}) {
    model::Chart chart;
    chart.title = "T";
    ChartData data;
    const ChartScene scene = build_chart_scene(chart, data, 400, h, measure);
    const Text* t = find_text(scene, "T");
    ASSERT_NE(t, nullptr) << h;
    // Height 20 shows both lower bounds: 0.12 * 20 = 2.4 is raised to 4, and the margin 0.04 * 20
    // = 0.8 is raised to 2. Height 50 gives 6 and 2, height 100 gives 12 and 4.
    EXPECT_FLOAT_EQ(t->size, size);
    EXPECT_FLOAT_EQ(t->y, margin);
  }
}

// A bottom legend's row sits at the bottom of the area; its y tells how much the title took.
TEST(SceneBuilderTest, TitleBlockIsTakenEvenWhenNothingFits) {
  // Every text is far wider than the chart, so no title can be drawn. The 1.3 * 14 + 4 = 22.2 of
  // height is still taken, which keeps the layout from depending on whether the title fits.
  const testing::ConstantMeasure wide(1e6f);
  model::Chart chart;
  chart.title = "Hidden";
  chart.legend = LegendPosition::Top;
  ChartData data;
  data.series.push_back(series("a", {1.0}));
  data.series.push_back(series("b", {2.0}));
  const ChartScene scene = build_chart_scene(chart, data, 400, 300, wide);
  EXPECT_EQ(find_text(scene, "Hidden"), nullptr);
  // The first legend key (a box) sits at top = m + 1.3 * 14 + 4, centred in its row.
  const std::vector<Rect> rects = shapes_of<Rect>(scene);
  // The background is the first rectangle, so the first legend key is at index 1. Its middle is
  // 3.6 below its top, and the middle of a 14.4 row is 7.2 below the row's top: 10 + 22.2 + 7.2 =
  // 39.4.
  ASSERT_GE(rects.size(), 2u);
  EXPECT_NEAR(rects[1].y + 3.6f, 10 + 1.3f * 14 + 4 + 7.2f, 1e-4);
}

// Kinds without axes ignore both titles, and a title of spaces counts as none. Titles are trimmed
// before they are drawn.
TEST(SceneBuilderTest, AxisTitles) {
  const testing::FixedMeasure measure;
  struct Case {
    ChartKind kind;
    std::optional<std::string> x_title, y_title;
    bool x_drawn, y_drawn;
  };
  const std::vector<Case> cases = {
      {ChartKind::ColumnClustered, "Month", "Units", true, true},
      {ChartKind::Scatter, " X ", std::nullopt, true, false},
      {ChartKind::Line, "  ", "  ", false, false},
      {ChartKind::Pie, "Month", "Units", false, false},
      {ChartKind::Doughnut, "Month", "Units", false, false},
      {ChartKind::Radar, "Month", "Units", false, false},
      {ChartKind::Funnel, "Month", "Units", false, false},
      {ChartKind::Treemap, "Month", "Units", false, false},
      {ChartKind::Sunburst, "Month", "Units", false, false},
  };
  for (const Case& c : cases) {
    model::Chart chart;
    chart.kind = c.kind;
    chart.legend = LegendPosition::None;
    // A set title fixes the height of the title block, which the y title's expected position
    // counts in.
    chart.title = "T";
    chart.x_title = c.x_title;
    chart.y_title = c.y_title;
    ChartData data;
    data.series.push_back(series("a", {1.0, 2.0}));
    data.series.push_back(series("b", {3.0, 1.0}));
    const ChartScene scene = build_chart_scene(chart, data, 400, 300, measure);
    const Text* x = c.x_title ? find_text(scene, "Month") : nullptr;
    // The scatter case is found as "X", without the spaces it was given.
    if (!x && c.x_title) x = find_text(scene, "X");
    const Text* y = find_text(scene, "Units");
    EXPECT_EQ(x != nullptr, c.x_drawn) << int(c.kind);
    EXPECT_EQ(y != nullptr, c.y_drawn) << int(c.kind);
    if (x) {
      EXPECT_EQ(x->size, 10);
      EXPECT_EQ(x->v_anchor, VAnchor::Bottom);
      // The x title stands on the bottom margin, 300 - 10, and is centred at 400 / 2.
      EXPECT_FLOAT_EQ(x->y, 290);
      EXPECT_FLOAT_EQ(x->x, 200);
    }
    if (y) {
      EXPECT_FLOAT_EQ(y->angle, -std::numbers::pi_v<float> / 2);
      EXPECT_EQ(y->h_anchor, HAnchor::Center);
      EXPECT_EQ(y->v_anchor, VAnchor::Top);
      EXPECT_FLOAT_EQ(y->x, 10);
      // Centred on the height left after the title block and the x title's 16.
      EXPECT_FLOAT_EQ(y->y, 10 + 1.3f * 14 + 4 + (280 - (1.3f * 14 + 4) - 16) / 2);
    }
  }
}

// Builds the same chart with and without axis titles and compares where the bars end. The titles
// are too wide to draw, so any shift comes from the room kept for them.
TEST(SceneBuilderTest, XTitleTakesItsRoomEvenWhenNothingShows) {
  const testing::ConstantMeasure wide(1e6f);
  model::Chart chart;
  chart.legend = LegendPosition::None;
  chart.x_title = "Hidden";
  chart.y_title = "Also hidden";
  ChartData data;
  data.series.push_back(series("a", {1.0}));
  data.series.push_back(series("b", {1.0}));
  const ChartScene with = build_chart_scene(chart, data, 400, 300, wide);
  // Only the titles change between the two scenes; the data, the size and the measure stay the
  // same, so the shapes can be compared by position.
  chart.x_title.reset();
  chart.y_title.reset();
  const ChartScene without = build_chart_scene(chart, data, 400, 300, wide);
  EXPECT_EQ(find_text(with, "Hidden"), nullptr);
  // The bars end at the bottom of the plot; with the hidden titles that is 16 higher and the plot
  // 16 narrower.
  const std::vector<Rect> a = shapes_of<Rect>(with), b = shapes_of<Rect>(without);
  ASSERT_EQ(a.size(), b.size());
  // At least the background and one bar are needed, or back() would compare the background with
  // itself.
  ASSERT_GE(a.size(), 2u);
  EXPECT_NEAR(a.back().y + a.back().h, b.back().y + b.back().h - 16, 1e-3);
}

TEST(SceneBuilderTest, TitleOnlyWithoutSeries) {
  const testing::FixedMeasure measure;
  model::Chart chart;
  chart.title = "Empty";
  const ChartScene scene = build_chart_scene(chart, ChartData{}, 300, 200, measure);
  // Without series there is no axis and no legend, although the legend setting was left at its
  // default: just the background and then the title.
  ASSERT_EQ(scene.shapes.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Rect>(scene.shapes[0]));
  EXPECT_EQ(std::get<Text>(scene.shapes[1]).text, "Empty");
}

// ---- Legend ----

TEST(LegendTest, EntriesByKind) {
  ChartData data;
  data.categories = {"a", "b", "c"};
  data.series.push_back(series("S1", {1.0, 2.0, 3.0}, rgb(0x112233)));
  data.series.push_back(series("S2", {1.0}, rgb(0x445566)));
  TrendlineData trend;
  trend.resolved_color = rgb(0xC00000);
  // The first trendline has no name and falls back to one made from its type and the series name;
  // the second keeps its own name, "Mine".
  data.series[0].trendlines = {trend, trend};
  data.series[0].trendlines[1].name = "Mine";
  struct Case {
    ChartKind kind;
    std::vector<std::string> names;
    LegendKey first_key;
  };
  const std::string lin = trendline_default_name(model::TrendLinear{}, "S1");
  // Series come first, then the trendlines of all series. Stacked kinds, radar and box charts
  // leave the trendlines out. Pie and treemap list categories instead of series, and histogram,
  // funnel and stock have no entries. The key given for those three is a filler, since it is
  // checked only when there is an entry.
  const std::vector<Case> cases = {
      {ChartKind::ColumnClustered, {"S1", "S2", lin, "Mine"}, LegendKey::Box},
      {ChartKind::ColumnStacked, {"S1", "S2"}, LegendKey::Box},
      {ChartKind::Line, {"S1", "S2", lin, "Mine"}, LegendKey::Line},
      {ChartKind::LineMarkers, {"S1", "S2", lin, "Mine"}, LegendKey::LineMarker},
      {ChartKind::LineStacked, {"S1", "S2"}, LegendKey::Line},
      {ChartKind::Scatter, {"S1", "S2", lin, "Mine"}, LegendKey::Marker},
      {ChartKind::Bubble, {"S1", "S2", lin, "Mine"}, LegendKey::Marker},
      {ChartKind::ScatterLines, {"S1", "S2", lin, "Mine"}, LegendKey::Line},
      {ChartKind::Radar, {"S1", "S2"}, LegendKey::Line},
      {ChartKind::Pie, {"a", "b", "c"}, LegendKey::Box},
      {ChartKind::Treemap, {"a", "b", "c"}, LegendKey::Box},
      {ChartKind::Histogram, {}, LegendKey::Box},
      {ChartKind::Funnel, {}, LegendKey::Box},
      {ChartKind::Stock, {}, LegendKey::Box},
      {ChartKind::Waterfall, {"Increase", "Decrease", "Total"}, LegendKey::Box},
      {ChartKind::BoxWhisker, {"S1", "S2"}, LegendKey::Box},
  };
  for (const Case& c : cases) {
    model::Chart chart;
    chart.kind = c.kind;
    const std::vector<LegendEntry> entries = legend_entries(chart, data);
    std::vector<std::string> names;
    for (const LegendEntry& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, c.names) << int(c.kind);
    if (!entries.empty()) EXPECT_EQ(entries[0].key, c.first_key) << int(c.kind);
    // Turning the legend off empties the list for each kind, whatever the data holds.
    chart.legend = LegendPosition::None;
    EXPECT_TRUE(legend_entries(chart, data).empty());
  }
  model::Chart waterfall;
  waterfall.kind = ChartKind::Waterfall;
  const std::vector<LegendEntry> w = legend_entries(waterfall, data);
  // Waterfall entries stand for the direction of change and not for series. The first two colours
  // are fixed and the total takes the colour of the first series, so without a series there are no
  // entries at all.
  EXPECT_EQ(w[0].color, rgb(0x3E9B5F));
  EXPECT_EQ(w[1].color, rgb(0xD64F45));
  EXPECT_EQ(w[2].color, rgb(0x112233));
  EXPECT_TRUE(legend_entries(waterfall, ChartData{}).empty());
  model::Chart line;
  line.kind = ChartKind::Line;
  // Index 2 is the first trendline, right after S1 and S2. It shows its resolved colour and not
  // that of its series.
  EXPECT_EQ(legend_entries(line, data)[2].color, rgb(0xC00000));
  EXPECT_EQ(legend_entries(line, data)[2].key, LegendKey::Line);
}

// In a combo chart the series' own kind decides both its key and whether its trendline is listed.
// Each series is named after its kind, so the trendline names tell which series they came from.
TEST(LegendTest, ComboKeysAndTrendlines) {
  ChartData data;
  TrendlineData trend;
  for (ChartKind k : {ChartKind::ColumnClustered, ChartKind::ColumnStacked, ChartKind::Line, ChartKind::Combo}) {
    SeriesData s = series(std::string(model::VariantNames<ChartKind>::names[std::size_t(k)]), {1.0});
    s.kind = k;
    s.trendlines = {trend};
    data.series.push_back(s);
  }
  model::Chart chart;
  chart.kind = ChartKind::Combo;
  const std::vector<LegendEntry> e = legend_entries(chart, data);
  // Four series plus three trendlines: the stacked column's is left out. A series whose own kind
  // is Combo is treated as a line.
  ASSERT_EQ(e.size(), 7u);
  EXPECT_EQ(e[0].key, LegendKey::Box);
  EXPECT_EQ(e[1].key, LegendKey::Box);
  EXPECT_EQ(e[2].key, LegendKey::Line);
  EXPECT_EQ(e[3].key, LegendKey::Line);
  EXPECT_EQ(e[4].name, trendline_default_name(model::TrendLinear{}, "ColumnClustered"));
  EXPECT_EQ(e[5].name, trendline_default_name(model::TrendLinear{}, "Line"));
  EXPECT_EQ(e[6].name, trendline_default_name(model::TrendLinear{}, "Combo"));
}

TEST(LegendTest, CategoryColoursFollowPosition) {
  ChartData data;
  data.series.push_back(series("S", {1.0, 2.0, 3.0}, rgb(0x123456)));
  const std::vector<LegendEntry> plain = category_legend_entries(data);
  ASSERT_EQ(plain.size(), 3u);
  // The first category keeps the series colour and the others take the default colour of their
  // position. A category without a name is numbered from 1, so index 2 becomes "3".
  EXPECT_EQ(plain[0].color, rgb(0x123456));
  EXPECT_EQ(plain[1].color, default_series_color(1));
  EXPECT_EQ(plain[2].name, "3");
  data.point_colors = {rgb(1), rgb(2)};
  const std::vector<LegendEntry> painted = category_legend_entries(data);
  // Point colours leave the first entry alone but replace the defaults after it, and they repeat
  // when the list runs out: index 1 takes the second colour, and index 2 wraps round to 2 % 2 = 0,
  // the first.
  EXPECT_EQ(painted[0].color, rgb(0x123456));
  EXPECT_EQ(painted[1].color, rgb(2));
  EXPECT_EQ(painted[2].color, rgb(1));
  data.series[0].values.assign(30'000, 1.0);
  // Entries stop at the same 20,000 as the slices of a pie, so the two lists can't run apart.
  EXPECT_EQ(category_legend_entries(data).size(), 20'000u);
}

TEST(LegendTest, KeyShapes) {
  ChartScene scene;
  draw_legend_key(scene, LegendKey::Box, 10, 20, rgb(1));
  draw_legend_key(scene, LegendKey::Line, 10, 20, rgb(1));
  draw_legend_key(scene, LegendKey::LineMarker, 10, 20, rgb(1));
  draw_legend_key(scene, LegendKey::Marker, 10, 20, rgb(1));
  // Four keys make five shapes because a line with a marker is a polyline followed by a circle.
  // That puts its circle at index 3 and the lone marker at index 4.
  ASSERT_EQ(scene.shapes.size(), 5u);
  const Rect& box = std::get<Rect>(scene.shapes[0]);
  // The y passed in is the middle of the key, so a box 7.2 high starts at 20 - 3.6 = 16.4. The
  // line runs 14.4 from x = 10, and a marker sits halfway along that length, at 17.2.
  EXPECT_FLOAT_EQ(box.y, 16.4f);
  EXPECT_FLOAT_EQ(box.w, 7.2f);
  const Polyline& line = std::get<Polyline>(scene.shapes[1]);
  EXPECT_FLOAT_EQ(line.points[1].x, 24.4f);
  EXPECT_EQ(line.width, 2);
  EXPECT_FLOAT_EQ(std::get<Circle>(scene.shapes[3]).radius, 2.52f);
  EXPECT_FLOAT_EQ(std::get<Circle>(scene.shapes[4]).radius, 2.88f);
  EXPECT_FLOAT_EQ(std::get<Circle>(scene.shapes[4]).cx, 17.2f);
  // The width includes a gap of 4 before the text: 7.2 + 4 for a box and 14.4 + 4 for a marker.
  // The text positions in the layout tests build on the 11.2.
  EXPECT_FLOAT_EQ(legend_key_width(LegendKey::Box), 11.2f);
  EXPECT_FLOAT_EQ(legend_key_width(LegendKey::Marker), 18.4f);
}

// The index is added to the name, so with the default name entries from 10 on are one character
// wider than the first ten.
std::vector<LegendEntry> boxes(std::size_t n, std::string name = "Slice") {
  std::vector<LegendEntry> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({name + std::to_string(i), rgb(1), LegendKey::Box});
  return out;
}

TEST(LegendTest, SideLegends) {
  const testing::FixedMeasure measure;
  // 30 entries, room for 10 rows at the right: the first 10 only.
  ChartScene scene;
  const PlotRect area{10, 10, 400, 150};
  const PlotRect left = layout_legend(scene, measure, boxes(30), LegendPosition::Right, area);
  const std::vector<Text> texts = shapes_of<Text>(scene);
  // Rows are 14.4 high, and 150 / 14.4 = 10.4 leaves room for ten whole ones.
  ASSERT_EQ(texts.size(), 10u);
  EXPECT_EQ(texts.back().text, "Slice9");
  // The width counts all 30 entries, also those that are not drawn: "Slice9", the last one shown,
  // is a character shorter.
  const float lw = 11.2f + 0.6f * 9 * 7;  // "Slice29" is the widest
  EXPECT_FLOAT_EQ(left.w, 400 - (lw + 8));
  EXPECT_FLOAT_EQ(left.x, 10);
  EXPECT_FLOAT_EQ(texts[0].x, 10 + 400 - lw + 11.2f);
  // The ten rows take 144 of the 150, so the column is centred 3 below the top and the first text
  // is at the middle of its row: 10 + 3 + 7.2 = 20.2.
  EXPECT_FLOAT_EQ(texts[0].y, 10 + (150 - 144) / 2.0f + 7.2f);
  // Never more than 35 % plus the gap.
  ChartScene wide;
  const PlotRect l = layout_legend(wide, measure, boxes(2, std::string(200, 'w')), LegendPosition::Left, area);
  // A legend on the left also moves the area's x, by 140 + 8 = 148, while one on the right only
  // narrows it.
  EXPECT_FLOAT_EQ(l.x, 10 + 0.35f * 400 + 8);
  EXPECT_FLOAT_EQ(l.w, 400 - (0.35f * 400 + 8));
  // Nothing for an area not above 4.
  ChartScene none;
  EXPECT_EQ(layout_legend(none, measure, boxes(2), LegendPosition::Left, PlotRect{0, 0, 4, 100}), (PlotRect{0, 0, 4, 100}));
  EXPECT_TRUE(none.shapes.empty());
}

TEST(LegendTest, TopAndBottomLegendsFlowIntoRows) {
  const testing::FixedMeasure measure;
  // Each entry 11.2 + 0.6 * 9 * 6 = 43.6 wide; with the gaps three fit a width of 160.
  const PlotRect area{0, 0, 160, 100};  // max_rows = floor(30 / 14.4) = 2
  ChartScene scene;
  const PlotRect left = layout_legend(scene, measure, boxes(9), LegendPosition::Bottom, area);
  const std::vector<Text> texts = shapes_of<Text>(scene);
  // Two rows of three are drawn and the last three entries are dropped. Four in a row would need 4
  // * 43.6 + 3 * 11.7 = 209.5, more than the 160 there is.
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_FLOAT_EQ(left.h, 100 - (2 * 14.4f + 4));
  EXPECT_FLOAT_EQ(left.y, 0);
  EXPECT_FLOAT_EQ(texts[0].y, 100 - 28.8f + 7.2f);
  const float row_w = 3 * 43.6f + 2 * 11.7f;
  // A row is centred by its own width: 3 * 43.6 + 2 * 11.7 = 154.2 leaves 5.8, so the first key
  // starts at 2.9 and its text at 14.1.
  EXPECT_NEAR(texts[0].x, (160 - row_w) / 2 + 11.2f, 1e-4);
  EXPECT_NEAR(texts[1].x, (160 - row_w) / 2 + 43.6f + 11.7f + 11.2f, 1e-4);
  // A top legend moves the area down.
  ChartScene top;
  const PlotRect below = layout_legend(top, measure, boxes(2), LegendPosition::Top, area);
  EXPECT_FLOAT_EQ(below.y, 14.4f + 4);
  // One very long name is cut to the width and centred.
  ChartScene cut;
  layout_legend(cut, measure, {{std::string(100, 'n'), rgb(1), LegendKey::Box}}, LegendPosition::Top, area);
  const std::vector<Text> one = shapes_of<Text>(cut);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].text.substr(one[0].text.size() - 3), "\xE2\x80\xA6");
  EXPECT_LE(measure.text_width(one[0].text, 9, false), 160 - 11.2f + 0.5f);
  // The cut entry fills the whole width, so centring adds no offset and its key starts at 0.
  EXPECT_FLOAT_EQ(shapes_of<Rect>(cut)[0].x, 0);
}

// ---- Pie, doughnut, sunburst ----

TEST(PieTest, WedgeAnglesColoursAndSkips) {
  const testing::FixedMeasure measure;
  struct Case {
    std::vector<OptionalNumber> values;
    std::vector<std::pair<float, float>> angles;
    std::vector<Rgba> colors;
  };
  constexpr float PI = std::numbers::pi_v<float>;
  // A negative value counts by its size: 3 and -1 add up to 4, so the first slice takes three
  // quarters of the circle. Nothing is drawn when the sum is zero or there are no values, or when
  // the sum overflows, as 1e308 twice does to infinity.
  const std::vector<Case> cases = {
      {{1.0, 1.0, 2.0}, {{0, PI / 2}, {PI / 2, PI}, {PI, 2 * PI}}, {rgb(0x156082), default_series_color(1), default_series_color(2)}},
      {{3.0, -1.0}, {{0, 1.5f * PI}, {1.5f * PI, 2 * PI}}, {rgb(0x156082), default_series_color(1)}},
      // A gap keeps the next slice's own colour.
      {{1.0, std::nullopt, 1.0}, {{0, PI}, {PI, 2 * PI}}, {rgb(0x156082), default_series_color(2)}},
      // A slice of about 0.00005 rad draws nothing, but advances.
      {{1.0, 1e-5, 1.0}, {{0, PI}, {PI, 2 * PI}}, {rgb(0x156082), default_series_color(2)}},
      {{0.0, std::nullopt}, {}, {}},
      {{1e308, 1e308}, {}, {}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    ChartData data;
    data.series.push_back(series("S", c.values));
    ChartScene scene;
    layout_pie(scene, measure, data, PlotRect{0, 0, 200, 100}, 0, false, false);
    const std::vector<Wedge> w = shapes_of<Wedge>(scene);
    // Skipped slices leave no wedge, so the expected lists hold only drawn ones; the size check
    // also guards the indexing below.
    ASSERT_EQ(w.size(), c.angles.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
      EXPECT_NEAR(w[i].start_angle, c.angles[i].first, 1e-4);
      EXPECT_NEAR(w[i].end_angle, c.angles[i].second, 1e-4);
      EXPECT_EQ(w[i].fill, c.colors[i]);
      EXPECT_EQ(w[i].stroke->width, 1.5f);
    }
  }
}

TEST(PieTest, RadiiAndLabels) {
  const testing::FixedMeasure measure;
  ChartData data;
  data.categories = {"North", "South", "Wide category name"};
  data.series.push_back(series("S", {1.0, 1.0, 2.0}));
  struct Case {
    float hole;
    bool category_labels, data_labels;
    float outer, inner, label_radius;
    std::vector<std::string> labels;
  };
  // Half the height is 50, and 0.92 of it gives the outer radius of 46. The hole is a fraction of
  // that: 0.2 * 46 = 9.2. Labels sit at 0.65 * 46 = 29.9 in a full pie and midway between the
  // radii in a ring, such as (46 + 23) / 2 = 34.5. When both kinds of label are asked for, the
  // category names win.
  const std::vector<Case> cases = {
      {0, false, true, 46, 0, 29.9f, {"1", "1", "2"}},
      {0.5f, false, true, 46, 23, 34.5f, {"1", "1", "2"}},
      {0, false, false, 46, 0, 0, {}},
      {0.2f, true, false, 46, 9.2f, 27.6f, {"North", "South"}},  // the long name does not fit
      {0.2f, true, true, 46, 9.2f, 27.6f, {"North", "South"}},
  };
  for (const Case& c : cases) {
    ChartScene scene;
    layout_pie(scene, measure, data, PlotRect{0, 0, 200, 100}, c.hole, c.category_labels, c.data_labels);
    const std::vector<Wedge> w = shapes_of<Wedge>(scene);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_FLOAT_EQ(w[0].outer_radius, c.outer);
    EXPECT_NEAR(w[0].inner_radius, c.inner, 1e-4);
    const std::vector<Text> t = shapes_of<Text>(scene);
    std::vector<std::string> labels;
    for (const Text& x : t) labels.push_back(x.text);
    EXPECT_EQ(labels, c.labels);
    if (!t.empty()) {
      EXPECT_TRUE(std::holds_alternative<Text>(scene.shapes[3]));  // labels after every wedge
      // The area is 200 x 100, so the centre is (100, 50), and the distance from it gives the
      // radius whatever the angle.
      EXPECT_NEAR(std::hypot(t[0].x - 100, t[0].y - 50), c.label_radius, 1e-3);
      EXPECT_EQ(t[0].color, rgb(0xFFFFFF));
    }
  }
  // The third slice's label sits at 3π/2, left of the centre.
  ChartScene pie;
  layout_pie(pie, measure, data, PlotRect{0, 0, 200, 100}, 0, false, true);
  const std::vector<Text> t = shapes_of<Text>(pie);
  // The third slice runs from π to 2π, so its middle is 3π/2.
  EXPECT_NEAR(t[2].x, 100 - 29.9f, 1e-3);
  EXPECT_NEAR(t[2].y, 50, 1e-3);
}

TEST(PieTest, LabelLimitsAndColours) {
  const testing::FixedMeasure measure;
  ChartData data;
  data.series.push_back(series("S", std::vector<OptionalNumber>(201, 1.0)));
  ChartScene many;
  layout_pie(many, measure, data, PlotRect{0, 0, 2000, 2000}, 0, true, true);
  // Each slice still has an arc of about 2π * 598 / 201 = 18.7 at the label radius, well above 9,
  // so here the number of slices is what stops the labels.
  EXPECT_EQ(shapes_of<Text>(many).size(), 0u);
  EXPECT_EQ(shapes_of<Wedge>(many).size(), 201u);
  // A slice whose arc at the label radius is below 9 gets no label.
  ChartData narrow;
  narrow.series.push_back(series("S", {1.0, 0.04}));
  narrow.point_colors = {rgb(0xE8E8E8)};
  ChartScene small;
  layout_pie(small, measure, narrow, PlotRect{0, 0, 200, 100}, 0, false, true);
  const std::vector<Text> t = shapes_of<Text>(small);
  // The second slice spans 0.04 / 1.04 of the circle, about 0.24 rad, and 0.24 * 29.9 = 7.2 is
  // below 9.
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].text, "1");
  ChartData light;
  light.series.push_back(series("S", {1.0, 1.0}));
  light.point_colors = {rgb(0xE8E8E8)};
  ChartScene lit;
  layout_pie(lit, measure, light, PlotRect{0, 0, 200, 100}, 0, false, true);
  // The single point colour repeats for the second slice, and on such a light fill the label turns
  // dark instead of white.
  EXPECT_EQ(shapes_of<Text>(lit)[1].color, rgb(0x262626));
  // 20,000 slices at most; an area too small for a radius of 2 draws nothing.
  ChartData huge;
  huge.series.push_back(series("S", std::vector<OptionalNumber>(25'000, 1.0)));
  EXPECT_EQ(pie_slice_values(huge).size(), 20'000u);
  ChartScene tiny;
  layout_pie(tiny, measure, light, PlotRect{0, 0, 4, 4}, 0, false, true);
  // Half of 4 times 0.92 is 1.84, just short of the smallest radius.
  EXPECT_TRUE(tiny.shapes.empty());
}

}  // namespace
}  // namespace quorvel::chart::scene_builder_test
