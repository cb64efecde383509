// The "budget" sample: a month's household budget against what was spent, with differences,
// shares, totals, two rules and a bar chart.

#include <nlohmann/json.hpp>

#include "engine/sample/sample_workbook.hpp"

namespace quorvel::engine {

namespace budget_sample {

// Category, budget, actual; whole numbers travel as JSON integers, the others as decimals.
Json budget_rows() {
  // The header names five columns but each row below carries only three values;
  // build_budget_sample fills the other two with formulas. With the header at B4, the ten
  // categories land in rows 5 to 14, and the formulas, formats and rules there spell out those
  // rows, so adding a category means moving them too.
  Json rows = Json::array({Json::array({"Category", "Budget", "Actual", "Difference", "% Used"})});
  rows.push_back(Json::array({"Rent", 1850, 1850}));
  rows.push_back(Json::array({"Groceries", 620, 684.35}));
  rows.push_back(Json::array({"Utilities", 240, 212.8}));
  rows.push_back(Json::array({"Transport", 180, 203.5}));
  rows.push_back(Json::array({"Internet & phone", 95, 95}));
  rows.push_back(Json::array({"Insurance", 210, 210}));
  rows.push_back(Json::array({"Dining out", 200, 265.9}));
  rows.push_back(Json::array({"Entertainment", 120, 88.25}));
  rows.push_back(Json::array({"Savings", 600, 600}));
  rows.push_back(Json::array({"Art supplies", 150, 172.4}));
  return rows;
}

}  // namespace budget_sample

bool build_budget_sample(Engine& engine) {
  bool ok = true;
  // The command stands before `&& ok`, so it runs even after an earlier one failed and each
  // failure gets its log line; one false then keeps `ok` false to the end.
  auto run = [&](std::string_view id, Json params) { ok = run_sample_command(engine, id, std::move(params)) && ok; };
  run("range.setValues", {{"range", "B2"}, {"values", Json::array({Json::array({"Monthly Budget \u2014 October 2026"})})}});
  run("home.cellStyle", {{"range", "B2"}, {"name", "Title"}});
  run("range.setValues", {{"range", "B4"}, {"values", budget_sample::budget_rows()}});
  for (int r = 5; r <= 14; ++r) {
    const std::string n = std::to_string(r);
    // Budget minus actual, so overspending is negative: Groceries gives 620 - 684.35 = -64.35, and
    // its share in F is 684.35 / 620, shown as 110%.
    run("cell.set", {{"cell", "E" + n}, {"input", "=C" + n + "-D" + n}});
    run("cell.set", {{"cell", "F" + n}, {"input", "=D" + n + "/C" + n}});
  }
  run("range.setValues", {{"range", "B15"}, {"values", Json::array({Json::array({"Total"})})}});
  for (const char* c : {"C", "D", "E"}) {
    run("cell.set", {{"cell", std::string(c) + "15"}, {"input", "=SUM(" + std::string(c) + "5:" + c + "14)"}});
  }
  // The share is taken from the two totals, not averaged over the rows: 4382.2 / 4265 shows as
  // 103%.
  run("cell.set", {{"cell", "F15"}, {"input", "=D15/C15"}});
  run("home.cellStyle", {{"range", "B4:F4"}, {"name", "Heading 3"}});
  run("home.cellStyle", {{"range", "B15:F15"}, {"name", "Total"}});
  run("home.numberFormat", {{"range", "C5:E15"}, {"format", "Accounting"}});
  run("home.numberFormat", {{"range", "F5:F15"}, {"code", "0%"}});
  // Only a difference below zero is marked, so Rent, spent exactly to budget, stays plain. The
  // range ends at row 14, which leaves the total row out of the rule.
  run("home.conditionalFormat",
      {{"range", "E5:E14"},
       {"rule", {{"type", "cellIs"}, {"operator", "less"}, {"value", 0}, {"preset", "lightRedFillDarkRedText"}}}});
  run("home.conditionalFormat",
      {{"range", "F5:F14"},
       {"rule", {{"type", "colorScale"}, {"colors", Json::array({"#63BE7B", "#FFEB84", "#F8696B"})}}}});
  run("home.columnWidth", {{"cols", "B:B"}, {"width", 130}});
  run("home.columnWidth", {{"cols", "C:E"}, {"width", 90}});
  // The chart command is given no data range, so the selection has to be set first: categories,
  // budget and actual with their headers, without the derived columns or the total row.
  run("selection.set", {{"range", "B4:D14"}});
  run("insert.chart", {{"type", "bar"}, {"title", "Budget vs Actual"}, {"at", "H3"}, {"width", 440}, {"height", 300}});
  run("view.freezePanes", {{"cell", "A5"}});
  run("selection.set", {{"cell", "B2"}});
  return ok;
}

}  // namespace quorvel::engine
