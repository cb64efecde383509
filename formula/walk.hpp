#pragma once
// Walking and rewriting expression trees, reference queries and reference shifting.
// Both walkers use explicit work stacks: any depth of tree is safe.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/cell_ref.hpp"
#include "formula/expr.hpp"

namespace quorvel::formula {

// Called on every node, pre-order (a node before its children; children in written order:
// array elements row by row, operands left to right, callee before arguments).
using ExprVisitor = std::function<void(const Expr&)>;
void visit_expr(const Expr& expr, const ExprVisitor& visitor);

// Receives a node whose children are already rewritten and returns the node that replaces it:
// the same pointer when nothing changes, or any other node (such as an #REF! error).
using RewriteStep = std::function<ExprPtr(const ExprPtr&)>;
// Children first, then the step, exactly once per node. Subtrees the steps leave unchanged stay
// shared with the input tree; a tree the steps never change comes back as the same pointer.
ExprPtr rewrite_expr(const ExprPtr& expr, const RewriteStep& step);

// Every reference of the tree in visiting order; the pointers live as long as the tree.
std::vector<const FormulaRef*> collect_references(const Expr& expr);
// The name of every call, in visiting order.
std::vector<std::string> collect_function_names(const Expr& expr);
bool has_relative_reference(const Expr& expr);

// The normalised rectangle of a reference; whole rows span all columns, whole columns all rows.
core::RangeRef reference_bounds(const FormulaRef& ref);

// Moves relative parts, wrapping around the grid (row -1 is the last row).
ExprPtr offset_references(const ExprPtr& expr, std::int32_t rows, std::int32_t cols);
// Moves relative parts; a reference that leaves the grid becomes #REF!.
ExprPtr shift_references(const ExprPtr& expr, std::int64_t rows, std::int64_t cols);
// The move of one area as shift_references moves it; false, with the area unchanged, when a moved
// part leaves the grid (where shift_references writes #REF!).
bool shift_area(RefArea& area, std::int64_t rows, std::int64_t cols);

}  // namespace quorvel::formula
