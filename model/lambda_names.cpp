/*
 * Finds the defined names whose formula starts with a LAMBDA and rewrites calls to them in the
 * names' own spelling. One list of spellings, gathered up front, drives a tree rewrite that hands
 * back the same node wherever nothing differs. The whole-workbook pass relies on this to replace
 * only formulas that really change, first in the cells, then in the defined names.
 */
#include "model/lambda_names.hpp"

#include <string_view>
#include <tuple>

#include "core/text.hpp"
#include "formula/expr.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"
#include "model/workbook.hpp"

namespace quorvel::model {

namespace {

// White space is trimmed only after the leading "=" characters: "== Lambda(x,x)" passes, while "=
// =LAMBDA(x,x)" and "=LAMBDA (x,x)" do not.
bool is_lambda_formula(std::string_view text) {
  while (!text.empty() && text.front() == '=') text.remove_prefix(1);
  text = core::trim_white_space(text);
  constexpr std::string_view prefix = "lambda(";
  return text.size() >= prefix.size() && core::equals_ascii_nocase(text.substr(0, prefix.size()), prefix);
}

// The search stops at the first name equal but for case: with names "Foo" and "FOO", a call "FOO"
// becomes "Foo".
SharedExpr respell(const SharedExpr& tree, const std::vector<std::string>& names) {
  return formula::rewrite_expr(tree, [&](const formula::ExprPtr& node) -> formula::ExprPtr {
    const auto* call = node->as<formula::Expr::Call>();
    if (call == nullptr) return node;
    for (const std::string& name : names) {
      if (!core::equals_ascii_nocase(call->name, name)) continue;
      if (call->name == name) return node;
      return formula::make_call(name, call->args);
    }
    return node;
  });
}

// The respelt tree when respelling changes it, else null.
SharedExpr respelt_if_changed(const SharedExpr& tree, const std::vector<std::string>& names) {
  SharedExpr out = respell(tree, names);
  // The pointer test comes first, sparing an untouched tree the deep comparison.
  if (out == tree || formula::expr_equal(out, tree)) return nullptr;
  return out;
}

}  // namespace

std::vector<std::string> lambda_names(const Workbook& workbook) {
  std::vector<std::string> names;
  for (const DefinedName& n : workbook.names) {
    if (is_lambda_formula(n.formula)) names.push_back(n.name);
  }
  return names;
}

SharedExpr match_defined_name_case(const Workbook& workbook, const SharedExpr& tree) {
  if (!tree) return tree;
  const std::vector<std::string> names = lambda_names(workbook);
  if (names.empty()) return tree;
  return respell(tree, names);
}

void normalize_all_formulas(Workbook& workbook) {
  // Holds copies of the spellings, so replacing entries of workbook.names below cannot disturb it.
  const std::vector<std::string> names = lambda_names(workbook);
  if (names.empty()) return;

  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    // Read first; the sheet is made private only when something changes.
    std::vector<std::tuple<std::uint32_t, std::uint32_t, SharedFormula>> changes;
    for (auto [row, col, cell] : all_cells(workbook.sheets[s]->cells)) {
      if (!cell.formula) continue;
      SharedExpr tree = formula_expr(*cell.formula);
      if (!tree) continue;
      SharedExpr respelt = respelt_if_changed(tree, names);
      if (!respelt) continue;
      Formula updated = formula_from_expr(std::move(respelt));
      // The new formula is built from the tree alone, so the array setting is carried over from
      // the old one.
      updated.array = cell.formula->array;
      changes.emplace_back(row, col, share_formula(std::move(updated)));
    }
    if (changes.empty()) continue;
    Sheet& sheet = *sheet_mut(workbook, s);
    for (auto& change : changes) {
      SharedFormula& replacement = std::get<2>(change);
      cell_mut(sheet.cells, std::get<0>(change), std::get<1>(change),
               [&replacement](Cell& cell) { cell.formula = std::move(replacement); });
    }
  }

  for (std::size_t i = 0; i < workbook.names->size(); ++i) {
    auto parsed = formula::parse_formula((*workbook.names)[i].formula);
    // A name whose text does not parse keeps it as it stands.
    if (!parsed.ok()) continue;
    SharedExpr respelt = respelt_if_changed(parsed.value(), names);
    if (respelt) {
      DefinedName changed = workbook.names[i];
      // Defined names hold text, so the tree is printed back; unchanged names keep their exact
      // text.
      changed.formula = formula::print_formula_a1(*respelt);
      workbook.names.set(i, std::move(changed));
    }
  }
}

}  // namespace quorvel::model
