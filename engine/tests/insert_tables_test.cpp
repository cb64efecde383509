// Creating tables and changing their options, style, name and totals through the dispatcher.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/file/save.hpp"
#include "engine/cmd/insert/handlers.hpp"
#include "edit_more_support.hpp"
#include "sheet_support.hpp"
#include "model/pivot.hpp"
#include "xlsx/reader.hpp"

namespace quorvel::engine::insert_tables_test {

using namespace quorvel::engine::testing;

// Drives the table commands through the dispatcher and compares the model, formulas and error
// texts they leave. Most tests start from a small sales table or from typed cells, run commands by
// id with JSON parameters, and read back through helpers such as table_of and formula_at. States
// the commands refuse to create, such as a table named T1, are written into the model directly.
// Refusals are compared by their full text, and several tests also hold the model from before the
// command to show that nothing changed. The last tests carry workbooks through an xlsx save and
// read.
const model::Table& table_of(const Engine& engine, std::size_t index = 0, std::size_t sheet = 0) {
  return model_of(engine).sheets[sheet]->tables.at(index);
}

// Reads the names kept on the table, which creation must keep equal to the text in the header
// cells.
std::vector<std::string> column_names(const model::Table& table) {
  std::vector<std::string> names;
  for (const model::TableColumn& c : table.columns) names.push_back(c.name);
  return names;
}

// Sets both the selection and the active cell, because commands differ in which they use: a table
// is found from the active cell, while a new one takes the selection or the region around the
// active cell.
void select(Engine& engine, std::string_view a1, std::string_view active) {
  engine.active_book()->selection = {range(a1)};
  engine.active_book()->active_cell = cell(active);
}

// Without a scope the name belongs to the whole workbook; with one, to the sheet of that index. A
// failed ASSERT leaves this helper only, not the calling test, so the caller would go on without
// the name.
void add_defined_name(Engine& engine, std::string name, std::optional<std::size_t> scope = std::nullopt) {
  ASSERT_TRUE(run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
                tx.workbook.names.push_back(model::DefinedName{name, scope, "Sheet1!$A$1", "", false});
                return Json(nullptr);
              }).ok());
}

// Region, Amount and Qty over A1:C5, made Table1.
Engine engine_with_table() {
  Engine engine = engine_with_blank_book();
  // Rows 3 and 4 stay empty inside the table. The sums that later tests rely on are Amount 10 + 20
  // = 30 and Qty 1 + 2 = 3. EXPECT is used because ASSERT cannot stand in a function that returns
  // a value.
  EXPECT_TRUE(type_cells(engine, {{"A1", "Region"}, {"B1", "Amount"}, {"C1", "Qty"}, {"A2", "North"}, {"B2", "10"},
                                  {"C2", "1"}, {"A5", "South"}, {"B5", "20"}, {"C5", "2"}})
                  .ok());
  // The first row is all text above data, so it is taken as the header and the range does not
  // grow.
  EXPECT_EQ(outcome(run(engine, "insert.table", R"({"range": "A1:C5"})")), R"({"range":"A1:C5","table":"Table1"})");
  return engine;
}

// Pins the order of the catalogue rows and their flags. Adding, removing or moving a command means
// changing the list here too.
TEST(InsertTables, CatalogueRowsFollowTheSheetModuleInOrder) {
  const std::vector<std::string> expected = {
      "insert.table",     "home.formatAsTable", "table.totalRow", "table.bandedRows", "table.bandedColumns",
      "table.headerRow",  "table.firstColumn",  "table.lastColumn", "table.style",    "table.rename",
      "table.convertToRange", "table.totalFunction", "insert.chart", "insert.recommendedCharts",
      "insert.chartRecommendations", "chart.set", "chart.switchRowColumn", "chart.delete", "insert.sparkline",
      "insert.picture", "insert.shape", "insert.icons", "insert.textBox", "shape.setText", "object.delete",
      "object.move", "object.setAnchorMode", "insert.link", "link.open", "review.newNote", "review.newComment",
      "review.replyComment", "review.resolveComment", "review.deleteComment", "review.showNote", "insert.symbol",
      "home.conditionalFormat", "home.clearRules", "home.manageRules"};
  const std::vector<std::string_view> with_shortcut = {"insert.table", "insert.link", "review.newNote",
                                                        "review.newComment"};
  std::vector<std::string> ids;
  for (const CommandSpec& row : insert_commands()) {
    ids.emplace_back(row.id);
    // The chart recommendations are the single row that reads without changing state, so it is
    // neither state-changing nor undoable.
    const bool query = row.id == "insert.chartRecommendations";
    EXPECT_EQ(row.changes_state, !query) << row.id;
    EXPECT_EQ(row.undoable, !query) << row.id;
    EXPECT_EQ(row.shortcut.has_value(), std::find(with_shortcut.begin(), with_shortcut.end(), row.id) !=
                                            with_shortcut.end())
        << row.id;
  }
  EXPECT_EQ(ids, expected);
  const CommandRegistry& registry = command_registry();
  const std::string last_sheet_row(sheet_commands().back().id);
  // Stopping one short keeps registry[i + 1] in range, and writing the bound as i + 1 avoids
  // wrapping below zero for an empty registry.
  for (std::size_t i = 0; i + 1 < registry.size(); ++i) {
    if (registry[i].id == last_sheet_row) EXPECT_EQ(registry[i + 1].id, "insert.table");
  }
  // An engine without a workbook refuses the command even though its parameters are well formed.
  Engine closed;
  EXPECT_EQ(outcome(run(closed, "table.rename", R"({"name": "X"})")),
            "command `table.rename` is not available right now: no workbook open");
}

