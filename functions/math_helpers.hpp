#pragma once
// Helpers shared by the math, conditional-aggregation, database and information implementations:
// the readers and rounding helpers they have in common, the selection routines of the *IF(S)
// functions, and the declarations of every implementation the tables register.

#include <cstdint>
#include <span>
#include <vector>

#include "functions/args.hpp"
#include "functions/criteria.hpp"

namespace quorvel::functions {

// Defines the registered implementation `name`; the body that follows computes an FnResult, which
// is finished through result_to_value.
#define QUORVEL_FUNCTION(name)                                                                             \
  static ::quorvel::functions::FnResult name##_result(std::span<const ::quorvel::functions::EvalArg> args, \
                                                      ::quorvel::functions::CallContext& ctx);             \
  ::quorvel::core::Value name(std::span<const ::quorvel::functions::EvalArg> args,                         \
                              ::quorvel::functions::CallContext& ctx) {                                    \
    return ::quorvel::functions::result_to_value(name##_result(args, ctx));                                \
  }                                                                                                        \
  static ::quorvel::functions::FnResult name##_result(std::span<const ::quorvel::functions::EvalArg> args, \
                                                      ::quorvel::functions::CallContext& ctx)

inline FnResult number_result(double x) { return Value::number(x); }
inline FnResult bool_result(bool b) { return Value::boolean(b); }

// The cell at row-major position k of an array; Empty where the array holds no element.
inline const Value& array_cell(const core::Array& array, std::uint64_t k) {
  static const Value empty;
  return k < array.data.size() ? array.data[k] : empty;
}

inline std::uint64_t cell_count(const core::Array& array) { return array.rows * array.cols; }

// A digits count: truncated toward zero and clamped to -400..400 (NaN reads as 0).
std::int32_t clamp_digits(double digits);

// Rounding toward (away = false) or away from zero at `n` decimal digits, on 15-digit values.
double round_by_mode(double x, std::int32_t n, bool away);
inline double round_directed(double x, std::int32_t n, bool away) { return round_by_mode(x, n, away); }

// The numbers of collect(), each truncated and within 0 .. 2^53 - 1.
ArgResult<std::vector<std::uint64_t>> integer_args(std::span<const EvalArg> args);

// The sum of term(x, y) over the numeric cell pairs of the first two arguments.
FnResult paired_sum(std::span<const EvalArg> args, double (*term)(double, double));

struct NumericMatrix {
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
  std::vector<double> cells;  // row-major
};
// A matrix of numbers from one argument; an error cell gives its kind, any other non-number #VALUE!.
ArgResult<NumericMatrix> matrix_arg(const Value& value);
// Finite numbers become Number cells, others #NUM! cells; the shape is checked by array_result.
FnResult number_array_result(std::uint64_t rows, std::uint64_t cols, const std::vector<double>& numbers);

// The binomial coefficient of whole numbers 0 <= k <= n; #NUM! when it overflows.
ArgResult<double> binomial(double n, double k);

// Selection of the *IF(S) functions.
ArgResult<std::vector<double>> if_values(std::span<const EvalArg> args);
ArgResult<std::vector<double>> ifs_values(std::span<const EvalArg> args);
ArgResult<std::vector<std::uint8_t>> criteria_mask(std::span<const EvalArg> args, std::size_t first, std::uint64_t rows,
                                                   std::uint64_t cols);

#define QUORVEL_DECLARE_FUNCTION(name) Value name(std::span<const EvalArg> args, CallContext& ctx);

