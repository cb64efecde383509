// The Chart Design and Format commands: the chart they pick, elements and quick layouts, palettes and
// series colours, shape fill and outline, Select Data, Change Chart Type and Move Chart.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/insert/handlers.hpp"
#include "engine/engine_records.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::extra_chart_design_test {

using namespace quorvel::engine::testing;
using model::ChartKind;
using model::Color;

// The sheet is appended straight to the model, so it takes the next free index: after Sheet1 it is
// index 1. The active sheet is not touched here, and tests that need the new one active run
// sheet.activate themselves.
void add_sheet(Engine& engine, std::string_view name) {
  prepare(engine, [&](model::Workbook& wb) { wb.sheets.push_back(model::share_sheet(new_sheet(name))); });
}

// Region and three quarters over A1:D5, a chart over it, and a second sheet.
Engine engine_with_chart() {
  Engine engine = engine_with_blank_book();
  EXPECT_TRUE(type_cells(engine, {{"A1", "Region"}, {"B1", "Q1"}, {"C1", "Q2"}, {"D1", "Q3"},
                                  {"A2", "North"}, {"B2", "1"}, {"C2", "2"}, {"D2", "3"},
                                  {"A3", "South"}, {"B3", "4"}, {"C3", "5"}, {"D3", "6"},
                                  {"A4", "East"}, {"B4", "7"}, {"C4", "8"}, {"D4", "9"},
                                  {"A5", "West"}, {"B5", "10"}, {"C5", "11"}, {"D5", "12"}})
                  .ok());
  // The chart is inserted while the book has only its first sheet, so it lands there. Its source
  // has a header row and a label column, which leaves three series, over columns B, C and D.
  EXPECT_TRUE(run(engine, "insert.chart", R"({"range": "A1:D5"})").ok());
  add_sheet(engine, "Sheet2");
  return engine;
}

// The sheet must hold at least one chart, since back() on an empty list is undefined. The
// reference points into the current model, so tests fetch it again after a command and take a copy
// when they need the state from before.
const model::Chart& last_chart(const Engine& engine, std::size_t sheet = 0) {
  return model_of(engine).sheets[sheet]->charts.back();
}

// Sets up charts by hand: `count` charts with ids 1..count and `series` series each.
void put_charts(Engine& engine, std::size_t count, std::size_t series, ChartKind kind = ChartKind::ColumnClustered) {
  // The charts are written into the model without insert.chart, so a test can choose kinds and
  // counts that the command would derive from cells. All series point at the same range, which
  // suits tests that look at formatting and not at data.
  prepare(engine, [&](model::Workbook& wb) {
    model::Sheet* s = model::sheet_mut(wb, 0);
    // Clearing first lets a test call this again for a new set-up: the ids restart at 1 and no
    // trendlines or kinds from the earlier part remain.
    s->charts.clear();
    for (std::size_t i = 0; i < count; ++i) {
      model::Chart c;
      // An id is one more than the list index, so the chart with id 3 is charts[2].
      c.id = std::uint32_t(i + 1);
      c.kind = kind;
      for (std::size_t k = 0; k < series; ++k) {
        model::Series x;
        x.values = "Sheet1!$B$2:$B$5";
        c.series.push_back(x);
      }
      s->charts.push_back(c);
    }
  });
}