// A table name must not read as a cell address, since formulas could not tell the two apart.
TEST(InsertTables, TableNameRule) {
  struct Case {
    const char* name;
    bool valid;
  };
  // The sheet ends at XFD1048576, so that name is refused in lower case too, while XFE1 and
  // A1048577 lie outside and pass. A01 is refused although its row has a leading zero; A0 passes
  // because no row 0 exists. A backslash is accepted as the first character but not later.
  const std::vector<Case> cases = {
      {"Table1", true},  {"ABCD1", true},     {"XFE1", true},   {"A0", true},        {"R1C1", true},
      {"_2024.Q1", true}, {"\\Data", true},   {"Ärger", true},  {"My Table", false}, {"C3", false},
      {"A01", false},    {"xfd1048576", false}, {"$A$1", false}, {"A1048577", true}, {"", false},
      {"1abc", false},   {"a\\b", false},     {"a-b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(insert::validate_table_name(c.name), c.valid) << c.name;
  // 255 characters is the longest name accepted; the next line shows 256 failing.
  EXPECT_TRUE(insert::validate_table_name(std::string(255, 'a')));
  EXPECT_FALSE(insert::validate_table_name(std::string(256, 'a')));
}

// Creation decides whether the first row is a header, opens a row if it is not, and settles unique
// column names. The chosen names are then written back to the header cells as text.
TEST(InsertTables, CreationSettlesHeaderAndNames) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> cells;
    const char* params;
    const char* result;
    std::vector<std::string> columns;
  };
  // A number among the headings (Region, 2, Q2) makes the row data, so a header row is opened and
  // A1:C5 grows to A1:C6. A single row of text is data as well and becomes A1:C2. Repeats get the
  // first free number, ignoring case: Sales, sales, Sales gives Sales, sales2, Sales3; A, A2, A
  // gives A3 for the last because A2 is taken. A style that is not a string falls back to the
  // default.
  const std::vector<Case> cases = {
      {{{"A1", "Region"}, {"B1", "Q1"}, {"C1", "Q2"}, {"A5", "x"}},
       R"({"range": "A1:C5"})", R"({"range":"A1:C5","table":"Table1"})", {"Region", "Q1", "Q2"}},
      {{{"A1", "Region"}, {"B1", "2"}, {"C1", "Q2"}, {"A5", "x"}},
       R"({"range": "A1:C5"})", R"({"range":"A1:C6","table":"Table1"})", {"Column1", "Column2", "Column3"}},
      {{{"A1", "2024"}}, R"({"range": "A1:B3", "header": true, "name": "Sales"})",
       R"({"range":"A1:B3","table":"Sales"})", {"2024", "Column2"}},
      {{{"A1", "Sales"}, {"B1", "sales"}, {"C1", "Sales"}}, R"({"range": "A1:C2"})",
       R"({"range":"A1:C2","table":"Table1"})", {"Sales", "sales2", "Sales3"}},
      {{{"A1", "A"}, {"B1", "A2"}, {"C1", "A"}}, R"({"range": "A1:C2"})", R"({"range":"A1:C2","table":"Table1"})",
       {"A", "A2", "A3"}},
      {{{"A1", "a"}, {"B1", "b"}, {"C1", "c"}}, R"({"range": "A1:C1"})", R"({"range":"A1:C2","table":"Table1"})",
       {"Column1", "Column2", "Column3"}},
      {{{"A1", "#N/A"}, {"B1", "TRUE"}}, R"({"range": "A1:C2", "header": true})",
       R"({"range":"A1:C2","table":"Table1"})", {"#N/A", "TRUE", "Column3"}},
      {{{"A1", "h"}, {"A2", "1"}}, R"({"range": "A1:A2", "name": "\\Data", "style": 7})",
       R"({"range":"A1:A2","table":"\\Data"})", {"h"}},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, c.cells).ok());
    EXPECT_EQ(outcome(run(engine, "insert.table", c.params)), c.result) << c.params;
    const model::Table& t = table_of(engine);
    EXPECT_EQ(column_names(t), c.columns) << c.params;
    EXPECT_EQ(t.style, "TableStyleMedium2");
    // These are the options of a new table: header, row bands and filter button on, total row and
    // column bands off.
    EXPECT_TRUE(t.header_row && t.banded_rows && t.filter_button && !t.totals_row && !t.banded_cols);
    for (std::size_t k = 0; k < c.columns.size(); ++k) {
      const core::Value v = model::value_at(*model_of(engine).sheets[0], t.range.start.row,
                                            t.range.start.col + static_cast<std::uint32_t>(k));
      // Must stop here on failure, as as_text below needs a text value. It also shows that a
      // numeric heading such as 2024 was turned into text.
      ASSERT_TRUE(v.is_text()) << c.params;
      EXPECT_EQ(v.as_text(), c.columns[k]) << c.params;
    }
  }
}

// Opening a header row moves cells down only within the table's columns, and formulas elsewhere
// follow the cells they referred to.
TEST(InsertTables, InsertedHeaderShiftsCellsAndWhatFollowsThem) {
  Engine engine = engine_with_blank_book();
  // A1 holds a number, so no header is found and A1:B2 grows to A1:B3, moving 1 to A2 and 3 to A3.
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"B1", "2"}, {"A2", "3"}, {"D1", "keep"}, {"E1", "=A2"}}).ok());
  EXPECT_EQ(outcome(run(engine, "insert.table", R"({"range": "A1:B2", "style": "TableStyleLight9"})")),
            R"({"range":"A1:B3","table":"Table1"})");
  EXPECT_EQ(formula_at(engine, "A2"), "1");
  EXPECT_EQ(formula_at(engine, "A3"), "3");
  EXPECT_EQ(formula_at(engine, "D1"), "keep");  // outside the region's columns
  EXPECT_EQ(formula_at(engine, "E1"), "=A3");   // references follow the moved cells
  EXPECT_EQ(table_of(engine).style, "TableStyleLight9");
}

