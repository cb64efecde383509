// Rounding: to digits, to multiples, to whole numbers, and the remainder functions.

#include <algorithm>
#include <cmath>

#include "functions/math_helpers.hpp"

namespace quorvel::functions {

namespace {

// Rounds numbers to decimal digits, to multiples and to whole numbers, and computes remainders and
// integer quotients. The digit and multiple functions scale the number to a count of steps, round
// that count and scale it back. r15 cuts the scaled value to 15 significant digits before ceil or
// floor, because binary division leaves noise that could cost a whole step: 0.3 / 0.1 is
// 2.9999999999999996, which floors to 2, but r15 makes it 3. Zero multiples and divisors are dealt
// with before the division.
double r15(double x) { return round_significant(x, 15); }

// The significance of the ceiling and floor families: 1 unless given (see argument_given).
ArgResult<double> significance_arg(std::span<const EvalArg> args) {
  if (!arg_given(args, 1)) return 1.0;
  return number_arg(args, 1);
}

// Up is toward positive infinity and Down toward negative infinity, not away from and toward zero.
enum class Direction { Up, Down };

// s must not be 0, and its sign is ignored: -4.3 in steps of 2 or -2 has the quotient -2.15, so Up
// returns -4 and Down returns -6.
double to_multiple(double n, double s, Direction dir) {
  const double step = std::fabs(s);
  const double q = r15(n / step);
  const double k = dir == Direction::Up ? std::ceil(q) : std::floor(q);
  return r15(k * step);
}

}  // namespace

std::int32_t clamp_digits(double digits) {
  // Casting a NaN to an integer would be undefined.
  if (std::isnan(digits)) return 0;
  // Powers of ten leave the range of a double well before 400, so a larger count would change
  // nothing, while an unbounded one might not fit the cast.
  return static_cast<std::int32_t>(std::clamp(std::trunc(digits), -400.0, 400.0));
}

// Works on the magnitude and puts the sign back at the end, so ceil means away from zero and floor
// toward it. For x = -2.341 and n = 2, p is 234.1: away gives 235 and then -2.35, toward zero
// gives 234 and then -2.34.
double round_by_mode(double x, std::int32_t n, bool away) {
  if (x == 0 || !std::isfinite(x)) return x;
  const double sign = x < 0 ? -1.0 : 1.0;
  const double c = r15(std::fabs(x));
  // Divides by a positive power of ten instead of multiplying by a fraction such as 0.01, which
  // binary cannot hold exactly. 1234 with n = -2 has q = 12.34 and gives 1300 or 1200.
  if (n < 0) {
    const double d = std::pow(10.0, -double(n));
    const double q = c / d;
    if (!(q < 1e17) || !std::isfinite(q)) return x;
    const double e = r15(q);
    double k = away ? std::ceil(e) : std::floor(e);
    // Rounding a non-zero number away from zero never gives 0, even when the quotient underflows
    // (the multiple may then be too large to represent, which the caller reports as #NUM!).
    if (away && k == 0) k = 1;
    if (k == 0) return sign * 0.0;
    return sign * d * k;
  }
  const double d = std::pow(10.0, double(n));
  const double p = c * d;
  // At this size a 15-digit value has no fraction left at the wanted digit, so x counts as already
  // rounded. A product that overflows to infinity also ends here.
  if (!(p < 1e17) || !std::isfinite(p)) return x;
  const double e = r15(p);
  const double k = away ? std::ceil(e) : std::floor(e);
  return sign * r15(k / d);
}

namespace math {

QUORVEL_FUNCTION(fn_round) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double digits, number_arg_or(args, 1, 0));
  return number_result(round_to_digits(x, clamp_digits(digits)));
}

QUORVEL_FUNCTION(fn_roundup) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double digits, number_arg_or(args, 1, 0));
  return number_result(round_by_mode(x, clamp_digits(digits), true));
}

// ROUNDDOWN and TRUNC.
QUORVEL_FUNCTION(fn_rounddown) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  // TRUNC may come without digits, which then count as 0: -2.7 becomes -2.
  QUORVEL_TRY(double digits, number_arg_or(args, 1, 0));
  return number_result(round_by_mode(x, clamp_digits(digits), false));
}

QUORVEL_FUNCTION(fn_mround) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double m, number_arg(args, 1));
  if (x == 0 || m == 0) return number_result(0);
  // Zeros are gone by now, so this compares real signs. Equal signs make the quotient positive:
  // -10 and -3 give 3.33, which rounds to 3 and returns -9.
  if ((x > 0) != (m > 0)) return Err{ErrorKind::Num};
  return number_result(r15(round_to_digits(x / m, 0) * m));
}

