// Data import, table resize, checkboxes, theme parts and background, home extras and the function
// library menus.

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/coerce.hpp"
#include "engine/cmd/insert/handlers.hpp"
#include "engine/restyle.hpp"
#include "engine/engine_records.hpp"
#include "model/geometry.hpp"
#include "model/sheet_access.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::extra_import_test {

using namespace quorvel::engine::testing;

// Runs engine commands by name with JSON parameters and compares the outcome text, the workbook
// model, the undo stack, the action log and the interface effects with expected values. Tests that
// change a workbook in a table of cases build a new engine for each case, because default names
// such as Sheet2 depend on what the book already holds. The function below prints a sheet's used
// range as one string, so an expected sheet fits in one literal. Several tests run a second
// command, or a second engine, and demand the same result instead of spelling it out.
std::string shown_block(const Engine& engine, std::size_t sheet) {
  const model::Sheet& s = *model_of(engine).sheets[sheet];
  const auto used = model::used_range(s);
  // A sheet without used cells prints as an empty string, not as an empty line.
  if (!used) return "";
  std::string out;
  for (std::uint32_t r = used->start.row; r <= used->end.row; ++r) {
    for (std::uint32_t c = used->start.col; c <= used->end.col; ++c) {
      const core::Value v = model::value_at(s, r, c);
      // The bar goes before each cell but the first, so empty cells still leave their bars: a row
      // of three columns with only x in the first prints "x||".
      if (c > used->start.col) out += "|";
      // The prefix tells a number from a text of the same look: the number 1 prints as "n1" and
      // the text 1 as "1".
      if (v.is_number()) out += "n";
      if (v.is_bool()) out += "b";
      auto text = core::value_to_text(v);
      // Conversion to text returns a result that can fail; a failure prints "?" so the remaining
      // cells still line up.
      out += text.ok() ? *text : "?";
    }
    out += "\n";
  }
  return out;
}

// The import must leave the blank first sheet in place, add its own sheet at index 1, make that
// sheet active and put one table on it.
TEST(DataImport, TextAndJsonBecomeANewSheetsTable) {
  struct Case {
    const char* params;
    // The whole outcome as JSON text with its keys in alphabetical order. The row count includes
    // the header row.
    const char* result;
    const char* cells;  // the new sheet's used range, "n" before numbers and "b" before booleans
  };
  // Commas and tabs are found without a `delimiter`, but a semicolon has to be named, otherwise
  // "a;b" stays one column. Leading blank lines and an empty first column are dropped, so
  // "\n\n,x\n,TRUE" gives one column and two rows. JSON objects are merged by key: {"b","a"} and
  // {"c"} give columns a, b, c, with gaps left empty. The plain numbers of [1, 2] count as two
  // rows under the header but leave no cells in the used range.
  const std::vector<Case> cases = {
      {R"({"text": "a,b\n1,2\n3,4"})", R"({"cols":2,"rows":3,"sheet":"Sheet2"})", "a|b\nn1|n2\nn3|n4\n"},
      {R"({"text": "a\tb\n1\t2"})", R"({"cols":2,"rows":2,"sheet":"Sheet2"})", "a|b\nn1|n2\n"},
      {R"({"text": "a;b\n1;2"})", R"({"cols":1,"rows":2,"sheet":"Sheet2"})", "a;b\n1;2\n"},
      {R"({"text": "a;b\n1;2", "delimiter": ";", "sheet": "Data"})", R"({"cols":2,"rows":2,"sheet":"Data"})", "a|b\nn1|n2\n"},
      {R"({"text": "\n\n,x\n,TRUE"})", R"({"cols":1,"rows":2,"sheet":"Sheet2"})", "x\nbTRUE\n"},
      // Text that typing would read as a formula stays text.
      {R"({"text": "h\n=1+2\n-x"})", R"({"cols":1,"rows":3,"sheet":"Sheet2"})", "h\n=1+2\n-x\n"},
      {R"({"text": "[{\"b\": 1, \"a\": \"x\"}, {\"c\": true}]"})", R"({"cols":3,"rows":3,"sheet":"Sheet2"})",
       "a|b|c\nx|n1|\n||bTRUE\n"},
      {"{\"text\": \"\\uFEFF[{\\\"k\\\": 2}]\"}", R"({"cols":1,"rows":2,"sheet":"Sheet2"})", "k\nn2\n"},
      // No header names: the table names its one column.
      {R"({"text": "[1, 2]"})", R"({"cols":1,"rows":3,"sheet":"Sheet2"})", "Column1\n"},
  };
  for (const Case& c : cases) {
    // A new book per case keeps the expected name Sheet2 valid; a second import into the same book
    // would find it taken.
    Engine engine = engine_with_blank_book();
    EXPECT_EQ(outcome(run(engine, "data.fromTextCsv", c.params)), c.result) << c.params;
    // This has to stop the test on failure, because the checks below index sheet 1.
    ASSERT_EQ(model_of(engine).sheets.size(), 2u) << c.params;
    EXPECT_EQ(model_of(engine).active_sheet, 1u);
    EXPECT_EQ(shown_block(engine, 1), c.cells) << c.params;
    EXPECT_EQ(model_of(engine).sheets[1]->tables.size(), 1u) << c.params;
    // One log entry and one undo step for the whole import.
    ASSERT_EQ(engine.action_log.size(), 1u);
    // The log names the command that was called, with no further entries for the sheet, the cells
    // or the table.
    EXPECT_EQ(engine.action_log[0].command, "data.fromTextCsv");
    EXPECT_EQ(engine.active_book()->undo.size(), 1u);
  }
}

