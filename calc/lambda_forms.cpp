// LET, LAMBDA and ISOMITTED, the forms that map a function over arrays (MAP, REDUCE, SCAN, BYROW,
// BYCOL, MAKEARRAY), and the function argument of GROUPBY and PIVOTBY given as a bare name.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calc/detail.hpp"
#include "core/text.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc::detail {

namespace {

// More cells than this in a MAP or MAKEARRAY result are refused before any application.
constexpr std::uint64_t MAPPING_CELL_CAP = 16'000'000;
// The second limit on a result's size. MAP answers Num past either limit; MAKEARRAY answers Value
// past MAPPING_CELL_CAP and Num past this one.
constexpr std::uint64_t ARRAY_RESULT_CAP = functions::MAX_ARRAY_RESULT_CELLS;

// Puts the binding list back to the length it had when the guard was made.
class BindingMark {
 public:
  explicit BindingMark(EvalContext& ctx) : ctx_(ctx), length_(ctx.bindings.size()) {}
  BindingMark(const BindingMark&) = delete;
  BindingMark& operator=(const BindingMark&) = delete;
  ~BindingMark() { restore(); }
  void restore() {
    // Only ever shortens the list, so entries that were there when the guard was made stay, and a
    // second call does nothing.
    if (ctx_.bindings.size() > length_) ctx_.bindings.resize(length_);
  }

 private:
  EvalContext& ctx_;
  std::size_t length_;
};

// Changes the letters a to z and leaves all other bytes as they are, so the length stays the same.
std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return out;
}

// The registered function a bare name argument stands for, unless a binding or a defined name
// takes the name.
std::optional<std::string> function_name_arg(EvalContext& ctx, const Expr& arg) {
  const auto* name = arg.as<Expr::Name>();
  if (name == nullptr) return std::nullopt;
  if (find_binding(ctx, name->name) != nullptr) return std::nullopt;
  if (model::find_defined_name(ctx.src().workbook().names, name->name, static_cast<std::size_t>(ctx.sheet))) {
    return std::nullopt;
  }
  // The registry finds a function by its exact name, so sum or Sum has to become SUM before the
  // look-up.
  std::string upper = upper_ascii(name->name);
  if (lookup_function(upper) == nullptr) return std::nullopt;
  return upper;
}

// The function argument as a lambda of n parameters when it names a function, else the lambda it
// evaluates to; none for anything else.
SharedLambda resolve_lambda_arg(EvalContext& ctx, const Expr& arg, std::size_t n) {
  if (auto function = function_name_arg(ctx, arg)) {
    // Wraps the function in a lambda that passes its parameters straight on: for SUM and n = 2 the
    // body is SUM(_xleta.0, _xleta.1). No captures are set, as the body names nothing but its own
    // parameters.
    auto made = std::make_shared<Lambda>();
    std::vector<ExprPtr> call_args;
    call_args.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      made->params.push_back("_xleta." + std::to_string(i));
      call_args.push_back(formula::make_name(made->params.back()));
    }
    made->body = formula::make_call(std::move(*function), std::move(call_args));
    return made;
  }
  EvalResult r = eval_guarded(ctx, arg);
  if (r.is_lambda()) return r.lambda();
  return nullptr;
}

// Lets callers loop over rows and columns without a case for scalars: a single value becomes a 1
// by 1 array.
core::SharedArray array_of(Value v) {
  if (v.is_array()) return v.shared_array();
  return std::make_shared<const core::Array>(core::Array{1, 1, {std::move(v)}});
}

// A lambda's result as one element: an array gives its first element.
Value single(Value v) {
  if (!v.is_array()) return v;
  const core::Array& a = v.as_array();
  // An array without cells gives an empty value, since front() on an empty vector is undefined.
  return a.data.empty() ? Value() : a.data.front();
}

Value apply_value(EvalContext& ctx, const Lambda& fn, std::vector<Binding> params) {
  return deref_result(ctx, apply_lambda(ctx, fn, std::move(params)));
}

