// The reference scan of a parsed formula, and the evaluator's side of the function call context
// (date system, NOW, random numbers and the computed criteria of the database functions).

#include "calc/scan.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "calc/detail.hpp"
#include "calc/shared_reads.hpp"
#include "core/coerce.hpp"
#include "calc/special_forms.hpp"
#include "formula/walk.hpp"
#include "model/formula.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc {

namespace {

using formula::BinaryOp;
using formula::ExprKind;

bool is_constant(const Expr& e) {
  switch (e.kind()) {
    case ExprKind::Number:
    case ExprKind::Text:
    case ExprKind::Bool:
    case ExprKind::Error:
    case ExprKind::Array:
    case ExprKind::Missing: return true;
    default: return false;
  }
}

std::uint32_t end_at(std::uint64_t start, std::uint64_t extent, std::uint32_t limit) {
  std::uint64_t end = start + extent - 1;
  if (end > 4'294'967'295ull) end = 4'294'967'295ull;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(end, limit));
}

// The rectangle a SUMIF or AVERAGEIF reads from its third argument: the first argument's shape
// placed at the third argument's top-left. False when either argument, moved, leaves the grid (it
// is then #REF!, a constant).
bool implied_sum_range(const formula::FormulaRef& first, const formula::FormulaRef& third, std::uint64_t sheet,
                       const TreeShift& shift, const model::Workbook& workbook, RefList& out) {
  const std::optional<core::RangeRef> a = shift.bounds(first);
  const std::optional<core::RangeRef> b = shift.bounds(third);
  if (!a || !b) return false;
  const core::RangeRef rect{b->start,
                            {end_at(b->start.row, a->rows(), core::MAX_ROW), end_at(b->start.col, a->cols(), core::MAX_COL)}};
  resolve_ref_sheets(third.sheet, rect, sheet, workbook, out);
  return true;
}

// The reference's rectangles, moved (none when it leaves the grid: #REF! reads nothing).
void resolve_ref(const formula::FormulaRef& ref, std::uint64_t sheet, const TreeShift& shift,
                 const model::Workbook& workbook, RefList& out) {
  if (const std::optional<core::RangeRef> rect = shift.bounds(ref)) resolve_ref_sheets(ref.sheet, *rect, sheet, workbook, out);
}

// Widens the first rectangle of the same sheet, or adds one for a sheet not seen yet.
void merge_into(RefList& merged, const SheetRange& r) {
  for (SheetRange& m : merged) {
    if (m.sheet != r.sheet) continue;
    m.top = std::min(m.top, r.top);
    m.left = std::min(m.left, r.left);
    m.bottom = std::max(m.bottom, r.bottom);
    m.right = std::max(m.right, r.right);
    return;
  }
  merged.push_back(r);
}

// For every range-operator node, the rectangles its operands can read, merged per sheet: what the
// evaluator reads between the two ends. Computed bottom-up in one pass (each node's list is the
// merge of its children's lists and its own references), so nested range operators cost no
// rescanning. Returned by node.
std::unordered_map<const Expr*, RefList> range_operator_spans(const Expr& root, std::uint64_t sheet,
                                                             const TreeShift& shift, const model::Workbook& workbook) {
  std::unordered_map<const Expr*, RefList> spans;
  // Post-order over the tree with an explicit stack; `boxes` holds each finished subtree's list.
  struct Frame {
    const Expr* node;
    bool expanded;
  };
  std::vector<Frame> stack{{&root, false}};
  std::unordered_map<const Expr*, RefList> boxes;
  auto children = [](const Expr& e, std::vector<const Expr*>& out) {
    out.clear();
    if (const auto* a = e.as<Expr::Array>()) {
      for (const auto& row : a->rows)
        for (const auto& x : row) out.push_back(x.get());
    } else if (const auto* u = e.as<Expr::Unary>()) {
      out.push_back(u->operand.get());
    } else if (const auto* b = e.as<Expr::Binary>()) {
      out.push_back(b->left.get());
      out.push_back(b->right.get());
    } else if (const auto* c = e.as<Expr::Call>()) {
      for (const auto& x : c->args) out.push_back(x.get());
    } else if (const auto* i = e.as<Expr::Invoke>()) {
      out.push_back(i->callee.get());
      for (const auto& x : i->args) out.push_back(x.get());
    } else if (const auto* p = e.as<Expr::Paren>()) {
      out.push_back(p->inner.get());
    }
  };
  std::vector<const Expr*> kids;
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    children(*f.node, kids);
    if (!f.expanded) {
      stack.push_back(Frame{f.node, true});
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(Frame{*it, false});
      continue;
    }
    RefList mine;
    // The node's own contributions come first, as a visit would append them.
    if (const auto* r = f.node->as<Expr::Ref>()) {
      RefList own;
      resolve_ref(r->ref, sheet, shift, workbook, own);
      for (const SheetRange& x : own) merge_into(mine, x);
    } else if (const auto* c = f.node->as<Expr::Call>()) {
      if (c->args.size() == 3 && (c->name == "SUMIF" || c->name == "AVERAGEIF")) {
        const auto* first = c->args[0]->as<Expr::Ref>();
        const auto* third = c->args[2]->as<Expr::Ref>();
        if (first != nullptr && third != nullptr) {
          RefList own;
          implied_sum_range(first->ref, third->ref, sheet, shift, workbook, own);
          for (const SheetRange& x : own) merge_into(mine, x);
        }
      }
    }
    for (const Expr* k : kids) {
      auto it = boxes.find(k);
      if (it == boxes.end()) continue;
      for (const SheetRange& x : it->second) merge_into(mine, x);
      boxes.erase(it);
    }
    if (const auto* b = f.node->as<Expr::Binary>(); b != nullptr && b->op == BinaryOp::Range) spans[f.node] = mine;
    if (!mine.empty()) boxes[f.node] = std::move(mine);
  }
  return spans;
}

}  // namespace