// When a request has several faults, the first check to fail decides the message. A refused insert
// must leave the model equal to the one before.
TEST(InsertTables, RefusalsComeInOrderAndChangeNothing) {
  struct Case {
    const char* params;
    const char* error;
  };
  // C5:D6 both overlaps Table1 and has a bad name, and the overlap is reported. A1:JIM7072 has
  // 7,007 x 7,072 = 49,553,504 cells, under the size limit, so it fails on the overlap. E1:JLC7072
  // has 7,071 x 7,072 = 50,006,112 and is too large. Names are compared ignoring case, so "table1"
  // meets Table1.
  const std::vector<Case> cases = {
      {R"({"range": "C5:D6", "name": "My Table"})", "A table can't overlap another table."},
      {R"({"range": "F1:G3", "name": "C3"})", "The name that you entered is not valid."},
      {R"({"range": "F1:G3", "name": "table1"})", "The name entered already exists. Enter a unique name."},
      {R"({"range": "F1:G3", "name": "Named"})", "The name entered already exists. Enter a unique name."},
      {R"({"range": "A1:JIM7072"})", "A table can't overlap another table."},
      {R"({"range": "E1:JLC7072"})", "invalid parameters for `insert.table`: range too large"},
      {R"({"range": "H1:H3", "header": false})",
       "To prevent possible loss of data, cells can't be pushed off the end of the worksheet."},
      {R"({"range": "nonsense"})", "invalid parameters for `range`: not a range: `nonsense`"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_table();
    add_defined_name(engine, "Named");
    // A value on the very last row of column H leaves no place for the cells to move down when a
    // header row is opened at H1.
    ASSERT_TRUE(type_cells(engine, {{"H1048576", "5"}}).ok());
    const SharedWorkbook before = engine.active_book()->model;
    EXPECT_EQ(outcome(run(engine, "insert.table", c.params)), c.error) << c.params;
    EXPECT_EQ(engine.active_book()->model, before) << c.params;
  }
  // A defined name equal to the default name refuses the command without a name.
  Engine engine = engine_with_blank_book();
  add_defined_name(engine, "Table1");
  // The default name is not moved on to Table2 when a defined name holds Table1; the command is
  // refused instead.
  EXPECT_EQ(outcome(run(engine, "home.formatAsTable", R"({"range": "A1:B2"})")),
            "The name entered already exists. Enter a unique name.");
  // A region without header above a table in its columns would shift the table.
  EXPECT_EQ(outcome(run(engine, "insert.table", R"({"range": "B10:C12", "header": true, "name": "Low"})")),
            R"({"range":"B10:C12","table":"Low"})");
  // Opening a row in columns A and B would move column B of the table at B10:C12 but not its
  // column C, so it is refused.
  EXPECT_EQ(outcome(run(engine, "insert.table", R"({"range": "A1:B2", "header": false, "name": "High"})")),
            "This operation isn't allowed: it would shift cells in a table on your worksheet.");
  // Columns D and E hold no table below, so the same request goes through and grows by the header
  // row.
  EXPECT_EQ(outcome(run(engine, "insert.table", R"({"range": "D1:E2", "header": false, "name": "Side"})")),
            R"({"range":"D1:E3","table":"Side"})");
  // 5,000 x 10,000 cells pass the size step.
  EXPECT_EQ(outcome(run(engine, "home.formatAsTable", R"({"range": "A20:NTP5019", "header": true, "name": "Big"})")),
            R"({"range":"A20:NTP5019","table":"Big"})");
}

// The table's region comes from the range parameter if given, else from the selection; a single
// selected cell widens to the filled block around it.
TEST(InsertTables, RegionComesFromTheSelection) {
  struct Case {
    const char* selection;
    const char* active;
    const char* params;
    const char* range;
  };
  // C4 is empty but lies inside the block B2:D5, which is what it widens to. Of two listed ranges
  // the first is used. A null range differs from a missing one: F9 is taken as it stands, and with
  // no header there it becomes F9:F10.
  const std::vector<Case> cases = {
      {"B2:D9", "B2", "{}", "B2:D9"},
      {"C4", "C4", "{}", "B2:D5"},  // one cell: the current region around the active cell
      {"F9", "F9", R"({"range": "B2:C3,D1:D5"})", "B2:C3"},
      {"F9", "F9", R"({"range": null})", "F9:F10"},  // the selection without widening
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, {{"B2", "a"}, {"C2", "b"}, {"D2", "c"}, {"D3", "1"}, {"D4", "1"}, {"D5", "1"}}).ok());
    select(engine, c.selection, c.active);
    ASSERT_TRUE(run(engine, "insert.table", c.params).ok()) << c.params;
    EXPECT_EQ(a1(table_of(engine).range).substr(0, std::string(c.range).size()), c.range) << c.params;
  }
}

TEST(InsertTables, DefaultNameIsTheFirstFree) {
  Engine engine = engine_with_blank_book();
  EXPECT_EQ(insert::default_table_name(model_of(engine)), "Table1");
  // Taking Table2 first leaves a hole, so Table1 is still the first free name.
  ASSERT_TRUE(run(engine, "insert.table", R"({"range": "A1:A2", "name": "Table2"})").ok());
  EXPECT_EQ(insert::default_table_name(model_of(engine)), "Table1");
  ASSERT_TRUE(run(engine, "insert.table", R"({"range": "C1:C2"})").ok());
  // The insert without a name filled the hole with Table1; with Table2 taken as well, 3 is next.
  EXPECT_EQ(insert::default_table_name(model_of(engine)), "Table3");
  // A name of another case takes its number; one with a leading zero or past the count takes none.
  ASSERT_TRUE(run(engine, "insert.table", R"({"range": "E1:E2", "name": "TABLE3"})").ok());
  // "Table04" does not occupy number 4, because the default form has no leading zero.
  ASSERT_TRUE(run(engine, "insert.table", R"({"range": "G1:G2", "name": "Table04"})").ok());
  ASSERT_TRUE(run(engine, "insert.table", R"({"range": "I1:I2", "name": "Table99999999999999999999"})").ok());
  // TABLE3 blocks 3 despite its case, and neither Table04 nor the overlong number blocks 4.
  EXPECT_EQ(insert::default_table_name(model_of(engine)), "Table4");
}

