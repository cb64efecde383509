// Charts kept as read from a file: their references follow the edits of the sheet into the saved
// copy, and the first chart command that changes one writes the chart as the program holds it and
// says, once, what the chart loses.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/file/save.hpp"
#include "engine/open_file.hpp"
#include "sheet_support.hpp"
#include "xlsx/tests/chart_part_builder.hpp"

namespace quorvel::engine::insert_kept_charts_test {

using namespace quorvel::engine::testing;
using namespace quorvel::xlsx::testing::chart_part_builder;

// An engine with a doughnut-and-pie chart over Sheet1!A1:C5 opened from a file.
Engine engine_with_kept_chart() {
  Engine engine = engine_with_blank_book();
  const std::string part = chart_part(doughnut(ser(0, 'B', label_from_cell("Sheet1!$D$1"))) + pie(ser(1, 'C')));
  const Json opened = run_command(engine, "file.open",
                                  Json{{"base64", encode_base64(package_with_chart(part))}, {"name", "kept.xlsx"}})
                          .value();
  EXPECT_TRUE(opened.is_object()) << opened.dump();
  EXPECT_NE(model_of(engine).sheets[0]->charts.at(0).kept, nullptr);
  return engine;
}

ChartShape saved_shape(Engine& engine) {
  const CommandResult saved = run(engine, "file.saveBytes");
  EXPECT_TRUE(saved.ok()) << outcome(saved);
  if (!saved.ok()) return {};
  const std::optional<std::string> bytes = decode_base64_payload(saved.value()["base64"].get<std::string>());
  EXPECT_TRUE(bytes);
  return bytes ? shape_of(first_chart_part(*bytes)) : ChartShape{};
}

TEST(InsertKeptCharts, ReferencesFollowTheSheetIntoTheSavedCopy) {
  Engine engine = engine_with_kept_chart();
  ASSERT_TRUE(run(engine, "home.insertRows", R"({"rows": "1:2"})").ok());
  const ChartShape shape = saved_shape(engine);
  EXPECT_EQ(shape.groups, (std::vector<std::string>{"doughnutChart", "pieChart"}));
  EXPECT_EQ(shape.references,
            (std::vector<std::string>{"Sheet1!$B$3", "Sheet1!$D$3", "Sheet1!$A$4:$A$7", "Sheet1!$B$4:$B$7",
                                      "Sheet1!$C$3", "Sheet1!$A$4:$A$7", "Sheet1!$C$4:$C$7"}));
  // A renamed sheet is named by its new name.
  ASSERT_TRUE(run(engine, "sheet.rename", R"({"name": "Data"})").ok());
  EXPECT_EQ(saved_shape(engine).references.front(), "Data!$B$3");
}

TEST(InsertKeptCharts, TheFirstEditSaysWhatTheChartLoses) {
  const std::string lost =
      "This chart now holds only what the program can edit; it loses the chart types of its plot groups and the "
      "data labels taken from cells.";
  struct Case {
    std::string command;
    std::string params;
    bool lost;
  };
  const std::vector<Case> cases = {
      {"chart.set", R"({"title": "Shares"})", true},
      {"chart.addElement", R"({"element": "legend", "on": false})", true},
      {"chart.changeColors", R"({"palette": "monochrome"})", true},
      {"chart.quickLayout", R"({"layout": 2})", true},
      // Moving the chart changes nothing of its part.
      {"chart.set", R"({"at": "J2"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.params);
    Engine engine = engine_with_kept_chart();
    const CommandResult first = run(engine, c.command, c.params);
    ASSERT_TRUE(first.ok()) << outcome(first);
    const model::Chart& chart = model_of(engine).sheets[0]->charts.at(0);
    if (!c.lost) {
      EXPECT_FALSE(first.value().contains("warnings")) << first.value().dump();
      EXPECT_NE(chart.kept, nullptr);
      continue;
    }
    EXPECT_EQ(first.value()["warnings"], Json::array({lost}));
    EXPECT_EQ(chart.kept, nullptr);
    // Said once: the next edit has nothing more to lose.
    const CommandResult again = run(engine, c.command, c.params);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again.value().is_object() && again.value().contains("warnings"));
    // The save writes what the program holds: one plot group of the chart's kind.
    EXPECT_EQ(saved_shape(engine).groups.size(), 1u);
  }
}

}  // namespace quorvel::engine::insert_kept_charts_test
