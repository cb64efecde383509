// A filtered list keeps the rows its filter hides on every road that writes cells, in every column of
// those rows; its criteria follow their columns through inserts and deletes, a table's filter follows
// the table's range, and a slicer shows the filter as it stands.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "model/hidden_rows.hpp"
#include "model/sheet_access.hpp"
#include "model/slicer.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::data_filter_roads_test {

using namespace quorvel::engine::testing;

// Name, Region, Qty over A1:C9 with a note per row in E; filtered to Region = East, which hides rows
// 3, 4, 6 and 8.
Engine noted_list(bool as_table) {
  Engine engine = engine_with_blank_book();
  std::vector<std::pair<std::string, std::string>> entries{{"A1", "Name"}, {"B1", "Region"}, {"C1", "Qty"}, {"E1", "Note"}};
  for (int row = 2; row <= 9; ++row) {
    const std::string n = std::to_string(row);
    const bool west = row == 3 || row == 4 || row == 6 || row == 8;
    entries.emplace_back("A" + n, "n" + n + " x");
    entries.emplace_back("B" + n, west ? "West" : "East");
    entries.emplace_back("C" + n, std::to_string((row - 1) * 10));
    entries.emplace_back("E" + n, "note" + n);
  }
  entries.emplace_back("F2", "note2");  // an example for Flash Fill
  entries.emplace_back("G1", "g1");
  entries.emplace_back("G2", "g2");
  EXPECT_TRUE(type_cells(engine, entries).ok());
  if (as_table) {
    EXPECT_TRUE(run(engine, "insert.table", R"({"range": "A1:C9"})").ok());
  }
  engine.active_book()->selection = {range("A2")};
  engine.active_book()->active_cell = cell("A2");
  if (!as_table) {
    EXPECT_TRUE(run(engine, "data.filter", R"({"range": "A1:C9"})").ok());
  }
  EXPECT_EQ(outcome(run(engine, "data.filterBy", R"({"column": "B", "values": ["East"]})")), R"({"hiddenRows":4})");
  return engine;
}

void select(Engine& engine, std::string_view a1_text) {
  engine.active_book()->selection = {range(a1_text)};
  engine.active_book()->active_cell = range(a1_text).start;
}

// "x" for each hidden row of 1..`last`, "." for each shown one.
std::string marks(const model::Workbook& wb, std::uint32_t last = 12) {
  std::string out;
  for (std::uint32_t row = 0; row < last; ++row) out += model::row_hidden(*wb.sheets[0], row) ? 'x' : '.';
  return out;
}

// A..G of rows 3, 4, 6 and 8, the rows the filter hides.
std::string hidden_cells(const model::Workbook& wb) {
  std::string out;
  for (int row : {3, 4, 6, 8}) {
    for (char col = 'A'; col <= 'G'; ++col) out += formula_of(wb, std::string(1, col) + std::to_string(row)) + "|";
    out += "\n";
  }
  return out;
}

// A1:G40 and the hidden marks of rows 1..40.
std::string sheet_text(const model::Workbook& wb) {
  std::string out = marks(wb, 40) + "\n";
  for (int row = 1; row <= 40; ++row) {
    for (char col = 'A'; col <= 'G'; ++col) out += formula_of(wb, std::string(1, col) + std::to_string(row)) + "|";
    out += "\n";
  }
  return out;
}

std::string temp_book(std::string_view name) {
  return (std::filesystem::temp_directory_path() /
          ("quorvel_filter_roads_" + std::string(name) + "_" + std::to_string(::getpid()) + ".xlsx")).string();
}

Engine saved_and_reopened(Engine& engine, std::string_view name) {
  const std::string path = temp_book(name);
  EXPECT_TRUE(run(engine, "file.saveAs", Json{{"path", path}}.dump()).ok());
  Engine reopened;
  EXPECT_TRUE(run(reopened, "file.open", Json{{"path", path}}.dump()).ok());
  std::filesystem::remove(path);
  return reopened;
}

constexpr const char* BLOCK_REFUSED =
    "!The pasted rows would land on rows a filter hides. Paste them where no row is hidden, or clear the filter first.";

