// The recalculation after a pivot command follows the report's cells: formulas on other sheets and
// on the report's own sheet that read the report update, and after every command each formula holds
// what a full recalculation of the same workbook gives, to the bit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/cell_eval.hpp"
#include "calc/recalc.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "pivot_command_support.hpp"

namespace quorvel::engine::pivot_recalc_test {
namespace {

using namespace quorvel::engine::pivot_command_testing;

// The value a full recalculation of the installed model gives each formula cell and spilled cell,
// against what the commands left there.
void expect_as_full_recalculation(const Engine& engine) {
  const model::Workbook& installed = model_of(engine);
  model::Workbook full = installed;
  calc::CalcState fresh;
  calc::recalculate_all(fresh, full);
  for (std::size_t s = 0; s < full.sheets.size(); ++s) {
    const model::Sheet& want = *full.sheets[s];
    const model::Sheet& got = *installed.sheets[s];
    std::vector<core::CellRef> places;
    for (const model::CellEntry& e : model::all_cells(want.cells)) {
      if (e.cell.formula) places.push_back(core::CellRef{e.row, e.col});
    }
    for (const auto& [anchor, area] : want.spill_areas) {
      for (std::uint32_t r = area.start.row; r <= area.end.row; ++r)
        for (std::uint32_t c = area.start.col; c <= area.end.col; ++c) places.push_back(core::CellRef{r, c});
    }
    EXPECT_EQ(got.spill_areas.size(), want.spill_areas.size()) << want.name;
    for (const core::CellRef& at : places) {
      const core::Value a = model::value_at(got, at.row, at.col), b = model::value_at(want, at.row, at.col);
      const bool same = a.is_number() && b.is_number() ? a.as_number() == b.as_number() : calc::values_equal(a, b);
      EXPECT_TRUE(same) << want.name << "!" << core::cell_ref_to_a1(at);
    }
  }
}

// The sales PivotTable "P" at Sheet1!H3 (Region, Sum of Sales: East 100, North 40, West 70, 210),
// read by formulas on Sheet2 and beside the report on Sheet1.
Engine engine_with_readers() {
  Engine engine = engine_with_pivot();
  prepare(engine, [](model::Workbook& wb) { wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2"))); });
  EXPECT_TRUE(type_cells(engine, {{"A1", "=SUM(Sheet1!I:I)"},
                                  {"A2", "=Sheet1!I4"},
                                  {"A3", "=COUNTA(Sheet1!H3:J12)"},
                                  {"A4", "=Sheet1!J4"},
                                  {"A5", "=A2*2"},
                                  {"C1", "=Sheet1!I4:I6*2"}},
                         1)
                  .ok());
  EXPECT_TRUE(type_cells(engine, {{"L1", "=SUM(I4:I6)"}}, 0).ok());
  return engine;
}

struct Step {
  const char* name;
  std::vector<std::pair<std::string, std::string>> source;  // typed into Sheet1 before the command
  const char* command;
  const char* params;
  // Sheet2!A1, A2, A4 and C3, and Sheet1!L1, after the command.
  double sum, east, second, spilled, beside;
};

TEST(PivotRecalc, FormulasReadingTheReportFollowEveryCommand) {
  const Step steps[] = {
      {"filter to one region", {}, "pivot.filter", R"({"pivot": "P", "field": "Region", "selected": ["East"]})", 200, 100,
       0, 0, 200},
      {"source changed, then refreshed", {{"C2", "110"}}, "pivot.refresh", R"({"pivot": "P"})", 620, 200, 0, 140, 310},
      {"a second value field", {}, "pivot.addField", R"({"pivot": "P", "field": "Sales", "area": "values", "func": "count"})",
       420, 100, 3, 140, 210},
      {"the report deleted", {}, "pivot.delete", R"({"pivot": "P"})", 0, 0, 0, 0, 0},
      {"every report refreshed", {{"C3", "25"}}, "data.refreshAll", "{}", 430, 100, 0, 150, 215},
      {"the report moved by a new source", {}, "pivot.changeSource", R"({"pivot": "P", "source": "A1:E4"})", 120, 40, 0,
       120, 120},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Engine engine = engine_with_readers();
    expect_as_full_recalculation(engine);
    EXPECT_EQ(number_of(engine, "A1", 1), 420);
    if (!step.source.empty()) ASSERT_TRUE(type_cells(engine, step.source).ok());
    ok(run(engine, step.command, step.params));
    EXPECT_EQ(number_of(engine, "A1", 1), step.sum);
    EXPECT_EQ(number_of(engine, "A2", 1), step.east);
    EXPECT_EQ(number_of(engine, "A4", 1), step.second);
    EXPECT_EQ(number_of(engine, "A5", 1), 2 * step.east);
    EXPECT_EQ(number_of(engine, "C3", 1), step.spilled);
    EXPECT_EQ(number_of(engine, "L1", 0), step.beside);
    expect_as_full_recalculation(engine);
    // Undone, the formulas read the report as it was.
    ok(run(engine, "edit.undo"));
    expect_as_full_recalculation(engine);
    ok(run(engine, "edit.redo"));
    expect_as_full_recalculation(engine);
  }
}

TEST(PivotRecalc, AReportOnANewSheetAndOneWrittenOverFormulas) {
  Engine engine = engine_with_readers();
  // A new sheet before the active one moves the others: recalculated in full, still as full.
  ok(run(engine, "insert.pivotTable", R"({"source": "Sheet1!A1:E7", "rows": ["Product"], "values": ["Sales"]})"));
  expect_as_full_recalculation(engine);
  EXPECT_EQ(number_of(engine, "A1", 2), 420);
  // A report written with `replace` over a formula and a cell that a formula reads.
  Engine over = engine_with_readers();
  ASSERT_TRUE(type_cells(over, {{"H20", "=1+1"}, {"H21", "=H20*3"}, {"N1", "=H20+H21"}}).ok());
  EXPECT_EQ(number_of(over, "N1"), 8);
  ok(run(over, "insert.pivotTable",
         R"({"source": "A1:E7", "destination": "Sheet1!H19", "name": "Q", "rows": ["Region"], "values": ["Sales"], "replace": true})"));
  expect_as_full_recalculation(over);
  EXPECT_FALSE(model_of(over).sheets[0]->cells.empty());
  EXPECT_EQ(value_of(over, "H20").as_text(), "East");
}

}  // namespace
}  // namespace quorvel::engine::pivot_recalc_test
