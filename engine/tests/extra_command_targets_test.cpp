// A command acts on the sheet or object its parameters name, or refuses: a target given that names
// another sheet, no sheet, or an object id of another JSON kind changes nothing anywhere.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "model/sheet_access.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::command_targets_test {

using namespace quorvel::engine::testing;

// Sheet1 (active) and Other hold the same list with duplicate rows under a header; Sheet1 has two
// charts, Other one.
struct TwoSheets {
  // Each case works on a copy of this engine, so one set-up serves a whole table and no case sees
  // what another has changed.
  Engine engine = engine_with_blank_book();
  // The ids in the order the charts were inserted, so the second entry is also the default target
  // on Sheet1. Readers use at(), which throws if the set-up failed to fill the list.
  std::vector<std::uint32_t> sheet1_charts;
  // The order of the calls matters, because insert.chart names no sheet and puts its chart on
  // whichever sheet is active at that point.
  TwoSheets() {
    EXPECT_TRUE(run(engine, "home.insertSheet", R"({"name": "Other"})").ok());
    // The sheet index is passed along, so the cells reach both sheets no matter which one is
    // active. Equal contents mean that a command working on the wrong sheet would find data there
    // and succeed instead of failing by chance.
    for (std::size_t sheet : {0u, 1u}) {
      EXPECT_TRUE(type_cells(engine,
                             {{"A1", "Key"}, {"B1", "Name"}, {"C1", "Amount"}, {"A2", "x"}, {"B2", "a"}, {"C2", "1"},
                              {"A3", "x"}, {"B3", "a"}, {"C3", "1"}, {"A4", "y"}, {"B4", "b"}, {"C4", "2"},
                              {"A5", "y"}, {"B5", "b"}, {"C5", "2"}, {"A6", "z"}, {"B6", "c"}, {"C6", "3"}},
                             sheet)
                      .ok());
    }
    // Other is still active after its insertion, so this chart goes there; the two made after the
    // activation go to Sheet1.
    EXPECT_TRUE(run(engine, "insert.chart", R"({"range": "A1:C6"})").ok());
    EXPECT_TRUE(run(engine, "sheet.activate", R"({"sheet": "Sheet1"})").ok());
    for (int i = 0; i < 2; ++i) {
      const CommandResult made = run(engine, "insert.chart", R"({"range": "A1:C6"})");
      EXPECT_TRUE(made.ok());
      // The id is read only from a successful result, as a failed one has no value to read.
      if (made.ok()) sheet1_charts.push_back(made.value()["chart"].get<std::uint32_t>());
    }
    // Fixes the selection, so commands that get no range start from the same cell in each case.
    EXPECT_TRUE(run(engine, "selection.set", R"({"range": "A1"})").ok());
  }
};

