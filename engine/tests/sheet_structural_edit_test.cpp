// Every structural command goes through one entry of the references service: after each kind of edit
// the cells, the formulas that read them, the chart series that show them, the objects anchored over
// them and the values kept for references the edit cuts agree; undo brings all of it back.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/chart.hpp"
#include "model/sheet_access.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace structural_edit_test {
namespace {

// B2:B5 hold 1, 5, 9, 13 under the heading Q1; D1 sums them, Report!A1 reads B3; a chart anchored on
// C7 shows B2:B5 named by B1, and a second series shows H2:H5, where a cut block lands.
Engine structural_book() {
  Engine engine = engine_with_blank_book();
  EXPECT_TRUE(run(engine, "home.insertSheet", R"({"name": "Report", "before": 1})").ok());
  EXPECT_TRUE(run(engine, "sheet.rename", R"({"sheet": 0, "name": "Sales"})").ok());
  EXPECT_TRUE(run(engine, "sheet.activate", R"({"sheet": 0})").ok());
  EXPECT_TRUE(type_cells(engine, {{"B1", "Q1"}, {"B2", "1"}, {"B3", "5"}, {"B4", "9"}, {"B5", "13"},
                                  {"H2", "2"}, {"H3", "4"}, {"H4", "6"}, {"H5", "8"}, {"D1", "=SUM(B2:B5)"}})
                  .ok());
  EXPECT_TRUE(type_cells(engine, {{"A1", "=Sales!B3"}}, 1).ok());
  prepare(engine, [](model::Workbook& wb) {
    model::Chart chart;
    chart.id = 3;
    chart.anchor.cell = cell("C7");
    model::Series shown;
    shown.name = "Sales!$B$1";
    shown.values = "Sales!$B$2:$B$5";
    chart.series.push_back(shown);
    model::Series landing;
    landing.values = "Sales!$H$2:$H$5";
    chart.series.push_back(landing);
    model::sheet_mut(wb, 0)->charts.push_back(chart);
  });
  return engine;
}

// What the edits must keep in agreement, read back as text.
struct Seen {
  std::string sum;          // D1's formula, wherever it went (the first formula cell of Sales)
  std::string report;       // Report!A1's formula
  std::string values;       // the first series' values reference
  std::string name;         // and its name reference
  std::string landing;      // the second series' values reference
  std::string anchor;       // the chart's anchor cell
  bool values_kept = false; // the first series keeps what its cells showed
  bool landing_kept = false;
  double total = 0;         // the sum's value
  friend bool operator==(const Seen&, const Seen&) = default;
};

Seen seen(const Engine& engine) {
  const model::Workbook& wb = model_of(engine);
  Seen out;
  const model::Sheet& sales = *wb.sheets[0];
  for (const model::CellEntry& e : model::cells_in_range(sales.cells, core::RangeRef{{0, 0}, {core::MAX_ROW, core::MAX_COL}})) {
    const model::Cell& c = e.cell;
    if (c.formula) {
      out.sum = "=" + c.formula->text;
      out.total = c.value.is_number() ? c.value.as_number() : -1;
      break;
    }
  }
  out.report = formula_of(wb, "A1", 1);
  const model::Chart& chart = sales.charts[0];
  out.values = chart.series[0].values;
  out.name = chart.series[0].name.value_or("");
  out.landing = chart.series[1].values;
  out.anchor = core::cell_ref_to_a1(chart.anchor.cell);
  out.values_kept = chart.series[0].values_cache.has_value();
  out.landing_kept = chart.series[1].values_cache.has_value();
  return out;
}

TEST(StructuralEdit, EveryKindOfEditMovesCellsReferencesAnchorsAndKeepsLostValues) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> commands;
    Seen expected;
  };
  const std::vector<Case> cases = {
      {"insert rows above",
       {{"home.insertRows", R"({"rows": "1:2"})"}},
       {"=SUM(B4:B7)", "=Sales!B5", "Sales!$B$4:$B$7", "Sales!$B$3", "Sales!$H$4:$H$7", "C9", false, false, 28}},
      {"delete a row of the data",
       {{"home.deleteRows", R"({"rows": "3:3"})"}},
       {"=SUM(B2:B4)", "=#REF!", "Sales!$B$2:$B$4", "Sales!$B$1", "Sales!$H$2:$H$4", "C6", false, false, 23}},
      {"insert columns before the data",
       {{"home.insertColumns", R"({"cols": "A:A"})"}},
       {"=SUM(C2:C5)", "=Sales!C3", "Sales!$C$2:$C$5", "Sales!$C$1", "Sales!$I$2:$I$5", "D7", false, false, 28}},
      {"delete the data's column",
       {{"home.deleteColumns", R"({"cols": "B:B"})"}},
       {"=SUM(#REF!)", "=#REF!", "#REF!", "#REF!", "Sales!$G$2:$G$5", "B7", true, false, -1}},
      {"insert cells shifting the data down",
       {{"home.insertCells", R"({"range": "B2:B3", "shift": "down"})"}},
       {"=SUM(B4:B7)", "=Sales!B5", "Sales!$B$4:$B$7", "Sales!$B$1", "Sales!$H$2:$H$5", "C7", false, false, 28}},
      {"delete cells shifting the data left",
       {{"home.deleteCells", R"({"range": "A1:A5", "shift": "left"})"}},
       {"=SUM(A2:A5)", "=Sales!A3", "Sales!$A$2:$A$5", "Sales!$A$1", "Sales!$G$2:$G$5", "C7", false, false, 28}},
      {"move the data's column",
       {{"sheet.moveColumns", R"({"cols": "B:C", "before": 5})"}},
       {"=SUM(D2:D5)", "=Sales!D3", "Sales!$D$2:$D$5", "Sales!$D$1", "Sales!$H$2:$H$5", "E7", false, false, 28}},
      {"cut the data and paste it where a series reads",
       {{"edit.cut", R"({"range": "B2:B5"})"}, {"edit.paste", R"({"at": "H2"})"}},
       {"=SUM(H2:H5)", "=Sales!H3", "Sales!$H$2:$H$5", "Sales!$B$1", "Sales!$H$2:$H$5", "C7", false, false, 28}},
      {"a table without headers opens a row over its region",
       {{"insert.table", R"({"range": "B2:B5", "header": false})"}},
       {"=SUM(B3:B6)", "=Sales!B4", "Sales!$B$3:$B$6", "Sales!$B$1", "Sales!$H$2:$H$5", "C7", false, false, 28}},
  };
  for (const Case& c : cases) {
    Engine engine = structural_book();
    const Seen before = seen(engine);
    ASSERT_EQ(before.total, 28) << c.what;
    const std::size_t undo = engine.books[0].undo.size();
    for (const auto& [id, params] : c.commands) ASSERT_TRUE(run(engine, id, params).ok()) << c.what << ": " << id;
    const Seen after = seen(engine);
    EXPECT_EQ(after.sum, c.expected.sum) << c.what;
    EXPECT_EQ(after.report, c.expected.report) << c.what;
    EXPECT_EQ(after.values, c.expected.values) << c.what;
    EXPECT_EQ(after.name, c.expected.name) << c.what;
    EXPECT_EQ(after.landing, c.expected.landing) << c.what;
    EXPECT_EQ(after.anchor, c.expected.anchor) << c.what;
    EXPECT_EQ(after.values_kept, c.expected.values_kept) << c.what;
    EXPECT_EQ(after.landing_kept, c.expected.landing_kept) << c.what;
    if (c.expected.total >= 0) EXPECT_EQ(after.total, c.expected.total) << c.what;
    while (engine.books[0].undo.size() > undo) ASSERT_TRUE(run(engine, "edit.undo").ok()) << c.what;
    EXPECT_EQ(seen(engine), before) << c.what << ", undone";
  }
}

}  // namespace
}  // namespace structural_edit_test
}  // namespace quorvel::engine::testing
