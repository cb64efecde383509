// The registered forms of IF, IFS, IFERROR, IFNA, SWITCH and CHOOSE. Formulas normally reach the
// evaluator's own forms of these; these serve calls made through the registry.

#include "functions/conditional.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/coerce.hpp"
#include "functions/args.hpp"

namespace quorvel::functions {

using core::Err;

// Chooses among argument values by a condition, an error test, a matching case or an index. Each
// fn_ entry point hands its arguments to lift_over_arrays together with a predicate naming the
// selector positions and a rule holding the actual logic. The driver runs the rule once, or once
// per cell when a selector is an array, and result_to_value finishes the outcome. Rules see plain
// values and know nothing of broadcasting, and since arguments arrive already evaluated, choosing
// a branch does not prevent the others from being computed.
bool is_first_argument(std::size_t position) { return position == 0; }
bool is_even_position(std::size_t position) { return position % 2 == 0; }

// An array outside the selector positions does not start lifting by itself: IF(TRUE,{1,2}) runs
// the rule once and returns the whole array. Once a selector is an array, all array arguments take
// part in the broadcast.
FnResult lift_over_arrays(std::span<const EvalArg> args, SelectorPredicate is_selector, ElementRule rule) {
  bool lifted = false;
  for (std::size_t i = 0; i < args.size() && !lifted; ++i) {
    lifted = is_selector(i) && args[i].value.is_array();
  }
  std::vector<Value> values;
  values.reserve(args.size());
  for (const EvalArg& arg : args) values.push_back(arg.value);
  if (!lifted) {
    FnResult result = rule(values);
    if (result.ok() && result->is_empty()) return Value::number(0);
    return result;
  }

  std::uint64_t rows = 1;
  std::uint64_t cols = 1;
  for (const EvalArg& arg : args) {
    if (!arg.value.is_array()) continue;
    rows = std::max(rows, arg.value.as_array().rows);
    cols = std::max(cols, arg.value.as_array().cols);
  }
  // Dividing instead of multiplying keeps the test free of overflow, and rows is at least 1, so
  // the division is valid. It must come before the reserve below, which would otherwise ask for
  // the oversized block.
  if (rows > MAX_ARRAY_RESULT_CELLS || cols > MAX_ARRAY_RESULT_CELLS / rows) return Err{ErrorKind::Num};

  std::vector<Value> cells;
  cells.reserve(rows * cols);
  std::vector<Value> call(values.size());
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t c = 0; c < cols; ++c) {
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i].is_array()) {
          call[i] = values[i];
          continue;
        }
        const core::Array& a = values[i].as_array();
        // A dimension of size 1 repeats along the result, while any other size ends where the
        // array ends. A 1x3 condition and a 2x1 branch give a 2x3 result; with a 1x3 condition and
        // a 1x2 branch, the branch reads as #N/A in the third column.
        const std::uint64_t ar = a.rows == 1 ? 0 : r;
        const std::uint64_t ac = a.cols == 1 ? 0 : c;
        call[i] = (ar < a.rows && ac < a.cols) ? a.at(ar, ac) : Value::error(ErrorKind::NA);
      }
      FnResult result = rule(call);
      // A failing rule fills just its own cell, so the other cells still get their results.
      if (!result.ok()) {
        cells.push_back(Value::error(result.error()));
      } else if (result->is_array()) {
        // A result cell holds one value, so an array picked by the rule is reduced to a scalar.
        cells.push_back(value_to_scalar(*result));
      } else {
        cells.push_back(std::move(*result));
      }
    }
  }
  return array_result(rows, cols, std::move(cells));
}

FnResult if_rule(std::span<const Value> values) {
  if (values.empty()) return Err{ErrorKind::Value};
  auto condition = core::value_to_bool(values[0]);
  if (!condition.ok()) return Err{condition.error()};
  // A missing true branch gives Empty, which the unlifted path of the driver turns into 0; a
  // missing false branch gives FALSE.
  if (*condition) return values.size() > 1 ? values[1] : Value();
  return values.size() > 2 ? values[2] : Value::boolean(false);
}

FnResult ifs_rule(std::span<const Value> values) {
  // Conditions are read up to the first true one, so an error in a later condition has no effect:
  // IFS(TRUE,1,#DIV/0!,2) gives 1. When none is true the result is #N/A.
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
    auto condition = core::value_to_bool(values[i]);
    if (!condition.ok()) return Err{condition.error()};
    if (*condition) return values[i + 1];
  }
  return Err{ErrorKind::NA};
}

FnResult iferror_rule(std::span<const Value> values) {
  if (values.size() < 2) return Err{ErrorKind::Value};
  return values[0].is_error() ? values[1] : values[0];
}

