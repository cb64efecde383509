// Function-call evaluation: the special forms the evaluator handles itself (the conditional forms,
// CHOOSE, SWITCH, TEXT and the dispatch to the reference-returning and reference-reading forms), the
// generic call path through the function registry with its SUM/COUNT/AVERAGE fold, lambda
// invocation, and the reference form of XLOOKUP.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "calc/detail.hpp"
#include "calc/shared_reads.hpp"
#include "core/coerce.hpp"
#include "functions/math_routines.hpp"
#include "functions/registry.hpp"
#include "model/workbook.hpp"
#include "calc/special_forms.hpp"
#include "numfmt/text_format.hpp"

namespace quorvel::calc::detail {

namespace {

using core::Array;
using functions::EvalArg;
using functions::FunctionEntry;

bool too_many_cells(std::uint64_t rows, std::uint64_t cols) {
  std::uint64_t cells = 0;
  return __builtin_mul_overflow(rows, cols, &cells) || cells > result_cell_limit();
}

// Broadcasting of element-wise IF and TEXT: a size of 1 gives way, the larger of two others wins.
std::uint64_t combine_size(std::uint64_t a, std::uint64_t b) {
  if (a == 1) return b;
  if (b == 1) return a;
  return std::max(a, b);
}

const Value& element_at(const Value& v, std::uint64_t r, std::uint64_t c, const Value& not_available) {
  if (!v.is_array()) return v;
  const Array& a = v.as_array();
  const std::uint64_t row = a.rows == 1 ? 0 : r;
  const std::uint64_t col = a.cols == 1 ? 0 : c;
  if (row >= a.rows || col >= a.cols || row * a.cols + col >= a.data.size()) return not_available;
  return a.data[static_cast<std::size_t>(row * a.cols + col)];
}

void note_shape(const Value& v, std::uint64_t& rows, std::uint64_t& cols) {
  const std::uint64_t r = v.is_array() ? v.as_array().rows : 1;
  const std::uint64_t c = v.is_array() ? v.as_array().cols : 1;
  rows = combine_size(rows, r);
  cols = combine_size(cols, c);
}

// Builds rows x cols elements with f(r, c), refusing results above the cell limit up front.
template <class F>
EvalResult build_elementwise(std::uint64_t rows, std::uint64_t cols, F&& f) {
  if (rows == 0 || cols == 0) return EvalResult::error(ErrorKind::Value);
  if (too_many_cells(rows, cols)) return EvalResult::error(ErrorKind::Num);
  std::vector<Value> out;
  out.reserve(static_cast<std::size_t>(rows * cols));
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t c = 0; c < cols; ++c) out.push_back(f(r, c));
  }
  auto array = core::array_from_values(rows, cols, std::move(out));
  if (!array) return EvalResult::error(ErrorKind::Value);
  return Value(core::array_value(std::move(*array)));
}

// ---- IF, IFS, IFERROR, IFNA ----

EvalResult if_form(EvalContext& ctx, Args args) {
  const std::size_t n = args.size();
  if (n < 1 || n > 3) return EvalResult::error(ErrorKind::Value);
  const Value cond = eval_value(ctx, *args[0]);
  if (cond.is_array()) {
    const Value then_v = n >= 2 ? eval_value(ctx, *args[1]) : Value::boolean(true);
    const Value else_v = n >= 3 ? eval_value(ctx, *args[2]) : Value::boolean(false);
    std::uint64_t rows = 1, cols = 1;
    note_shape(cond, rows, cols);
    note_shape(then_v, rows, cols);
    note_shape(else_v, rows, cols);
    const Value na = Value::error(ErrorKind::NA);
    return build_elementwise(rows, cols, [&](std::uint64_t r, std::uint64_t c) {
      const auto b = core::value_to_bool(element_at(cond, r, c, na));
      if (!b) return Value::error(b.error());
      return *b ? element_at(then_v, r, c, na) : element_at(else_v, r, c, na);
    });
  }
  const auto b = core::value_to_bool(cond);
  if (!b) return EvalResult::error(b.error());
  if (*b) {
    if (n < 2) return Value::boolean(true);
    if (args[1]->is<Expr::Missing>()) return Value::number(0);
    return eval_guarded(ctx, *args[1]);
  }
  if (n < 3) return Value::boolean(false);
  if (args[2]->is<Expr::Missing>()) return Value::number(0);
  return eval_guarded(ctx, *args[2]);
}