void resolve_ref_sheets(const formula::RefSheet& sheet_part, const core::RangeRef& rect, std::uint64_t sheet,
                        const model::Workbook& workbook, RefList& out) {
  switch (sheet_part.kind) {
    case formula::RefSheet::Kind::Current: out.push_back(SheetRange::of(sheet, rect)); return;
    case formula::RefSheet::Kind::One: {
      const auto s = model::sheet_index(workbook.sheets, sheet_part.first);
      if (s) out.push_back(SheetRange::of(*s, rect));
      return;
    }
    case formula::RefSheet::Kind::Span: {
      const auto a = model::sheet_index(workbook.sheets, sheet_part.first);
      const auto b = model::sheet_index(workbook.sheets, sheet_part.last);
      if (!a || !b) return;
      for (std::size_t k = std::min(*a, *b); k <= std::max(*a, *b); ++k) out.push_back(SheetRange::of(k, rect));
      return;
    }
  }
}

void scan_volatile_into(const Expr& tree, std::uint64_t sheet, const model::Workbook& workbook, ScanResult& result,
                        const TreeShift& shift) {
  result.precedents.clear();
  result.is_volatile = false;
  // Range operators, with the position in the list where their rectangle goes (found in the one
  // walk; the rectangles are worked out afterwards only for formulas that have such operators).
  std::vector<std::pair<const Expr*, std::size_t>> range_operators;
  // The visitor holds one pointer, so that it fits in the function wrapper without an allocation.
  struct Scan {
    ScanResult& result;
    std::vector<std::pair<const Expr*, std::size_t>>& range_operators;
    std::uint64_t sheet;
    const TreeShift& shift;
    const model::Workbook& workbook;
  } scan{result, range_operators, sheet, shift, workbook};
  formula::visit_expr(tree, [state = &scan](const Expr& e) {
    ScanResult& result = state->result;
    auto& range_operators = state->range_operators;
    const std::uint64_t sheet = state->sheet;
    const TreeShift& shift = state->shift;
    const model::Workbook& workbook = state->workbook;
    switch (e.kind()) {
      case ExprKind::Ref: resolve_ref(e.as<Expr::Ref>()->ref, sheet, shift, workbook, result.precedents); break;
      case ExprKind::Name:
      case ExprKind::StructRef: result.is_volatile = true; break;
      case ExprKind::Binary:
        if (e.as<Expr::Binary>()->op == BinaryOp::Range) range_operators.emplace_back(&e, result.precedents.size());
        break;
      case ExprKind::Call: {
        const auto& call = *e.as<Expr::Call>();
        const std::string_view name = call.name;
        const SpecialForm* special = find_special_form(name);
        if (special != nullptr && special->scan == ScanRule::SumRange) {
          if (call.args.size() != 3) break;
          const auto* first = call.args[0]->as<Expr::Ref>();
          const auto* third = call.args[2]->as<Expr::Ref>();
          if (first != nullptr && third != nullptr &&
              implied_sum_range(first->ref, third->ref, sheet, shift, workbook, result.precedents)) {
            break;
          }
          const bool third_gone = third != nullptr && !shift.bounds(third->ref);  // #REF! once moved
          if (!is_constant(*call.args[2]) && !third_gone) result.is_volatile = true;
          break;
        }
        if (special != nullptr) {
          if (special->scan == ScanRule::Volatile) result.is_volatile = true;
          break;
        }
        // A registry function flagged volatile; a name no table knows is a LAMBDA's or a name's,
        // whose reads are known only when it runs.
        const functions::FunctionEntry* entry = detail::lookup_function(name);
        if (entry == nullptr || (entry->flags & functions::FN_VOLATILE) != 0) result.is_volatile = true;
        break;
      }
      default: break;
    }
  });
  if (!range_operators.empty()) {
    // A range operator reads the whole rectangle between its operands, so that rectangle is
    // registered as well as the operands' own references, where the operator stands.
    const auto spans = range_operator_spans(tree, sheet, shift, workbook);
    for (auto it = range_operators.rbegin(); it != range_operators.rend(); ++it) {
      auto span = spans.find(it->first);
      if (span == spans.end()) continue;
      const auto at = result.precedents.begin() + static_cast<std::ptrdiff_t>(it->second);
      result.precedents.insert(at, span->second.begin(), span->second.end());
    }
  }
}