// Each refusal is checked from two sides: the error text, and a workbook and undo stack that are
// the same as before the command.
TEST(DataImport, RefusalsChangeNothing) {
  struct Case {
    const char* id;
    const char* params;
    // Null where only the failure matters and the wording is left open, as for broken JSON or a
    // file that cannot be opened.
    const char* want;
  };
  // Three line breaks are not an empty text, yet they yield no cells and get the same message as
  // "". A quote as delimiter clashes with the quote character. A:C names whole columns, which is
  // over the size limit.
  const std::vector<Case> cases = {
      {"data.fromTextCsv", R"({"text": ""})", "The file is empty."},
      {"data.fromTextCsv", R"({"text": "\n\n\n"})", "The file is empty."},
      {"data.fromTextCsv", R"({"text": "a\"b", "delimiter": "\""})",
       "the file is not a valid spreadsheet: the delimiter and quote character must differ"},
      {"data.fromTextCsv", R"({"text": "[1,"})", nullptr},
      {"data.getData", R"({"path": "/nonexistent/x.csv"})", nullptr},
      {"data.fromTableRange", R"({"range": "A:C"})", "invalid parameters for `data.fromTableRange`: range too large"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    // Keeps hold of the model as it stood, so the comparison after the command can tell whether
    // the book was given another one.
    const SharedWorkbook before = engine.active_book()->model;
    const CommandResult r = run(engine, c.id, c.params);
    ASSERT_FALSE(r.ok()) << c.params;
    // A null `want` must not reach the comparison, which would read it as a C string.
    if (c.want != nullptr) EXPECT_EQ(r.error().text(), c.want) << c.params;
    EXPECT_EQ(engine.active_book()->model, before) << c.params;
    EXPECT_TRUE(engine.active_book()->undo.empty()) << c.params;
  }
  Engine engine = engine_with_blank_book();
  // Run again outside the table because only the start of this message is fixed; what follows the
  // prefix is the parser's own text.
  const CommandResult json = run(engine, "data.fromTextCsv", R"({"text": "[1,"})");
  // The error is worded for `data.getData` although `data.fromTextCsv` was called, so both
  // commands report bad content under the one name.
  EXPECT_TRUE(json.error().text().starts_with("invalid parameters for `data.getData`: ")) << json.error().text();
  // Neither text nor path: the open dialog for an import.
  EXPECT_EQ(outcome(run(engine, "data.getData")), "null");
  // Exactly one effect also shows that the failed JSON import above, run on the same engine,
  // queued none.
  ASSERT_EQ(engine.ui_effects.size(), 1u);
  EXPECT_EQ(engine.ui_effects[0].name, "open");
  EXPECT_EQ(engine.ui_effects[0].args.dump(), R"({"import":true})");
}

// Checks how the sheet name is picked: a usable `sheet` parameter first, the file name without its
// last extension if none is given, and the next default name if the given one cannot be used.
TEST(DataImport, AFileNamesTheNewSheetByItsStem) {
  // The process id in the directory name keeps test processes that run at the same time out of
  // each other's files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("stores_import_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    std::string file;
    std::string sheet_param;  // empty: none given
    std::string want;
  };
  const std::string forty(40, 'k');
  // Only the last extension goes, so "sales.2024.csv" gives "sales.2024", and ".data" counts as a
  // name without extension. Forty letters are cut to 31, the longest sheet name. A taken name and
  // one with a slash do not fail the import; both fall back to Sheet2.
  const std::vector<Case> cases = {
      {"sales.2024.csv", "", "sales.2024"},
      {".data", "", ".data"},
      {forty + ".csv", "", std::string(31, 'k')},
      {"x.csv", "Sheet1", "Sheet2"},  // taken: the next default name
      {"y.csv", "bad/name", "Sheet2"},
      {"z.tsv", "Given", "Given"},
  };
  for (const Case& c : cases) {
    const std::filesystem::path file = dir / c.file;
    {
      // The inner block closes the stream, so the bytes are in the file before the command reads
      // it.
      std::ofstream out(file, std::ios::binary);
      // The content is separated by tabs in each case, also under .csv and .data. Two columns in
      // the result therefore show that the separator is taken from the text and not from the
      // extension.
      out << "a\tb\n1\t2\n";
    }
    Engine engine = engine_with_blank_book();
    // Built as a JSON value rather than as text, so the path needs no escaping.
    Json params = Json::object();
    params["path"] = file.string();
    // An empty string in the table means the key is left out, which is not the same as passing an
    // empty name.
    if (!c.sheet_param.empty()) params["sheet"] = c.sheet_param;
    const CommandResult r = run_command(engine, "data.getData", params);
    // The message after the assertion is evaluated only when it fails, so error() is not asked of
    // a successful result.
    ASSERT_TRUE(r.ok()) << c.file << ": " << r.error().text();
    EXPECT_EQ(r.value()["sheet"], c.want) << c.file;
    EXPECT_EQ(r.value()["cols"], 2) << c.file;
  }
  std::filesystem::remove_all(dir);
}

