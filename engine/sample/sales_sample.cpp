// The "sales" sample: a regional sales table with per-row formulas and sparklines, a table with a
// total row, currency and percentage formats, a data bar and arrows, a column chart and a pie of the
// totals, a summary block with structured references and a note.

#include <memory>

#include <nlohmann/json.hpp>

#include "engine/open_workbook.hpp"
#include "engine/sample/sample_workbook.hpp"
#include "engine/transaction.hpp"
#include "model/chart.hpp"

namespace quorvel::engine {

namespace sales_sample {

// The quoted dollar sign is literal text and the rest groups thousands without decimals, so 48200
// shows as $48,200.
constexpr const char* CURRENCY = "\"$\"#,##0";

Json region_rows() {
  // Only the region and four quarters are data; Total, Growth and Trend stay empty until
  // build_sales_sample fills columns G, H and I. From B4, the six regions occupy rows 5 to 10.
  Json rows = Json::array({Json::array({"Region", "Q1", "Q2", "Q3", "Q4", "Total", "Growth", "Trend"})});
  rows.push_back(Json::array({"North", 48200, 51340, 56010, 61870}));
  rows.push_back(Json::array({"South", 39150, 37980, 42400, 45120}));
  rows.push_back(Json::array({"East", 55300, 58910, 57230, 63480}));
  rows.push_back(Json::array({"West", 61020, 64400, 70150, 76390}));
  rows.push_back(Json::array({"Central", 28740, 31260, 33980, 36510}));
  rows.push_back(Json::array({"Online", 72410, 81630, 95220, 112840}));
  return rows;
}

// The pie was inserted from the region names alone: its one series becomes the regions' totals,
// written straight into the model (no command, so no undo step, log entry or recalculation).
void set_pie_series(Engine& engine) {
  OpenWorkbook* book = engine.active_book();
  // With no workbook, sheet or chart there is nothing to change, and the function returns without
  // a word; a failed chart command has by then already made the build's result false.
  if (!book || !book->model) return;
  if (book->model->sheets.empty() || book->model->sheets[0]->charts.empty()) return;
  // Earlier versions (the undo steps hold them) stay as they were: the change goes into a copy.
  auto next = std::make_shared<model::Workbook>(snapshot_workbook(*book->model));
  model::Sheet* sheet = model::sheet_mut(*next, 0);
  if (!sheet) return;
  model::Series series;
  // The references are plain text naming the sheet "Sales", so they depend on the sheet name given
  // in the SAMPLES table. G4 is the Total heading, and the values stop at G10 so that the table's
  // total row does not become a slice.
  series.name = "Sales!$G$4";
  series.categories = "Sales!$B$5:$B$10";
  series.values = "Sales!$G$5:$G$10";
  // The last chart is taken to be the pie, so this has to run after the pie is inserted and before
  // another chart is. The assignment replaces whatever series the pie had.
  sheet->charts.back().series = {std::move(series)};
  // The finished copy takes the old model's place only here, so whoever still holds the old
  // pointer never sees a half-made change.
  book->model = std::move(next);
}

}  // namespace sales_sample

bool build_sales_sample(Engine& engine) {
  using sales_sample::CURRENCY;
  bool ok = true;
  // As the command is called before `ok` is looked at, a failure does not stop the ones after it,
  // but it does decide the returned value.
  auto run = [&](std::string_view id, Json params) { ok = run_sample_command(engine, id, std::move(params)) && ok; };
  run("range.setValues", {{"range", "B4"}, {"values", sales_sample::region_rows()}});
  run("range.setValues", {{"range", "B2"}, {"values", Json::array({Json::array({"Quarterly Sales Dashboard"})})}});
  run("home.cellStyle", {{"range", "B2"}, {"name", "Title"}});
  run("range.setValues",
      {{"range", "B3"}, {"values", Json::array({Json::array({"Fiscal year 2026 \u00B7 all figures in USD"})})}});
  run("home.cellStyle", {{"range", "B3"}, {"name", "Explanatory Text"}});
  for (int r = 5; r <= 10; ++r) {
    const std::string n = std::to_string(r);
    run("cell.set", {{"cell", "G" + n}, {"input", "=SUM(C" + n + ":F" + n + ")"}});
    // Growth is the last quarter over the first, less one: for North 61870 / 48200 - 1, shown as
    // 28.4%.
    run("cell.set", {{"cell", "H" + n}, {"input", "=F" + n + "/C" + n + "-1"}});
    run("insert.sparkline", {{"range", "C" + n + ":F" + n}, {"location", "I" + n}, {"type", "line"}, {"markers", true}});
  }
  // The name given here is what the later table commands and the structured references in C14 look
  // up, so they must come after it and change with it.
  run("insert.table", {{"range", "B4:I10"}, {"style", "TableStyleMedium2"}, {"name", "Sales"}});
  run("table.totalRow", {{"table", "Sales"}, {"on", true}});
  for (const char* column : {"Q1", "Q2", "Q3", "Q4", "Total"}) {
    run("table.totalFunction", {{"table", "Sales"}, {"column", column}, {"function", "sum"}});
  }
  // The total row shows the mean of the six regions' rates, about 27.7%, each region weighing the
  // same. C17 divides the summed quarters instead and comes to about 30.0%.
  run("table.totalFunction", {{"table", "Sales"}, {"column", "Growth"}, {"function", "average"}});
  run("table.totalFunction", {{"table", "Sales"}, {"column", "Trend"}, {"function", "none"}});
  // Row 11 is the table's total row, so the number formats reach it; the data bar and the arrows
  // end at row 10, which keeps the total from being ranked against the regions.
  run("home.numberFormat", {{"range", "C5:G11"}, {"code", CURRENCY}});
  run("home.numberFormat", {{"range", "H5:H11"}, {"code", "0.0%"}});
  run("home.conditionalFormat", {{"range", "G5:G10"}, {"rule", {{"type", "dataBar"}, {"color", "#5B9BD5"}}}});
  run("home.conditionalFormat", {{"range", "H5:H10"}, {"rule", {{"type", "iconSet"}, {"set", "3Arrows"}}}});
  run("home.columnWidth", {{"cols", "A:A"}, {"width", 20}});
  run("home.columnWidth", {{"cols", "B:B"}, {"width", 132}});
  run("home.columnWidth", {{"cols", "C:G"}, {"width", 84}});
  run("home.columnWidth", {{"cols", "H:I"}, {"width", 76}});
  // This selection is the column chart's source: region names and the four quarters with their
  // headings, leaving out Total and Growth, whose scales differ from a quarter's.
  run("selection.set", {{"range", "B4:F10"}});
  run("insert.chart",
      {{"type", "column"}, {"title", "Revenue by Region"}, {"at", "K3"}, {"width", 460}, {"height", 270}});
  run("selection.set", {{"range", "B4:B10"}});
  run("insert.chart",
      {{"type", "pie"}, {"title", "Share of Annual Total"}, {"at", "K19"}, {"width", 460}, {"height", 260}});
  sales_sample::set_pie_series(engine);
  run("range.setValues",
      {{"range", "B14"},
       {"values", Json::array({Json::array({"Best region"}), Json::array({"Average quarter"}),
                               Json::array({"Online share"}), Json::array({"Year-over-year"})})}});
  // The 0 asks MATCH for an exact hit, and a tie would give the upper region. Here the largest
  // total is 362100, so the answer is Online.
  run("cell.set", {{"cell", "C14"}, {"input", "=INDEX(Sales[Region],MATCH(MAX(Sales[Total]),Sales[Total],0))"}});
  run("cell.set", {{"cell", "C15"}, {"input", "=AVERAGE(C5:F10)"}});
  // G10 is Online's total only because Online is the last row of region_rows; reordering the
  // regions would change what is measured. Now it is 362100 / 1381540, shown as 26.2%.
  run("cell.set", {{"cell", "C16"}, {"input", "=G10/SUM(G5:G10)"}});
  run("cell.set", {{"cell", "C17"}, {"input", "=SUM(F5:F10)/SUM(C5:C10)-1"}});
  run("home.numberFormat", {{"range", "C15"}, {"code", CURRENCY}});
  run("home.numberFormat", {{"range", "C16:C17"}, {"code", "0.0%"}});
  run("home.bold", {{"range", "B14:B17"}, {"on", true}});
  run("home.borders", {{"range", "B14:C17"}, {"preset", "outside"}});
  run("home.fillColor", {{"range", "B14:C17"}, {"color", "#F2F7FC"}});
  run("review.newNote", {{"cell", "H4"}, {"text", "Q4 vs Q1 growth for each region."}});
  run("selection.set", {{"cell", "B2"}});
  return ok;
}

}  // namespace quorvel::engine
