// The expression evaluator: each Expr kind, operator chains, and the reference operators.

#include "calc/eval.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "calc/detail.hpp"
#include "calc/operators.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc {

namespace {

using formula::BinaryOp;
using formula::UnaryOp;

// The test relies on the order of the BinaryOp enumerators: all those up to Ge count as value
// operators. A new value operator has to be placed at or before Ge, because operator_chain ends
// its walk at whatever this rejects.
bool is_value_operator(BinaryOp op) { return static_cast<std::uint8_t>(op) <= static_cast<std::uint8_t>(BinaryOp::Ge); }

// An element of an array constant turned into one value.
Value element_value(EvalContext& ctx, EvalResult r) {
  // A reference to exactly one range is read into a value. A reference made of several ranges has
  // no single value and gives the Value error, and a lambda gives Calc.
  switch (r.kind()) {
    case EvalResult::Kind::Value: return std::move(r.value());
    case EvalResult::Kind::Refs:
      if (r.ranges().size() == 1) return read_range(ctx, r.ranges().front());
      return Value::error(ErrorKind::Value);
    case EvalResult::Kind::Lambda: return Value::error(ErrorKind::Calc);
  }
  return Value::error(ErrorKind::Value);
}

// The width is taken from the first row, while `total` counts the elements really present. For
// rows of 2 and 1 elements, array_from_values gets a 2 by 2 shape with 3 values; any failure it
// reports becomes the Value error.
EvalResult eval_array_constant(EvalContext& ctx, const Expr::Array& node) {
  const std::size_t rows = node.rows.size();
  const std::size_t cols = rows == 0 ? 0 : node.rows.front().size();
  std::vector<Value> values;
  std::size_t total = 0;
  for (const auto& row : node.rows) total += row.size();
  values.reserve(total);
  for (const auto& row : node.rows) {
    // Elements are appended row after row, so {1,2;3,4} is handed on as 1, 2, 3, 4. An element
    // that fails is stored as an error value in its place and does not end the loop.
    for (const ExprPtr& element : row) values.push_back(element_value(ctx, eval_guarded(ctx, *element)));
  }
  auto array = core::array_from_values(rows, cols, std::move(values));
  if (!array) return EvalResult::error(ErrorKind::Value);
  return Value(core::array_value(std::move(*array)));
}

// The error held by an operand result, if it is an error value.
const Value* error_of(const EvalResult& r) { return r.is_error() ? &r.value() : nullptr; }

// For callers that found at least one operand not to be a reference. The left error wins over the
// right one; if neither is an error, the operand was of the wrong kind and the answer is Value.
EvalResult not_both_refs(const EvalResult& left, const EvalResult& right) {
  if (const Value* e = error_of(left)) return *e;
  if (const Value* e = error_of(right)) return *e;
  return EvalResult::error(ErrorKind::Value);
}

// Gives the smallest rectangle around all the ranges of both operands. A1:B2 joined with D4 has
// top 0, left 0, bottom 3 and right 3, which is A1:D4.
EvalResult range_operator(EvalContext& ctx, const Expr::Binary& node) {
  EvalResult left = eval_guarded(ctx, *node.left);
  EvalResult right = eval_guarded(ctx, *node.right);
  if (!left.is_refs() || !right.is_refs()) return not_both_refs(left, right);
  std::optional<SheetRange> box;
  for (const RefList* list : {&left.ranges(), &right.ranges()}) {
    for (const SheetRange& r : *list) {
      if (!box) {
        box = r;
        continue;
      }
      // One rectangle cannot span sheets, so every later range must be on the sheet of the first
      // one.
      if (r.sheet != box->sheet) return EvalResult::error(ErrorKind::Value);
      box->top = std::min(box->top, r.top);
      box->left = std::min(box->left, r.left);
      box->bottom = std::max(box->bottom, r.bottom);
      box->right = std::max(box->right, r.right);
    }
  }
  // Reached without a box only when both reference lists are empty.
  if (!box) return EvalResult::error(ErrorKind::Ref);
  return EvalResult::ref(*box);
}

// Joins the lists as they are, left ranges first. Overlaps are not merged, so a cell covered by
// both operands is in the result twice, and ranges on different sheets may stand together.
EvalResult union_operator(EvalContext& ctx, const Expr::Binary& node) {
  EvalResult left = eval_guarded(ctx, *node.left);
  EvalResult right = eval_guarded(ctx, *node.right);
  if (!left.is_refs() || !right.is_refs()) return not_both_refs(left, right);
  RefList all = std::move(left.ranges());
  all.insert(all.end(), right.ranges().begin(), right.ranges().end());
  return EvalResult::refs(std::move(all));
}

// Compares each left range with each right one and keeps every overlap, in the order of the left
// list. Overlapping ranges within one operand can therefore give the same cells more than once.
EvalResult intersection_operator(EvalContext& ctx, const Expr::Binary& node) {
  EvalResult left = eval_guarded(ctx, *node.left);
  EvalResult right = eval_guarded(ctx, *node.right);
  if (!left.is_refs() || !right.is_refs()) return not_both_refs(left, right);
  RefList out;
  for (const SheetRange& a : left.ranges()) {
    for (const SheetRange& b : right.ranges()) {
      if (a.sheet != b.sheet) continue;
      // Bounds are inclusive, so ranges sharing a single row or column still overlap. For A1:C3
      // and B2:D5, rows 0-2 meet rows 1-4 and columns 0-2 meet columns 1-3, giving B2:C3.
      if (b.bottom >= a.top && a.bottom >= b.top && b.right >= a.left && a.right >= b.left) {
        out.push_back(SheetRange{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                                 std::min(a.right, b.right), a.sheet});
      }
    }
  }
  // References that share no cell give the Null error, unlike operands of the wrong kind.
  if (out.empty()) return EvalResult::error(ErrorKind::Null);
  return EvalResult::refs(std::move(out));
}

// A left-leaning chain of value operators, evaluated left to right without recursion.
EvalResult operator_chain(EvalContext& ctx, const Expr& top) {
  // Short chains (the usual case) are listed without allocating.
  constexpr std::size_t INLINE = 16;
  // Left uninitialised: only the first n entries, at most INLINE, are ever read.
  const Expr::Binary* inline_chain[INLINE];
  std::vector<const Expr::Binary*> long_chain;
  std::size_t n = 0;
  const Expr* node = &top;
  // The walk goes down the left operands, so the outermost operator comes first. For A1+A2-A3,
  // chain[0] is the minus, chain[1] the plus, and `node` ends at A1. A parenthesis or a reference
  // operator on the left ends the chain and becomes its first operand.
  while (const auto* b = node->as<Expr::Binary>()) {
    if (!is_value_operator(b->op)) break;
    if (n < INLINE) {
      inline_chain[n] = b;
    } else {
      // Happens once, at the 17th operator: the 16 already listed are copied, and from then on
      // only the vector grows.
      if (n == INLINE) long_chain.assign(inline_chain, inline_chain + INLINE);
      long_chain.push_back(b);
    }
    ++n;
    node = b->left.get();
  }
  // The limit must match the one in the loop above: with exactly 16 operators long_chain is still
  // empty.
  const Expr::Binary* const* chain = n <= INLINE ? inline_chain : long_chain.data();
  const bool date1904 = detail::workbook_1904(ctx);
  Value acc = eval_value(ctx, *node);
  // Counts down from the innermost operator, chain[n - 1], to the outermost, so operands are
  // evaluated in the order they are written. An error in `acc` does not end the loop; the
  // remaining right operands are still evaluated.
  for (std::size_t i = n; i-- > 0;) {
    // Checked for every operator, so that a long chain stops soon after a halt; the partial result
    // is dropped.
    if (ctx.source->halted()) return EvalResult::error(ErrorKind::Calc);
    const Value right = eval_value(ctx, *chain[i]->right);
    acc = apply_binary(chain[i]->op, acc, right, date1904);
  }
  return EvalResult(std::move(acc));
}

// Reduces the operand to one cell or scalar by the position of the formula's cell. With ctx.row 4,
// A1:A10 gives A5. A lambda passes unchanged, and a reference must consist of exactly one range.
EvalResult implicit_intersection(EvalContext& ctx, const Expr& operand) {
  EvalResult r = eval_guarded(ctx, operand);
  switch (r.kind()) {
    case EvalResult::Kind::Lambda: return r;
    case EvalResult::Kind::Value: return Value(core::value_to_scalar(r.value()));
    case EvalResult::Kind::Refs: break;
  }
  if (r.ranges().size() != 1) return EvalResult::error(ErrorKind::Value);
  const SheetRange& a = r.ranges().front();
  CellSource& src = ctx.src();
  // A single cell is taken wherever it lies; it need not share the formula's row or column.
  if (a.is_cell()) return src.cell_value(a.sheet, a.top, a.left);
  // Only the row number is compared, not the sheet, so a column on another sheet is read at the
  // formula's own row.
  if (a.left == a.right && ctx.row >= a.top && ctx.row <= a.bottom) return src.cell_value(a.sheet, ctx.row, a.left);
  if (a.top == a.bottom && ctx.col >= a.left && ctx.col <= a.right) return src.cell_value(a.sheet, a.top, ctx.col);
  // Left for blocks of several rows and columns, and for a row or column that does not pass the
  // formula's position.
  return EvalResult::error(ErrorKind::Value);
}

// Turns a reference to one cell into the area spilled from it. An operand error is passed on;
// anything else but a single cell gives Ref.
EvalResult spill_reference(EvalContext& ctx, const Expr& operand) {
  EvalResult r = eval_guarded(ctx, operand);
  if (r.is_error()) return r;
  if (!r.is_refs() || r.ranges().size() != 1 || !r.ranges().front().is_cell()) return EvalResult::error(ErrorKind::Ref);
  const SheetRange& a = r.ranges().front();
  const std::optional<core::RangeRef> area = ctx.src().spill_area(a.sheet, a.top, a.left);
  // Must come before the test of `area`: a halt during the lookup would otherwise be reported as a
  // cell without a spill.
  if (ctx.source->halted()) return EvalResult::error(ErrorKind::Calc);
  if (!area) return EvalResult::error(ErrorKind::Ref);
  return EvalResult::ref(SheetRange::of(a.sheet, *area));
}

// The operator decides how its operand is evaluated: arithmetic signs and percent take a value,
// while the others need the result itself, since a value would have lost the reference.
EvalResult eval_unary(EvalContext& ctx, const Expr::Unary& node) {
  switch (node.op) {
    case UnaryOp::ImplicitIntersection: return implicit_intersection(ctx, *node.operand);
    case UnaryOp::Spill: return spill_reference(ctx, *node.operand);
    case UnaryOp::Neg:
    case UnaryOp::Plus:
    case UnaryOp::Percent: {
      const Value v = eval_value(ctx, *node.operand);
      return apply_unary(node.op, v, detail::workbook_1904(ctx));
    }
    case UnaryOp::TrimLeading:
    case UnaryOp::TrimTrailing:
    case UnaryOp::TrimAll: {
      const EvalResult operand = eval_guarded(ctx, *node.operand);
      // TrimLeading gives true and false, TrimTrailing false and true, TrimAll true for both.
      const bool leading = node.op != UnaryOp::TrimTrailing;
      const bool trailing = node.op != UnaryOp::TrimLeading;
      auto trimmed = detail::trim_range(ctx.src(), operand, leading, trailing, leading, trailing);
      if (!trimmed) return EvalResult::error(trimmed.error());
      return std::move(*trimmed);
    }
  }
  return EvalResult::error(ErrorKind::Value);
}

// The arguments are handed over as expressions, not evaluated here. A callee that is an error
// passes that error on; any other callee that is not a lambda gives Value.
EvalResult eval_invoke(EvalContext& ctx, const Expr::Invoke& node) {
  EvalResult callee = eval_guarded(ctx, *node.callee);
  if (callee.is_lambda()) {
    const SharedLambda fn = callee.lambda();
    return detail::invoke_lambda(ctx, *fn, node.args);
  }
  if (callee.is_error()) return callee;
  return EvalResult::error(ErrorKind::Value);
}

}  // namespace