// Copies the same block twice, once found from the selection and once from a given range, then
// lists both tables.
TEST(DataImport, FromTableRangeCopiesValuesAndQueriesListTables) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "n"}, {"B1", "third"}, {"A2", "1"}, {"B2", "=1/3"}, {"A3", "2"}, {"B3", "x"}}).ok());
  // Accepts either parameter name for the format code: the second command runs only if the first
  // is refused.
  ASSERT_TRUE(run(engine, "home.numberFormat", R"({"range": "B2", "format": "0.00"})").ok() ||
              run(engine, "home.numberFormat", R"({"range": "B2", "code": "0.00"})").ok());
  // A single cell inside the block is enough. Without a `range` the command takes the filled cells
  // around A2, which are A1:B3, hence two columns and three rows.
  ASSERT_TRUE(run(engine, "selection.set", R"({"range": "A2"})").ok());
  EXPECT_EQ(outcome(run(engine, "data.fromTableRange")), R"x({"cols":2,"rows":3,"sheet":"Sheet1 (2)"})x");
  // The copy holds the full value of =1/3, not the 0.33 that the format 0.00 shows.
  EXPECT_DOUBLE_EQ(number_of(engine, "B2", 1), 1.0 / 3.0);
  // The range in the next command has no sheet name and is read on the active sheet, so Sheet1
  // must be active again first.
  ASSERT_TRUE(run(engine, "sheet.activate", R"({"sheet": 0})").ok());
  const CommandResult again = run(engine, "data.fromTableRange", R"({"range": "A1:B3"})");
  ASSERT_TRUE(again.ok());
  // The name of the second copy is left open apart from being new; the expected list below splices
  // in whatever was returned.
  EXPECT_NE(again.value()["sheet"], "Sheet1 (2)");
  // In workbook order: the second copy stands right after Sheet1.
  EXPECT_EQ(outcome(run(engine, "data.queriesConnections")),
            R"([{"name":"Table2","range":"A1:B3","rows":2,"sheet":")" + again.value()["sheet"].get<std::string>() +
                R"x("},{"name":"Table1","range":"A1:B3","rows":2,"sheet":"Sheet1 (2)"}])x");
}