// The returned id shows which chart was picked, and the model is then read to confirm that the
// change went to that same chart.
TEST(ChartDesign, TargetChartIsTheLastOrTheOneWithTheIdOnTheActiveSheet) {
  Engine engine = engine_with_blank_book();
  // The blank book has no chart yet, so even the default target is refused.
  EXPECT_EQ(outcome(run(engine, "chart.addElement")), "invalid parameters for `chart`: no chart on this sheet");
  put_charts(engine, 3, 1);
  // With no `chart` parameter the last of the three is taken, id 3; the next call names id 1 and
  // must leave the others alone.
  EXPECT_EQ(outcome(run(engine, "chart.addElement", R"({"element": "dataLabels"})")), R"({"chart":3})");
  EXPECT_EQ(outcome(run(engine, "chart.quickLayout", R"({"chart": 1, "layout": 2})")), R"({"chart":1})");
  EXPECT_TRUE(model_of(engine).sheets[0]->charts[2].data_labels);
  EXPECT_EQ(model_of(engine).sheets[0]->charts[0].legend, model::LegendPosition::Top);
  // 4294967296 is 2 to the power 32, one more than a 32-bit id can hold, and must be reported as
  // not found instead of being cut down to a smaller number. 2.0 is a whole number although
  // written with a fraction, so it finds chart 2.
  const struct {
    const char* chart;
    const char* want;
  } cases[] = {
      {"7", "invalid parameters for `chart`: no chart on this sheet"},
      {"4294967296", "invalid parameters for `chart`: no chart on this sheet"},
      // A text or a negative number is no id: refused, never taken for the last chart.
      {"\"1\"", "invalid parameters for `chart`: `chart` must be an id (a whole number of at least 0), not `\"1\"`"},
      {"-1", "invalid parameters for `chart`: `chart` must be an id (a whole number of at least 0), not `-1`"},
      {"2.0", R"({"chart":2})"},
  };
  for (const auto& c : cases) {
    // The value is spliced in as raw JSON, so a text case has to bring its own quotes.
    EXPECT_EQ(outcome(run(engine, "chart.addElement", std::string(R"({"chart": )") + c.chart + "}")), c.want)
        << c.chart;
  }
  // A chart of another sheet is not found from this one.
  add_sheet(engine, "Sheet2");
  // Sheet1 still has a chart with id 1, but the search covers the active sheet only, and Sheet2
  // has none.
  ASSERT_TRUE(run(engine, "sheet.activate", R"({"sheet": 1})").ok());
  EXPECT_EQ(outcome(run(engine, "chart.addElement", R"({"chart": 1})")),
            "invalid parameters for `chart`: no chart on this sheet");
}