// A table insert recalculates only what its cells and its name reach, so each kind of reader is
// checked against the value a full recalculation gives.
TEST(InsertTables, ReadersOfTheNewTableAreRecalculated) {
  Engine engine = engine_with_blank_book();
  // F1 and F2 name a table that does not exist yet, and F5 a sheet that does not exist yet. They
  // must be found and recalculated once those appear, though none of their cells is edited again.
  ASSERT_TRUE(type_cells(engine, {{"A2", "5"}, {"A3", "7"}, {"F1", "=ROWS(Sales[Column1])"}, {"F2", "=SUM(Sales)"},
                                  {"F3", "=A1"}, {"F4", "=COUNTA(A1:A3)"}, {"F5", "=SUM(Sheet2!B2:B9)"}})
                  .ok());
  // Headers written into empty cells: readers of those cells and formulas naming the table follow.
  ASSERT_TRUE(run(engine, "insert.table", R"({"range": "A1:A3", "header": true, "name": "Sales"})").ok());
  EXPECT_EQ(text_at(engine, "A1"), "Column1");
  // ROWS of the column counts the data rows A2 and A3, without the header.
  EXPECT_EQ(text_at(engine, "F1"), "2");
  // 5 + 7 from the data rows; the header text adds nothing.
  EXPECT_EQ(text_at(engine, "F2"), "12");
  EXPECT_EQ(text_at(engine, "F3"), "Column1");
  // The heading written into the empty A1 raises the count from 2 to 3, so readers of a range
  // around the cell follow as well.
  EXPECT_EQ(text_at(engine, "F4"), "3");
  // A header row opened above data that a formula of another sheet reads: the reference follows.
  ASSERT_TRUE(run(engine, "home.insertSheet", "{}").ok());
  ASSERT_TRUE(type_cells(engine, {{"B2", "4"}, {"B3", "6"}, {"D1", "=SUM(B2:B3)"}}, 1).ok());
  ASSERT_TRUE(type_cells(engine, {{"H1", "=SUM(Sheet2!B2:B3)"}}).ok());
  // header false forces a new row although nothing stands above, so 4 and 6 move from B2:B3 to
  // B3:B4.
  ASSERT_TRUE(run(engine, "insert.table", R"({"sheet": 1, "range": "B2:B3", "header": false})").ok());
  EXPECT_EQ(formula_at(engine, "D1", 1), "=SUM(B3:B4)");
  EXPECT_EQ(formula_at(engine, "H1"), "=SUM(Sheet2!B3:B4)");
  // The moved formula still sums 4 + 6.
  EXPECT_EQ(text_at(engine, "D1", 1), "10");
  // Typed before Sheet2 existed, F5 now reads the same 10 from it.
  EXPECT_EQ(text_at(engine, "F5"), "10");
  // A header row opened where nothing lies below and nothing reads: only its own cells change.
  ASSERT_TRUE(type_cells(engine, {{"J1", "=COUNTA(K1:K9)"}}).ok());
  ASSERT_TRUE(run(engine, "insert.table", R"({"sheet": 1, "range": "K20:K21", "header": false})").ok());
  // K20 was empty, and the opened header row fills it with the default heading.
  EXPECT_EQ(formula_at(engine, "K20", 1), "Column1");
  ASSERT_TRUE(run(engine, "insert.table", R"({"sheet": 0, "range": "K1:K2", "header": false})").ok());
  // The row opened at K1 pushes the whole reference down from K1:K9 to K2:K10.
  EXPECT_EQ(formula_at(engine, "J1"), "=COUNTA(K2:K10)");
  // The heading in K1 now lies outside the reference, and the cells in it are empty, so the count
  // is 0.
  EXPECT_EQ(text_at(engine, "J1"), "0");
}

// The names and ids kept between inserts are those of the model the book has: a table renamed or
// taken away by another command frees its name.
TEST(InsertTables, NamesKeptBetweenInsertsFollowOtherCommands) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "insert.table", R"({"range": "A1:A2"})").ok());
  ASSERT_TRUE(run(engine, "insert.table", R"({"range": "C1:C2"})").ok());
  EXPECT_EQ(table_of(engine, 1).name, "Table2");
  // Ids grow with each insert, so a later table cannot be mistaken for an earlier one.
  EXPECT_GT(table_of(engine, 1).id, table_of(engine, 0).id);
  // Compares two refusals with each other: a name that differs only in case from Table2 fails with
  // the same text as an exact repeat of Table1.
  EXPECT_EQ(outcome(run(engine, "insert.table", R"({"range": "E1:E2", "name": "TABLE2"})")),
            outcome(run(engine, "insert.table", R"({"range": "E1:E2", "name": "Table1"})")));
  ASSERT_TRUE(run(engine, "table.rename", R"({"table": "Table1", "name": "Costs"})").ok());
  // The rename freed Table1, so an insert without a name takes it again although it comes after
  // Table2.
  ASSERT_TRUE(run(engine, "insert.table", R"({"range": "E1:E2"})").ok());
  EXPECT_EQ(table_of(engine, 2).name, "Table1");
  // Refused, as Costs is in use. It is followed by exactly two undos, so it must not leave an undo
  // step of its own.
  EXPECT_FALSE(run(engine, "insert.table", R"({"range": "G1:G2", "name": "costs"})").ok());
  // The first undo removes the third table and the second restores the name Table1, so the kept
  // names must go back with the model.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  ASSERT_TRUE(run(engine, "insert.table", R"({"range": "G1:G2"})").ok());
  // Table1 and Table2 are in use again, so the next free number is 3.
  EXPECT_EQ(table_of(engine, 2).name, "Table3");
  // A set drops repeats, so a size of 3 means the three tables have distinct ids even after the
  // undos.
  std::set<std::uint32_t> ids;
  for (const model::Table& t : model_of(engine).sheets[0]->tables) ids.insert(t.id);
  EXPECT_EQ(ids.size(), 3u);
}