// The block D1:F3 lands at A1 of the new sheet, so each source cell is three columns to the right
// of its copy: D2 goes to A2, E3 to B3 and F2 to C2.
TEST(DataImport, FromTableRangeKeepsNumberFormats) {
  Engine engine = engine_with_blank_book();
  // The copy keeps each cell's number format: a date stays a date, a share a percentage; the copied
  // formula arrives as its value, a text that looks like a formula stays text.
  ASSERT_TRUE(type_cells(engine, {{"D1", "when"}, {"E1", "share"}, {"F1", "t"}, {"D2", "2024-01-05"}, {"E2", "12.5%"},
                                  {"F2", "'=A1"}, {"D3", "3"}, {"E3", "=1/3"}, {"F3", "#N/A"}})
                  .ok());
  ASSERT_TRUE(run(engine, "data.fromTableRange", R"({"range": "D1:F3"})").ok());
  // The import leaves its new sheet active, which is how the test finds the copy's index.
  const std::size_t copied = model_of(engine).active_sheet;
  // Gives "-" for a cell that is not stored, so a missing copy shows up as a mismatch instead of a
  // null access.
  const auto format_at = [&](std::string_view a1) {
    const core::CellRef at = cell(a1);
    const model::Cell* c = model::get_cell(model_of(engine).sheets[copied]->cells, at.row, at.col);
    return c == nullptr ? std::string("-") : model::style_by_id(model_of(engine).styles, c->style).num_fmt_code();
  };
  // Reads sheet 0 without a null check, so it may only be asked for cells that were typed above.
  const auto source_format = [&](std::string_view a1) {
    const core::CellRef at = cell(a1);
    return model::style_by_id(model_of(engine).styles, model::get_cell(model_of(engine).sheets[0]->cells, at.row, at.col)->style)
        .num_fmt_code();
  };
  // Typing a date must have set a format first. If source and copy were both General, the equality
  // below would prove nothing.
  EXPECT_NE(source_format("D2"), "General");
  EXPECT_EQ(format_at("A2"), source_format("D2"));
  // 45296 is the day number of 2024-01-05: 45292 for the first of January 2024 plus four days.
  EXPECT_EQ(number_of(engine, "A2", copied), 45296);
  EXPECT_NE(source_format("E2"), "General");
  EXPECT_EQ(format_at("B2"), source_format("E2"));
  EXPECT_DOUBLE_EQ(number_of(engine, "B2", copied), 0.125);
  EXPECT_DOUBLE_EQ(number_of(engine, "B3", copied), 1.0 / 3.0);
  // Row 2, column 1 counts from zero and is B3, the copy of the formula =1/3 in E3. Its value was
  // checked above; here the formula itself must be gone.
  EXPECT_EQ(model::get_cell(model_of(engine).sheets[copied]->cells, 2, 1)->formula, nullptr);
  // The apostrophe typed before =A1 marks the entry as text and is not part of the value.
  EXPECT_EQ(value_of(engine, "C2", copied).as_text(), "=A1");
  // A typed #N/A is an error value and has to arrive as one, not as the text "#N/A".
  EXPECT_TRUE(value_of(engine, "C3", copied).is_error());
  // One undo removes the copy.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(model_of(engine).sheets.size(), 1u);
}

// A resize keeps the header row and has to overlap the old range. Columns are matched by header
// text, and each refusal must leave the three old columns as they were.
TEST(TableResize, KeepsColumnsByNameAndRefusesMovesAndOverlaps) {
  struct Case {
    const char* params;
    const char* want;
    const char* columns;  // the table's column names afterwards
  };
  // Growing to A1:E20 takes Extra from D1 and names the empty fifth column Column5. Spaces around
  // the range and the case of the table name do not matter. A2:C10 moves the header, E1:G10 misses
  // the old range, and A1:J10 runs into the table at I1. A range with a sheet name counts as
  // missing, and an unknown table name fails even though the selection is in a table.
  const std::vector<Case> cases = {
      {R"({"range": "A1:E20"})", "null", "Price,Qty,Note,Extra,Column5"},
      {R"({"range": " A1:B10 "})", "null", "Price,Qty"},
      {R"({"range": "A1:C10", "table": "TABLE1"})", "null", "Price,Qty,Note"},
      {R"({"range": "A2:C10"})",
       "The headers must remain in the same row, and the resulting table range must overlap the original table range.",
       "Price,Qty,Note"},
      {R"({"range": "E1:G10"})",
       "The headers must remain in the same row, and the resulting table range must overlap the original table range.",
       "Price,Qty,Note"},
      {R"({"range": "A1:J10"})", "A table can't overlap another table.", "Price,Qty,Note"},
      {R"({"range": "Sheet1!A1:D10"})", "invalid parameters for `table.resize`: missing `range`", "Price,Qty,Note"},
      {R"({"range": "A1:D10", "table": "Other"})", "invalid parameters for `table.resize`: select a cell in a table",
       "Price,Qty,Note"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, {{"A1", "Price"}, {"B1", "Qty"}, {"C1", "Note"}, {"D1", "Extra"}, {"A2", "1"},
                                    {"I1", "h"}, {"I2", "1"}})
                    .ok());
    // This table is created first, so it is Table1 and stands at index 0, where the checks below
    // read it. The one at I1:I2 is there for the overlap case.
    ASSERT_TRUE(run(engine, "insert.table", R"({"range": "A1:C10", "header": true})").ok());
    ASSERT_TRUE(run(engine, "insert.table", R"({"range": "I1:I2", "header": true})").ok());
    // The selected cell tells the command which table is meant when the case gives no `table`.
    ASSERT_TRUE(run(engine, "selection.set", R"({"range": "B3"})").ok());
    EXPECT_EQ(outcome(run(engine, "table.resize", c.params)), c.want) << c.params;
    const model::Table& t = model_of(engine).sheets[0]->tables[0];
    std::string names;
    for (const model::TableColumn& col : t.columns) names += (names.empty() ? "" : ",") + col.name;
    EXPECT_EQ(names, c.columns) << c.params;
    // Every column's name stands in its header cell.
    for (std::size_t k = 0; k < t.columns.size(); ++k) {
      // Matters most for made-up names: after A1:E20 the cell E1, empty until then, must hold
      // Column5.
      const core::Value v = model::value_at(*model_of(engine).sheets[0], t.range.start.row,
                                            t.range.start.col + static_cast<std::uint32_t>(k));
      EXPECT_TRUE(v.is_text() && v.as_text() == t.columns[k].name) << c.params << " column " << k;
    }
  }
  // Duplicate header texts get unique names; a case-different header keeps the old column's spelling.
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "Price"}, {"B1", "x"}, {"C1", "PRICE"}, {"D1", "x"}}).ok());
  ASSERT_TRUE(run(engine, "insert.table", R"({"range": "A1:B3", "header": true})").ok());
  ASSERT_TRUE(run(engine, "selection.set", R"({"range": "A2"})").ok());
  ASSERT_EQ(outcome(run(engine, "table.resize", R"({"range": "A1:D3"})")), "null");
  std::string names;
  for (const model::TableColumn& col : model_of(engine).sheets[0]->tables[0].columns) names += col.name + ",";
  // Names are compared without regard to case, so PRICE in C1 collides with Price and becomes
  // PRICE2, while the second x becomes x2.
  EXPECT_EQ(names, "Price,x,PRICE2,x2,");
}