// All cases act on one chart in turn, so their order matters: the default title, for example, can
// only appear in the second case because the first left an empty one.
TEST(ChartDesign, AddElementSwitchesEachElement) {
  Engine engine = engine_with_chart();
  struct Case {
    const char* params;
    std::function<std::string(const model::Chart&)> read;
    const char* want;
  };
  // The quotes tell an empty title, shown as '', from an absent one, shown as none.
  const auto title = [](const model::Chart& c) { return c.title ? "'" + *c.title + "'" : std::string("none"); };
  const auto legend = [](const model::Chart& c) { return std::string(model::name_of(c.legend)); };
  const auto axes = [](const model::Chart& c) {
    return c.x_title.value_or("none") + "/" + c.y_title.value_or("none");
  };
  // With no `element` the command works on the title. A legend position that is not recognised,
  // such as `Left` with a capital, falls back to Bottom and is not refused. The smooth case reads
  // the first and the last of the three series, to show that the switch is not limited to one.
  const std::vector<Case> cases = {
      {R"({"element": "title", "on": false})", title, "''"},  // empty, not absent
      {"{}", title, "'Chart Title'"},                          // the empty title is replaced
      {R"({"element": "legend", "position": "left"})", legend, "Left"},
      {R"({"element": "legend", "position": "Left"})", legend, "Bottom"},  // case counts
      {R"({"element": "legend", "position": "right"})", legend, "Right"},
      {R"({"element": "legend", "on": "false"})", legend, "Bottom"},  // a text `on` is absent: shown
      {R"({"element": "legend", "on": false})", legend, "None"},
      {R"({"element": "axisTitles"})", axes, "Axis Title/Axis Title"},
      {R"({"element": "axisTitles", "on": false})", axes, "none/none"},
      {R"({"element": "gridlines", "on": false})", [](const model::Chart& c) { return std::to_string(c.gridlines); }, "0"},
      {R"({"element": "smooth"})",
       [](const model::Chart& c) { return std::to_string(c.series[0].smooth && c.series[2].smooth); }, "1"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(outcome(run(engine, "chart.addElement", c.params)), R"({"chart":1})") << c.params;
    EXPECT_EQ(c.read(last_chart(engine)), c.want) << c.params;
  }
  // The default text is used only where the title is empty, so a title set by the user survives a
  // plain chart.addElement.
  ASSERT_TRUE(run(engine, "chart.set", R"({"title": "Own"})").ok());
  ASSERT_TRUE(run(engine, "chart.addElement").ok());
  EXPECT_EQ(last_chart(engine).title, "Own");
  // An unknown element changes nothing.
  const model::Chart before = last_chart(engine);
  // Element names are compared with case, so `Title` is unknown although `title` works. The chart
  // must equal the copy taken before the call.
  EXPECT_EQ(outcome(run(engine, "chart.addElement", R"({"element": "Title"})")),
            "invalid parameters for `chart.addElement`: unknown element `Title`");
  EXPECT_EQ(last_chart(engine), before);
}

// The parser is called directly, without an engine or a chart, so these cases cover only how
// parameters turn into a trendline.
TEST(ChartDesign, TrendlinesFromParameters) {
  struct Case {
    const char* params;
    const char* want;  // kind name, order or period, forward
  };
  // Numbers out of range are moved to the nearest limit and not refused: order 9 becomes 6, order
  // 1 becomes 2 and period 300 becomes 255. A linear forecast looks 2 ahead when `forward` is
  // missing or negative. The text "3" is not read as a number, so the exponential line keeps a
  // forward of 0.
  const Case cases[] = {
      {"{}", "Linear 0 0"},
      {R"({"type": "polynomial", "order": 9})", "Polynomial 6 0"},
      {R"({"type": "polynomial", "order": 1})", "Polynomial 2 0"},
      {R"({"type": "movingAverage", "period": 300})", "MovingAverage 255 0"},
      {R"({"type": "linearForecast"})", "Linear 0 2"},
      {R"({"type": "linearForecast", "forward": 5})", "Linear 0 5"},
      {R"({"type": "linearForecast", "forward": -3})", "Linear 0 2"},
      {R"({"type": "exponential", "backward": 1.5, "forward": "3"})", "Exponential 0 0"},
  };
  for (const Case& c : cases) {
    auto line = insert::trendline_from_params(Json::parse(c.params));
    ASSERT_TRUE(line.ok()) << c.params;
    // Stays 0 for kinds that have neither an order nor a period, so that one string format serves
    // all the cases.
    std::uint32_t extra = 0;
    if (const auto* p = std::get_if<model::TrendPolynomial>(&line->kind)) extra = p->order;
    if (const auto* m = std::get_if<model::TrendMovingAverage>(&line->kind)) extra = m->period;
    EXPECT_EQ(std::string(model::name_of(line->kind)) + " " + std::to_string(extra) + " " +
                  std::to_string(int(line->forward)),
              c.want)
        << c.params;
  }
  EXPECT_FALSE(insert::trendline_from_params(Json::parse(R"({"type": "Linear"})")).ok());  // case counts
  // JSON text has no way to write infinity or NaN, so this object is built in code. Both values
  // must come out as 0, since a stored endless length could not be drawn.
  auto endless = insert::trendline_from_params(Json{{"forward", INFINITY}, {"backward", NAN}});
  ASSERT_TRUE(endless.ok());
  EXPECT_EQ(endless->forward, 0);
  EXPECT_EQ(endless->backward, 0);
  EXPECT_EQ(insert::trendline_from_params(Json::parse(R"({"backward": 1.5})"))->backward, 1.5);
}

// Covers three things in turn: bad indexes and types, chart kinds that cannot carry a trendline,
// and combination charts where the answer differs from series to series.
TEST(ChartDesign, TrendlinesGoOnlyToSeriesThatCarryThem) {
  Engine engine = engine_with_blank_book();
  put_charts(engine, 1, 5);
  // The five series have indexes 0 to 4, so 5 is the first index past the end.
  EXPECT_EQ(outcome(run(engine, "chart.addElement", R"({"element": "trendline", "series": 5})")),
            "invalid parameters for `chart.addElement`: no such series");
  EXPECT_EQ(outcome(run(engine, "chart.addElement", R"({"element": "trendline", "type": "cubic"})")),
            "invalid parameters for `chart.addElement`: unknown trendline type `cubic`");
  ASSERT_TRUE(run(engine, "chart.addElement", R"({"element": "trendline", "series": 1})").ok());
  // A second trendline on the same series is added beside the first and does not replace it, hence
  // the count of 2. Series 0 was not named and stays without one.
  ASSERT_TRUE(run(engine, "chart.addElement", R"({"element": "trendline", "series": 1, "type": "power"})").ok());
  EXPECT_EQ(last_chart(engine).series[1].trendlines.size(), 2u);
  EXPECT_TRUE(last_chart(engine).series[0].trendlines.empty());

  // Stacked columns cannot carry trendlines. The chart is replaced before the undo count is taken,
  // so the set-up does not enter the comparison.
  put_charts(engine, 1, 2, ChartKind::ColumnStacked);
  const std::size_t undo = engine.active_book()->undo.size();
  EXPECT_EQ(outcome(run(engine, "chart.addElement", R"({"element": "trendline"})")),
            "invalid parameters for `chart.addElement`: trendlines need a 2-D column, bar, line, area, scatter or "
            "bubble series");
  EXPECT_EQ(engine.active_book()->undo.size(), undo);
  // Switching trendlines off is accepted even on a kind that cannot carry them, as the check on
  // the kind applies only when adding.
  EXPECT_TRUE(run(engine, "chart.addElement", R"({"element": "trendline", "on": false})").ok());

  // In a combination chart each series' own kind decides; one without a kind of its own can carry one.
  put_charts(engine, 1, 3, ChartKind::Combo);
  // Series 0 is clustered and already has one trendline, series 1 is a stacked line, and series 2
  // has no kind of its own.
  prepare(engine, [](model::Workbook& wb) {
    model::Chart& c = model::sheet_mut(wb, 0)->charts.mut(0);
    c.series[0].kind = ChartKind::ColumnClustered;
    c.series[1].kind = ChartKind::LineStacked;
    c.series[0].trendlines.push_back({});
  });
  // With no `series` the command adds to those that can take a trendline and passes over the rest
  // without failing: the counts become 2, 0 and 1. The equation flag is checked at index 1, the
  // newly added line, because index 0 came from the set-up.
  ASSERT_TRUE(run(engine, "chart.addElement", R"({"element": "trendline", "displayEquation": true})").ok());
  const model::Chart& c = last_chart(engine);
  ASSERT_EQ(c.series[0].trendlines.size(), 2u);
  EXPECT_TRUE(c.series[0].trendlines[1].display_equation);
  EXPECT_TRUE(c.series[1].trendlines.empty());
  EXPECT_EQ(c.series[2].trendlines.size(), 1u);
  // Switching off removes the whole list of the named series, here both trendlines, and not just
  // the newest.
  ASSERT_TRUE(run(engine, "chart.addElement", R"({"element": "trendline", "series": 0, "on": false})").ok());
  EXPECT_TRUE(last_chart(engine).series[0].trendlines.empty());
}

// The cases run in sequence on one chart, so each layout has to overwrite what the one before it
// left.
TEST(ChartDesign, QuickLayouts) {
  Engine engine = engine_with_chart();
  // A title and one axis title are set beforehand to show what a layout keeps: the chart title
  // survives them all, while axis titles depend on the layout.
  ASSERT_TRUE(run(engine, "chart.set", R"({"title": "Kept", "xTitle": "Regions"})").ok());
  struct Case {
    const char* params;
    const char* want;  // legend, labels, gridlines, x title, y title
  };
  // Layout 5 keeps the existing x title and fills in only the missing y title. Layout 3 then
  // clears both, which is why layout 6 later shows the default text twice and not Regions. The
  // text "2" is not taken as the number 2, or the legend would be at the top; it gives the same
  // result as 0 and 7.
  const Case cases[] = {
      {R"({"layout": 5})", "None 0 1 Regions Axis Title"},
      {R"({"layout": 3})", "Bottom 0 1 - -"},
      {R"({"layout": 2})", "Top 1 0 - -"},
      {R"({"layout": 4})", "Bottom 1 0 - -"},
      {R"({"layout": 6})", "Right 0 1 Axis Title Axis Title"},
      {R"({"layout": 7})", "Right 0 1 - -"},
      {R"({"layout": "2"})", "Right 0 1 - -"},
      {R"({"layout": 0})", "Right 0 1 - -"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(outcome(run(engine, "chart.quickLayout", c.params)), R"({"chart":1})") << c.params;
    const model::Chart& chart = last_chart(engine);
    // A dash stands for an axis title that is absent, and the two flags print as 0 or 1.
    EXPECT_EQ(std::string(model::name_of(chart.legend)) + " " + std::to_string(chart.data_labels) + " " +
                  std::to_string(chart.gridlines) + " " + chart.x_title.value_or("-") + " " + chart.y_title.value_or("-"),
              c.want)
        << c.params;
    EXPECT_EQ(chart.title, "Kept");
  }
}

// A series without a colour of its own is given a marker colour, so the list keeps one entry per
// series and can be compared by position. The marker must not be used as a real colour in any
// case.
std::vector<Color> series_colors(const model::Chart& chart) {
  std::vector<Color> out;
  for (const model::Series& s : chart.series) out.push_back(s.color.value_or(Color::from_rgb(0xABCDEF)));
  return out;
}

// Builds an expected palette: the same theme slot throughout, with one entry for each tint in the
// order given.
std::vector<Color> theme_run(std::uint8_t slot, std::vector<std::int16_t> tints) {
  std::vector<Color> out;
  for (std::int16_t t : tints) out.push_back(Color::from_theme(slot, t));
  return out;
}

TEST(ChartDesign, ChangeColorsFromListsAndPalettes) {
  Engine engine = engine_with_blank_book();
  // Eight series are enough to show a two-colour list repeating and a tint run reaching its upper
  // limit.
  put_charts(engine, 1, 8);
  // Must be the same value that series_colors puts in for a series without a colour.
  const Color none = Color::from_rgb(0xABCDEF);
  struct Case {
    const char* params;
    std::vector<Color> want;
  };
  const Color red = Color::from_rgb(0xFF0000), green = Color::from_rgb(0x00FF00);
  // `red` is not a hex colour, so that list is empty and the palette decides. Monochrome tints
  // start at -400 and rise by 200, accent tints start at -500 and rise by 250, and both stop at
  // 800: the seventh accent tint would be 1000. The slot is 3 plus the accent number, so accent3
  // gives 6, accent9 is held at 9, and 0, 256 or no number give 4. An unknown palette or empty
  // parameters clear the colours set by the case before.
  const std::vector<Case> cases = {
      {R"({"colors": ["#FF0000", "00FF00"]})", {red, green, red, green, red, green, red, green}},
      {R"({"colors": ["red"], "palette": "monochrome"})", theme_run(4, {-400, -200, 0, 200, 400, 600, 800, 800})},
      {R"({"palette": "accent3"})", theme_run(6, {-500, -250, 0, 250, 500, 750, 800, 800})},
      {R"({"palette": "accent9"})", theme_run(9, {-500, -250, 0, 250, 500, 750, 800, 800})},
      {R"({"palette": "accent+2"})", theme_run(5, {-500, -250, 0, 250, 500, 750, 800, 800})},
      {R"({"palette": "accent0"})", theme_run(4, {-500, -250, 0, 250, 500, 750, 800, 800})},
      {R"({"palette": "accent"})", theme_run(4, {-500, -250, 0, 250, 500, 750, 800, 800})},
      {R"({"palette": "accentX"})", theme_run(4, {-500, -250, 0, 250, 500, 750, 800, 800})},
      {R"({"palette": "accent256"})", theme_run(4, {-500, -250, 0, 250, 500, 750, 800, 800})},
      {R"({"palette": "Colorful"})", std::vector<Color>(8, none)},
      {R"({"colors": [5, "#0000FF"]})", std::vector<Color>(8, Color::from_rgb(0x0000FF))},
      {"{}", std::vector<Color>(8, none)},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(outcome(run(engine, "chart.changeColors", c.params)), R"({"chart":1})") << c.params;
    EXPECT_EQ(series_colors(last_chart(engine)), c.want) << c.params;
  }
}

// The same commands reach either a chart series or a drawn shape, depending on `kind`, and the
// result tells them apart: a chart id for a series, null for a shape.
TEST(ChartDesign, SeriesColoursAndShapeFillAndOutline) {
  Engine engine = engine_with_blank_book();
  put_charts(engine, 1, 2);
  ASSERT_TRUE(run(engine, "chart.formatSelection", R"({"series": 1, "color": "#123456"})").ok());
  EXPECT_EQ(last_chart(engine).series[1].color, Color::from_rgb(0x123456));
  // A series index past the end is accepted and still reports the chart; it is not an error as it
  // is for trendlines.
  EXPECT_EQ(outcome(run(engine, "chart.formatSelection", R"({"series": 7, "color": "#FFFFFF"})")), R"({"chart":1})");
  // Leaving out the colour takes the series' own colour away, so the value becomes absent and not
  // some default colour.
  ASSERT_TRUE(run(engine, "chart.formatSelection", R"({"series": 1})").ok());
  EXPECT_FALSE(last_chart(engine).series[1].color.has_value());
  // "Shape" is not "shape": the series command.
  ASSERT_TRUE(run(engine, "chart.shapeFill", R"({"kind": "Shape", "color": "00FF00"})").ok());
  EXPECT_EQ(last_chart(engine).series[0].color, Color::from_rgb(0x00FF00));

  // The sheet has a chart but no shapes yet, so the shape route has nothing to act on.
  EXPECT_EQ(outcome(run(engine, "chart.shapeFill", R"({"kind": "shape", "color": "#FF0000"})")),
            "invalid parameters for `shape`: no such shape");
  // Both shapes start with the same known fill, so a change to either one can be seen.
  prepare(engine, [](model::Workbook& wb) {
    for (std::uint32_t id : {5u, 6u}) {
      model::Shape s;
      s.id = id;
      s.fill = Color::from_rgb(0x111111);
      model::sheet_mut(wb, 0)->shapes.push_back(s);
    }
  });
  EXPECT_EQ(outcome(run(engine, "chart.shapeFill", R"({"kind": "shape", "id": 5, "color": "#FF0000"})")), "null");
  EXPECT_EQ(model_of(engine).sheets[0]->shapes[0].fill, Color::from_rgb(0xFF0000));
  EXPECT_EQ(outcome(run(engine, "chart.shapeFill", R"({"kind": "shape", "id": 9})")),
            "invalid parameters for `shape`: no such shape");
  // Without an id the last shape is taken, here id 6 at index 1, and without a colour its fill
  // becomes automatic.
  ASSERT_TRUE(run(engine, "chart.shapeFill", R"({"kind": "shape"})").ok());
  EXPECT_EQ(model_of(engine).sheets[0]->shapes[1].fill, Color::automatic());
  // This command works on shapes without being given a `kind`. The colour text is trimmed, its
  // hash signs are dropped, and of eight digits the first two are ignored: 80ff8000 gives FF8000.
  ASSERT_TRUE(run(engine, "chart.shapeOutline", R"({"color": " ##80ff8000 "})").ok());
  EXPECT_EQ(model_of(engine).sheets[0]->shapes[1].line, Color::from_rgb(0xFF8000));
}

// One entry per series, with a dash where a series has no categories.
std::vector<std::string> categories_of(const model::Chart& chart) {
  std::vector<std::string> out;
  for (const model::Series& s : chart.series) out.push_back(s.categories.value_or("-"));
  return out;
}

// Refusals come first, against an unchanged chart; the accepted calls then build on one another.
TEST(ChartDesign, SelectDataReplacesSeriesCategoriesAndRemovesSeries) {
  Engine engine = engine_with_chart();
  // The start shared by all the refusals below, including those about categories or a missing
  // parameter.
  const std::string bad_range = "invalid parameters for `chart.selectData`: ";
  struct Refusal {
    const char* params;
    const char* want;
  };
  // The last case shows that values of the wrong type count as missing: "0" is a text and not an
  // index, and 5 is not a range, so nothing usable is left.
  const Refusal refusals[] = {
      {R"({"range": "A:A"})", "range too large for a chart"},
      {R"({"range": "Nope!A1:B3"})", "no such sheet"},
      {R"({"range": "A1:"})", "not a range"},
      {R"({"categories": "Sheet1!A2:"})", "`categories` is not a range"},
      {R"({"categories": "Nope!A2:A5"})", "no such sheet"},
      {R"({"removeSeries": []})", "missing `range`, `categories` or `removeSeries`"},
      {R"({"removeSeries": ["0"], "range": 5})", "missing `range`, `categories` or `removeSeries`"},
  };
  // This has to be a copy, because it is compared after the refused commands have run.
  const model::Chart before = last_chart(engine);
  const std::size_t undo = engine.active_book()->undo.size();
  for (const Refusal& r : refusals) {
    EXPECT_EQ(outcome(run(engine, "chart.selectData", r.params)), bad_range + r.want) << r.params;
  }
  EXPECT_EQ(last_chart(engine), before);
  EXPECT_EQ(engine.active_book()->undo.size(), undo);
  // The sheet is checked before any chart is looked for.
  ASSERT_TRUE(run(engine, "sheet.activate", R"({"sheet": 1})").ok());
  // Sheet2 has no chart, so both calls fail, and the message tells which check came first. In the
  // second call `sheet1` is found regardless of case, and only then is the missing chart noticed.
  EXPECT_EQ(outcome(run(engine, "chart.selectData", R"({"range": "Nope!A1:B3"})")), bad_range + "no such sheet");
  EXPECT_EQ(outcome(run(engine, "chart.selectData", R"({"range": "sheet1!A1:B3"})")),
            "invalid parameters for `chart`: no chart on this sheet");
  ASSERT_TRUE(run(engine, "sheet.activate", R"({"sheet": 0})").ok());

  // Three rows and four columns run along the columns; five columns along the rows.
  ASSERT_EQ(outcome(run(engine, "chart.selectData", R"({"range": "=sheet1!A1:D3"})")), R"({"chart":1})");
  EXPECT_EQ(last_chart(engine).source, "Sheet1!A1:D3");
  EXPECT_FALSE(last_chart(engine).by_rows);
  EXPECT_EQ(last_chart(engine).series.size(), 3u);
  ASSERT_TRUE(run(engine, "chart.selectData", R"({"range": "A1:E3"})").ok());
  EXPECT_TRUE(last_chart(engine).by_rows);
  // An explicit `byRows` wins over the choice made from the shape: the same A1:D3 ran along the
  // columns above.
  ASSERT_TRUE(run(engine, "chart.selectData", R"({"range": "A1:D3", "byRows": true})").ok());
  EXPECT_TRUE(last_chart(engine).by_rows);
  // Two whole rows are accepted where a whole column was refused, and the source keeps the short
  // row form.
  ASSERT_TRUE(run(engine, "chart.selectData", R"({"range": "1:2"})").ok());
  EXPECT_EQ(last_chart(engine).source, "Sheet1!1:2");

  // The range is applied before the removal. It first builds series for B, C and D, and then index
  // 0 is dropped, so the new first series reads column C.
  ASSERT_TRUE(run(engine, "chart.selectData", R"({"range": "A1:D5", "byRows": false, "removeSeries": [0]})").ok());
  ASSERT_EQ(last_chart(engine).series.size(), 2u);
  EXPECT_EQ(last_chart(engine).series[0].values, "Sheet1!$C$2:$C$5");
  // Categories are written to all the series, as absolute references with the active sheet's name
  // added. Their length need not match the values: six category cells stand against four value
  // cells here.
  ASSERT_TRUE(run(engine, "chart.selectData", R"({"categories": "A2:A7"})").ok());
  EXPECT_EQ(categories_of(last_chart(engine)), (std::vector<std::string>{"Sheet1!$A$2:$A$7", "Sheet1!$A$2:$A$7"}));
  // A single cell is stored as a range with both corners written out.
  ASSERT_TRUE(run(engine, "chart.selectData", R"({"categories": "B2"})").ok());
  EXPECT_EQ(categories_of(last_chart(engine))[0], "Sheet1!$B$2:$B$2");
  // An equals sign with only blanks around it counts as empty and clears the categories, unlike a
  // malformed range, which is refused.
  ASSERT_TRUE(run(engine, "chart.selectData", R"({"categories": "  =  "})").ok());
  EXPECT_EQ(categories_of(last_chart(engine)), (std::vector<std::string>{"-", "-"}));

  // Removals go from the largest index down and never remove the last series.
  ASSERT_TRUE(run(engine, "chart.selectData", R"({"range": "A1:D5", "byRows": false})").ok());
  // Only 0 and 2 are usable, and the repeated 0 counts once. Removing 2 before 0 leaves column C;
  // the other way round, index 2 would already lie past the end once 0 was gone.
  ASSERT_TRUE(run(engine, "chart.selectData", R"({"removeSeries": [0, 0, 2, "1", 1.5]})").ok());
  ASSERT_EQ(last_chart(engine).series.size(), 1u);
  EXPECT_EQ(last_chart(engine).series[0].values, "Sheet1!$C$2:$C$5");
  // With one series left, neither the valid index 0 nor the missing index 1 removes anything, and
  // the call still succeeds.
  ASSERT_TRUE(run(engine, "chart.selectData", R"({"removeSeries": [0, 1]})").ok());
  EXPECT_EQ(last_chart(engine).series.size(), 1u);
  EXPECT_EQ(engine.action_log.back().command, "chart.selectData");
}

// The change is carried out by chart.set, so the test watches both the new kind and the traces
// that the outer command leaves.
TEST(ChartDesign, ChangeTypeRunsChartSetOnceInTheLog) {
  Engine engine = engine_with_chart();
  // Both counts are taken after the set-up, whose typing and chart insertion may add entries of
  // their own.
  const std::size_t log = engine.action_log.size();
  const std::size_t undo = engine.active_book()->undo.size();
  EXPECT_EQ(outcome(run(engine, "chart.changeType", R"({"type": "line", "subtype": "markers"})")), "null");
  EXPECT_EQ(last_chart(engine).kind, ChartKind::LineMarkers);
  EXPECT_EQ(last_chart(engine).series.size(), 3u);
  // One entry and one step: the nested chart.set records neither.
  ASSERT_EQ(engine.action_log.size(), log + 1);
  EXPECT_EQ(engine.action_log.back().command, "chart.changeType");
  EXPECT_EQ(engine.active_book()->undo.size(), undo + 1);
  ASSERT_TRUE(run(engine, "sheet.activate", R"({"sheet": 1})").ok());
  // Sheet2 has no chart, so both commands fail here. Comparing the two outcomes shows that the
  // inner error is passed on unchanged.
  EXPECT_EQ(outcome(run(engine, "chart.changeType", R"({"type": "bar"})")),
            outcome(run(engine, "chart.set", R"({"type": "bar"})")));
}

// Follows two charts from Sheet1 to Sheet2 one at a time, so the chart counts and the last chart
// of each sheet change at every move.
TEST(ChartDesign, MoveChartToSheetsAndCells) {
  Engine engine = engine_with_chart();
  // The copy gets id 2 and stands behind the original, and it has the same anchor, which the width
  // check at the end relies on.
  prepare(engine, [](model::Workbook& wb) {
    model::Chart second = wb.sheets[0]->charts[0];
    second.id = 2;
    model::sheet_mut(wb, 0)->charts.push_back(second);
  });
  // Without `sheet` and `at` the chart goes to the end of its own list.
  ASSERT_EQ(outcome(run(engine, "chart.move", R"({"chart": 1})")), "null");
  EXPECT_EQ(last_chart(engine).id, 1u);
  EXPECT_EQ(outcome(run(engine, "chart.move", R"({"sheet": "Nope"})")), "invalid parameters for `chart.move`: no such sheet");
  EXPECT_FALSE(run(engine, "chart.move", R"({"at": "Sheet2!C4"})").ok());  // the resolver's error
  // Copied before the move, because chart 1 is about to leave this sheet and its anchor is
  // compared on the other one.
  const model::Anchor kept = last_chart(engine).anchor;
  // The sheet name matches regardless of case. Without `at` the chart keeps its place and size,
  // and its source goes on naming Sheet1, where the data stays.
  ASSERT_EQ(outcome(run(engine, "chart.move", R"({"sheet": "sheet2"})")), "null");
  ASSERT_EQ(model_of(engine).sheets[1]->charts.size(), 1u);
  EXPECT_EQ(last_chart(engine, 1).anchor, kept);
  EXPECT_EQ(last_chart(engine, 1).source, "Sheet1!A1:D5");
  EXPECT_EQ(model_of(engine).sheets[0]->charts.size(), 1u);
  // The first sheet is still active, so this moves chart 2, the only one left there. `at` replaces
  // the anchor cell but not the width.
  ASSERT_TRUE(run(engine, "chart.move", R"({"sheet": "Sheet2", "at": "C4"})").ok());
  EXPECT_EQ(a1(core::RangeRef::single(last_chart(engine, 1).anchor.cell)), "C4");
  EXPECT_EQ(last_chart(engine, 1).anchor.width, kept.width);
  EXPECT_EQ(model_of(engine).sheets[0]->charts.size(), 0u);
}

}  // namespace quorvel::engine::extra_chart_design_test
