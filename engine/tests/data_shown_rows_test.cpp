// Edits over a filtered list (an AutoFilter's or a table's): the rows the filter hides keep their cells,
// in the model, after undo and in the saved file.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "model/hidden_rows.hpp"
#include "model/sheet_access.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::data_shown_rows_test {

using namespace quorvel::engine::testing;

// Region, Item, Amount, When over twelve rows; East on rows 2, 4, 8 and 12; the total in F1.
Engine east_list(bool as_table) {
  Engine engine = engine_with_blank_book();
  std::vector<std::pair<std::string, std::string>> entries{{"A1", "Region"}, {"B1", "Item"}, {"C1", "Amount"}, {"D1", "When"}};
  for (int row = 2; row <= 13; ++row) {
    const bool east = row == 2 || row == 4 || row == 8 || row == 12;
    const std::string n = std::to_string(row);
    entries.emplace_back("A" + n, east ? "East" : (row % 2 == 0 ? "West" : "North"));
    entries.emplace_back("B" + n, "item" + n);
    entries.emplace_back("C" + n, std::to_string(row * 10));
    entries.emplace_back("D" + n, "2026-01-" + std::string(row < 10 ? "0" : "") + n);
  }
  entries.emplace_back("F1", "=SUM(C2:C13)");
  EXPECT_TRUE(type_cells(engine, entries).ok());
  if (as_table) {
    EXPECT_TRUE(run(engine, "insert.table", R"({"range": "A1:D13"})").ok());
  }
  engine.active_book()->selection = {range("A2")};
  engine.active_book()->active_cell = cell("A2");
  if (!as_table) {
    EXPECT_TRUE(run(engine, "data.filter", R"({"range": "A1:D13"})").ok());
  }
  EXPECT_EQ(outcome(run(engine, "data.filterBy", R"({"column": "A", "values": ["East"]})")), R"({"hiddenRows":8})");
  return engine;
}

// A cell's text and, when it has one, its style ("46025#3"); "" for none.
std::string text_and_style(const model::Workbook& wb, const std::string& a1) {
  const core::CellRef at = cell(a1);
  const model::Cell* c = model::get_cell(wb.sheets[0]->cells, at.row, at.col);
  return formula_of(wb, a1) + (c != nullptr && c->style != 0 ? "#" + std::to_string(c->style) : "");
}

// The texts and styles of A..D of every row a filter hides, top to bottom, one line a row.
std::string hidden_rows_text(const model::Workbook& wb, bool styles = true) {
  const model::Sheet& s = *wb.sheets[0];
  std::string out;
  for (const model::RowRun& run : model::filtered_out_row_runs(s, range("A1:D100"))) {
    for (std::uint32_t row = run.first; row <= run.last; ++row) {
      std::string line;
      for (const char* col : {"A", "B", "C", "D"}) line += (styles ? text_and_style(wb, col + std::to_string(row + 1)) : formula_of(wb, col + std::to_string(row + 1))) + "|";
      if (line != "||||") out += line + "\n";  // an emptied row a shift left behind
    }
  }
  return out;
}

// Every cell of A1:K24 and the rows' hidden marks.
std::string sheet_text(const model::Workbook& wb) {
  std::string out;
  for (int row = 1; row <= 24; ++row) {
    out += model::row_hidden(*wb.sheets[0], std::uint32_t(row - 1)) ? "x " : ". ";
    for (char col = 'A'; col <= 'K'; ++col) out += formula_of(wb, std::string(1, col) + std::to_string(row)) + "|";
    out += "\n";
  }
  return out;
}

void select(Engine& engine, std::string_view a1) {
  engine.active_book()->selection = {range(a1)};
  engine.active_book()->active_cell = range(a1).start;
}

