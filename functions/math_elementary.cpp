// Elementary functions: powers, logarithms, angles, hyperbolic functions, counting, power series,
// random numbers and positional number text.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "core/text.hpp"
#include "functions/math_helpers.hpp"
#include "functions/special.hpp"

namespace quorvel::functions {

namespace {

// Computes scalar functions that mostly share one path: read the arguments as numbers, refuse
// values outside the domain, call the standard library and wrap the result with number_result.
// Domain checks run before the library call, so the caller gets a specific error kind instead of a
// NaN or infinity. The combinatoric functions truncate their inputs to whole numbers first, and
// three of them rely on binomial. The text conversions at the end, fn_base and fn_decimal, share
// the 2^53 bound.
constexpr double PI = 3.141592653589793;
constexpr double PERIODIC_LIMIT = 134217728.0;  // 2^27
// Below this bound every whole number has an exact double, so digit conversion loses nothing.
constexpr double TWO_POW_53 = 9007199254740992.0;

}  // namespace

// Expects whole numbers with 0 <= k <= n, which callers must ensure. Uses the symmetry of k and n
// - k to take the shorter product.
ArgResult<double> binomial(double n, double k) {
  const double kk = std::min(k, n - k);
  // The product loop would need over ten million steps here, so the result comes from log-gamma
  // values and is approximate.
  if (kk > 10'000'000) {
    const double c = std::exp(ln_gamma(n + 1) - ln_gamma(kk + 1) - ln_gamma(n - kk + 1));
    if (!std::isfinite(c)) return Err{ErrorKind::Num};
    return c;
  }
  double c = 1;
  for (double h = 1; h <= kk; h += 1) {
    // After step h, c holds the coefficient of n - kk + h over h, so intermediate values stay
    // whole apart from rounding. For n = 5, k = 3: kk = 2, then 1 * 4 / 1 = 4 and 4 * 5 / 2 = 10.
    c = c * (n - kk + h) / h;
    // Written as a negation so that NaN fails as well as infinity.
    if (!(c <= DBL_MAX)) return Err{ErrorKind::Num};
  }
  // Removes a fraction left by inexact division; doubles from 9e15 upward are whole already.
  if (c < 9e15) c = std::round(c);
  return c;
}

namespace math {

// Reads the one number argument of a scalar function.
#define QUORVEL_READ_X QUORVEL_TRY(double x, number_arg(args, 0))

namespace {

// The negated comparison also reports NaN as out of range; exactly 2^27 is refused too.
bool periodic_out_of_range(double x) { return !(std::fabs(x) < PERIODIC_LIMIT); }

}  // namespace

QUORVEL_FUNCTION(fn_abs) {
  QUORVEL_READ_X;
  return number_result(std::fabs(x));
}

QUORVEL_FUNCTION(fn_sign) {
  QUORVEL_READ_X;
  return number_result(x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0));
}

QUORVEL_FUNCTION(fn_sqrt) {
  QUORVEL_READ_X;
  if (x < 0) return Err{ErrorKind::Num};
  return number_result(std::sqrt(x));
}

QUORVEL_FUNCTION(fn_sqrtpi) {
  QUORVEL_READ_X;
  if (x < 0) return Err{ErrorKind::Num};
  return number_result(std::sqrt(x * PI));
}

QUORVEL_FUNCTION(fn_power) {
  QUORVEL_TRY(double b, number_arg(args, 0));
  QUORVEL_TRY(double e, number_arg(args, 1));
  // std::pow would return 1 for 0^0 and infinity for a negative exponent, so a zero base is
  // settled first.
  if (b == 0) {
    if (e == 0) return Err{ErrorKind::Num};
    if (e < 0) return Err{ErrorKind::Div0};
    return number_result(0);
  }
  // A negative base has no real power for a fractional exponent; std::pow would give NaN.
  if (b < 0 && e != std::trunc(e)) return Err{ErrorKind::Num};
  return number_result(std::pow(b, e));
}

QUORVEL_FUNCTION(fn_exp) {
  QUORVEL_READ_X;
  return number_result(std::exp(x));
}

QUORVEL_FUNCTION(fn_ln) {
  QUORVEL_READ_X;
  if (x <= 0) return Err{ErrorKind::Num};
  return number_result(std::log(x));
}

QUORVEL_FUNCTION(fn_log) {
  QUORVEL_READ_X;
  QUORVEL_TRY(double base, number_arg_or(args, 1, 10));
  if (x <= 0) return Err{ErrorKind::Num};
  if (base <= 0) return Err{ErrorKind::Num};
  if (base == 1) return Err{ErrorKind::Div0};
  // The dedicated functions avoid the rounding of a quotient of logarithms: log(1000) / log(10)
  // can come out just below 3.
  if (base == 10) return number_result(std::log10(x));
  if (base == 2) return number_result(std::log2(x));
  return number_result(std::log(x) / std::log(base));
}

QUORVEL_FUNCTION(fn_log10) {
  QUORVEL_READ_X;
  if (x <= 0) return Err{ErrorKind::Num};
  return number_result(std::log10(x));
}

QUORVEL_FUNCTION(fn_pi) { return number_result(PI); }

QUORVEL_FUNCTION(fn_rand) { return number_result(ctx.next_random()); }

QUORVEL_FUNCTION(fn_randbetween) {
  QUORVEL_TRY(double bottom, number_arg(args, 0));
  QUORVEL_TRY(double top, number_arg(args, 1));
  // Bounds move inward to whole numbers, so 1.2 and 4.9 give 2 to 4.
  const double lo = std::ceil(bottom);
  const double hi = std::floor(top);
  if (lo > hi) return Err{ErrorKind::Num};
  double r = ctx.next_random();
  if (r < 0) r = 0;
  if (r > 1) r = 1;
  // The + 1 gives each whole number an equal share: for 2 to 4, r = 0.5 gives floor(1.5) + 2 = 3.
  // At r = 1 this yields hi + 1, which the final min brings back to hi.
  const double v = std::floor(r * (hi - lo + 1)) + lo;
  // With huge bounds hi - lo can overflow to infinity, and infinity times r = 0 is NaN.
  if (std::isnan(v)) return number_result(hi);
  return number_result(std::min(v, hi));
}

QUORVEL_FUNCTION(fn_fact) {
  QUORVEL_READ_X;
  const double n = std::trunc(x);
  // 170! is the largest factorial that fits in a double.
  if (n < 0 || n > 170) return Err{ErrorKind::Num};
  double f = 1;
  for (double k = 2; k <= n; k += 1) f *= k;
  return number_result(f);
}

QUORVEL_FUNCTION(fn_factdouble) {
  QUORVEL_READ_X;
  const double n = std::trunc(x);
  if (n < -1 || n > 300) return Err{ErrorKind::Num};
  double f = 1;
  // Steps down by two, so 7 gives 7 * 5 * 3 = 105; for -1, 0 and 1 the loop does not run and the
  // result is 1.
  for (double k = n; k > 1; k -= 2) f *= k;
  if (!(f <= DBL_MAX)) return Err{ErrorKind::Num};
  return number_result(f);
}

QUORVEL_FUNCTION(fn_combin) {
  QUORVEL_TRY(double n0, number_arg(args, 0));
  QUORVEL_TRY(double k0, number_arg(args, 1));
  const double n = std::trunc(n0);
  const double k = std::trunc(k0);
  // Establishes the precondition of binomial.
  if (k > n || n < 0 || k < 0) return Err{ErrorKind::Num};
  QUORVEL_TRY(double c, binomial(n, k));
  return number_result(c);
}

QUORVEL_FUNCTION(fn_combina) {
  QUORVEL_TRY(double n0, number_arg(args, 0));
  QUORVEL_TRY(double k0, number_arg(args, 1));
  const double n = std::trunc(n0);
  const double k = std::trunc(k0);
  if (n < 0 || k < 0) return Err{ErrorKind::Num};
  if (n == 0 && k > 0) return Err{ErrorKind::Num};
  // Must come before the call below: n = 0 with k = 0 would otherwise pass -1 as the upper number.
  if (k == 0) return number_result(1);
  // Choosing k of n with repetition equals an ordinary choice from n + k - 1: for n = 3, k = 2
  // that is 4 over 2, or 6.
  QUORVEL_TRY(double c, binomial(std::trunc(n + k - 1), k));
  return number_result(c);
}

QUORVEL_FUNCTION(fn_permut) {
  QUORVEL_TRY(double n0, number_arg(args, 0));
  QUORVEL_TRY(double k0, number_arg(args, 1));
  const double n = std::trunc(n0);
  const double k = std::trunc(k0);
  if (n < k || n < 0 || k < 0) return Err{ErrorKind::Num};
  double p = 1;
  // Every factor is at least 1, so a long product overflows within a few thousand steps.
  for (double h = 0; h < k; h += 1) {
    // Multiplying only the top k factors avoids full factorials: n = 200, k = 2 gives 200 * 199 =
    // 39800 although 200! overflows.
    p *= n - h;
    if (!(p <= DBL_MAX)) return Err{ErrorKind::Num};
  }
  return number_result(p);
}

QUORVEL_FUNCTION(fn_permutationa) {
  QUORVEL_TRY(double n0, number_arg(args, 0));
  QUORVEL_TRY(double k0, number_arg(args, 1));
  const double n = std::trunc(n0);
  const double k = std::trunc(k0);
  if (n < 0 || k < 0) return Err{ErrorKind::Num};
  return number_result(std::pow(n, k));
}

QUORVEL_FUNCTION(fn_multinomial) {
  QUORVEL_TRY(std::vector<double> numbers, collect(args));
  double s = 0;
  double product = 1;
  for (double a : numbers) {
    const double t = std::trunc(a);
    if (t < 0) return Err{ErrorKind::Num};
    s += t;
    // The multinomial is built as a product of binomials over the running sum. For 2, 3, 4 the
    // factors are 1 (2 over 2), 10 (5 over 3) and 126 (9 over 4), giving 1260. No factorial of the
    // total is needed.
    QUORVEL_TRY(double c, binomial(std::trunc(s), t));
    product *= c;
    if (!std::isfinite(product)) return Err{ErrorKind::Num};
  }
  return number_result(product);
}

QUORVEL_FUNCTION(fn_seriessum) {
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
    if (!a.is_number()) return Err{ErrorKind::Value};
    // Exponents run n, n + m, n + 2m and so on, with coefficients taken in row-major order.
    const double p = n + double(i) * m;
    double term = 0;
    // At x = 0 a term with a positive exponent adds nothing, while the first zero or negative
    // exponent ends the call, whatever its coefficient.
    if (x == 0) {
      if (p == 0) return Err{ErrorKind::Num};
      if (p < 0) return Err{ErrorKind::Div0};
    } else {
      if (x < 0 && p != std::trunc(p)) return Err{ErrorKind::Num};
      const double power = std::pow(x, p);
      // Checked before multiplying, so a zero coefficient cannot turn an infinite power into NaN.
      if (!std::isfinite(power)) return Err{ErrorKind::Num};
      term = power * a.as_number();
    }
    sum += term;
  }
  return number_result(sum);
}

