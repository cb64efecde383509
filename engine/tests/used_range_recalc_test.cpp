// Whole-column and whole-row reads stop at the used range of their sheet, so formulas that see the
// blanks of such a read depend on where the used range ends. Edits that move that end (a value far
// below or right of the data, the same cell cleared, rows inserted and deleted, undo and redo) must
// leave the same values as a full recalculation of the resulting workbook.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/recalc.hpp"
#include "model/sheet_access.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace {

const std::vector<std::string> FORMULA_CELLS{"C1", "C2", "C3", "C4", "C5", "C6", "D1"};

std::string shown(const core::Value& v) {
  if (v.is_number()) return std::to_string(v.as_number());
  if (v.is_error()) return "error";
  return v.is_empty() ? "empty" : "other";
}

// The values of the formula cells, each against the value a full recalculation of a copy gives.
void expect_as_full_recalculation(const Engine& engine, const std::string& step) {
  model::Workbook full = model_of(engine);
  calc::CalcState state;
  calc::recalculate_all(state, full);
  for (const std::string& at : FORMULA_CELLS) {
    const core::CellRef c = cell(at);
    const core::Value expected = model::value_at(*full.sheets[0], c.row, c.col);
    EXPECT_EQ(value_of(engine, at), expected) << step << ": " << at << " is " << shown(value_of(engine, at))
                                              << ", fully recalculated " << shown(expected);
  }
}

TEST(UsedRangeRecalc, ClippedReadsFollowTheUsedRangeThroughEdits) {
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) {
    model::Sheet& sheet = *model::sheet_mut(wb, 0);
    for (std::uint32_t row = 1; row < 100; ++row) {
      const auto text = std::make_shared<const std::string>("g" + std::to_string(row));
      model::set_cell(sheet, row, 1, model::Cell{core::Value::text(text), nullptr, 0});
    }
  });
  const std::vector<std::pair<std::string, std::string>> formulas{
      {"C1", R"(=COUNTIFS(B:B,"<>g2"))"}, {"C2", R"(=COUNTIF(B:B,""))"},   {"C3", "=COUNTBLANK(B:B)"},
      {"C4", R"(=SUMPRODUCT(--(B:B="")))"}, {"C5", "=COUNTBLANK(200:200)"}, {"C6", "=ROWS(B:B)"},
      {"D1", "=C3+C5"}};
  for (const auto& [at, input] : formulas) {
    ASSERT_TRUE(run(engine, "cell.set", nlohmann::json{{"cell", at}, {"input", input}}.dump()).ok()) << at;
  }
  expect_as_full_recalculation(engine, "set up");

  struct Step {
    const char* command;
    const char* params;
  };
  const std::vector<Step> steps{
      {"cell.set", R"({"cell": "M9900", "input": "5"})"},  // grows down and right
      {"edit.clearContents", R"({"range": "M9900"})"},     // shrinks back
      {"cell.set", R"({"cell": "Z50", "input": "7"})"},     // grows right only
      {"cell.set", R"({"cell": "B3000", "input": "x"})"},   // grows down inside the read column
      {"edit.clearContents", R"({"range": "Z50"})"},
      {"home.insertRows", R"({"rows": "3:5"})"},
      {"home.deleteRows", R"({"rows": "10:20"})"},
      {"edit.undo", "{}"},
      {"edit.undo", "{}"},
      {"edit.redo", "{}"},
      {"cell.set", R"({"cell": "A20000", "input": "1"})"},
      {"edit.undo", "{}"},
      {"cell.set", R"({"cell": "A20000", "input": "2"})"},  // back to where the undone edit had it
      {"edit.undo", "{}"},
      {"edit.redo", "{}"},
      {"edit.clearContents", R"({"range": "A20000:B3003"})"},
      {"edit.undo", "{}"},
      {"cell.set", R"({"cell": "H1", "input": "=1"})"},  // an edit that leaves the used range as it is
  };
  for (const Step& s : steps) {
    const std::string step = std::string(s.command) + " " + s.params;
    ASSERT_TRUE(run(engine, s.command, s.params).ok()) << step;
    expect_as_full_recalculation(engine, step);
  }
}

}  // namespace
}  // namespace quorvel::engine::testing