// Runs the table command on one engine and the data command on a copy of it, and expects the same
// outcome and the same cells.
TEST(TableRemoveDuplicates, HandsItsParametersToTheDataCommand) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "k"}, {"B1", "v"}, {"A2", "1"}, {"B2", "a"}, {"A3", "1"}, {"B3", "b"}, {"A4", "2"}}).ok());
  ASSERT_TRUE(run(engine, "insert.table", R"({"range": "A1:B4", "header": true})").ok());
  ASSERT_TRUE(run(engine, "selection.set", R"({"range": "A2"})").ok());
  // The copy is taken after the set-up and before either command, so both start from the same book
  // and selection.
  Engine twin = engine;
  // Column 0 alone is compared, so rows 2 and 3 count as duplicates although their second cells
  // differ. The table name matches nothing and yet the outcome equals that of the plain data
  // command, so it has no effect here.
  const std::string table = outcome(run(engine, "table.removeDuplicates", R"({"columns": [0], "table": "Nope"})"));
  EXPECT_EQ(table, outcome(run(twin, "data.removeDuplicates", R"({"columns": [0]})")));
  EXPECT_EQ(shown_block(engine, 0), shown_block(twin, 0));
  // The log keeps the name of the command the user called, not that of the data command.
  EXPECT_EQ(engine.action_log.back().command, "table.removeDuplicates");
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(number_of(engine, "A3"), 1);
}