QUORVEL_FUNCTION(fn_sin) {
  QUORVEL_READ_X;
  if (periodic_out_of_range(x)) return Err{ErrorKind::Num};
  return number_result(std::sin(x));
}

QUORVEL_FUNCTION(fn_cos) {
  QUORVEL_READ_X;
  if (periodic_out_of_range(x)) return Err{ErrorKind::Num};
  return number_result(std::cos(x));
}

QUORVEL_FUNCTION(fn_tan) {
  QUORVEL_READ_X;
  if (periodic_out_of_range(x)) return Err{ErrorKind::Num};
  return number_result(std::tan(x));
}

QUORVEL_FUNCTION(fn_sec) {
  QUORVEL_READ_X;
  if (periodic_out_of_range(x)) return Err{ErrorKind::Num};
  // No zero guard is needed: no double is an exact odd multiple of pi/2, so the cosine does not
  // reach 0.
  return number_result(1 / std::cos(x));
}

QUORVEL_FUNCTION(fn_csc) {
  QUORVEL_READ_X;
  if (periodic_out_of_range(x)) return Err{ErrorKind::Num};
  if (x == 0) return Err{ErrorKind::Div0};
  return number_result(1 / std::sin(x));
}

QUORVEL_FUNCTION(fn_cot) {
  QUORVEL_READ_X;
  if (periodic_out_of_range(x)) return Err{ErrorKind::Num};
  if (x == 0) return Err{ErrorKind::Div0};
  return number_result(1 / std::tan(x));
}

