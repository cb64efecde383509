// The pivot commands through the dispatcher: the PivotTable a command picks, creation, the field
// commands and the descriptions, with undo.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "engine/cmd/pivot/pivot_edit_ops.hpp"
#include "engine/cmd/pivot/pivot_params.hpp"
#include "engine/pivot/cache.hpp"
#include "pivot_command_support.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::pivot_commands_test {

using namespace quorvel::engine::testing;
using namespace quorvel::engine::pivot_command_testing;

// Finds the row of insert.pivotTable and compares it and the 24 rows after it with a fixed list. A
// command put in among them, taken out or moved fails here, and the list below has to change with
// the registry.
TEST(PivotCatalogue, RowsStandInOrderWithTheirFlags) {
  const auto& rows = command_registry();
  const auto first = std::find_if(rows.begin(), rows.end(), [](const CommandSpec& r) { return r.id == "insert.pivotTable"; });
  ASSERT_NE(first, rows.end());
  // Stops the test when fewer than 25 rows are left, since `first + 25` would then point past the
  // end of the registry.
  ASSERT_GE(rows.end() - first, 25);
  std::vector<std::string> ids;
  for (auto it = first; it != first + 25; ++it) {
    const CommandSpec& row = *it;
    ids.emplace_back(row.id);
    EXPECT_EQ(row.enable_check, &requires_open_workbook) << row.id;
    // The three commands that describe a table must neither mark the book as changed nor leave an
    // undo step; the other 22 do both. A new reading command in this block has to be named here
    // too.
    const bool reads = row.id == "pivot.fields" || row.id == "pivot.fieldList" || row.id == "pivot.list";
    EXPECT_EQ(row.changes_state, !reads) << row.id;
    EXPECT_EQ(row.undoable, !reads) << row.id;
    const std::optional<std::string_view> shortcut = row.id == "pivot.refresh"     ? std::optional<std::string_view>("Alt+F5")
                                                     : row.id == "data.refreshAll" ? std::optional<std::string_view>("Cmd+Alt+F5")
                                                                                   : std::nullopt;
    EXPECT_EQ(row.shortcut, shortcut) << row.id;
  }
  const std::vector<std::string> expected = {
      "insert.pivotTable", "insert.recommendedPivotTables", "table.summarizePivot", "pivot.calculatedField",
      "insert.pivotChart", "pivot.fields",     "pivot.fieldList",      "pivot.list",        "pivot.addField",
      "pivot.removeField", "pivot.moveField",  "pivot.valueSettings",  "pivot.filter",      "pivot.sort",
      "pivot.group",       "pivot.collapse",   "pivot.layout",         "pivot.grandTotals", "pivot.subtotals",
      "pivot.reportLayout", "pivot.style",     "pivot.refresh",        "data.refreshAll",   "pivot.changeSource",
      "pivot.delete"};
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(find_command("pivot.valueSettings")->label, "Value Field Settings");
  // The layout, report layout and style rows share one handler.
  using Handler = CommandResult (*)(Engine&, const Json&);
  // `target` gives a null pointer unless the handler holds a plain function of exactly this type,
  // so the three rows must be registered with the function itself and not with a lambda around it.
  const Handler layout = *find_command("pivot.layout")->handler.target<Handler>();
  EXPECT_EQ(*find_command("pivot.reportLayout")->handler.target<Handler>(), layout);
  EXPECT_EQ(*find_command("pivot.style")->handler.target<Handler>(), layout);
}

