// The math and trigonometry family: the table of 86 records in its fixed order, SUM first, and the
// implementations it registers (sums, rounding, elementary functions, Roman numerals, matrices and
// the conditional aggregates).
//
// Sections:
//   Sums and products over number lists and arrays; GCD and LCM
//   Rounding
//   Elementary functions
//   Roman numerals in both directions, and the matrix functions
//   Conditional aggregation
//   The table

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>

#include "core/text.hpp"
#include "functions/math_routines.hpp"
#include "functions/registry.hpp"
#include "functions/special.hpp"
#include "functions/stat_routines.hpp"
#include "functions/value_index.hpp"

namespace quorvel::functions {

// ---- Sums and products over number lists and arrays; GCD and LCM ----

namespace {

// Evaluates the math functions and publishes them through the table that math_functions builds. A
// body takes either the whole argument list or, through of_number, one double, and returns a
// number, text or array, or an Err. List functions read their input with collect, array functions
// view it with value_as_array, and many rounding functions pass quotients through r15 before ceil
// or floor. The eight criteria functions first ask the CallContext for a kept result, then pick
// cells from its shared grouping of a range or by scanning.
constexpr std::uint64_t MATH_TWO_POW_53 = std::uint64_t(1) << 53;

// Euclid's algorithm: the pair becomes (b, a mod b) until b is 0. For 12 and 18 it goes (18, 12),
// (12, 6), (6, 0) and returns 6. A zero argument gives the other one back, and two zeros give 0,
// so 0 can start a running divisor.
std::uint64_t gcd_u64(std::uint64_t a, std::uint64_t b) {
  while (b != 0) {
    const std::uint64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// The numbers of collect(), each truncated and within 0 .. 2^53 - 1.
ArgResult<std::vector<std::uint64_t>> integer_args(Args args) {
  QUORVEL_TRY(std::vector<double> numbers, collect(args));
  std::vector<std::uint64_t> out;
  out.reserve(numbers.size());
  for (double x : numbers) {
    const double t = std::trunc(x);
    // The test is written as a negation so that NaN fails it too. The check has to come before the
    // cast, since converting a negative or too large double to an unsigned integer is undefined.
    // Below 2^53 each whole number is exact as a double, so nothing is lost on the way in or out.
    if (!(t >= 0 && t < double(MATH_TWO_POW_53))) return Err{ErrorKind::Num};
    out.push_back(static_cast<std::uint64_t>(t));
  }
  return out;
}

// The sum of term(x, y) over the numeric cell pairs of the first two arguments.
FnResult paired_sum(Args args, double (*term)(double, double)) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  const core::SharedArray xs = value_as_array(args[0].value);
  const core::SharedArray ys = value_as_array(args[1].value);
  const std::uint64_t n = cell_count(*xs);
  // Cell counts are compared, not shapes, so a 1 by 6 array pairs with a 2 by 3 array, cell by
  // cell in index order.
  if (n != cell_count(*ys)) return Err{ErrorKind::NA};
  double sum = 0;
  bool any = false;
  for (std::uint64_t k = 0; k < n; ++k) {
    const Value& x = array_cell(*xs, k);
    const Value& y = array_cell(*ys, k);
    // Errors are looked for before the number test, so an error opposite a text or blank cell
    // still ends the function. At the same position the error of the first array wins.
    if (x.is_error()) return Err{x.as_error()};
    if (y.is_error()) return Err{y.as_error()};
    // A pair with a non-number on either side is left out whole; the number on the other side adds
    // nothing.
    if (x.is_number() && y.is_number()) {
      sum += term(x.as_number(), y.as_number());
      any = true;
    }
  }
  // Without this flag, arrays that share no numeric pair would give 0, which could not be told
  // from a true sum of 0.
  if (!any) return Err{ErrorKind::Div0};
  if (!std::isfinite(sum)) return Err{ErrorKind::Num};
  return Value::number(sum);
}

FnResult fn_sum(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::vector<double> numbers, collect(args));
  double sum = 0;
  for (double x : numbers) sum += x;
  return Value::number(sum);
}

// Each argument is collected as a list of its own, so the two may differ in size and shape. A
// subset of 2 and 3 against 2, 3 and 5 gives 5 / 10 = 0.5. A total of 0 gives #DIV/0!, also when
// the second list is empty.
FnResult fn_percentof(Args args, CallContext& ctx) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  QUORVEL_TRY(std::vector<double> subset, collect(args.subspan(0, 1)));
  QUORVEL_TRY(std::vector<double> all, collect(args.subspan(1, 1)));
  double part = 0;
  for (double x : subset) part += x;
  double total = 0;
  for (double x : all) total += x;
  if (total == 0) return Err{ErrorKind::Div0};
  return Value::number(part / total);
}

FnResult fn_sumsq(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::vector<double> numbers, collect(args));
  double sum = 0;
  for (double x : numbers) sum += x * x;
  return Value::number(sum);
}

FnResult fn_product(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::vector<double> numbers, collect(args));
  // An empty list would otherwise give the starting value 1.
  if (numbers.empty()) return Value::number(0);
  double product = 1;
  for (double x : numbers) product *= x;
  return Value::number(product);
}

FnResult fn_sumproduct(Args args, CallContext& ctx) {
  if (args.empty()) return Err{ErrorKind::Value};
  // Arrays are viewed in place; only single values are wrapped.
  std::vector<core::SharedArray> arrays;
  arrays.reserve(args.size());
  for (const EvalArg& arg : args) arrays.push_back(value_as_array(arg.value));
  const std::uint64_t rows = arrays[0]->rows;
  const std::uint64_t cols = arrays[0]->cols;
  for (const auto& a : arrays) {
    // Shapes must agree exactly here, unlike in paired_sum: a 1 by 6 array and a 6 by 1 array give
    // #VALUE!.
    if (a->rows != rows || a->cols != cols) return Err{ErrorKind::Value};
  }
  const std::uint64_t n = rows * cols;
  double sum = 0;
  // Both storage sizes are checked because the lambdas index the cells directly, without
  // array_cell. Both arguments must be real arrays, since the general loop below treats text in a
  // single value differently from text in an array.
  if (arrays.size() == 2 && arrays[0]->data.size() >= n && arrays[1]->data.size() >= n && args[0].value.is_array() &&
      args[1].value.is_array()) {
    // The common case of two arrays, without the per-argument loop.
    const Value* xs = arrays[0]->data.data();
    const Value* ys = arrays[1]->data.data();
    return sum_of_pair_products(n, [xs](std::uint64_t k) -> const Value& { return xs[k]; },
                                [ys](std::uint64_t k) -> const Value& { return ys[k]; });
  }
  for (std::uint64_t k = 0; k < n; ++k) {
    double product = 1;
    for (std::size_t a = 0; a < arrays.size(); ++a) {
      const Value& v = array_cell(*arrays[a], k);
      if (v.is_number()) {
        product *= v.as_number();
      } else if (v.is_error()) {
        return Err{v.as_error()};
      } else if (v.is_text() && !args[a].value.is_array()) {
        // Text passed as a single value is an error, while text inside an array falls to the next
        // branch and counts as 0.
        return Err{ErrorKind::Value};
      } else {
        // The product is set to zero without leaving the loop, so an error value in a later array
        // at the same position is still found and returned.
        product *= 0;
      }
    }
    sum += product;
  }
  return Value::number(sum);
}

FnResult fn_sumx2my2(Args args, CallContext& ctx) {
  return paired_sum(args, [](double x, double y) { return x * x - y * y; });
}

FnResult fn_sumx2py2(Args args, CallContext& ctx) {
  return paired_sum(args, [](double x, double y) { return x * x + y * y; });
}

FnResult fn_sumxmy2(Args args, CallContext& ctx) {
  return paired_sum(args, [](double x, double y) { return (x - y) * (x - y); });
}

// Starts from 0 because gcd_u64(0, e) is e, so the first integer becomes the running divisor. For
// 12, 18 and 8 the divisor goes 12, 6, 2.
FnResult fn_gcd(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::vector<std::uint64_t> integers, integer_args(args));
  std::uint64_t d = 0;
  for (std::uint64_t e : integers) d = gcd_u64(d, e);
  return Value::number(double(d));
}

// Folds the list with lcm(x, e) = x / gcd(x, e) * e. For 4 and 6, x becomes 4, then the divisor is
// 2, the quotient is 2 and x becomes 12.
FnResult fn_lcm(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::vector<std::uint64_t> integers, integer_args(args));
  std::uint64_t x = 1;
  for (std::uint64_t e : integers) {
    // A zero settles the result at once. The arguments after it have already been checked by
    // integer_args, so an invalid one still gives its error first.
    if (e == 0) return Value::number(0);
    const std::uint64_t g = gcd_u64(x, e);
    const std::uint64_t q = x / g;
    // The bound is tested by division before the multiplication, so the product below cannot wrap
    // around in 64 bits and stays exact as a double.
    if (q > (MATH_TWO_POW_53 - 1) / e) return Err{ErrorKind::Num};
    x = e * q;
    if (x >= MATH_TWO_POW_53) return Err{ErrorKind::Num};
  }
  return Value::number(double(x));
}

}  // namespace

// ---- Rounding ----
// To digits, to multiples, to whole numbers, and the remainder functions.

namespace {

// Removes the last binary digits of noise before a ceil or floor. In doubles 0.1 * 3 / 0.1 is
// 3.0000000000000004; without this step a ceiling would take it to 4 instead of 3.
double r15(double x) { return round_significant(x, 15); }

// The significance of the ceiling and floor families: 1 unless given (see argument_given).
ArgResult<double> significance_arg(Args args) {
  // An argument that was not given reads as 1, but a given 0 stays 0. The callers test for 0
  // before they divide by it.
  if (!arg_given(args, 1)) return 1.0;
  return number_arg(args, 1);
}

// Directions along the number line, not by size: with step 1, Up takes -2.5 to -2 and Down takes
// it to -3.
enum class Direction { Up, Down };

// The nearest multiple of |s| in the given direction; the sign of s has no effect. For 7 and -2
// going Up, the step is 2, the quotient 3.5 rounds to 4 and the result is 8. The caller must rule
// out s = 0, which would divide by zero.
double to_multiple(double n, double s, Direction dir) {
  const double step = std::fabs(s);
  const double q = r15(n / step);
  const double k = dir == Direction::Up ? std::ceil(q) : std::floor(q);
  return r15(k * step);
}

// A digits count: truncated toward zero and clamped to -400..400 (NaN reads as 0).
std::int32_t clamp_digits(double digits) {
  // NaN has to be caught first: it passes through clamp unchanged, and converting it to an integer
  // is undefined.
  if (std::isnan(digits)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::trunc(digits), -400.0, 400.0));
}

}  // namespace

