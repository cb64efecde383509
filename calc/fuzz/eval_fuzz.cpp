// Parses the input as formula text and evaluates it, once on its own and once as a cell of a small
// workbook that is then recalculated (with spills, circular references and defined names around it).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "calc/context.hpp"
#include "calc/recalc.hpp"
#include "core/fuzz/fuzz_flags.hpp"
#include "formula/parser.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

using namespace quorvel;

void put(model::Sheet& sheet, std::uint32_t row, std::uint32_t col, std::string_view formula) {
  model::Cell cell;
  cell.formula = model::share_formula(model::formula_from_text(formula));
  model::set_cell(sheet, row, col, std::move(cell));
}

model::Workbook base_workbook() {
  model::Workbook wb = model::new_workbook();
  model::Sheet* s1 = model::sheet_mut(wb, 0);
  model::set_cell_value(*s1, 0, 0, core::Value::number(1));
  model::set_cell_value(*s1, 1, 0, core::Value::number(2));
  model::set_cell_value(*s1, 2, 0, core::text_value("x"));
  model::set_cell_value(*s1, 3, 0, core::Value::error(core::ErrorKind::NA));
  put(*s1, 0, 1, "A1+A2");
  put(*s1, 0, 3, "{1,2;3,4}");
  put(*s1, 5, 5, "G6+1");
  put(*s1, 5, 6, "F6+1");
  s1->merges.push_back(core::RangeRef{{10, 10}, {11, 11}});
  s1->tables.push_back(model::Table{});
  s1->tables.back().name = "Tbl";
  s1->tables.back().range = core::RangeRef{{20, 0}, {23, 1}};
  s1->tables.back().columns.resize(2);
  s1->tables.back().columns[0].name = "K";
  s1->tables.back().columns[1].name = "V";
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2")));
  model::set_cell_value(*model::sheet_mut(wb, 1), 0, 0, core::Value::number(5));
  wb.names.push_back(model::DefinedName{"Rate", std::nullopt, "Sheet1!$A$1*2", "", false});
  wb.names.push_back(model::DefinedName{"Rel", std::nullopt, "A1", "", false});
  wb.names.push_back(model::DefinedName{"Loop", std::nullopt, "Loop+1", "", false});
  return wb;
}

// Arrays of a million cells are allowed by design and take seconds to spill under the sanitizers,
// so inputs with a number of six or more digits (or an exponent) are left out: their cost says
// nothing about the evaluator's robustness.
bool names_a_huge_count(std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (++run >= 6) return true;
    } else {
      if ((c == 'e' || c == 'E') && run > 0) return true;
      run = 0;
    }
  }
  return false;
}

}  // namespace

// Each input reaches thousands of features.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quorvel::core::fuzz_few_rare_features(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const model::Workbook base = base_workbook();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (names_a_huge_count(text)) return 0;
  auto tree = formula::parse_formula(text);
  if (!tree) return 0;
  (void)calc::evaluate_expr_at(base, 0, 4, 4, **tree);

  model::Workbook wb = base;
  model::Sheet* sheet = model::sheet_mut(wb, 0);
  model::Cell cell;
  cell.formula = model::share_formula(model::formula_from_expr(*tree));
  model::set_cell(*sheet, 4, 4, cell);
  model::set_cell(*sheet, 8, 2, cell);
  calc::CalcState state;
  calc::recalculate_all(state, wb);
  calc::recalculate_changed(state, wb, {calc::CellKey{0, 0, 0}, calc::CellKey{0, 4, 4}});
  return 0;
}
