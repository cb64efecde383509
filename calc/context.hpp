#pragma once
// The evaluation context of one formula: where it stands, the names LET and lambdas bind, the nesting
// counter, and the cell source through which all workbook data is read. Also the result type of
// every evaluation step and the two entry points that evaluate a formula once, outside any
// recalculation.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "core/value.hpp"
#include "formula/expr.hpp"

namespace quorvel::model {
struct Workbook;
struct Formula;
}  // namespace quorvel::model

namespace quorvel::calc {

class SharedReads;

using core::ErrorKind;
using core::Value;
using formula::Expr;
using formula::ExprPtr;

inline constexpr std::uint64_t MAX_EVAL_DEPTH = 400;
// Reading a range as a value: rectangles above this are clipped to the sheet's used range first.
inline constexpr std::uint64_t CLIP_READ_CELLS = 16'384;
// Reading a range as a value: rectangles above this (after clipping) give #NUM!.
inline constexpr std::uint64_t MAX_READ_CELLS = 16'000'000;
// Array results and element-wise operations: more cells than this give #NUM!.
inline constexpr std::uint64_t MAX_RESULT_CELLS = 10'000'000;
// The limit on array results and element-wise operations in force: MAX_RESULT_CELLS, unless a fuzz
// harness lowered it for its process (there a larger array only repeats the same code for longer).
std::uint64_t result_cell_limit();
void set_result_cell_limit(std::uint64_t cells);
inline constexpr std::uint64_t ONE_SHOT_RANDOM_SEED = 0x123456789ABCDEF0ull;

// One rectangle on one sheet; always normalised (top <= bottom, left <= right).
struct SheetRange {
  std::uint32_t top = 0;
  std::uint32_t left = 0;
  std::uint32_t bottom = 0;
  std::uint32_t right = 0;
  std::uint64_t sheet = 0;
  friend bool operator==(const SheetRange&, const SheetRange&) = default;

  std::uint64_t rows() const { return std::uint64_t(bottom) - top + 1; }
  std::uint64_t cols() const { return std::uint64_t(right) - left + 1; }
  std::uint64_t cell_count() const { return rows() * cols(); }
  bool is_cell() const { return top == bottom && left == right; }
  core::RangeRef rect() const { return core::RangeRef{{top, left}, {bottom, right}}; }
  static SheetRange of(std::uint64_t sheet, const core::RangeRef& r) {
    return SheetRange{r.start.row, r.start.col, r.end.row, r.end.col, sheet};
  }
};

// How far a cell stands from the cell its tree was written for (the cells of a fill group share one
// tree): the tree is read there with the relative parts of its references moved by this much.
struct TreeShift {
  std::int32_t rows = 0;
  std::int32_t cols = 0;
  bool none() const { return rows == 0 && cols == 0; }
  // Whether the columns fit 16 bits, as pass entries hold them: every move between two cells of the
  // grid does.
  bool narrow() const { return cols >= -32768 && cols <= 32767; }
  // The rectangle of the reference moved; none when it leaves the grid (#REF! in the moved tree).
  std::optional<core::RangeRef> bounds(const formula::FormulaRef& ref) const;
};
// The shift of a formula's stored tree.
TreeShift shift_of(const model::Formula& formula);

struct Lambda;
using SharedLambda = std::shared_ptr<const Lambda>;
using RefList = std::vector<SheetRange>;

// What evaluating one node gives: a value (errors and arrays included), a reference (a non-empty
// list of rectangles, in evaluation order) or a function value.
class EvalResult {
 public:
  enum class Kind : std::uint8_t { Value, Refs, Lambda };

