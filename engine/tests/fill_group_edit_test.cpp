// Edits among the cells of a fill group (cells holding one shared tree at their displacements, as a
// file read leaves a filled column) leave every cell as the same edits leave cells that each hold a
// tree of their own.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/display_text.hpp"
#include "engine/tests/sheet_support.hpp"

namespace quorvel::engine::testing {
namespace {

constexpr std::uint32_t ROWS = 8;

// Numbers in A and B, and three filled columns: C (=A1*2+$B$1), D (a running total) and E (a
// reference to the row below).
std::string filled_text(std::uint32_t col, std::uint32_t row) {
  const std::string r = std::to_string(row + 1);
  const std::string below = std::to_string(row + 2);
  switch (col) {
    case 2: return "A" + r + "*2+$B$1";
    case 3: return "SUM($A$1:A" + r + ")";
    default: return "B" + below + "-A" + r;
  }
}

Engine book_with_columns(bool grouped) {
  Engine engine = engine_with_blank_book();
  OpenWorkbook& book = engine.books[engine.active];
  model::Workbook wb = *book.model;
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  model::FilledFormulas filled;
  for (std::uint32_t row = 0; row < ROWS; ++row) {
    model::set_cell_value(sheet, row, 0, core::Value::number(row + 1));
    model::set_cell_value(sheet, row, 1, core::Value::number(10 * (row + 1)));
    for (std::uint32_t col = 2; col < 5; ++col) {
      const std::string text = filled_text(col, row);
      std::optional<model::Formula> formula = grouped ? filled.filled_at(text, row, col) : std::nullopt;
      if (!formula) formula = model::formula_from_text(text);
      filled.remember(*formula, row, col);
      model::set_cell(sheet, row, col, model::Cell{core::Value::empty(), model::share_formula(std::move(*formula)), 0});
    }
  }
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  calc::recalculate_all(book.calc, *std::const_pointer_cast<model::Workbook>(book.model));
  return engine;
}

std::string dump(const Engine& engine) {
  std::string out;
  for (std::uint32_t row = 0; row < ROWS + 3; ++row) {
    for (std::uint32_t col = 0; col < 8; ++col) {
      const std::string a1 = core::cell_ref_to_a1(core::CellRef{row, col});
      out += a1 + "=" + formula_at(engine, a1) + ":" +
             display::cell_display_text(model_of(engine), *model_of(engine).sheets[0], row, col) + " ";
    }
    out += "\n";
  }
  return out;
}

struct Step {
  const char* id;
  const char* params;
};

TEST(FillGroupEdits, CellsOfAGroupEditedLikeCellsOfTheirOwn) {
  const std::vector<std::vector<Step>> cases = {
      {{"cell.set", R"({"cell": "C4", "input": "=A4*100"})"}},                        // one cell changed
      {{"cell.set", R"({"cell": "A3", "input": "50"})"}},                             // an input changed
      {{"home.insertRows", R"({"rows": "4:5"})"}},                                    // rows inserted inside
      {{"home.deleteRows", R"({"rows": "3:3"})"}},                                    // a row deleted inside
      {{"home.insertColumns", R"({"columns": "B:B"})"}},
      {{"edit.cut", R"({"range": "C5"})"}, {"edit.paste", R"({"at": "G2"})"}},        // one cell cut and pasted
      {{"edit.copy", R"({"range": "C3:E4"})"}, {"edit.paste", R"({"at": "F9"})"}},    // copied elsewhere
      {{"edit.cut", R"({"range": "A2:A3"})"}, {"edit.paste", R"({"at": "H1"})"}},     // what the group reads moved
      {{"cell.set", R"j({"cell": "D6", "input": "=SUM($A$1:A6)"})j"}, {"edit.undo", "{}"}},
  };
  for (const auto& steps : cases) {
    SCOPED_TRACE(std::string(steps.front().id) + " " + steps.front().params);
    Engine grouped = book_with_columns(true);
    Engine own = book_with_columns(false);
    ASSERT_EQ(dump(grouped), dump(own));
    const model::Cell* c2 = model::get_cell(model_of(grouped).sheets[0]->cells, 1, 2);
    const model::Cell* c7 = model::get_cell(model_of(grouped).sheets[0]->cells, 6, 2);
    ASSERT_TRUE(c2 && c7 && c7->formula->tree == c2->formula->tree) << "the column is one group";
    for (const Step& step : steps) {
      const CommandResult a = run(grouped, step.id, step.params);
      const CommandResult b = run(own, step.id, step.params);
      ASSERT_TRUE(a.ok()) << step.id << ": " << outcome(a);
      ASSERT_EQ(outcome(a), outcome(b)) << step.id;
    }
    EXPECT_EQ(dump(grouped), dump(own));
  }
}

}  // namespace
}  // namespace quorvel::engine::testing