// The parsers are called directly, without an engine, to pin down which spellings and JSON types
// they take.
TEST(PivotParams, NamesPositionsAndReplace) {
  using pivot_cmd::parse_pivot_area;
  for (const auto& [text, area] : std::vector<std::pair<std::string, std::string>>{
           {"ROWS", "rows"}, {"Cols", "columns"}, {"DATA", "values"}, {"Filter", "filters"}, {"column", "columns"}}) {
    const Json j = text;
    EXPECT_EQ(*parse_pivot_area("pivot.addField", &j), area) << text;
  }
  // Areas are matched in any of the cases above but not trimmed: one trailing space makes the name
  // unknown, and the error quotes it with the space.
  const Json spaced = "rows ";
  EXPECT_EQ(parse_pivot_area("pivot.addField", &spaced).error().text(),
            EngineError::invalid("pivot.addField", "unknown area `rows ` (rows|columns|values|filters)").text());
  // The spaced label, the camel-case id and a short alias all lead to a function; a name that is
  // not known gives an empty result, and the caller words the error.
  EXPECT_EQ(pivot_cmd::parse_pivot_func("Count Numbers"), model::PivotFunc::CountNumbers);
  EXPECT_EQ(pivot_cmd::parse_pivot_func("AVG"), model::PivotFunc::Average);
  EXPECT_EQ(pivot_cmd::parse_pivot_func("countNumbers"), model::PivotFunc::CountNumbers);
  EXPECT_FALSE(pivot_cmd::parse_pivot_func("median"));
  // A position too large for 32 bits is cut to the largest such number, not refused:
  // 10,000,000,000 becomes 4,294,967,295.
  EXPECT_EQ(pivot_cmd::position_param(Json::parse(R"({"position": 10000000000})")), 4'294'967'295ULL);
  // The JSON type decides, not the value: 1.0 and 1e3 are whole numbers but parse as floating
  // point, so they count as no position, as does -1. Zero is a real position and must stay
  // distinct from none.
  EXPECT_FALSE(pivot_cmd::position_param(Json::parse(R"({"position": 1.0})")));
  EXPECT_FALSE(pivot_cmd::position_param(Json::parse(R"({"position": 1e3})")));
  EXPECT_FALSE(pivot_cmd::position_param(Json::parse(R"({"position": -1})")));
  EXPECT_EQ(pivot_cmd::position_param(Json::parse(R"({"position": 0})")), 0u);
  // The text "true" is not taken for the boolean, so a wrongly typed parameter can't lead to cells
  // being overwritten.
  EXPECT_FALSE(pivot_cmd::replace_param(Json::parse(R"({"replace": "true"})")));
  EXPECT_TRUE(pivot_cmd::replace_param(Json::parse(R"({"replace": true})")));
  EXPECT_EQ(pivot_cmd::parse_date_group("MONTH"), model::DateGroup::Months);
  // A space inside the word is not skipped here, while "Count Numbers" above is accepted with one.
  EXPECT_FALSE(pivot_cmd::parse_date_group("month s"));
}

TEST(PivotResolve, ByNameIdAndActiveCell) {
  Engine engine = engine_with_pivot();
  const std::uint32_t id = pivot_of(engine).id;
  // The lookup ignores case, and the result carries the name as stored, `P`, not as asked for.
  EXPECT_EQ(outcome(run(engine, "pivot.fields", R"({"pivot": "p"})")).find("\"name\":\"P\"") != std::string::npos, true);
  EXPECT_TRUE(run(engine, "pivot.fields", Json({{"pivot", id}}).dump()).ok());
  // None of these is an id: 3.0 is a floating-point number, -3 is negative, "3" is text and so
  // looked up as a name, and true is a boolean.
  for (const std::string bad : {"3.0", "-3", "\"3\"", "true"}) {
    const auto r = run(engine, "pivot.fields", "{\"pivot\": " + bad + "}");
    ASSERT_FALSE(r.ok()) << bad;
    // The message shows the value as its JSON text, so 3.0 keeps its decimal, but a string appears
    // without its quotes; hence the special case for "3".
    EXPECT_EQ(r.error().text(), EngineError::invalid("pivot", "no PivotTable `" +
                                                                  (bad == "\"3\"" ? std::string("3") : bad) + "`")
                                    .text());
  }
  // A null `pivot` counts as none given and is not searched for as a name, so this works while the
  // sheet with the table is active. The new sheet made next has no table, and the same request
  // then fails.
  EXPECT_TRUE(run(engine, "pivot.fields", R"({"pivot": null})").ok());
  ok(run(engine, "home.insertSheet"));
  const auto none = run(engine, "pivot.fields");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text(),
            EngineError::not_available("pivot", "select a cell in a PivotTable (or pass `pivot`)").text());
}

TEST(PivotCreate, NewSheetBeforeActiveWithDefaults) {
  Engine engine = engine_with_sales();
  // Neither source nor destination is passed: the source comes from the data around the selected
  // A2, and the table goes on a new sheet. `rows` is a bare string here, which is taken like a
  // list of one.
  const Json r = ok(run(engine, "insert.pivotTable", R"({"rows": "Region", "values": ["Sales"]})"));
  EXPECT_EQ(r["sheet"], "Sheet2");
  EXPECT_EQ(r["anchor"], "A3");
  EXPECT_EQ(r["name"], "PivotTable1");
  EXPECT_EQ(r["source"], "Sheet1!$A$1:$E$7");
  const model::Workbook& wb = model_of(engine);
  ASSERT_EQ(wb.sheets.size(), 2u);
  // The new sheet goes in front of the active Sheet1, so it has index 0 although its name is
  // Sheet2, and it becomes the active one.
  EXPECT_EQ(wb.sheets[0]->name, "Sheet2");
  EXPECT_EQ(wb.active_sheet, 0u);
  EXPECT_EQ(engine.active_book()->active_cell, cell("A3"));
  EXPECT_EQ(value_of(engine, "A3").as_text(), "Row Labels");
  // Undo takes the sheet, the record and the cells away together; redo brings them back.
  ok(run(engine, "edit.undo"));
  EXPECT_EQ(model_of(engine).sheets.size(), 1u);
  ok(run(engine, "edit.redo"));
  EXPECT_EQ(model_of(engine).sheets.size(), 2u);
  EXPECT_EQ(model_of(engine).sheets[0]->pivots.size(), 1u);
}

