// The pivot commands that change a report as a whole: layout, totals and style, refreshing one report
// or all of them, source change and deletion, calculated fields, recommended layouts and PivotCharts.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/pivot/handlers.hpp"
#include "engine/pivot/cache.hpp"
#include "model/chart.hpp"
#include "model/sheet_access.hpp"
#include "model/style.hpp"
#include "pivot_command_support.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::pivot_layout_commands_test {

using namespace quorvel::engine::testing;
using namespace quorvel::engine::pivot_command_testing;

// Builds the whole text of an invalid-request error, so tests can compare it for equality with
// what `outcome` gives; a change in the reported command name fails them just as a change in the
// message does.
std::string invalid(std::string_view name, std::string_view message) {
  return EngineError::invalid(std::string(name), std::string(message)).text();
}

// Each refused word must leave no trace. Every case gets a fresh engine, and the record and the
// length of the undo list are compared with what they were before the call.
TEST(PivotLayout, WordsAndTheirErrors) {
  struct Case {
    std::string command;
    std::string params;
    std::string error;
  };
  // The name in an error is not always the command that was run: `pivot.reportLayout`,
  // `pivot.style` and `pivot.subtotals` all report as `pivot.layout`, while `pivot.grandTotals`
  // reports as itself. Words are quoted back in lower case, so `GRID` comes out as `grid`. The
  // 65-character style is one more than the longest accepted in the next test.
  const std::vector<Case> cases = {
      {"pivot.layout", R"({"layout": "grid"})", invalid("pivot.layout", "unknown layout `grid` (compact|outline|tabular)")},
      {"pivot.reportLayout", R"({"layout": "GRID"})", invalid("pivot.layout", "unknown layout `grid` (compact|outline|tabular)")},
      {"pivot.layout", R"({"layout": ""})", invalid("pivot.layout", "unknown layout `` (compact|outline|tabular)")},
      {"pivot.style", R"({"subtotals": "Middle"})", invalid("pivot.layout", "unknown subtotals `middle` (top|bottom|none)")},
      {"pivot.style", "{\"style\": \"" + std::string(65, 'x') + "\"}", invalid("pivot.layout", "style name too long")},
      {"pivot.grandTotals", R"({"mode": "both"})", invalid("pivot.grandTotals", "unknown mode `both` (off|on|rows|columns)")},
      {"pivot.subtotals", R"({"mode": ""})", invalid("pivot.layout", "unknown subtotals `` (top|bottom|none)")},
      {"pivot.layout", R"({"pivot": "Sheet9!A1"})", invalid("pivot", "no PivotTable `Sheet9!A1`")},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_pivot();
    // Held by value, so the comparison after the command is with the old state and not with the
    // record the command worked on.
    const model::PivotTable before = pivot_of(engine);
    const std::size_t steps = engine.active_book()->undo.size();
    EXPECT_EQ(outcome(run(engine, c.command, c.params)), c.error) << c.command << " " << c.params;
    EXPECT_EQ(pivot_of(engine), before) << c.params;
    EXPECT_EQ(engine.active_book()->undo.size(), steps) << c.params;
  }
}

// One engine is carried through the whole test and each check builds on the settings left by the
// calls before it, so the order of the calls matters.
TEST(PivotLayout, LayoutSubtotalsStyleAndHeaders) {
  Engine engine = engine_with_pivot();
  // With no setting given the command still answers with the layout in force and the report's
  // range. H3:I7 is one header line, three regions and the grand total.
  const Json plain = ok(run(engine, "pivot.layout", R"({"pivot": "P"})"));
  EXPECT_EQ(plain, Json::parse(R"({"layout": "compact", "range": "H3:I7"})"));
  // Tabular sends subtotals to the bottom; a later compact leaves them there.
  EXPECT_EQ(ok(run(engine, "pivot.reportLayout", R"({"layout": "Tabular"})"))["layout"], "tabular");
  EXPECT_FALSE(pivot_of(engine).subtotals_top);
  ok(run(engine, "pivot.layout", R"({"layout": "compact"})"));
  EXPECT_EQ(pivot_of(engine).layout, model::PivotLayout::Compact);
  EXPECT_FALSE(pivot_of(engine).subtotals_top);
  // An explicit position in the same call wins over tabular's.
  ok(run(engine, "pivot.reportLayout", R"({"layout": "tabular", "subtotals": "top"})"));
  EXPECT_TRUE(pivot_of(engine).subtotals_top);
  // Off keeps the position, so on again restores it.
  for (const std::string off : {R"({"subtotals": false})", R"({"subtotals": "OFF"})", R"({"subtotals": "none"})"}) {
    // The report is not reset between the passes, so subtotals are still off when `true` turns
    // them on after the loop.
    ok(run(engine, "pivot.layout", off));
    EXPECT_FALSE(pivot_of(engine).subtotals) << off;
    EXPECT_TRUE(pivot_of(engine).subtotals_top) << off;
  }
  ok(run(engine, "pivot.layout", R"({"subtotals": true})"));
  EXPECT_TRUE(pivot_of(engine).subtotals && pivot_of(engine).subtotals_top);
  // Every key is read by every one of the three commands.
  EXPECT_EQ(ok(run(engine, "pivot.style", R"({"style": "PivotStyleMedium9", "layout": "outline", "showHeaders": false})"))["layout"],
            "outline");
  EXPECT_EQ(pivot_of(engine).style, "PivotStyleMedium9");
  EXPECT_FALSE(pivot_of(engine).show_headers);
  ok(run(engine, "pivot.style", R"({"style": ""})"));
  EXPECT_EQ(pivot_of(engine).style, "");
  // 64 characters are accepted and 65 are refused in the test above; the two cases together fix
  // the limit.
  ok(run(engine, "pivot.style", "{\"style\": \"" + std::string(64, 'x') + "\"}"));
  // Each change is one undo step that brings the record and the report back together.
  ok(run(engine, "edit.undo"));
  EXPECT_EQ(pivot_of(engine).style, "");
}

