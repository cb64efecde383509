// Correlation, the simple regression line and covariance over paired observations.

#include <cmath>
#include <utility>

#include "functions/stat_impls.hpp"
#include "functions/stat_routines.hpp"

namespace quorvel::functions {

namespace {

using core::Err;

// Means and centred sums of the pairs, computed in two passes.
struct Moments {
  double n = 0;
  double mx = 0;
  double my = 0;
  double sxx = 0;
  double syy = 0;
  double sxy = 0;
};

// With no pairs, list_mean divides by zero and both means are NaN, while the sums keep their start
// value. The callers refuse n == 0 before they use a mean.
Moments moments_of(const Pairs& p) {
  Moments m;
  m.n = static_cast<double>(p.x.size());
  m.mx = list_mean(p.x);
  m.my = list_mean(p.y);
  // A start of −0 leaves the first term added unchanged, the sign of a zero included, as list_sum
  // does.
  double sxx = -0.0;
  double syy = -0.0;
  double sxy = -0.0;
  for (std::size_t i = 0; i < p.x.size(); ++i) {
    const double dx = p.x[i] - m.mx;
    const double dy = p.y[i] - m.my;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  m.sxx = sxx;
  m.syy = syy;
  m.sxy = sxy;
  return m;
}

// The pairs of arguments i and j (at one position an error of i wins); with ys_first the first
// list holds the y values (the known_ys, known_xs order of the regression functions).
ArgResult<Moments> moments(Args args, std::size_t i, std::size_t j, bool ys_first) {
  auto pairs = paired_numbers(args, i, j);
  if (!pairs) return Err{pairs.error()};
  if (ys_first) std::swap(pairs->x, pairs->y);
  return moments_of(*pairs);
}

ArgResult<double> correlation(Args args, bool ys_first) {
  auto m = moments(args, 0, 1, ys_first);
  if (!m) return Err{m.error()};
  // A constant list has a zero sum of squares and would make the divisor 0. Pairs (1, 2), (2, 4),
  // (3, 6) give sxx 2, syy 8 and sxy 4, so r = 4 / √16 = 1.
  if (m->n < 2 || m->sxx == 0 || m->syy == 0) return Err{ErrorKind::Div0};
  return m->sxy / std::sqrt(m->sxx * m->syy);
}

FnResult correl(Args args) {
  auto r = correlation(args, false);
  if (!r) return Err{r.error()};
  return Value::number(*r);
}

FnResult rsq(Args args) {
  auto r = correlation(args, true);
  if (!r) return Err{r.error()};
  return Value::number(*r * *r);
}

FnResult line(Args args, bool intercept) {
  auto m = moments(args, 0, 1, true);
  if (!m) return Err{m.error()};
  if (m->n == 0 || m->sxx == 0) return Err{ErrorKind::Div0};
  const double b = m->sxy / m->sxx;
  // The fitted line passes through the point of the means, so the intercept follows from the slope
  // without another pass.
  return Value::number(intercept ? m->my - b * m->mx : b);
}

FnResult steyx(Args args) {
  auto m = moments(args, 0, 1, true);
  if (!m) return Err{m.error()};
  if (m->n <= 2 || m->sxx == 0) return Err{ErrorKind::Div0};
  // The residual sum of squares comes straight from the moments. Slope and intercept use up two
  // degrees of freedom, hence the refusal at n ≤ 2.
  double v = (m->syy - m->sxy * m->sxy / m->sxx) / (m->n - 2);
  // Rounding on a near-perfect fit can leave a tiny negative value, whose root would be NaN. The
  // negated test turns a NaN into 0 as well.
  if (!(v > 0)) v = 0;
  return Value::number(std::sqrt(v));
}

FnResult forecast(Args args) {
  // x is read before the pairs, so its error is returned ahead of one in the data.
  auto x = number_arg(args, 0);
  if (!x) return Err{x.error()};
  auto m = moments(args, 1, 2, true);
  if (!m) return Err{m.error()};
  if (m->n == 0 || m->sxx == 0) return Err{ErrorKind::Div0};
  const double b = m->sxy / m->sxx;
  return Value::number(*x * b + (m->my - m->mx * b));
}

FnResult covariance(Args args, bool sample) {
  auto m = moments(args, 0, 1, false);
  if (!m) return Err{m.error()};
  // The sample form divides by n − 1 and needs two pairs; the population form accepts one.
  if (sample ? m->n < 2 : m->n == 0) return Err{ErrorKind::Div0};
  return Value::number(m->sxy / (sample ? m->n - 1 : m->n));
}

}  // namespace

Value fn_correl(Args args, CallContext&) { return result_to_value(correl(args)); }
Value fn_rsq(Args args, CallContext&) { return result_to_value(rsq(args)); }
Value fn_slope(Args args, CallContext&) { return result_to_value(line(args, false)); }
Value fn_intercept(Args args, CallContext&) { return result_to_value(line(args, true)); }
Value fn_steyx(Args args, CallContext&) { return result_to_value(steyx(args)); }
Value fn_forecast(Args args, CallContext&) { return result_to_value(forecast(args)); }
Value fn_covariance_p(Args args, CallContext&) { return result_to_value(covariance(args, false)); }
Value fn_covariance_s(Args args, CallContext&) { return result_to_value(covariance(args, true)); }

}  // namespace quorvel::functions