// Runs each set of parameters on a fresh workbook, so that a table or sheet made by one case can't
// affect the next.
TEST(PivotCreate, DestinationsNamesAndFieldLists) {
  struct Case {
    std::string params;
    std::string expect;  // a piece of the result, or the error text
  };
  // The first four succeed: `new` is trimmed and matched in any case, an empty destination also
  // means a new sheet, a range stands for its top left cell, and a source may start with `=`,
  // which is dropped while the rest is kept as typed. In the quoted sheet name the doubled quote
  // is read as one, as the error shows.
  const std::vector<Case> cases = {
      {R"({"source": "A1:E7", "destination": " NEW "})", "\"sheet\":\"Sheet2\""},
      {R"({"source": "A1:E7", "destination": ""})", "\"anchor\":\"A3\""},
      {R"({"source": "A1:E7", "destination": "Sheet1!H3:J9"})", "\"anchor\":\"H3\""},
      {R"({"source": "=Sheet1!A1:E7", "destination": "H3"})", "\"source\":\"Sheet1!A1:E7\""},
      {R"({"source": "A1:E7", "destination": "Sheet9!H3"})",
       EngineError::invalid("insert.pivotTable", "no sheet named `Sheet9`").text()},
      {R"({"source": "A1:E7", "destination": "'My ''Data'!A1"})",
       EngineError::invalid("insert.pivotTable", "no sheet named `My 'Data`").text()},
      {R"({"source": "A1:E7", "destination": "H3x"})", EngineError::invalid("insert.pivotTable", "not a cell: `H3x`").text()},
      {R"({"source": "A1:E7", "values": [5]})",
       EngineError::invalid("insert.pivotTable", "fields are names or {field, func?, name?}").text()},
      {R"({"source": "A1:E7", "values": [{}]})",
       EngineError::invalid("insert.pivotTable", "a field object needs `field`").text()},
      {R"({"source": "A1:E7", "values": [{"field": "Sales", "func": "median"}]})",
       EngineError::invalid("insert.pivotTable", "unknown function `median`").text()},
      {R"({"source": "A1:E7", "rows": ["Dte"]})",
       EngineError::invalid("insert.pivotTable", "no field `Dte` in the source data").text()},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_sales();
    const std::size_t sheets = model_of(engine).sheets.size();
    const std::string got = outcome(run(engine, "insert.pivotTable", c.params));
    EXPECT_NE(got.find(c.expect), std::string::npos) << c.params << " gave " << got;
    // A successful result is a longer JSON text that merely contains `expect`, so equality picks
    // out the refused cases. Those must not leave behind a new sheet, even where no destination
    // was given and one would have been made.
    if (got == c.expect) EXPECT_EQ(model_of(engine).sheets.size(), sheets) << c.params;
  }
}

TEST(PivotCreate, IdsNamesAndSources) {
  Engine engine = engine_with_sales();
  // The spaces around the name are cut off before it is stored, and so the later `SALES` clashes
  // with it.
  ok(run(engine, "insert.pivotTable", R"({"source": "A1:E7", "destination": "H3", "name": "  Sales "})"));
  EXPECT_EQ(pivot_of(engine).name, "Sales");
  ok(run(engine, "insert.pivotTable", R"({"source": "A1:E7", "destination": "H150", "name": "PivotTable1"})"));
  EXPECT_EQ(outcome(run(engine, "insert.pivotTable", R"({"source": "A1:E7", "destination": "H30", "name": "SALES"})")),
            "A PivotTable with that name already exists.");
  // Typed in lower case, this name still uses up number 2: with PivotTable1 and pivottable2 both
  // present, the next automatic name is PivotTable3.
  ok(run(engine, "insert.pivotTable", R"({"source": "A1:E7", "destination": "H30", "name": "pivottable2"})"));
  const Json third = ok(run(engine, "insert.pivotTable", R"({"source": "A1:E7", "destination": "H60"})"));
  EXPECT_EQ(third["name"], "PivotTable3");
  // ids 3 and 9 present: the next is 10 whatever the object ids say.
  run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
    tx.pivot_reports_written = true;  // the reports' records are rewritten, as a pivot command does
    auto& pivots = model::sheet_mut(tx.workbook, 0)->pivots;
    // Four tables exist by now; the first two get ids 3 and 9 and the other two are dropped. The
    // next id is then the highest plus one, 9 + 1 = 10, not the count plus one (3) nor the lowest
    // free number (1).
    pivots[0].id = 3;
    pivots[1].id = 9;
    pivots.resize(2);
    return Json(nullptr);
  });
  EXPECT_EQ(ok(run(engine, "insert.pivotTable", R"({"source": "A1:E7", "destination": "H90"})"))["id"], 10);
}