// Covers how a `mode` word and the separate row and column switches combine, then the same command
// family's subtotals. The fixture starts with both grand totals on, as the case with empty
// parameters shows.
TEST(PivotLayout, GrandTotalsAndSubtotalsCommands) {
  struct Case {
    std::string command;
    std::string params;
    bool rows, cols;
  };
  // A `mode` word decides both switches and the separate keys are then ignored: `columns` with
  // `rows: true` still turns rows off. A `mode` that is not a string is passed over and the keys
  // count again, so 5 with `cols: false` gives rows on and columns off. `cols` and `columns` are
  // the same word, in any letter case tried here.
  const std::vector<Case> cases = {
      {"pivot.grandTotals", R"({"mode": "rows"})", true, false},
      {"pivot.grandTotals", R"({"mode": "columns", "rows": true})", false, true},
      {"pivot.grandTotals", R"({"mode": "Cols"})", false, true},
      {"pivot.grandTotals", R"({"mode": "off", "grandTotalsRows": true})", false, false},
      {"pivot.grandTotals", R"({"rows": false})", false, true},
      {"pivot.grandTotals", R"({"mode": 5, "cols": false})", true, false},
      {"pivot.grandTotals", R"({})", true, true},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_pivot();
    ok(run(engine, c.command, c.params));
    EXPECT_EQ(pivot_of(engine).grand_totals_rows, c.rows) << c.params;
    EXPECT_EQ(pivot_of(engine).grand_totals_cols, c.cols) << c.params;
  }
  Engine engine = engine_with_pivot();
  ok(run(engine, "pivot.subtotals", R"({"mode": "Bottom"})"));
  EXPECT_FALSE(pivot_of(engine).subtotals_top);
  // A mode that is not a string acts like `top`: the call before left the position at the bottom,
  // and this one moves it back up instead of failing.
  ok(run(engine, "pivot.subtotals", R"({"mode": 3})"));
  EXPECT_TRUE(pivot_of(engine).subtotals_top);
  ok(run(engine, "pivot.subtotals", R"({"mode": "none"})"));
  EXPECT_FALSE(pivot_of(engine).subtotals);
  // Without the grand totals of columns the report loses its last line.
  Engine totals = engine_with_pivot();
  // `rows` turns off `grand_totals_cols`, and that flag governs the line at the foot of the
  // report, not the column at its right. H3:I7 therefore shrinks to H3:I6.
  EXPECT_EQ(ok(run(totals, "pivot.grandTotals", R"({"mode": "rows"})"))["range"], "H3:I6");
  // A smaller report must also clear what the larger one left behind; otherwise the old grand
  // total would stay in H7, outside the new range.
  EXPECT_TRUE(value_of(totals, "H7").is_empty());
}

TEST(PivotRefresh, RewritesFromTheSourceAndKeepsSettings) {
  Engine engine = engine_with_pivot();
  const model::PivotTable before = pivot_of(engine);
  // Row 8 lies just below the source A1:E7, and South is a region the source does not have yet, so
  // taking it in adds one record and one report line.
  ok(type_cells(engine, {{"A8", "South"}, {"C8", "5"}}));
  // The source range stays A1:E7: a refresh reads only it.
  EXPECT_EQ(ok(run(engine, "pivot.refresh")), Json::parse(R"({"range": "H3:I7", "records": 6})"));
  ok(run(engine, "pivot.changeSource", R"({"source": "A1:E8"})"));
  // The PivotTable P is found by `p`, since names are matched without regard to letter case. The
  // seventh record brings the range from H3:I7 to H3:I8.
  const Json r = ok(run(engine, "pivot.refresh", R"({"pivot": "p"})"));
  EXPECT_EQ(r, Json::parse(R"({"range": "H3:I8", "records": 7})"));
  model::PivotTable now = pivot_of(engine);
  // The source and the last written range are the only two members allowed to differ. Putting the
  // old values back lets one comparison cover everything else in the record, including members
  // added later.
  now.source = before.source;
  now.last_range = before.last_range;
  EXPECT_EQ(now, before);
  // Items are written in sorted order, so South goes in above West and pushes it from H6 to H7.
  EXPECT_EQ(value_of(engine, "H7").as_text(), "West");
  EXPECT_EQ(value_of(engine, "H6").as_text(), "South");
}

