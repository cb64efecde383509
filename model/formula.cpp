#include "model/formula.hpp"

#include "formula/expr.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"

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

std::optional<Formula> FilledFormulas::moved_to(std::string_view text, std::uint32_t row, std::uint32_t col) const {
  if (col >= by_col_.size() || !by_col_[col].tree || by_col_[col].row >= row) return std::nullopt;
  const Last& last = by_col_[col];
  SharedExpr moved = formula::shift_references(last.tree, std::int64_t(row) - std::int64_t(last.row), 0);
  // Printed into a buffer kept from cell to cell; the formula's text is then one exact allocation.
  thread_local std::string printed;
  printed.clear();
  formula::print_formula(*moved, printed, formula::RefStyle::a1());
  if (printed != text) return std::nullopt;
  return Formula{std::string(text), std::nullopt, std::move(moved)};
}

void FilledFormulas::remember(const Formula& formula, std::uint32_t row, std::uint32_t col) {
  if (col >= by_col_.size()) {
    if (!formula.tree || col > core::MAX_COL) return;
    by_col_.resize(std::size_t(col) + 1);
  }
  by_col_[col] = Last{formula.tree, row};
}

}  // namespace quorvel::model