TEST(FilterRoads, HiddenRowsKeepTheirCellsOnEveryRoad) {
  const struct Case {
    const char* name;
    const char* setup;     // run first over `setup_at`, or ""
    const char* setup_at;
    const char* selection;
    const char* command;
    const char* params;
    const char* cell;      // a shown cell and what it holds after ("!": the command is refused, with
    const char* holds;     // the message that follows when one does)
  } cases[] = {
      {"delete beside the list", "", "", "E2:E9", "edit.clearContents", "{}", "E5", ""},
      {"fill down beside the list", "", "", "E2:E9", "edit.fillDown", "{}", "E9", "note2"},
      {"fill handle beside the list", "", "", "E2", "edit.autoFill", R"({"target": "E2:E9", "mode": "copy"})", "E7", "note2"},
      {"series beside the list", "", "", "C2:E9", "edit.fillSeries", R"({"step": 1})", "C5", "11"},
      {"one cell pasted beside the list", "edit.copy", "G1", "E2:E9", "edit.paste", "{}", "E9", "g1"},
      {"paste special beside the list", "edit.copy", "C9", "E2:E9", "edit.pasteSpecial", R"({"what": "values"})", "E5", "80"},
      {"block pasted beside the list", "edit.copy", "G1:G2", "E2", "edit.paste", "{}", "E2", BLOCK_REFUSED},
      {"Ctrl+Enter", "", "", "C2:C9", "range.fill", R"({"input": "7"})", "C9", "7"},
      {"Ctrl+Enter beside the list", "", "", "E2:E9", "range.fill", R"({"input": "=C2*2"})", "E5", "=C5*2"},
      {"cut block pasted onto the list", "edit.cut", "G1:G2", "C2", "edit.paste", "{}", "C2", BLOCK_REFUSED},
      {"cut block moved beside the list", "edit.cut", "G1:G2", "E4", "edit.paste", R"({"at": "E2"})", "E2", BLOCK_REFUSED},
      {"cut row moved onto a shown row", "edit.cut", "G1", "E5", "edit.paste", "{}", "E5", "g1"},
      {"flash fill beside the list", "", "", "F3", "edit.flashFill", "{}", "F5", "note5"},
      {"text to columns", "", "", "A1:A9", "data.textToColumns", R"({"delimiters": [" "]})", "B5", "x"},
      {"merge", "", "", "A1:B9", "home.mergeCells", "{}", "A1", "!"},
      {"merge and center beside the list", "", "", "E2:F9", "home.mergeCenter", "{}", "E2", "!"},
      {"merge across beside the list", "", "", "E2:F9", "home.mergeAcross", "{}", "E2", "!"},
  };
  for (const bool as_table : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (as_table ? " (table)" : " (range)"));
      Engine engine = noted_list(as_table);
      const std::string before = sheet_text(model_of(engine));
      const std::string hidden = hidden_cells(model_of(engine));
      if (*c.setup != 0) {
        select(engine, c.setup_at);
        ASSERT_TRUE(run(engine, c.setup).ok());
      }
      select(engine, c.selection);
      const CommandResult done = run(engine, c.command, c.params);
      EXPECT_EQ(hidden_cells(model_of(engine)), hidden);
      if (*c.holds == '!') {
        EXPECT_FALSE(done.ok());
        if (c.holds[1] != 0) {
          EXPECT_EQ(outcome(done), c.holds + 1);
        }
        EXPECT_EQ(sheet_text(model_of(engine)), before) << "a refused edit changes nothing";
        continue;
      }
      ASSERT_TRUE(done.ok()) << outcome(done);
      EXPECT_EQ(formula_at(engine, c.cell), c.holds);
      EXPECT_EQ(marks(model_of(engine)), "..xx.x.x....");

      Engine reopened = saved_and_reopened(engine, "roads");
      EXPECT_EQ(hidden_cells(model_of(reopened)), hidden) << "in the saved file";

      ASSERT_TRUE(run(engine, "edit.undo").ok());
      EXPECT_EQ(sheet_text(model_of(engine)), before) << "one undo gives the edit back";
    }
  }
}

// The criterion of each filtered column, as "offset:value" in list order.
std::string criteria_text(const std::vector<model::FilterEntry>& entries) {
  std::string out;
  for (const model::FilterEntry& e : entries) {
    out += std::to_string(e.column) + ":";
    if (const auto* v = std::get_if<model::FilterValues>(&e.criterion)) {
      for (const std::string& s : v->values) out += s;
    }
    out += " ";
  }
  return out;
}