TEST(PivotCreate, DefaultSources) {
  // Whole columns are cut to the used range; an empty lone cell is no source.
  Engine engine = engine_with_sales();
  engine.active_book()->selection = {range("A:E")};
  engine.active_book()->active_cell = cell("A1");
  EXPECT_EQ(ok(run(engine, "insert.pivotTable", R"({"destination": "H120"})"))["source"], "Sheet1!$A$1:$E$7");
  // Z100 is clear of both the data in A1:E7 and the table at H120, so there is nothing around it
  // to grow a source from, and the command asks for one instead of building an empty table.
  engine.active_book()->active_cell = cell("Z100");
  engine.active_book()->selection = {range("Z100")};
  EXPECT_EQ(outcome(run(engine, "insert.pivotTable")),
            "The reference isn't valid. Select a cell in a range with labeled columns, or pass `source`.");
}

// Protecting the structure guards the list of sheets, so the same command is refused with `new`
// and goes through with a cell on a sheet that is already there.
TEST(PivotCreate, ProtectedStructureRefusesOnlyANewSheet) {
  Engine engine = engine_with_sales();
  run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
    tx.workbook.protected_structure = true;
    return Json(nullptr);
  });
  EXPECT_EQ(outcome(run(engine, "insert.pivotTable", R"({"source": "A1:E7", "destination": "new"})")),
            "The workbook is protected and cannot be changed.");
  EXPECT_TRUE(run(engine, "insert.pivotTable", R"({"source": "A1:E7", "destination": "H3"})").ok());
}

TEST(PivotCreate, NewSheetKeepsScopedNamesOnTheirSheets) {
  Engine engine = engine_with_sales();
  ok(run(engine, "home.insertSheet"));  // Sheet2 after Sheet1, now active
  run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
    // A name's scope is a sheet index, not a sheet name: 1 stands for Sheet2 here. Whatever
    // inserts a sheet must shift the scopes at and after that index, or the name would pass to
    // another sheet.
    tx.workbook.names.push_back(model::DefinedName{"here", std::size_t{1}, "Sheet2!$A$1", "", false});
    return Json(nullptr);
  });
  // The new sheet goes in before the active Sheet2 and takes index 1. Sheet2 moves to 2, and the
  // scope must follow it from 1 to 2.
  ok(run(engine, "insert.pivotTable", R"({"source": "Sheet1!A1:E7"})"));
  const model::Workbook& wb = model_of(engine);
  ASSERT_EQ(wb.sheets.size(), 3u);
  EXPECT_EQ(wb.sheets[1]->name, "Sheet3");
  EXPECT_EQ(wb.names->back().scope, std::size_t{2});
}