// Rounds to n digits, away from zero when `away` is set and toward zero otherwise. It works on the
// magnitude and puts the sign back at the end, so positive and negative numbers mirror each other.
// For -3.14159, 2 digits and away, 314.159 goes up to 315 and the result is -3.15.
double round_by_mode(double x, std::int32_t n, bool away) {
  // Zero has to leave here: with negative digits and away set, the step below that lifts k from 0
  // to 1 would turn it into a whole unit.
  if (x == 0 || !std::isfinite(x)) return x;
  const double sign = x < 0 ? -1.0 : 1.0;
  const double c = r15(std::fabs(x));
  // Negative digits round to tens, hundreds and so on. With n = -2 the unit d is 100, and 1234
  // toward zero gives 12.34, then 12, then 1200.
  if (n < 0) {
    const double d = std::pow(10.0, -double(n));
    const double q = c / d;
    // From 1e17 upward a double has no fractional part left to round, so the number is returned as
    // it came. NaN and infinity leave here too.
    if (!(q < 1e17) || !std::isfinite(q)) return x;
    const double e = r15(q);
    double k = away ? std::ceil(e) : std::floor(e);
    // Rounding a non-zero number away from zero never gives 0, even when the quotient underflows
    // (the multiple may then be too large to represent, which the caller reports as #NUM!).
    if (away && k == 0) k = 1;
    // The product is skipped when k is 0 because d may be infinite, as 10^400 is, and infinity
    // times 0 would give NaN. The sign is kept, so a negative number gives negative zero.
    if (k == 0) return sign * 0.0;
    return sign * d * k;
  }
  const double d = std::pow(10.0, double(n));
  const double p = c * d;
  // A large digit count can make d and p infinite; such a number already has fewer decimals than
  // asked for and is returned unchanged.
  if (!(p < 1e17) || !std::isfinite(p)) return x;
  const double e = r15(p);
  const double k = away ? std::ceil(e) : std::floor(e);
  // Dividing by a power of ten leaves binary noise, which r15 trims from the result.
  return sign * r15(k / d);
}

namespace {

FnResult fn_round(Args args, CallContext& ctx) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  // A digits argument that is not given reads as 0, which rounds to whole numbers.
  QUORVEL_TRY(double digits, number_arg_or(args, 1, 0));
  return Value::number(round_to_digits(x, clamp_digits(digits)));
}

FnResult fn_roundup(Args args, CallContext& ctx) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double digits, number_arg_or(args, 1, 0));
  return Value::number(round_by_mode(x, clamp_digits(digits), true));
}

// ROUNDDOWN and TRUNC.
FnResult fn_rounddown(Args args, CallContext& ctx) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  // The default of 0 serves TRUNC, whose table entry allows a single argument: TRUNC(-2.7) gives
  // -2.
  QUORVEL_TRY(double digits, number_arg_or(args, 1, 0));
  return Value::number(round_by_mode(x, clamp_digits(digits), false));
}

// Rounds the quotient to a whole number and multiplies back: 10 and 3 give 3.33, then 3, then 9.
// Number and multiple must have the same sign, so the quotient is positive and -10 with -3 gives
// -9.
FnResult fn_mround(Args args, CallContext& ctx) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double m, number_arg(args, 1));
  if (x == 0 || m == 0) return Value::number(0);
  if ((x > 0) != (m > 0)) return Err{ErrorKind::Num};
  return Value::number(r15(round_to_digits(x / m, 0) * m));
}

// The sign of s steers negative numbers. For -7 and 2 the quotient -3.5 goes up to -3 and gives
// -6, toward zero; for -7 and -2 the quotient 3.5 goes up to 4 and gives -8, away from zero. A
// positive number with a negative s is refused.
FnResult fn_ceiling(Args args, CallContext& ctx) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double s, number_arg(args, 1));
  if (x == 0 || s == 0) return Value::number(0);
  if (x > 0 && s < 0) return Err{ErrorKind::Num};
  return Value::number(r15(std::ceil(r15(x / s)) * s));
}

// The mirror of fn_ceiling: -7 with 2 gives -8, and -7 with -2 gives -6.
FnResult fn_floor(Args args, CallContext& ctx) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double s, number_arg(args, 1));
  // A zero significance is an error here unless the number is 0 too, whereas fn_ceiling answers 0
  // for it.
  if (s == 0) {
    if (x == 0) return Value::number(0);
    return Err{ErrorKind::Div0};
  }
  if (x == 0) return Value::number(0);
  if (x > 0 && s < 0) return Err{ErrorKind::Num};
  return Value::number(r15(std::floor(r15(x / s)) * s));
}

// CEILING.PRECISE and ISO.CEILING.
FnResult fn_ceiling_precise(Args args, CallContext& ctx) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double s, significance_arg(args));
  if (x == 0 || s == 0) return Value::number(0);
  // As to_multiple drops the sign of s, -7 gives -6 with a significance of 2 and of -2 alike;
  // fn_ceiling gives -8 for the latter.
  return Value::number(to_multiple(x, s, Direction::Up));
}

FnResult fn_floor_precise(Args args, CallContext& ctx) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double s, significance_arg(args));
  if (x == 0 || s == 0) return Value::number(0);
  return Value::number(to_multiple(x, s, Direction::Down));
}

FnResult fn_ceiling_math(Args args, CallContext& ctx) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double s, significance_arg(args));
  QUORVEL_TRY(double mode, number_arg_or(args, 2, 0));
  if (x == 0 || s == 0) return Value::number(0);
  // A negative number with a non-zero mode (NaN counts as non-zero) rounds away from zero.
  const bool toward_zero_default = x >= 0 || mode == 0;
  // The mode matters for negative numbers alone. For -7 and 2, mode 0 goes up to -6, while mode 1
  // goes down to -8, further from zero.
  return Value::number(to_multiple(x, s, toward_zero_default ? Direction::Up : Direction::Down));
}

FnResult fn_floor_math(Args args, CallContext& ctx) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double s, significance_arg(args));
  QUORVEL_TRY(double mode, number_arg_or(args, 2, 0));
  if (x == 0 || s == 0) return Value::number(0);
  const bool plain = x >= 0 || mode == 0;
  // The directions are swapped against fn_ceiling_math: for -7 and 2, mode 0 goes down to -8 and
  // mode 1 goes up to -6, toward zero.
  return Value::number(to_multiple(x, s, plain ? Direction::Down : Direction::Up));
}

// The floor differs from a cut toward zero for negative numbers: -2.5 gives -3, while fn_rounddown
// gives -2.
FnResult fn_int(double x) { return Value::number(std::floor(x)); }

// The floor of the quotient gives the remainder the sign of the divisor: for -3 and 2 the floor of
// -1.5 is -2, and -3 + 4 = 1.
FnResult fn_mod(Args args, CallContext& ctx) {
  QUORVEL_TRY(double n, number_arg(args, 0));
  QUORVEL_TRY(double d, number_arg(args, 1));
  if (d == 0) return Err{ErrorKind::Div0};
  const double r = n - std::floor(n / d) * d;
  // Rounding in the division can leave a remainder on the wrong side of zero; one divisor more
  // brings it back to the divisor's sign.
  if (r != 0 && ((r < 0) != (d < 0))) return Value::number(r + d);
  // A remainder as large as the divisor can come from rounding alone and stands for an exact
  // division.
  if (std::fabs(r) >= std::fabs(d)) return Value::number(0);
  return Value::number(r15(r));
}

FnResult fn_quotient(Args args, CallContext& ctx) {
  QUORVEL_TRY(double n, number_arg(args, 0));
  QUORVEL_TRY(double d, number_arg(args, 1));
  if (d == 0) return Err{ErrorKind::Div0};
  // The quotient is cleaned before the cut so that one a hair below a whole number does not lose a
  // unit. The cut is toward zero: -7 and 2 give -3, where a floor would give -4.
  return Value::number(std::trunc(r15(n / d)));
}

// Rounds the magnitude up to a whole number, adds 1 when its parity is the wrong one, then
// restores the sign. EVEN of 3 gives 4 and ODD of -2 gives -3. Zero counts as even, so ODD of 0
// gives 1.
FnResult even_or_odd(Args args, bool even) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  double b = std::ceil(r15(std::fabs(x)));
  const bool is_odd = std::fmod(b, 2.0) != 0;
  if (even ? is_odd : !is_odd) b += 1;
  return Value::number(x < 0 ? -b : b);
}

FnResult fn_even(Args args, CallContext& ctx) { return even_or_odd(args, true); }

FnResult fn_odd(Args args, CallContext& ctx) { return even_or_odd(args, false); }

}  // namespace

// ---- Elementary functions ----
// Powers, logarithms, angles, hyperbolic functions, counting, power series, random numbers and
// positional number text.

namespace {

constexpr double MATH_PI = 3.141592653589793;
constexpr double PERIODIC_LIMIT = 134217728.0;  // 2^27

}  // namespace

// Counts the ways to choose k from n. The callers pass whole numbers with 0 <= k <= n. Choosing k
// or n - k gives the same count, so the smaller of the two sets the number of steps.
ArgResult<double> binomial(double n, double k) {
  const double kk = std::min(k, n - k);
  // Beyond ten million steps the product is replaced by one expression in log-gamma, which bounds
  // the running time at the price of the last digits.
  if (kk > 10'000'000) {
    const double c = std::exp(ln_gamma(n + 1) - ln_gamma(kk + 1) - ln_gamma(n - kk + 1));
    if (!std::isfinite(c)) return Err{ErrorKind::Num};
    return c;
  }
  double c = 1;
  for (double h = 1; h <= kk; h += 1) {
    // After step h, c is the number of ways to choose h from n - kk + h, so each division comes
    // out whole up to rounding. For 5 and 2 the steps give 1 * 4 / 1 = 4 and 4 * 5 / 2 = 10.
    c = c * (n - kk + h) / h;
    if (!(c <= DBL_MAX)) return Err{ErrorKind::Num};
  }
  // A count this small fits a double exactly, so rounding removes what the divisions left behind.
  // Larger counts are returned as they are.
  if (c < 9e15) c = std::round(c);
  return c;
}

namespace {

// Written as a negated comparison so that NaN counts as out of range as well.
bool periodic_out_of_range(double x) { return !(std::fabs(x) < PERIODIC_LIMIT); }

// A periodic function's value y at x: #NUM! where x is beyond the limit of periodic arguments.
FnResult periodic(double x, double y) {
  // The caller has computed y already; this check decides whether it may be returned, so the range
  // test stays in one place for sine, cosine and tangent.
  if (periodic_out_of_range(x)) return Err{ErrorKind::Num};
  return Value::number(y);
}

// The reciprocal 1 / y of a function at x: #NUM! beyond the limit of periodic arguments, #DIV/0! at
// a pole at zero.
FnResult reciprocal(double x, double y, bool pole_at_zero) {
  // The hyperbolic reciprocals come through here as well, so they have the same limit on x.
  if (periodic_out_of_range(x)) return Err{ErrorKind::Num};
  // Zero is the one pole that needs a test: pi is irrational, so no other double is an exact
  // multiple of it, and the hyperbolic functions used here with a pole have it at 0 alone.
  if (pole_at_zero && x == 0) return Err{ErrorKind::Div0};
  return Value::number(1 / y);
}

FnResult fn_abs(double x) { return Value::number(std::fabs(x)); }

FnResult fn_sign(double x) { return Value::number(x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0)); }