// Takes the cells row by row, the order in which the callers' loops append them. When no array can
// be made of them the result is a Calc error.
EvalResult built(std::uint64_t rows, std::uint64_t cols, std::vector<Value> cells) {
  auto array = core::array_from_values(rows, cols, std::move(cells));
  if (!array) return EvalResult::error(ErrorKind::Calc);
  return core::array_value(std::move(*array));
}

}  // namespace

EvalResult let_form(EvalContext& ctx, Args args) {
  // Pairs of name and value followed by one body make an odd count, at least 3.
  if (args.size() < 3 || args.size() % 2 == 0) return EvalResult::error(ErrorKind::Value);
  // Takes the names off again on every way out, the error returns included; otherwise they would
  // stay visible to whatever is evaluated next with this context.
  BindingMark mark(ctx);
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    const auto* name = args[i]->as<Expr::Name>();
    if (name == nullptr) return EvalResult::error(ErrorKind::Value);
    // The value is evaluated before its name is bound, so it sees the earlier pairs but not
    // itself. LET(a, 2, b, a*3, a+b) binds a to 2, then b to 6, and gives 8.
    EvalResult value = eval_guarded(ctx, *args[i + 1]);
    ctx.bindings.push_back(Binding{name->name, std::move(value)});
  }
  return eval_guarded(ctx, *args.back());
}

// Evaluates nothing: the last argument is stored as the body and those before it must be bare
// names. A single argument makes a lambda without parameters.
EvalResult lambda_form(EvalContext& ctx, Args args) {
  if (args.empty()) return EvalResult::error(ErrorKind::Value);
  auto made = std::make_shared<Lambda>();
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    const auto* name = args[i]->as<Expr::Name>();
    if (name == nullptr) return EvalResult::error(ErrorKind::Value);
    // A parameter written in brackets is bound under its bare name, [x] as x, because the body
    // refers to it without them.
    std::string_view param = name->name;
    while (!param.empty() && param.front() == '[') param.remove_prefix(1);
    while (!param.empty() && param.back() == ']') param.remove_suffix(1);
    made->params.emplace_back(param);
  }
  // The lambda can outlive the LET or the call it was made in, whose names are then cut from the
  // list, so it keeps its own copy of the bindings.
  made->captures = ctx.bindings;
  made->body = args.back();
  // References in the body are placed through a shift, and the lambda may be applied where another
  // one is in force, so the current one is stored with it.
  made->shift = ctx.shift;
  return EvalResult::lambda(std::move(made));
}

// Looks at the binding and does not evaluate the argument. True needs a bound name holding a plain
// empty value; an unbound name or any other expression gives false.
EvalResult isomitted_form(EvalContext& ctx, Args args) {
  if (args.empty()) return Value::boolean(false);
  const auto* name = args.front()->as<Expr::Name>();
  if (name == nullptr) return Value::boolean(false);
  const Binding* b = find_binding(ctx, name->name);
  return Value::boolean(b != nullptr && b->value.is_value() && b->value.value().is_empty());
}

