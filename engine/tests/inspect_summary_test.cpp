/*
 * Checks the JSON summaries that the inspect command builds for sheets, tables, charts, defined
 * names and value arrays. Each test builds small model objects in memory, passes them to one of
 * the summary functions and compares the result. Comparing the dumped text pins key names, key
 * order and number formatting, while comparing a single key checks just that value.
 */
#include "engine/cmd/inspect/inspect_summary.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/chart.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {
namespace {

TEST(InspectSummary, AnEmptySheet) {
  const model::Sheet sheet = model::new_sheet("S");
  const Json s = sheet_summary(sheet, model::default_theme());
  // Adding, renaming or dropping a summary key breaks this exact match. Keys come out
  // alphabetically, and absent single items are null while empty lists stay [].
  EXPECT_EQ(s.dump(),
            R"({"autofilter":null,"cells":0,"charts":[],"comments":0,"conditionalFormats":0,"freeze":null,)"
            R"("images":0,"merges":[],"name":"S","protected":false,"shapes":0,"tabColor":null,"tables":[],)"
            R"("usedRange":null,"validations":0,"visibility":"Visible","zoom":100})");
}

TEST(InspectSummary, TabColoursAndFrozenPanes) {
  struct Case {
    std::optional<model::Color> color;
    Json expected;
  };
  const model::Theme theme = model::default_theme();
  // An absent colour and a default-constructed one both give null. Theme index 12 gives black
  // instead of failing.
  const std::vector<Case> cases = {
      {std::nullopt, nullptr},
      {model::Color{}, nullptr},
      {model::Color{model::ColorKind::Rgb, 0x12AB3C}, "#12AB3C"},
      {model::Color::from_theme(4, 0), "#156082"},
      {model::Color::from_theme(12, 0), "#000000"},
      {model::Color::from_theme(99, 1000), "#FFFFFF"},  // black before the tint, then lightened to white
  };
  for (const Case& c : cases) {
    model::Sheet sheet = model::new_sheet("S");
    sheet.tab_color = c.color;
    EXPECT_EQ(sheet_summary(sheet, theme)["tabColor"], c.expected) << c.expected;
  }
  model::Sheet sheet = model::new_sheet("S");
  // A pair with one zero is still a freeze: both numbers are written in stored order, and null is
  // left for an unset freeze.
  sheet.freeze = std::make_pair(1u, 0u);
  EXPECT_EQ(sheet_summary(sheet, theme)["freeze"], Json::parse("[1, 0]"));
  sheet.freeze = std::make_pair(0u, 1u);
  EXPECT_EQ(sheet_summary(sheet, theme)["freeze"], Json::parse("[0, 1]"));
}

TEST(InspectSummary, TablesChartsAndNames) {
  model::Table table;
  table.name = "Sales";
  // Corners are zero-based row and column, both inclusive, so {9, 1} becomes B10.
  table.range = core::RangeRef{{0, 0}, {9, 1}};
  table.style = "TableStyleLight1";
  table.totals_row = true;
  table.columns = {model::TableColumn{"Region"}, model::TableColumn{"Amount"}};
  EXPECT_EQ(table_summary(table).dump(),
            R"({"columns":["Region","Amount"],"name":"Sales","range":"A1:B10","style":"TableStyleLight1","totals":true})");

  model::Chart chart;
  chart.id = 7;
  chart.kind = model::ChartKind::LineMarkers;
  chart.anchor.cell = core::CellRef{4, 4};
  chart.series.resize(2);
  // Trendlines from all series end up in one flat list, in series order, with the degree or period
  // in brackets.
  chart.series[0].trendlines.push_back(model::Trendline{model::TrendLinear{}});
  chart.series[1].trendlines.push_back(model::Trendline{model::TrendPolynomial{2}});
  chart.series[1].trendlines.push_back(model::Trendline{model::TrendMovingAverage{3}});
  EXPECT_EQ(chart_summary(chart).dump(),
            R"j({"at":"E5","id":7,"kind":"LineMarkers","series":2,"title":null,)j"
            R"j("trendlines":["Linear","Polynomial(2)","MovingAverage(3)"]})j");

  // The stored formula has no equals sign; the summary adds it.
  const model::DefinedName local{"Local", 2, "Sheet3!$A$1", "", false};
  EXPECT_EQ(name_summary(local).dump(), R"({"name":"Local","refersTo":"=Sheet3!$A$1","scope":2})");
  const model::DefinedName book{"Book", std::nullopt, "1", "", false};
  EXPECT_EQ(name_summary(book)["scope"], nullptr);
}

TEST(InspectSummary, ArrayValues) {
  // Values fill the array row by row. Infinity has no JSON form, so it prints as null, just like
  // the empty cell.
  std::vector<core::Value> values = {core::Value::number(1),
                                     core::Value::error(core::ErrorKind::Div0),
                                     core::Value::text(std::make_shared<const std::string>("t")),
                                     core::Value::boolean(true),
                                     core::Value::empty(),
                                     core::Value::number(1.0 / 0.0)};
  const auto array = core::array_from_values(2, 3, std::move(values));
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(array_to_json(*array).dump(), R"([[1.0,{"error":"#DIV/0!"},"t"],[true,null,null]])");
  // One value for four cells: the missing three must read as null.
  core::Array short_one{2, 2, {core::Value::number(5)}};
  EXPECT_EQ(array_to_json(short_one).dump(), "[[5.0,null],[null,null]]");
}

}  // namespace
}  // namespace quorvel::engine