QUORVEL_FUNCTION(fn_ceiling) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double s, number_arg(args, 1));
  if (x == 0 || s == 0) return number_result(0);
  if (x > 0 && s < 0) return Err{ErrorKind::Num};
  // s keeps its sign here, which sets the direction for negative x: -2.5 with s = 2 has the
  // quotient -1.25 and gives -2, but with s = -2 the quotient is 1.25 and the result -4.
  return number_result(r15(std::ceil(r15(x / s)) * s));
}

QUORVEL_FUNCTION(fn_floor) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double s, number_arg(args, 1));
  // A zero significance is accepted for x = 0 alone, whereas fn_ceiling returns 0 for it whatever
  // x is.
  if (s == 0) {
    if (x == 0) return number_result(0);
    return Err{ErrorKind::Div0};
  }
  if (x == 0) return number_result(0);
  if (x > 0 && s < 0) return Err{ErrorKind::Num};
  // The mirror of fn_ceiling: -2.5 gives -4 with s = 2 and -2 with s = -2.
  return number_result(r15(std::floor(r15(x / s)) * s));
}

// CEILING.PRECISE and ISO.CEILING.
QUORVEL_FUNCTION(fn_ceiling_precise) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double s, significance_arg(args));
  if (x == 0 || s == 0) return number_result(0);
  return number_result(to_multiple(x, s, Direction::Up));
}

QUORVEL_FUNCTION(fn_floor_precise) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double s, significance_arg(args));
  if (x == 0 || s == 0) return number_result(0);
  return number_result(to_multiple(x, s, Direction::Down));
}

// -5.5 with significance 2 gives -4, and with mode 1 it gives -6. Positive numbers go up in either
// mode.
QUORVEL_FUNCTION(fn_ceiling_math) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double s, significance_arg(args));
  QUORVEL_TRY(double mode, number_arg_or(args, 2, 0));
  if (x == 0 || s == 0) return number_result(0);
  // A negative number with a non-zero mode (NaN counts as non-zero) rounds away from zero.
  const bool toward_zero_default = x >= 0 || mode == 0;
  return number_result(to_multiple(x, s, toward_zero_default ? Direction::Up : Direction::Down));
}

QUORVEL_FUNCTION(fn_floor_math) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double s, significance_arg(args));
  QUORVEL_TRY(double mode, number_arg_or(args, 2, 0));
  if (x == 0 || s == 0) return number_result(0);
  // The mode matters for negative x alone: -5.5 with significance 2 gives -6, or -4 with mode 1.
  const bool plain = x >= 0 || mode == 0;
  return number_result(to_multiple(x, s, plain ? Direction::Down : Direction::Up));
}

QUORVEL_FUNCTION(fn_int) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  // floor goes down for negative numbers as well, so -2.5 gives -3 where TRUNC gives -2.
  return number_result(std::floor(x));
}

QUORVEL_FUNCTION(fn_mod) {
  QUORVEL_TRY(double n, number_arg(args, 0));
  QUORVEL_TRY(double d, number_arg(args, 1));
  if (d == 0) return Err{ErrorKind::Div0};
  // Flooring the quotient gives the remainder the sign of d: -3 and 2 give -3 + 2 * 2 = 1.
  const double r = n - std::floor(n / d) * d;
  // Rounding in the quotient can leave r on the other side of zero from d; adding d once more
  // brings it back.
  if (r != 0 && ((r < 0) != (d < 0))) return number_result(r + d);
  // A remainder as large as the divisor shows that the quotient lost precision, and is reported as
  // 0.
  if (std::fabs(r) >= std::fabs(d)) return number_result(0);
  return number_result(r15(r));
}

QUORVEL_FUNCTION(fn_quotient) {
  QUORVEL_TRY(double n, number_arg(args, 0));
  QUORVEL_TRY(double d, number_arg(args, 1));
  if (d == 0) return Err{ErrorKind::Div0};
  // Cuts toward zero, so -7 and 2 give -3, not the -4 that flooring would give.
  return number_result(std::trunc(r15(n / d)));
}

namespace {

FnResult even_or_odd(std::span<const EvalArg> args, bool even) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  // Using the magnitude makes both functions round away from zero: -1.5 gives b = 2, so EVEN
  // returns -2 and ODD returns -3. For 0, EVEN returns 0 and ODD returns 1.
  double b = std::ceil(r15(std::fabs(x)));
  const bool is_odd = std::fmod(b, 2.0) != 0;
  if (even ? is_odd : !is_odd) b += 1;
  return number_result(x < 0 ? -b : b);
}

}  // namespace

QUORVEL_FUNCTION(fn_even) { return even_or_odd(args, true); }

QUORVEL_FUNCTION(fn_odd) { return even_or_odd(args, false); }

}  // namespace math

}  // namespace quorvel::functions