// Each case must give the exact message and also leave the model and the undo list as they were,
// so a command that changes something before it refuses is caught.
TEST(CommandTargets, ATargetThatNamesAnotherSheetOrNothingIsRefusedAndChangesNothing) {
  struct Case {
    const char* command;
    const char* params;
    const char* error;
  };
  // A null target is refused and does not count as left out, which matters for chart.delete and
  // home.deleteSheet: without a target they could fall back to a default and delete something.
  // Sheet index 1 in the data.filter case is Other, which exists but is not the sheet being worked
  // on, so its message differs from the one for an unknown name. Ranges are covered in their cell,
  // row and column forms.
  const std::vector<Case> cases = {
      {"chart.delete", R"({"chart": "2"})",
       "invalid parameters for `chart`: `chart` must be an id (a whole number of at least 0), not `\"2\"`"},
      {"chart.delete", R"({"chart": null})",
       "invalid parameters for `chart`: `chart` must be an id (a whole number of at least 0), not `null`"},
      {"chart.delete", R"({"chart": -1})",
       "invalid parameters for `chart`: `chart` must be an id (a whole number of at least 0), not `-1`"},
      {"chart.delete", R"({"chart": 999})", "invalid parameters for `chart`: no such chart"},
      {"chart.set", R"({"chart": "1", "title": "T"})",
       "invalid parameters for `chart`: `chart` must be an id (a whole number of at least 0), not `\"1\"`"},
      {"chart.switchRowColumn", R"({"chart": true})",
       "invalid parameters for `chart`: `chart` must be an id (a whole number of at least 0), not `true`"},
      {"home.deleteSheet", R"({"sheet": null})",
       "invalid parameters for `sheet`: `sheet` must be a sheet name or index, not `null`"},
      {"home.deleteSheet", R"({"sheet": "Nosuch"})", "invalid parameters for `sheet`: no sheet named `Nosuch`"},
      {"data.removeDuplicates", R"({"range": "Other!A1:C6"})",
       "invalid parameters for `range`: `Other!A1:C6` for `range` names a sheet other than the one this command works on"},
      {"data.removeDuplicates", R"({"range": "Nosuch!A1:C6"})", "invalid parameters for `range`: no sheet named `Nosuch`"},
      {"data.removeDuplicates", R"({"sheet": "Other"})",
       "invalid parameters for `sheet`: `Other` names a sheet other than the one this command works on"},
      {"data.sort", R"({"range": "Other!A1:C6", "keys": [{"column": "A", "order": "desc"}]})",
       "invalid parameters for `range`: `Other!A1:C6` for `range` names a sheet other than the one this command works on"},
      {"data.sortAscending", R"({"range": "Nosuch!A1:C6"})", "invalid parameters for `range`: no sheet named `Nosuch`"},
      {"data.subtotal", R"({"range": "Other!A1:C6", "groupBy": "A", "columns": ["C"]})",
       "invalid parameters for `range`: `Other!A1:C6` for `range` names a sheet other than the one this command works on"},
      {"data.filter", R"({"sheet": 1})",
       "invalid parameters for `sheet`: `1` names a sheet other than the one this command works on"},
      {"data.filterBy", R"({"sheet": "Nosuch", "column": "A", "values": ["x"]})",
       "invalid parameters for `sheet`: no sheet named `Nosuch`"},
      {"data.filterBy", R"({"sheet": null, "column": "A", "values": ["x"]})",
       "invalid parameters for `sheet`: `sheet` must be a sheet name or index, not `null`"},
      {"data.group", R"({"rows": "Other!2:5"})",
       "invalid parameters for `rows`: `Other!2:5` for `rows` names a sheet other than the one this command works on"},
      {"data.group", R"({"rows": "two to five"})", "invalid parameters for `rows`: not a range: `two to five`"},
      {"data.ungroup", R"({"cols": "Nosuch!B:C"})", "invalid parameters for `cols`: no sheet named `Nosuch`"},
      {"pageLayout.printArea", R"({"range": "Other!A1:B2"})",
       "invalid parameters for `range`: `Other!A1:B2` for `range` names a sheet other than the one this command works on"},
      {"pageLayout.printArea", R"({"range": "Nosuch!A1:B2"})", "invalid parameters for `range`: no sheet named `Nosuch`"},
      {"pageLayout.printTitles", R"({"rows": "Other!1:1"})",
       "invalid parameters for `rows`: `Other!1:1` for `rows` names a sheet other than the one this command works on"},
      {"pageLayout.printTitles", R"({"cols": "Nosuch!A:A"})", "invalid parameters for `cols`: no sheet named `Nosuch`"},
      {"formulas.createFromSelection", R"({"range": "Other!A1:C6"})",
       "invalid parameters for `range`: `Other!A1:C6` for `range` names a sheet other than the one this command works on"},
      {"formulas.createFromSelection", R"({"range": "Nosuch!A1:C6"})",
       "invalid parameters for `range`: no sheet named `Nosuch`"},
  };
  const TwoSheets fixture;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.params);
    Engine engine = fixture.engine;
    // Taken from this case's own copy before the command runs, to be compared with the model
    // afterwards.
    const SharedWorkbook before = engine.active_book()->model;
    const std::size_t undo = engine.active_book()->undo.size();
    EXPECT_EQ(outcome(run(engine, c.command, c.params)), c.error);
    // The same model: no cell, chart, table, outline or print setting of any sheet changed.
    EXPECT_EQ(engine.active_book()->model, before);
    // A refused command must not leave an undo step that would undo nothing.
    EXPECT_EQ(engine.active_book()->undo.size(), undo);
  }
}