namespace math {
// Sums, products and rounding.
QUORVEL_DECLARE_FUNCTION(fn_sum)
QUORVEL_DECLARE_FUNCTION(fn_percentof)
QUORVEL_DECLARE_FUNCTION(fn_sumsq)
QUORVEL_DECLARE_FUNCTION(fn_sumproduct)
QUORVEL_DECLARE_FUNCTION(fn_sumx2my2)
QUORVEL_DECLARE_FUNCTION(fn_sumx2py2)
QUORVEL_DECLARE_FUNCTION(fn_sumxmy2)
QUORVEL_DECLARE_FUNCTION(fn_product)
QUORVEL_DECLARE_FUNCTION(fn_gcd)
QUORVEL_DECLARE_FUNCTION(fn_lcm)
QUORVEL_DECLARE_FUNCTION(fn_round)
QUORVEL_DECLARE_FUNCTION(fn_roundup)
QUORVEL_DECLARE_FUNCTION(fn_rounddown)
QUORVEL_DECLARE_FUNCTION(fn_mround)
QUORVEL_DECLARE_FUNCTION(fn_ceiling)
QUORVEL_DECLARE_FUNCTION(fn_ceiling_math)
QUORVEL_DECLARE_FUNCTION(fn_ceiling_precise)
QUORVEL_DECLARE_FUNCTION(fn_floor)
QUORVEL_DECLARE_FUNCTION(fn_floor_math)
QUORVEL_DECLARE_FUNCTION(fn_floor_precise)
QUORVEL_DECLARE_FUNCTION(fn_int)
QUORVEL_DECLARE_FUNCTION(fn_mod)
QUORVEL_DECLARE_FUNCTION(fn_quotient)
QUORVEL_DECLARE_FUNCTION(fn_even)
QUORVEL_DECLARE_FUNCTION(fn_odd)
// Elementary functions, combinatorics and series.
QUORVEL_DECLARE_FUNCTION(fn_abs)
QUORVEL_DECLARE_FUNCTION(fn_sign)
QUORVEL_DECLARE_FUNCTION(fn_sqrt)
QUORVEL_DECLARE_FUNCTION(fn_sqrtpi)
QUORVEL_DECLARE_FUNCTION(fn_power)
QUORVEL_DECLARE_FUNCTION(fn_exp)
QUORVEL_DECLARE_FUNCTION(fn_ln)
QUORVEL_DECLARE_FUNCTION(fn_log)
QUORVEL_DECLARE_FUNCTION(fn_log10)
QUORVEL_DECLARE_FUNCTION(fn_pi)
QUORVEL_DECLARE_FUNCTION(fn_rand)
QUORVEL_DECLARE_FUNCTION(fn_randbetween)
QUORVEL_DECLARE_FUNCTION(fn_fact)
QUORVEL_DECLARE_FUNCTION(fn_factdouble)
QUORVEL_DECLARE_FUNCTION(fn_combin)
QUORVEL_DECLARE_FUNCTION(fn_combina)
QUORVEL_DECLARE_FUNCTION(fn_permut)
QUORVEL_DECLARE_FUNCTION(fn_permutationa)
QUORVEL_DECLARE_FUNCTION(fn_multinomial)
QUORVEL_DECLARE_FUNCTION(fn_seriessum)
QUORVEL_DECLARE_FUNCTION(fn_sin)
QUORVEL_DECLARE_FUNCTION(fn_cos)
QUORVEL_DECLARE_FUNCTION(fn_tan)
QUORVEL_DECLARE_FUNCTION(fn_asin)
QUORVEL_DECLARE_FUNCTION(fn_acos)
QUORVEL_DECLARE_FUNCTION(fn_atan)
QUORVEL_DECLARE_FUNCTION(fn_atan2)
QUORVEL_DECLARE_FUNCTION(fn_sinh)
QUORVEL_DECLARE_FUNCTION(fn_cosh)
QUORVEL_DECLARE_FUNCTION(fn_asinh)
QUORVEL_DECLARE_FUNCTION(fn_acosh)
QUORVEL_DECLARE_FUNCTION(fn_atanh)
QUORVEL_DECLARE_FUNCTION(fn_cot)
QUORVEL_DECLARE_FUNCTION(fn_coth)
QUORVEL_DECLARE_FUNCTION(fn_csc)
QUORVEL_DECLARE_FUNCTION(fn_csch)
QUORVEL_DECLARE_FUNCTION(fn_sec)
QUORVEL_DECLARE_FUNCTION(fn_sech)
QUORVEL_DECLARE_FUNCTION(fn_acot)
QUORVEL_DECLARE_FUNCTION(fn_acoth)
QUORVEL_DECLARE_FUNCTION(fn_degrees)
QUORVEL_DECLARE_FUNCTION(fn_radians)
QUORVEL_DECLARE_FUNCTION(fn_base)
QUORVEL_DECLARE_FUNCTION(fn_decimal)
// Roman numerals and matrices.
QUORVEL_DECLARE_FUNCTION(fn_roman)
QUORVEL_DECLARE_FUNCTION(fn_arabic)
QUORVEL_DECLARE_FUNCTION(fn_mmult)
QUORVEL_DECLARE_FUNCTION(fn_mdeterm)
QUORVEL_DECLARE_FUNCTION(fn_minverse)
QUORVEL_DECLARE_FUNCTION(fn_munit)
// Conditional aggregation.
QUORVEL_DECLARE_FUNCTION(fn_sumif)
QUORVEL_DECLARE_FUNCTION(fn_sumifs)
QUORVEL_DECLARE_FUNCTION(fn_countif)
QUORVEL_DECLARE_FUNCTION(fn_countifs)
QUORVEL_DECLARE_FUNCTION(fn_averageif)
QUORVEL_DECLARE_FUNCTION(fn_averageifs)
QUORVEL_DECLARE_FUNCTION(fn_maxifs)
QUORVEL_DECLARE_FUNCTION(fn_minifs)
}  // namespace math

}  // namespace quorvel::functions