// Rows of a filtered list cut and inserted elsewhere: the shown rows move, once each; the hidden ones
// stay where they were, once each. The filter goes with its header row, and the rows it hid, left
// behind, are shown.
TEST(FilterRoads, InsertCutCellsMovesTheShownRowsOnly) {
  Engine engine = noted_list(false);
  const std::string before = sheet_text(model_of(engine));
  select(engine, "1:9");
  ASSERT_TRUE(run(engine, "edit.cut").ok());
  select(engine, "A20");
  const CommandResult done = run(engine, "home.insertCopiedCells", R"({"at": "A20"})");
  ASSERT_TRUE(done.ok()) << outcome(done);
  // Rows 1, 2, 5, 7 and 9 were deleted above row 20: the moved rows are 15..19, the hidden ones 1..4.
  std::vector<std::string> column_a;
  for (int row = 1; row <= 30; ++row) column_a.push_back(formula_at(engine, "A" + std::to_string(row)));
  const std::vector<std::string> expected_top{"n3 x", "n4 x", "n6 x", "n8 x"};
  EXPECT_EQ(std::vector<std::string>(column_a.begin(), column_a.begin() + 4), expected_top);
  const std::vector<std::string> expected_moved{"Name", "n2 x", "n5 x", "n7 x", "n9 x"};
  EXPECT_EQ(std::vector<std::string>(column_a.begin() + 14, column_a.begin() + 19), expected_moved);
  for (const char* name : {"n2 x", "n3 x", "n5 x", "n8 x", "Name"}) {
    EXPECT_EQ(std::count(column_a.begin(), column_a.end(), name), 1) << name;
  }
  EXPECT_EQ(formula_at(engine, "E16"), "note2");
  EXPECT_EQ(formula_at(engine, "E1"), "note3");
  const model::Sheet& sheet = *model_of(engine).sheets[0];
  ASSERT_TRUE(sheet.autofilter.has_value());
  EXPECT_EQ(a1(sheet.autofilter->range), "A15:C19");
  EXPECT_EQ(criteria_text(sheet.autofilter->criteria), "1:East ");
  EXPECT_EQ(marks(model_of(engine), 25), std::string(25, '.')) << "no row hidden without a filter over it";
  Engine reopened = saved_and_reopened(engine, "cut_rows");
  EXPECT_EQ(formula_at(reopened, "A1"), "n3 x");
  EXPECT_EQ(formula_at(reopened, "A15"), "Name");
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(sheet_text(model_of(engine)), before);

  // Rows cut below the list and moved above it; the filter stays, its hidden rows with it.
  ASSERT_TRUE(type_cells(engine, {{"A30", "moved"}}).ok());
  select(engine, "30:30");
  ASSERT_TRUE(run(engine, "edit.cut").ok());
  ASSERT_TRUE(run(engine, "home.insertCopiedCells", R"({"at": "A1"})").ok());
  EXPECT_EQ(formula_at(engine, "A1"), "moved");
  EXPECT_EQ(a1(model_of(engine).sheets[0]->autofilter->range), "A2:C10");
  EXPECT_EQ(marks(model_of(engine)), "...xx.x.x...");

  // A filtered table's header cut with its shown rows would leave its hidden records behind.
  Engine table = noted_list(true);
  const std::string table_before = sheet_text(model_of(table));
  select(table, "1:9");
  ASSERT_TRUE(run(table, "edit.cut").ok());
  EXPECT_EQ(outcome(run(table, "home.insertCopiedCells", R"({"at": "A20"})")),
            "The cut rows hold the header of a filtered table whose hidden rows would stay behind. Clear the filter "
            "first, or cut the table's rows without its header.");
  EXPECT_EQ(sheet_text(model_of(table)), table_before);
  // Its shown records without the header move.
  select(table, "2:9");
  ASSERT_TRUE(run(table, "edit.cut").ok());
  ASSERT_TRUE(run(table, "home.insertCopiedCells", R"({"at": "A20"})").ok());
  EXPECT_EQ(formula_at(table, "A16"), "n2 x");
  EXPECT_EQ(formula_at(table, "A19"), "n9 x");
  EXPECT_EQ(formula_at(table, "A2"), "n3 x");
  EXPECT_EQ(hidden_cells(model_of(table)).substr(0, 5), "n4 x|");
}