// Covers which cells become checkboxes, what happens to their content, which of them a toggle
// flips, and the size limits of both commands.
TEST(Checkboxes, InsertAndToggle) {
  Engine engine = engine_with_blank_book();
  // One cell of each sort: a boolean, an empty A2, a text, a formula that gives TRUE and a number.
  // C1 holds TRUE but is never made a checkbox.
  ASSERT_TRUE(type_cells(engine, {{"A1", "TRUE"}, {"A3", "x"}, {"A4", "=1=1"}, {"A5", "1"}, {"C1", "TRUE"}}).ok());
  ASSERT_TRUE(run(engine, "home.bold", R"({"range": "A3"})").ok());
  EXPECT_EQ(outcome(run(engine, "insert.checkbox", R"({"range": "A:A"})")),
            "invalid parameters for `insert.checkbox`: range too large");
  EXPECT_EQ(outcome(run(engine, "insert.checkbox", R"({"range": "B1:B100000,A1:A100001"})")),
            "invalid parameters for `insert.checkbox`: range too large");
  // The first area of the refused list starts at B1. It must still be empty, so the size is
  // checked before anything is written.
  EXPECT_TRUE(value_of(engine, "B1").is_empty());
  ASSERT_EQ(outcome(run(engine, "insert.checkbox", R"({"range": "A1:A5"})")), "null");
  const model::Workbook& wb = model_of(engine);
  const model::Sheet& s = *wb.sheets[0];
  for (std::uint32_t r = 0; r < 5; ++r) {
    EXPECT_TRUE(is_checkbox_cell(wb, s, r, 0)) << r;
    const model::Style& st = model::style_by_id(wb.styles, model::effective_style_id(s, r, 0));
    EXPECT_EQ(st.align.h, model::HAlign::Center) << r;
  }
  // A3 was bold before; the checkbox style is added to the cell's own style and does not replace
  // it.
  EXPECT_TRUE(model::style_by_id(wb.styles, model::effective_style_id(s, 2, 0)).font.bold);
  // Only the empty A2 gets a value, FALSE. The text, the formula result and the number stay, and
  // C1 keeps the used range three columns wide.
  EXPECT_EQ(shown_block(engine, 0), "bTRUE||bTRUE\nbFALSE||\nx||\nbTRUE||\nn1||\n");
  EXPECT_TRUE(model::get_cell(s.cells, 3, 0)->formula != nullptr);
  const SharedWorkbook once = engine.active_book()->model;
  ASSERT_TRUE(run(engine, "insert.checkbox", R"({"range": "A1:A5"})").ok());
  // Inserting again over the same cells must reuse the styles that exist, or the style table would
  // grow with each repeat.
  EXPECT_EQ(engine.active_book()->model->styles->styles.size(), once->styles->styles.size());
  // Toggling flips booleans of checkbox cells only.
  ASSERT_TRUE(run(engine, "selection.set", R"({"range": "A1:A5,C1"})").ok());
  ASSERT_TRUE(run(engine, "cell.toggleCheckbox").ok());
  // A1 and A2 flip. The text, the formula in A4 and the number stay, and so does C1, which is a
  // boolean but no checkbox.
  EXPECT_EQ(shown_block(engine, 0), "bFALSE||bTRUE\nbTRUE||\nx||\nbTRUE||\nn1||\n");
  // A `cell` parameter is used in place of the selection.
  ASSERT_TRUE(run(engine, "cell.toggleCheckbox", R"({"cell": "A1"})").ok());
  EXPECT_TRUE(value_of(engine, "A1").as_bool());
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_FALSE(value_of(engine, "A1").as_bool());
  // A whole column selected: the toggle looks at its first 100,000 cells only.
  ASSERT_TRUE(run(engine, "insert.checkbox", R"({"range": "D100000:D100001"})").ok());
  // Both cells start as FALSE, at rows 100,000 and 100,001, one on each side of the limit.
  ASSERT_TRUE(run(engine, "selection.set", R"({"range": "D:D"})").ok());
  ASSERT_TRUE(run(engine, "cell.toggleCheckbox").ok());
  EXPECT_TRUE(value_of(engine, "D100000").as_bool());
  EXPECT_FALSE(value_of(engine, "D100001").as_bool());
  // A column styled as checkbox: an empty cell of it that is not stored stays empty.
  prepare(engine, [](model::Workbook& wb) {
    const std::uint32_t style = restyle_checkbox(wb.styles.mut(), 0);
    model::LineInfo line;
    line.style = style;
    // Column key 5 counts from zero and is F. The style sits on the column alone; no cell of F is
    // stored.
    model::sheet_mut(wb, 0)->cols.insert_or_assign(5, line);
  });
  // The command succeeds, but F3 looks like a checkbox only through its column, so no cell is
  // created for it.
  ASSERT_TRUE(run(engine, "cell.toggleCheckbox", R"({"cell": "F3"})").ok());
  EXPECT_TRUE(value_of(engine, "F3").is_empty());
}

