#pragma once
// A small workbook for evaluation tests: cells addressed by A1 text ("B2", "Sheet2!C3"), formulas
// given as text, and values shown as short text so that tables of cases read like formulas:
// numbers in general form, texts in quotes, booleans, error literals and arrays as {a,b;c,d}.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/cell_eval.hpp"
#include "calc/context.hpp"
#include "calc/eval.hpp"
#include "calc/recalc.hpp"
#include "formula/parser.hpp"
#include "functions/tests/base_test_values.hpp"
#include "core/cell_ref.hpp"
#include "core/coerce.hpp"
#include "core/value.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc::testing {

using functions::testing::show;

using core::ErrorKind;
using core::Value;

// "A" and 7 give "A7" (built by appending: GCC 12 warns falsely on literal + std::to_string).
inline std::string cell(std::string_view column, std::uint64_t row) {
  std::string out(column);
  out += std::to_string(row);
  return out;
}

inline Value num(double x) { return Value::number(x); }
inline Value txt(std::string_view s) { return core::text_value(s); }
inline Value err(ErrorKind k) { return Value::error(k); }

struct Address {
  std::uint64_t sheet = 0;
  core::CellRef cell;
};

class TestBook {
 public:
  TestBook() : wb(model::new_workbook()) {}

  model::Workbook wb;
  CalcState state;

  TestBook& add_sheet(std::string_view name) {
    wb.sheets.push_back(model::share_sheet(model::new_sheet(name)));
    return *this;
  }

  Address at(std::string_view a1) const {
    Address out;
    if (const auto bang = a1.rfind('!'); bang != std::string_view::npos) {
      const auto s = model::sheet_index(wb.sheets, a1.substr(0, bang));
      EXPECT_TRUE(s.has_value()) << "no sheet in " << a1;
      out.sheet = s.value_or(0);
      a1 = a1.substr(bang + 1);
    }
    const auto cell = core::parse_cell_ref(a1);
    EXPECT_TRUE(cell.has_value()) << "bad cell " << a1;
    out.cell = cell.value_or(core::CellRef{});
    return out;
  }
  CellKey key(std::string_view a1) const {
    const Address a = at(a1);
    return CellKey{a.sheet, a.cell.row, a.cell.col};
  }
  model::Sheet& sheet(std::uint64_t index = 0) { return *model::sheet_mut(wb, index); }

  // A value, or a formula when the text begins with "=".
  TestBook& set(std::string_view a1, const Value& v) {
    const Address a = at(a1);
    model::set_cell_value(sheet(a.sheet), a.cell.row, a.cell.col, v);
    return *this;
  }
  TestBook& set(std::string_view a1, double x) { return set(a1, num(x)); }
  TestBook& formula(std::string_view a1, std::string_view text) {
    const Address a = at(a1);
    model::Cell cell;
    cell.formula = model::share_formula(model::formula_from_text(text));
    model::set_cell(sheet(a.sheet), a.cell.row, a.cell.col, std::move(cell));
    return *this;
  }
  // A formula cell holding a tree built in the test (deeper than formula text may be).
  TestBook& formula_tree(std::string_view a1, formula::ExprPtr tree) {
    const Address a = at(a1);
    model::Cell cell;
    cell.formula = model::share_formula(model::formula_from_expr(std::move(tree)));
    model::set_cell(sheet(a.sheet), a.cell.row, a.cell.col, std::move(cell));
    return *this;
  }
  TestBook& clear(std::string_view a1) {
    const Address a = at(a1);
    model::remove_cell(sheet(a.sheet), a.cell.row, a.cell.col);
    return *this;
  }

  Value get(std::string_view a1) const {
    const Address a = at(a1);
    return model::value_at(*wb.sheets[a.sheet], a.cell.row, a.cell.col);
  }
  std::string show_at(std::string_view a1) const { return show(get(a1)); }

  // A one-shot evaluation at a cell.
  Value eval(std::string_view text, std::string_view where = "A1") const {
    const Address a = at(where);
    return evaluate_formula_text(wb, a.sheet, a.cell.row, a.cell.col, text);
  }
  std::string show_eval(std::string_view text, std::string_view where = "A1") const { return show(eval(text, where)); }

  // The raw result of evaluating formula text at a cell: references as "A1:C3" (with "sN!" before
  // a range on sheet N other than the cell's), lambdas as "<lambda>", values as show() gives them.
  std::string show_result(std::string_view text, std::string_view where = "A1") const {
    const Address a = at(where);
    auto tree = formula::parse_formula(text);
    if (!tree) return "<parse error>";
    static const CellMap<formula::ExprPtr> none;
    std::uint64_t random = ONE_SHOT_RANDOM_SEED;
    RecalcContext source(wb, none, random, 45000, false);
    EvalContext ctx;
    ctx.source = &source;
    ctx.sheet = a.sheet;
    ctx.row = a.cell.row;
    ctx.col = a.cell.col;
    ctx.depth = 1;
    const EvalResult r = eval_expr(ctx, **tree);
    return describe(r, a.sheet);
  }
  static std::string describe(const EvalResult& r, std::uint64_t sheet = 0) {
    if (r.is_lambda()) return "<lambda>";
    if (r.is_value()) return show(r.value());
    std::string out;
    for (const SheetRange& range : r.ranges()) {
      if (!out.empty()) out += ",";
      if (range.sheet != sheet) {
        out += 's';
        out += std::to_string(range.sheet);
        out += '!';
      }
      out += core::range_ref_to_a1(range.rect());
    }
    return out;
  }

  void recalc() { recalculate_all(state, wb); }
  void changed(std::vector<std::string_view> cells) {
    std::vector<CellKey> keys;
    for (auto c : cells) keys.push_back(key(c));
    recalculate_changed(state, wb, keys);
  }
};

}  // namespace quorvel::calc::testing