// Rows deleted over a filtered table go in one pass: its header among them is refused unless every
// row of the table goes (its hidden records stay, so it does not), and its total row among them is
// removed, the records staying records.
TEST(FilterRoads, DeletedShownRowsKeepTheTableTrue) {
  Engine table = noted_list(true);
  ASSERT_TRUE(run(table, "table.totalRow", R"({"on": true})").ok());
  ASSERT_EQ(a1(model_of(table).sheets[0]->tables[0].range), "A1:C10");
  const std::string before = sheet_text(model_of(table));
  EXPECT_EQ(outcome(run(table, "home.deleteRows", R"({"rows": "1:10"})")),
            "This operation isn't allowed: it would delete the header row of the table Table1. Delete the whole "
            "table, or convert it to a range first.");
  EXPECT_EQ(sheet_text(model_of(table)), before);
  const CommandResult deleted = run(table, "home.deleteRows", R"({"rows": "2:10"})");
  ASSERT_TRUE(deleted.ok()) << outcome(deleted);
  const model::Table& t = model_of(table).sheets[0]->tables[0];
  EXPECT_FALSE(t.totals_row);
  EXPECT_EQ(a1(t.range), "A1:C5");
  for (const char* name : {"n3 x", "n4 x", "n6 x", "n8 x"}) {
    EXPECT_NE(sheet_text(model_of(table)).find(name), std::string::npos) << name;
  }
  ASSERT_TRUE(run(table, "edit.undo").ok());
  EXPECT_EQ(sheet_text(model_of(table)), before);
}

// The same on the paste road (a drag of the cells by their border too): the shown rows of a filtered
// table cut with its header are not moved away from its hidden records, wherever they are pasted; its
// records without the header are.
TEST(FilterRoads, CutTableHeaderIsNotPastedAwayFromItsHiddenRows) {
  for (const char* at : {"J20", "A30"}) {
    SCOPED_TRACE(at);
    Engine table = noted_list(true);
    const std::string before = sheet_text(model_of(table));
    select(table, "A1:C9");
    ASSERT_TRUE(run(table, "edit.cut").ok());
    EXPECT_EQ(outcome(run(table, "edit.paste", Json{{"at", at}}.dump())),
              "The cut rows hold the header of a filtered table whose hidden rows would stay behind. Clear the "
              "filter first, or cut the table's rows without its header.");
    EXPECT_EQ(sheet_text(model_of(table)), before);
    ASSERT_EQ(model_of(table).sheets[0]->tables.size(), 1u);
    EXPECT_EQ(model_of(table).sheets[0]->tables[0].columns[0].name, "Name");
  }
  Engine table = noted_list(true);
  select(table, "A2:C9");
  ASSERT_TRUE(run(table, "edit.cut").ok());
  ASSERT_TRUE(run(table, "edit.paste", R"({"at": "J20"})").ok());
  EXPECT_EQ(formula_at(table, "J20"), "n2 x");
  EXPECT_EQ(formula_at(table, "A3"), "n3 x");
  EXPECT_EQ(model_of(table).sheets[0]->tables[0].columns[0].name, "Name");
}