FnResult fn_sqrt(double x) {
  if (x < 0) return Err{ErrorKind::Num};
  return Value::number(std::sqrt(x));
}

FnResult fn_sqrtpi(double x) {
  if (x < 0) return Err{ErrorKind::Num};
  return Value::number(std::sqrt(x * MATH_PI));
}

// A zero base is settled by hand because std::pow gives 1 for 0^0 and infinity for a negative
// exponent, where this function answers #NUM! and #DIV/0!.
FnResult fn_power(Args args, CallContext& ctx) {
  QUORVEL_TRY(double b, number_arg(args, 0));
  QUORVEL_TRY(double e, number_arg(args, 1));
  if (b == 0) {
    if (e == 0) return Err{ErrorKind::Num};
    if (e < 0) return Err{ErrorKind::Div0};
    return Value::number(0);
  }
  // A negative base with a fractional exponent has no real result: -8 to the power 0.5 gives
  // #NUM!, while -8 to the power 3 gives -512.
  if (b < 0 && e != std::trunc(e)) return Err{ErrorKind::Num};
  return Value::number(std::pow(b, e));
}

FnResult fn_exp(double x) { return Value::number(std::exp(x)); }

FnResult fn_ln(double x) {
  if (x <= 0) return Err{ErrorKind::Num};
  return Value::number(std::log(x));
}

FnResult fn_log(Args args, CallContext& ctx) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double base, number_arg_or(args, 1, 10));
  if (x <= 0) return Err{ErrorKind::Num};
  if (base <= 0) return Err{ErrorKind::Num};
  // The logarithm of 1 is 0, so base 1 would divide by zero below.
  if (base == 1) return Err{ErrorKind::Div0};
  // Bases 10 and 2 have their own library calls because the quotient of two logarithms is inexact:
  // log(1000) / log(10) comes out as 2.9999999999999996.
  if (base == 10) return Value::number(std::log10(x));
  if (base == 2) return Value::number(std::log2(x));
  return Value::number(std::log(x) / std::log(base));
}

FnResult fn_log10(double x) {
  if (x <= 0) return Err{ErrorKind::Num};
  return Value::number(std::log10(x));
}

FnResult fn_pi(Args args, CallContext& ctx) { return Value::number(MATH_PI); }

FnResult fn_rand(Args args, CallContext& ctx) { return Value::number(ctx.next_random()); }

// Fractional bounds are drawn inward first, so 1.2 and 3.9 allow 2 and 3. When no whole number
// lies between the bounds, as for 1.2 and 1.8, lo is 2, hi is 1 and the result is #NUM!.
FnResult fn_randbetween(Args args, CallContext& ctx) {
  QUORVEL_TRY(double bottom, number_arg(args, 0));
  QUORVEL_TRY(double top, number_arg(args, 1));
  const double lo = std::ceil(bottom);
  const double hi = std::floor(top);
  if (lo > hi) return Err{ErrorKind::Num};
  double r = ctx.next_random();
  if (r < 0) r = 0;
  if (r > 1) r = 1;
  // Splits the range 0 to 1 into one equal part for each whole number. With lo = 2 and hi = 3
  // there are two parts, and a draw of 0.5 gives floor(1) + 2 = 3.
  const double v = std::floor(r * (hi - lo + 1)) + lo;
  if (std::isnan(v)) return Value::number(hi);
  // A draw of exactly 1 would give hi + 1, so the result is held at hi.
  return Value::number(std::min(v, hi));
}

FnResult fn_fact(double x) {
  const double n = std::trunc(x);
  // 170 is the largest number whose factorial fits a double. The fraction is cut before the test,
  // so -0.5 counts as 0 and gives 1.
  if (n < 0 || n > 170) return Err{ErrorKind::Num};
  double f = 1;
  for (double k = 2; k <= n; k += 1) f *= k;
  return Value::number(f);
}

// Multiplies every second number down from n: for 7 it is 7 * 5 * 3 = 105. For -1, 0 and 1 the
// loop does not run and the result is 1.
FnResult fn_factdouble(double x) {
  const double n = std::trunc(x);
  if (n < -1 || n > 300) return Err{ErrorKind::Num};
  double f = 1;
  for (double k = n; k > 1; k -= 2) f *= k;
  if (!(f <= DBL_MAX)) return Err{ErrorKind::Num};
  return Value::number(f);
}

FnResult fn_combin(Args args, CallContext& ctx) {
  QUORVEL_TRY(double n0, number_arg(args, 0));
  QUORVEL_TRY(double k0, number_arg(args, 1));
  const double n = std::trunc(n0);
  const double k = std::trunc(k0);
  // These tests keep the precondition of binomial, and they run after the cut to whole numbers.
  if (k > n || n < 0 || k < 0) return Err{ErrorKind::Num};
  QUORVEL_TRY(double c, binomial(n, k));
  return Value::number(c);
}

FnResult fn_combina(Args args, CallContext& ctx) {
  QUORVEL_TRY(double n0, number_arg(args, 0));
  QUORVEL_TRY(double k0, number_arg(args, 1));
  const double n = std::trunc(n0);
  const double k = std::trunc(k0);
  if (n < 0 || k < 0) return Err{ErrorKind::Num};
  // Nothing can be chosen from an empty set, yet choosing none of nothing is one way, which the
  // next line answers before n + k - 1 could become -1.
  if (n == 0 && k > 0) return Err{ErrorKind::Num};
  if (k == 0) return Value::number(1);
  // Choosing k from n with repetition equals choosing k from n + k - 1 without it: for 4 and 3
  // that is 3 from 6, which is 20.
  QUORVEL_TRY(double c, binomial(std::trunc(n + k - 1), k));
  return Value::number(c);
}

// Multiplies k factors down from n: for 5 and 2 it is 5 * 4 = 20. With k = 0 the loop does not run
// and the result is 1.
FnResult fn_permut(Args args, CallContext& ctx) {
  QUORVEL_TRY(double n0, number_arg(args, 0));
  QUORVEL_TRY(double k0, number_arg(args, 1));
  const double n = std::trunc(n0);
  const double k = std::trunc(k0);
  if (n < k || n < 0 || k < 0) return Err{ErrorKind::Num};
  double p = 1;
  // Every factor is at least 1, so a long product overflows within a few thousand steps.
  for (double h = 0; h < k; h += 1) {
    p *= n - h;
    if (!(p <= DBL_MAX)) return Err{ErrorKind::Num};
  }
  return Value::number(p);
}

FnResult fn_permutationa(Args args, CallContext& ctx) {
  QUORVEL_TRY(double n0, number_arg(args, 0));
  QUORVEL_TRY(double k0, number_arg(args, 1));
  const double n = std::trunc(n0);
  const double k = std::trunc(k0);
  if (n < 0 || k < 0) return Err{ErrorKind::Num};
  // Each of the k picks has n choices, so 3 and 2 give 9. As std::pow(0, 0) is 1, two zeros give
  // 1.
  return Value::number(std::pow(n, k));
}

// Builds the ratio as a product of binomials over the running sum, which avoids the factorial of
// the whole sum. For 2, 3 and 4 the factors are 1 (2 from 2), 10 (3 from 5) and 126 (4 from 9),
// which gives 1260.
FnResult fn_multinomial(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::vector<double> numbers, collect(args));
  double s = 0;
  double product = 1;
  for (double a : numbers) {
    const double t = std::trunc(a);
    if (t < 0) return Err{ErrorKind::Num};
    // The sum has to include t before binomial is called; that keeps t at or below s.
    s += t;
    QUORVEL_TRY(double c, binomial(std::trunc(s), t));
    product *= c;
    if (!std::isfinite(product)) return Err{ErrorKind::Num};
  }
  return Value::number(product);
}

// Coefficient number i, counted from 0, multiplies x to the power n + i * m. With x = 2, n = 1, m
// = 2 and the coefficients 3 and 5 the sum is 3 * 2 + 5 * 8 = 46.
FnResult fn_seriessum(Args args, CallContext& ctx) {
  if (args.size() < 4) return Err{ErrorKind::Value};
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double n, number_arg(args, 1));
  QUORVEL_TRY(double m, number_arg(args, 2));
  const core::SharedArray coefficients = value_as_array(args[3].value);
  const std::uint64_t count = cell_count(*coefficients);
  double sum = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const Value& a = array_cell(*coefficients, i);
    if (a.is_error()) return Err{a.as_error()};
    // Text, blank and logical coefficients are refused rather than skipped, since skipping one
    // would leave a gap in the series.
    if (!a.is_number()) return Err{ErrorKind::Value};
    const double p = n + double(i) * m;
    double term = 0;
    // At x = 0 a positive exponent leaves the term at 0. Exponents of zero and below give the same
    // errors as a zero base in fn_power.
    if (x == 0) {
      if (p == 0) return Err{ErrorKind::Num};
      if (p < 0) return Err{ErrorKind::Div0};
    } else {
      if (x < 0 && p != std::trunc(p)) return Err{ErrorKind::Num};
      const double power = std::pow(x, p);
      if (!std::isfinite(power)) return Err{ErrorKind::Num};
      term = power * a.as_number();
    }
    sum += term;
  }
  return Value::number(sum);
}

FnResult fn_sin(double x) { return periodic(x, std::sin(x)); }

FnResult fn_cos(double x) { return periodic(x, std::cos(x)); }

FnResult fn_tan(double x) { return periodic(x, std::tan(x)); }

FnResult fn_sec(double x) { return reciprocal(x, std::cos(x), false); }

FnResult fn_csc(double x) { return reciprocal(x, std::sin(x), true); }

FnResult fn_cot(double x) { return reciprocal(x, std::tan(x), true); }

FnResult fn_asin(double x) {
  if (std::fabs(x) > 1) return Err{ErrorKind::Num};
  return Value::number(std::asin(x));
}

FnResult fn_acos(double x) {
  if (std::fabs(x) > 1) return Err{ErrorKind::Num};
  return Value::number(std::acos(x));
}

FnResult fn_atan(double x) { return Value::number(std::atan(x)); }

FnResult fn_atan2(Args args, CallContext& ctx) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double y, number_arg(args, 1));
  if (x == 0 && y == 0) return Err{ErrorKind::Div0};
  // The function takes x before y, while std::atan2 takes y first, hence the swap. For x = 0 and y
  // = 1 the result is pi / 2.
  return Value::number(std::atan2(y, x));
}

// Pi / 2 minus the arctangent keeps the result between 0 and pi: for -1 it is 3 * pi / 4. The
// arctangent of 1 / x would give a negative angle there and fail at 0.
FnResult fn_acot(double x) { return Value::number(1.5707963267948966 - std::atan(x)); }

FnResult fn_sinh(double x) { return Value::number(std::sinh(x)); }

FnResult fn_cosh(double x) { return Value::number(std::cosh(x)); }

FnResult fn_tanh(double x) { return Value::number(std::tanh(x)); }

FnResult fn_csch(double x) { return reciprocal(x, std::sinh(x), true); }

