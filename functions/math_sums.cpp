// Sums and products over number lists and arrays; GCD and LCM.

#include <cmath>

#include "functions/math_helpers.hpp"

namespace quorvel::functions {

namespace {

// Adds and multiplies lists and arrays of numbers, and finds greatest common divisors and least
// common multiples. The list functions take their numbers from collect and fold them in a loop,
// whose start value is the answer for an empty list unless the function tests for that case.
// fn_sumproduct and paired_sum instead walk arrays at equal row-major positions and return the
// first error they meet. GCD and LCM go through integer_args, which admits whole numbers below
// TWO_POW_53, a range in which a double holds each integer exactly.
constexpr std::uint64_t TWO_POW_53 = std::uint64_t(1) << 53;

// Euclid's method: 12 and 18 go through (18, 12) and (12, 6) to (6, 0), giving 6. With a = 0 it
// returns b, so 0 can start a running divisor.
std::uint64_t gcd_u64(std::uint64_t a, std::uint64_t b) {
  while (b != 0) {
    const std::uint64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

}  // namespace

ArgResult<std::vector<std::uint64_t>> integer_args(std::span<const EvalArg> args) {
  QUORVEL_TRY(std::vector<double> numbers, collect(args));
  std::vector<std::uint64_t> out;
  out.reserve(numbers.size());
  for (double x : numbers) {
    // Truncation comes before the range test, so 4.9 counts as 4 and -0.5 as 0, while -1 is an
    // error.
    const double t = std::trunc(x);
    // NaN fails the comparisons and is refused here, before a cast that would be undefined for it.
    if (!(t >= 0 && t < double(TWO_POW_53))) return Err{ErrorKind::Num};
    out.push_back(static_cast<std::uint64_t>(t));
  }
  return out;
}

FnResult paired_sum(std::span<const EvalArg> args, double (*term)(double, double)) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  const core::SharedArray xs = value_as_array(args[0].value);
  const core::SharedArray ys = value_as_array(args[1].value);
  const std::uint64_t n = cell_count(*xs);
  // Compares cell counts, not shapes, so a row of six cells can be paired with a column of six.
  if (n != cell_count(*ys)) return Err{ErrorKind::NA};
  double sum = 0;
  bool any = false;
  for (std::uint64_t k = 0; k < n; ++k) {
    const Value& x = array_cell(*xs, k);
    const Value& y = array_cell(*ys, k);
    if (x.is_error()) return Err{x.as_error()};
    if (y.is_error()) return Err{y.as_error()};
    // A pair with a non-number on either side is left out whole, not counted as 0. If no pair
    // remains, any stays false and the result is Div0.
    if (x.is_number() && y.is_number()) {
      sum += term(x.as_number(), y.as_number());
      any = true;
    }
  }
  if (!any) return Err{ErrorKind::Div0};
  // The terms can overflow even when the inputs are finite, as the square of 1e200 does.
  if (!std::isfinite(sum)) return Err{ErrorKind::Num};
  return number_result(sum);
}

namespace math {

QUORVEL_FUNCTION(fn_sum) {
  QUORVEL_TRY(std::vector<double> numbers, collect(args));
  double sum = 0;
  for (double x : numbers) sum += x;
  return number_result(sum);
}

QUORVEL_FUNCTION(fn_percentof) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  // Each argument is collected by itself, so a failure in the subset is returned before one in the
  // full list.
  QUORVEL_TRY(std::vector<double> subset, collect(args.subspan(0, 1)));
  QUORVEL_TRY(std::vector<double> all, collect(args.subspan(1, 1)));
  double part = 0;
  for (double x : subset) part += x;
  double total = 0;
  for (double x : all) total += x;
  if (total == 0) return Err{ErrorKind::Div0};
  return number_result(part / total);
}

QUORVEL_FUNCTION(fn_sumsq) {
  QUORVEL_TRY(std::vector<double> numbers, collect(args));
  double sum = 0;
  for (double x : numbers) sum += x * x;
  return number_result(sum);
}

QUORVEL_FUNCTION(fn_product) {
  QUORVEL_TRY(std::vector<double> numbers, collect(args));
  // Without this test an empty list would return the starting value 1.
  if (numbers.empty()) return number_result(0);
  double product = 1;
  for (double x : numbers) product *= x;
  return number_result(product);
}

QUORVEL_FUNCTION(fn_sumproduct) {
  if (args.empty()) return Err{ErrorKind::Value};
  // Arrays are viewed in place; only single values are wrapped.
  std::vector<core::SharedArray> arrays;
  arrays.reserve(args.size());
  for (const EvalArg& arg : args) arrays.push_back(value_as_array(arg.value));
  const std::uint64_t rows = arrays[0]->rows;
  const std::uint64_t cols = arrays[0]->cols;
  for (const auto& a : arrays) {
    // Rows and columns must both agree: 2 by 3 against 3 by 2 is refused although the cell counts
    // match.
    if (a->rows != rows || a->cols != cols) return Err{ErrorKind::Value};
  }
  const std::uint64_t n = rows * cols;
  double sum = 0;
  // The raw pointers below have no fallback for missing cells, so both arrays must hold all n
  // elements. Both arguments must also be real arrays, because a single text value is an error
  // that this loop does not test for. Any change here has to keep the results equal to those of
  // the general loop.
  if (arrays.size() == 2 && arrays[0]->data.size() >= n && arrays[1]->data.size() >= n && args[0].value.is_array() &&
      args[1].value.is_array()) {
    // The common case of two arrays, without the per-argument loop.
    const Value* xs = arrays[0]->data.data();
    const Value* ys = arrays[1]->data.data();
    for (std::uint64_t k = 0; k < n; ++k) {
      const Value& x = xs[k];
      const Value& y = ys[k];
      if (x.is_number() && y.is_number()) {
        sum += x.as_number() * y.as_number();
        continue;
      }
      if (x.is_error()) return Err{x.as_error()};
      if (y.is_error()) return Err{y.as_error()};
      // Any other pair has a factor of 0 and adds nothing.
    }
    return number_result(sum);
  }
  // Multiplies across the arrays at one position and then adds: {2,3}, {4,5} and {1,"x"} give 2 *
  // 4 * 1 + 3 * 5 * 0 = 8.
  for (std::uint64_t k = 0; k < n; ++k) {
    double product = 1;
    for (std::size_t a = 0; a < arrays.size(); ++a) {
      const Value& v = array_cell(*arrays[a], k);
      if (v.is_number()) {
        product *= v.as_number();
      } else if (v.is_error()) {
        return Err{v.as_error()};
      } else if (v.is_text() && !args[a].value.is_array()) {
        // Text passed directly as an argument fails, while text inside an array counts as 0.
        return Err{ErrorKind::Value};
      } else {
        // The loop goes on after a zero factor, so that an error in a later array at this position
        // is still returned.
        product *= 0;
      }
    }
    sum += product;
  }
  return number_result(sum);
}

QUORVEL_FUNCTION(fn_sumx2my2) {
  return paired_sum(args, [](double x, double y) { return x * x - y * y; });
}

QUORVEL_FUNCTION(fn_sumx2py2) {
  return paired_sum(args, [](double x, double y) { return x * x + y * y; });
}

QUORVEL_FUNCTION(fn_sumxmy2) {
  return paired_sum(args, [](double x, double y) { return (x - y) * (x - y); });
}

QUORVEL_FUNCTION(fn_gcd) {
  QUORVEL_TRY(std::vector<std::uint64_t> integers, integer_args(args));
  // Starting at 0 makes the first integer the running divisor and lets zeros drop out; zeros alone
  // give 0.
  std::uint64_t d = 0;
  for (std::uint64_t e : integers) d = gcd_u64(d, e);
  return number_result(double(d));
}

QUORVEL_FUNCTION(fn_lcm) {
  QUORVEL_TRY(std::vector<std::uint64_t> integers, integer_args(args));
  std::uint64_t x = 1;
  for (std::uint64_t e : integers) {
    // Answers at once, which also keeps e from being 0 in the division below.
    if (e == 0) return number_result(0);
    const std::uint64_t g = gcd_u64(x, e);
    // Dividing out the common part before multiplying keeps the numbers small: 4 and 6 have g = 2
    // and q = 2, giving 12.
    const std::uint64_t q = x / g;
    // Tests the product by division, so e * q cannot wrap and the result stays exact as a double.
    if (q > (TWO_POW_53 - 1) / e) return Err{ErrorKind::Num};
    x = e * q;
    if (x >= TWO_POW_53) return Err{ErrorKind::Num};
  }
  return number_result(double(x));
}

}  // namespace math

}  // namespace quorvel::functions