EvalResult ifs_form(EvalContext& ctx, Args args) {
  if (args.size() < 2 || args.size() % 2 != 0) return EvalResult::error(ErrorKind::Value);
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    const Value cond = core::value_to_scalar(eval_value(ctx, *args[i]));
    const auto b = core::value_to_bool(cond);
    if (!b) return EvalResult::error(b.error());
    if (*b) return eval_guarded(ctx, *args[i + 1]);
  }
  return EvalResult::error(ErrorKind::NA);
}

bool matches_error(const Value& v, bool na_only) {
  return v.is_error() && (!na_only || v.as_error() == ErrorKind::NA);
}

bool array_has_match(const Value& v, bool na_only) {
  if (!v.is_array()) return false;
  const auto& data = v.as_array().data;
  return std::any_of(data.begin(), data.end(), [&](const Value& e) { return matches_error(e, na_only); });
}

EvalResult replace_matching(EvalContext& ctx, const Value& v, const Expr& fallback_expr, bool na_only) {
  const Value fallback = core::value_to_scalar(eval_value(ctx, fallback_expr));
  const Array& a = v.as_array();
  Array out;
  out.rows = a.rows;
  out.cols = a.cols;
  out.data.reserve(a.data.size());
  for (const Value& e : a.data) out.data.push_back(matches_error(e, na_only) ? fallback : e);
  return Value(core::array_value(std::move(out)));
}

EvalResult iferror_form(EvalContext& ctx, Args args, bool na_only) {
  if (args.size() != 2) return EvalResult::error(ErrorKind::Value);
  EvalResult first = eval_guarded(ctx, *args[0]);
  if (first.is_lambda()) return first;
  if (first.is_refs()) {
    const Value v = deref_result(ctx, first);
    if (matches_error(v, na_only)) return eval_guarded(ctx, *args[1]);
    if (array_has_match(v, na_only)) return replace_matching(ctx, v, *args[1], na_only);
    return first;
  }
  const Value& v = first.value();
  if (matches_error(v, na_only)) return eval_guarded(ctx, *args[1]);
  if (array_has_match(v, na_only)) return replace_matching(ctx, v, *args[1], na_only);
  return first;
}

// ---- CHOOSE, SWITCH, TEXT ----

EvalResult choose_form(EvalContext& ctx, Args args) {
  if (args.size() < 2) return EvalResult::error(ErrorKind::Value);
  Value index = eval_value(ctx, *args[0]);
  if (index.is_array()) {
    const FunctionEntry* def = lookup_function("CHOOSE");
    if (def == nullptr) return EvalResult::error(ErrorKind::Name);
    std::vector<EvalArg> list;
    list.reserve(args.size());
    list.push_back(EvalArg{std::move(index), false});
    for (std::size_t i = 1; i < args.size(); ++i) list.push_back(EvalArg{eval_value(ctx, *args[i]), false});
    EvalCallContext call(ctx);
    return functions::call_function(*def, list, call);
  }
  const auto x = core::value_to_number_1900(index);
  if (!x) return EvalResult::error(x.error());
  const std::int64_t k = truncate_to_i64(*x);
  if (k < 1 || static_cast<std::uint64_t>(k) >= args.size()) return EvalResult::error(ErrorKind::Value);
  return eval_guarded(ctx, *args[static_cast<std::size_t>(k)]);
}

bool same_kind(const Value& a, const Value& b) { return a.type() == b.type(); }

EvalResult switch_form(EvalContext& ctx, Args args) {
  const std::size_t n = args.size();
  if (n < 3) return EvalResult::error(ErrorKind::Value);
  const Value subject = core::value_to_scalar(eval_value(ctx, *args[0]));
  if (subject.is_error()) return subject;
  for (std::size_t i = 1; i < n - 1; i += 2) {
    const Value candidate = core::value_to_scalar(eval_value(ctx, *args[i]));
    if (candidate.is_error()) continue;
    const bool comparable = subject.is_empty() || candidate.is_empty() || same_kind(subject, candidate);
    if (comparable && core::compare_values(subject, candidate) == 0) return eval_guarded(ctx, *args[i + 1]);
  }
  if (n % 2 == 0) return eval_guarded(ctx, *args[n - 1]);
  return EvalResult::error(ErrorKind::NA);
}

Value text_of(const Value& value, const Value& format, bool date1904) {
  if (value.is_error()) return value;
  const auto code = core::value_to_text(format);
  if (!code) return Value::error(code.error());
  auto text = numfmt::format_text_value(value, *code, date1904);
  if (!text) return Value::error(text.error());
  return core::text_value_owned(std::move(*text));
}