// A table command takes the table by name, or else the one under the active cell. The target is
// settled before other parameters are looked at: table.rename reports the missing table here, not
// its missing name.
TEST(InsertTables, TargetTable) {
  struct Case {
    const char* params;
    const char* active;
    const char* error;
  };
  // A table parameter that is not a string counts as absent, so {"table": 3} falls back to F9,
  // which lies outside the table.
  const std::vector<Case> cases = {
      {R"({"table": "Nope"})", "A1", "invalid parameters for `table`: no table named `Nope`"},
      {"{}", "F9", "command `table` is not available right now: select a cell in a table"},
      {R"({"table": 3})", "F9", "command `table` is not available right now: select a cell in a table"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_table();
    select(engine, c.active, c.active);
    for (const char* id : {"table.bandedRows", "table.style", "table.totalFunction", "table.rename"}) {
      EXPECT_EQ(outcome(run(engine, id, c.params)), c.error) << id << c.params;
    }
  }
}

// With a boolean "on" a switch is set to that value; without one it flips.
TEST(InsertTables, OptionSwitches) {
  struct Case {
    const char* id;
    const char* params;
    int runs;
    // A pointer to member lets each row name the flag it reads, so one loop serves all the
    // switches.
    bool model::Table::*field;
    bool expected;
  };
  // Row bands start on: one flip turns them off and two bring them back, while "on": true given
  // twice leaves them on. table.headerRow is read through filter_button, because header_row does
  // not change.
  const std::vector<Case> cases = {
      {"table.bandedRows", "{}", 1, &model::Table::banded_rows, false},
      {"table.bandedRows", "{}", 2, &model::Table::banded_rows, true},
      {"table.bandedRows", R"({"on": true})", 2, &model::Table::banded_rows, true},
      {"table.bandedRows", R"({"on": "false"})", 1, &model::Table::banded_rows, false},
      {"table.bandedColumns", R"({"on": true})", 1, &model::Table::banded_cols, true},
      {"table.firstColumn", "{}", 1, &model::Table::first_col, true},
      {"table.lastColumn", R"({"on": false})", 1, &model::Table::last_col, false},
      {"table.headerRow", R"({"on": false})", 1, &model::Table::filter_button, false},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_table();
    for (int i = 0; i < c.runs; ++i) EXPECT_EQ(outcome(run(engine, c.id, c.params)), "null") << c.id;
    EXPECT_EQ(table_of(engine).*c.field, c.expected) << c.id << c.params << c.runs;
    // Holds for the headerRow case too: switching it off takes away the filter button, while the
    // table keeps its header row.
    EXPECT_TRUE(table_of(engine).header_row);
  }
  // The same table on another sheet, named.
  Engine engine = engine_with_table();
  ASSERT_TRUE(run(engine, "home.insertSheet").ok());
  // The named table is found on a sheet other than the new one, and its name is matched ignoring
  // case.
  EXPECT_EQ(outcome(run(engine, "table.firstColumn", R"({"table": "TABLE1", "on": true})")), "null");
  EXPECT_TRUE(table_of(engine).first_col);
}

TEST(InsertTables, HeaderRowOffEmptiesTheFilter) {
  Engine engine = engine_with_table();
  ASSERT_TRUE(run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
                // Puts one empty entry in the filter so that there is something for the command to
                // remove.
                model::sheet_mut(tx.workbook, 0)->tables[0].filter.emplace_back();
                return Json(nullptr);
              }).ok());
  EXPECT_EQ(outcome(run(engine, "table.headerRow", R"({"on": false})")), "null");
  EXPECT_TRUE(table_of(engine).filter.empty());
  EXPECT_FALSE(table_of(engine).filter_button);
}

// Follows a total row from switching on, through changes of its functions, to switching off.
// Opening it moves what lay under the table down one row, in the table's columns only.
TEST(InsertTables, TotalRow) {
  Engine engine = engine_with_table();
  // B6 and A7 lie under the table's columns and must move; D6 is in the same row but outside them
  // and must stay.
  ASSERT_TRUE(type_cells(engine, {{"B6", "99"}, {"A7", "below"}, {"D6", "side"}}).ok());
  // Counted after the setup, so the later comparison sees the steps of the total row alone.
  const std::size_t steps = engine.active_book()->undo.size();
  EXPECT_EQ(outcome(run(engine, "table.totalRow", R"({"on": true})")), "null");
  const model::Table& t = table_of(engine);
  EXPECT_EQ(a1(t.range), "A1:C6");
  // By default the first column gets the label, the last a sum, and those between stay empty.
  EXPECT_EQ(formula_at(engine, "A6"), "Total");
  EXPECT_EQ(formula_at(engine, "B6"), "");
  // The formula names the column instead of its cells; 109 is SUBTOTAL's sum that leaves out
  // hidden rows.
  EXPECT_EQ(formula_at(engine, "C6"), "=SUBTOTAL(109,Table1[Qty])");
  EXPECT_EQ(number_of(engine, "C6"), 3);
  // What the row below held moved down in the table's columns, not elsewhere.
  EXPECT_EQ(formula_at(engine, "B7"), "99");
  EXPECT_EQ(formula_at(engine, "A8"), "below");
  EXPECT_EQ(formula_at(engine, "D6"), "side");
  // On when on changes nothing and leaves no step.
  const SharedWorkbook before = engine.active_book()->model;
  EXPECT_EQ(outcome(run(engine, "table.totalRow", R"({"on": true})")), "null");
  EXPECT_EQ(engine.active_book()->model, before);
  // One step for switching on and none for the repeat, so a single undo still takes the total row
  // away.
  EXPECT_EQ(engine.active_book()->undo.size(), steps + 1);

  // The column name is matched ignoring case: "amount" finds Amount.
  EXPECT_EQ(outcome(run(engine, "table.totalFunction", R"({"column": "amount", "function": "average"})")), "null");
  EXPECT_EQ(formula_at(engine, "B6"), "=SUBTOTAL(101,Table1[Amount])");
  // (10 + 20) / 2 = 15; the empty rows 3 and 4 do not count in an average.
  EXPECT_EQ(number_of(engine, "B6"), 15);
  EXPECT_EQ(outcome(run(engine, "table.totalFunction", R"({"column": "Amount", "function": "MAX"})")), "null");
  // Function names are matched by case: "MAX" is not known and gives the sum, 109.
  EXPECT_EQ(formula_at(engine, "B6"), "=SUBTOTAL(109,Table1[Amount])");
  EXPECT_EQ(outcome(run(engine, "table.totalFunction", R"({"column": "Qty", "function": "none"})")), "null");
  EXPECT_EQ(formula_at(engine, "C6"), "");
  // A column the table does not have is passed over without an error, whereas a missing column
  // parameter, as in the next call, is refused.
  EXPECT_EQ(outcome(run(engine, "table.totalFunction", R"({"column": "Nothing"})")), "null");
  EXPECT_EQ(outcome(run(engine, "table.totalFunction", R"({"function": "sum"})")),
            "invalid parameters for `table.totalFunction`: missing `column`");

  // Without "on" the command flips, here to off: the range returns to A1:C5 and the cells of row 6
  // are emptied.
  EXPECT_EQ(outcome(run(engine, "table.totalRow")), "null");
  EXPECT_EQ(a1(table_of(engine).range), "A1:C5");
  EXPECT_EQ(formula_at(engine, "A6"), "");
  EXPECT_EQ(formula_at(engine, "B6"), "");
}