// What a scan finds of a tree whatever its shift, in walk order. A tree with range operators keeps
// no plan: the rectangles between their operands are worked out from the whole tree.
struct RepeatedScans::Plan {
  enum class Step : std::uint8_t { Ref, SumRange };
  struct Item {
    Step step;
    bool constant_values = false;  // SumRange: the third argument is a constant
    const formula::FormulaRef* ref = nullptr;    // Ref, or SumRange's first argument (if a reference)
    const formula::FormulaRef* third = nullptr;  // SumRange's third argument (if a reference)
  };
  std::vector<Item> items;
  bool is_volatile = false;  // whatever the shift
  bool whole_scan = false;   // no plan: every scan walks the tree

  explicit Plan(const Expr& tree) {
    formula::visit_expr(tree, [this](const Expr& e) {
      if (whole_scan) return;
      switch (e.kind()) {
        case ExprKind::Ref: items.push_back(Item{Step::Ref, false, &e.as<Expr::Ref>()->ref, nullptr}); break;
        case ExprKind::Name:
        case ExprKind::StructRef: is_volatile = true; break;
        case ExprKind::Binary:
          if (e.as<Expr::Binary>()->op == BinaryOp::Range) whole_scan = true;
          break;
        case ExprKind::Call: {
          const auto& call = *e.as<Expr::Call>();
          const SpecialForm* special = find_special_form(call.name);
          if (special != nullptr && special->scan == ScanRule::SumRange) {
            if (call.args.size() != 3) break;
            const auto* first = call.args[0]->as<Expr::Ref>();
            const auto* third = call.args[2]->as<Expr::Ref>();
            items.push_back(Item{Step::SumRange, is_constant(*call.args[2]), first != nullptr ? &first->ref : nullptr,
                                 third != nullptr ? &third->ref : nullptr});
            break;
          }
          if (special != nullptr) {
            if (special->scan == ScanRule::Volatile) is_volatile = true;
            break;
          }
          const functions::FunctionEntry* entry = detail::lookup_function(call.name);
          if (entry == nullptr || (entry->flags & functions::FN_VOLATILE) != 0) is_volatile = true;
          break;
        }
        default: break;
      }
    });
  }

  void run(std::uint64_t sheet, const model::Workbook& workbook, ScanResult& result, const TreeShift& shift) const {
    result.precedents.clear();
    result.is_volatile = is_volatile;
    for (const Item& item : items) {
      if (item.step == Step::Ref) {
        resolve_ref(*item.ref, sheet, shift, workbook, result.precedents);
        continue;
      }
      if (item.ref != nullptr && item.third != nullptr &&
          implied_sum_range(*item.ref, *item.third, sheet, shift, workbook, result.precedents)) {
        continue;
      }
      const bool third_gone = item.third != nullptr && !shift.bounds(*item.third);
      if (!item.constant_values && !third_gone) result.is_volatile = true;
    }
  }
};