QUORVEL_FUNCTION(fn_asin) {
  QUORVEL_READ_X;
  if (std::fabs(x) > 1) return Err{ErrorKind::Num};
  return number_result(std::asin(x));
}

QUORVEL_FUNCTION(fn_acos) {
  QUORVEL_READ_X;
  if (std::fabs(x) > 1) return Err{ErrorKind::Num};
  return number_result(std::acos(x));
}

QUORVEL_FUNCTION(fn_atan) {
  QUORVEL_READ_X;
  return number_result(std::atan(x));
}

QUORVEL_FUNCTION(fn_atan2) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double y, number_arg(args, 1));
  if (x == 0 && y == 0) return Err{ErrorKind::Div0};
  // The arguments arrive as x then y, the reverse of std::atan2.
  return number_result(std::atan2(y, x));
}

QUORVEL_FUNCTION(fn_acot) {
  QUORVEL_READ_X;
  // Subtracting from pi/2 keeps the result between 0 and pi, so -1 gives 3 * pi / 4 rather than a
  // negative angle.
  return number_result(1.5707963267948966 - std::atan(x));
}

QUORVEL_FUNCTION(fn_sinh) {
  QUORVEL_READ_X;
  return number_result(std::sinh(x));
}

QUORVEL_FUNCTION(fn_cosh) {
  QUORVEL_READ_X;
  return number_result(std::cosh(x));
}