TEST(PivotRefresh, AllInOneStepWithTheFailuresListed) {
  Engine engine = engine_with_sales();
  // Three five-line reports stacked in column H: H3 to H7, H20 to H24 and H28 to H32. The gap of
  // three rows under the second is what it later outgrows.
  for (const char* at : {"H3", "H20", "H28"}) {
    ok(run(engine, "insert.pivotTable",
           std::string(R"({"source": "A1:E7", "rows": ["Region"], "values": ["Sales"], "destination": ")") + at + "\"}"));
  }
  EXPECT_EQ(ok(run(engine, "data.refreshAll")), Json::parse(R"({"errors": [], "refreshed": 3})"));
  // The second now grows into the third's place: it alone fails; the others are rewritten.
  run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
    // The settings are changed straight in the model, which leaves the cells as they were. All
    // three reports are then out of step with their records, and the next refresh has something to
    // do for each.
    auto& pivots = model::sheet_mut(tx.workbook, 0)->pivots;
    pivots[1].rows.push_back(model::PivotField{"Date"});
    pivots[0].grand_totals_cols = false;
    pivots[2].style = "PivotStyleDark2";
    return Json(nullptr);
  });
  // Counted after the transaction above, so that only the refresh is measured.
  const std::size_t steps = engine.active_book()->undo.size();
  const Json all = ok(run(engine, "data.refreshAll"));
  // One failing report does not stop the others or turn the command into an error: it is named in
  // `errors`, and only the rewritten ones are counted in `refreshed`.
  EXPECT_EQ(all, Json::parse(R"({"errors": [{"error": "A PivotTable report cannot overlap another PivotTable report.",
                                            "pivot": "PivotTable2"}], "refreshed": 2})"));
  // Both rewritten reports share a single undo step, which is why one undo below brings back the
  // grand total of the first and the header style of the third.
  EXPECT_EQ(engine.active_book()->undo.size(), steps + 1);
  EXPECT_TRUE(value_of(engine, "H7").is_empty());  // the first lost its grand total
  EXPECT_EQ(value_of(engine, "H24").as_text(), "Grand Total");  // the second as it was
  // Row 27 and column 7 count from zero, so this is H28, the top left cell of the third report. It
  // is a lambda because the style has to be read again after the undo.
  const auto header_style = [&] { return model::get_cell(model_of(engine).sheets[0]->cells, 27, 7)->style; };
  const std::uint32_t dark = header_style();
  ok(run(engine, "edit.undo"));
  EXPECT_EQ(value_of(engine, "H7").as_text(), "Grand Total");
  EXPECT_NE(header_style(), dark);
  // Nothing to refresh.
  Engine empty = engine_with_sales();
  EXPECT_EQ(ok(run(empty, "data.refreshAll")), Json::parse(R"({"errors": [], "refreshed": 0})"));
}

TEST(PivotChangeSource, DroppedFieldsAndTheValuesMarker) {
  Engine engine = engine_with_sales();
  ok(run(engine, "insert.pivotTable", R"({"source": "A1:E7", "destination": "H3", "name": "P",
             "rows": ["Region", "Product"], "values": ["Sales"], "filters": ["Note"]})"));
  // B1:D7 still holds Product, Sales and Date, so only Region from the rows and Note from the
  // filters go. Dropping fields is reported in the result and is not an error.
  const Json r = ok(run(engine, "pivot.changeSource", R"({"source": "B1:D7"})"));
  EXPECT_EQ(r["dropped"], Json::array({"Region", "Note"}));
  // Σ Values between A and B: dropping A moves it to 0, dropping B puts it last.
  struct Case {
    std::string source;
    std::string product_header;  // B1 renamed before the change
    std::optional<std::uint64_t> position;
  };
  // In the first case Region falls outside the range, and the marker moves from 1 to 0 because a
  // field before it is gone. In the second the range stays the same but the header of B reads
  // Item, so Product is no longer found; the marker would then stand after the last row field,
  // which is stored as no position.
  for (const Case& c : std::vector<Case>{{"B1:E7", "Product", 0}, {"A1:E7", "Item", std::nullopt}}) {
    Engine e = engine_with_sales();
    // The same field is used twice as a value because the Σ Values marker only has a place in the
    // layout when there is more than one value field.
    ok(run(e, "insert.pivotTable", R"({"source": "A1:E7", "destination": "H3", "name": "P",
               "rows": ["Region", "Product"], "values": ["Sales", "Sales"]})"));
    // The marker is moved under its displayed name, with the sigma written as its two UTF-8 bytes.
    // Position 1 puts it between Region and Product.
    ok(run(e, "pivot.moveField", "{\"field\": \"\xCE\xA3 Values\", \"from\": \"columns\", \"to\": \"rows\", \"position\": 1}"));
    // Checked first because both expected positions are worked out from this one.
    ASSERT_EQ(pivot_of(e).values_position, std::optional<std::uint64_t>{1});
    // The header is renamed after the report is made, so the stored field still has the old name
    // when the source is changed.
    ok(type_cells(e, {{"B1", c.product_header}}));
    ok(run(e, "pivot.changeSource", Json({{"source", c.source}, {"replace", true}}).dump()));
    EXPECT_EQ(pivot_of(e).values_position, c.position) << c.source;
    EXPECT_EQ(pivot_of(e).rows.size(), 1u) << c.source;
  }
  // A header that differs only in case keeps its field.
  Engine e = engine_with_pivot();
  ok(type_cells(e, {{"A1", "REGION"}}));
  EXPECT_EQ(ok(run(e, "pivot.changeSource", R"({"source": "A1:E7"})"))["dropped"], Json::array());
  EXPECT_EQ(pivot_of(e).rows.size(), 1u);
}