FnResult fn_sech(double x) { return reciprocal(x, std::cosh(x), false); }

FnResult fn_coth(double x) { return reciprocal(x, std::tanh(x), true); }

FnResult fn_asinh(double x) {
  // Zero has to leave before 1 / a is formed.
  if (x == 0) return Value::number(0);
  const double a = std::fabs(x);
  const double inv = 1 / a;
  // Equals a + sqrt(a * a + 1) - 1, arranged so that a is never squared, which could overflow, and
  // so that small values do not cancel against the 1. With log1p the result is ln(a + sqrt(a * a +
  // 1)).
  const double t = a + a / (std::hypot(1.0, inv) + inv);
  const double r = std::log1p(t);
  // The function is odd, so the magnitude is worked out and the sign put back.
  return Value::number(x < 0 ? -r : r);
}

FnResult fn_acosh(double x) {
  if (x < 1) return Err{ErrorKind::Num};
  // Two separate roots replace sqrt(x * x - 1), whose square would overflow for large x. At x = 1
  // the product is 0 and the result is ln(1) = 0.
  return Value::number(std::log(std::sqrt(x + 1) * std::sqrt(x - 1) + x));
}

FnResult fn_atanh(double x) {
  if (!(std::fabs(x) < 1)) return Err{ErrorKind::Num};
  // The same as half of ln((1 + x) / (1 - x)), but log1p keeps the digits of an x near 0. The
  // result would be infinite at -1 and 1, which the check above refuses.
  return Value::number(0.5 * std::log1p(2 * x / (1 - x)));
}

FnResult fn_acoth(double x) {
  if (!(std::fabs(x) > 1)) return Err{ErrorKind::Num};
  // The strict test above keeps both x - 1 and the fraction away from 0: outside -1 to 1 the
  // numerator and denominator have the same sign, so the logarithm's argument is positive.
  return Value::number(0.5 * std::log((1 + x) / (x - 1)));
}

FnResult fn_degrees(double x) { return Value::number(x * 180 / MATH_PI); }

FnResult fn_radians(double x) { return Value::number(x * MATH_PI / 180); }

FnResult fn_base(Args args, CallContext& ctx) {
  QUORVEL_TRY(double number, number_arg(args, 0));
  QUORVEL_TRY(double radix, number_arg(args, 1));
  QUORVEL_TRY(double min_length, number_arg_or(args, 2, 0));
  const double n = std::trunc(number);
  const double r = std::trunc(radix);
  const double w = std::trunc(min_length);
  // The limits are tested on the truncated doubles and written as negations, so NaN and infinity
  // are refused before the casts below.
  if (!(n >= 0 && n < double(MATH_TWO_POW_53)) || !(r >= 2 && r <= 36) || !(w >= 0 && w <= 255)) {
    return Err{ErrorKind::Num};
  }
  auto value = static_cast<std::uint64_t>(n);
  const auto base = static_cast<std::uint64_t>(r);
  std::string digits;
  // Digits come out lowest first. The loop tests at its end so that the number 0 still writes one
  // digit.
  do {
    const auto d = static_cast<int>(value % base);
    digits.push_back(static_cast<char>(d < 10 ? '0' + d : 'A' + (d - 10)));
    value /= base;
  } while (value != 0);
  const auto width = static_cast<std::size_t>(w);
  // The string is still in reverse, so zeros added at its end become leading zeros. For 255 in
  // base 16 with length 4, FF becomes FF00 and is then turned into 00FF.
  if (digits.size() < width) digits.append(width - digits.size(), '0');
  return core::text_value_owned(std::string(digits.rbegin(), digits.rend()));
}

FnResult fn_decimal(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  QUORVEL_TRY(double radix, number_arg(args, 1));
  const double r = std::trunc(radix);
  if (!(r >= 2 && r <= 36)) return Err{ErrorKind::Num};
  // A text of 256 characters or more is refused.
  std::size_t characters = 0;
  // Counts decoded characters rather than bytes, and does so before the trim, so white space
  // around the digits counts toward the limit.
  for (std::size_t pos = 0; pos < text.size(); ++characters) core::decode_utf8(text, pos);
  if (characters >= 256) return Err{ErrorKind::Num};
  const std::string_view digits = core::trim_white_space(text);
  double value = 0;
  for (char ch : digits) {
    int d = -1;
    if (ch >= '0' && ch <= '9')
      d = ch - '0';
    else if (ch >= 'a' && ch <= 'z')
      d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'Z')
      d = ch - 'A' + 10;
    // A character that is no digit leaves d at -1, and a digit must be below the radix: 2 is
    // refused in base 2. The bytes of a non-ASCII character fail all three range tests and end
    // here as well.
    if (d < 0 || d >= r) return Err{ErrorKind::Num};
    // Each digit shifts the value one place: FF in base 16 gives 15, then 15 * 16 + 15 = 255. Text
    // that is empty after the trim leaves the value at 0.
    value = value * r + d;
  }
  // Testing once at the end is enough, since the value does not shrink as digits are added and an
  // overflow to infinity also fails.
  if (value >= double(MATH_TWO_POW_53)) return Err{ErrorKind::Num};
  return Value::number(value);
}

}  // namespace

// ---- Roman numerals in both directions, and the matrix functions ----

namespace {

// A plain grid of doubles for the matrix functions; the cell at row i and column j is cells[i *
// cols + j].
struct NumericMatrix {
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
  std::vector<double> cells;  // row-major
};

// A matrix of numbers from one argument; an error cell gives its kind, any other non-number #VALUE!.
ArgResult<NumericMatrix> matrix_arg(const Value& value) {
  const core::SharedArray array = value_as_array(value);
  NumericMatrix m;
  m.rows = array->rows;
  m.cols = array->cols;
  const std::uint64_t n = cell_count(*array);
  m.cells.reserve(n);
  for (std::uint64_t k = 0; k < n; ++k) {
    const Value& v = array_cell(*array, k);
    if (v.is_number()) {
      m.cells.push_back(v.as_number());
    } else if (v.is_error()) {
      return Err{v.as_error()};
    } else {
      return Err{ErrorKind::Value};
    }
  }
  return m;
}

}  // namespace

// Takes row-major numbers, rows * cols of them, and turns them into cells for array_result.
FnResult number_array_result(std::uint64_t rows, std::uint64_t cols, const std::vector<double>& numbers) {
  std::vector<Value> cells;
  cells.reserve(numbers.size());
  for (double x : numbers) {
    // An overflow spoils its own cell alone, which becomes #NUM!, and the rest of the array
    // stands. Negative zero is replaced by 0.
    cells.push_back(std::isfinite(x) ? Value::number(x == 0 ? 0.0 : x) : Value::error(ErrorKind::Num));
  }
  return array_result(rows, cols, std::move(cells));
}

namespace {

// One piece that fn_roman can append: a single letter or a subtractive pair such as IV, with what
// it adds to the number.
struct Numeral {
  std::string text;
  int value;
};

constexpr char NUMERAL_LETTERS[] = {'I', 'V', 'X', 'L', 'C', 'D', 'M'};
// Runs parallel to NUMERAL_LETTERS. The ones at even indices are powers of ten and the others are
// fives, which numerals_for_form relies on when it picks a ratio limit.
constexpr int NUMERAL_VALUES[] = {1, 5, 10, 50, 100, 500, 1000};
// Largest big / small ratio of a subtractive pair, by form: for a ten-numeral, for a five-numeral.
constexpr int FORM_RATIOS[5][2] = {{10, 0}, {10, 20}, {100, 20}, {100, 200}, {1000, 200}};

// Lists the pieces allowed in a form: the seven letters and each pair of a smaller letter before a
// bigger one within the form's ratio. Form 0 adds IV, IX, XL, XC, CD and CM; form 1 also allows VL
// for 45 and VC for 95; form 4 goes as far as IM for 999.
std::vector<Numeral> numerals_for_form(int form) {
  std::vector<Numeral> list;
  for (int i = 0; i < 7; ++i) list.push_back({std::string(1, NUMERAL_LETTERS[i]), NUMERAL_VALUES[i]});
  for (int s = 0; s < 7; ++s) {
    const int limit = FORM_RATIOS[form][s % 2 == 0 ? 0 : 1];
    for (int b = s + 1; b < 7; ++b) {
      const int difference = NUMERAL_VALUES[b] - NUMERAL_VALUES[s];
      // A pair whose difference is itself a letter's value is useless: V before X would be 5,
      // which V writes alone.
      const bool is_plain =
          std::find(std::begin(NUMERAL_VALUES), std::end(NUMERAL_VALUES), difference) != std::end(NUMERAL_VALUES);
      if (NUMERAL_VALUES[b] / NUMERAL_VALUES[s] <= limit && !is_plain) {
        list.push_back({std::string{NUMERAL_LETTERS[s], NUMERAL_LETTERS[b]}, difference});
      }
    }
  }
  // Largest first is what the greedy loop in fn_roman needs.
  std::stable_sort(list.begin(), list.end(), [](const Numeral& a, const Numeral& b) {
    if (a.value != b.value) return a.value > b.value;
    return a.text.size() < b.text.size();
  });
  return list;
}

// Reads a letter of either case. Zero marks any other character, and fn_arabic relies on that as
// its test for invalid text.
int numeral_value(char c) {
  switch (c) {
    case 'I':
    case 'i':
      return 1;
    case 'V':
    case 'v':
      return 5;
    case 'X':
    case 'x':
      return 10;
    case 'L':
    case 'l':
      return 50;
    case 'C':
    case 'c':
      return 100;
    case 'D':
    case 'd':
      return 500;
    case 'M':
    case 'm':
      return 1000;
    default:
      return 0;
  }
}

FnResult fn_roman(Args args, CallContext& ctx) {
  QUORVEL_TRY(double number, number_arg(args, 0));
  double form = 0;
  if (args.size() > 1) {
    const Value& f = args[1].value;
    // When the form is an array, its first cell decides whether it is a logical.
    const Value& first = (f.is_array() && !f.as_array().data.empty()) ? f.as_array().data.front() : f;
    if (first.is_bool()) {
      // TRUE selects the classic form 0 and FALSE the shortest form 4, so a logical does not stand
      // for 1 or 0 here.
      form = first.as_bool() ? 0 : 4;
    } else {
      QUORVEL_TRY(double read, number_arg(args, 1));
      form = std::trunc(read);
    }
  }
  const double n = std::trunc(number);
  // Values outside the limits, NaN among them, are refused before the casts and before form is
  // used as an index into FORM_RATIOS. Zero is allowed and gives empty text.
  if (!(n >= 0 && n <= 3999) || !(form >= 0 && form <= 4)) return Err{ErrorKind::Value};
  const std::vector<Numeral> list = numerals_for_form(static_cast<int>(form));
  int remaining = static_cast<int>(n);
  std::string out;
  while (remaining > 0) {
    // Takes the largest piece that still fits, then starts again from the top of the list. In form
    // 0, 499 becomes CD, XC, IX; in form 4 the single piece ID covers it. The loop ends because I,
    // worth 1, is in each list.
    for (const Numeral& numeral : list) {
      if (numeral.value <= remaining) {
        out += numeral.text;
        remaining -= numeral.value;
        break;
      }
    }
  }
  return core::text_value_owned(std::move(out));
}

FnResult fn_arabic(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::string raw, text_arg(args, 0));
  std::string_view text = core::trim_white_space(raw);
  std::size_t characters = 0;
  // Counts after the trim, so unlike in fn_decimal surrounding white space does not use up the
  // limit; a leading minus does.
  for (std::size_t pos = 0; pos < text.size(); ++characters) core::decode_utf8(text, pos);
  if (characters >= 256) return Err{ErrorKind::Value};
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  double total = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int v = numeral_value(text[i]);
    if (v == 0) return Err{ErrorKind::Value};
    const int next = i + 1 < text.size() ? numeral_value(text[i + 1]) : 0;
    // The next letter is checked here as well because its 0 would otherwise look like the end of
    // the text to the comparison below.
    if (next == 0 && i + 1 < text.size()) return Err{ErrorKind::Value};
    // A letter before a bigger one is subtracted: XIV gives 10 - 1 + 5 = 14. Only neighbours are
    // compared, so irregular spellings are read too: IIX gives 1 - 1 + 10 = 10. Empty text gives
    // 0.
    total += next > v ? -v : v;
  }
  return Value::number(negative ? -total : total);
}