FnResult ifna_rule(std::span<const Value> values) {
  if (values.size() < 2) return Err{ErrorKind::Value};
  // Other errors, such as #DIV/0!, stay as they are, whereas iferror_rule replaces any error.
  return (values[0].is_error() && values[0].as_error() == ErrorKind::NA) ? values[1] : values[0];
}

namespace {

// Types are not converted: 1 matches neither TRUE nor the text "1". Empty is the exception and
// equals 0 and the empty text in both directions, but not FALSE. An array or error on either side
// never matches.
bool switch_matches(const Value& expression, const Value& v) {
  switch (expression.type()) {
    case core::ValueType::Number:
      return (v.is_number() && v.as_number() == expression.as_number()) ||
             (v.is_empty() && expression.as_number() == 0);
    case core::ValueType::Text:
      return (v.is_text() && core::compare_text_nocase(expression.as_text(), v.as_text()) == 0) ||
             (v.is_empty() && expression.as_text().empty());
    case core::ValueType::Bool:
      return v.is_bool() && v.as_bool() == expression.as_bool();
    case core::ValueType::Empty:
      return v.is_empty() || (v.is_number() && v.as_number() == 0) || (v.is_text() && v.as_text().empty());
    default:
      return false;
  }
}

}  // namespace

FnResult switch_rule(std::span<const Value> values) {
  if (values.empty()) return Err{ErrorKind::Value};
  const Value& expression = values[0];
  if (expression.is_error()) return Err{expression.as_error()};
  std::size_t i = 1;
  while (i < values.size()) {
    // Cases come in pairs, so a lone last value is the default. SWITCH(3,1,"a",2,"b","c") tests
    // positions 1 and 3, then stops at 5 and returns "c". This check precedes the error test, so a
    // default that is an error is returned as a value.
    if (i + 1 == values.size()) return values[i];  // the default
    if (values[i].is_error()) return Err{values[i].as_error()};
    if (switch_matches(expression, values[i])) return values[i + 1];
    i += 2;
  }
  return Err{ErrorKind::NA};
}

FnResult choose_rule(std::span<const Value> values) {
  if (values.empty()) return Err{ErrorKind::Value};
  const Value& index_value = values[0];
  double index = 0;
  switch (index_value.type()) {
    case core::ValueType::Number:
      index = std::trunc(index_value.as_number());
      break;
    case core::ValueType::Text: {
      const auto number = core::parse_number(index_value.as_text());
      if (!number) return Err{ErrorKind::Value};
      index = std::trunc(*number);
      break;
    }
    case core::ValueType::Bool:
      index = index_value.as_bool() ? 1 : 0;
      break;
    case core::ValueType::Error:
      return Err{index_value.as_error()};
    case core::ValueType::Empty:
      index = 0;
      break;
    case core::ValueType::Array: {
      auto number = core::value_to_number_1900(index_value);
      if (!number.ok()) return Err{number.error()};
      index = std::trunc(*number);
      break;
    }
  }
  // The negated form also rejects NaN, for which both comparisons are false. Position 0 holds the
  // index itself, so choices start at 1: with three choices the size is 4, 2.9 truncates to 2 and
  // takes the second, and 0 or 4 gives #VALUE!.
  if (!(index >= 1 && index < double(values.size()))) return Err{ErrorKind::Value};
  return values[static_cast<std::size_t>(index)];
}

namespace logic {

Value fn_if(std::span<const EvalArg> args, CallContext&) {
  return result_to_value(lift_over_arrays(args, is_first_argument, if_rule));
}

Value fn_ifs(std::span<const EvalArg> args, CallContext&) {
  // An odd count leaves a condition without its value, so the call fails before any condition is
  // looked at.
  if (args.size() % 2 != 0) return Value::error(ErrorKind::NA);
  return result_to_value(lift_over_arrays(args, is_even_position, ifs_rule));
}

Value fn_iferror(std::span<const EvalArg> args, CallContext&) {
  return result_to_value(lift_over_arrays(args, is_first_argument, iferror_rule));
}

Value fn_ifna(std::span<const EvalArg> args, CallContext&) {
  return result_to_value(lift_over_arrays(args, is_first_argument, ifna_rule));
}

// Only the expression can start lifting. An array among the cases matches nothing in an unlifted
// call.
Value fn_switch(std::span<const EvalArg> args, CallContext&) {
  return result_to_value(lift_over_arrays(args, is_first_argument, switch_rule));
}

Value fn_choose(std::span<const EvalArg> args, CallContext&) {
  return result_to_value(lift_over_arrays(args, is_first_argument, choose_rule));
}

}  // namespace logic

}  // namespace quorvel::functions
