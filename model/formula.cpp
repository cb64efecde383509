#include "model/formula.hpp"

#include "formula/expr.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"

namespace quorvel::model {

Formula formula_from_text(std::string_view text) {
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  auto parsed = formula::parse_formula(text);
  if (!parsed.ok()) return Formula{std::string(text), std::nullopt, nullptr};
  SharedExpr tree = std::move(parsed).value();
  std::string printed = formula::print_formula_a1(*tree);
  return Formula{std::move(printed), std::nullopt, std::move(tree)};
}

Formula formula_from_expr(SharedExpr tree) {
  if (!tree) return Formula{};
  std::string printed = formula::print_formula_a1(*tree);
  return Formula{std::move(printed), std::nullopt, std::move(tree)};
}

SharedExpr formula_expr(const Formula& formula) {
  if (formula.tree) return formula.tree;
  auto parsed = formula::parse_formula(formula.text);
  if (!parsed.ok()) return nullptr;
  return std::move(parsed).value();
}

}  // namespace quorvel::model