FnResult fn_mmult(Args args, CallContext& ctx) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  QUORVEL_TRY(NumericMatrix a, matrix_arg(args[0].value));
  QUORVEL_TRY(NumericMatrix b, matrix_arg(args[1].value));
  // Each row of the first matrix is multiplied with the columns of the second, so the inner sizes
  // must agree; a 1 by 2 and a 2 by 1 matrix give a single cell.
  if (a.cols != b.rows) return Err{ErrorKind::Value};
  const std::uint64_t r = a.rows;
  const std::uint64_t k = a.cols;
  const std::uint64_t c = b.cols;
  // Dividing the limit instead of multiplying the sizes keeps the test itself from overflowing.
  if (c != 0 && r > MAX_ARRAY_RESULT_CELLS / c) return Err{ErrorKind::Num};
  const std::uint64_t cells = r * c;
  if (cells > MAX_ARRAY_RESULT_CELLS) return Err{ErrorKind::Num};
  // Bounds the work at two billion multiplications, again by division. A small result can still be
  // costly when the shared size k is large.
  if (cells != 0 && k > 2'000'000'000ULL / cells) return Err{ErrorKind::Num};
  std::vector<double> out(cells, 0.0);
  for (std::uint64_t i = 0; i < r; ++i) {
    double* row = out.data() + i * c;
    for (std::uint64_t j = 0; j < k; ++j) {
      const double e = a.cells[i * k + j];
      if (e == 0) continue;
      const double* other = b.cells.data() + j * c;
      // Adds e times a whole row of the second matrix to the result row, so memory is read in
      // order. For (1 2) times the column 3, 4 the cell grows from 3 to 11.
      for (std::uint64_t col = 0; col < c; ++col) row[col] += e * other[col];
    }
  }
  return number_array_result(r, c, out);
}

// Reduces the matrix to triangular form and multiplies the pivots. For the rows (0 2) and (3 4)
// the swap flips the sign, the pivots are 3 and 2, and the result is -6.
FnResult fn_mdeterm(Args args, CallContext& ctx) {
  if (args.empty()) return Err{ErrorKind::Value};
  QUORVEL_TRY(NumericMatrix m, matrix_arg(args[0].value));
  if (m.rows != m.cols) return Err{ErrorKind::Value};
  // Elimination takes time in proportion to the cube of the size, so the size is capped.
  if (m.rows > 2000) return Err{ErrorKind::Num};
  const std::uint64_t n = m.rows;
  std::vector<double>& a = m.cells;
  double det = 1;
  for (std::uint64_t col = 0; col < n; ++col) {
    std::uint64_t pivot = col;
    double best = std::fabs(a[col * n + col]);
    for (std::uint64_t row = col + 1; row < n; ++row) {
      const double magnitude = std::fabs(a[row * n + col]);
      // The entry of largest magnitude becomes the pivot, which keeps the factors at or below 1 in
      // size and limits the growth of rounding errors.
      if (magnitude > best) {
        best = magnitude;
        pivot = row;
      }
    }
    // With no non-zero entry left in the column the matrix is singular, and going on would divide
    // by zero.
    if (best == 0) return Value::number(0);
    if (pivot != col) {
      std::swap_ranges(a.begin() + pivot * n, a.begin() + pivot * n + n, a.begin() + col * n);
      // Swapping two rows changes the sign of a determinant.
      det = -det;
    }
    const double p = a[col * n + col];
    det *= p;
    for (std::uint64_t row = col + 1; row < n; ++row) {
      const double factor = a[row * n + col] / p;
      if (factor == 0) continue;
      // Starts at col because the entries to its left are already cleared and are not read again.
      for (std::uint64_t j = col; j < n; ++j) a[row * n + j] -= factor * a[col * n + j];
    }
  }
  // Trims the noise of elimination, so whole-number matrices tend to give whole results. Values
  // near the bottom of the double range are left as they are.
  if (std::fabs(det) > 1e-300) det = round_significant(det, 15);
  return Value::number(det);
}

// Gauss-Jordan elimination: each row operation on the matrix is repeated on inv, which starts as
// the identity. Once the matrix has become the identity, inv holds the inverse.
FnResult fn_minverse(Args args, CallContext& ctx) {
  if (args.empty()) return Err{ErrorKind::Value};
  QUORVEL_TRY(NumericMatrix m, matrix_arg(args[0].value));
  if (m.rows != m.cols) return Err{ErrorKind::Value};
  if (m.rows > 2000) return Err{ErrorKind::Num};
  const std::uint64_t n = m.rows;
  std::vector<double>& a = m.cells;
  std::vector<double> inv(n * n, 0.0);
  for (std::uint64_t i = 0; i < n; ++i) inv[i * n + i] = 1;
  double largest = 0;
  for (double x : a) largest = std::max(largest, std::fabs(x));
  // The limit for a usable pivot follows the largest entry: with a largest entry of 1000 it is
  // 1e-12. A fixed limit would misjudge matrices of very small or very large numbers.
  const double threshold = 1e-15 * std::max(1e-300, largest);
  for (std::uint64_t col = 0; col < n; ++col) {
    std::uint64_t pivot = col;
    double best = std::fabs(a[col * n + col]);
    for (std::uint64_t row = col + 1; row < n; ++row) {
      const double magnitude = std::fabs(a[row * n + col]);
      if (magnitude > best) {
        best = magnitude;
        pivot = row;
      }
    }
    // A pivot at or below the threshold means that the matrix is singular or too near to it, and
    // the result is #NUM!. The negated test refuses NaN too.
    if (!(best > threshold)) return Err{ErrorKind::Num};
    if (pivot != col) {
      std::swap_ranges(a.begin() + pivot * n, a.begin() + pivot * n + n, a.begin() + col * n);
      std::swap_ranges(inv.begin() + pivot * n, inv.begin() + pivot * n + n, inv.begin() + col * n);
    }
    // The pivot is copied because the loop overwrites its cell when j reaches col, and the later
    // columns still need the old value.
    const double p = a[col * n + col];
    for (std::uint64_t j = 0; j < n; ++j) {
      a[col * n + j] /= p;
      inv[col * n + j] /= p;
    }
    // Clears the column above the pivot as well as below it, so no back substitution is needed
    // afterwards. The factor is copied for the same reason as the pivot.
    for (std::uint64_t row = 0; row < n; ++row) {
      if (row == col) continue;
      const double factor = a[row * n + col];
      if (factor == 0) continue;
      for (std::uint64_t j = 0; j < n; ++j) {
        a[row * n + j] -= factor * a[col * n + j];
        inv[row * n + j] -= factor * inv[col * n + j];
      }
    }
  }
  for (double& x : inv) {
    // Tiny leftovers of cancellation would show up where the inverse has a 0.
    if (std::fabs(x) < 1e-15) x = 0;
  }
  return number_array_result(n, n, inv);
}

FnResult fn_munit(double dimension) {
  const double n = std::trunc(dimension);
  if (!std::isfinite(n) || n < 1) return Err{ErrorKind::Value};
  // The size is bounded while still a double, so neither the cast nor the product size * size can
  // overflow. A fraction is cut first, so 2.9 gives a 2 by 2 matrix and 0.5 gives #VALUE!.
  if (n >= 16385 || n * n > double(MAX_ARRAY_RESULT_CELLS)) return Err{ErrorKind::Num};
  const auto size = static_cast<std::uint64_t>(n);
  std::vector<Value> cells(size * size, Value::number(0));
  for (std::uint64_t i = 0; i < size; ++i) cells[i * size + i] = Value::number(1);
  return array_result(size, size, std::move(cells));
}

}  // namespace

// ---- Conditional aggregation ----
// The *IF and *IFS functions and their selection routines.

// The positions of the range's cells that the criterion matches, from the evaluator's shared
// grouping of the range; false when it keeps none that serves the criterion.
bool grouped_matches(CallContext* ctx, const core::SharedArray& range, const Criterion& criterion,
                     CriteriaGroups::Matches& found) {
  // The grouping is asked for only when the storage holds each cell of the grid. Its positions are
  // then valid row-major indices, which if_values splits back into row and column. Without a
  // context the caller scans instead.
  if (ctx == nullptr || range->data.size() != range->rows * range->cols) return false;
  const CriteriaGroups* groups = ctx->criteria_groups(range);
  return groups != nullptr && groups->matches(criterion, found);
}