EvalResult text_form(EvalContext& ctx, Args args) {
  if (args.size() != 2) return EvalResult::error(ErrorKind::Value);
  const Value value = eval_value(ctx, *args[0]);
  const Value format = eval_value(ctx, *args[1]);
  const bool date1904 = workbook_1904(ctx);
  if (value.is_array() || format.is_array()) {
    std::uint64_t rows = 1, cols = 1;
    note_shape(value, rows, cols);
    note_shape(format, rows, cols);
    const Value na = Value::error(ErrorKind::NA);
    return build_elementwise(rows, cols, [&](std::uint64_t r, std::uint64_t c) {
      return text_of(element_at(value, r, c, na), element_at(format, r, c, na), date1904);
    });
  }
  return text_of(value, format, date1904);
}

// ---- Bare references ----

enum class Bare : std::uint8_t { No, Range, Failed };

// An argument written as a reference to the formula's own sheet, evaluated as eval_guarded
// evaluates it, without the list of one rectangle it would build: the rectangle, or the error it
// gives (in `failure`). No for any other argument.
Bare bare_reference(EvalContext& ctx, const Expr& arg, SheetRange& range, ErrorKind& failure) {
  const auto* ref = arg.as<Expr::Ref>();
  if (ref == nullptr || ref->ref.sheet.kind != formula::RefSheet::Kind::Current) return Bare::No;
  if (ctx.source->halted() || ctx.depth + 1 > MAX_EVAL_DEPTH || stack_room() < HARD_STACK_MARGIN) {
    failure = ErrorKind::Calc;
    return Bare::Failed;
  }
  const std::optional<core::RangeRef> rect = ctx.shift.bounds(ref->ref);
  if (!rect) {
    failure = ErrorKind::Ref;
    return Bare::Failed;
  }
  range = SheetRange::of(ctx.sheet, *rect);
  return Bare::Range;
}

// ---- The SUM / COUNT / AVERAGE fold ----

enum class FoldKind : std::uint8_t { Sum, Count, Average };

struct SumCount {
  double sum = 0;
  std::uint64_t count = 0;
  void add_count(std::uint64_t n) {
    count = n > std::numeric_limits<std::uint64_t>::max() - count ? std::numeric_limits<std::uint64_t>::max() : count + n;
  }
};

// Continue (none) or the failure value.
std::optional<Value> sum_count_step(EvalContext& ctx, FoldKind kind, const Value& value, bool from_reference,
                                    SumCount& acc) {
  const FunctionEntry* sum = lookup_function("SUM");
  const FunctionEntry* count = lookup_function("COUNT");
  if (sum == nullptr || count == nullptr) return Value::error(ErrorKind::Name);
  const EvalArg arg{value, from_reference};
  EvalCallContext call(ctx);
  if (kind != FoldKind::Count) {
    const Value s = functions::call_function(*sum, std::span<const EvalArg>(&arg, 1), call);
    if (!s.is_number()) return s;
    acc.sum += s.as_number();
  }
  if (kind != FoldKind::Sum) {
    const Value c = functions::call_function(*count, std::span<const EvalArg>(&arg, 1), call);
    if (!c.is_number()) return c;
    const double x = c.as_number();
    std::uint64_t n = 0;
    if (x > 0) n = x >= 1.8446744073709552e19 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(x);
    acc.add_count(n);
  }
  return std::nullopt;
}

std::optional<Value> fold_areas(EvalContext& ctx, FoldKind kind, std::span<const SheetRange> areas, SumCount& acc) {
  std::optional<Value> failure;
  for (const SheetRange& area : areas) {
    std::optional<Value> outcome;
    bool visited = false;
    if (!area.is_cell()) {
      std::optional<ErrorKind> error;
      auto visitor = [&](const Value& v) {
        if (v.is_number()) {
          acc.sum += v.as_number();
          acc.add_count(1);
        } else if (v.is_error() && kind != FoldKind::Count) {
          error = v.as_error();
          return false;
        }
        return true;
      };
      visited = ctx.src().visit_range(area.sheet, area.rect(), RangeVisitor(visitor));
      if (visited && error) outcome = Value::error(*error);
    }
    if (!visited) outcome = sum_count_step(ctx, kind, read_range(ctx, area), true, acc);
    if (outcome && !failure) failure = std::move(outcome);
  }
  return failure;
}

EvalResult fold_result(FoldKind kind, const SumCount& acc);

Value finish_number(double x) {
  if (!std::isfinite(x)) return Value::error(ErrorKind::Num);
  return Value::number(x == 0 ? 0.0 : x);
}