TEST(PivotDelete, CellsGoChartsStayUnbound) {
  Engine engine = engine_with_pivot();
  // The new sheet goes to index 1 and becomes the active one. P is then on another sheet, and the
  // calls below still find it by its bare name.
  ok(run(engine, "home.insertSheet"));
  // A chart on the other sheet bound to P (in another letter case), and one bound to nothing.
  run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
    model::Chart bound;
    bound.id = 50;
    bound.pivot = "sheet1!p";
    bound.series = {model::Series{std::string("\"Sum of Sales\""), std::nullopt, "Sheet1!$I$4:$I$6"}};
    // The second chart starts as a copy and so has the same series; it differs only in its id and
    // in naming a PivotTable Q that does not exist.
    model::Chart other = bound;
    other.id = 51;
    other.pivot = "Sheet1!Q";
    model::sheet_mut(tx.workbook, 1)->charts = {bound, other};
    return Json(nullptr);
  });
  // A refresh rebuilds the series of the charts bound to the report, so it runs first. The series
  // saved next are the real ones, and any later difference can only come from the deletion.
  ok(run(engine, "pivot.refresh", R"({"pivot": "P"})"));
  const std::vector<model::Series> series = model_of(engine).sheets[1]->charts[0].series;
  EXPECT_EQ(ok(run(engine, "pivot.delete", R"({"pivot": "P"})")), Json::object());
  const model::Workbook& wb = model_of(engine);
  EXPECT_TRUE(wb.sheets[0]->pivots.empty());
  for (const char* a1 : {"H3", "I4", "H7"}) {
    EXPECT_EQ(model::get_cell(wb.sheets[0]->cells, cell(a1).row, cell(a1).col), nullptr) << a1;  // formats too
  }
  ASSERT_EQ(wb.sheets[1]->charts.size(), 2u);
  // The binding is cleared and not left pointing at a missing report, while the series stay so
  // that the chart keeps its references. The chart naming Q must not be touched.
  EXPECT_FALSE(wb.sheets[1]->charts[0].pivot);
  EXPECT_EQ(wb.sheets[1]->charts[0].series, series);
  EXPECT_EQ(wb.sheets[1]->charts[1].pivot, std::optional<std::string>{"Sheet1!Q"});
  // A new PivotTable of the same name does not take the chart back.
  ok(run(engine, "insert.pivotTable",
         R"({"source": "Sheet1!A1:E7", "destination": "Sheet1!H3", "name": "P", "rows": ["Product"], "values": ["Sales"]})"));
  EXPECT_FALSE(model_of(engine).sheets[1]->charts[0].pivot);
  EXPECT_EQ(model_of(engine).sheets[1]->charts[0].series, series);
  // Undo brings the deleted PivotTable, its cells and the binding back.
  ok(run(engine, "edit.undo"));
  ok(run(engine, "edit.undo"));
  // The binding returns exactly as it was written, in lower case, and not rebuilt from the names
  // of the sheet and the PivotTable.
  EXPECT_EQ(model_of(engine).sheets[1]->charts[0].pivot, std::optional<std::string>{"sheet1!p"});
  EXPECT_EQ(value_of(engine, "H3").as_text(), "Row Labels");
}

TEST(PivotDelete, NeverWrittenRemovesNoCells) {
  Engine engine = engine_with_pivot();
  run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
    auto& p = model::sheet_mut(tx.workbook, 0)->pivots[0];
    // The last written range tells the deletion which cells belong to the report. Without it no
    // cell can be claimed, so H3 keeps its text even though the record goes.
    p.last_range.reset();
    p.source = "GoneTable";  // no snapshot is needed to delete
    return Json(nullptr);
  });
  EXPECT_EQ(ok(run(engine, "pivot.delete")), Json::object());
  EXPECT_EQ(value_of(engine, "H3").as_text(), "Row Labels");
  EXPECT_TRUE(model_of(engine).sheets[0]->pivots.empty());
}

// Without a usable name the command only asks the user interface to open its dialog. It returns
// null, adds no undo step and queues one effect with suggested values; a name that is not a string
// counts as no name.
TEST(PivotCalculatedField, DialogPathChangesNothing) {
  Engine engine = engine_with_pivot();
  run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
    // The two fields take the names Field1 and Field2, the second in capitals. The suggestion must
    // then be Field3, which it is only if letter case is ignored.
    model::sheet_mut(tx.workbook, 0)->pivots[0].calculated_fields = {{"Field1", "=1"}, {"FIELD2", "=2"}};
    return Json(nullptr);
  });
  for (const std::string params : {R"({})", R"({"name": 7})"}) {
    const std::size_t steps = engine.active_book()->undo.size();
    // Effects queued by earlier commands or by the previous pass would spoil the count of one
    // below.
    engine.ui_effects.clear();
    const Json r = ok(run(engine, "pivot.calculatedField", params));
    EXPECT_TRUE(r.is_null()) << params;
    EXPECT_EQ(engine.active_book()->undo.size(), steps) << params;
    ASSERT_EQ(engine.ui_effects.size(), 1u) << params;
    EXPECT_EQ(engine.ui_effects[0].name, "pivotCalculatedField");
    EXPECT_EQ(engine.ui_effects[0].args, Json::parse(R"({"formula": "= 0", "name": "Field3", "pivot": "P"})"));
  }
}