// Gives the numbers that SUMIF and AVERAGEIF work on. The first range is tested, and the numbers
// come from the third argument when there is one, otherwise from the tested range itself.
ArgResult<std::vector<double>> if_values(Args args, CallContext* ctx) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  const core::SharedArray range = value_as_array(args[0].value);
  QUORVEL_TRY(Criterion criterion, try_parse_criterion(args[1].value));
  // The sum range is absent when not given or omitted; it is never extended beyond its own size.
  core::SharedArray sum_range;
  // An empty value that did not come from a reference is an omitted argument; a reference to a
  // blank cell is a real sum range that happens to hold no number.
  if (args.size() >= 3 && !(args[2].value.is_empty() && !args[2].from_reference)) {
    sum_range = value_as_array(args[2].value);
  }
  std::vector<double> out;
  // The matching cell at row i, column j of the range (position k): its number, or its error to end
  // the function, from the sum range when there is one.
  auto take = [&](std::uint64_t i, std::uint64_t j, std::uint64_t k) -> std::optional<ErrorKind> {
    const Value* candidate = &range->data[k];
    if (sum_range) {
      // A match that falls outside the sum range adds nothing: with five rows tested and three
      // rows to sum, matches in the last two rows are dropped.
      if (i >= sum_range->rows || j >= sum_range->cols) return std::nullopt;
      // The index uses the sum range's own width, as the two may differ. Row 1, column 0 of a
      // range two wide is position 2, but in a sum range three wide it is position 3.
      const std::uint64_t s = i * sum_range->cols + j;
      if (s >= sum_range->data.size()) return std::nullopt;
      candidate = &sum_range->data[s];
    }
    // Matching cells that hold text, blanks or logicals are passed over, while an error value ends
    // the function. Errors in cells that do not match have no effect on the result.
    if (candidate->is_number()) {
      out.push_back(candidate->as_number());
    } else if (candidate->is_error()) {
      return candidate->as_error();
    }
    return std::nullopt;
  };
  // Uses the ready list of matches where there is one; the loops below find the matches by testing
  // each cell.
  if (CriteriaGroups::Matches found; grouped_matches(ctx, range, criterion, found)) {
    for (const std::uint32_t k : found.positions) {
      if (const auto error = take(k / range->cols, k % range->cols, k)) return Err{*error};
    }
    return out;
  }
  const std::uint64_t cells = range->data.size();
  for (std::uint64_t i = 0; i < range->rows; ++i) {
    for (std::uint64_t j = 0; j < range->cols; ++j) {
      const std::uint64_t k = i * range->cols + j;
      // The declared size may exceed the stored cells, so the index is checked before the cell is
      // read.
      if (k >= cells) continue;
      if (!criterion_matches_fast(criterion, range->data[k])) continue;
      if (const auto error = take(i, j, k)) return Err{*error};
    }
  }
  return out;
}

ArgResult<std::vector<std::uint8_t>> criteria_mask(Args args, std::size_t first, std::uint64_t rows,
                                                   std::uint64_t cols) {
  // Gives one byte per cell in row-major order, 1 where the cell meets all criteria. The arguments
  // from `first` on must form complete pairs of range and criterion, at least one, and each range
  // must have the given shape.
  if (first > args.size()) return Err{ErrorKind::Value};
  const std::size_t m = args.size() - first;
  if (m == 0 || m % 2 != 0) return Err{ErrorKind::Value};
  // Each cell starts as a match and a pair can only clear it, so the order of the pairs does not
  // change the mask.
  std::vector<std::uint8_t> mask(rows * cols, 1);
  for (std::size_t p = first; p + 1 < args.size(); p += 2) {
    const core::SharedArray range = value_as_array(args[p].value);
    if (range->rows != rows || range->cols != cols) return Err{ErrorKind::Value};
    Criterion criterion;
    // With a single pair a criterion that cannot be parsed ends the function with its error. With
    // several pairs parse_criterion is used, which reports no error. matching_positions makes the
    // same choice and must stay in step.
    if (m == 2) {
      QUORVEL_TRY(criterion, try_parse_criterion(args[p + 1].value));
    } else {
      criterion = parse_criterion(args[p + 1].value);
    }
    // Positions beyond a range's stored cells are not tested and keep their flag, which
    // matching_positions copies for its candidates.
    const std::uint64_t n = std::min<std::uint64_t>(range->data.size(), mask.size());
    const Value* cells = range->data.data();
    std::uint8_t* flags = mask.data();
    for (std::uint64_t k = 0; k < n; ++k) {
      if (flags[k] && !criterion_matches_fast(criterion, cells[k])) flags[k] = 0;
    }
  }
  return mask;
}

ArgResult<std::vector<std::uint64_t>> matching_positions(Args args, std::size_t first, std::uint64_t rows,
                                                         std::uint64_t cols, CallContext* ctx) {
  // Gives the positions whose cells meet all criteria. It takes the same arguments and applies the
  // same pair rules as criteria_mask, but first looks for a pair whose matches the shared grouping
  // already knows, so that the rest of the grid need not be read.
  if (first > args.size()) return Err{ErrorKind::Value};
  const std::size_t m = args.size() - first;
  if (m == 0 || m % 2 != 0) return Err{ErrorKind::Value};
  // A parsed criterion with its range, kept so that the remaining pairs can be tested without
  // parsing again.
  struct Pair {
    core::SharedArray range;
    Criterion criterion;
  };
  std::vector<Pair> pairs;
  pairs.reserve(m / 2);
  for (std::size_t p = first; p + 1 < args.size(); p += 2) {
    Pair& pair = pairs.emplace_back();
    pair.range = value_as_array(args[p].value);
    if (pair.range->rows != rows || pair.range->cols != cols) return Err{ErrorKind::Value};
    if (m == 2) {
      QUORVEL_TRY(pair.criterion, try_parse_criterion(args[p + 1].value));
    } else {
      pair.criterion = parse_criterion(args[p + 1].value);
    }
  }
  const std::uint64_t cells = rows * cols;
  // A criterion the shared grouping of its range answers gives the candidates; the others are
  // tested on those alone. A position beyond a range's cells passes that range's test, as in the mask.
  CriteriaGroups::Matches found;
  // The index of the pair that the grouping answered; the number of pairs itself means that there
  // is none.
  std::size_t served = pairs.size();
  if (ctx != nullptr) {
    for (std::size_t i = 0; i < pairs.size() && served == pairs.size(); ++i) {
      // A range with fewer stored cells than its shape is not looked up, because its untested
      // positions count as matches and the grouping could not list them.
      if (pairs[i].range->data.size() != cells) continue;
      const CriteriaGroups* groups = ctx->criteria_groups(pairs[i].range);
      if (groups != nullptr && groups->matches(pairs[i].criterion, found)) served = i;
    }
  }
  std::vector<std::uint64_t> out;
  // No pair was served, so the mask tests the whole grid and its set flags are listed in ascending
  // order.
  if (served == pairs.size()) {
    QUORVEL_TRY(std::vector<std::uint8_t> mask, criteria_mask(args, first, rows, cols));
    for (std::uint64_t k = 0; k < mask.size(); ++k) {
      if (mask[k]) out.push_back(k);
    }
    return out;
  }
  out.reserve(found.positions.size());
  for (const std::uint32_t k : found.positions) {
    bool all = true;
    for (std::size_t i = 0; i < pairs.size() && all; ++i) {
      // The served pair is skipped because the candidates are its own matches. With two pairs
      // where the first gives positions 2, 5 and 9, only the second criterion is tested, on those
      // three cells.
      if (i == served || k >= pairs[i].range->data.size()) continue;
      all = criterion_matches_fast(pairs[i].criterion, pairs[i].range->data[k]);
    }
    if (all) out.push_back(k);
  }
  return out;
}

// Gives the numbers behind the *IFS functions that return a value. The first argument holds the
// values and sets the shape that each criteria range must have; the pairs start at index 1.
ArgResult<std::vector<double>> ifs_values(Args args, CallContext* ctx) {
  if (args.empty()) return Err{ErrorKind::Value};
  const core::SharedArray values = value_as_array(args[0].value);
  QUORVEL_TRY(std::vector<std::uint64_t> positions, matching_positions(args, 1, values->rows, values->cols, ctx));
  std::vector<double> out;
  const std::uint64_t n = values->data.size();
  for (const std::uint64_t k : positions) {
    // Leaving the loop here relies on ascending positions: once one lies beyond the stored cells,
    // the later ones do too. A source of positions in another order would need a skip instead.
    if (k >= n) break;
    const Value& v = values->data[k];
    // Text, blanks and logicals in selected cells are passed over, and an error in a selected cell
    // becomes the result.
    if (v.is_number()) {
      out.push_back(v.as_number());
    } else if (v.is_error()) {
      return Err{v.as_error()};
    }
  }
  return out;
}

namespace {

// A criteria function's value depends on its arguments alone: a call over the same ranges with the same
// criteria as one the evaluator kept has that one's value.
template <FunctionBody body>
Value remembered(Args args, CallContext& ctx) {
  // Each instance of the template has its own static, so its address tells one function's kept
  // results from another's, even for equal arguments. The value of the character has no meaning.
  static constexpr char identity = 0;
  if (const Value* kept = ctx.remembered_result(&identity, args)) return *kept;
  // The result is turned into a Value before it is kept, so errors are remembered as well. A
  // function that draws random numbers must not be wrapped this way, as it would repeat its first
  // answer.
  Value value = result_to_value(body(args, ctx));
  ctx.remember_result(&identity, args, value);
  return value;
}

FnResult fn_sumif(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::vector<double> numbers, if_values(args, &ctx));
  return Value::number(list_sum(numbers));
}

FnResult fn_sumifs(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::vector<double> numbers, ifs_values(args, &ctx));
  return Value::number(list_sum(numbers));
}

FnResult fn_averageif(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::vector<double> numbers, if_values(args, &ctx));
  // Matching cells without a single number leave nothing to average, so the result is #DIV/0!,
  // unlike MAXIFS and MINIFS, which answer 0.
  if (numbers.empty()) return Err{ErrorKind::Div0};
  return Value::number(list_mean(numbers));
}

FnResult fn_averageifs(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::vector<double> numbers, ifs_values(args, &ctx));
  if (numbers.empty()) return Err{ErrorKind::Div0};
  return Value::number(list_mean(numbers));
}

FnResult fn_maxifs(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::vector<double> numbers, ifs_values(args, &ctx));
  // Has to come before max_element, which returns the end iterator for an empty list, and that
  // must not be dereferenced. fn_minifs has the same guard.
  if (numbers.empty()) return Value::number(0);
  return Value::number(*std::max_element(numbers.begin(), numbers.end()));
}

FnResult fn_minifs(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::vector<double> numbers, ifs_values(args, &ctx));
  if (numbers.empty()) return Value::number(0);
  return Value::number(*std::min_element(numbers.begin(), numbers.end()));
}

// Counts the matching cells whatever they hold, so text and logicals count too, and an error value
// in the range is tested like any other cell instead of ending the function.
FnResult fn_countif(Args args, CallContext& ctx) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  const core::SharedArray range = value_as_array(args[0].value);
  QUORVEL_TRY(Criterion criterion, try_parse_criterion(args[1].value));
  if (CriteriaGroups::Matches found; grouped_matches(&ctx, range, criterion, found)) {
    return Value::number(static_cast<double>(found.positions.size()));
  }
  double count = 0;
  const std::uint64_t n = cell_count(*range);
  for (std::uint64_t k = 0; k < n; ++k) {
    if (criterion_matches_fast(criterion, array_cell(*range, k))) count += 1;
  }
  return Value::number(count);
}

// The first argument is both a criteria range and the source of the shape, so the pairs start at
// index 0 rather than 1.
FnResult fn_countifs(Args args, CallContext& ctx) {
  if (args.empty()) return Err{ErrorKind::Value};
  const core::SharedArray first = value_as_array(args[0].value);
  QUORVEL_TRY(std::vector<std::uint64_t> positions, matching_positions(args, 0, first->rows, first->cols, &ctx));
  return Value::number(static_cast<double>(positions.size()));
}

}  // namespace

// ---- The table ----