QUORVEL_FUNCTION(fn_csch) {
  QUORVEL_READ_X;
  if (periodic_out_of_range(x)) return Err{ErrorKind::Num};
  if (x == 0) return Err{ErrorKind::Div0};
  return number_result(1 / std::sinh(x));
}

QUORVEL_FUNCTION(fn_sech) {
  QUORVEL_READ_X;
  if (periodic_out_of_range(x)) return Err{ErrorKind::Num};
  return number_result(1 / std::cosh(x));
}

QUORVEL_FUNCTION(fn_coth) {
  QUORVEL_READ_X;
  if (periodic_out_of_range(x)) return Err{ErrorKind::Num};
  if (x == 0) return Err{ErrorKind::Div0};
  return number_result(1 / std::tanh(x));
}

QUORVEL_FUNCTION(fn_asinh) {
  QUORVEL_READ_X;
  if (x == 0) return number_result(0);
  const double a = std::fabs(x);
  const double inv = 1 / a;
  // Equals a + sqrt(a * a + 1) - 1 without squaring a, so large inputs do not overflow, and
  // without the subtraction that would lose digits for small ones. For a = 0.75: 0.75 + 0.75 / 3 =
  // 1, and log1p(1) is ln 2.
  const double t = a + a / (std::hypot(1.0, inv) + inv);
  const double r = std::log1p(t);
  return number_result(x < 0 ? -r : r);
}