// Covers tables where the total row has little or no room, and a column name that a structured
// reference cannot hold plainly.
TEST(InsertTables, TotalRowEdgeCases) {
  // One column: the label and no function.
  Engine one = engine_with_blank_book();
  ASSERT_TRUE(type_cells(one, {{"A1", "h"}, {"A2", "1"}}).ok());
  ASSERT_TRUE(run(one, "insert.table", R"({"range": "A1:A2"})").ok());
  EXPECT_EQ(outcome(run(one, "table.totalRow")), "null");
  EXPECT_EQ(formula_at(one, "A3"), "Total");
  // With one column the label takes the place where the function would go, so the column has none.
  EXPECT_EQ(table_of(one).columns[0].totals, model::TotalsFunction::None);
  // No room below the last row.
  Engine low = engine_with_blank_book();
  ASSERT_TRUE(type_cells(low, {{"A1048575", "h"}}).ok());
  // The table ends on row 1048576, the last of the sheet, so there is no row after it to extend
  // into.
  ASSERT_TRUE(run(low, "insert.table", R"({"range": "A1048575:B1048576"})").ok());
  EXPECT_EQ(outcome(run(low, "table.totalRow", R"({"table": "Table1"})")), "There's no room below the table for the total row.");
  // Data under the table that the last row would push off the sheet.
  Engine full = engine_with_table();
  // B6 occupies the row the totals need, so column B would have to move down, and the value on the
  // last row would fall off.
  ASSERT_TRUE(type_cells(full, {{"B6", "1"}, {"B1048576", "2"}}).ok());
  EXPECT_EQ(outcome(run(full, "table.totalRow")),
            "To prevent possible loss of data, cells can't be pushed off the end of the worksheet.");
  // The refusal leaves the total row flag unset, so range and flag still agree.
  EXPECT_FALSE(table_of(full).totals_row);
  // A column name with a closing bracket goes in unescaped; a text that does not parse is kept.
  Engine odd = engine_with_blank_book();
  ASSERT_TRUE(type_cells(odd, {{"A1", "a]b"}, {"B1", "n"}, {"A2", "1"}}).ok());
  ASSERT_TRUE(run(odd, "insert.table", R"({"range": "A1:B2"})").ok());
  ASSERT_TRUE(run(odd, "table.totalRow").ok());
  ASSERT_TRUE(run(odd, "table.totalFunction", R"({"column": "a]b", "function": "count"})").ok());
  // The text is compared as it was put together, with the bracket in the name unescaped.
  EXPECT_EQ(formula_at(odd, "A3"), "=SUBTOTAL(103,Table1[a]b])");
}

// A rename rewrites the formulas that mean the table and leaves those where the same word means
// something else.
TEST(InsertTables, RenameCarriesTheNameIntoFormulas) {
  Engine engine = engine_with_table();
  ASSERT_TRUE(run(engine, "home.insertSheet").ok());
  // The lower-case spelling in E2 checks that references are found ignoring case.
  ASSERT_TRUE(type_cells(engine, {{"E1", "=SUM(Table1[Amount])"}, {"E2", "=SUM(table1[Amount])"}, {"E3", "=ROWS(Table1)"}},
                         0)
                  .ok());
  ASSERT_TRUE(type_cells(engine, {{"A1", "=SUM(Table1[Amount])"}, {"A2", "=ROWS(Table1)"}}, 1).ok());
  add_defined_name(engine, "Table1", 1);  // seen from the second sheet only
  ASSERT_TRUE(run(engine, "table.totalRow", R"({"table": "Table1"})").ok());
  EXPECT_EQ(outcome(run(engine, "table.rename", R"({"table": "Table1", "name": "Sales"})")), "null");
  EXPECT_EQ(table_of(engine).name, "Sales");
  EXPECT_EQ(formula_at(engine, "E1"), "=SUM(Sales[Amount])");
  // A rewritten reference takes the spelling of the new name, whatever the old one looked like.
  EXPECT_EQ(formula_at(engine, "E2"), "=SUM(Sales[Amount])");
  EXPECT_EQ(formula_at(engine, "E3"), "=ROWS(Sales)");
  // The total row's own formula is rewritten like one the user typed.
  EXPECT_EQ(formula_at(engine, "C6"), "=SUBTOTAL(109,Sales[Qty])");
  EXPECT_EQ(formula_at(engine, "A1", 1), "=SUM(Sales[Amount])");
  // On the second sheet a bare Table1 is that sheet's defined name, so it stays. In A1 the column
  // in brackets shows that the table is meant, so that one changes.
  EXPECT_EQ(formula_at(engine, "A2", 1), "=ROWS(Table1)");
  EXPECT_EQ(number_of(engine, "E1"), 30);

  // insert.table does not use the "table" parameter; the new table is called Other.
  ASSERT_TRUE(run(engine, "insert.table", R"({"table": "x", "range": "H1:H2", "name": "Other"})").ok());
  struct Case {
    const char* params;
    const char* result;
  };
  // The cases run in order on one engine and build on each other. The third last step's refusals
  // leave the name Sales; the table may then change the case of its own name to SALES, and the
  // final case finds it as "Sales" and gives it back Table1.
  const std::vector<Case> cases = {
      {R"({"table": "Sales", "name": "OTHER"})", "The name entered already exists. Enter a unique name."},
      {R"({"table": "Sales", "name": "My Table"})", "The name that you entered is not valid."},
      {R"({"table": "Sales"})", "invalid parameters for `table.rename`: missing `name`"},
      {R"({"table": "Sales", "name": "SALES"})", "null"},
      {R"({"table": "Sales", "name": "Table1"})", "null"},  // a defined name of that name does not count
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(run(engine, "table.rename", c.params)), c.result) << c.params;
  EXPECT_EQ(formula_at(engine, "E1"), "=SUM(Table1[Amount])");
}

