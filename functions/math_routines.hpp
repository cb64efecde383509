#pragma once
// Routines of the math family that the database and statistical functions and the tests share:
// array cells by position, directed rounding, the binomial coefficient, number arrays as results,
// and the selection of the *IF(S) functions.

#include <cstdint>
#include <span>
#include <vector>

#include "functions/args.hpp"
#include "functions/criteria.hpp"

namespace quorvel::functions {

// The cell at row-major position k of an array; Empty where the array holds no element.
inline const Value& array_cell(const core::Array& array, std::uint64_t k) {
  static const Value empty;
  return k < array.data.size() ? array.data[k] : empty;
}

inline std::uint64_t cell_count(const core::Array& array) { return array.rows * array.cols; }

// SUMPRODUCT of two arrays of n cells, x(k) and y(k) the k-th cells: each pair of numbers adds its
// product, in order; the first error met (x's before y's at one position) is the result; any other
// pair has a factor of 0 and adds nothing. The calculation calls it on cells read where they lie.
template <class X, class Y>
FnResult sum_of_pair_products(std::uint64_t n, X&& x, Y&& y) {
  double sum = 0;
  for (std::uint64_t k = 0; k < n; ++k) {
    const Value& a = x(k);
    const Value& b = y(k);
    if (a.is_number() && b.is_number()) {
      sum += a.as_number() * b.as_number();
      continue;
    }
    if (a.is_error()) return core::Err{a.as_error()};
    if (b.is_error()) return core::Err{b.as_error()};
  }
  return Value::number(sum);
}

// Rounding toward (away = false) or away from zero at `n` decimal digits, on 15-digit values.
double round_by_mode(double x, std::int32_t n, bool away);

// Finite numbers become Number cells, others #NUM! cells; the shape is checked by array_result.
FnResult number_array_result(std::uint64_t rows, std::uint64_t cols, const std::vector<double>& numbers);

// The binomial coefficient of whole numbers 0 <= k <= n; #NUM! when it overflows.
ArgResult<double> binomial(double n, double k);

// Selection of the *IF(S) functions.
ArgResult<std::vector<double>> if_values(Args args, CallContext* ctx = nullptr);
// With a call context, criteria equal to a value are answered from the evaluator's shared grouping
// of the criteria range when it keeps one; the selection is the same.
ArgResult<std::vector<double>> ifs_values(Args args, CallContext* ctx = nullptr);
ArgResult<std::vector<std::uint8_t>> criteria_mask(Args args, std::size_t first, std::uint64_t rows,
                                                   std::uint64_t cols);
// The row-major positions (within rows x cols) that meet every criterion from argument `first` on,
// ascending; the errors of criteria_mask.
ArgResult<std::vector<std::uint64_t>> matching_positions(Args args, std::size_t first, std::uint64_t rows,
                                                         std::uint64_t cols, CallContext* ctx);

}  // namespace quorvel::functions
