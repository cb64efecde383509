// Charts kept as read from a file: their references follow the edits of the sheet into the saved
// copy, and the first chart command that changes one writes the chart as the program holds it and
// says, once, what the chart loses.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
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

namespace quorvel::engine::insert_kept_charts_test {

// A chart sheet's chart follows the edits of its data into the saved file, and undo puts its
// references back.
TEST(InsertKeptCharts, AChartSheetFollowsItsData) {
  const std::string part = chart_part(bar("col", "clustered", ser(0, 'B')) + primary_axes());
  const std::vector<std::string> as_read = {"Sheet1!$B$1", "Sheet1!$A$2:$A$5", "Sheet1!$B$2:$B$5"};
  struct Case {
    std::vector<std::pair<std::string, std::string>> steps;
    std::vector<std::string> references;
    std::vector<std::string> notices;
  };
  const std::string lost = "Chart sheet \"Chart1\" was saved with references to deleted cells (#REF!).";
  const std::vector<Case> cases = {
      {{{"home.insertRows", R"({"rows": "1:2"})"}}, {"Sheet1!$B$3", "Sheet1!$A$4:$A$7", "Sheet1!$B$4:$B$7"}, {}},
      {{{"home.insertColumns", R"({"columns": "A:A"})"}}, {"Sheet1!$C$1", "Sheet1!$B$2:$B$5", "Sheet1!$C$2:$C$5"}, {}},
      {{{"home.deleteRows", R"({"rows": "1:1"})"}}, {"#REF!", "Sheet1!$A$1:$A$4", "Sheet1!$B$1:$B$4"}, {lost}},
      {{{"sheet.rename", R"({"name": "Data"})"}}, {"Data!$B$1", "Data!$A$2:$A$5", "Data!$B$2:$B$5"}, {}},
      {{{"home.insertSheet", "{}"}, {"home.deleteSheet", R"({"sheet": "Sheet1"})"}}, {"#REF!", "#REF!", "#REF!"}, {lost}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps.back().first);
    Engine engine = engine_with_blank_book();
    const CommandResult opened = run(engine, "file.open",
                                     Json{{"base64", encode_base64(package_with_chart_sheet(part))}, {"name", "cs.xlsx"}}
                                         .dump());
    ASSERT_TRUE(opened.ok()) << outcome(opened);
    ASSERT_EQ(model_of(engine).chart_sheet_references.size(), 1u);
    for (const auto& [command, params] : c.steps) {
      const CommandResult step = run(engine, command, params);
      ASSERT_TRUE(step.ok()) << command << ": " << outcome(step);
    }

    const std::string path = (std::filesystem::temp_directory_path() /
                              ("chart_sheet_" + std::to_string(::getpid()) + "_" + std::to_string(&c - cases.data()) +
                               ".xlsx"))
                                 .string();
    const CommandResult saved = run(engine, "file.save", Json{{"path", path}}.dump());
    ASSERT_TRUE(saved.ok()) << outcome(saved);
    std::ifstream in(path, std::ios::binary);
    const std::optional<std::string> bytes = std::string(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(path);
    const std::string saved_part = chart_sheet_chart_part(*bytes);
    ASSERT_FALSE(saved_part.empty()) << "the chart sheet was dropped: " << saved.value().dump() << " " << ::testing::PrintToString(model_of(engine).chart_sheet_references.at(0).references);
    EXPECT_EQ(shape_of(saved_part).references, c.references);
    const Json notices = saved.value().value("warnings", Json::array());
    for (const std::string& notice : c.notices) {
      EXPECT_NE(std::find(notices.begin(), notices.end(), Json(notice)), notices.end()) << notices.dump();
    }
    if (c.notices.empty()) EXPECT_EQ(notices.dump().find("Chart sheet"), std::string::npos) << notices.dump();

    // A save of that save writes the same chart part.
    Engine again = engine_with_blank_book();
    ASSERT_TRUE(run(again, "file.open", Json{{"base64", encode_base64(*bytes)}, {"name", "again.xlsx"}}.dump()).ok());
    const CommandResult resaved = run(again, "file.saveBytes");
    ASSERT_TRUE(resaved.ok());
    EXPECT_EQ(chart_sheet_chart_part(*decode_base64_payload(resaved.value()["base64"].get<std::string>())),
              saved_part);

    // Undo of every step gives the references as read, and the part is written as read.
    for (std::size_t i = 0; i < c.steps.size(); ++i) ASSERT_TRUE(run(engine, "edit.undo").ok());
    EXPECT_EQ(model_of(engine).chart_sheet_references.at(0).references, as_read);
    const CommandResult undone = run(engine, "file.saveBytes");
    ASSERT_TRUE(undone.ok());
    EXPECT_EQ(chart_sheet_chart_part(*decode_base64_payload(undone.value()["base64"].get<std::string>())), part);
  }
}

}  // namespace quorvel::engine::insert_kept_charts_test

namespace quorvel::engine::insert_kept_charts_test {

// A chart whose file held more than the program draws (a 3-D view) and that a save writes as the
// program holds it, because no part could be kept or an edit dropped it, is named by every save.
TEST(InsertKeptCharts, ASaveNamesEachChartItWritesWithoutWhatItsFileHeld) {
  const std::string three_d = bar("col", "clustered", ser(0, 'B'), 1, 2, "bar3DChart") + primary_axes();
  // Names a neighbouring part by relationship id, so the part as read cannot be written again.
  const std::string named_neighbour = "<c:printSettings><c:legacyDrawingHF r:id=\"rId7\"/></c:printSettings>";
  const std::string notice =
      "The chart \"Sales\" on the sheet \"Sheet1\" is saved as the program draws it, without the 3-D view.";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kept_charts_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const struct {
    std::string label;
    std::string part;
    bool kept;
  } cases[] = {
      {"kept as read", chart_part(three_d, TEXT_TITLE, VIEW_3D), true},
      {"not keepable", chart_part(three_d, TEXT_TITLE, VIEW_3D, named_neighbour), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(run_command(engine, "file.open",
                            Json{{"base64", encode_base64(package_with_chart(c.part))}, {"name", "three.xlsx"}})
                    .ok());
    const auto notices = [&] {
      const CommandResult saved = run(engine, "file.saveAs", Json{{"path", (dir / "three.xlsx").string()}}.dump());
      EXPECT_TRUE(saved.ok()) << outcome(saved);
      return saved.ok() ? saved.value().value("warnings", Json::array()) : Json::array();
    };
    EXPECT_EQ(model_of(engine).sheets[0]->charts.at(0).kept != nullptr, c.kept);
    EXPECT_EQ(notices(), c.kept ? Json::array() : Json::array({notice}));
    // Edited, the chart is written as the program holds it, and each save says so.
    ASSERT_TRUE(run(engine, "chart.set", R"({"legend": "top"})").ok());
    EXPECT_EQ(notices(), Json::array({notice}));
    EXPECT_EQ(notices(), Json::array({notice}));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace quorvel::engine::insert_kept_charts_test