TEST(ShownRowsEdit, HiddenRowsKeepTheirCells) {
  const struct Case {
    const char* name;
    const char* setup;         // a command run first on `setup_at`, or ""
    const char* setup_at;
    const char* selection;
    const char* command;
    const char* params;
    const char* cell;          // a shown cell and what it holds after
    const char* holds;
    const char* total;         // F1 after
  } cases[] = {
      {"clear contents", "", "", "C2:C12", "edit.clearContents", "{}", "C4", "", "640"},
      {"clear all", "", "", "C2:C12", "edit.clearAll", "{}", "C8", "", "640"},
      {"clear formats", "", "", "C2:D12", "edit.clearFormats", "{}", "C4", "40", "900"},
      {"fill down", "", "", "C2:C12", "edit.fillDown", "{}", "C12", "20", "720"},
      {"fill up", "", "", "C2:C12", "edit.fillUp", "{}", "C2", "120", "1120"},
      {"fill right", "", "", "C2:D12", "edit.fillRight", "{}", "D8", "80", "900"},
      {"series", "", "", "C2:C12", "edit.fillSeries", R"({"step": 1})", "C4", "21", "726"},
      {"auto fill", "", "", "C2", "edit.autoFill", R"({"target": "C2:C12", "mode": "copy"})", "C8", "20", "720"},
      {"paste one cell", "edit.copy", "C13", "C2:C12", "edit.paste", "{}", "C8", "130", "1160"},
      {"paste special add", "edit.copy", "C13", "C2:C12", "edit.pasteSpecial", R"({"what": "values", "operation": "add"})",
       "C4", "170", "1420"},
      {"copy and paste", "edit.copy", "C2:C12", "J20", "edit.paste", "{}", "J21", "40", "900"},
      {"cut and paste", "edit.cut", "C2:C12", "J20", "edit.paste", "{}", "J22", "80", "640"},
      {"delete rows", "", "", "A4:D8", "home.deleteRows", "{}", "A4", "North", "780"},
      {"delete cells up", "", "", "A4:D8", "home.deleteCells", R"({"shift": "up"})", "A7", "North", "780"},
  };
  for (const bool as_table : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (as_table ? " (table)" : " (range)"));
      Engine engine = east_list(as_table);
      const std::string before = sheet_text(model_of(engine));
      const std::string hidden = hidden_rows_text(model_of(engine));
      const std::string hidden_texts = hidden_rows_text(model_of(engine), false);
      if (*c.setup != 0) {
        select(engine, c.setup_at);
        ASSERT_TRUE(run(engine, c.setup).ok());
      }
      select(engine, c.selection);
      const CommandResult done = run(engine, c.command, c.params);
      ASSERT_TRUE(done.ok()) << outcome(done);
      EXPECT_EQ(hidden_rows_text(model_of(engine)), hidden);
      EXPECT_EQ(formula_at(engine, c.cell), c.holds);
      EXPECT_EQ(number_of(engine, "F1"), std::stod(c.total));

      const std::string path =
          (std::filesystem::temp_directory_path() / ("quorvel_shown_rows_" + std::to_string(::getpid()) + ".xlsx")).string();
      ASSERT_TRUE(run(engine, "file.saveAs", Json{{"path", path}}.dump()).ok());
      Engine reopened;
      ASSERT_TRUE(run(reopened, "file.open", Json{{"path", path}}.dump()).ok());
      EXPECT_EQ(hidden_rows_text(model_of(reopened), false), hidden_texts) << "in the saved file";
      std::filesystem::remove(path);

      ASSERT_TRUE(run(engine, "edit.undo").ok());
      EXPECT_EQ(sheet_text(model_of(engine)), before) << "one undo gives the edit back";
    }
  }
}

// Rows hidden by hand, with no filter, are edited as any other.
TEST(ShownRowsEdit, RowsHiddenByHandAreCleared) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}}).ok());
  select(engine, "A2");
  ASSERT_TRUE(run(engine, "home.hideRows").ok());
  ASSERT_TRUE(model::row_hidden(*model_of(engine).sheets[0], 1));
  select(engine, "A1:A3");
  ASSERT_TRUE(run(engine, "edit.clearContents").ok());
  EXPECT_EQ(formula_at(engine, "A2"), "");
}

// Remove Duplicates moves rows up: the filter then hides the rows that fail it, whichever they are.
TEST(ShownRowsEdit, RemoveDuplicatesKeepsTheFilterTrue) {
  Engine engine = east_list(false);
  // A duplicate of row 3 among the hidden rows.
  ASSERT_TRUE(type_cells(engine, {{"A5", "North"}, {"B5", "item3"}, {"C5", "30"}, {"D5", "2026-01-03"}}).ok());
  select(engine, "A1:D13");
  ASSERT_EQ(outcome(run(engine, "data.removeDuplicates", R"({"columns": ["A", "B", "C"]})")),
            R"({"remaining":11,"removed":1})");
  const model::Sheet& s = *model_of(engine).sheets[0];
  for (std::uint32_t row = 1; row <= 12; ++row) {
    const bool east = formula_at(engine, "A" + std::to_string(row + 1)) == "East";
    EXPECT_EQ(model::row_hidden(s, row), !east) << "row " << row + 1;
  }
}