EvalResult eval_expr(EvalContext& ctx, const Expr& expr) {
  // Tested at every node, so after a halt the rest of the tree gives Calc without being evaluated.
  if (ctx.source->halted()) return EvalResult::error(ErrorKind::Calc);
  switch (expr.kind()) {
    case formula::ExprKind::Number: {
      const double v = expr.as<Expr::Number>()->value;
      if (!std::isfinite(v)) return EvalResult::error(ErrorKind::Num);
      // Negative zero compares equal to 0 and is replaced by plain zero; other numbers pass
      // unchanged.
      return Value::number(v == 0 ? 0.0 : v);
    }
    case formula::ExprKind::Text: {
      const core::SharedText& t = expr.as<Expr::Text>()->value;
      // A node without a text pointer stands for the empty text.
      return t ? Value::text(t) : core::text_value("");
    }
    case formula::ExprKind::Bool: return Value::boolean(expr.as<Expr::Bool>()->value);
    case formula::ExprKind::Error: return Value::error(expr.as<Expr::Error>()->value);
    case formula::ExprKind::Array: return eval_array_constant(ctx, *expr.as<Expr::Array>());
    case formula::ExprKind::Ref: return detail::eval_reference(ctx, expr.as<Expr::Ref>()->ref);
    case formula::ExprKind::Name: return detail::eval_name(ctx, expr.as<Expr::Name>()->name);
    case formula::ExprKind::StructRef: return detail::eval_structured_ref(ctx, expr.as<Expr::StructRef>()->ref());
    case formula::ExprKind::Unary: return eval_unary(ctx, *expr.as<Expr::Unary>());
    case formula::ExprKind::Binary: {
      const auto& b = *expr.as<Expr::Binary>();
      switch (b.op) {
        case BinaryOp::Range: return range_operator(ctx, b);
        case BinaryOp::Union: return union_operator(ctx, b);
        case BinaryOp::Intersect: return intersection_operator(ctx, b);
        // Takes the whole expression rather than `b`, because the chain is gathered from the top
        // node downwards.
        default: return operator_chain(ctx, expr);
      }
    }
    case formula::ExprKind::Call: {
      const auto& c = *expr.as<Expr::Call>();
      return detail::evaluate_call(ctx, c.name, c.args);
    }
    case formula::ExprKind::Invoke: return eval_invoke(ctx, *expr.as<Expr::Invoke>());
    case formula::ExprKind::Missing: return Value();
    case formula::ExprKind::Paren: {
      // Groups inside groups add no level: the formula's nesting budget does not count them either.
      const Expr* inner = expr.as<Expr::Paren>()->inner.get();
      while (inner != nullptr && inner->is<Expr::Paren>()) inner = inner->as<Expr::Paren>()->inner.get();
      if (inner == nullptr) return EvalResult::error(ErrorKind::Value);
      // However many parentheses are nested, the guard is passed once here: (((A1))) goes straight
      // to A1.
      return eval_guarded(ctx, *inner);
    }
  }
  return EvalResult::error(ErrorKind::Value);
}

}  // namespace quorvel::calc
