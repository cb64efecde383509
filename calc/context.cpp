// The evaluation context's steps (depth guard, reading references as values) and the one-shot
// entry points.

#include "calc/context.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>

#include "calc/cell_eval.hpp"
#include "calc/detail.hpp"
#include "calc/eval.hpp"
#include "core/coerce.hpp"
#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "functions/args.hpp"
#include "formula/parser.hpp"
#include "formula/walk.hpp"
#include "model/formula.hpp"
#include "model/workbook.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_CALC_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_CALC_ASAN 1
#endif

namespace quorvel::calc {

namespace detail {

namespace {

// The lowest usable address of this thread's stack (0 when it cannot be found).
std::uintptr_t find_stack_low() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* addr = nullptr;
  std::size_t size = 0;
  const int rc = pthread_attr_getstack(&attr, &addr, &size);
  // The attributes are released whether or not the stack was found, so rc is checked only
  // afterwards.
  pthread_attr_destroy(&attr);
  if (rc != 0) return 0;
  return reinterpret_cast<std::uintptr_t>(addr);
}

// Machine stack one evaluation level may take, generously: an operand or argument costs a few
// frames of the evaluator (larger with the address sanitizer's red zones).
#ifdef QUORVEL_CALC_ASAN
constexpr std::size_t BYTES_PER_LEVEL = 12 << 10;
#else
constexpr std::size_t BYTES_PER_LEVEL = 4 << 10;
#endif
#undef QUORVEL_CALC_ASAN

}  // namespace

// Measures from the current frame down to the lowest stack address, which relies on a stack that
// grows downward. Each thread keeps its own lowest address, so the pthread lookup runs once per
// thread.
std::size_t stack_room() {
  // Looked up on the thread's first call (1: not yet; 0: not known). A constant start needs no
  // guard on each read of the thread's copy.
  thread_local std::uintptr_t low = 1;
  if (low == 1) low = find_stack_low();
  // An unknown stack counts as unlimited room: the stack checks then always pass, and the depth
  // limit alone bounds the nesting.
  if (low == 0) return ~std::size_t(0);
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return here > low ? here - low : 0;
}

// With 4 KiB a level this is 400 * 4 + 256 = 1,856 KiB; with the address sanitizer's 12 KiB it is
// 5,056 KiB. Raising MAX_EVAL_DEPTH raises the stack a thread needs before it evaluates cells in
// place.
std::size_t cell_stack_reserve() { return MAX_EVAL_DEPTH * BYTES_PER_LEVEL + HARD_STACK_MARGIN; }

bool workbook_1904(const EvalContext& ctx) { return ctx.src().workbook().date1904(); }

// Wraps the value as a one-element argument list, so that it is converted by the same code as a
// function's own arguments.
core::Result<double, ErrorKind> number_of_value(const Value& v) {
  const functions::EvalArg arg{v, false};
  return functions::number_arg(std::span<const functions::EvalArg>(&arg, 1), 0);
}

}  // namespace detail

