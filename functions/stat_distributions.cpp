// Continuous distributions: normal, lognormal, exponential, Weibull, gamma, Student t,
// chi-square, F and beta, with their inverses and the related transforms.

#include <array>
#include <cmath>

#include "functions/special.hpp"
#include "functions/stat_impls.hpp"
#include "functions/stat_routines.hpp"

namespace quorvel::functions {

namespace {

using core::Err;

// Final argument to bracket_and_bisect for inverses whose answer has no upper bound; beta_inv
// passes 1 instead, because its unknown stays between 0 and 1.
constexpr double LIMIT = 1e60;

// Used when an argument lies outside a distribution's domain. Errors from reading arguments are
// returned as they are, so moving a domain check before or after a read changes which error is
// reported.
Err<ErrorKind> num_error() { return Err{ErrorKind::Num}; }

// ---- normal family ----

FnResult norm_dist(Args args) {
  auto a = read_numbers<3>(args);
  if (!a) return Err{a.error()};
  auto cumulative = bool_arg(args, 3);
  if (!cumulative) return Err{cumulative.error()};
  const auto [x, mean, sd] = *a;
  if (sd <= 0) return num_error();
  // Standardizing lets one pair of standard normal routines serve every mean and deviation. The
  // density must also be divided by sd, because stretching the curve sideways lowers it by the
  // same factor.
  const double z = (x - mean) / sd;
  return Value::number(*cumulative ? normal_cdf(z) : normal_density(z) / sd);
}

FnResult norm_inv(Args args) {
  auto a = read_numbers<3>(args);
  if (!a) return Err{a.error()};
  const auto [p, mean, sd] = *a;
  // The ends 0 and 1 are refused because their quantiles are infinite.
  if (p <= 0 || p >= 1 || sd <= 0) return num_error();
  return Value::number(mean + sd * inverse_normal_cdf(p));
}

FnResult norm_s_dist(Args args) {
  auto z = number_arg(args, 0);
  if (!z) return Err{z.error()};
  // The flag is optional here and defaults to the cumulative form, whereas norm_dist reads its
  // flag unconditionally.
  auto cumulative = args.size() >= 2 ? bool_arg(args, 1) : ArgResult<bool>(true);
  if (!cumulative) return Err{cumulative.error()};
  return Value::number(*cumulative ? normal_cdf(*z) : normal_density(*z));
}

FnResult norm_s_inv(Args args) {
  auto p = number_arg(args, 0);
  if (!p) return Err{p.error()};
  if (*p <= 0 || *p >= 1) return num_error();
  return Value::number(inverse_normal_cdf(*p));
}

FnResult lognorm_dist(Args args) {
  auto a = read_numbers<3>(args);
  if (!a) return Err{a.error()};
  auto cumulative = args.size() >= 4 ? bool_arg(args, 3) : ArgResult<bool>(true);
  if (!cumulative) return Err{cumulative.error()};
  const auto [x, mean, sd] = *a;
  if (x <= 0 || sd <= 0) return num_error();
  const double z = (std::log(x) - mean) / sd;
  // A lognormal x has a normally distributed logarithm, so the cumulative value carries over
  // directly. The density picks up an extra 1/x, the derivative of log(x).
  return Value::number(*cumulative ? normal_cdf(z) : normal_density(z) / (x * sd));
}

FnResult lognorm_inv(Args args) {
  auto a = read_numbers<3>(args);
  if (!a) return Err{a.error()};
  const auto [p, mean, sd] = *a;
  if (p <= 0 || p >= 1 || sd <= 0) return num_error();
  // The normal quantile is found on the log scale and then exponentiated, so the result is
  // positive for every accepted p, barring underflow.
  return Value::number(std::exp(mean + sd * inverse_normal_cdf(p)));
}

FnResult phi(Args args) {
  auto x = number_arg(args, 0);
  if (!x) return Err{x.error()};
  return Value::number(normal_density(*x));
}

// Probability that a standard normal value falls between 0 and z, negative when z is negative. It
// equals erf(z / sqrt(2)) / 2, so no 0.5 is subtracted from a cumulative value, which would cost
// digits near zero.
FnResult gauss(Args args) {
  auto z = number_arg(args, 0);
  if (!z) return Err{z.error()};
  const double a = *z / 1.4142135623730951;
  if (std::isnan(a)) return num_error();
  if (a == 0) return Value::number(0);
  double erf;
  // Small arguments go to the series. Larger ones use erf(a) = P(0.5, a*a), where squaring loses
  // the sign and it has to be put back. For z = 1, a*a = 0.5 gives 0.6827 and a result of 0.3413.
  if (std::fabs(a) < 0.5) {
    erf = erf_series(a);
  } else {
    erf = gamma_p(0.5, a * a);
    if (a < 0) erf = -erf;
  }
  return Value::number(erf * 0.5);
}

FnResult confidence_norm(Args args) {
  auto a = read_numbers<3>(args);
  if (!a) return Err{a.error()};
  const auto [alpha, sd, size] = *a;
  const double n = std::trunc(size);
  if (alpha <= 0 || alpha >= 1 || sd <= 0 || n < 1) return num_error();
  // Half-width of the interval around a mean: alpha is split over two tails, so the quantile is
  // taken at 1 - alpha/2. With alpha = 0.05, sd = 2.5 and n = 50 that is 1.96 * 2.5 / 7.071, about
  // 0.693.
  return Value::number(sd * inverse_normal_cdf(1 - alpha / 2) / std::sqrt(n));
}

// ---- exponential, Weibull, Fisher ----

FnResult expon_dist(Args args) {
  auto a = read_numbers<2>(args);
  if (!a) return Err{a.error()};
  auto cumulative = bool_arg(args, 2);
  if (!cumulative) return Err{cumulative.error()};
  const auto [x, lambda] = *a;
  if (x < 0 || lambda <= 0) return num_error();
  const double d = -lambda * x;
  // expm1 keeps the digits that 1 - exp(d) would lose for tiny d: at d = -1e-20 the subtraction
  // gives 0, while this gives 1e-20.
  return Value::number(*cumulative ? -std::expm1(d) : lambda * std::exp(d));
}

FnResult weibull_dist(Args args) {
  auto a = read_numbers<3>(args);
  if (!a) return Err{a.error()};
  auto cumulative = bool_arg(args, 3);
  if (!cumulative) return Err{cumulative.error()};
  const auto [x, alpha, beta] = *a;
  if (x < 0 || alpha <= 0 || beta <= 0) return num_error();
  // Both forms share this exponent. The cumulative value is 1 - exp(-u), written with expm1 for
  // the same precision near zero as in expon_dist.
  const double u = std::pow(x / beta, alpha);
  if (*cumulative) return Value::number(-std::expm1(-u));
  return Value::number((alpha / std::pow(beta, alpha)) * std::pow(x, alpha - 1) * std::exp(-u));
}

FnResult fisher(Args args) {
  auto x = number_arg(args, 0);
  if (!x) return Err{x.error()};
  // At -1 or 1 the transform is infinite, and beyond them the logarithm's argument is negative.
  if (std::fabs(*x) >= 1) return num_error();
  return Value::number(0.5 * std::log((1 + *x) / (1 - *x)));
}

FnResult fisherinv(Args args) {
  auto y = number_arg(args, 0);
  if (!y) return Err{y.error()};
  // tanh undoes the logarithm in fisher: 0.5 maps to 0.5493 there and back to 0.5 here. It is
  // defined for every real y, so no range check is needed.
  return Value::number(std::tanh(*y));
}

// ---- gamma ----

FnResult gamma(Args args) {
  auto x = number_arg(args, 0);
  if (!x) return Err{x.error()};
  return Value::number(gamma_fn(*x));
}

FnResult gammaln(Args args) {
  auto x = number_arg(args, 0);
  if (!x) return Err{x.error()};
  // Refused below and at zero, so ln_gamma is called with positive arguments.
  if (*x <= 0) return num_error();
  return Value::number(ln_gamma(*x));
}

FnResult gamma_dist(Args args) {
  auto a = read_numbers<3>(args);
  if (!a) return Err{a.error()};
  auto cumulative = bool_arg(args, 3);
  if (!cumulative) return Err{cumulative.error()};
  const auto [x, alpha, beta] = *a;
  if (x < 0 || alpha <= 0 || beta <= 0) return num_error();
  // beta is a scale, not a rate, so x is divided by it before the regularized gamma function is
  // applied.
  if (*cumulative) return Value::number(gamma_p(alpha, x / beta));
  // log(0) cannot be used below, so the limit at zero is given directly: infinite and therefore
  // refused for alpha < 1, 1/beta for alpha = 1, and 0 for larger alpha.
  if (x == 0) {
    if (alpha < 1) return num_error();
    return Value::number(alpha == 1 ? 1 / beta : 0);
  }
  // The powers, the exponential and the gamma function are combined as logarithms, so large shapes
  // do not overflow before the factors cancel.
  return Value::number(
      std::exp((alpha - 1) * std::log(x) - x / beta - alpha * std::log(beta) - ln_gamma(alpha)));
}

FnResult gamma_inv(Args args) {
  auto a = read_numbers<3>(args);
  if (!a) return Err{a.error()};
  const auto [p, alpha, beta] = *a;
  // p = 1 would need an infinite x, so it is refused, while p = 0 has the exact answer 0 and skips
  // the search.
  if (p < 0 || p >= 1 || alpha <= 0 || beta <= 0) return num_error();
  if (p == 0) return Value::number(0);
  // The search starts from the mean, alpha * beta, which is on the scale of the answer. The floor
  // keeps the starting bracket from being vanishingly narrow, or empty if the product underflows
  // to 0.
  double hi = alpha * beta;
  if (!(hi > 0.001)) hi = 0.001;
  // The init-captures copy the values under the same names because C++17 does not let a lambda
  // capture structured bindings directly.
  auto target = [alpha = alpha, beta = beta](double x) { return gamma_p(alpha, x / beta); };
  return Value::number(bracket_and_bisect(target, p, 0, hi, LIMIT));
}

// ---- Student t ----

// I_t: twice the probability beyond |t| in one tail.
double t_tail(double t, double df) { return incomplete_beta(df / (df + t * t), df / 2, 0.5); }

// t_tail depends on x squared and so ignores its sign; the branch restores it. With df = 1, t_tail
// is 0.5 at both 1 and -1, giving 0.75 and 0.25.
double t_cdf(double x, double df) {
  const double i = t_tail(x, df);
  return x >= 0 ? 1 - i / 2 : i / 2;
}

// The t ≥ 0 whose one-tail probability is q.
double t_quantile(double q, double df) {
  // Halved because t_tail covers both sides. This target falls as x grows, while the one in
  // gamma_inv rises, so bracket_and_bisect has to cope with either direction.
  auto target = [df](double x) { return t_tail(x, df) / 2; };
  return bracket_and_bisect(target, q, 0, 1, LIMIT);
}

// x and the truncated degrees of freedom, df < 1 refused before anything else is read.
ArgResult<std::array<double, 2>> x_and_df(Args args) {
  auto a = read_numbers<2>(args);
  if (!a) return Err{a.error()};
  (*a)[1] = std::trunc((*a)[1]);
  // Tested after truncation, so 2.9 counts as 2 degrees of freedom and 0.9 becomes 0 and is
  // refused.
  if ((*a)[1] < 1) return Err{ErrorKind::Num};
  return a;
}

FnResult t_dist(Args args) {
  auto a = x_and_df(args);
  if (!a) return Err{a.error()};
  auto cumulative = bool_arg(args, 2);
  if (!cumulative) return Err{cumulative.error()};
  const auto [x, df] = *a;
  if (*cumulative) return Value::number(t_cdf(x, df));
  // Log form of the density: the two gamma functions grow too fast to be divided directly at large
  // df, but their logarithms subtract without overflow.
  return Value::number(std::exp(ln_gamma((df + 1) / 2) - ln_gamma(df / 2) - 0.5 * std::log(3.141592653589793 * df) -
                                ((df + 1) / 2) * std::log(1 + x * x / df)));
}

FnResult t_dist_2t(Args args) {
  auto a = x_and_df(args);
  if (!a) return Err{a.error()};
  const auto [x, df] = *a;
  // A two-tailed probability is defined here for the distance |t|, so a negative x is refused
  // instead of being folded.
  if (x < 0) return num_error();
  return Value::number(t_tail(x, df));
}

FnResult t_dist_rt(Args args) {
  auto a = x_and_df(args);
  if (!a) return Err{a.error()};
  const auto [x, df] = *a;
  // Unlike t_dist_2t this accepts negative x, where the right tail holds more than half the
  // probability.
  return Value::number(1 - t_cdf(x, df));
}

FnResult tdist(Args args) {
  auto a = x_and_df(args);
  if (!a) return Err{a.error()};
  auto tails_arg = number_arg(args, 2);
  if (!tails_arg) return Err{tails_arg.error()};
  const auto [x, df] = *a;
  const double tails = std::trunc(*tails_arg);
  if (x < 0 || (tails != 1 && tails != 2)) return num_error();
  // t_tail already counts both sides, so two tails return it whole and one tail returns half, the
  // same scaling as in t_test.
  return Value::number(tails * t_tail(x, df) / 2);
}

FnResult t_inv(Args args) {
  auto a = x_and_df(args);
  if (!a) return Err{a.error()};
  // The helper's first slot carries a probability here, not an x; x_and_df checks the degrees of
  // freedom alone, so the range of p is tested next.
  const auto [p, df] = *a;
  if (p <= 0 || p >= 1) return num_error();
  // t_quantile returns non-negative values, so symmetry covers the lower half: with df = 1, p =
  // 0.25 gives -1 and p = 0.75 gives 1. The midpoint is answered exactly, without a search.
  if (p < 0.5) return Value::number(-t_quantile(p, df));
  if (p == 0.5) return Value::number(0);
  return Value::number(t_quantile(1 - p, df));
}

FnResult t_inv_2t(Args args) {
  auto a = x_and_df(args);
  if (!a) return Err{a.error()};
  const auto [p, df] = *a;
  if (p <= 0 || p > 1) return num_error();
  if (p == 1) return Value::number(0);
  // p is the probability of both tails, so each gets half. With df = 1, p = 0.5 searches for a
  // one-tail 0.25 and gives 1. At p = 1 the tails cover everything and the answer is 0.
  return Value::number(t_quantile(p / 2, df));
}

FnResult confidence_t(Args args) {
  auto a = read_numbers<3>(args);
  if (!a) return Err{a.error()};
  const auto [alpha, sd, size] = *a;
  const double n = std::trunc(size);
  if (alpha <= 0 || alpha >= 1 || sd <= 0 || n < 1) return num_error();
  if (n == 1) return Err{ErrorKind::Div0};
  // As in confidence_norm, but with n - 1 degrees of freedom, which is why n = 1 is turned away
  // above. t_quantile takes the one-tail probability, so alpha/2 goes in directly and not 1 -
  // alpha/2.
  return Value::number(sd * t_quantile(alpha / 2, n - 1) / std::sqrt(n));
}

// ---- chi-square ----

FnResult chisq_dist(Args args) {
  auto a = x_and_df(args);
  if (!a) return Err{a.error()};
  auto cumulative = bool_arg(args, 2);
  if (!cumulative) return Err{cumulative.error()};
  const auto [x, df] = *a;
  if (x < 0 || df > 1e10) return num_error();
  // Chi-square is a gamma distribution with shape df/2 and scale 2, so both arguments are halved.
  if (*cumulative) return Value::number(gamma_p(df / 2, x / 2));
  // Limit of the density at zero, where the logarithm fails: infinite and refused for df = 1, 0.5
  // for df = 2, and 0 above that.
  if (x == 0) {
    if (df < 2) return num_error();
    return Value::number(df == 2 ? 0.5 : 0);
  }
  // The constant is ln 2, so the term (df/2) * ln 2 is the logarithm of the scale factor 2^(df/2).
  return Value::number(
      std::exp((df / 2 - 1) * std::log(x) - x / 2 - (df / 2) * 0.6931471805599453 - ln_gamma(df / 2)));
}

FnResult chisq_dist_rt(Args args) {
  auto a = x_and_df(args);
  if (!a) return Err{a.error()};
  const auto [x, df] = *a;
  if (x < 0 || df > 1e10) return num_error();
  // Asks for the upper tail directly. Computing 1 minus the lower tail would round tails smaller
  // than about 1e-16 to 0.
  return Value::number(gamma_q(df / 2, x / 2));
}

// Inverts either tail. The open end of the accepted range differs: the answer is infinite at p = 1
// for the lower tail and at p = 0 for the right tail. At the opposite end it is exactly 0.
FnResult chisq_inv(Args args, bool right_tail) {
  auto a = x_and_df(args);
  if (!a) return Err{a.error()};
  const auto [p, df] = *a;
  if (right_tail ? (p <= 0 || p > 1) : (p < 0 || p >= 1)) return num_error();
  if (df > 1e10) return num_error();
  if (p == (right_tail ? 1 : 0)) return Value::number(0);
  // The mean of a chi-square distribution equals df, so the search starts with an upper end on the
  // right scale.
  const double hi = df < 1 ? 1 : df;
  if (right_tail) {
    auto target = [df = df](double x) { return gamma_q(df / 2, x / 2); };
    return Value::number(bracket_and_bisect(target, p, 0, hi, LIMIT));
  }
  auto target = [df = df](double x) { return gamma_p(df / 2, x / 2); };
  return Value::number(bracket_and_bisect(target, p, 0, hi, LIMIT));
}

// ---- F ----

// x and the truncated degrees of freedom; either outside 1 … 1e10 (exclusive) refused first.
ArgResult<std::array<double, 3>> x_and_dfs(Args args) {
  auto a = read_numbers<3>(args);
  if (!a) return Err{a.error()};
  (*a)[1] = std::trunc((*a)[1]);
  (*a)[2] = std::trunc((*a)[2]);
  // Starts at 1 because slot 0 holds x, or the probability for f_inv, whose range each caller
  // checks itself.
  for (std::size_t i = 1; i < 3; ++i) {
    if ((*a)[i] < 1 || (*a)[i] >= 1e10) return Err{ErrorKind::Num};
  }
  return a;
}

// Left-tail probability through the incomplete beta function. With x = 3 and d1 = d2 = 2 the
// argument is 6/8, giving 0.75.
double f_lower(double x, double d1, double d2) {
  if (x <= 0) return 0;
  return incomplete_beta(x * d1 / (x * d1 + d2), d1 / 2, d2 / 2);
}

// Mirror image of f_lower: the argument becomes its complement and the two shapes change places,
// so small tails are not lost in a subtraction from 1. With x = 3 and d1 = d2 = 2 it is 2/8,
// giving 0.25, which complements f_lower's 0.75.
double f_upper(double x, double d1, double d2) {
  if (x <= 0) return 1;
  return incomplete_beta(d2 / (x * d1 + d2), d2 / 2, d1 / 2);
}

FnResult f_dist(Args args) {
  auto a = x_and_dfs(args);
  if (!a) return Err{a.error()};
  auto cumulative = bool_arg(args, 3);
  if (!cumulative) return Err{cumulative.error()};
  const auto [x, d1, d2] = *a;
  if (x < 0) return num_error();
  if (*cumulative) return Value::number(f_lower(x, d1, d2));
  // Limit of the density at zero, decided by d1: infinite and refused for d1 = 1, exactly 1 for d1
  // = 2, and 0 for larger values.
  if (x == 0) {
    if (d1 < 2) return num_error();
    return Value::number(d1 == 2 ? 1 : 0);
  }
  // Summed as logarithms, with ln_beta as the normalizing term, so high powers do not overflow on
  // the way to an ordinary result.
  return Value::number(std::exp((d1 / 2 - 1) * std::log(x) + (d1 / 2) * std::log(d1 / d2) -
                                ((d1 + d2) / 2) * std::log(1 + x * d1 / d2) - ln_beta(d1 / 2, d2 / 2)));
}

FnResult f_dist_rt(Args args) {
  auto a = x_and_dfs(args);
  if (!a) return Err{a.error()};
  const auto [x, d1, d2] = *a;
  if (x < 0) return num_error();
  return Value::number(f_upper(x, d1, d2));
}

// Follows the scheme of chisq_inv: p at the end that corresponds to x = 0 is answered at once, and
// the end that would be infinite is refused. Each tail is searched with its own function, so a
// small right-tail p is never turned into 1 - p.
FnResult f_inv(Args args, bool right_tail) {
  auto a = x_and_dfs(args);
  if (!a) return Err{a.error()};
  const auto [p, d1, d2] = *a;
  if (right_tail ? (p <= 0 || p > 1) : (p < 0 || p >= 1)) return num_error();
  if (p == (right_tail ? 1 : 0)) return Value::number(0);
  if (right_tail) {
    auto target = [d1 = d1, d2 = d2](double x) { return f_upper(x, d1, d2); };
    return Value::number(bracket_and_bisect(target, p, 0, 1, LIMIT));
  }
  auto target = [d1 = d1, d2 = d2](double x) { return f_lower(x, d1, d2); };
  return Value::number(bracket_and_bisect(target, p, 0, 1, LIMIT));
}

// ---- beta ----

// The optional bounds A and B at positions i and i + 1 (defaults 0 and 1).
ArgResult<std::array<double, 2>> beta_bounds(Args args, std::size_t i) {
  std::array<double, 2> bounds{0, 1};
  for (std::size_t j = 0; j < 2; ++j) {
    // A bound that is not given keeps its default, independently of the other one.
    if (!arg_given(args, i + j)) continue;
    auto v = number_arg(args, i + j);
    if (!v) return Err{v.error()};
    bounds[j] = *v;
  }
  return bounds;
}

// Density at an end of the interval, where the general formula would take log(0). The shape
// belonging to that end decides: below 1 the density is infinite, at 1 it is finite, above 1 it is
// 0. The flag is needed because 0 is also a valid density. For alpha = 1, beta = 3 and width 2,
// the lower end gives 3 / 2 = 1.5.
double beta_end_density(double shape, double alpha, double beta, double width, bool& refused) {
  if (shape < 1) {
    refused = true;
    return 0;
  }
  if (shape == 1) return std::exp(-ln_beta(alpha, beta)) / width;
  return 0;
}

FnResult beta_dist(Args args) {
  auto a = read_numbers<3>(args);
  if (!a) return Err{a.error()};
  auto cumulative = bool_arg(args, 3);
  if (!cumulative) return Err{cumulative.error()};
  auto bounds = beta_bounds(args, 4);
  if (!bounds) return Err{bounds.error()};
  const auto [x, alpha, beta] = *a;
  const auto [lo, hi] = *bounds;
  if (lo >= hi || x < lo || x > hi || alpha <= 0 || beta <= 0) return num_error();
  const double width = hi - lo;
  // Maps x from the given bounds onto 0 to 1, so x = 3 between 2 and 6 becomes 0.25. The
  // cumulative value needs nothing more, but the density must be divided by the width to keep its
  // total area at 1.
  const double z = (x - lo) / width;
  if (*cumulative) return Value::number(incomplete_beta(z, alpha, beta));
  if (z > 0 && z < 1) {
    return Value::number(
        std::exp((alpha - 1) * std::log(z) + (beta - 1) * std::log(1 - z) - ln_beta(alpha, beta)) / width);
  }
  bool refused = false;
  // alpha governs the lower end and beta the upper one; z is at one of the two ends here.
  const double d = beta_end_density(z <= 0 ? alpha : beta, alpha, beta, width, refused);
  if (refused) return num_error();
  return Value::number(d);
}

FnResult betadist(Args args) {
  auto a = read_numbers<3>(args);
  if (!a) return Err{a.error()};
  // This form has no cumulative flag, so the bounds start at position 3 instead of 4, and the
  // result is the cumulative probability.
  auto bounds = beta_bounds(args, 3);
  if (!bounds) return Err{bounds.error()};
  const auto [x, alpha, beta] = *a;
  const auto [lo, hi] = *bounds;
  if (hi <= lo || x < lo || x > hi || alpha <= 0 || beta <= 0) return num_error();
  return Value::number(incomplete_beta((x - lo) / (hi - lo), alpha, beta));
}

FnResult beta_inv(Args args) {
  auto a = read_numbers<3>(args);
  if (!a) return Err{a.error()};
  auto bounds = beta_bounds(args, 3);
  if (!bounds) return Err{bounds.error()};
  const auto [p, alpha, beta] = *a;
  const auto [lo, hi] = *bounds;
  if (lo >= hi || alpha <= 0 || beta <= 0 || p < 0 || p > 1) return num_error();
  double x;
  // Both ends are known exactly and skip the search; unlike the unbounded distributions, p = 1 has
  // a finite answer here.
  if (p == 0) {
    x = 0;
  } else if (p == 1) {
    x = 1;
  } else {
    auto target = [alpha = alpha, beta = beta](double v) { return incomplete_beta(v, alpha, beta); };
    x = bracket_and_bisect(target, p, 0, 1, 1);
  }
  // Undoes the scaling in beta_dist: a solution of 0.25 between bounds 2 and 6 becomes 3.
  return Value::number(lo + (hi - lo) * x);
}

}  // namespace

// The functions above stay local to this translation unit, and these wrappers give them the common
// signature. No context is used, so equal arguments give equal results.
Value fn_norm_dist(Args args, CallContext&) { return result_to_value(norm_dist(args)); }
Value fn_norm_inv(Args args, CallContext&) { return result_to_value(norm_inv(args)); }
Value fn_norm_s_dist(Args args, CallContext&) { return result_to_value(norm_s_dist(args)); }
Value fn_norm_s_inv(Args args, CallContext&) { return result_to_value(norm_s_inv(args)); }
Value fn_lognorm_dist(Args args, CallContext&) { return result_to_value(lognorm_dist(args)); }
Value fn_lognorm_inv(Args args, CallContext&) { return result_to_value(lognorm_inv(args)); }
Value fn_phi(Args args, CallContext&) { return result_to_value(phi(args)); }
Value fn_gauss(Args args, CallContext&) { return result_to_value(gauss(args)); }
Value fn_confidence_norm(Args args, CallContext&) { return result_to_value(confidence_norm(args)); }
Value fn_confidence_t(Args args, CallContext&) { return result_to_value(confidence_t(args)); }
Value fn_expon_dist(Args args, CallContext&) { return result_to_value(expon_dist(args)); }
Value fn_weibull_dist(Args args, CallContext&) { return result_to_value(weibull_dist(args)); }
Value fn_fisher(Args args, CallContext&) { return result_to_value(fisher(args)); }
Value fn_fisherinv(Args args, CallContext&) { return result_to_value(fisherinv(args)); }
Value fn_gamma(Args args, CallContext&) { return result_to_value(gamma(args)); }
Value fn_gamma_dist(Args args, CallContext&) { return result_to_value(gamma_dist(args)); }
Value fn_gamma_inv(Args args, CallContext&) { return result_to_value(gamma_inv(args)); }
Value fn_gammaln(Args args, CallContext&) { return result_to_value(gammaln(args)); }
Value fn_t_dist(Args args, CallContext&) { return result_to_value(t_dist(args)); }
Value fn_t_dist_2t(Args args, CallContext&) { return result_to_value(t_dist_2t(args)); }
Value fn_t_dist_rt(Args args, CallContext&) { return result_to_value(t_dist_rt(args)); }
Value fn_tdist(Args args, CallContext&) { return result_to_value(tdist(args)); }
Value fn_t_inv(Args args, CallContext&) { return result_to_value(t_inv(args)); }
Value fn_t_inv_2t(Args args, CallContext&) { return result_to_value(t_inv_2t(args)); }
Value fn_chisq_dist(Args args, CallContext&) { return result_to_value(chisq_dist(args)); }
Value fn_chisq_dist_rt(Args args, CallContext&) { return result_to_value(chisq_dist_rt(args)); }
// The flag picks the tail that p refers to: false for the lower one, true for the right one. The F
// pair below does the same.
Value fn_chisq_inv(Args args, CallContext&) { return result_to_value(chisq_inv(args, false)); }
Value fn_chisq_inv_rt(Args args, CallContext&) { return result_to_value(chisq_inv(args, true)); }
Value fn_f_dist(Args args, CallContext&) { return result_to_value(f_dist(args)); }
Value fn_f_dist_rt(Args args, CallContext&) { return result_to_value(f_dist_rt(args)); }
Value fn_f_inv(Args args, CallContext&) { return result_to_value(f_inv(args, false)); }
Value fn_f_inv_rt(Args args, CallContext&) { return result_to_value(f_inv(args, true)); }
Value fn_beta_dist(Args args, CallContext&) { return result_to_value(beta_dist(args)); }
Value fn_betadist(Args args, CallContext&) { return result_to_value(betadist(args)); }
Value fn_beta_inv(Args args, CallContext&) { return result_to_value(beta_inv(args)); }

}  // namespace quorvel::functions
