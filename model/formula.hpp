#pragma once
// The formula a cell holds: its text in printed normal form, the area of an array formula, and the
// parsed tree kept beside the text so that evaluation and rewriting need not parse again.
// Immutable once built and shared by every cell and snapshot that holds it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/cell_ref.hpp"

namespace quorvel::formula {
struct Expr;
}  // namespace quorvel::formula

namespace quorvel::model {

using SharedExpr = std::shared_ptr<const formula::Expr>;

struct Formula {
  std::string text;                    // without the leading "="; normally the printed form of `tree`
  std::optional<core::RangeRef> array;  // the area of an array formula entered over a range
  SharedExpr tree;                     // the parse of `text`, when known; not serialised
};

using SharedFormula = std::shared_ptr<const Formula>;

// Drops one leading "=" and parses the rest; parsed: the printed normal form with its tree; not parsed:
// the rest unchanged, without a tree.
Formula formula_from_text(std::string_view text);
// The printed form of the tree, with the tree (a null tree gives an empty formula without one).
Formula formula_from_expr(SharedExpr tree);
// The stored tree (shared, not copied); else a fresh parse of the text, not stored; none when the text
// does not parse.
SharedExpr formula_expr(const Formula& formula);

inline SharedFormula share_formula(Formula formula) { return std::make_shared<const Formula>(std::move(formula)); }

}  // namespace quorvel::model
