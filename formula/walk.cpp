/*
 * Walks formula trees, rebuilds them and moves the references in them. visit_expr goes down from
 * the root, and the collecting functions are visitors on top of it; rewrite_expr works up from the
 * leaves and hands each rebuilt node to a step. offset_references wraps around the grid through
 * that rewrite, while shift_references recurses directly, turns references that leave the grid
 * into #REF!, and falls back on the rewrite for deep trees and arrays. The child helpers must
 * agree on the number and order of children, since results are matched to children by position.
 * Input nodes are not modified, and unchanged subtrees are returned as they are.
 */
#include "formula/walk.hpp"

#include <algorithm>
#include <utility>

namespace quorvel::formula {

namespace {

// Must equal the number of entries children_of appends, because rewrite_expr uses it to decide
// when a node's children are done. An array of 3 rows by 2 counts 6; an Invoke with two arguments
// counts 3, callee included.
std::size_t child_count(const Expr& e) {
  switch (e.kind()) {
    case ExprKind::Array: {
      std::size_t n = 0;
      for (const auto& row : e.as<Expr::Array>()->rows) n += row.size();
      return n;
    }
    case ExprKind::Unary: case ExprKind::Paren: return 1;
    case ExprKind::Binary: return 2;
    case ExprKind::Call: return e.as<Expr::Call>()->args.size();
    case ExprKind::Invoke: return 1 + e.as<Expr::Invoke>()->args.size();
    default: return 0;
  }
}

// Appends the children in visiting order.
void children_of(const Expr& e, std::vector<const ExprPtr*>& out) {
  // The entries point at the pointers inside the node, so they are valid only as long as the node
  // lives. Null children are appended too.
  switch (e.kind()) {
    case ExprKind::Array:
      for (const auto& row : e.as<Expr::Array>()->rows)
        for (const auto& x : row) out.push_back(&x);
      break;
    case ExprKind::Unary: out.push_back(&e.as<Expr::Unary>()->operand); break;
    case ExprKind::Binary:
      out.push_back(&e.as<Expr::Binary>()->left);
      out.push_back(&e.as<Expr::Binary>()->right);
      break;
    case ExprKind::Call:
      for (const auto& x : e.as<Expr::Call>()->args) out.push_back(&x);
      break;
    case ExprKind::Invoke:
      out.push_back(&e.as<Expr::Invoke>()->callee);
      for (const auto& x : e.as<Expr::Invoke>()->args) out.push_back(&x);
      break;
    case ExprKind::Paren: out.push_back(&e.as<Expr::Paren>()->inner); break;
    default: break;
  }
}

// The index must be below child_count, since call arguments are not range-checked. Arrays are
// searched row by row: with rows of 2, index 3 becomes 1 in the second row.
const ExprPtr& child_at(const Expr& e, std::size_t i) {
  switch (e.kind()) {
    case ExprKind::Array:
      for (const auto& row : e.as<Expr::Array>()->rows) {
        if (i < row.size()) return row[i];
        i -= row.size();
      }
      break;
    case ExprKind::Unary: return e.as<Expr::Unary>()->operand;
    case ExprKind::Binary: return i == 0 ? e.as<Expr::Binary>()->left : e.as<Expr::Binary>()->right;
    case ExprKind::Call: return e.as<Expr::Call>()->args[i];
    case ExprKind::Invoke: return i == 0 ? e.as<Expr::Invoke>()->callee : e.as<Expr::Invoke>()->args[i - 1];
    case ExprKind::Paren: return e.as<Expr::Paren>()->inner;
    default: break;
  }
  // The function returns a reference, so the null result needs storage that outlives the call.
  static const ExprPtr none;
  return none;
}

// The node with its children replaced by `kids` (in visiting order); the node itself when every
// child is the one it already has.
ExprPtr rebuild(const ExprPtr& node, ExprPtr* kids, std::size_t n) {
  // `n` must match the node's child count. When a child differs, the entries of `kids` are moved
  // from, so the caller must not use them again.
  std::vector<const ExprPtr*> old;
  children_of(*node, old);
  bool same = true;
  for (std::size_t i = 0; i < n && same; ++i) same = old[i]->get() == kids[i].get();
  if (same) return node;
  std::size_t k = 0;
  // Each call uses up one slot, so the calls below have to follow the visiting order.
  auto next = [&]() { return std::move(kids[k++]); };
  switch (node->kind()) {
    case ExprKind::Array: {
      Expr::Array a;
      for (const auto& row : node->as<Expr::Array>()->rows) {
        std::vector<ExprPtr> r;
        r.reserve(row.size());
        for (std::size_t i = 0; i < row.size(); ++i) r.push_back(next());
        a.rows.push_back(std::move(r));
      }
      return make_expr(std::move(a));
    }
    case ExprKind::Unary: return make_unary(node->as<Expr::Unary>()->op, next());
    case ExprKind::Binary: {
      // Two named locals fix the order: C++ leaves the evaluation order of function arguments
      // open, so calling next() twice inside the call could swap the operands.
      ExprPtr l = next();
      ExprPtr r = next();
      return make_binary_node(node->as<Expr::Binary>()->op, std::move(l), std::move(r));
    }
    case ExprKind::Call: {
      std::vector<ExprPtr> args;
      args.reserve(n);
      for (std::size_t i = 0; i < n; ++i) args.push_back(next());
      return make_call(node->as<Expr::Call>()->name, std::move(args));
    }
    case ExprKind::Invoke: {
      // Slot 0 is the callee, so the arguments start at 1.
      ExprPtr callee = next();
      std::vector<ExprPtr> args;
      args.reserve(n - 1);
      for (std::size_t i = 1; i < n; ++i) args.push_back(next());
      return make_expr(Expr::Invoke{std::move(callee), std::move(args)});
    }
    case ExprKind::Paren: return make_paren(next());
    default: return node;
  }
}

// One part without a dollar sign makes the whole reference relative; for a range that means any of
// its four parts.
bool is_relative(const FormulaRef& r) {
  const RefArea& a = r.area;
  switch (a.kind) {
    case RefArea::Kind::Cell: return !a.cell.row_abs || !a.cell.col_abs;
    case RefArea::Kind::Range: return !a.cell.row_abs || !a.cell.col_abs || !a.cell2.row_abs || !a.cell2.col_abs;
    case RefArea::Kind::Rows: case RefArea::Kind::Cols: return !a.first_abs || !a.last_abs;
  }
  return false;
}

// The masks equal the last zero-based row (1048575) and column (16383). Wrapping with a bitwise
// AND works only because both grid sides are powers of two.
constexpr std::uint32_t kRowMask = 0xFFFFF;  // 20 bits
constexpr std::uint32_t kColMask = 0x3FFF;   // 14 bits

}  // namespace

void visit_expr(const Expr& expr, const ExprVisitor& visitor) {
  // An explicit stack instead of recursion, so a deep tree does not use up the call stack. It
  // holds plain pointers, so the tree must stay alive during the visit.
  std::vector<const Expr*> stack{&expr};
  std::vector<const ExprPtr*> kids;
  while (!stack.empty()) {
    const Expr* e = stack.back();
    stack.pop_back();
    visitor(*e);
    kids.clear();
    children_of(*e, kids);
    // Pushed backwards so that the first child ends on top and is visited first: for IF(A1,B1), B1
    // goes in before A1. Null children are skipped.
    for (std::size_t i = kids.size(); i-- > 0;)
      if (*kids[i]) stack.push_back(kids[i]->get());
  }
}

ExprPtr rewrite_expr(const ExprPtr& expr, const RewriteStep& step) {
  // A null root comes back without a call to the step.
  if (!expr) return expr;
  // One node in progress. The results of its finished children lie in `results` from results_base
  // upwards, in visiting order. The frame shares ownership of its node.
  struct Frame {
    ExprPtr node;
    std::size_t next_child;
    std::size_t children;
    std::size_t results_base;
    std::size_t array_row = 0;  // array elements are walked with a row cursor
    std::size_t array_col = 0;
  };
  // Arrays use the cursor in the frame because child_at would search from the first row for each
  // element.
  auto take_child = [](Frame& f) -> const ExprPtr& {
    if (const auto* a = f.node->as<Expr::Array>()) {
      // A loop, not a single test, so that empty rows are skipped. It ends because the caller asks
      // only while children are left.
      while (f.array_col >= a->rows[f.array_row].size()) {
        ++f.array_row;
        f.array_col = 0;
      }
      ++f.next_child;
      return a->rows[f.array_row][f.array_col++];
    }
    return child_at(*f.node, f.next_child++);
  };
  std::vector<Frame> stack;
  std::vector<ExprPtr> results;
  stack.push_back(Frame{expr, 0, child_count(*expr), 0, 0, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next_child < f.children) {
      const ExprPtr& c = take_child(f);
      if (!c) {
        // A null child still takes a slot, so later results keep their positions; the step is not
        // called for it.
        results.push_back(nullptr);
        continue;
      }
      const std::size_t base = results.size();
      const std::size_t count = child_count(*c);
      // Growing the vector can move the frames and leave `f` dangling. `c` stays valid because it
      // lies in the node, not in the frame.
      stack.push_back(Frame{c, 0, count, base, 0, 0});  // `f` is not used after this
      continue;
    }
    // Copied out because `f` is gone after the pop. For 1+2 the sum has base 0 and finds the
    // results 1 and 2 there; both are dropped and replaced by the one result of the step.
    const std::size_t base = f.results_base;
    ExprPtr rebuilt = f.children ? rebuild(f.node, results.data() + base, f.children) : f.node;
    results.resize(base);
    stack.pop_back();
    results.push_back(step(rebuilt));
  }
  // Each finished node replaces its children's results by one, so only the root's is left here.
  return std::move(results.front());
}

// The pointers lead into the tree and are valid only while its nodes live. References come in
// written order, repeats included.
std::vector<const FormulaRef*> collect_references(const Expr& expr) {
  std::vector<const FormulaRef*> refs;
  visit_expr(expr, [&](const Expr& e) {
    if (const auto* r = e.as<Expr::Ref>()) refs.push_back(&r->ref);
  });
  return refs;
}

// Names are copied, in written order and with repeats: SUM(SUM(A1)) gives SUM twice. Invoke nodes
// add no name of their own.
std::vector<std::string> collect_function_names(const Expr& expr) {
  std::vector<std::string> names;
  visit_expr(expr, [&](const Expr& e) {
    if (const auto* c = e.as<Expr::Call>()) names.push_back(c->name);
  });
  return names;
}

bool has_relative_reference(const Expr& expr) {
  for (const FormulaRef* r : collect_references(expr))
    if (is_relative(*r)) return true;
  return false;
}

// Sorts each axis on its own, so A3:C1 gives A1:C3. The sheet plays no part, and whole rows or
// columns span the full other axis.
core::RangeRef reference_bounds(const FormulaRef& ref) {
  const RefArea& a = ref.area;
  switch (a.kind) {
    case RefArea::Kind::Cell: return core::RangeRef::single(core::CellRef{a.cell.row, a.cell.col});
    case RefArea::Kind::Range:
      return core::RangeRef{{std::min(a.cell.row, a.cell2.row), std::min(a.cell.col, a.cell2.col)},
                            {std::max(a.cell.row, a.cell2.row), std::max(a.cell.col, a.cell2.col)}};
    case RefArea::Kind::Rows:
      return core::RangeRef{{std::min(a.first, a.last), 0}, {std::max(a.first, a.last), core::MAX_COL}};
    case RefArea::Kind::Cols:
      return core::RangeRef{{0, std::min(a.first, a.last)}, {core::MAX_ROW, std::max(a.first, a.last)}};
  }
  return {};
}

namespace {

// Moves each row and column of an area with `row(value, absolute)` and `col(value, absolute)`.
template <class RowFn, class ColFn>
void move_area(RefArea& a, RowFn&& row, ColFn&& col) {
  // Works on a copy of the address and returns it, so the caller decides where it goes.
  auto cell = [&](CellAddress c) {
    c.row = row(c.row, c.row_abs);
    c.col = col(c.col, c.col_abs);
    return c;
  };
  switch (a.kind) {
    case RefArea::Kind::Cell: a.cell = cell(a.cell); break;
    case RefArea::Kind::Range:
      a.cell = cell(a.cell);
      a.cell2 = cell(a.cell2);
      break;
    // Whole rows pass through the row function alone, so a column move leaves 3:5 as it is; whole
    // columns do the reverse.
    case RefArea::Kind::Rows:
      a.first = row(a.first, a.first_abs);
      a.last = row(a.last, a.last_abs);
      break;
    case RefArea::Kind::Cols:
      a.first = col(a.first, a.first_abs);
      a.last = col(a.last, a.last_abs);
      break;
  }
}

}  // namespace

// Returns false and leaves `area` untouched when a relative part would leave the grid.
bool shift_area(RefArea& area, std::int64_t rows, std::int64_t cols) {
  bool outside = false;
  auto move = [&](std::uint32_t v, bool abs, std::int64_t d, std::uint32_t max) -> std::uint32_t {
    if (abs) return v;
    // Saturating: an offset beyond the grid leaves it whatever its size.
    const std::int64_t lim = static_cast<std::int64_t>(max) + 1;
    // One more than the last index is enough to push any valid position outside in either
    // direction, and the sum below cannot overflow: INT64_MAX on row 0 becomes max + 1, which is
    // outside.
    const std::int64_t delta = std::clamp<std::int64_t>(d, -lim, lim);
    const std::int64_t moved = static_cast<std::int64_t>(v) + delta;
    if (moved < 0 || moved > static_cast<std::int64_t>(max)) {
      outside = true;
      // Only a filler, as the whole moved area is discarded once `outside` is set.
      return v;
    }
    return static_cast<std::uint32_t>(moved);
  };
  // Moving a copy keeps a range from ending up half moved when just one of its corners leaves the
  // grid.
  RefArea moved = area;
  move_area(
      moved, [&](std::uint32_t v, bool abs) { return move(v, abs, rows, core::MAX_ROW); },
      [&](std::uint32_t v, bool abs) { return move(v, abs, cols, core::MAX_COL); });
  if (outside) return false;
  area = moved;
  return true;
}

ExprPtr offset_references(const ExprPtr& expr, std::int32_t rows, std::int32_t cols) {
  // Unsigned arithmetic makes negative offsets wrap without overflow: -1 on row 0 gives
  // 0xFFFFFFFF, and the mask leaves 1048575. Likewise +1 on column 16383 gives 16384, masked to 0.
  const std::uint32_t dr = static_cast<std::uint32_t>(rows);
  const std::uint32_t dc = static_cast<std::uint32_t>(cols);
  auto row = [&](std::uint32_t r, bool abs) { return abs ? r : (r + dr) & kRowMask; };
  auto col = [&](std::uint32_t c, bool abs) { return abs ? c : (c + dc) & kColMask; };
  return rewrite_expr(expr, [&](const ExprPtr& node) -> ExprPtr {
    const auto* r = node->as<Expr::Ref>();
    if (!r || !is_relative(r->ref)) return node;
    FormulaRef moved = r->ref;
    move_area(moved.area, row, col);
    // An offset of zero, or of a full turn around the grid, lands on the same place; returning the
    // node then keeps the tree shared.
    return moved == r->ref ? node : make_ref(std::move(moved));
  });
}

namespace {

// Moves the relative parts of one reference; #REF! when a moved part leaves the grid, the node itself
// when nothing moves.
ExprPtr shift_reference_node(const ExprPtr& node, std::int64_t rows, std::int64_t cols) {
  const auto* r = node->as<Expr::Ref>();
  if (!r || !is_relative(r->ref)) return node;
  RefArea area = r->ref.area;
  // The error replaces the reference as a whole, sheet name included.
  if (!shift_area(area, rows, cols)) return make_error(core::ErrorKind::Ref);
  if (area == r->ref.area) return node;
  return make_ref(FormulaRef{r->ref.sheet, area});
}

// Shifting by direct recursion, without the general rewrite's work stacks and step calls: reading a
// column of filled formulas shifts one tree per cell. Below DIRECT_SHIFT_DEPTH levels (and for array
// constants) the general rewrite takes over, so any depth stays safe; both build the same nodes.
class ReferenceShifter {
 public:
  // Levels 0 to 64 recurse; anything deeper goes to rewrite_expr, whose stacks are on the heap, so
  // call-stack use stays bounded.
  static constexpr int DIRECT_SHIFT_DEPTH = 64;