TEST(PivotFields, PlacementCaptionsAndLimits) {
  Engine engine = engine_with_sales();
  // Region is asked for on both axes and Sales three times, to show that a field stands on one
  // axis at a time while it may be repeated among the values.
  ok(run(engine, "insert.pivotTable",
         R"({"source": "A1:E7", "destination": "H3", "rows": ["Region"], "columns": ["Region"],
             "values": ["Sales", "Sales", {"field": "Note"}, {"field": "Sales", "name": "sum of sales"}]})"));
  const model::PivotTable& t = pivot_of(engine);
  // The columns are placed after the rows, and placing Region there takes it off the rows.
  EXPECT_TRUE(t.rows.empty());
  ASSERT_EQ(t.columns.size(), 1u);
  std::vector<std::string> captions;
  for (const auto& v : t.values) captions.push_back(v.name);
  // A caption already in use gets the first free number, compared without case: the second Sales
  // becomes 2 and the named one 3, keeping its own lower-case spelling. Note holds text, so it is
  // counted and not summed.
  EXPECT_EQ(captions, (std::vector<std::string>{"Sum of Sales", "Sum of Sales2", "Count of Note", "sum of sales3"}));
  // A caption equal to a source field's name, here Region in another case, is refused and not
  // numbered.
  EXPECT_EQ(outcome(run(engine, "pivot.addField", R"({"field": "Sales", "area": "values", "name": "region"})")),
            "PivotTable field name already exists.");
  // An empty function name is an error; it doesn't fall back to the default function as a missing
  // one does.
  EXPECT_EQ(outcome(run(engine, "pivot.addField", R"({"field": "Sales", "area": "values", "func": ""})")),
            EngineError::invalid("pivot.addField", "unknown function ``").text());
  EXPECT_EQ(ok(run(engine, "pivot.addField", R"({"field": "product", "area": "ROWS"})"))["field"], "Product");
}

// Works on a bare table and a hand-made cache, with no workbook, so it sees what the field
// operations do to the record alone. The three lists of the cache must stay equally long, one
// entry per field.
TEST(PivotFields, AxisLimitAndMarkerPosition) {
  model::PivotTable t = model::default_pivot_table();
  pivot::PivotCache cache;
  for (int i = 0; i < 34; ++i) {
    cache.field_names.push_back("F" + std::to_string(i));
    cache.is_numeric.push_back(false);
    cache.is_date.push_back(false);
  }
  for (int i = 0; i < 32; ++i) {
    ASSERT_TRUE(pivot_cmd::add_pivot_field("c", t, cache, "F" + std::to_string(i), "rows", {}, {}, {}).ok());
  }
  // Rows and columns share the limit: 32 fields on the rows leave no room for a first one on the
  // columns.
  EXPECT_EQ(pivot_cmd::add_pivot_field("c", t, cache, "F32", "columns", {}, {}, {}).error().text(),
            "A PivotTable can have at most 32 row and column fields.");
  // F3 is already on the rows, so this is a move: 31 rows and 1 column still make 32, and the
  // limit must not count the field twice.
  EXPECT_TRUE(pivot_cmd::add_pivot_field("c", t, cache, "F3", "columns", {}, {}, {}).ok());

  // Starts from the rows F0, marker, F1, where the marker is the place of the value captions at
  // position 1, applies one change and returns where the marker ends up.
  const auto marker_after = [&](auto change) {
    model::PivotTable m = model::default_pivot_table();
    m.rows = {{"F0"}, {"F1"}};
    m.values_on_rows = true;
    m.values_position = 1;
    change(m);
    return m.values_position;
  };
  // F2 goes in at 0, ahead of the marker, which moves from 1 to 2 and so stays between F0 and F1.
  EXPECT_EQ(marker_after([&](model::PivotTable& m) {
              ASSERT_TRUE(pivot_cmd::add_pivot_field("c", m, cache, "F2", "rows", {}, {}, 0).ok());
            }),
            std::optional<std::uint64_t>{2});
  // Taking away F0 from in front of the marker moves it from 1 to 0.
  EXPECT_EQ(marker_after([&](model::PivotTable& m) { ASSERT_TRUE(pivot_cmd::remove_pivot_field("c", m, "F0", "rows").ok()); }),
            std::optional<std::uint64_t>{0});
  // Without F1 the marker is last, and last is stored as no position at all, not as 1.
  EXPECT_EQ(marker_after([&](model::PivotTable& m) { ASSERT_TRUE(pivot_cmd::remove_pivot_field("c", m, "F1", "rows").ok()); }),
            std::nullopt);
}