EvalResult map_form(EvalContext& ctx, Args args) {
  if (args.size() < 2) return EvalResult::error(ErrorKind::Value);
  const std::size_t count = args.size() - 1;
  const SharedLambda fn = resolve_lambda_arg(ctx, *args.back(), count);
  if (!fn) return EvalResult::error(ErrorKind::Value);
  std::vector<core::SharedArray> arrays;
  arrays.reserve(count);
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
  for (std::size_t i = 0; i < count; ++i) {
    arrays.push_back(array_of(eval_value(ctx, *args[i])));
    rows = std::max(rows, arrays.back()->rows);
    cols = std::max(cols, arrays.back()->cols);
  }
  // Also keeps the division by cols below from dividing by zero.
  if (rows == 0 || cols == 0) return EvalResult::error(ErrorKind::Calc);
  // Dividing first avoids overflow in rows * cols: the product is formed only once it is known to
  // be at most MAPPING_CELL_CAP.
  if (rows > MAPPING_CELL_CAP / cols || rows * cols > ARRAY_RESULT_CAP) return EvalResult::error(ErrorKind::Num);
  // Arrays beyond the lambda's parameters are evaluated and count towards the result's size, but
  // are not passed; parameters beyond the arrays get no binding.
  const std::size_t bound = std::min(count, fn->params.size());
  std::vector<Value> cells;
  cells.reserve(rows * cols);
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t c = 0; c < cols; ++c) {
      std::vector<Binding> params;
      params.reserve(bound);
      for (std::size_t k = 0; k < bound; ++k) {
        const core::Array& a = *arrays[k];
        // A single row or column is repeated along the result; any other array gives NA past its
        // end. A 3 by 1 and a 1 by 2 array make a 3 by 2 result, while a 2 by 1 beside a 3 by 1
        // gives NA in row 3.
        const std::uint64_t ar = a.rows == 1 ? 0 : r;
        const std::uint64_t ac = a.cols == 1 ? 0 : c;
        Value element = (ar < a.rows && ac < a.cols) ? a.at(ar, ac) : Value::error(ErrorKind::NA);
        params.push_back(Binding{fn->params[k], EvalResult(std::move(element))});
      }
      cells.push_back(single(apply_value(ctx, *fn, std::move(params))));
      // Asked after each application, so a halted calculation stops at this cell and the cells
      // gathered so far are dropped.
      if (ctx.src().halted()) return EvalResult::error(ErrorKind::Calc);
    }
  }
  return built(rows, cols, std::move(cells));
}

// Folds the array row by row. With start 0, cells 1, 2, 3 and a+b, the accumulator goes 1, 3, 6:
// REDUCE gives 6 and SCAN gives all three, without the start. REDUCE over an array without cells
// gives the start value.
EvalResult reduce_form(EvalContext& ctx, Args args, bool scan) {
  if (args.size() != 3) return EvalResult::error(ErrorKind::Value);
  Value acc = eval_value(ctx, *args[0]);
  const core::SharedArray array = array_of(eval_value(ctx, *args[1]));
  const SharedLambda fn = resolve_lambda_arg(ctx, *args[2], 2);
  if (!fn || fn->params.size() != 2) return EvalResult::error(ErrorKind::Value);
  std::vector<Value> steps;
  if (scan) steps.reserve(array->rows * array->cols);
  for (std::uint64_t r = 0; r < array->rows; ++r) {
    for (std::uint64_t c = 0; c < array->cols; ++c) {
      std::vector<Binding> params;
      params.reserve(2);
      // The accumulator is moved into the call and is not to be read again until the result is
      // assigned to it below.
      params.push_back(Binding{fn->params[0], EvalResult(std::move(acc))});
      params.push_back(Binding{fn->params[1], EvalResult(array->at(r, c))});
      acc = apply_value(ctx, *fn, std::move(params));
      // Only the recorded step is cut to one element; the accumulator itself may stay an array and
      // goes whole into the next application.
      if (scan) steps.push_back(single(acc));
      if (ctx.src().halted()) return EvalResult::error(ErrorKind::Calc);
    }
  }
  if (!scan) return acc;
  return built(array->rows, array->cols, std::move(steps));
}