QUORVEL_FUNCTION(fn_acosh) {
  QUORVEL_READ_X;
  if (x < 1) return Err{ErrorKind::Num};
  // Two separate roots replace sqrt(x * x - 1), whose square would overflow for large x.
  return number_result(std::log(std::sqrt(x + 1) * std::sqrt(x - 1) + x));
}

QUORVEL_FUNCTION(fn_atanh) {
  QUORVEL_READ_X;
  if (!(std::fabs(x) < 1)) return Err{ErrorKind::Num};
  // Same value as half the logarithm of (1 + x) / (1 - x), but log1p keeps precision when x is
  // near 0.
  return number_result(0.5 * std::log1p(2 * x / (1 - x)));
}

QUORVEL_FUNCTION(fn_acoth) {
  QUORVEL_READ_X;
  if (!(std::fabs(x) > 1)) return Err{ErrorKind::Num};
  // For |x| > 1 both parts of the quotient have the same sign, so the logarithm gets a positive
  // argument: x = -3 gives -2 / -4 = 0.5.
  return number_result(0.5 * std::log((1 + x) / (x - 1)));
}

QUORVEL_FUNCTION(fn_degrees) {
  QUORVEL_READ_X;
  return number_result(x * 180 / PI);
}

QUORVEL_FUNCTION(fn_radians) {
  QUORVEL_READ_X;
  return number_result(x * PI / 180);
}

QUORVEL_FUNCTION(fn_base) {
  QUORVEL_TRY(double number, number_arg(args, 0));
  QUORVEL_TRY(double radix, number_arg(args, 1));
  QUORVEL_TRY(double min_length, number_arg_or(args, 2, 0));
  const double n = std::trunc(number);
  const double r = std::trunc(radix);
  const double w = std::trunc(min_length);
  // Ranges are stated positively and negated so that NaN is refused before the integer casts.
  if (!(n >= 0 && n < TWO_POW_53) || !(r >= 2 && r <= 36) || !(w >= 0 && w <= 255)) {
    return Err{ErrorKind::Num};
  }
  auto value = static_cast<std::uint64_t>(n);
  const auto base = static_cast<std::uint64_t>(r);
  std::string digits;
  // Runs at least once, so zero yields the digit 0. Digits come out lowest first.
  do {
    const auto d = static_cast<int>(value % base);
    digits.push_back(static_cast<char>(d < 10 ? '0' + d : 'A' + (d - 10)));
    value /= base;
  } while (value != 0);
  const auto width = static_cast<std::size_t>(w);
  // Padding goes at the end because the string is still reversed: 10 in base 2 with width 6 goes
  // from 0101 to 010100 and is returned as 001010.
  if (digits.size() < width) digits.append(width - digits.size(), '0');
  return core::text_value_owned(std::string(digits.rbegin(), digits.rend()));
}

QUORVEL_FUNCTION(fn_decimal) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  QUORVEL_TRY(double radix, number_arg(args, 1));
  const double r = std::trunc(radix);
  if (!(r >= 2 && r <= 36)) return Err{ErrorKind::Num};
  // A text of 256 characters or more is refused.
  std::size_t characters = 0;
  // Counts decoded characters rather than bytes, and does so before trimming, so surrounding white
  // space counts toward the limit.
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
    // d stays -1 for a character that is no digit or letter, so signs, points and inner spaces are
    // refused, as are digits not below the radix.
    if (d < 0 || d >= r) return Err{ErrorKind::Num};
    // For FF in base 16 the value goes 15, then 15 * 16 + 15 = 255. Text that is empty after
    // trimming leaves 0.
    value = value * r + d;
  }
  // One check after the loop is enough: the value never shrinks while digits are added, and an
  // overflow to infinity still fails it.
  if (value >= TWO_POW_53) return Err{ErrorKind::Num};
  return number_result(value);
}

}  // namespace math

}  // namespace quorvel::functions