// The fold of one rectangle through the pass's running folds: when the rectangle one row shorter
// (one column, for a single row) was folded before, that fold plus the cells of the last row; else
// the whole rectangle. The cells are added in the order of a whole walk, so the sum is the same to
// the last bit. None when the cells cannot be walked this way.
std::optional<RunningFold> running_fold(EvalContext& ctx, FoldKind kind, const SheetRange& area) {
  CellSource& src = ctx.src();
  SharedReads* shared = src.shared_reads();
  if (shared == nullptr || area.is_cell()) return std::nullopt;
  const int slot = kind == FoldKind::Count ? 1 : 0;
  const RectKey key{area.sheet, area.rect()};
  const std::uint64_t version = shared->version();
  const std::uint64_t circular = src.circular_reads();
  RunningFold state;
  core::RangeRef walk = key.rect;
  RectKey shorter = key;
  if (area.rows() >= 2) {
    shorter.rect.end.row -= 1;
  } else {
    shorter.rect.end.col -= 1;
  }
  // The rectangle one row shorter folded last (the running total of the row above), extended
  // below; else the rectangle itself folded before (another formula of the same range), its fold
  // as it is, a fold extended by no row. Both give the same fold when both are there: the values
  // are the same, added in the same order.
  const RunningFold* before = shared->find_last_fold(shorter, slot);
  if (before == nullptr) {
    if (const RunningFold* same = shared->find_fold(key, slot)) {
      ++shared->stats.folds_extended;
      return *same;
    }
    before = shared->find_fold(shorter, slot);
  }
  if (before != nullptr) {
    state = *before;
    ++shared->stats.folds_extended;
    walk.start = area.rows() >= 2 ? core::CellRef{key.rect.end.row, key.rect.start.col} : key.rect.end;
  }
  auto visitor = [&](const Value& v) {
    if (state.error && kind != FoldKind::Count) return false;
    if (v.is_number()) {
      state.sum += v.as_number();
      state.count = state.count == std::numeric_limits<std::uint64_t>::max() ? state.count : state.count + 1;
    } else if (v.is_error() && kind != FoldKind::Count) {
      state.error = v.as_error();
      return false;
    }
    return true;
  };
  if (!src.visit_range(area.sheet, walk, RangeVisitor(visitor))) return std::nullopt;
  if (src.halted()) return state;
  // The fold extended has done its part: the next rectangle extends this one, so a column of running
  // totals keeps one fold, not one a row.
  if (circular == src.circular_reads()) shared->note_fold(key, slot, state, version, before != nullptr ? &shorter : nullptr);
  return state;
}

EvalResult fold(EvalContext& ctx, FoldKind kind, Args args) {
  SumCount acc;
  std::optional<Value> failure;
  if (args.size() == 1 && ctx.src().shared_reads() != nullptr) {
    // One rectangle folds through the running folds; the reference it is written as is read
    // without a list of it.
    SheetRange range;
    ErrorKind bad = ErrorKind::Value;
    const Bare bare = bare_reference(ctx, *args[0], range, bad);
    EvalResult r;
    if (bare == Bare::Failed) {
      r = EvalResult::error(bad);
    } else if (bare == Bare::No) {
      r = eval_guarded(ctx, *args[0]);
      if (r.is_refs() && r.ranges().size() == 1) range = r.ranges().front();
    }
    const bool one_range = bare == Bare::Range || (r.is_refs() && r.ranges().size() == 1);
    if (one_range && !range.is_cell()) {
      if (const std::optional<RunningFold> state = running_fold(ctx, kind, range)) {
        if (state->error && kind != FoldKind::Count) return EvalResult::error(*state->error);
        acc.sum = state->sum;
        acc.count = state->count;
        return fold_result(kind, acc);
      }
    }
    std::optional<Value> outcome;
    if (bare == Bare::Range) {
      outcome = fold_areas(ctx, kind, std::span<const SheetRange>(&range, 1), acc);
    } else if (r.is_refs()) {
      outcome = fold_areas(ctx, kind, r.ranges(), acc);
    } else {
      outcome = sum_count_step(ctx, kind, deref_result(ctx, std::move(r)), false, acc);
    }
    if (outcome) return std::move(*outcome);
    return fold_result(kind, acc);
  }
  for (const ExprPtr& arg : args) {
    EvalResult r = eval_guarded(ctx, *arg);
    std::optional<Value> outcome;
    if (r.is_refs()) {
      outcome = fold_areas(ctx, kind, r.ranges(), acc);
    } else {
      outcome = sum_count_step(ctx, kind, deref_result(ctx, std::move(r)), false, acc);
    }
    if (outcome && !failure) failure = std::move(outcome);
  }
  if (failure) return std::move(*failure);
  return fold_result(kind, acc);
}