TEST(FilterRoads, CriteriaFollowTheirColumns) {
  const struct Case {
    const char* name;
    const char* selection;
    const char* command;
    const char* params;
    const char* range;     // the filter's range after
    const char* criteria;  // and its criteria
    const char* hidden;    // rows 1..12 after a reapply
  } cases[] = {
      {"column inserted at B", "B1", "home.insertColumns", R"({"cols": "B:B"})", "A1:D9", "2:East ", "..xx.x.x...."},
      {"column A deleted", "A1", "home.deleteColumns", R"({"cols": "A:A"})", "A1:B9", "0:East ", "..xx.x.x...."},
      {"column inserted at A", "A1", "home.insertColumns", R"({"cols": "A:A"})", "B1:D9", "1:East ", "..xx.x.x...."},
      {"cells shifted right through the list", "A1:A9", "home.insertCells", R"({"shift": "right"})", "B1:D9", "1:East ",
       "..xx.x.x...."},
      {"cells shifted right inside the list", "B1:B9", "home.insertCells", R"({"shift": "right"})", "A1:D9", "2:East ",
       "..xx.x.x...."},
      {"the filtered column dragged after Qty", "C1", "sheet.moveColumns", R"({"cols": "C:C", "before": 1})", "A1:C9",
       "2:East ", "..xx.x.x...."},
      {"cells shifted left through the list", "A1:A9", "home.deleteCells", R"({"shift": "left"})", "A1:B9", "0:East ",
       "..xx.x.x...."},
      {"the filtered column deleted", "B1", "home.deleteColumns", R"({"cols": "B:B"})", "A1:B9", "", "............"},
      {"the filtered cells deleted left", "B1:B9", "home.deleteCells", R"({"shift": "left"})", "A1:B9", "", "............"},
  };
  for (const bool as_table : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (as_table ? " (table)" : " (range)"));
      Engine engine = noted_list(as_table);
      select(engine, c.selection);
      const CommandResult done = run(engine, c.command, c.params);
      ASSERT_TRUE(done.ok()) << outcome(done);
      const model::Sheet& sheet = *model_of(engine).sheets[0];
      ASSERT_TRUE(sheet.autofilter.has_value());
      EXPECT_EQ(a1(sheet.autofilter->range), c.range);
      EXPECT_EQ(criteria_text(sheet.autofilter->criteria), c.criteria);
      EXPECT_EQ(marks(model_of(engine)), c.hidden) << "after the edit";
      select(engine, "A1");
      ASSERT_TRUE(run(engine, "data.reapply").ok());
      EXPECT_EQ(marks(model_of(engine)), c.hidden) << "after a reapply";

      Engine reopened = saved_and_reopened(engine, "criteria");
      const model::Sheet& saved = *model_of(reopened).sheets[0];
      // A table whose filter holds no criterion is saved with its buttons alone.
      ASSERT_TRUE(saved.autofilter.has_value() || (as_table && *c.criteria == 0));
      if (saved.autofilter) {
        EXPECT_EQ(criteria_text(saved.autofilter->criteria), c.criteria) << "in the saved file";
      }
      ASSERT_TRUE(run(reopened, "data.reapply").ok());
      EXPECT_EQ(marks(model_of(reopened)), c.hidden) << "reapplied in the saved file";
    }
  }
}

// A row hidden by hand below the list stays hidden when the filter's criterion goes with its column, or
// when the filtered table is resized.
TEST(FilterRoads, RowsHiddenByHandStayHidden) {
  for (const bool as_table : {false, true}) {
    SCOPED_TRACE(as_table ? "table" : "range");
    Engine engine = noted_list(as_table);
    ASSERT_TRUE(type_cells(engine, {{"A11", "by hand"}}).ok());
    select(engine, "A11");
    ASSERT_TRUE(run(engine, "home.hideRows").ok());
    select(engine, "B1");
    ASSERT_TRUE(run(engine, "home.deleteColumns", R"({"cols": "B:B"})").ok());
    EXPECT_EQ(marks(model_of(engine)), "..........x.");
    ASSERT_TRUE(run(engine, "edit.undo").ok());
    EXPECT_EQ(marks(model_of(engine)), "..xx.x.x..x.");
    if (as_table) {
      select(engine, "A2");
      ASSERT_TRUE(run(engine, "table.resize", R"({"range": "A1:C11"})").ok());
      EXPECT_EQ(marks(model_of(engine)), "..xx.x.x.xx.") << "rows 10 and 11 join the table, and fail East";
    }
  }
}