// Commands that move rows of the filtered list: afterwards every hidden row fails the filter and every
// shown row holding a region meets it (a row just inserted is shown, empty).
TEST(ShownRowsEdit, RowsMovedKeepTheFilterTrue) {
  const struct {
    const char* command;
    const char* selection;
    const char* params;
  } cases[] = {
      {"home.insertRows", "A5", R"({"rows": "5:6"})"},
      {"home.insertCells", "A4:D4", R"({"shift": "down"})"},
      {"home.deleteCells", "A2:D2", R"({"shift": "up"})"},
      {"home.deleteRows", "A4:D8", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Engine engine = east_list(false);
    select(engine, c.selection);
    ASSERT_TRUE(run(engine, c.command, c.params).ok());
    const model::Sheet& s = *model_of(engine).sheets[0];
    for (std::uint32_t row = 1; row <= 15; ++row) {
      const std::string region = formula_at(engine, "A" + std::to_string(row + 1));
      if (model::row_hidden(s, row)) {
        EXPECT_NE(region, "East") << "row " << row + 1;
      } else if (!region.empty()) {
        EXPECT_EQ(region, "East") << "row " << row + 1;
      }
    }
  }
}

// "x" for each hidden row of 2..13, "." for each shown one.
std::string hidden_marks(const Engine& engine) {
  std::string out;
  for (std::uint32_t row = 1; row <= 12; ++row) out += model::row_hidden(*model_of(engine).sheets[0], row) ? 'x' : '.';
  return out;
}

std::string table_shown_rows_path(std::string_view name) {
  return (std::filesystem::temp_directory_path() / ("quorvel_table_filter_" + std::string(name) + "_" +
                                                    std::to_string(::getpid()) + ".xlsx")).string();
}

// A table's filter, made by the filter command or by a slicer, is saved with its criterion; reopened it
// is the table's one filter: the same rows hidden, Clear shows them, a new criterion replaces it.
TEST(TableFilterSaved, ReopenedClearedAndReplaced) {
  for (const bool by_slicer : {false, true}) {
    SCOPED_TRACE(by_slicer ? "slicer" : "data.filterBy");
    Engine engine = engine_with_blank_book();
    std::vector<std::pair<std::string, std::string>> entries{{"A1", "Region"}, {"B1", "Amount"}};
    for (int row = 2; row <= 13; ++row) {
      const bool east = row == 2 || row == 4 || row == 8 || row == 12;
      entries.emplace_back("A" + std::to_string(row), east ? "East" : "West");
      entries.emplace_back("B" + std::to_string(row), std::to_string(row));
    }
    ASSERT_TRUE(type_cells(engine, entries).ok());
    ASSERT_TRUE(run(engine, "insert.table", R"({"range": "A1:B13"})").ok());
    select(engine, "A2");
    if (by_slicer) {
      ASSERT_TRUE(run(engine, "insert.slicer", R"({"column": "Region"})").ok());
      ASSERT_TRUE(run(engine, "slicer.toggle", R"({"value": "East"})").ok());
    } else {
      ASSERT_TRUE(run(engine, "data.filterBy", R"({"column": "A", "values": ["East"]})").ok());
    }
    const std::string east = ".x.xxx.xxx.x";
    ASSERT_EQ(hidden_marks(engine), east);
    const std::string path = table_shown_rows_path(by_slicer ? "slicer" : "command");
    ASSERT_TRUE(run(engine, "file.saveAs", Json{{"path", path}}.dump()).ok());

    Engine reopened;
    ASSERT_TRUE(run(reopened, "file.open", Json{{"path", path}}.dump()).ok());
    const model::Sheet& sheet = *model_of(reopened).sheets[0];
    ASSERT_TRUE(sheet.autofilter.has_value()) << "the table's filter is the filter of its range";
    EXPECT_EQ(a1(sheet.autofilter->range), "A1:B13");
    ASSERT_EQ(sheet.autofilter->criteria.size(), 1u);
    EXPECT_EQ(sheet.autofilter->criteria[0].criterion, (model::FilterCriterion{model::FilterValues{{"East"}, false}}));
    EXPECT_TRUE(sheet.tables[0].filter.empty());
    EXPECT_EQ(hidden_marks(reopened), east);
    EXPECT_TRUE(model::is_filter_button_cell(sheet, 0, 0));

    ASSERT_TRUE(run(reopened, "data.clearFilter").ok());
    EXPECT_EQ(hidden_marks(reopened), "............");
    select(reopened, "A2");
    ASSERT_TRUE(run(reopened, "data.filterBy", R"({"column": "A", "values": ["West"]})").ok());
    EXPECT_EQ(hidden_marks(reopened), "x.x...x...x.");
    ASSERT_TRUE(run(reopened, "file.saveAs", Json{{"path", path}}.dump()).ok());
    Engine again;
    ASSERT_TRUE(run(again, "file.open", Json{{"path", path}}.dump()).ok());
    const model::Sheet& last = *model_of(again).sheets[0];
    ASSERT_TRUE(last.autofilter.has_value());
    EXPECT_EQ(last.autofilter->criteria, (std::vector<model::FilterEntry>{{0, model::FilterValues{{"West"}, false}}}));
    EXPECT_EQ(hidden_marks(again), "x.x...x...x.");
    std::filesystem::remove(path);

    // Filter off in the table takes the filter with the buttons.
    Engine off = std::move(again);
    select(off, "A2");
    ASSERT_TRUE(run(off, "data.filter").ok());
    EXPECT_FALSE(model_of(off).sheets[0]->autofilter.has_value());
    EXPECT_EQ(hidden_marks(off), "............");
  }
}

// A table's own criteria (a file's second filtered table, say) stay over the range as the sheet's filter
// when the table becomes a range: its hidden rows keep a filter that shows them again.
TEST(TableFilterSaved, ConvertToRangeKeepsTheTablesOwnFilter) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "Region"}, {"A2", "East"}, {"A3", "West"}, {"A4", "Total"}}).ok());
  ASSERT_TRUE(run(engine, "insert.table", R"({"range": "A1:A4"})").ok());
  prepare(engine, [](model::Workbook& wb) {
    model::Sheet& s = *model::sheet_mut(wb, 0);
    s.tables.mut(0).filter = {model::FilterEntry{0, model::FilterValues{{"East"}, false}}};
    s.tables.mut(0).totals_row = true;
    model::set_rows_hidden(s, 2, 2, true);
  });
  ASSERT_TRUE(run(engine, "table.convertToRange", R"({"table": "Table1"})").ok());
  const model::Sheet& sheet = *model_of(engine).sheets[0];
  ASSERT_TRUE(sheet.autofilter.has_value());
  EXPECT_EQ(a1(sheet.autofilter->range), "A1:A3") << "the totals row is no data to filter";
  EXPECT_EQ(sheet.autofilter->criteria, (std::vector<model::FilterEntry>{{0, model::FilterValues{{"East"}, false}}}));
  ASSERT_TRUE(run(engine, "data.clearFilter").ok());
  EXPECT_FALSE(model::row_hidden(*model_of(engine).sheets[0], 2));
}