  EvalResult() = default;  // Empty value
  EvalResult(Value&& v) : v_(std::in_place_index<0>, std::move(v)) {}      // NOLINT(google-explicit-constructor)
  EvalResult(const Value& v) : v_(std::in_place_index<0>, v) {}            // NOLINT(google-explicit-constructor)
  static EvalResult error(ErrorKind kind) { return EvalResult(Value::error(kind)); }
  static EvalResult refs(RefList ranges) { return EvalResult(Storage(std::in_place_index<1>, std::move(ranges))); }
  static EvalResult ref(const SheetRange& range) { return refs(RefList{range}); }
  static EvalResult lambda(SharedLambda fn) { return EvalResult(Storage(std::in_place_index<2>, std::move(fn))); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_value() const { return v_.index() == 0; }
  bool is_refs() const { return v_.index() == 1; }
  bool is_lambda() const { return v_.index() == 2; }
  bool is_error() const { return is_value() && value().is_error(); }

  const Value& value() const { return std::get<0>(v_); }
  Value& value() { return std::get<0>(v_); }
  const RefList& ranges() const { return std::get<1>(v_); }
  RefList& ranges() { return std::get<1>(v_); }
  const SharedLambda& lambda() const { return std::get<2>(v_); }

 private:
  using Storage = std::variant<Value, RefList, SharedLambda>;
  explicit EvalResult(Storage s) : v_(std::move(s)) {}
  Storage v_;
};

// A name bound by LET or by a lambda parameter: it can stand for a value, a reference or a lambda.
struct Binding {
  std::string name;  // as written
  EvalResult value;
};

// The function value LAMBDA makes: shared, immutable once made.
struct Lambda {
  std::vector<std::string> params;
  std::vector<Binding> captures;  // the bindings in scope where the LAMBDA was written
  ExprPtr body;
  TreeShift shift;  // of the tree the body belongs to, where the LAMBDA was evaluated
};

// A non-owning callable reference for the cell visitor (no allocation per call).
class RangeVisitor {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, RangeVisitor>>>
  RangeVisitor(F& f)  // NOLINT(google-explicit-constructor)
      : obj_(static_cast<void*>(&f)), call_([](void* o, const Value& v) { return (*static_cast<F*>(o))(v); }) {}
  bool operator()(const Value& v) const { return call_(obj_, v); }

 private:
  void* obj_;
  bool (*call_)(void*, const Value&);
};

// How evaluation reads the workbook. The recalculation's implementation evaluates formula cells that
// are still pending before it answers; the one-shot implementation answers with stored values.
class CellSource {
 public:
  virtual ~CellSource() = default;
  virtual const model::Workbook& workbook() const = 0;
  virtual Value cell_value(std::uint64_t sheet, std::uint32_t row, std::uint32_t col) = 0;
  virtual double now() = 0;
  virtual double next_random() = 0;
  virtual void note_volatile() = 0;
  virtual std::optional<core::RangeRef> spill_area(std::uint64_t sheet, std::uint32_t row, std::uint32_t col) = 0;
  // rows x columns values, row by row (Empty for empty cells).
  virtual std::vector<Value> range_values(std::uint64_t sheet, const core::RangeRef& rect) = 0;
  // The same values as one array, which readers of the same rectangle may share; null when the
  // values do not make an array.
  virtual core::SharedArray range_array(std::uint64_t sheet, const core::RangeRef& rect);
  // The values range_values would give for a rectangle of fewer than 4,096 cells, as pointers to
  // where they lie (cells, results, `held` for results kept nowhere else), valid until the
  // evaluation of the formula asking ends: a reader that only looks at them copies none. False, with
  // nothing evaluated, when this source cannot give them so (the reader then reads the range).
  virtual bool range_value_views(std::uint64_t sheet, const core::RangeRef& rect, std::vector<const Value*>& out,
                                 std::vector<Value>& held) {
    return false;
  }
  // The work this source lets formulas share (kept arrays, their indexes, running folds); null
  // when it keeps none.
  virtual SharedReads* shared_reads() { return nullptr; }
  // How many times a read met a circular reference so far: a read that met one is not shared.
  std::uint64_t circular_reads() const { return circular_reads_; }
  virtual std::optional<core::RangeRef> used_range_of(std::uint64_t sheet) = 0;
  // Hands the value of every stored cell of the rectangle to the visitor until it answers false;
  // false when the rectangle cannot be read this way. Empty values may be left out (or handed
  // over): a visitor gives them no weight.
  virtual bool visit_range(std::uint64_t sheet, const core::RangeRef& rect, RangeVisitor visitor) = 0;

