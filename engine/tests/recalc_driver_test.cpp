// The recalculation driver as the edit transaction uses it: passes, write-back and timing lines.

#include "calc/recalc.hpp"
#include "test_support.hpp"

namespace quorvel::engine::recalc_driver_test {
namespace {

using testing::cell;
using testing::ProfileCapture;

void put_formula(model::Workbook& wb, std::string_view a1, std::string_view text) {
  const core::CellRef at = cell(a1);
  model::set_cell(*model::sheet_mut(wb, 0), at.row, at.col,
                  model::Cell{{}, model::share_formula(model::formula_from_text(text)), 0});
}

void put_number(model::Workbook& wb, std::string_view a1, double x) {
  const core::CellRef at = cell(a1);
  model::set_cell(*model::sheet_mut(wb, 0), at.row, at.col, model::Cell{core::Value::number(x), nullptr, 0});
}

// "A" and the row number (built in steps: GCC 12 warns falsely about operator+ of a literal here).
std::string column_a(int row) {
  std::string out("A");
  out += std::to_string(row);
  return out;
}

core::Value at(const model::Workbook& wb, std::string_view a1) {
  const core::CellRef c = cell(a1);
  return model::value_at(*wb.sheets[0], c.row, c.col);
}

TEST(RecalcDriver, UnchangedResultsWriteNothing) {
  model::Workbook wb = model::new_workbook();
  put_number(wb, "A1", 2);
  put_formula(wb, "B1", "A1*2");
  put_formula(wb, "C1", "B1+A1");
  calc::CalcState state;
  calc::recalculate_all(state, wb);
  ASSERT_EQ(at(wb, "C1").as_number(), 6.0);
  model::Workbook next = wb;  // a new version sharing the sheet
  calc::recalculate_all(state, next);
  EXPECT_EQ(next.sheets[0], wb.sheets[0]);  // every value was already right: the sheet stays shared
  calc::recalculate_changed(state, next, {calc::CellKey{0, 0, 0}});
  EXPECT_EQ(next.sheets[0], wb.sheets[0]);
}

TEST(RecalcDriver, SpillPropagationStopsAfterEightPasses) {
  // Ten identity matrices in blocks of 100 rows, each as large as the count of numbers below the
  // previous one's first row, plus one; the first is Z1 wide. A block reads the spill of the one before
  // (not its anchor), so a change of Z1 travels one block per pass.
  model::Workbook wb = model::new_workbook();
  put_number(wb, "Z1", 2);
  put_formula(wb, "A1", "MUNIT(Z1)");
  constexpr int blocks = 10;
  for (int k = 1; k < blocks; ++k) {
    const int prev = 100 * (k - 1);
    put_formula(wb, column_a(100 * k + 1), "MUNIT(COUNT(" + column_a(prev + 2) + ":" + column_a(prev + 50) + ")+1)");
  }
  auto size_of_block = [&](int k) {
    int n = 0;
    while (n < 50 && !at(wb, column_a(100 * k + n + 1)).is_empty()) ++n;
    return n;
  };
  calc::CalcState state;
  calc::recalculate_all(state, wb);
  for (int k = 0; k < blocks; ++k) EXPECT_EQ(size_of_block(k), 2) << k;
  put_number(wb, "Z1", 5);
  calc::recalculate_changed(state, wb, {calc::CellKey{0, 0, 25}});
  for (int k = 0; k < blocks; ++k) EXPECT_EQ(size_of_block(k), k < 8 ? 5 : 2) << k;  // no ninth pass
}

TEST(RecalcDriver, IterationLinesAndCounts) {
  struct Case {
    const char* a1;
    const char* b1;
    std::uint32_t max_iterations;
    const char* line;
  };
  const Case cases[] = {
      {"B1+1", "A1+1", 100, "  iterative calculation: 100 passes over 2 formulas"},
      {"B1+1", "A1+1", 7, "  iterative calculation: 7 passes over 2 formulas"},
      {"B1/2+1", "A1/2", 100, nullptr},  // settles early
  };
  for (const Case& c : cases) {
    model::Workbook wb = model::new_workbook();
    wb.calc.iterative = true;
    wb.calc.max_iterations = c.max_iterations;
    put_formula(wb, "A1", c.a1);
    put_formula(wb, "B1", c.b1);
    calc::CalcState state;
    std::string err;
    {
      ProfileCapture profile;
      calc::recalculate_all(state, wb);
      err = profile.take();
    }
    const auto pos = err.find("  iterative calculation: ");
    ASSERT_NE(pos, std::string::npos) << err;
    const std::string line = err.substr(pos, err.find('\n', pos) - pos);
    if (c.line != nullptr) {
      EXPECT_EQ(line, c.line);
    } else {
      EXPECT_NE(line, "  iterative calculation: 100 passes over 2 formulas");
      EXPECT_NEAR(at(wb, "A1").as_number(), 4.0 / 3.0, 0.01);
    }
    EXPECT_TRUE(state.circular_cells.empty());
  }
  // Without iterative calculation the circle shows #CIRC! and is reported.
  model::Workbook wb = model::new_workbook();
  put_formula(wb, "A1", "B1+1");
  put_formula(wb, "B1", "A1+1");
  calc::CalcState state;
  calc::recalculate_all(state, wb);
  ASSERT_TRUE(at(wb, "A1").is_error());
  EXPECT_EQ(at(wb, "A1").as_error(), core::ErrorKind::Circ);
  EXPECT_EQ(at(wb, "B1").as_error(), core::ErrorKind::Circ);
  ASSERT_FALSE(state.circular_cells.empty());
  EXPECT_EQ(state.circular_cells.front(), (calc::CellKey{0, 0, 0}));
}

TEST(RecalcDriver, FullRecalculationPrintsNoRecalcLine) {
  model::Workbook wb = model::new_workbook();
  put_formula(wb, "A1", "1+1");
  calc::CalcState state;
  ProfileCapture profile;
  calc::recalculate_all(state, wb);
  const std::string err = profile.take();
  EXPECT_NE(err.find("  eval 1 formulas "), std::string::npos) << err;
  EXPECT_NE(err.find("  write-back "), std::string::npos) << err;
  EXPECT_EQ(err.find("recalc: "), std::string::npos) << err;
}

}  // namespace
}  // namespace quorvel::engine::recalc_driver_test