// Returns the style stored on the cell itself, without the look a table lays over it. A cell that
// is not stored counts as style 0.
const model::Style& own_style(const Engine& engine, std::string_view a1, std::size_t sheet = 0) {
  const core::CellRef at = cell(a1);
  const model::Cell* c = model::get_cell(model_of(engine).sheets[sheet]->cells, at.row, at.col);
  return model::style_by_id(*model_of(engine).styles, c ? c->style : 0);
}

// Converting drops the table but writes its look into the cells' own styles and turns structured
// references into plain absolute ones.
TEST(InsertTables, ConvertToRangeKeepsTheLookAndTheCells) {
  Engine engine = engine_with_table();
  ASSERT_TRUE(run(engine, "home.insertSheet").ok());
  ASSERT_TRUE(type_cells(engine, {{"E1", "=SUM(Table1[Amount])"}, {"E2", "=ROWS(Table1)"}, {"E3", "=Table1[[#Headers],[Qty]]"}}, 0)
                  .ok());
  ASSERT_TRUE(type_cells(engine, {{"A1", "=SUM(Table1[Amount])"}}, 1).ok());
  add_defined_name(engine, "Total");
  ASSERT_TRUE(run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
                // back() is the name added just above; its formula is stored without a leading
                // equals sign.
                tx.workbook.names.mut().back().formula = "SUM(Table1[Qty])";
                return Json(nullptr);
              }).ok());
  // Added before converting, so that the total row's formula and line are carried over too.
  ASSERT_TRUE(run(engine, "table.totalRow", R"({"table": "Table1"})").ok());
  EXPECT_EQ(outcome(run(engine, "table.convertToRange", R"({"table": "Table1"})")), "null");
  EXPECT_TRUE(model_of(engine).sheets[0]->tables.empty());
  // The column means its data rows only: row 1 is the header and row 6 the total, leaving B2:B5.
  EXPECT_EQ(formula_at(engine, "E1"), "=SUM($B$2:$B$5)");
  EXPECT_EQ(formula_at(engine, "E2"), "=ROWS($A$2:$C$5)");
  // The header item becomes the one header cell of that column, C1.
  EXPECT_EQ(formula_at(engine, "E3"), "=$C$1");
  // A formula on another sheet needs the sheet's name in front, or it would read its own cells.
  EXPECT_EQ(formula_at(engine, "A1", 1), "=SUM(Sheet1!$B$2:$B$5)");
  EXPECT_EQ(formula_at(engine, "C6"), "=SUBTOTAL(109,$C$2:$C$5)");
  // A defined name belongs to no cell, so its reference carries the sheet's name as well.
  EXPECT_EQ(model_of(engine).names->back().formula, "SUM(Sheet1!$C$2:$C$5)");
  EXPECT_EQ(number_of(engine, "E1"), 30);
  EXPECT_EQ(number_of(engine, "A1", 1), 30);
  // The look is the cells' own now: header, bands, the total row's line.
  EXPECT_EQ(own_style(engine, "A1").fill.fg, model::Color::from_theme(4, 0));
  EXPECT_TRUE(own_style(engine, "A1").font.bold);
  EXPECT_EQ(own_style(engine, "B2").fill.fg, model::Color::from_theme(4, 800));  // an empty cell got its band
  // Row 3 is the second data row, an odd one, which this style leaves unfilled.
  EXPECT_EQ(own_style(engine, "B3").fill.pattern, model::PatternType::None);
  // The double line above the total row is kept even though the table that drew it is gone.
  EXPECT_EQ(own_style(engine, "C6").borders.top.style, model::BorderStyle::Double);
  EXPECT_EQ(formula_at(engine, "A2"), "North");
}

TEST(InsertTables, RenameReachesDefinedNames) {
  Engine engine = engine_with_table();
  add_defined_name(engine, "Big");
  ASSERT_TRUE(run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
                // Points the new name at a column of the table, so that the rename has something
                // to change outside the cells.
                tx.workbook.names.mut().back().formula = "SUM(Table1[Amount])";
                return Json(nullptr);
              }).ok());
  EXPECT_EQ(outcome(run(engine, "table.rename", R"({"table": "Table1", "name": "Sales"})")), "null");
  EXPECT_EQ(model_of(engine).names->back().formula, "SUM(Sales[Amount])");
}