// A block of several rows pasted over a filtered list would lose the rows that land on hidden ones: it is
// refused and nothing changes; a one-row block tiled over the shown rows is pasted, on the shown rows only.
TEST(ShownRowsEdit, ABlockOfRowsIsNotPastedOverHiddenRows) {
  for (const bool as_table : {false, true}) {
    SCOPED_TRACE(as_table ? "table" : "range");
    Engine engine = east_list(as_table);
    ASSERT_TRUE(type_cells(engine, {{"J20", "1"}, {"J21", "2"}, {"K20", "5"}}).ok());
    select(engine, "J20:J21");
    ASSERT_TRUE(run(engine, "edit.copy").ok());
    select(engine, "C2");
    const std::string before = sheet_text(*engine.active_book()->model);
    EXPECT_EQ(outcome(run(engine, "edit.paste")),
              "The pasted rows would land on rows a filter hides. Paste them where no row is hidden, or clear the "
              "filter first.");
    EXPECT_EQ(sheet_text(*engine.active_book()->model), before);
    // Text of several rows from another program is refused there too; one row of it is pasted.
    EXPECT_EQ(outcome(run(engine, "edit.paste", R"({"text": "7\n8\n"})")),
              "The pasted rows would land on rows a filter hides. Paste them where no row is hidden, or clear the "
              "filter first.");
    EXPECT_EQ(sheet_text(*engine.active_book()->model), before);
    ASSERT_TRUE(run(engine, "edit.paste", R"({"text": "7\t9\n"})").ok());
    EXPECT_EQ(formula_of(*engine.active_book()->model, "C2"), "7");
    EXPECT_EQ(formula_of(*engine.active_book()->model, "D2"), "9");
    // One row, by rows' road or cell by cell, lands on the shown rows only.
    select(engine, "K20");
    ASSERT_TRUE(run(engine, "edit.copy").ok());
    select(engine, "C2:C12");
    ASSERT_TRUE(run(engine, "edit.paste").ok());
    EXPECT_EQ(formula_of(*engine.active_book()->model, "C8"), "5");
    EXPECT_EQ(formula_of(*engine.active_book()->model, "C3"), "30");
  }
}

}  // namespace quorvel::engine::data_shown_rows_test