TEST(PivotCalculatedField, AddChangeDeleteAndRefusals) {
  Engine engine = engine_with_pivot();
  // Spaces around the name and the formula are removed, and a missing equals sign is put in front,
  // so the stored formula has one form however it was typed.
  const Json added = ok(run(engine, "pivot.calculatedField", R"({"name": " Bonus ", "formula": "  Sales*0.1 "})"));
  EXPECT_EQ(added["formula"], "=Sales*0.1");
  EXPECT_EQ(added["calculatedFields"], Json::parse(R"([{"formula": "=Sales*0.1", "name": "Bonus"}])"));
  // A new calculated field is also added to the values, which gives the report one more column:
  // H3:I7 becomes H3:J7.
  EXPECT_EQ(added["range"], "H3:J7");
  ASSERT_EQ(pivot_of(engine).values.size(), 2u);
  EXPECT_EQ(pivot_of(engine).values[1].name, "Sum of Bonus");
  // The formula is worked out on the total: sales add up to 210, so 0.1 gives 21 here and 0.2
  // gives 42 after the change below.
  EXPECT_DOUBLE_EQ(number_of(engine, "J7"), 21);
  // Again: only the formula changes, under the stored name.
  const Json changed = ok(run(engine, "pivot.calculatedField", R"({"name": "bonus", "formula": "=Sales*0.2"})"));
  EXPECT_EQ(changed["name"], "Bonus");
  EXPECT_EQ(pivot_of(engine).values.size(), 2u);
  EXPECT_DOUBLE_EQ(number_of(engine, "J7"), 42);
  struct Case {
    std::string params;
    std::string error;
  };
  // The name is trimmed before its length is checked, so three spaces count as empty. `sales`
  // clashes with the source column whatever its case. `delete: false` is the same as no `delete`,
  // so a formula is needed. A formula may not use its own field, nor a name that is no field.
  const std::vector<Case> cases = {
      {R"({"name": "   "})", invalid("pivot.calculatedField", "`name` must be 1 to 255 characters")},
      {"{\"name\": \"" + std::string(256, 'n') + "\", \"formula\": \"1\"}",
       invalid("pivot.calculatedField", "`name` must be 1 to 255 characters")},
      {R"({"name": "sales", "formula": "=1"})", "PivotTable field name already exists."},
      {R"({"name": "Bonus", "formula": "=Bonus*2"})", invalid("pivot.calculatedField", "`Bonus` refers to itself through its formula")},
      {R"({"name": "Bonus", "delete": false})", invalid("pivot.calculatedField", "missing `formula`")},
      {R"({"name": "Other", "delete": true})", invalid("pivot.calculatedField", "no calculated field `Other`")},
      {R"({"name": "Bad", "formula": "=Salse"})", invalid("pivot.calculatedField", "There's no field named 'Salse'.")},
      {"{\"name\": \"Long\", \"formula\": \"" + std::string(8193, '1') + "\"}",
       invalid("pivot.calculatedField", "The formula is too long.")},
      {R"({"name": "X", "formula": "=1", "pivot": "Sheet9!A1"})", invalid("pivot", "no PivotTable `Sheet9!A1`")},
  };
  for (const Case& c : cases) {
    const model::PivotTable before = pivot_of(engine);
    EXPECT_EQ(outcome(run(engine, "pivot.calculatedField", c.params)), c.error) << c.params.substr(0, 80);
    // A refused call must not leave a half-made field, and the cases that follow rely on the
    // record being as before.
    EXPECT_EQ(pivot_of(engine), before);
  }
  // 255 characters of two bytes each are a name.
  std::string wide;
  // The limit counts characters and not bytes: this name has 255 characters but takes 510 bytes in
  // UTF-8, and it is accepted.
  for (int i = 0; i < 255; ++i) wide += "\xC3\xA9";
  // `values: false` defines the field without placing it in the report, so there are still two
  // value fields and no new column.
  ok(run(engine, "pivot.calculatedField", Json({{"name", wide}, {"formula", "1"}, {"values", false}}).dump()));
  EXPECT_EQ(pivot_of(engine).values.size(), 2u);
  // A chain that comes back to its start.
  ok(run(engine, "pivot.calculatedField", R"({"name": "A", "formula": "=Sales"})"));
  // B now depends on A, so pointing A at B closes the loop A, B, A. The refusal has to follow the
  // references through other fields and not just look for the field's own name.
  ok(run(engine, "pivot.calculatedField", R"({"name": "B", "formula": "=A*2"})"));
  EXPECT_EQ(outcome(run(engine, "pivot.calculatedField", R"({"name": "A", "formula": "=B*2"})")),
            invalid("pivot.calculatedField", "`A` refers to itself through its formula"));
  // Deleting takes its value fields with it, with or without a formula.
  const Json deleted = ok(run(engine, "pivot.calculatedField", R"({"name": "BONUS", "delete": true, "formula": "=1"})"));
  EXPECT_EQ(deleted, Json::parse(R"({"deleted": true, "name": "Bonus", "range": "H3:K7"})"));
  // Checked by source column, because the value field's own name is different (`Sum of Bonus`).
  for (const model::PivotValue& v : pivot_of(engine).values) EXPECT_NE(v.source_col, "Bonus");
  EXPECT_EQ(outcome(run(engine, "pivot.calculatedField", R"({"name": "Bonus", "delete": true})")),
            invalid("pivot.calculatedField", "no calculated field `Bonus`"));
}

TEST(PivotCalculatedField, AtMost256) {
  Engine engine = engine_with_pivot();
  run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
    auto& fields = model::sheet_mut(tx.workbook, 0)->pivots[0].calculated_fields;
    // Filled straight into the model to reach the limit without running 256 commands.
    for (int i = 0; i < 256; ++i) fields.push_back({"C" + std::to_string(i), "=1"});
    return Json(nullptr);
  });
  EXPECT_EQ(outcome(run(engine, "pivot.calculatedField", R"({"name": "One more", "formula": "=1"})")),
            "A PivotTable can have at most 256 calculated fields.");
  // At the limit an existing field can still be changed, because that adds none. `c0` finds C0
  // without regard to letter case.
  EXPECT_TRUE(run(engine, "pivot.calculatedField", R"({"name": "c0", "formula": "=2", "values": false})").ok());
}

// Region (4 items), Product (12), Date, Units and Sales over `records` rows from A1 of Sheet1, and
// an id column F when asked.
Engine engine_with_shop(int records, bool ids = false) {
  Engine engine = engine_with_blank_book();
  run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
    model::Sheet& s = *model::sheet_mut(tx.workbook, 0);
    const char* heads[] = {"Region", "Product", "Date", "Units", "Sales", "Id"};
    for (std::uint32_t c = 0; c < (ids ? 6u : 5u); ++c) model::set_cell_value(s, 0, c, core::text_value(heads[c]));
    for (int r = 1; r <= records; ++r) {
      const auto row = static_cast<std::uint32_t>(r);
      // The remainders keep the number of different texts small: at most four regions and twelve
      // products however many records there are. With fewer records there are fewer of them.
      model::set_cell_value(s, row, 0, core::text_value("R" + std::to_string(r % 4)));
      model::set_cell_value(s, row, 1, core::text_value("P" + std::to_string(r % 12)));
      model::set_cell_value(s, row, 2, core::Value::number(45292 + r));
      model::set_cell_value(s, row, 3, core::Value::number(r % 7));
      model::set_cell_value(s, row, 4, core::Value::number(r * 1.5));
      if (ids) model::set_cell_value(s, row, 5, core::text_value("id" + std::to_string(r)));
    }
    model::Style date;
    // The date cells hold plain serial numbers, one day apart, so this number format is what sets
    // the column apart from Units and Sales.
    date.set_num_fmt("yyyy-mm-dd");
    const std::uint32_t id = model::intern_style(tx.workbook.styles.mut(), date);
    for (int r = 1; r <= records; ++r) model::set_cell_style(s, static_cast<std::uint32_t>(r), 2, id);
    return Json(nullptr);
  });
  return engine;
}