RepeatedScans::RepeatedScans() = default;
RepeatedScans::~RepeatedScans() = default;

void RepeatedScans::scan_into(const Expr& tree, std::uint64_t sheet, const model::Workbook& workbook, ScanResult& out,
                              const TreeShift& shift) {
  auto [it, first_time] = plans_.try_emplace(&tree);
  if (!first_time && !it->second) it->second = std::make_unique<Plan>(tree);
  if (first_time || it->second->whole_scan) {
    scan_volatile_into(tree, sheet, workbook, out, shift);
    return;
  }
  it->second->run(sheet, workbook, out, shift);
}

ScanResult scan_volatile(const Expr& tree, std::uint64_t sheet, const model::Workbook& workbook, const TreeShift& shift) {
  ScanResult result;
  scan_volatile_into(tree, sheet, workbook, result, shift);
  return result;
}

namespace detail {

bool EvalCallContext::date_1904() const { return workbook_1904(caller_); }
double EvalCallContext::now_serial() { return caller_.src().now(); }
double EvalCallContext::next_random() { return caller_.src().next_random(); }

const functions::ExactIndex* EvalCallContext::exact_index(const core::SharedArray& array, const Value* first,
                                                          std::size_t size, std::size_t stride) {
  SharedReads* shared = caller_.src().shared_reads();
  return shared != nullptr ? shared->exact_index(array, first, size, stride) : nullptr;
}

const functions::CriteriaGroups* EvalCallContext::criteria_groups(const core::SharedArray& array) {
  SharedReads* shared = caller_.src().shared_reads();
  return shared != nullptr ? shared->criteria_groups(array) : nullptr;
}

const Value* EvalCallContext::remembered_result(const void* fn, std::span<const functions::EvalArg> args) {
  SharedReads* shared = caller_.src().shared_reads();
  return shared != nullptr ? shared->find_call(fn, args) : nullptr;
}

void EvalCallContext::remember_result(const void* fn, std::span<const functions::EvalArg> args,
                                      const Value& result) {
  if (SharedReads* shared = caller_.src().shared_reads()) shared->note_call(fn, args, result);
}

bool EvalCallContext::computed_criterion(std::size_t criteria_row, std::size_t criteria_col, std::size_t record_row) {
  if (!criteria_range_) return false;
  const SheetRange& cr = *criteria_range_;
  std::uint64_t row = 0, col = 0;
  if (__builtin_add_overflow(std::uint64_t(cr.top), std::uint64_t(criteria_row), &row) ||
      __builtin_add_overflow(std::uint64_t(cr.left), std::uint64_t(criteria_col), &col)) {
    return false;
  }
  if (row > core::MAX_ROW || col > core::MAX_COL || row > cr.bottom || col > cr.right) return false;
  const model::Workbook& wb = caller_.src().workbook();
  if (cr.sheet >= wb.sheets.size()) return false;
  const model::Cell* cell =
      model::get_cell(wb.sheets[cr.sheet]->cells, static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col));
  if (cell == nullptr || !cell->formula) return false;
  const model::SharedExpr tree = model::formula_expr(*cell->formula);
  if (!tree) return false;
  const std::int64_t down = record_row >= 1 ? static_cast<std::int64_t>(record_row) - 1 : 0;
  const ExprPtr moved = formula::shift_references(tree, down, 0);

  EvalContext ctx;
  if (database_ != nullptr && database_->is_array()) {
    const core::Array& db = database_->as_array();
    for (std::uint64_t c = 0; c < db.cols; ++c) {
      if (auto b = header_binding(db, record_row, c)) ctx.bindings.push_back(std::move(*b));
    }
  }
  ctx.source = caller_.source;
  ctx.sheet = cr.sheet;
  ctx.row = static_cast<std::uint32_t>(row);
  ctx.col = static_cast<std::uint32_t>(col);
  ctx.depth = caller_.depth + 1;
  if (ctx.depth > MAX_EVAL_DEPTH || stack_room() < HARD_STACK_MARGIN) return false;
  EvalResult r = eval_expr(ctx, *moved);
  const Value v = core::value_to_scalar(deref_result(ctx, std::move(r)));
  const auto b = core::value_to_bool(v);
  return b.ok() && *b;
}

}  // namespace detail

}  // namespace quorvel::calc