std::optional<core::RangeRef> TreeShift::bounds(const formula::FormulaRef& ref) const {
  if (none()) return formula::reference_bounds(ref);
  // A relative part moved off the grid makes the moved reference #REF!; an absolute one stays.
  bool outside = false;
  // Adds in 64 bits so that a move above the first row shows as negative: row 2 moved by -5 gives
  // -3 and sets outside. The number returned is then meaningless, so outside must be tested before
  // any moved part is used.
  auto moved = [&outside](std::uint32_t v, bool abs, std::int32_t d, std::uint32_t max) -> std::uint32_t {
    if (abs) return v;
    const std::int64_t m = std::int64_t(v) + d;
    if (m < 0 || m > std::int64_t(max)) outside = true;
    return static_cast<std::uint32_t>(m);
  };
  // One cell, the usual reference of a filled formula, moved here as shift_area moves it.
  if (ref.area.kind == formula::RefArea::Kind::Cell) {
    const formula::CellAddress& c = ref.area.cell;
    const std::uint32_t row = moved(c.row, c.row_abs, rows, core::MAX_ROW);
    const std::uint32_t col = moved(c.col, c.col_abs, cols, core::MAX_COL);
    if (outside) return std::nullopt;
    return core::RangeRef::single(core::CellRef{row, col});
  }
  // Two cells, as shift_area and reference_bounds give them (the shifts are 32-bit: nothing saturates).
  if (ref.area.kind == formula::RefArea::Kind::Range) {
    const formula::CellAddress& a = ref.area.cell;
    const formula::CellAddress& b = ref.area.cell2;
    const std::uint32_t r1 = moved(a.row, a.row_abs, rows, core::MAX_ROW);
    const std::uint32_t c1 = moved(a.col, a.col_abs, cols, core::MAX_COL);
    const std::uint32_t r2 = moved(b.row, b.row_abs, rows, core::MAX_ROW);
    const std::uint32_t c2 = moved(b.col, b.col_abs, cols, core::MAX_COL);
    if (outside) return std::nullopt;
    // The corners are sorted after the move because an absolute part stays while a relative one
    // may pass it: rows 2 (absolute) and 4 (relative) moved by -4 become 2 and 0, which is the
    // rectangle from row 0 to row 2.
    return core::RangeRef{{std::min(r1, r2), std::min(c1, c2)}, {std::max(r1, r2), std::max(c1, c2)}};
  }
  // Works on a copy, since cells of a fill group share the tree. The default sheet will do because
  // only the rectangle is returned.
  formula::RefArea area = ref.area;
  if (!formula::shift_area(area, rows, cols)) return std::nullopt;
  return formula::reference_bounds(formula::FormulaRef{formula::RefSheet{}, area});
}

TreeShift shift_of(const model::Formula& formula) { return TreeShift{formula.shift_rows, formula.shift_cols}; }

EvalResult eval_guarded(EvalContext& ctx, const Expr& expr) {
  if (ctx.source->halted()) return EvalResult::error(ErrorKind::Calc);
  // A node entered at depth 399 runs at 400; one entered at 400 is refused. The stack is tested as
  // well, because frames outside this counter also use it.
  if (ctx.depth + 1 > MAX_EVAL_DEPTH || detail::stack_room() < detail::HARD_STACK_MARGIN) {
    return EvalResult::error(ErrorKind::Calc);
  }
  ++ctx.depth;
  EvalResult r = eval_expr(ctx, expr);
  --ctx.depth;
  return r;
}

// Two shortcuts come before the general path. They must repeat the guards of eval_guarded and give
// the same values, or a formula's result would depend on which path its operands take.
Value eval_value(EvalContext& ctx, const Expr& expr) {
  // A number is its value under the same guards, without a result to unwrap.
  if (const auto* number = expr.as<Expr::Number>()) {
    if (ctx.source->halted() || ctx.depth + 1 > MAX_EVAL_DEPTH || detail::stack_room() < detail::HARD_STACK_MARGIN) {
      return Value::error(ErrorKind::Calc);
    }
    const double v = number->value;
    if (!std::isfinite(v)) return Value::error(ErrorKind::Num);
    // Negative zero compares equal to 0, so this turns it into plain zero.
    return Value::number(v == 0 ? 0.0 : v);
  }
  // A reference to one cell of the formula's own sheet is read at once: the same guards, the same
  // read, without building a reference list for it.
  if (const auto* ref = expr.as<Expr::Ref>(); ref != nullptr && ref->ref.sheet.kind == formula::RefSheet::Kind::Current) {
    const std::optional<core::RangeRef> rect = ctx.shift.bounds(ref->ref);
    // A range whose corners meet, such as A1:A1, qualifies too. A reference moved off the grid has
    // no rectangle and falls through to the general path, as does a larger range.
    if (rect && rect->start == rect->end) {
      if (ctx.source->halted()) return Value::error(ErrorKind::Calc);
      if (ctx.depth + 1 > MAX_EVAL_DEPTH || detail::stack_room() < detail::HARD_STACK_MARGIN) {
        return Value::error(ErrorKind::Calc);
      }
      return ctx.src().cell_value(ctx.sheet, rect->start.row, rect->start.col);
    }
  }
  return deref_result(ctx, eval_guarded(ctx, expr));
}