// Keeps the order of the listing, which the tests check as well as the titles.
std::vector<std::string> titles_of(const Json& listing) {
  std::vector<std::string> out;
  for (const Json& s : listing["suggestions"]) out.push_back(s["title"]);
  return out;
}

TEST(PivotRecommended, TemplatesInOrder) {
  Engine engine = engine_with_shop(500);
  // 500 records and the header make A1:E501. Every kind of field is present, so all the templates
  // appear: the first number column is Units, the first two categories are Region and Product, and
  // the date is grouped by quarters.
  const Json listing = ok(run(engine, "insert.recommendedPivotTables", R"({"source": "A1:E501"})"));
  EXPECT_EQ(listing["source"], "Sheet1!$A$1:$E$501");
  EXPECT_EQ(titles_of(listing),
            (std::vector<std::string>{"Sum of Units by Region", "Sum of Units by Region and Product",
                                      "Sum of Units by Date (quarters)", "Sum of Units and Sales by Region",
                                      "Count of Region by Region"}));
  const Json& dated = listing["suggestions"][2];
  EXPECT_EQ(dated, Json::parse(R"js({"columns": [], "index": 2, "rows": [{"field": "Date", "group": "quarters"}],
                                     "title": "Sum of Units by Date (quarters)", "values": [{"field": "Units", "func": "sum"}]})js"));
  // Numbers only; dates and unique texts only.
  EXPECT_EQ(titles_of(ok(run(engine, "insert.recommendedPivotTables", R"({"source": "D1:E501"})"))),
            std::vector<std::string>{"Sum of Units"});
  Engine unique = engine_with_shop(5, true);
  // Five different ids in five records give no category, and there is no number to sum. The answer
  // is an empty list and not an error.
  EXPECT_EQ(ok(run(unique, "insert.recommendedPivotTables", R"({"source": "Sheet1!F1:F6"})"))["suggestions"], Json::array());
  // In five records the regions are R1, R2, R3, R0 and R1, so one repeats and Region is a
  // category. The products P1 to P5 are all different, so Product is not.
  EXPECT_EQ(titles_of(ok(run(unique, "insert.recommendedPivotTables", R"({"source": "A1:B6"})"))),
            std::vector<std::string>{"Count of Region by Region"});
}

// Asks the rule directly on a one-column workbook, because its limits are hard to see through the
// listing. The lambda fills `records` rows with `distinct` different texts in turn.
TEST(PivotRecommended, WhatCountsAsACategory) {
  const auto categories = [](int records, int distinct) {
    model::Workbook wb = model::new_workbook();
    model::Sheet& s = *model::sheet_mut(wb, 0);
    model::set_cell_value(s, 0, 0, core::text_value("Label"));
    for (int r = 1; r <= records; ++r) {
      model::set_cell_value(s, static_cast<std::uint32_t>(r), 0, core::text_value("L" + std::to_string(r % distinct)));
    }
    // One more row than there are records, for the header.
    auto cache = pivot::build_pivot_cache(wb, "Sheet1!A1:A" + std::to_string(records + 1), 0);
    EXPECT_TRUE(cache.ok());
    return pivot_cmd::is_category_field(wb, *cache, 0, std::max<std::size_t>(cache->row_count(), 1));
  };
  EXPECT_TRUE(categories(2, 2));    // an id over two records
  EXPECT_FALSE(categories(3, 3));   // an id from three on
  // With 2000 records, 1000 different texts still make a category and 1001 do not.
  EXPECT_TRUE(categories(2000, 1000));
  EXPECT_FALSE(categories(2000, 1001));
  Json list = Json::array();
  // Pushing to a full list does nothing: of seven suggestions five are kept, and each has its
  // position as `index`.
  for (int i = 0; i < 7; ++i) pivot_cmd::push_suggestion(list, "t", Json::array(), Json::array(), Json::array());
  EXPECT_EQ(list.size(), 5u);
  EXPECT_EQ(list[4]["index"], 4);
}

TEST(PivotRecommended, ApplyCreatesOne) {
  Engine engine = engine_with_shop(40);
  // An `apply` that is not a whole number from zero up is treated as if it were absent, so the
  // call only lists. A proper index beyond the list, such as 7 below, is an error.
  for (const std::string listing : {R"({"source": "A1:E41", "apply": -1})", R"({"source": "A1:E41", "apply": 1.5})",
                                    R"({"source": "A1:E41", "apply": "0"})"}) {
    EXPECT_TRUE(ok(run(engine, "insert.recommendedPivotTables", listing)).contains("suggestions")) << listing;
  }
  EXPECT_EQ(outcome(run(engine, "insert.recommendedPivotTables", R"({"source": "A1:E41", "apply": 7})")),
            invalid("insert.recommendedPivotTables", "no suggestion with that index"));
  // Neither the listings nor the refused index may have made a sheet.
  EXPECT_EQ(model_of(engine).sheets.size(), 1u);
  // Without a destination the report goes on a new sheet. The `name` given here is not used: the
  // PivotTable gets the next default name.
  const Json made = ok(run(engine, "insert.recommendedPivotTables", R"({"source": "A1:E41", "apply": 0, "name": "Mine"})"));
  EXPECT_EQ(made["name"], "PivotTable1");
  EXPECT_EQ(made["sheet"], "Sheet2");
  EXPECT_EQ(made["suggestion"]["index"], 0);
  EXPECT_EQ(pivot_of(engine).values[0].name, "Sum of Units");
  // `destination` wins over `location` when both are given, so the report lands at K2 and not at
  // Z9.
  const Json placed = ok(run(engine, "insert.recommendedPivotTables",
                             R"({"source": "Sheet1!A1:E41", "apply": 2, "destination": "Sheet1!K2", "location": "Z9"})"));
  EXPECT_EQ(placed["anchor"], "K2");
  // Sheet1 is now at index 1, because the sheet made by the first `apply` was put in front of it.
  EXPECT_EQ(model_of(engine).sheets[1]->pivots[0].rows[0].date_group, model::DateGroup::Quarters);
  ok(run(engine, "edit.undo"));
  EXPECT_TRUE(model_of(engine).sheets[1]->pivots.empty());
}

