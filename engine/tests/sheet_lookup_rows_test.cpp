// Thousands of lookups of one table through edits of its cells, rows inserted into and deleted from
// it, undo and redo: every value stays the one a full recalculation of the model gives.

#include <string>
#include <vector>

#include "calc/recalc.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::sheet_lookup_rows_test {
namespace {

using testing::outcome;
using testing::run;

constexpr int LOOKUP_ROWS_TABLE = 20;
constexpr int LOOKUP_ROWS_READERS = 5000;

std::string lookup_rows_cell(const char* column, int row) {
  std::string out(column);
  out += std::to_string(row);
  return out;
}

void lookup_rows_put(model::Workbook& wb, const std::string& a1, const core::Value& v, const char* formula = nullptr) {
  const core::CellRef at = testing::cell(a1);
  model::Cell c{v, nullptr, 0};
  if (formula != nullptr) c = model::Cell{{}, model::share_formula(model::formula_from_text(formula)), 0};
  model::set_cell(*model::sheet_mut(wb, 0), at.row, at.col, std::move(c));
}

// Keys 1..20 down K1:K20 with rates in L and weights in M; lookups in H1:H5000 of the keys in C,
// their readers in J and the total in T1.
void lookup_rows_book(model::Workbook& wb) {
  for (int r = 1; r <= LOOKUP_ROWS_TABLE; ++r) {
    lookup_rows_put(wb, lookup_rows_cell("K", r), core::Value::number(r));
    lookup_rows_put(wb, lookup_rows_cell("L", r), core::Value::number(r * 10));
    lookup_rows_put(wb, lookup_rows_cell("M", r), core::Value::number(r * 100));
  }
  for (int r = 1; r <= LOOKUP_ROWS_READERS; ++r) {
    const std::string key = lookup_rows_cell("C", r);
    lookup_rows_put(wb, key, core::Value::number(r % LOOKUP_ROWS_TABLE + 1));
    const std::string lookup = "VLOOKUP(" + key + ",$K$1:$M$20," + (r % 7 == 0 ? "3" : "2") + ",FALSE)";
    lookup_rows_put(wb, lookup_rows_cell("H", r), {}, lookup.c_str());
    const std::string reader = lookup_rows_cell("H", r) + "+1";
    lookup_rows_put(wb, lookup_rows_cell("J", r), {}, reader.c_str());
  }
  lookup_rows_put(wb, "T1", {}, "SUM(J1:J5000)");
}

// The number of formula cells whose value differs from a full recalculation of the model.
int lookup_rows_wrong(const Engine& engine) {
  const model::Workbook& now = testing::model_of(engine);
  model::Workbook full = now;
  calc::CalcState state;
  calc::recalculate_all(state, full);
  int wrong = 0;
  for (const model::CellEntry& e : model::all_cells(now.sheets[0]->cells)) {
    if (!e.cell.formula) continue;
    if (!(model::value_at(*full.sheets[0], e.row, e.col) == e.cell.value)) ++wrong;
  }
  return wrong;
}

TEST(SheetLookupRows, EditsRowsAndUndoKeepTheFullResults) {
  Engine engine = testing::engine_with_blank_book();
  testing::prepare(engine, lookup_rows_book);
  struct Step {
    const char* command;
    const char* params;
  };
  const std::vector<Step> steps = {
      {"cell.set", R"({"cell": "L5", "input": "7"})"},
      {"cell.set", R"({"cell": "L5", "input": "8"})"},
      {"cell.set", R"({"cell": "C2", "input": "9"})"},     // a key: H2 reads row 9 now
      {"cell.set", R"({"cell": "L9", "input": "70"})"},
      {"home.insertRows", R"({"rows": "6:6"})"},           // a row inside the table
      {"cell.set", R"({"cell": "L10", "input": "71"})"},   // the row of key 9, moved down
      {"cell.set", R"({"cell": "K6", "input": "5"})"},     // the new row holds a second 5
      {"cell.set", R"({"cell": "L6", "input": "72"})"},
      {"home.deleteRows", R"({"rows": "3:4"})"},           // two rows of the table gone
      {"cell.set", R"({"cell": "L3", "input": "73"})"},
      {"edit.undo", "{}"},
      {"cell.set", R"({"cell": "L3", "input": "74"})"},
      {"edit.undo", "{}"},
      {"edit.undo", "{}"},                                 // the row deletion undone
      {"edit.undo", "{}"},
      {"cell.set", R"({"cell": "L5", "input": "75"})"},
      {"edit.undo", "{}"},
      {"edit.redo", "{}"},
      {"cell.set", R"({"cell": "L8", "input": "76"})"},
      {"cell.set", R"({"cell": "M8", "input": "77"})"},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const CommandResult r = run(engine, steps[i].command, steps[i].params);
    ASSERT_TRUE(r.ok()) << i << ": " << outcome(r);
    EXPECT_EQ(lookup_rows_wrong(engine), 0) << "step " << i << ": " << steps[i].command << " " << steps[i].params;
  }
  EXPECT_EQ(engine.books[0].calc.lookup_rows.get().kept_columns(), 2u);  // L and M
}

}  // namespace
}  // namespace quorvel::engine::sheet_lookup_rows_test