EvalResult fold_result(FoldKind kind, const SumCount& acc) {
  switch (kind) {
    case FoldKind::Sum: return finish_number(acc.sum);
    case FoldKind::Count: return Value::number(static_cast<double>(acc.count));
    case FoldKind::Average:
      if (acc.count == 0) return EvalResult::error(ErrorKind::Div0);
      return finish_number(acc.sum / static_cast<double>(acc.count));
  }
  return EvalResult::error(ErrorKind::Value);
}

// ---- SUMPRODUCT over two rectangles ----

// The cell views of one SUMPRODUCT call, kept between calls for their room. A call borrows a set
// and gives it back when it ends, so a formula it evaluates meanwhile takes another set.
struct ProductViews {
  std::vector<const Value*> x, y;
  std::vector<Value> held_x, held_y;
};
thread_local std::vector<ProductViews> spare_product_views;

// SUMPRODUCT of two references, each to one rectangle, of one shape: the products are taken over
// the values where they lie (CellSource::range_value_views), with no array built, and give what
// the function gives over the two arrays. None when the arguments are anything else, or when the
// source cannot give the values so: the function's own path then reads them, finding the cells
// evaluated here done.
std::optional<EvalResult> sumproduct_of_rectangles(EvalContext& ctx, Args args) {
  if (args.size() != 2 || !args[0]->is<Expr::Ref>() || !args[1]->is<Expr::Ref>()) return std::nullopt;
  // References read nothing when they are evaluated: reading the first after evaluating both is
  // what the function's path does, reading each one's cells before evaluating the next.
  const EvalResult a = eval_guarded(ctx, *args[0]);
  const EvalResult b = eval_guarded(ctx, *args[1]);
  if (!a.is_refs() || !b.is_refs() || a.ranges().size() != 1 || b.ranges().size() != 1) return std::nullopt;
  const SheetRange& x = a.ranges().front();
  const SheetRange& y = b.ranges().front();
  if (x.is_cell() || y.is_cell() || x.rows() != y.rows() || x.cols() != y.cols()) return std::nullopt;
  CellSource& src = ctx.src();
  ProductViews views;
  if (!spare_product_views.empty()) {
    views = std::move(spare_product_views.back());
    spare_product_views.pop_back();
  }
  std::optional<EvalResult> out;
  if (src.range_value_views(x.sheet, x.rect(), views.x, views.held_x)) {
    if (src.halted()) {
      out = EvalResult::error(ErrorKind::Calc);
    } else if (src.range_value_views(y.sheet, y.rect(), views.y, views.held_y)) {
      if (src.halted()) {
        out = EvalResult::error(ErrorKind::Calc);
      } else {
        const Value* const* xs = views.x.data();
        const Value* const* ys = views.y.data();
        out = functions::result_to_value(functions::sum_of_pair_products(
            views.x.size(), [xs](std::uint64_t k) -> const Value& { return *xs[k]; },
            [ys](std::uint64_t k) -> const Value& { return *ys[k]; }));
      }
    }
  }
  views.held_x.clear();
  views.held_y.clear();
  spare_product_views.push_back(std::move(views));
  return out;
}

// ---- Arguments of the generic path ----

// The values of one call's arguments, built in place: up to INLINE of them without an allocation.
class ArgList {
 public:
  explicit ArgList(std::size_t count) {
    if (count > INLINE) heap_.reserve(count);
  }
  ~ArgList() {
    for (std::size_t i = 0; i < size_; ++i) slots()[i].~EvalArg();
  }
  ArgList(const ArgList&) = delete;
  ArgList& operator=(const ArgList&) = delete;

  void add(Value&& value, bool from_reference) {
    if (heap_.capacity() > 0) {
      heap_.push_back(EvalArg{std::move(value), from_reference});
    } else {
      new (&slots()[size_]) EvalArg{std::move(value), from_reference};
      ++size_;
    }
  }
  std::span<const EvalArg> view() const {
    if (heap_.capacity() > 0) return heap_;
    return {slots(), size_};
  }