// P on Sheet1 at H3 and, on a sheet named "Sales 2024", PivotTable1 at B3 with Region by Product.
Engine engine_with_two_reports() {
  Engine engine = engine_with_pivot();
  ok(run(engine, "home.insertSheet"));
  // No sheet is named, so this renames the active one, which is the sheet just inserted. The space
  // in the new name means that references to it need quotes.
  ok(run(engine, "sheet.rename", R"({"name": "Sales 2024"})"));
  ok(run(engine, "insert.pivotTable", R"({"source": "Sheet1!A1:E7", "destination": "'Sales 2024'!B3",
             "rows": ["Region"], "columns": ["Product"], "values": ["Sales"]})"));
  return engine;
}

// A `pivot` that reads as a single cell is looked up by position, and any other text by name.
TEST(PivotChart, FindingTheReport) {
  struct Case {
    std::string params;
    std::string expect;  // a piece of the result, or the whole error
  };
  // Any cell of the report will do, with or without dollar signs: C5 lies in B3:F8 and I4 in
  // H3:I7. A cell outside every report gets its own message, quoting the text as typed. A range or
  // a missing sheet falls through to the general message, and `true` is looked up as the text
  // `true`.
  const std::vector<Case> cases = {
      {R"({"pivot": "'Sales 2024'!$C$5"})", "\"pivot\":\"PivotTable1\""},
      {R"({"pivot": "sheet1!I4"})", "\"pivot\":\"P\""},
      {R"({"pivot": "B3"})", "\"pivot\":\"PivotTable1\""},  // the active sheet, by the anchor
      {R"({"pivot": "Q9"})", invalid("insert.pivotChart", "Q9 is not in a PivotTable")},
      {R"({"pivot": "Sheet1!$Q$1"})", invalid("insert.pivotChart", "Sheet1!$Q$1 is not in a PivotTable")},
      {R"({"pivot": "B5:C6"})", invalid("pivot", "no PivotTable `B5:C6`")},
      {R"({"pivot": "Sheet9!A1"})", invalid("pivot", "no PivotTable `Sheet9!A1`")},
      {R"({"pivot": "p"})", "\"pivot\":\"P\""},
      {R"({"pivot": true})", invalid("pivot", "no PivotTable `true`")},
  };
  for (const Case& c : cases) {
    Engine e = engine_with_two_reports();
    const std::string got = outcome(run(e, "insert.pivotChart", c.params));
    // A search for a piece of the text serves both kinds of case: a successful result is matched
    // by its `pivot` member, an error by its whole text.
    EXPECT_NE(got.find(c.expect), std::string::npos) << c.params << " gave " << got;
  }
  // A PivotTable named like a cell is found only through its report.
  Engine named = engine_with_sales();
  // Q1 is read as a cell before it is tried as a name, and the report at H3 does not reach it.
  ok(run(named, "insert.pivotTable", R"({"source": "A1:E7", "destination": "H3", "name": "Q1", "rows": ["Region"], "values": ["Sales"]})"));
  EXPECT_EQ(outcome(run(named, "insert.pivotChart", R"({"pivot": "Q1"})")), invalid("insert.pivotChart", "Q1 is not in a PivotTable"));
}

TEST(PivotChart, ReportsItCannotPlot) {
  Engine engine = engine_with_sales();
  ok(run(engine, "insert.pivotTable", R"({"source": "A1:E7", "destination": "H3", "name": "Rows", "rows": ["Region"]})"));
  EXPECT_EQ(outcome(run(engine, "insert.pivotChart", R"({"pivot": "Rows"})")),
            "Add a field to the Values area and one to Rows or Columns before creating a PivotChart.");
  run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
    // The report still has no value field, so the next call could fail for two reasons. The answer
    // shows that a missing written range is checked first, and the call after it shows the same
    // for a bad `at`.
    model::sheet_mut(tx.workbook, 0)->pivots[0].last_range.reset();
    return Json(nullptr);
  });
  EXPECT_EQ(outcome(run(engine, "insert.pivotChart", R"({"pivot": "Rows"})")),
            "Refresh the PivotTable before adding a PivotChart.");
  EXPECT_EQ(outcome(run(engine, "insert.pivotChart", R"({"pivot": "Rows", "at": "nowhere"})")),
            "Refresh the PivotTable before adding a PivotChart.");
  EXPECT_TRUE(model_of(engine).sheets[0]->charts.empty());
}