TEST(InsertTables, StyleIsStoredAsGiven) {
  struct Case {
    const char* params;
    const char* style;
  };
  // A missing style, or one that is not a string, leaves the style the table already has; it is
  // not an error.
  const std::vector<Case> cases = {
      {R"({"style": "TableStyleLight9"})", "TableStyleLight9"},
      {"{}", "TableStyleMedium2"},
      {R"({"style": ""})", ""},
      {R"({"style": 9})", "TableStyleMedium2"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_table();
    // The parameters name no table, so the active cell must lie inside one.
    select(engine, "B2", "B2");
    EXPECT_EQ(outcome(run(engine, "table.style", c.params)), "null") << c.params;
    EXPECT_EQ(table_of(engine).style, c.style) << c.params;
  }
}

TEST(InsertTables, UndoTakesTheTableAway) {
  Engine engine = engine_with_table();
  // Creating the table is the fixture's last command, so a single undo reaches back to before it.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_TRUE(model_of(engine).sheets[0]->tables.empty());
}

// A table from another writer may have a name that reads as a cell (T1) or one that another table
// took first: its structured references still read the table, and a save that names the table
// otherwise in the file names it so in the formulas that mean it, all names changed at once.
TEST(InsertTables, NamesThatReadAsCellsAndNamesChangedBySaving) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "K"}, {"B1", "V"}, {"A2", "a"}, {"B2", "1"}, {"A3", "b"}, {"B3", "2"},
                                  {"D1", "K"}, {"E1", "V"}, {"D2", "c"}, {"E2", "10"}, {"I1", "K"}, {"J1", "V"}})
                  .ok());
  ASSERT_TRUE(run(engine, "insert.table", R"({"range": "A1:B3"})").ok());
  ASSERT_TRUE(run(engine, "insert.table", R"({"range": "D1:E2"})").ok());
  ASSERT_TRUE(run(engine, "insert.table", R"({"range": "I1:J2"})").ok());
  // The names are written into the model because insert.table would refuse T1, which reads as a
  // cell, and a second name differing only in case. The formulas are typed afterwards, against the
  // changed names.
  prepare(engine, [](model::Workbook& wb) {
    model::Sheet& sheet = *model::sheet_mut(wb, 0);
    sheet.tables.mut(0).name = "T1";
    sheet.tables.mut(1).name = "Table1";
    // A second "t1", which a reference never means: the first table of a name answers for it.
    sheet.tables.mut(2).name = "t1";
  });
  ASSERT_TRUE(type_cells(engine, {{"G1", "=SUM(T1[V])"}, {"G2", "=SUM(Table1[V])"}, {"G3", "=ROWS(Table1)"}}).ok());
  // T1[V] means the first table, 1 + 2 = 3, and not the third one, named "t1", whose V column is
  // empty.
  EXPECT_EQ(number_of(engine, "G1"), 3);
  EXPECT_EQ(number_of(engine, "G2"), 10);
  // Table1 is now the second table, D1:E2, which has one data row.
  EXPECT_EQ(number_of(engine, "G3"), 1);

  std::vector<std::string> notices;
  auto bytes = encode_workbook_as(model_of(engine), "t.xlsx", ExtensionKind::Xlsx, &notices);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  // The save names each table it renames by both names.
  const std::string why = "': the file cannot hold its name (it reads as a cell reference, or another table has it). "
                          "Formulas in the workbook follow; other files and scripts that name it do not.";
  // T1 takes the name Table1, which pushes the former Table1 on to Table12. Renaming formulas one
  // table after another would turn T1 into Table1 and then into Table12, mixing the two tables;
  // this is why the names must change together.
  EXPECT_EQ(notices, (std::vector<std::string>{"The table 'T1' is saved as 'Table1" + why,
                                               "The table 'Table1' is saved as 'Table12" + why,
                                               "The table 't1' is saved as 'Table3" + why}));
  auto read = xlsx::read_xlsx(*bytes);
  ASSERT_TRUE(read.ok());
  const model::Workbook& back = read->workbook;
  std::vector<std::string> names;
  for (const model::Table& t : back.sheets[0]->tables) names.push_back(t.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Table1", "Table12", "Table3"}));
  // The values show that each formula still reads its own table: G1 says Table1 after the save but
  // keeps the 3 that T1 gave.
  const struct {
    const char* cell;
    const char* formula;
    double value;
  } cases[] = {{"G1", "=SUM(Table1[V])", 3}, {"G2", "=SUM(Table12[V])", 10}, {"G3", "=ROWS(Table12)", 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(formula_of(back, c.cell), c.formula) << c.cell;
    EXPECT_EQ(model::value_at(*back.sheets[0], cell(c.cell).row, cell(c.cell).col), core::Value::number(c.value))
        << c.cell;
  }
  // The open workbook keeps its own names.
  EXPECT_EQ(table_of(engine).name, "T1");
}

// A table may take any style the workbook holds: a built-in one, or one a table or pivot table of it
// has (read from its file, such as a pivot style or a style the file defines); a name it holds
// nowhere is refused.
TEST(InsertTables, AStyleTheWorkbookHoldsIsAKnownStyle) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "K"}, {"B1", "V"}, {"A2", "a"}, {"B2", "1"}, {"D1", "K"}, {"D2", "b"}}).ok());
  // Made with a plain insert first; the custom style is then put straight into the model.
  ASSERT_TRUE(run(engine, "insert.table", R"({"range": "A1:B2"})").ok());
  prepare(engine, [](model::Workbook& wb) { model::sheet_mut(wb, 0)->tables.mut(0).style = "Our Brand Style"; });
  // Through a file, as another program wrote it.
  auto bytes = encode_workbook_as(model_of(engine), "t.xlsx", ExtensionKind::Xlsx, nullptr);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  Engine read = engine_with_blank_book();
  // Opening the bytes in a second engine makes the style known through the file and not through
  // anything the first engine did.
  ASSERT_TRUE(run(read, "file.open", Json{{"base64", encode_base64(*bytes)}, {"name", "t.xlsx"}}.dump()).ok());
  struct Case {
    std::string style;
    std::string error;  // empty: taken
  };
  // The held style is matched ignoring case. PivotStyleLight16 is refused here because neither a
  // table nor a pivot table of the workbook has it yet.
  const std::vector<Case> cases = {
      {"TableStyleDark3", ""},
      {"Our Brand Style", ""},
      {"our brand style", ""},
      {"PivotStyleLight16", "invalid parameters for `style`: unknown table style `PivotStyleLight16`"},
      {"Fancy", "invalid parameters for `style`: unknown table style `Fancy`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    for (const std::string command : {"table.style", "insert.table"}) {
      // Works on a copy, so a style or table that one command leaves behind cannot affect the next
      // case.
      Engine engine = read;
      // One command restyles the table from the file, the other makes a new one on D1:D2, which
      // lies clear of it. Both must accept and refuse the same names.
      const Json params = command == "table.style" ? Json{{"table", "Table1"}, {"style", c.style}}
                                                   : Json{{"range", "D1:D2"}, {"style", c.style}};
      const CommandResult result = run(engine, command, params.dump());
      // Success becomes an empty text, which lets one comparison cover both the accepted and the
      // refused cases.
      EXPECT_EQ(result.ok() ? std::string() : outcome(result), c.error) << command;
    }
  }
  // A pivot style the workbook's pivot table has is held too.
  prepare(read, [](model::Workbook& wb) {
    model::sheet_mut(wb, 0)->pivots.emplace_back();
    model::sheet_mut(wb, 0)->pivots.back().style = "PivotStyleLight16";
  });
  // The same name was refused in the loop above; the pivot table that now carries it is the only
  // difference.
  EXPECT_TRUE(run(read, "table.style", R"({"table": "Table1", "style": "PivotStyleLight16"})").ok());
}

}  // namespace quorvel::engine::insert_tables_test