// A slicer on a filtered table: a column inserted before its column leaves its choice; the filter's
// own commands show in it, and it is saved so.
TEST(FilterRoads, SlicerShowsTheFilterAsItIs) {
  Engine engine = noted_list(true);
  select(engine, "B2");
  ASSERT_TRUE(run(engine, "data.clearFilter").ok());
  ASSERT_TRUE(run(engine, "insert.slicer", R"({"column": "Region"})").ok());
  ASSERT_TRUE(run(engine, "slicer.toggle", R"({"value": "East"})").ok());
  const auto selected = [](const Engine& e) {
    const std::optional<std::vector<std::string>>& s = model_of(e).sheets[0]->slicers.at(0).selected;
    if (!s) return std::string("(all)");
    std::string out;
    for (const std::string& v : *s) out += v + ";";
    return out;
  };
  ASSERT_EQ(selected(engine), "East;");
  ASSERT_EQ(marks(model_of(engine)), "..xx.x.x....");

  select(engine, "A1");
  ASSERT_TRUE(run(engine, "home.insertColumns", R"({"cols": "B:B"})").ok());
  EXPECT_EQ(selected(engine), "East;");
  EXPECT_EQ(criteria_text(model_of(engine).sheets[0]->autofilter->criteria), "2:East ");
  ASSERT_TRUE(run(engine, "data.reapply").ok());
  EXPECT_EQ(marks(model_of(engine)), "..xx.x.x....");
  {
    Engine reopened = saved_and_reopened(engine, "slicer_column");
    EXPECT_EQ(selected(reopened), "East;") << "in the saved file";
    EXPECT_EQ(marks(model_of(reopened)), "..xx.x.x....");
  }

  select(engine, "C2");
  ASSERT_TRUE(run(engine, "data.filterBy", R"({"column": "C", "values": ["West"]})").ok());
  EXPECT_EQ(selected(engine), "West;") << "a filter from the header menu";
  ASSERT_TRUE(run(engine, "data.clearFilter").ok());
  EXPECT_EQ(selected(engine), "(all)") << "Clear";
  ASSERT_TRUE(run(engine, "data.filterBy", R"({"column": "C", "values": ["East"]})").ok());
  ASSERT_TRUE(run(engine, "data.reapply").ok());
  EXPECT_EQ(selected(engine), "East;") << "Reapply";
  {
    Engine reopened = saved_and_reopened(engine, "slicer_menu");
    EXPECT_EQ(selected(reopened), "East;") << "in the saved file";
  }
  ASSERT_TRUE(run(engine, "data.filter").ok());
  EXPECT_EQ(selected(engine), "(all)") << "Filter off";
  EXPECT_EQ(marks(model_of(engine)), "............");
  Engine reopened = saved_and_reopened(engine, "slicer_off");
  EXPECT_EQ(selected(reopened), "(all)") << "in the saved file";
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(selected(engine), "East;") << "undone";
}

// A filtered table resized: rows that leave it are shown, rows that join it are filtered; reopened and
// cleared, no row stays hidden.
TEST(FilterRoads, ResizedTableCarriesItsFilter) {
  for (const char* next : {"A1:C5", "A1:C12", "A1:B9"}) {
    SCOPED_TRACE(next);
    Engine engine = noted_list(true);
    ASSERT_TRUE(type_cells(engine, {{"A10", "n10 x"}, {"B10", "West"}, {"A11", "n11 x"}, {"B11", "East"},
                                    {"A12", "n12 x"}, {"B12", "West"}}).ok());
    select(engine, "A2");
    ASSERT_TRUE(run(engine, "table.resize", Json{{"range", next}}.dump()).ok());
    const model::Sheet& sheet = *model_of(engine).sheets[0];
    ASSERT_TRUE(sheet.autofilter.has_value());
    EXPECT_EQ(a1(sheet.autofilter->range), next);
    EXPECT_EQ(criteria_text(sheet.autofilter->criteria), "1:East ");
    const std::string hidden = std::string(next) == "A1:C5" ? "..xx........" : std::string(next) == "A1:C12" ? "..xx.x.x.x.x" : "..xx.x.x....";
    EXPECT_EQ(marks(model_of(engine)), hidden);

    Engine reopened = saved_and_reopened(engine, "resized");
    EXPECT_EQ(marks(model_of(reopened)), hidden);
    select(reopened, "A2");
    ASSERT_TRUE(run(reopened, "data.clearFilter").ok());
    EXPECT_EQ(marks(model_of(reopened)), "............") << "Clear reaches every row";

    ASSERT_TRUE(run(engine, "edit.undo").ok());
    EXPECT_EQ(a1(model_of(engine).sheets[0]->autofilter->range), "A1:C9");
    EXPECT_EQ(marks(model_of(engine)), "..xx.x.x....");
  }
}

}  // namespace quorvel::engine::data_filter_roads_test