// Follows the chart of the two-way report from its reply to undo, then the defaults and limits of
// the optional settings.
TEST(PivotChart, TheChartItMakes) {
  Engine engine = engine_with_two_reports();
  const Json r = ok(run(engine, "insert.pivotChart", R"({"pivot": "PivotTable1"})"));
  EXPECT_EQ(r["pivot"], "PivotTable1");
  // One series for each of the three products; the grand total column is not plotted.
  EXPECT_EQ(r["series"], 3);
  const model::Chart& chart = model_of(engine).sheets[1]->charts.at(0);
  EXPECT_EQ(chart.id, r["chart"].get<std::uint32_t>());
  EXPECT_EQ(chart.pivot, std::optional<std::string>{"'Sales 2024'!PivotTable1"});
  // With several series the title is a placeholder, while a report with a single series is titled
  // `Total`, as the cases below show.
  EXPECT_EQ(chart.title, std::optional<std::string>{"Chart Title"});
  EXPECT_EQ(chart.kind, model::ChartKind::ColumnClustered);
  EXPECT_EQ(chart.legend, model::LegendPosition::Bottom);
  EXPECT_TRUE(chart.gridlines);
  // B3:F8 (Row Labels, three products, Grand Total): two columns right of F, on the top row.
  EXPECT_EQ(chart.anchor.cell, cell("H3"));
  EXPECT_FLOAT_EQ(chart.anchor.width, 480);
  EXPECT_FLOAT_EQ(chart.anchor.height, 288);
  EXPECT_EQ(chart.anchor.mode, model::AnchorMode::MoveAndSize);
  // The categories are the three region lines only. Rows 3 and 4 are headers and row 8 is the
  // grand total, which would dwarf the other columns.
  EXPECT_EQ(chart.series[0].categories, std::optional<std::string>{"'Sales 2024'!$B$5:$B$7"});
  ok(run(engine, "edit.undo"));
  EXPECT_TRUE(model_of(engine).sheets[1]->charts.empty());

  struct Case {
    std::string params;
    std::optional<std::string> title;
    float width;
    std::string at;
  };
  // Widths are brought into 10 to 10000 instead of being refused: 5 becomes 10 and 20000 becomes
  // 10000. A null title means none, while a title that is not a string is ignored and the default
  // stays. K3 is two columns right of I, the last column of P.
  const std::vector<Case> cases = {
      {R"({"pivot": "P"})", "Total", 480, "K3"},
      {R"({"pivot": "P", "title": null, "width": 5})", std::nullopt, 10, "K3"},
      {R"({"pivot": "P", "title": 5, "width": 20000, "at": "A20"})", "Total", 10000, "A20"},
      {R"({"pivot": "P", "title": "Mine", "type": "pie"})", "Mine", 480, "K3"},
  };
  for (const Case& c : cases) {
    Engine e = engine_with_pivot();
    ok(run(e, "insert.pivotChart", c.params));
    const model::Chart& made = model_of(e).sheets[0]->charts.at(0);
    EXPECT_EQ(made.title, c.title) << c.params;
    EXPECT_FLOAT_EQ(made.anchor.width, c.width) << c.params;
    EXPECT_EQ(made.anchor.cell, cell(c.at)) << c.params;
  }
  Engine pie = engine_with_pivot();
  ok(run(pie, "insert.pivotChart", R"({"type": "pie"})"));
  EXPECT_EQ(model_of(pie).sheets[0]->charts[0].legend, model::LegendPosition::Right);
  EXPECT_FALSE(model_of(pie).sheets[0]->charts[0].gridlines);
  Engine capital = engine_with_pivot();
  // Chart types are matched exactly, unlike the layout words: `Bar` is not recognised, and the
  // chart falls back to clustered columns without an error.
  ok(run(capital, "insert.pivotChart", R"({"type": "Bar"})"));
  EXPECT_EQ(model_of(capital).sheets[0]->charts[0].kind, model::ChartKind::ColumnClustered);
  // A report against the sheet's last column puts the chart there.
  Engine edge = engine_with_sales();
  // The report fills XFC and XFD, the last two columns of a sheet. Two columns further right would
  // be off the grid, so the chart is held at XFD and covers part of the report.
  ok(run(edge, "insert.pivotTable", R"({"source": "A1:E7", "destination": "XFC3", "rows": ["Region"], "values": ["Sales"]})"));
  ok(run(edge, "insert.pivotChart"));
  EXPECT_EQ(model_of(edge).sheets[0]->charts[0].anchor.cell, cell("XFD3"));
}

TEST(PivotChart, FollowsTheRefreshes) {
  Engine engine = engine_with_two_reports();
  ok(run(engine, "insert.pivotChart", R"({"pivot": "P"})"));
  // A copy taken before the changes, to show at the end that a chart bound to another report is
  // left alone. The chart was placed on Sheet1 beside P although the other sheet is active.
  const model::Chart other = model_of(engine).sheets[0]->charts.at(0);
  // Another sheet's chart bound to PivotTable1 in lower case.
  run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
    model::Chart bound;
    // The chart starts without series, so whatever it has later was filled in by following its
    // report.
    bound.id = 90;
    bound.pivot = "'sales 2024'!pivottable1";
    model::sheet_mut(tx.workbook, 0)->charts.push_back(bound);
    return Json(nullptr);
  });
  ok(type_cells(engine, {{"A8", "South"}, {"B8", "Pen"}, {"C8", "5"}}));
  // Changing the source rewrites the report at once, and the chart follows without a separate
  // refresh. South adds one region line, so the categories grow from B5:B7 to B5:B8.
  ok(run(engine, "pivot.changeSource", R"({"pivot": "PivotTable1", "source": "Sheet1!A1:E8"})"));
  const model::Chart& followed = model_of(engine).sheets[0]->charts.at(1);
  // Stops the test here if nothing was filled in, since the next line reads the first series.
  ASSERT_FALSE(followed.series.empty());
  EXPECT_EQ(followed.series[0].categories, std::optional<std::string>{"'Sales 2024'!$B$5:$B$8"});
  EXPECT_EQ(model_of(engine).sheets[0]->charts.at(0), other);
}

}  // namespace quorvel::engine::pivot_layout_commands_test