// The counterpart of the refusals: naming the right sheet or object, or leaving the target out,
// must work and must not reach over to the other sheet.
TEST(CommandTargets, ATargetThatNamesTheSheetActedOnIsUsed) {
  // `done` is a plain function pointer, so its lambdas cannot capture anything; the chart ids they
  // need come in through the fixture argument. `params` is a string and not a literal because one
  // case is put together at run time.
  struct Case {
    const char* command;
    std::string params;
    bool (*done)(const model::Workbook& wb, const TwoSheets& fixture);
  };
  const TwoSheets fixture;
  // The ids are assigned during set-up, so the parameter is built from the recorded id and not
  // from an assumed number.
  const std::string first_chart = std::to_string(fixture.sheet1_charts.at(0));
  const std::vector<Case> cases = {
      {"chart.delete", R"({"chart": )" + first_chart + "}",
       [](const model::Workbook& wb, const TwoSheets& f) {
         // Deleting the first chart by its id leaves the second, which shows that the id was used
         // and not the default.
         return wb.sheets[0]->charts.size() == 1 && wb.sheets[0]->charts[0].id == f.sheet1_charts.at(1);
       }},
      {"chart.delete", "{}",
       [](const model::Workbook& wb, const TwoSheets& f) {
         // Without a target the last chart goes, so here the first one remains.
         return wb.sheets[0]->charts.size() == 1 && wb.sheets[0]->charts[0].id == f.sheet1_charts.at(0);
       }},
      {"home.deleteSheet", R"({"sheet": "other"})",
       [](const model::Workbook& wb, const TwoSheets&) { return wb.sheets.size() == 1 && wb.sheets[0]->name == "Sheet1"; }},
      {"data.removeDuplicates", R"({"range": "Sheet1!A1:C6"})",
       [](const model::Workbook& wb, const TwoSheets&) {
         // The five data rows x, x, y, y, z shrink to x, y, z below the header, so z moves up to
         // row index 3 and row index 4 is empty.
         return model::value_at(*wb.sheets[0], 3, 0) == core::text_value("z") && model::value_at(*wb.sheets[0], 4, 0).is_empty();
       }},
      {"data.group", R"({"rows": "'Sheet1'!2:5"})",
       [](const model::Workbook& wb, const TwoSheets&) {
         // Rows are counted from 0 in the model, so index 1 is row 2, the first row of the group.
         // A row without an entry in the map has no outline level, hence the check against end().
         const auto line = wb.sheets[0]->rows.find(1);
         return line != wb.sheets[0]->rows.end() && line->second.outline == 1;
       }},
      {"pageLayout.printArea", R"({"range": "Sheet1!A1:B2"})",
       [](const model::Workbook& wb, const TwoSheets&) { return wb.sheets[0]->print.print_area == range("A1:B2"); }},
      {"pageLayout.printTitles", R"({"rows": "Sheet1!1:1"})",
       [](const model::Workbook& wb, const TwoSheets&) {
         // Row 1 alone is stored as the pair 0 and 0, both ends included and counted from 0.
         return wb.sheets[0]->print.title_rows == std::optional(std::pair<std::uint32_t, std::uint32_t>(0, 0));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.params);
    Engine engine = fixture.engine;
    // Holds on to the second sheet before the command, so it can be compared afterwards even if
    // the workbook has been replaced.
    const model::SharedSheet other = model_of(engine).sheets[1];
    // Searching from position 0 matches only at the start of the text, so npos means that the
    // outcome does not begin as a parameter refusal.
    ASSERT_EQ(outcome(run(engine, c.command, c.params)).rfind("invalid", 0), std::string::npos);
    EXPECT_TRUE(c.done(model_of(engine), fixture));
    // The home.deleteSheet case removes Other itself, so there is no second sheet left to compare.
    if (model_of(engine).sheets.size() > 1) EXPECT_EQ(model_of(engine).sheets[1], other);
  }
}

}  // namespace quorvel::engine::command_targets_test
