#pragma once
// The formula a cell holds: its text in printed normal form, the area of an array formula, and the
// parsed tree kept beside the text so that evaluation and rewriting need not parse again.
// Immutable once built and shared by every cell and snapshot that holds it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Reading formulas filled down a column (each row's the one above, moved down) without parsing each
// again: the tree of the last formula remembered in the column is moved to the new cell, and when it
// prints as exactly the new text it is that text's parse. The nodes the move leaves alone (absolute
// references, constants, calls without relative references) stay shared with the earlier tree.
class FilledFormulas {
 public:
  // The formula of `text` at the cell when the column's last remembered formula, moved there, prints
  // as `text`; none otherwise (the caller parses the text, then remembers the result).
  std::optional<Formula> moved_to(std::string_view text, std::uint32_t row, std::uint32_t col) const;
  // Remembers the formula's tree as its column's last; a formula without a tree is forgotten.
  void remember(const Formula& formula, std::uint32_t row, std::uint32_t col);

 private:
  struct Last {
    SharedExpr tree;
    std::uint32_t row = 0;
  };
  std::vector<Last> by_col_;
};

}  // namespace quorvel::model