namespace {

// The length of the repeating patterns below, which serve the functions with UNLIMITED_ARGS that
// take pairs.
constexpr std::size_t REPEATED_KINDS = 256;

// AsIs for the value range, then AsIs/Lifted for each criteria range and criterion.
constexpr std::array<ArgKind, REPEATED_KINDS> values_then_pairs() {
  std::array<ArgKind, REPEATED_KINDS> kinds{};
  kinds[0] = ArgKind::AsIs;
  // With the value range at 0, the criteria ranges fall on odd positions and the criteria on even
  // ones. In pairs() there is no leading range, so the two are the other way round.
  for (std::size_t i = 1; i < REPEATED_KINDS; ++i) kinds[i] = (i % 2 == 1) ? ArgKind::AsIs : ArgKind::Lifted;
  return kinds;
}

// AsIs/Lifted for each criteria range and criterion.
constexpr std::array<ArgKind, REPEATED_KINDS> pairs() {
  std::array<ArgKind, REPEATED_KINDS> kinds{};
  for (std::size_t i = 0; i < REPEATED_KINDS; ++i) kinds[i] = (i % 2 == 0) ? ArgKind::AsIs : ArgKind::Lifted;
  return kinds;
}

// The arrays are named constants at namespace scope because the spans below only point into them;
// a span over a temporary would dangle.
constexpr auto KINDS_VALUES_THEN_PAIRS_DATA = values_then_pairs();
constexpr auto KINDS_PAIRS_DATA = pairs();
constexpr std::span<const ArgKind> KINDS_VALUES_THEN_PAIRS{KINDS_VALUES_THEN_PAIRS_DATA};
constexpr std::span<const ArgKind> KINDS_PAIRS{KINDS_PAIRS_DATA};
// One entry for each of the four arguments: the coefficients stay AsIs because fn_seriessum reads
// them as an array.
constexpr ArgKind KINDS_SERIESSUM[] = {ArgKind::Lifted, ArgKind::Lifted, ArgKind::Lifted, ArgKind::AsIs};
// Serves SUMIF and AVERAGEIF, whose ranges stay whole while the criterion between them is Lifted.
constexpr ArgKind KINDS_RANGE_CRITERIA_RANGE[] = {ArgKind::AsIs, ArgKind::Lifted, ArgKind::AsIs};
constexpr ArgKind KINDS_RANGE_CRITERIA[] = {ArgKind::AsIs, ArgKind::Lifted};

}  // namespace