  ReferenceShifter(std::int64_t rows, std::int64_t cols) : rows_(rows), cols_(cols) {}

  // Each case compares child addresses and returns `e` itself when none changed, which is how
  // sharing carries up to the root.
  ExprPtr shift(const ExprPtr& e, int depth) const {
    if (!e) return e;
    if (depth > DIRECT_SHIFT_DEPTH || e->kind() == ExprKind::Array) {
      // The rewrite also returns unchanged nodes as they are, so the address comparisons in the
      // callers still hold.
      return rewrite_expr(e, [this](const ExprPtr& node) { return shift_reference_node(node, rows_, cols_); });
    }
    switch (e->kind()) {
      case ExprKind::Ref: return shift_reference_node(e, rows_, cols_);
      case ExprKind::Unary: {
        const auto* u = e->as<Expr::Unary>();
        ExprPtr operand = shift(u->operand, depth + 1);
        return operand.get() == u->operand.get() ? e : make_unary(u->op, std::move(operand));
      }
      case ExprKind::Binary: {
        const auto* b = e->as<Expr::Binary>();
        ExprPtr left = shift(b->left, depth + 1);
        ExprPtr right = shift(b->right, depth + 1);
        if (left.get() == b->left.get() && right.get() == b->right.get()) return e;
        return make_binary_node(b->op, std::move(left), std::move(right));
      }
      case ExprKind::Paren: {
        const auto* p = e->as<Expr::Paren>();
        ExprPtr inner = shift(p->inner, depth + 1);
        return inner.get() == p->inner.get() ? e : make_paren(std::move(inner));
      }
      case ExprKind::Call: {
        const auto* c = e->as<Expr::Call>();
        std::vector<ExprPtr> args;
        if (!shift_all(c->args, depth, args)) return e;
        return make_call(c->name, std::move(args));
      }
      case ExprKind::Invoke: {
        const auto* v = e->as<Expr::Invoke>();
        ExprPtr callee = shift(v->callee, depth + 1);
        std::vector<ExprPtr> args;
        const bool moved = shift_all(v->args, depth, args);
        if (!moved && callee.get() == v->callee.get()) return e;
        // shift_all leaves `args` empty when no argument changed. Without this copy, a changed
        // callee would lose its arguments, as in LAMBDA(x,x+A1)($B$1).
        if (!moved) args = v->args;
        return make_expr(Expr::Invoke{std::move(callee), std::move(args)});
      }
      // The remaining kinds, such as literals and names, have no child to shift.
      default: return e;
    }
  }

 private:
  // Whether any of the nodes changed; when one did, `out` holds them all, shifted.
  bool shift_all(const std::vector<ExprPtr>& in, int depth, std::vector<ExprPtr>& out) const {
    // Nothing is allocated until the first changed argument. For ($A$1,A1,5) moved by one row that
    // is index 1: $A$1 is copied from `in`, the moved A1 is added, and 5 goes through shift in the
    // inner loop.
    for (std::size_t i = 0; i < in.size(); ++i) {
      ExprPtr moved = shift(in[i], depth + 1);
      if (moved.get() == in[i].get()) continue;
      out.reserve(in.size());
      out.assign(in.begin(), in.begin() + std::ptrdiff_t(i));
      out.push_back(std::move(moved));
      for (std::size_t j = i + 1; j < in.size(); ++j) out.push_back(shift(in[j], depth + 1));
      return true;
    }
    return false;
  }

  std::int64_t rows_;
  std::int64_t cols_;
};

}  // namespace

ExprPtr shift_references(const ExprPtr& expr, std::int64_t rows, std::int64_t cols) {
  return ReferenceShifter(rows, cols).shift(expr, 0);
}

}  // namespace quorvel::formula
