// The "grades" sample: a table of scores with each student's average and letter grade, a table
// style, a data bar on the averages and the "A" grades in green.

#include <nlohmann/json.hpp>

#include "engine/sample/sample_workbook.hpp"

namespace quorvel::engine {

namespace grades_sample {

Json score_rows() {
  // Seven headings over five values a row: Average and Grade are written as formulas by
  // build_grades_sample. Placed at A1, the eight students take rows 2 to 9, which the ranges there
  // repeat.
  Json rows = Json::array({Json::array({"Student", "Essay", "Midterm", "Project", "Final", "Average", "Grade"})});
  rows.push_back(Json::array({"Ava Thompson", 92, 88, 95, 91}));
  rows.push_back(Json::array({"Ben Okafor", 78, 82, 74, 80}));
  rows.push_back(Json::array({"Chloe Martin", 85, 91, 89, 94}));
  rows.push_back(Json::array({"Daniel Reyes", 67, 72, 80, 70}));
  rows.push_back(Json::array({"\u00C9lodie Laurent", 98, 95, 97, 99}));
  rows.push_back(Json::array({"Felix Wagner", 74, 69, 71, 77}));
  rows.push_back(Json::array({"Grace Kim", 88, 84, 90, 86}));
  rows.push_back(Json::array({"Henry Lindqvist", 59, 64, 70, 62}));
  return rows;
}

}  // namespace grades_sample

bool build_grades_sample(Engine& engine) {
  bool ok = true;
  // Evaluating the command before `ok` keeps later commands running after a failure, while the
  // final answer stays false.
  auto run = [&](std::string_view id, Json params) { ok = run_sample_command(engine, id, std::move(params)) && ok; };
  run("range.setValues", {{"range", "A1"}, {"values", grades_sample::score_rows()}});
  for (int r = 2; r <= 9; ++r) {
    const std::string n = std::to_string(r);
    run("cell.set", {{"cell", "F" + n}, {"input", "=AVERAGE(B" + n + ":E" + n + ")"}});
    // IFS takes the first condition that holds, so the limits must fall from 90 to 60, with TRUE
    // catching the rest. The unrounded average is compared: Chloe Martin's 359 / 4 = 89.75 shows
    // as 89.8 and earns a B, while Henry Lindqvist's 63.75 earns a D.
    run("cell.set", {{"cell", "G" + n},
                     {"input", "=IFS(F" + n + ">=90,\"A\",F" + n + ">=80,\"B\",F" + n + ">=70,\"C\",F" + n +
                                   ">=60,\"D\",TRUE,\"F\")"}});
  }
  run("home.numberFormat", {{"range", "F2:F9"}, {"code", "0.0"}});
  // The table takes in the header row and both formula columns, whereas the formats and rules
  // start at row 2 to leave the headings alone.
  run("insert.table", {{"range", "A1:G9"}, {"style", "TableStyleLight9"}, {"name", "Grades"}});
  run("home.columnWidth", {{"cols", "A:A"}, {"width", 120}});
  run("home.conditionalFormat",
      {{"range", "G2:G9"},
       {"rule", {{"type", "cellIs"}, {"operator", "equal"}, {"value", "A"}, {"preset", "greenFillDarkGreenText"}}}});
  run("home.conditionalFormat", {{"range", "F2:F9"}, {"rule", {{"type", "dataBar"}, {"color", "#63BE7B"}}}});
  return ok;
}

}  // namespace quorvel::engine