// Each theme command must change its own part and carry the rest of the theme over unchanged.
TEST(ThemeParts, ColorsFontsAndBackground) {
  Engine engine = engine_with_blank_book();
  // A copy, not a reference, because the commands below change the engine's theme.
  const model::Theme first = *model_of(engine).theme;
  ASSERT_TRUE(run(engine, "pageLayout.themeFonts", R"({"major": "Georgia"})").ok());
  EXPECT_EQ(model_of(engine).theme->major_font, "Georgia");
  EXPECT_EQ(model_of(engine).theme->minor_font, first.minor_font);
  EXPECT_EQ(model_of(engine).theme->colors, first.colors);
  EXPECT_EQ(model_of(engine).theme->name, first.name);
  ASSERT_TRUE(run(engine, "pageLayout.themeColors", R"({"name": "Ocean"})").ok());
  EXPECT_EQ(model_of(engine).theme->name, "Ocean");
  ASSERT_TRUE(run(engine, "pageLayout.themeColors",
                  R"({"name": "Mine", "colors": ["#000000","#FFFFFF","#010203","#0E2841","#156082","#E97132",)"
                  R"("#196B24","#0F9ED5","#A02B93","#4EA72E","#467886","#96607D"]})")
                  .ok());
  // Without parameters the command goes by the current theme's name. Mine was given with its own
  // colours and is not among the known themes, so the lookup fails under `pageLayout.theme`.
  EXPECT_EQ(outcome(run(engine, "pageLayout.themeColors")),
            "invalid parameters for `pageLayout.theme`: unknown theme `Mine`");
  // Fonts pass every colour with its leading zeros.
  ASSERT_TRUE(run(engine, "pageLayout.themeFonts", R"({"minor": "Arial"})").ok());
  // This entry was given as #010203. Written without padding it would have five digits and no
  // longer read back as the same colour.
  EXPECT_EQ(model_of(engine).theme->colors[2], 0x010203u);
  EXPECT_EQ(model_of(engine).theme->colors[0], 0u);
  // Background pictures: at A1 with their alt text; clear removes them only.
  const std::string png =
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
  // The extra keys must not get in the way: the picture keeps the fixed alt text instead of
  // "mine", and a `clear` of 1 is not true, so a picture is added.
  const std::string picture = R"({"base64": ")" + png + R"(", "mime": "image/png", "at": "C3", "alt": "mine", "clear": 1})";
  ASSERT_TRUE(run(engine, "pageLayout.background", picture).ok());
  ASSERT_TRUE(run(engine, "pageLayout.background", picture).ok());
  ASSERT_TRUE(run(engine, "insert.picture", R"({"base64": ")" + png + R"(", "mime": "image/png", "alt": "sheet background"})").ok());
  const auto& images = model_of(engine).sheets[0]->images;
  // Two backgrounds and one inserted picture: a second background is added beside the first and
  // does not replace it.
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0].alt, "Sheet background");
  EXPECT_EQ(outcome(run(engine, "pageLayout.background", R"({"clear": true})")), "null");
  ASSERT_EQ(model_of(engine).sheets[0]->images.size(), 1u);
  // The inserted picture differs from a background's alt text just in the case of its first
  // letter, and it stays.
  EXPECT_EQ(model_of(engine).sheets[0]->images[0].alt, "sheet background");
}

TEST(HomeExtras, DrawBorderNewCellStyleAndAddIns) {
  struct Case {
    const char* params;
    const char* preset;  // the borders command run with the same range
  };
  // Edge names are matched exactly: "Top" and "outside" are not known and fall back to all
  // borders, as does a missing edge. "outline" is the name that maps to the preset "outside".
  const std::vector<Case> cases = {
      {R"({"range": "B2:C3", "edge": "top"})", "top"},
      {R"({"range": "B2:C3", "edge": "Top"})", "all"},
      {R"({"range": "B2:C3", "edge": "outline", "style": "thick"})", "outside"},
      {R"({"range": "B2:C3", "edge": "outside"})", "all"},
      {R"({"range": "B2:C3"})", "all"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    Engine twin = engine_with_blank_book();
    ASSERT_TRUE(run(engine, "home.drawBorder", c.params).ok()) << c.params;
    // Turns the case into the matching borders command: the edge goes, the preset comes in, and
    // other keys such as the thick style pass through.
    Json same = Json::parse(c.params);
    same.erase("edge");
    same["preset"] = c.preset;
    ASSERT_TRUE(run_command(twin, "home.borders", same).ok()) << c.params;
    // Two corners inside the range and two cells diagonally outside it. Styles are compared by
    // content because their ids belong to separate workbooks.
    for (const char* at : {"B2", "C3", "A1", "D4"}) {
      const core::CellRef p = cell(at);
      EXPECT_EQ(model::style_by_id(model_of(engine).styles, model::effective_style_id(*model_of(engine).sheets[0], p.row, p.col)),
                model::style_by_id(model_of(twin).styles, model::effective_style_id(*model_of(twin).sheets[0], p.row, p.col)))
          << c.params << " " << at;
    }
  }
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "home.bold", R"({"range": "B2"})").ok());
  ASSERT_TRUE(run(engine, "selection.set", R"({"range": "B2"})").ok());
  EXPECT_EQ(outcome(run(engine, "home.newCellStyle")), "invalid parameters for `home.newCellStyle`: missing `name`");
  EXPECT_EQ(outcome(run(engine, "home.newCellStyle", R"({"name": "HEADING", "fromCell": "A1"})")), R"({"name":"HEADING"})");
  // Asks merely for some outcome text. That no style named Other was added follows from the count
  // of one below.
  EXPECT_EQ(outcome(run(engine, "home.newCellStyle", R"({"name": "Other", "fromCell": "Nope!A1"})")).empty(), false);
  // The same name in another case replaces the style made from A1. This time the source is the
  // selected B2, so the entry takes the new spelling and becomes bold.
  EXPECT_EQ(outcome(run(engine, "home.newCellStyle", R"({"name": "Heading"})")), R"({"name":"Heading"})");
  const auto& styles = model_of(engine).cell_styles.get();
  ASSERT_EQ(styles.size(), 1u);
  EXPECT_EQ(styles[0].first, "Heading");
  EXPECT_TRUE(styles[0].second.font.bold);
  Engine none;
  const std::string hint = R"({"addIns":[],"hint":"Add-ins are not available; use Automate \u203a scripts."})";
  // Works without a workbook and ignores unknown parameters. Both sides are compared as parsed
  // JSON, so key order and the escape do not matter.
  EXPECT_EQ(run(none, "home.addIns", R"({"x": 1})").value(), Json::parse(hint));
}