 private:
  static constexpr std::size_t INLINE = 8;
  EvalArg* slots() { return std::launder(reinterpret_cast<EvalArg*>(inline_)); }
  const EvalArg* slots() const { return std::launder(reinterpret_cast<const EvalArg*>(inline_)); }
  alignas(EvalArg) unsigned char inline_[INLINE * sizeof(EvalArg)];
  std::size_t size_ = 0;
  std::vector<EvalArg> heap_;
};

// An argument's value as the function sees it: a reference read as its cells (several areas side
// by side as one row), anything else as its value.
void add_eval_arg(EvalContext& ctx, EvalResult&& r, ArgList& out) {
  if (r.is_refs()) {
    if (r.ranges().size() <= 1) {
      out.add(deref_result(ctx, std::move(r)), true);
      return;
    }
    std::vector<Value> items;
    for (const SheetRange& area : r.ranges()) {
      Value v = read_range(ctx, area);
      if (v.is_array()) {
        const Array& a = v.as_array();
        items.insert(items.end(), a.data.begin(), a.data.end());
      } else {
        items.push_back(std::move(v));
      }
    }
    out.add(core::array_value(core::row_array(std::move(items))), true);
    return;
  }
  out.add(deref_result(ctx, std::move(r)), false);
}

std::uint64_t capped(std::uint64_t x) { return std::min<std::uint64_t>(x, 4'294'967'295u); }

// What a name called in a formula stands for: a form evaluated here, or the registry's function
// (either may be none).
// The registry's functions the generic path treats apart, told once per name.
enum class Route : std::uint8_t { Plain, Sum, Count, Average, SumProduct, ConditionalSum };

struct Callee {
  const SpecialForm* special = nullptr;
  const FunctionEntry* def = nullptr;
  Route route = Route::Plain;
};

Route route_of(std::string_view name, const FunctionEntry* def) {
  if (def == nullptr) return Route::Plain;
  if (def->name == "SUM") return Route::Sum;
  if (def->name == "COUNT") return Route::Count;
  if (def->name == "AVERAGE") return Route::Average;
  if (def->name == "SUMPRODUCT") return Route::SumProduct;
  // SUMIF and AVERAGEIF as written: their sum range takes the shape of the criteria range.
  if (name == "SUMIF" || name == "AVERAGEIF") return Route::ConditionalSum;
  return Route::Plain;
}

// The callees of the names a thread called last, by where the name's text lies (a formula's tree
// holds it while its cells evaluate) and checked against a copy of the text, so a name freed and
// another one at the same place is never taken for it. Each call finds its callee here instead of
// comparing the name with every form and hashing it into the registry.
struct CalleeSlot {
  const char* at;
  std::size_t size;
  char text[24];
  Callee callee;
};
constexpr std::size_t CALLEE_SLOTS = 64;
thread_local CalleeSlot callee_slots[CALLEE_SLOTS];

Callee find_callee(std::string_view name) {
  const FunctionEntry* def = functions::build_function_registry().find(name);
  return Callee{find_special_form(name), def, route_of(name, def)};
}

Callee callee_of(std::string_view name) {
  if (name.size() > sizeof(CalleeSlot::text)) return find_callee(name);
  const auto at = reinterpret_cast<std::uintptr_t>(name.data());
  CalleeSlot& slot = callee_slots[((at >> 3) * 0x9E3779B97F4A7C15ull) >> 58];
  if (slot.at == name.data() && slot.size == name.size() && std::memcmp(slot.text, name.data(), name.size()) == 0) {
    return slot.callee;
  }
  const Callee found = find_callee(name);
  slot.at = name.data();
  slot.size = name.size();
  std::memcpy(slot.text, name.data(), name.size());
  slot.callee = found;
  return found;
}

static_assert(CALLEE_SLOTS == std::size_t(1) << (64 - 58));

EvalResult call_function_entry(EvalContext& ctx, std::string_view name, const Callee& callee, Args args);

}  // namespace

const FunctionEntry* lookup_function(std::string_view name) { return functions::build_function_registry().find(name); }

EvalResult call_named_function(EvalContext& ctx, std::string_view name, Args args) {
  return call_function_entry(ctx, name, callee_of(name), args);
}

namespace {

EvalResult call_function_entry(EvalContext& ctx, std::string_view name, const Callee& callee, Args args) {
  const FunctionEntry* def = callee.def;
  if (def == nullptr) {
    EvalResult named = eval_name(ctx, name);
    if (named.is_lambda()) {
      const SharedLambda fn = named.lambda();
      return invoke_lambda(ctx, *fn, args);
    }
    return EvalResult::error(ErrorKind::Name);
  }
  if ((def->flags & functions::FN_VOLATILE) != 0) ctx.src().note_volatile();
  const std::uint64_t n = args.size();
  if (n < def->min_args || n > def->max_args) return EvalResult::error(ErrorKind::Value);
  switch (callee.route) {
    case Route::Sum: return fold(ctx, FoldKind::Sum, args);
    case Route::Count: return fold(ctx, FoldKind::Count, args);
    case Route::Average: return fold(ctx, FoldKind::Average, args);
    case Route::SumProduct:
      if (std::optional<EvalResult> r = sumproduct_of_rectangles(ctx, args)) return std::move(*r);
      break;
    default: break;
  }

  const bool database = def->category == functions::FunctionCategory::Database;
  const bool conditional_sum = callee.route == Route::ConditionalSum && n == 3;
  std::optional<SheetRange> criteria_range;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> shape;
  ArgList list(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The arguments the forms below look at as references go through the list of rectangles.
    if (!database && !conditional_sum) {
      SheetRange range;
      ErrorKind failure = ErrorKind::Value;
      switch (bare_reference(ctx, *args[i], range, failure)) {
        case Bare::Range: list.add(read_range(ctx, range), true); continue;
        case Bare::Failed: list.add(Value::error(failure), false); continue;
        case Bare::No: break;
      }
    }
    EvalResult r = eval_guarded(ctx, *args[i]);
    if (database && i == 2 && r.is_refs() && r.ranges().size() == 1) criteria_range = r.ranges().front();
    if (conditional_sum && i == 0) {
      if (r.is_refs()) {
        if (r.ranges().size() == 1) shape = {r.ranges().front().rows(), r.ranges().front().cols()};
      } else if (r.is_value()) {
        const Value& v = r.value();
        shape = v.is_array() ? std::make_pair(capped(v.as_array().rows), capped(v.as_array().cols))
                             : std::make_pair(std::uint64_t(1), std::uint64_t(1));
      }
    }
    if (conditional_sum && i == 2 && shape && r.is_refs() && r.ranges().size() == 1) {
      SheetRange& s = r.ranges().front();
      s.bottom = static_cast<std::uint32_t>(std::min<std::uint64_t>(s.top + shape->first - 1, core::MAX_ROW));
      s.right = static_cast<std::uint32_t>(std::min<std::uint64_t>(s.left + shape->second - 1, core::MAX_COL));
    }
    add_eval_arg(ctx, std::move(r), list);
  }
  if (ctx.source->halted()) return EvalResult::error(ErrorKind::Calc);
  const std::span<const EvalArg> call_args = list.view();
  const Value* db = database && !call_args.empty() ? &call_args.front().value : nullptr;
  EvalCallContext call(ctx, criteria_range, db);
  return functions::call_function(*def, call_args, call);
}

}  // namespace

EvalResult apply_lambda(EvalContext& ctx, const Lambda& lambda, std::vector<Binding> params) {
  std::vector<Binding> scope = lambda.captures;
  scope.reserve(scope.size() + params.size());
  for (Binding& b : params) scope.push_back(std::move(b));
  std::swap(ctx.bindings, scope);
  const TreeShift saved_shift = ctx.shift;
  ctx.shift = lambda.shift;
  EvalResult r = lambda.body ? eval_guarded(ctx, *lambda.body) : EvalResult::error(ErrorKind::Calc);
  ctx.shift = saved_shift;
  std::swap(ctx.bindings, scope);
  return r;
}

EvalResult invoke_lambda(EvalContext& ctx, const Lambda& lambda, Args args) {
  const std::size_t n = args.size();
  const std::size_t p = lambda.params.size();
  if (n != p && !(p == 1 && n == 0)) return EvalResult::error(ErrorKind::Value);
  std::vector<Binding> params;
  params.reserve(p);
  for (std::size_t i = 0; i < p; ++i) {
    EvalResult v;
    if (i < n && !args[i]->is<Expr::Missing>()) v = eval_guarded(ctx, *args[i]);
    params.push_back(Binding{lambda.params[i], std::move(v)});
  }
  return apply_lambda(ctx, lambda, std::move(params));
}

EvalResult xlookup_reference(EvalContext& ctx, Args args) {
  const std::size_t n = args.size();
  auto fallback = [&] { return call_named_function(ctx, "XLOOKUP", args); };
  if (n < 3 || n > 6) return fallback();
  const EvalResult lookup_array = eval_guarded(ctx, *args[1]);
  const EvalResult return_array = eval_guarded(ctx, *args[2]);
  if (!lookup_array.is_refs() || lookup_array.ranges().size() != 1 || !return_array.is_refs() ||
      return_array.ranges().size() != 1) {
    return fallback();
  }
  const FunctionEntry* xmatch = lookup_function("XMATCH");
  if (xmatch == nullptr) return fallback();
  Value lookup_value = eval_value(ctx, *args[0]);
  if (lookup_value.is_array()) return fallback();
  const SheetRange& la = lookup_array.ranges().front();
  const SheetRange& ra = return_array.ranges().front();
  const bool vertical = la.left == la.right && la.rows() >= 2;
  const bool horizontal = !vertical && la.top == la.bottom && la.cols() >= 2;
  if (!(vertical && ra.rows() == la.rows()) && !(horizontal && ra.cols() == la.cols())) return fallback();

  std::vector<EvalArg> list;
  list.push_back(EvalArg{std::move(lookup_value), false});
  list.push_back(EvalArg{read_range(ctx, la), true});
  const bool has_match_mode = n >= 5 && !args[4]->is<Expr::Missing>();
  const bool has_search_mode = n >= 6 && !args[5]->is<Expr::Missing>();
  if (has_match_mode || has_search_mode) {
    list.push_back(EvalArg{has_match_mode ? eval_value(ctx, *args[4]) : Value::number(0), false});
    if (has_search_mode) list.push_back(EvalArg{eval_value(ctx, *args[5]), false});
  }
  EvalCallContext call(ctx);
  const Value pos = functions::call_function(*xmatch, list, call);
  if (pos.is_number()) {
    const double x = pos.as_number();
    if (!(x >= 1)) return EvalResult::error(ErrorKind::Value);
    const std::uint64_t offset = static_cast<std::uint64_t>(std::min(x, 4294967295.0)) - 1;
    SheetRange out = ra;
    if (vertical) {
      if (ra.top + offset > ra.bottom) return EvalResult::error(ErrorKind::Ref);
      out.top = out.bottom = ra.top + static_cast<std::uint32_t>(offset);
    } else {
      if (ra.left + offset > ra.right) return EvalResult::error(ErrorKind::Ref);
      out.left = out.right = ra.left + static_cast<std::uint32_t>(offset);
    }
    return EvalResult::ref(out);
  }
  if (pos.is_error() && pos.as_error() == ErrorKind::NA && n > 3) {
    if (args[3]->is<Expr::Missing>()) return EvalResult::error(ErrorKind::NA);
    return eval_guarded(ctx, *args[3]);
  }
  if (pos.is_error()) return pos;
  return EvalResult::error(ErrorKind::Value);
}

EvalResult evaluate_call(EvalContext& ctx, std::string_view name, Args args) {
  const Callee callee = callee_of(name);
  switch (callee.special != nullptr ? callee.special->form : Form::None) {
    case Form::None: return call_function_entry(ctx, name, callee, args);
    case Form::If: return if_form(ctx, args);
    case Form::Ifs: return ifs_form(ctx, args);
    case Form::IfError: return iferror_form(ctx, args, false);
    case Form::IfNa: return iferror_form(ctx, args, true);
    case Form::Choose: return choose_form(ctx, args);
    case Form::Switch: return switch_form(ctx, args);
    case Form::Text: return text_form(ctx, args);
    case Form::XLookup: return xlookup_reference(ctx, args);
    case Form::Index: return index_function(ctx, args);
    case Form::Offset: return offset_function(ctx, args);
    case Form::TrimRange: return trimrange_function(ctx, args);
    case Form::Let: return let_form(ctx, args);
    case Form::Lambda: return lambda_form(ctx, args);
    case Form::IsOmitted: return isomitted_form(ctx, args);
    case Form::Map: return map_form(ctx, args);
    case Form::Reduce: return reduce_form(ctx, args, false);
    case Form::Scan: return reduce_form(ctx, args, true);
    case Form::ByRow: return by_slice_form(ctx, args, true);
    case Form::ByCol: return by_slice_form(ctx, args, false);
    case Form::MakeArray: return makearray_form(ctx, args);
    case Form::GroupBy: return groupby_form(ctx, name, args);
    case Form::RefInfo: return reference_info_form(ctx, name, args);
    case Form::Indirect: return indirect_form(ctx, args);
    case Form::Subtotal: return subtotal_function(ctx, args);
    case Form::Aggregate: return aggregate_function(ctx, args);
  }
  return EvalResult::error(ErrorKind::Name);
}

}  // namespace quorvel::calc::detail
