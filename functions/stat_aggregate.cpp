// The core of SUBTOTAL and AGGREGATE over the values the evaluator gathered.

#include "functions/stat_aggregate.hpp"

#include <cmath>
#include <limits>

#include "functions/stat_routines.hpp"

namespace quorvel::functions {

namespace {

using core::Err;

// Reduces a list of possibly nested values to the one statistic that a function number selects.
// aggregate_values lets gather fill a single Gathered, returns the first error met, reads k only
// for the numbers that need it, and then computes from the collected numbers. The non-empty count
// serves function 3 alone, since it also includes cells that are not numbers. The two apply
// functions turn the outcome, error or not, into a plain Value.
struct Gathered {
  NumberList numbers;
  double non_empty = 0;
};

// Numbers are kept, texts and booleans only counted, empties skipped; the first error ends the walk.
std::optional<ErrorKind> gather(const Value& v, Gathered& out) {
  switch (v.type()) {
    case core::ValueType::Empty: return std::nullopt;
    case core::ValueType::Number:
      out.numbers.push_back(v.as_number());
      out.non_empty += 1;
      return std::nullopt;
    case core::ValueType::Error: return v.as_error();
    case core::ValueType::Array:
      for (const Value& cell : v.as_array().data) {
        // The recursion flattens nested arrays in order, so the first error in reading order wins.
        if (auto e = gather(cell, out)) return e;
      }
      return std::nullopt;
    default:
      out.non_empty += 1;
      return std::nullopt;
  }
}

}  // namespace

FnResult aggregate_values(std::uint32_t function_number, std::span<const Value> values,
                          const std::optional<Value>& k) {
  std::uint32_t fn = function_number;
  // 109 becomes 9, while 112 is left alone and ends in the default case as a Value error.
  if (fn >= 101 && fn <= 111) fn -= 100;
  Gathered g;
  for (const Value& v : values) {
    if (auto e = gather(v, g)) return Err{*e};
  }
  double kv = 0;
  if (fn >= 14 && fn <= 19) {
    if (!k) return Err{ErrorKind::Value};
    // number_arg reads by position from an argument list, so k is wrapped as a list of one.
    const EvalArg arg{*k, false};
    QUORVEL_TRY(auto read, number_arg(std::span<const EvalArg>(&arg, 1), 0));
    kv = read;
  }
  NumberList& xs = g.numbers;
  switch (fn) {
    case 1:
      if (xs.empty()) return Err{ErrorKind::Div0};
      return Value::number(list_mean(xs));
    case 2: return Value::number(static_cast<double>(xs.size()));
    case 3: return Value::number(g.non_empty);
    case 4:
    case 5: {
      // Returning here keeps the starting infinity from becoming the result.
      if (xs.empty()) return Value::number(0);
      const bool largest = fn == 4;
      double best = largest ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
      for (double x : xs) best = largest ? (x > best ? x : best) : (x < best ? x : best);
      return Value::number(best);
    }
    case 6: {
      // An empty list gives 0, not the empty product 1.
      if (xs.empty()) return Value::number(0);
      double product = 1;
      for (double x : xs) product *= x;
      return Value::number(product);
    }
    // In the four spread cases the first flag selects the sample form and the second the square
    // root.
    case 7: return spread(xs, true, true);
    case 8: return spread(xs, false, true);
    case 9: return Value::number(list_sum(xs));
    case 10: return spread(xs, true, false);
    case 11: return spread(xs, false, false);
    case 12: return from_number(median_of(xs));
    case 13: {
      const NumberList modes = find_modes(xs);
      if (modes.empty()) return Err{ErrorKind::NA};
      // When several modes exist, only the first in the list is returned.
      return Value::number(modes.front());
    }
    case 14: return from_number(kth_value(xs, kv, true));
    case 15: return from_number(kth_value(xs, kv, false));
    case 16: return from_number(percentile_inc(xs, kv));
    case 17: {
      // Truncation comes before the range check: 2.9 becomes quartile 2 and asks for percentile
      // 0.5, and −0.5 becomes 0 and passes.
      const double q = std::trunc(kv);
      if (q < 0 || q > 4) return Err{ErrorKind::Num};
      return from_number(percentile_inc(xs, q * 0.25));
    }
    case 18: return from_number(percentile_exc(xs, kv));
    case 19: {
      const double q = std::trunc(kv);
      // The exclusive form has no quartile 0 or 4, so a k of 0.9 truncates to 0 and fails.
      if (q < 1 || q > 3) return Err{ErrorKind::Num};
      return from_number(percentile_exc(xs, q * 0.25));
    }
    default: return Err{ErrorKind::Value};
  }
}

Value apply_aggregate(std::uint32_t function_number, std::span<const Value> values) {
  // Without k, the numbers 14 to 19 give a Value error unless the values hold an error of their
  // own.
  return result_to_value(aggregate_values(function_number, values, std::nullopt));
}

Value apply_aggregate_k(std::uint32_t function_number, std::span<const Value> values, const Value& k) {
  return result_to_value(aggregate_values(function_number, values, k));
}

}  // namespace quorvel::functions