// The category menus must return what `formulas.functions` returns for the same category, and they
// need no workbook. The list of recent functions does need one.
TEST(FunctionMenus, CategoriesRecentFunctionsAndUseInFormula) {
  Engine none;
  struct Case {
    const char* id;
    const char* params;
    const char* category;  // what formulas.functions is asked for
  };
  // The `search` key has no effect on the maths menu. A category that is not a string falls back
  // to Statistical, while a string is passed on as written, even in lower case or empty.
  const std::vector<Case> cases = {
      {"formulas.financial", "{}", "Financial"},     {"formulas.logical", "{}", "Logical"},
      {"formulas.text", "{}", "Text"},               {"formulas.dateTime", "{}", "DateTime"},
      {"formulas.lookupReference", "{}", "Lookup"},  {"formulas.mathTrig", R"({"search": "SUM"})", "MathTrig"},
      {"formulas.moreFunctions", R"({"category": 5})", "Statistical"},
      {"formulas.moreFunctions", R"({"category": "engineering"})", "engineering"},
      {"formulas.moreFunctions", R"({"category": ""})", ""},
  };
  for (const Case& c : cases) {
    const CommandResult got = run(none, c.id, c.params);
    ASSERT_TRUE(got.ok()) << c.id;
    const CommandResult want = run(none, "formulas.functions", std::string(R"({"category": ")") + c.category + "\"}");
    EXPECT_EQ(got.value(), want.value()) << c.id;
    // Keeps the comparison above from passing on two empty lists: only the empty category may
    // return nothing.
    EXPECT_EQ(got.value().empty(), std::string_view(c.category).empty()) << c.id;
  }
  EXPECT_EQ(outcome(run(none, "formulas.recentlyUsed")),
            "command `formulas.recentlyUsed` is not available right now: no workbook open");
  Engine engine = engine_with_blank_book();
  EXPECT_EQ(outcome(run(engine, "formulas.recentlyUsed")), "[]");
  ASSERT_TRUE(run(engine, "cell.set", R"x({"cell": "A1", "input": "=SUM(A1:A3)"})x").ok());
  ASSERT_TRUE(run(engine, "cell.set", R"x({"cell": "A2", "input": "=IF(B1>0,AVERAGE(C1:C3),0)"})x").ok());
  // Written straight into the log and never into a cell, so MAX can reach the list only if the
  // list is built from the log. The doubled equals sign must not hide it.
  engine.action_log.push_back(CommandRequest{"cell.set", Json::parse(R"x({"cell": "A3", "input": "==MAX(1)"})x")});
  ASSERT_TRUE(run(engine, "cell.set", R"({"cell": "A4", "input": "plain"})").ok());
  // The newest entry comes first, and inside one formula the functions stay in reading order: IF
  // before AVERAGE. The entry "plain" adds nothing.
  EXPECT_EQ(outcome(run(engine, "formulas.recentlyUsed")), R"(["MAX","IF","AVERAGE","SUM"])");
  for (const char* f : {"ABS", "SIN", "COS", "TAN", "EXP", "LN", "INT", "SIGN", "SQRT", "ODD", "ROUND"}) {
    engine.action_log.push_back(CommandRequest{"cell.set", Json{{"cell", "B1"}, {"input", std::string("=") + f + "(1)"}}});
  }
  const CommandResult recent = run(engine, "formulas.recentlyUsed");
  ASSERT_TRUE(recent.ok());
  // Eleven more functions on top of the four reach fifteen, but the list stops at ten, starting
  // with ROUND as the latest.
  EXPECT_EQ(recent.value().size(), 10u);
  EXPECT_EQ(recent.value()[0], "ROUND");
  EXPECT_EQ(outcome(run(engine, "formulas.useInFormula")), "invalid parameters for `formulas.useInFormula`: missing `name`");
  // No name Rates is defined in this book; the command does not check and just starts an edit with
  // the text.
  EXPECT_EQ(outcome(run(engine, "formulas.useInFormula", R"({"name": "Rates"})")), "null");
  ASSERT_FALSE(engine.ui_effects.empty());
  EXPECT_EQ(engine.ui_effects.back().kind, UiEffect::Kind::BeginEdit);
  EXPECT_EQ(engine.ui_effects.back().edit_text, "=Rates");
}

}  // namespace quorvel::engine::extra_import_test