TEST(PivotFields, RemoveAndMove) {
  Engine engine = engine_with_pivot();
  ok(run(engine, "pivot.addField", R"({"pivot": "P", "field": "Region", "area": "values"})"));
  // With no area given, the field is taken out of all the areas it is in: Region leaves both the
  // rows and the values, and Sum of Sales remains. A second removal then finds nothing and is an
  // error.
  ok(run(engine, "pivot.removeField", R"({"pivot": "P", "field": "Region"})"));
  EXPECT_TRUE(pivot_of(engine).rows.empty());
  EXPECT_EQ(pivot_of(engine).values.size(), 1u);
  EXPECT_EQ(outcome(run(engine, "pivot.removeField", R"({"pivot": "P", "field": "Region"})")),
            EngineError::invalid("pivot.removeField", "`Region` isn't in the PivotTable").text());
  ok(run(engine, "pivot.addField", R"({"pivot": "P", "field": "Region", "area": "rows"})"));
  ok(run(engine, "pivot.addField", R"({"pivot": "P", "field": "Product", "area": "rows"})"));
  // The value captions are moved like a field, under a name of their own, though they are no
  // column of the source. They can stand on rows or columns; the move to the filters below is
  // refused.
  const Json moved = ok(run(engine, "pivot.moveField",
                            "{\"pivot\": \"P\", \"field\": \"\xCE\xA3 Values\", \"from\": \"columns\", \"to\": \"rows\", \"position\": 0}"));
  EXPECT_EQ(moved["to"], "rows");
  EXPECT_TRUE(pivot_of(engine).values_on_rows);
  EXPECT_EQ(pivot_of(engine).values_position, std::optional<std::uint64_t>{0});
  EXPECT_EQ(outcome(run(engine, "pivot.moveField", R"({"pivot": "P", "field": "values", "from": "rows", "to": "filters"})")),
            "The field you are moving cannot be placed in that PivotTable area.");
  // `to` alone is not enough: a field may be in several areas, so the move must be told which one
  // it leaves.
  EXPECT_EQ(outcome(run(engine, "pivot.moveField", R"({"pivot": "P", "field": "Region", "to": "rows"})")),
            EngineError::invalid("pivot.moveField", "missing `area` (rows|columns|values|filters)").text());
  // The sort order is set before the move to show that a field takes its settings along and is not
  // placed afresh with the defaults.
  ok(run(engine, "pivot.sort", R"({"pivot": "P", "field": "Region", "order": "Z-A"})"));
  ok(run(engine, "pivot.moveField", R"({"pivot": "P", "field": "Region", "from": "rows", "to": "columns"})"));
  ASSERT_EQ(pivot_of(engine).columns.size(), 1u);
  EXPECT_EQ(pivot_of(engine).columns[0].sort, model::PivotSort::Desc);
  // A move within one area, to the place the field already has, is accepted.
  ok(run(engine, "pivot.moveField", R"({"pivot": "P", "field": "Product", "from": "rows", "to": "rows", "position": 0})"));
}