EvalResult by_slice_form(EvalContext& ctx, Args args, bool by_row) {
  if (args.size() != 2) return EvalResult::error(ErrorKind::Value);
  const core::SharedArray array = array_of(eval_value(ctx, *args[0]));
  const SharedLambda fn = resolve_lambda_arg(ctx, *args[1], 1);
  if (!fn || fn->params.empty()) return EvalResult::error(ErrorKind::Value);
  // For a 2 by 3 array, BYROW makes 2 slices of 3 cells and a 2 by 1 result; BYCOL makes 3 slices
  // of 2 cells and a 1 by 3 result.
  const std::uint64_t slices = by_row ? array->rows : array->cols;
  const std::uint64_t length = by_row ? array->cols : array->rows;
  std::vector<Value> results;
  results.reserve(slices);
  for (std::uint64_t s = 0; s < slices; ++s) {
    std::vector<Value> slice;
    slice.reserve(length);
    for (std::uint64_t k = 0; k < length; ++k) slice.push_back(by_row ? array->at(s, k) : array->at(k, s));
    core::Array shaped = by_row ? core::row_array(std::move(slice)) : core::column_array(std::move(slice));
    std::vector<Binding> params;
    // The slice keeps its direction, a row as 1 by n and a column as n by 1. Only the first
    // parameter is bound.
    params.push_back(Binding{fn->params[0], EvalResult(core::array_value(std::move(shaped)))});
    results.push_back(single(apply_value(ctx, *fn, std::move(params))));
    if (ctx.src().halted()) return EvalResult::error(ErrorKind::Calc);
  }
  return core::array_value(by_row ? core::column_array(std::move(results)) : core::row_array(std::move(results)));
}

EvalResult makearray_form(EvalContext& ctx, Args args) {
  if (args.size() != 3) return EvalResult::error(ErrorKind::Value);
  auto rows_value = eval_number_arg_or(ctx, args, 3, 0, 0);
  if (!rows_value) return EvalResult::error(rows_value.error());
  auto cols_value = eval_number_arg_or(ctx, args, 3, 1, 0);
  if (!cols_value) return EvalResult::error(cols_value.error());
  const double rows_whole = std::trunc(*rows_value);
  const double cols_whole = std::trunc(*cols_value);
  // Written as a negated comparison so that NaN is refused too. Sizes are truncated first: 2.9
  // counts as 2 and 0.9 is refused.
  if (!(rows_whole >= 1) || !(cols_whole >= 1)) return EvalResult::error(ErrorKind::Value);
  // Compared as doubles before the conversion, because converting a double too large for the
  // integer type is undefined. Both factors are at least 1, so passing this bounds each of them as
  // well.
  if (rows_whole * cols_whole > double(MAPPING_CELL_CAP)) return EvalResult::error(ErrorKind::Value);
  const auto rows = std::uint64_t(rows_whole);
  const auto cols = std::uint64_t(cols_whole);
  if (rows * cols > ARRAY_RESULT_CAP) return EvalResult::error(ErrorKind::Num);
  const SharedLambda fn = resolve_lambda_arg(ctx, *args[2], 2);
  if (!fn || fn->params.size() != 2) return EvalResult::error(ErrorKind::Value);
  std::vector<Value> cells;
  cells.reserve(rows * cols);
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t c = 0; c < cols; ++c) {
      std::vector<Binding> params;
      params.reserve(2);
      // The lambda receives positions counted from 1, so the first cell is called with 1 and 1.
      params.push_back(Binding{fn->params[0], EvalResult(Value::number(double(r + 1)))});
      params.push_back(Binding{fn->params[1], EvalResult(Value::number(double(c + 1)))});
      cells.push_back(single(apply_value(ctx, *fn, std::move(params))));
      if (ctx.src().halted()) return EvalResult::error(ErrorKind::Calc);
    }
  }
  return built(rows, cols, std::move(cells));
}

EvalResult groupby_form(EvalContext& ctx, std::string_view name, Args args) {
  // Zero-based position of the function argument: the fourth for PIVOTBY, the third otherwise.
  const std::size_t at = core::equals_ascii_nocase(name, "PIVOTBY") ? 3 : 2;
  if (at < args.size()) {
    if (auto function = function_name_arg(ctx, *args[at])) {
      std::vector<ExprPtr> copy(args.begin(), args.end());
      // The name is handed on as a text constant, so a bare SUM arrives as "SUM". The replacement
      // goes into a copy of the argument list, leaving the formula's own tree unchanged for later
      // evaluations.
      copy[at] = formula::make_text(std::move(*function));
      return call_named_function(ctx, name, copy);
    }
  }
  return call_named_function(ctx, name, args);
}

}  // namespace quorvel::calc::detail
