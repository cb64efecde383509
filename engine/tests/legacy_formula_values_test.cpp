// Formulas that a file stores for implicit intersection compute what the program that wrote them
// computed: a fixture made by LibreOffice (xlsx/tests/fixtures/make_legacy_arrays_fixture.py) holds its
// values as the cells' cached values, and a full recalculation of the file as read gives them again.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calc/recalc.hpp"
#include "core/coerce.hpp"
#include "formula/printer.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "xlsx/reader.hpp"

namespace quorvel::engine::legacy_formula_values_test {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in("../xlsx/tests/fixtures/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  EXPECT_FALSE(s.str().empty()) << "fixture " << name << " missing (tests run from the engine folder)";
  return s.str();
}

std::string shown(const core::Value& v) {
  if (v.is_error()) return std::string(core::error_literal(v.as_error()));
  if (v.is_number()) {
    std::ostringstream s;
    s.precision(17);
    s << v.as_number();
    return s.str();
  }
  if (v.is_text()) return "\"" + std::string(v.as_text()) + "\"";
  if (v.is_bool()) return v.as_bool() ? "TRUE" : "FALSE";
  return v.is_empty() ? "(empty)" : "(array)";
}

TEST(LegacyFormulaValues, ArrayConstantsGiveLibreOfficesValues) {
  auto read = xlsx::read_xlsx(fixture("legacy_arrays_lo.xlsx"));
  ASSERT_TRUE(read.ok());
  model::Workbook wb = std::move(read->workbook);
  struct Formula {
    std::uint32_t row;
    std::string text;
    std::string cached;
  };
  std::vector<Formula> formulas;
  const model::Sheet& sheet = *wb.sheets.at(0);
  for (std::uint32_t row = 0; row < 20; ++row) {
    const model::Cell* c = model::get_cell(sheet.cells, row, 1);
    ASSERT_TRUE(c != nullptr && c->formula) << "B" << row + 1;
    formulas.push_back({row, c->formula->text, shown(c->value)});
  }
  calc::CalcState state;
  calc::recalculate_all(state, wb);
  for (const Formula& f : formulas) {
    EXPECT_EQ(shown(model::value_at(*wb.sheets[0], f.row, 1)), f.cached) << "B" << f.row + 1 << ": " << f.text;
  }
}

}  // namespace
}  // namespace quorvel::engine::legacy_formula_values_test