TEST(PivotFields, ValueSettings) {
  Engine engine = engine_with_pivot();
  ok(run(engine, "pivot.addField", R"({"pivot": "P", "field": "Sales", "area": "values", "name": "Revenue"})"));
  ok(run(engine, "pivot.addField", R"({"pivot": "P", "field": "Sales", "area": "values", "func": "average"})"));
  // Sum of Sales, Revenue, Average of Sales
  EXPECT_EQ(outcome(run(engine, "pivot.valueSettings", R"({"pivot": "P", "func": "max"})")),
            EngineError::invalid("pivot.valueSettings", "pass `field` or `index`").text());
  // The automatic caption follows the function from Sum to Average, but the third value is already
  // called Average of Sales, so this one gets a 2.
  EXPECT_EQ(ok(run(engine, "pivot.valueSettings", R"({"pivot": "P", "index": 0, "func": "average"})"))["name"],
            "Average of Sales2");
  // `field` also finds a value by its caption. Revenue was chosen by the user, so it stays when
  // the function changes.
  EXPECT_EQ(ok(run(engine, "pivot.valueSettings", R"({"pivot": "P", "field": "Revenue", "func": "min"})"))["name"],
            "Revenue");
  EXPECT_EQ(outcome(run(engine, "pivot.valueSettings", R"({"pivot": "P", "index": 1, "name": "   "})")),
            "The name isn't valid.");
  EXPECT_EQ(outcome(run(engine, "pivot.valueSettings", R"({"pivot": "P", "index": 1, "name": "Region"})")),
            "PivotTable field name already exists.");
  // A code of 256 characters is refused with the same message as one of the wrong type.
  EXPECT_EQ(outcome(run(engine, "pivot.valueSettings",
                        "{\"pivot\": \"P\", \"index\": 1, \"numberFormat\": \"" + std::string(256, '0') + "\"}")),
            EngineError::invalid("pivot.valueSettings", "`numberFormat` is a format code or null").text());
  EXPECT_EQ(outcome(run(engine, "pivot.valueSettings", R"({"pivot": "P", "index": 1, "numberFormat": 5})")),
            EngineError::invalid("pivot.valueSettings", "`numberFormat` is a format code or null").text());
  // Only automatic captions follow the function: any case alone, or a number after the exact text.
  for (const auto& [caption, renamed] : std::vector<std::pair<std::string, bool>>{
           {"sum of sales", true}, {"Sum of Sales7", true}, {"sum of sales2", false}, {"Revenue", false}}) {
    // A fresh table per caption leaves a single value field, so no other caption can force a
    // number onto the result. "sum of sales2" counts as the user's own, having both another case
    // and a number.
    Engine e = engine_with_pivot();
    ok(run(e, "pivot.valueSettings", Json({{"pivot", "P"}, {"index", 0}, {"name", caption}}).dump()));
    const Json r = ok(run(e, "pivot.valueSettings", R"({"pivot": "P", "index": 0, "func": "average"})"));
    EXPECT_EQ(r["name"], renamed ? "Average of Sales" : caption) << caption;
  }
  ok(run(engine, "pivot.valueSettings", R"({"pivot": "P", "index": 1, "numberFormat": "#,##0", "showAs": "RANK"})"));
  EXPECT_EQ(pivot_of(engine).values[1].number_format, std::optional<std::string>{"#,##0"});
  EXPECT_EQ(pivot_of(engine).values[1].show_as, model::ShowAs::Rank);
  // An empty code clears the format and is not stored as an empty string.
  ok(run(engine, "pivot.valueSettings", R"({"pivot": "P", "index": 1, "numberFormat": ""})"));
  EXPECT_FALSE(pivot_of(engine).values[1].number_format);
}

TEST(PivotFields, FilterSortGroupCollapse) {
  Engine engine = engine_with_pivot();
  // The table named here doesn't exist, yet the message is about the items: the empty selection is
  // checked before the table is looked up.
  EXPECT_EQ(outcome(run(engine, "pivot.filter", R"({"pivot": "nothing", "field": "Region", "selected": []})")),
            "You must select at least one item.");
  // Product is in no area of the table, and the filter is still recorded under the source's
  // spelling. Items are kept as text: null becomes `(blank)` and the number 5 becomes "5", though
  // no product is called that.
  ok(run(engine, "pivot.filter", R"({"pivot": "P", "field": "product", "selected": [null, 5]})"));
  ASSERT_EQ(pivot_of(engine).filters.size(), 1u);
  EXPECT_EQ(pivot_of(engine).filters[0].source_col, "Product");
  EXPECT_EQ(*pivot_of(engine).filters[0].selected, (std::vector<std::string>{"(blank)", "5"}));
  EXPECT_EQ(outcome(run(engine, "pivot.sort", R"({"pivot": "P", "field": "Region", "order": "up"})")),
            EngineError::invalid("pivot.sort", "unknown order `up` (asc|desc|none)").text());
  // Region holds text, which can't be grouped by date. Asking for `none` further down is accepted
  // on the same field, as there is nothing to group.
  EXPECT_EQ(outcome(run(engine, "pivot.group", R"({"pivot": "P", "field": "Region"})")), "Cannot group that selection.");
  EXPECT_EQ(outcome(run(engine, "pivot.group", R"({"pivot": "P", "field": "Dte"})")),
            EngineError::invalid("pivot.group", "no field `Dte` in the source data").text());
  ok(run(engine, "pivot.group", R"({"pivot": "P", "field": "Region", "by": "none"})"));
  ok(run(engine, "pivot.addField", R"({"pivot": "P", "field": "Date", "area": "rows"})"));
  ok(run(engine, "pivot.group", R"({"pivot": "P", "field": "Date"})"));
  // Without `by`, dates are grouped by months. Region is row field 0, so Date is at index 1.
  EXPECT_EQ(pivot_of(engine).rows[1].date_group, model::DateGroup::Months);
  // "east" repeats "East" in another case and 1 is no region, so one item is left.
  const Json c = ok(run(engine, "pivot.collapse", R"({"pivot": "P", "field": "Region", "items": ["East", "east", 1]})"));
  EXPECT_EQ(c["collapsed"], Json::array({"East"}));
  // Without `items` the whole field is collapsed: East, North and West, whatever the Product
  // filter set above lets through.
  EXPECT_EQ(ok(run(engine, "pivot.collapse", R"({"pivot": "P", "field": "Region"})"))["collapsed"].size(), 3u);
  EXPECT_TRUE(ok(run(engine, "pivot.collapse", R"({"pivot": "P", "field": "Region", "collapse": false})"))["collapsed"].empty());
}

TEST(PivotFrame, RangeInEveryResultAndDataInTheWay) {
  Engine engine = engine_with_pivot();
  // A copy and not a reference, because it is compared after further commands have changed the
  // workbook.
  const model::PivotTable before = pivot_of(engine);
  EXPECT_EQ(ok(run(engine, "pivot.sort", R"({"pivot": "P", "field": "Region"})")).contains("range"), true);
  // The table covers H3:I7. With Product on the columns it needs column J as well, where this text
  // now stands.
  ok(type_cells(engine, {{"J3", "in the way"}}));
  const auto r = run(engine, "pivot.addField", R"({"pivot": "P", "field": "Product", "area": "columns"})");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().text().find("There's already data in Sheet1!"), std::string::npos) << r.error().text();
  // The refusal must leave the record as it was too, or the table would describe a layout that is
  // not on the sheet.
  EXPECT_EQ(pivot_of(engine).columns, before.columns);
  ok(run(engine, "pivot.addField", R"({"pivot": "P", "field": "Product", "area": "columns", "replace": true})"));
  // One undo takes back both the new column field and the text that `replace` wrote over.
  ok(run(engine, "edit.undo"));
  EXPECT_TRUE(pivot_of(engine).columns.empty());
  EXPECT_EQ(value_of(engine, "J3").as_text(), "in the way");
}

TEST(PivotDescribe, ListAndFields) {
  Engine engine = engine_with_sales();
  EXPECT_EQ(ok(run(engine, "pivot.list")), Json::array());
  ok(run(engine, "insert.pivotTable", R"({"source": "A1:E7", "destination": "H3", "rows": ["Region"], "values": ["Sales"],
             "filters": ["Product"]})"));
  const Json list = ok(run(engine, "pivot.list"));
  ASSERT_EQ(list.size(), 1u);
  // The number of keys is fixed here, so a key added to or dropped from the description has to be
  // counted in this test.
  EXPECT_EQ(list[0].size(), 19u);
  EXPECT_EQ(list[0]["subtotals"], "top");
  EXPECT_EQ(list[0]["filters"][0]["report"], true);
  // A value without a format still has the key, holding null; the list is const, so reading a key
  // that isn't there would not be allowed.
  EXPECT_EQ(list[0]["values"][0]["numberFormat"], nullptr);
  const Json fields = ok(run(engine, "pivot.fieldList"));
  // Rows 2 to 7 make six records; the header row is not one.
  EXPECT_EQ(fields["records"], 6);
  ASSERT_EQ(fields["fields"].size(), 5u);
  EXPECT_EQ(fields["fields"][0]["areas"], Json::array({"rows"}));
  EXPECT_EQ(fields["fields"][1]["areas"], Json::array({"filters"}));
  EXPECT_EQ(fields["fields"][2]["numeric"], true);
  // Note has six different values and five are given, so the samples are capped; Region has three
  // different values in its six records and gives three, so repeats are left out.
  EXPECT_EQ(fields["fields"][4]["samples"].size(), 5u);
  EXPECT_EQ(fields["fields"][0]["samples"].size(), 3u);
}

TEST(PivotDescribe, NeverWrittenAndLostSource) {
  Engine engine = engine_with_pivot();
  run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
    auto& p = model::sheet_mut(tx.workbook, 0)->pivots[0];
    // Leaves a table with no written range and a source name that leads nowhere, while the cells
    // it wrote earlier stay on the sheet.
    p.last_range.reset();
    p.source = "GoneTable";
    return Json(nullptr);
  });
  // Describing the table still succeeds, so that it can be looked at and repaired: the trouble is
  // reported under `error`, `records` is left out, and the field list is empty.
  const Json fields = ok(run(engine, "pivot.fields", R"({"pivot": "P"})"));
  EXPECT_EQ(fields["range"], nullptr);
  EXPECT_TRUE(fields.contains("error"));
  EXPECT_FALSE(fields.contains("records"));
  EXPECT_TRUE(fields["fields"].empty());
  // A framed command fails on the lost source; a new source mends it.
  EXPECT_FALSE(run(engine, "pivot.sort", R"({"pivot": "P", "field": "Region"})").ok());
  // The new source has just Region and Product, so the Sales value can't be kept and is reported
  // as dropped. `replace` lets the table write over the cells still standing from before its range
  // was cleared.
  const Json changed = ok(run(engine, "pivot.changeSource", R"({"pivot": "P", "source": "A1:B7", "replace": true})"));
  EXPECT_EQ(changed["source"], "Sheet1!$A$1:$B$7");
  EXPECT_EQ(changed["dropped"], Json::array({"Sales"}));
  EXPECT_EQ(outcome(run(engine, "pivot.changeSource", R"({"pivot": "P"})")),
            EngineError::invalid("pivot.changeSource", "missing `source`").text());
}

}  // namespace quorvel::engine::pivot_commands_test