// Builds the records in the order in which they are registered. Some bodies serve two names:
// ROUNDDOWN and TRUNC share fn_rounddown, and CEILING.PRECISE and ISO.CEILING share
// fn_ceiling_precise, so a change to one reaches both. RAND and RANDBETWEEN carry FN_VOLATILE
// because their results come from the context's random numbers rather than from the arguments
// alone. Bodies that take a plain double have to be wrapped in of_number before finish.
std::vector<FunctionEntry> math_functions() {
  std::vector<FunctionEntry> entries = {
      {"SUM", KINDS_AS_IS, "SUM(number1, [number2], ...)", "Adds all the numbers in the arguments.", 1, UNLIMITED_ARGS,
       finish<fn_sum>, FunctionCategory::MathTrig, 0},
      {"PERCENTOF", KINDS_AS_IS, "PERCENTOF(data_subset, data_all)",
       "The sum of a subset as a fraction of the sum of all the values.", 2, 2, finish<fn_percentof>,
       FunctionCategory::MathTrig, 0},
      {"SUMSQ", KINDS_AS_IS, "SUMSQ(number1, [number2], ...)", "Adds the squares of the numbers.", 1, UNLIMITED_ARGS,
       finish<fn_sumsq>, FunctionCategory::MathTrig, 0},
      {"SUMPRODUCT", KINDS_AS_IS, "SUMPRODUCT(array1, [array2], ...)",
       "Multiplies matching elements of equally sized arrays and adds the products.", 1, UNLIMITED_ARGS,
       finish<fn_sumproduct>, FunctionCategory::MathTrig, 0},
      {"SUMX2MY2", KINDS_AS_IS, "SUMX2MY2(array_x, array_y)", "Sums the differences of squares of matching elements.",
       2, 2, finish<fn_sumx2my2>, FunctionCategory::MathTrig, 0},
      {"SUMX2PY2", KINDS_AS_IS, "SUMX2PY2(array_x, array_y)", "Sums the sums of squares of matching elements.", 2, 2,
       finish<fn_sumx2py2>, FunctionCategory::MathTrig, 0},
      {"SUMXMY2", KINDS_AS_IS, "SUMXMY2(array_x, array_y)", "Sums the squared differences of matching elements.", 2, 2,
       finish<fn_sumxmy2>, FunctionCategory::MathTrig, 0},
      {"PRODUCT", KINDS_AS_IS, "PRODUCT(number1, [number2], ...)", "Multiplies all the numbers in the arguments.", 1,
       UNLIMITED_ARGS, finish<fn_product>, FunctionCategory::MathTrig, 0},
      {"ROUND", KINDS_LIFTED, "ROUND(number, num_digits)",
       "Rounds a number to a given number of digits, halves away from zero.", 2, 2, finish<fn_round>,
       FunctionCategory::MathTrig, 0},
      {"ROUNDUP", KINDS_LIFTED, "ROUNDUP(number, num_digits)",
       "Rounds a number away from zero to a given number of digits.", 2, 2, finish<fn_roundup>,
       FunctionCategory::MathTrig, 0},
      {"ROUNDDOWN", KINDS_LIFTED, "ROUNDDOWN(number, num_digits)",
       "Rounds a number toward zero to a given number of digits.", 2, 2, finish<fn_rounddown>,
       FunctionCategory::MathTrig, 0},
      {"MROUND", KINDS_LIFTED, "MROUND(number, multiple)", "Rounds a number to the nearest multiple.", 2, 2,
       finish<fn_mround>, FunctionCategory::MathTrig, 0},
      {"CEILING", KINDS_LIFTED, "CEILING(number, significance)", "Rounds a number up to a multiple of significance.", 2,
       2, finish<fn_ceiling>, FunctionCategory::Compatibility, 0},
      {"CEILING.MATH", KINDS_LIFTED, "CEILING.MATH(number, [significance], [mode])",
       "Rounds a number up to the nearest integer or multiple.", 1, 3, finish<fn_ceiling_math>,
       FunctionCategory::MathTrig, 0},
      {"CEILING.PRECISE", KINDS_LIFTED, "CEILING.PRECISE(number, [significance])",
       "Rounds a number toward positive infinity to a multiple.", 1, 2, finish<fn_ceiling_precise>,
       FunctionCategory::MathTrig, 0},
      {"ISO.CEILING", KINDS_LIFTED, "ISO.CEILING(number, [significance])",
       "Rounds a number toward positive infinity to a multiple.", 1, 2, finish<fn_ceiling_precise>,
       FunctionCategory::MathTrig, 0},
      {"FLOOR", KINDS_LIFTED, "FLOOR(number, significance)", "Rounds a number down to a multiple of significance.", 2,
       2, finish<fn_floor>, FunctionCategory::Compatibility, 0},
      {"FLOOR.MATH", KINDS_LIFTED, "FLOOR.MATH(number, [significance], [mode])",
       "Rounds a number down to the nearest integer or multiple.", 1, 3, finish<fn_floor_math>,
       FunctionCategory::MathTrig, 0},
      {"FLOOR.PRECISE", KINDS_LIFTED, "FLOOR.PRECISE(number, [significance])",
       "Rounds a number toward negative infinity to a multiple.", 1, 2, finish<fn_floor_precise>,
       FunctionCategory::MathTrig, 0},
      {"INT", KINDS_LIFTED, "INT(number)", "Rounds a number down to the nearest integer.", 1, 1,
       finish<of_number<fn_int>>, FunctionCategory::MathTrig, 0},
      {"TRUNC", KINDS_LIFTED, "TRUNC(number, [num_digits])",
       "Cuts off the fractional part of a number at the given digits.", 1, 2, finish<fn_rounddown>,
       FunctionCategory::MathTrig, 0},
      {"MOD", KINDS_LIFTED, "MOD(number, divisor)", "Remainder of a division, with the sign of the divisor.", 2, 2,
       finish<fn_mod>, FunctionCategory::MathTrig, 0},
      {"QUOTIENT", KINDS_LIFTED, "QUOTIENT(numerator, denominator)", "Integer part of a division.", 2, 2,
       finish<fn_quotient>, FunctionCategory::MathTrig, 0},
      {"ABS", KINDS_LIFTED, "ABS(number)", "Absolute value of a number.", 1, 1, finish<of_number<fn_abs>>,
       FunctionCategory::MathTrig, 0},
      {"SIGN", KINDS_LIFTED, "SIGN(number)", "1 for positive, -1 for negative and 0 for zero.", 1, 1,
       finish<of_number<fn_sign>>, FunctionCategory::MathTrig, 0},
      {"SQRT", KINDS_LIFTED, "SQRT(number)", "Positive square root.", 1, 1, finish<of_number<fn_sqrt>>,
       FunctionCategory::MathTrig, 0},
      {"SQRTPI", KINDS_LIFTED, "SQRTPI(number)", "Square root of the number times pi.", 1, 1,
       finish<of_number<fn_sqrtpi>>, FunctionCategory::MathTrig, 0},
      {"POWER", KINDS_LIFTED, "POWER(number, power)", "Raises a number to a power.", 2, 2, finish<fn_power>,
       FunctionCategory::MathTrig, 0},
      {"EXP", KINDS_LIFTED, "EXP(number)", "e raised to the given power.", 1, 1, finish<of_number<fn_exp>>,
       FunctionCategory::MathTrig, 0},
      {"LN", KINDS_LIFTED, "LN(number)", "Natural logarithm.", 1, 1, finish<of_number<fn_ln>>,
       FunctionCategory::MathTrig, 0},
      {"LOG", KINDS_LIFTED, "LOG(number, [base])", "Logarithm to the given base (10 by default).", 1, 2, finish<fn_log>,
       FunctionCategory::MathTrig, 0},
      {"LOG10", KINDS_LIFTED, "LOG10(number)", "Base-10 logarithm.", 1, 1, finish<of_number<fn_log10>>,
       FunctionCategory::MathTrig, 0},
      {"PI", KINDS_LIFTED, "PI()", "The constant pi to 15 digits.", 0, 0, finish<fn_pi>, FunctionCategory::MathTrig, 0},
      {"RAND", KINDS_LIFTED, "RAND()", "A random number between 0 and 1, recalculated every time.", 0, 0,
       finish<fn_rand>, FunctionCategory::MathTrig, FN_VOLATILE},
      {"RANDBETWEEN", KINDS_LIFTED, "RANDBETWEEN(bottom, top)", "A random integer between two bounds, inclusive.", 2, 2,
       finish<fn_randbetween>, FunctionCategory::MathTrig, FN_VOLATILE},
      {"FACT", KINDS_LIFTED, "FACT(number)", "Factorial of a number.", 1, 1, finish<of_number<fn_fact>>,
       FunctionCategory::MathTrig, 0},
      {"FACTDOUBLE", KINDS_LIFTED, "FACTDOUBLE(number)", "Double factorial of a number.", 1, 1,
       finish<of_number<fn_factdouble>>, FunctionCategory::MathTrig, 0},
      {"COMBIN", KINDS_LIFTED, "COMBIN(number, number_chosen)", "Number of combinations without repetition.", 2, 2,
       finish<fn_combin>, FunctionCategory::MathTrig, 0},
      {"COMBINA", KINDS_LIFTED, "COMBINA(number, number_chosen)", "Number of combinations with repetition.", 2, 2,
       finish<fn_combina>, FunctionCategory::MathTrig, 0},
      {"PERMUT", KINDS_LIFTED, "PERMUT(number, number_chosen)", "Number of ordered selections without repetition.", 2,
       2, finish<fn_permut>, FunctionCategory::Statistical, 0},
      {"PERMUTATIONA", KINDS_LIFTED, "PERMUTATIONA(number, number_chosen)",
       "Number of ordered selections with repetition.", 2, 2, finish<fn_permutationa>, FunctionCategory::Statistical,
       0},
      {"GCD", KINDS_AS_IS, "GCD(number1, [number2], ...)", "Greatest common divisor of integers.", 1, UNLIMITED_ARGS,
       finish<fn_gcd>, FunctionCategory::MathTrig, 0},
      {"LCM", KINDS_AS_IS, "LCM(number1, [number2], ...)", "Least common multiple of integers.", 1, UNLIMITED_ARGS,
       finish<fn_lcm>, FunctionCategory::MathTrig, 0},
      {"EVEN", KINDS_LIFTED, "EVEN(number)", "Rounds away from zero to the nearest even integer.", 1, 1,
       finish<fn_even>, FunctionCategory::MathTrig, 0},
      {"ODD", KINDS_LIFTED, "ODD(number)", "Rounds away from zero to the nearest odd integer.", 1, 1, finish<fn_odd>,
       FunctionCategory::MathTrig, 0},
      {"SIN", KINDS_LIFTED, "SIN(number)", "Sine of an angle in radians.", 1, 1, finish<of_number<fn_sin>>,
       FunctionCategory::MathTrig, 0},
      {"COS", KINDS_LIFTED, "COS(number)", "Cosine of an angle in radians.", 1, 1, finish<of_number<fn_cos>>,
       FunctionCategory::MathTrig, 0},
      {"TAN", KINDS_LIFTED, "TAN(number)", "Tangent of an angle in radians.", 1, 1, finish<of_number<fn_tan>>,
       FunctionCategory::MathTrig, 0},
      {"ASIN", KINDS_LIFTED, "ASIN(number)", "Arcsine in radians.", 1, 1, finish<of_number<fn_asin>>,
       FunctionCategory::MathTrig, 0},
      {"ACOS", KINDS_LIFTED, "ACOS(number)", "Arccosine in radians.", 1, 1, finish<of_number<fn_acos>>,
       FunctionCategory::MathTrig, 0},
      {"ATAN", KINDS_LIFTED, "ATAN(number)", "Arctangent in radians.", 1, 1, finish<of_number<fn_atan>>,
       FunctionCategory::MathTrig, 0},
      {"ATAN2", KINDS_LIFTED, "ATAN2(x_num, y_num)", "Angle of the point (x, y) from the x-axis in radians.", 2, 2,
       finish<fn_atan2>, FunctionCategory::MathTrig, 0},
      {"SINH", KINDS_LIFTED, "SINH(number)", "Hyperbolic sine.", 1, 1, finish<of_number<fn_sinh>>,
       FunctionCategory::MathTrig, 0},
      {"COSH", KINDS_LIFTED, "COSH(number)", "Hyperbolic cosine.", 1, 1, finish<of_number<fn_cosh>>,
       FunctionCategory::MathTrig, 0},
      {"TANH", KINDS_LIFTED, "TANH(number)", "Hyperbolic tangent.", 1, 1, finish<of_number<fn_tanh>>,
       FunctionCategory::MathTrig, 0},
      {"ASINH", KINDS_LIFTED, "ASINH(number)", "Inverse hyperbolic sine.", 1, 1, finish<of_number<fn_asinh>>,
       FunctionCategory::MathTrig, 0},
      {"ACOSH", KINDS_LIFTED, "ACOSH(number)", "Inverse hyperbolic cosine.", 1, 1, finish<of_number<fn_acosh>>,
       FunctionCategory::MathTrig, 0},
      {"ATANH", KINDS_LIFTED, "ATANH(number)", "Inverse hyperbolic tangent.", 1, 1, finish<of_number<fn_atanh>>,
       FunctionCategory::MathTrig, 0},
      {"COT", KINDS_LIFTED, "COT(number)", "Cotangent of an angle in radians.", 1, 1, finish<of_number<fn_cot>>,
       FunctionCategory::MathTrig, 0},
      {"COTH", KINDS_LIFTED, "COTH(number)", "Hyperbolic cotangent.", 1, 1, finish<of_number<fn_coth>>,
       FunctionCategory::MathTrig, 0},
      {"CSC", KINDS_LIFTED, "CSC(number)", "Cosecant of an angle in radians.", 1, 1, finish<of_number<fn_csc>>,
       FunctionCategory::MathTrig, 0},
      {"CSCH", KINDS_LIFTED, "CSCH(number)", "Hyperbolic cosecant.", 1, 1, finish<of_number<fn_csch>>,
       FunctionCategory::MathTrig, 0},
      {"SEC", KINDS_LIFTED, "SEC(number)", "Secant of an angle in radians.", 1, 1, finish<of_number<fn_sec>>,
       FunctionCategory::MathTrig, 0},
      {"SECH", KINDS_LIFTED, "SECH(number)", "Hyperbolic secant.", 1, 1, finish<of_number<fn_sech>>,
       FunctionCategory::MathTrig, 0},
      {"ACOT", KINDS_LIFTED, "ACOT(number)", "Arccotangent in radians (0 to pi).", 1, 1, finish<of_number<fn_acot>>,
       FunctionCategory::MathTrig, 0},
      {"ACOTH", KINDS_LIFTED, "ACOTH(number)", "Inverse hyperbolic cotangent.", 1, 1, finish<of_number<fn_acoth>>,
       FunctionCategory::MathTrig, 0},
      {"DEGREES", KINDS_LIFTED, "DEGREES(angle)", "Converts radians to degrees.", 1, 1, finish<of_number<fn_degrees>>,
       FunctionCategory::MathTrig, 0},
      {"RADIANS", KINDS_LIFTED, "RADIANS(angle)", "Converts degrees to radians.", 1, 1, finish<of_number<fn_radians>>,
       FunctionCategory::MathTrig, 0},
      {"ROMAN", KINDS_LIFTED, "ROMAN(number, [form])", "Converts a number to Roman numerals in one of five styles.", 1,
       2, finish<fn_roman>, FunctionCategory::MathTrig, 0},
      {"ARABIC", KINDS_LIFTED, "ARABIC(text)", "Converts Roman numerals to a number.", 1, 1, finish<fn_arabic>,
       FunctionCategory::MathTrig, 0},
      {"BASE", KINDS_LIFTED, "BASE(number, radix, [min_length])", "Writes a number in another base, padded with zeros.",
       2, 3, finish<fn_base>, FunctionCategory::MathTrig, 0},
      {"DECIMAL", KINDS_LIFTED, "DECIMAL(text, radix)", "Reads text in a given base as a number.", 2, 2,
       finish<fn_decimal>, FunctionCategory::MathTrig, 0},
      {"MMULT", KINDS_AS_IS, "MMULT(array1, array2)", "Matrix product of two arrays.", 2, 2, finish<fn_mmult>,
       FunctionCategory::MathTrig, 0},
      {"MDETERM", KINDS_AS_IS, "MDETERM(array)", "Determinant of a square matrix.", 1, 1, finish<fn_mdeterm>,
       FunctionCategory::MathTrig, 0},
      {"MINVERSE", KINDS_AS_IS, "MINVERSE(array)", "Inverse of a square matrix.", 1, 1, finish<fn_minverse>,
       FunctionCategory::MathTrig, 0},
      {"MUNIT", KINDS_LIFTED, "MUNIT(dimension)", "Identity matrix of the given size.", 1, 1,
       finish<of_number<fn_munit>>, FunctionCategory::MathTrig, 0},
      {"SERIESSUM", KINDS_SERIESSUM, "SERIESSUM(x, n, m, coefficients)", "Sum of a power series.", 4, 4,
       finish<fn_seriessum>, FunctionCategory::MathTrig, 0},
      {"MULTINOMIAL", KINDS_AS_IS, "MULTINOMIAL(number1, [number2], ...)",
       "Ratio of the factorial of a sum to the product of factorials.", 1, UNLIMITED_ARGS, finish<fn_multinomial>,
       FunctionCategory::MathTrig, 0},
      {"SUMIF", KINDS_RANGE_CRITERIA_RANGE, "SUMIF(range, criteria, [sum_range])",
       "Adds the cells that meet a condition.", 2, 3, remembered<fn_sumif>, FunctionCategory::MathTrig, 0},
      {"SUMIFS", KINDS_VALUES_THEN_PAIRS, "SUMIFS(sum_range, criteria_range1, criteria1, ...)",
       "Adds the cells that meet every condition.", 3, UNLIMITED_ARGS, remembered<fn_sumifs>, FunctionCategory::MathTrig,
       0},
      {"COUNTIF", KINDS_RANGE_CRITERIA, "COUNTIF(range, criteria)", "Counts the cells that meet a condition.", 2, 2,
       remembered<fn_countif>, FunctionCategory::Statistical, 0},
      {"COUNTIFS", KINDS_PAIRS, "COUNTIFS(criteria_range1, criteria1, ...)",
       "Counts the cells that meet every condition.", 2, UNLIMITED_ARGS, remembered<fn_countifs>,
       FunctionCategory::Statistical, 0},
      {"AVERAGEIF", KINDS_RANGE_CRITERIA_RANGE, "AVERAGEIF(range, criteria, [average_range])",
       "Average of the cells that meet a condition.", 2, 3, remembered<fn_averageif>, FunctionCategory::Statistical, 0},
      {"AVERAGEIFS", KINDS_VALUES_THEN_PAIRS, "AVERAGEIFS(average_range, criteria_range1, criteria1, ...)",
       "Average of the cells that meet every condition.", 3, UNLIMITED_ARGS, remembered<fn_averageifs>,
       FunctionCategory::Statistical, 0},
      {"MAXIFS", KINDS_VALUES_THEN_PAIRS, "MAXIFS(max_range, criteria_range1, criteria1, ...)",
       "Largest value among cells that meet every condition.", 3, UNLIMITED_ARGS, remembered<fn_maxifs>,
       FunctionCategory::Statistical, 0},
      {"MINIFS", KINDS_VALUES_THEN_PAIRS, "MINIFS(min_range, criteria_range1, criteria1, ...)",
       "Smallest value among cells that meet every condition.", 3, UNLIMITED_ARGS, remembered<fn_minifs>,
       FunctionCategory::Statistical, 0},
  };
  return entries;
}

}  // namespace quorvel::functions