namespace {
// One limit for the whole process. Relaxed order is enough because no other data is published
// through this number.
std::atomic<std::uint64_t> result_cells_allowed{MAX_RESULT_CELLS};
}

std::uint64_t result_cell_limit() { return result_cells_allowed.load(std::memory_order_relaxed); }

void set_result_cell_limit(std::uint64_t cells) {
  // The limit can be lowered but never raised above MAX_RESULT_CELLS.
  result_cells_allowed.store(std::min(cells, MAX_RESULT_CELLS), std::memory_order_relaxed);
}

Value deref_result(EvalContext& ctx, EvalResult&& result) {
  if (result.is_value()) return std::move(result.value());
  return deref_result(ctx, std::as_const(result));
}

Value deref_result(EvalContext& ctx, const EvalResult& result) {
  switch (result.kind()) {
    case EvalResult::Kind::Value: return result.value();
    case EvalResult::Kind::Refs:
      if (result.ranges().size() == 1) return read_range(ctx, result.ranges().front());
      return Value::error(ErrorKind::Value);
    case EvalResult::Kind::Lambda: return Value::error(ErrorKind::Calc);
  }
  return Value::error(ErrorKind::Value);
}

Value read_range(EvalContext& ctx, const SheetRange& range) {
  CellSource& src = ctx.src();
  if (range.is_cell()) return src.cell_value(range.sheet, range.top, range.left);
  core::RangeRef rect = range.rect();
  // Only large rectangles pay for the used range lookup, and the sheet position is checked before
  // it is used for one.
  if (range.cell_count() > CLIP_READ_CELLS && range.sheet < src.workbook().sheets.size()) {
    const std::optional<core::RangeRef> used = src.used_range_of(range.sheet);
    if (used) {
      // Only the end moves; the start stays, so positions in the array still count from the
      // range's first cell. A whole column read from row 0 on a sheet used down to row 99 becomes
      // 100 rows. When the used range ends before the start, the clamp leaves one row or column.
      rect.end.row = std::clamp(used->end.row, rect.start.row, rect.end.row);
      rect.end.col = std::clamp(used->end.col, rect.start.col, rect.end.col);
    } else {
      rect.end = rect.start;
    }
  }
  // Tested after clipping, so a huge range over a small used area is still read.
  if (rect.cell_count() > MAX_READ_CELLS) return Value::error(ErrorKind::Num);
  core::SharedArray array = src.range_array(range.sheet, rect);
  // range_array gives null for an abandoned read as well as for values that make no array, so
  // halted is asked first to tell #CALC! from #VALUE!.
  if (src.halted()) return Value::error(ErrorKind::Calc);
  if (!array) return Value::error(ErrorKind::Value);
  return Value::array(std::move(array));
}

core::SharedArray CellSource::range_array(std::uint64_t sheet, const core::RangeRef& rect) {
  std::vector<Value> values = range_values(sheet, rect);
  // Reading the values may itself halt the source; what was gathered by then must not become an
  // array.
  if (halted()) return nullptr;
  auto array = core::array_from_values(rect.rows(), rect.cols(), std::move(values));
  if (!array) return nullptr;
  return std::make_shared<const core::Array>(std::move(*array));
}

core::Result<double, ErrorKind> eval_number_arg_or(EvalContext& ctx, std::span<const ExprPtr> args,
                                                   std::size_t count, std::size_t index, double fallback) {
  // The bounds are tested before the argument is touched. An argument left blank between commas
  // takes the fallback, but one that evaluates to an error gives that error.
  if (index >= count || index >= args.size() || args[index]->is<Expr::Missing>()) return fallback;
  return detail::number_of_value(eval_value(ctx, *args[index]));
}

