/*
 * Checks that a table's column names follow its header cells, and that formulas naming a column
 * follow the new name. All but the last test start from engine_with_table, which builds a
 * two-sheet workbook with one table and formulas inside it, beside it and on the other sheet. A
 * test then edits a header, through type_cells or a transaction body, and reads the column list,
 * formula texts and values back from the model. The last test calls update_table_references
 * directly on a workbook without tables.
 */
#include <nlohmann/json.hpp>

#include "engine/transaction.hpp"
#include "test_support.hpp"

namespace quorvel::engine::table_refs_test {
namespace {

using testing::engine_with_blank_book;
using testing::model_of;
using testing::type_cells;
using testing::value_of;

// The table Sales over A1:D3 with the headers Region, Sales, Cost and Double, formulas inside and beside it,
// and a second sheet of formulas that name it.
Engine engine_with_table() {
  Engine engine;
  engine.prefs.sheets_in_new_workbook = 2;
  open_blank_book(engine);
  EXPECT_TRUE(type_cells(engine, {{"A1", "Region"}, {"B1", "Sales"}, {"C1", "Cost"}, {"D1", "Double"}, {"A2", "N"}, {"B2", "10"},
                                  {"C2", "4"}, {"A3", "S"}, {"B3", "20"}, {"C3", "6"}})
                  .ok());
  OpenWorkbook& book = engine.books[0];
  // The published model is const and shared, so the table goes into a copy that then replaces it.
  model::Workbook wb = *book.model;
  model::Table t;
  t.id = 1;
  t.name = "Sales";
  // Corners are zero-based and inclusive: rows 0 to 2 and columns 0 to 3 make A1:D3.
  t.range = core::RangeRef{{0, 0}, {2, 3}};
  for (const char* n : {"Region", "Sales", "Cost", "Double"}) {
    model::TableColumn column;
    column.name = n;
    t.columns.push_back(std::move(column));
  }
  model::sheet_mut(wb, 0)->tables.push_back(t);
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  // Typed once the table is in the model, so that [@Sales] has a table around it to refer to.
  EXPECT_TRUE(type_cells(engine, {{"D2", "=[@Sales]*2"}, {"E1", "=SUM(Sales[[Sales]:[Cost]])"}}).ok());
  // The closing 1 picks the second sheet. No table is called Other; its formula is there to show
  // that a rename leaves foreign names alone.
  EXPECT_TRUE(type_cells(engine, {{"A1", "=SUM(Sales[Sales])"}, {"A2", "=SUM(Other[Sales])"}}, 1).ok());
  return engine;
}

std::vector<std::string> column_names(const Engine& engine) {
  std::vector<std::string> out;
  for (const model::TableColumn& c : model_of(engine).sheets[0]->tables[0].columns) out.push_back(c.name);
  return out;
}

std::string formula_at(const Engine& engine, std::size_t sheet, std::uint32_t row, std::uint32_t col) {
  const model::Cell* c = model::get_cell(model_of(engine).sheets[sheet]->cells, row, col);
  // The stored text has no leading equals sign, and a cell that is missing or holds no formula
  // gives "".
  return c != nullptr && c->formula ? c->formula->text : "";
}

TEST(TableRefs, RenamingAHeaderFollowsEveryFormula) {
  Engine engine = engine_with_table();
  ASSERT_TRUE(type_cells(engine, {{"B1", "Revenue"}}).ok());
  EXPECT_EQ(column_names(engine), (std::vector<std::string>{"Region", "Revenue", "Cost", "Double"}));
  EXPECT_EQ(formula_at(engine, 1, 0, 0), "SUM(Sales[Revenue])");
  EXPECT_EQ(formula_at(engine, 1, 1, 0), "SUM(Other[Sales])");  // another table's column
  EXPECT_EQ(formula_at(engine, 0, 1, 3), "[@Revenue]*2");       // written inside the table
  EXPECT_EQ(formula_at(engine, 0, 0, 4), "SUM(Sales[[Revenue]:[Cost]])");
  // 10 + 20 from B2 and B3: the rewritten formula still resolves and calculates.
  EXPECT_EQ(testing::number_of(engine, "A1", 1), 30.0);
}

TEST(TableRefs, HeaderNamesStayDistinctAndNeverBlank) {
  struct Case {
    const char* cell;
    const char* text;
    std::vector<std::string> names;
    const char* cell_text;  // what the header cell holds afterwards
  };
  // Names are compared without regard to case, so "sales" in C1 clashes with column B and becomes
  // "sales2". A blank header takes its column's position, hence Column3 for the third one. A
  // column doesn't clash with its own old name, so B1 may become "SALES".
  const Case cases[] = {
      {"C1", "sales", {"Region", "Sales", "sales2", "Double"}, "sales2"},
      {"C1", "", {"Region", "Sales", "Column3", "Double"}, "Column3"},
      {"C1", "   ", {"Region", "Sales", "Column3", "Double"}, "Column3"},
      {"B1", "2024", {"Region", "2024", "Cost", "Double"}, "2024"},
      {"B1", "SALES", {"Region", "SALES", "Cost", "Double"}, "SALES"},  // a case change only
      {"B1", "Sales", {"Region", "Sales", "Cost", "Double"}, "Sales"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_table();
    ASSERT_TRUE(type_cells(engine, {{c.cell, c.text}}).ok()) << c.text;
    EXPECT_EQ(column_names(engine), c.names) << c.text;
    const core::Value v = value_of(engine, c.cell);
    // Matters most for "2024", which typed elsewhere would be a number; a header has to hold text
    // equal to its column name.
    ASSERT_TRUE(v.is_text()) << c.text;
    EXPECT_EQ(v.as_text(), c.cell_text) << c.text;
  }
  // A case change records no rename: formulas keep their spelling.
  Engine engine = engine_with_table();
  ASSERT_TRUE(type_cells(engine, {{"B1", "SALES"}}).ok());
  EXPECT_EQ(formula_at(engine, 1, 0, 0), "SUM(Sales[Sales])");
}

TEST(TableRefs, FullRecalculationExaminesEveryHeader) {
  Engine engine = engine_with_table();
  // A body that writes a header without listing it, but asks for full recalculation.
  auto r = run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
    // Row 0, column 2 is C1, the Cost header, written without mark_changed; only the full_recalc
    // flag leads the update to it.
    model::set_cell_value(*model::sheet_mut(tx.workbook, 0), 0, 2, core::text_value("Margin"));
    tx.full_recalc = true;
    return Json(nullptr);
  });
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(column_names(engine), (std::vector<std::string>{"Region", "Sales", "Margin", "Double"}));
  // The renamed column is the end of the column range here, so both ends have to be followed.
  EXPECT_EQ(formula_at(engine, 0, 0, 4), "SUM(Sales[[Sales]:[Margin]])");
}

TEST(TableRefs, WorkbookWithoutTablesIsLeftAlone) {
  Engine engine = engine_with_blank_book();
  auto r = run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
    // Keeps the shared sheet pointer, so the check below fails if the update puts another sheet
    // object in its place, even one with equal content.
    const model::SharedSheet before = tx.workbook.sheets[0];
    // Lists A1 as changed, so the update is called with a pending change and not with an empty
    // list.
    tx.mark_changed(0, 0, 0);
    update_table_references(tx);
    EXPECT_EQ(tx.workbook.sheets[0], before);
    EXPECT_FALSE(tx.full_recalc);
    return Json(nullptr);
  });
  EXPECT_TRUE(r.ok());
}

}  // namespace
}  // namespace quorvel::engine::table_refs_test