  // Set while an evaluation is being abandoned (the recalculation defers a cell to its work list):
  // every further step returns at once without evaluating.
  bool halted() const { return halted_; }

 protected:
  bool halted_ = false;
  std::uint64_t circular_reads_ = 0;
};

// Identifies a defined name evaluated in one formula evaluation: the name's record, the sheet it was
// evaluated on and the depth it was evaluated at (a result can depend on each).
struct NameMemoKey {
  const void* name = nullptr;
  std::uint64_t sheet = 0;
  std::uint64_t depth = 0;
  friend bool operator==(const NameMemoKey&, const NameMemoKey&) = default;
};
struct NameMemoHash {
  std::size_t operator()(const NameMemoKey& k) const;
};
using NameMemo = std::unordered_map<NameMemoKey, EvalResult, NameMemoHash>;

struct EvalContext {
  std::vector<Binding> bindings;  // innermost scope last
  CellSource* source = nullptr;   // owned by the caller
  std::uint64_t sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::uint64_t depth = 0;  // 1 while the top node of a formula is evaluated
  TreeShift shift;          // of the tree being evaluated
  // Defined names evaluated so far (outside any LET or lambda scope), so that names built from other
  // names several times over cost one evaluation each instead of exponentially many.
  NameMemo name_memo;

  CellSource& src() const { return *source; }
};

// ---- Evaluation steps ----

// (eval_expr, the evaluation of one node, is in calc/eval.hpp.)
// A sub-expression under the depth guard: #CALC! instead of evaluating beyond MAX_EVAL_DEPTH.
EvalResult eval_guarded(EvalContext& ctx, const Expr& expr);
// eval_guarded, then deref_result.
Value eval_value(EvalContext& ctx, const Expr& expr);
// A value as it is; one range read as a value; several ranges #VALUE!; a lambda #CALC!. A result
// handed over gives up its value instead of a copy.
Value deref_result(EvalContext& ctx, EvalResult&& result);
Value deref_result(EvalContext& ctx, const EvalResult& result);
// The value of one rectangle: a cell's value, or an array (large rectangles clipped to the used range).
Value read_range(EvalContext& ctx, const SheetRange& range);
// The numeric value of argument `index` of a call of `count` arguments; `fallback` when it is absent
// or omitted.
core::Result<double, ErrorKind> eval_number_arg_or(EvalContext& ctx, std::span<const ExprPtr> args,
                                                   std::size_t count, std::size_t index, double fallback);
// The binding that names the field of one record of a table-shaped array by its header.
std::optional<Binding> header_binding(const core::Array& array, std::uint64_t record_row, std::uint64_t col);

// ---- One-shot entry points ----

// Evaluates a parsed formula at a cell, seeing the stored values (nothing is recalculated).
Value evaluate_expr_at(const model::Workbook& workbook, std::uint64_t sheet, std::uint32_t row, std::uint32_t col,
                       const Expr& expr);
// The same for formula text (one leading "=" dropped here, one more by the parser); #NAME? when the
// text does not parse.
Value evaluate_formula_text(const model::Workbook& workbook, std::uint64_t sheet, std::uint32_t row,
                            std::uint32_t col, std::string_view text);

// ---- Clock and random numbers ----

// The precise system time as 100-nanosecond intervals since 1601-01-01 UTC.
std::uint64_t system_filetime();
// The date serial of a FILETIME reading; 46302.5 for a reading before 1970.
double filetime_to_serial(std::uint64_t filetime);
// Milliseconds since 1970 of a FILETIME reading (0 before 1970), for timing lines.
double filetime_to_ms(std::uint64_t filetime);
// xorshift64*: advances the state and gives a number in [0, 1).
double next_random_from(std::uint64_t& state);

}  // namespace quorvel::calc