// Row 0 holds the headers. A column gives no binding when it lies outside the array or when its
// header is not text or is blank after trimming.
std::optional<Binding> header_binding(const core::Array& array, std::uint64_t record_row, std::uint64_t col) {
  if (array.rows == 0 || col >= array.cols) return std::nullopt;
  const Value& header = array.at(0, col);
  if (!header.is_text()) return std::nullopt;
  const std::string_view name = core::trim_white_space(header.as_text());
  if (name.empty()) return std::nullopt;
  // A record row past the end still binds the name, to an empty value, so the name resolves for
  // short tables.
  Value field = record_row < array.rows ? array.at(record_row, col) : Value();
  return Binding{std::string(name), EvalResult(std::move(field))};
}

// ---- One-shot entry points ----

Value evaluate_expr_at(const model::Workbook& workbook, std::uint64_t sheet, std::uint32_t row, std::uint32_t col,
                       const Expr& expr) {
  // The clock is read once, before evaluation starts, and that one reading is handed to the
  // source.
  const double now = filetime_to_serial(system_filetime());
  static const CellMap<ExprPtr> no_formulas;
  // The state restarts from the same seed on every call, so one-shot results do not carry random
  // state from one call to the next.
  std::uint64_t random_state = ONE_SHOT_RANDOM_SEED;
  RecalcContext source(workbook, no_formulas, random_state, now, false);
  EvalContext ctx;
  ctx.source = &source;
  ctx.sheet = sheet;
  ctx.row = row;
  ctx.col = col;
  // eval_expr is called directly here, without eval_guarded, so the top node's level is counted by
  // hand and taken off again before the result is read.
  ctx.depth = 1;
  EvalResult result = eval_expr(ctx, expr);
  ctx.depth -= 1;
  return deref_result(ctx, std::move(result));
}

Value evaluate_formula_text(const model::Workbook& workbook, std::uint64_t sheet, std::uint32_t row,
                            std::uint32_t col, std::string_view text) {
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  auto tree = formula::parse_formula(text);
  if (!tree) return Value::error(ErrorKind::Name);
  return evaluate_expr_at(workbook, sheet, row, col, **tree);
}

// ---- Clock and random numbers ----

namespace {
// The 11,644,473,600 seconds from 1601 to 1970, in 100-nanosecond ticks.
constexpr std::uint64_t FILETIME_1970 = 116'444'736'000'000'000ull;
}

std::uint64_t system_filetime() {
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  const std::int64_t since_1970 =
      std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A clock set before 1601 gives 0; the sum would be negative and wrap to a huge unsigned number.
  if (since_1970 < -static_cast<std::int64_t>(FILETIME_1970)) return 0;
  return static_cast<std::uint64_t>(since_1970 + static_cast<std::int64_t>(FILETIME_1970));
}

double filetime_to_serial(std::uint64_t filetime) {
  if (filetime < FILETIME_1970) return 46302.5;
  const std::uint64_t t = filetime - FILETIME_1970;
  // Whole seconds and the rest are converted apart, because present-day tick counts exceed 2^53
  // and a double would round them. Noon on 1970-01-02 is 129,600 seconds: 129,600,000 ms /
  // 86,400,000 = 1.5 days, plus 25,569 (the serial of 1970-01-01) gives 25570.5.
  const double s = static_cast<double>(t / 10'000'000);
  const double n = static_cast<double>((t % 10'000'000) * 100);
  return ((n / 1e9 + s) * 1000) / 86'400'000 + 25'569;
}

double filetime_to_ms(std::uint64_t filetime) {
  if (filetime < FILETIME_1970) return 0;
  const std::uint64_t t = filetime - FILETIME_1970;
  // The same split as in filetime_to_serial: 15,000,000 ticks are 1 second and 0.5 of the next, so
  // 1500 ms.
  return (static_cast<double>(t % 10'000'000) * 100 / 1e9 + static_cast<double>(t / 10'000'000)) * 1000;
}

// The state must not be zero: shifts and xors keep zero at zero, and every number drawn would be
// 0.
double next_random_from(std::uint64_t& state) {
  std::uint64_t x = state;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  state = x;
  // The multiply shapes only the output; the stored state is the value before it. The top 53 bits
  // fill a double exactly, so the largest result is 1 - 2^-53, never 1.
  return static_cast<double>((x * 0x2545F4914F6CDD1Dull) >> 11) * 0x1p-53;
}

}  // namespace quorvel::calc
