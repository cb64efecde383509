// Discrete distributions (binomial, Poisson, hypergeometric, negative binomial), PROB and the
// hypothesis tests (t, chi-square, F, z).

#include <algorithm>
#include <array>
#include <cmath>

#include "functions/special.hpp"
#include "functions/stat_impls.hpp"
#include "functions/stat_routines.hpp"

namespace quorvel::functions {

namespace {

using core::Err;

// Shared refusal for arguments outside a function's domain. Errors met while reading arguments are
// passed on unchanged instead, so the order of the checks in each function decides which error a
// caller sees when several apply.
Err<ErrorKind> num_error() { return Err{ErrorKind::Num}; }

// ---- binomial ----

double binom_term(double k, double n, double p) {
  // Works in logarithms because the factorials overflow a double long before the probability does:
  // 171! is already out of range. Needs 0 < p < 1 and 0 <= k <= n, since log(0) times a zero count
  // would give NaN; binom_pmf filters those cases first.
  return std::exp(ln_gamma(n + 1) - ln_gamma(k + 1) - ln_gamma(n - k + 1) + k * std::log(p) +
                  (n - k) * std::log(1 - p));
}

double binom_pmf(double k, double n, double p) {
  if (k < 0 || k > n) return 0;
  // With p at 0 or 1 the outcome is certain, so all the mass sits on one count and the logarithms
  // are avoided.
  if (p == 0) return k == 0 ? 1 : 0;
  if (p == 1) return k == n ? 1 : 0;
  return binom_term(k, n, p);
}

// The probability of at most k successes.
double binom_cdf(double k, double n, double p) {
  if (k < 0) return 0;
  if (k >= n) return 1;
  // Above 10000 trials the term-by-term sum gives way to one incomplete beta call, using the
  // identity P(X <= k) = I(1-p; n-k, k+1). The certain cases are settled first: k lies in 0 <= k <
  // n here, so p = 0 gives 1 and p = 1 gives 0.
  if (n > 10000) {
    if (p == 0) return 1;
    if (p == 1) return 0;
    return incomplete_beta(1 - p, n - k, k + 1);
  }
  double sum = 0;
  for (double i = 0; i <= k; i += 1) sum += binom_pmf(i, n, p);
  // Rounding in the added terms can push the total slightly past 1, so it is capped.
  return std::min(sum, 1.0);
}

FnResult binom_dist(Args args) {
  auto a = read_numbers<3>(args);
  if (!a) return Err{a.error()};
  auto cumulative = bool_arg(args, 3);
  if (!cumulative) return Err{cumulative.error()};
  const double k = std::trunc((*a)[0]);
  const double n = std::trunc((*a)[1]);
  const double p = (*a)[2];
  // Checked after truncation, so k = 3.9 with n = 3 is accepted as 3 of 3.
  if (k < 0 || k > n || p < 0 || p > 1) return num_error();
  return Value::number(*cumulative ? binom_cdf(k, n, p) : binom_pmf(k, n, p));
}

FnResult binom_dist_range(Args args) {
  auto a = read_numbers<3>(args);
  if (!a) return Err{a.error()};
  const double n = std::trunc((*a)[0]);
  const double p = (*a)[1];
  const double s = std::trunc((*a)[2]);
  // Without a fourth argument the range shrinks to the single count s, and the result equals
  // binom_pmf(s, n, p).
  double s2 = s;
  if (arg_given(args, 3)) {
    auto v = number_arg(args, 3);
    if (!v) return Err{v.error()};
    s2 = std::trunc(*v);
  }
  // The cap on n keeps counts well below 2^53, where adding 1 to a double stops changing it and
  // the summing loop could not advance.
  if (n < 0 || n > 1e15 || s > n || s2 > n || p < 0 || p > 1 || s < 0 || s > s2) return num_error();
  // Wide ranges use a difference of two cumulative values rather than more than 10000 terms.
  // Subtracting at s - 1 keeps s itself in the range, and s = 0 works because binom_cdf returns 0
  // below zero.
  if (s2 - s > 10000) return Value::number(binom_cdf(s2, n, p) - binom_cdf(s - 1, n, p));
  double sum = 0;
  for (double i = s; i <= s2; i += 1) sum += binom_pmf(i, n, p);
  return Value::number(sum);
}

// Finds the smallest count whose cumulative probability reaches alpha, by bisecting on binom_cdf,
// which never falls as the count grows.
FnResult binom_inv(Args args) {
  auto a = read_numbers<3>(args);
  if (!a) return Err{a.error()};
  const double n = std::trunc((*a)[0]);
  const double p = (*a)[1];
  const double alpha = (*a)[2];
  if (n < 0 || p < 0 || p > 1 || alpha < 0 || alpha > 1) return num_error();
  // Settling count 0 here establishes the lower half of the loop's invariant, and also covers n =
  // 0, where the cumulative value is 1.
  if (binom_cdf(0, n, p) >= alpha) return Value::number(0);
  double lo = 0;
  double hi = n;
  // Throughout, the cumulative value is below alpha at lo and at least alpha at hi (it is 1 at n).
  // For n = 10, p = 0.5, alpha = 0.5 the midpoints 5, 2, 3, 4 leave lo = 4 (0.377) and hi = 5
  // (0.623), so the answer is 5.
  while (n > 1 && hi - lo > 1) {
    const double mid = std::floor((lo + hi) / 2);
    if (binom_cdf(mid, n, p) >= alpha) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return Value::number(hi);
}

// ---- Poisson ----

FnResult poisson_dist(Args args) {
  auto a = read_numbers<2>(args);
  if (!a) return Err{a.error()};
  auto cumulative = bool_arg(args, 2);
  if (!cumulative) return Err{cumulative.error()};
  const double k = std::trunc((*a)[0]);
  const double lambda = (*a)[1];
  if (k < 0 || lambda < 0) return num_error();
  if (*cumulative) {
    // A zero rate puts all the mass on k = 0. It must be handled before log(lambda) is taken, both
    // here and for the single term below.
    if (lambda == 0) return Value::number(1);
    // Long sums are replaced by the identity P(X <= k) = Q(k+1, lambda), the upper regularized
    // gamma function.
    if (k > 1000) return Value::number(gamma_q(k + 1, lambda));
    double sum = 0;
    for (double i = 0; i <= k; i += 1) sum += std::exp(i * std::log(lambda) - lambda - ln_gamma(i + 1));
    return Value::number(std::min(sum, 1.0));
  }
  if (lambda == 0) return Value::number(k == 0 ? 1 : 0);
  return Value::number(std::exp(k * std::log(lambda) - lambda - ln_gamma(k + 1)));
}

// ---- hypergeometric and negative binomial ----

double ln_choose(double n, double k) { return ln_gamma(n + 1) - ln_gamma(k + 1) - ln_gamma(n - k + 1); }

// Probability of k successes in n draws without replacement from a population of big_n that holds
// big_k successes. The fifth argument is optional, and leaving it out gives the single-count
// probability.
FnResult hypgeom_dist(Args args) {
  auto a = read_numbers<4>(args);
  if (!a) return Err{a.error()};
  bool cumulative = false;
  if (args.size() >= 5) {
    auto flag = bool_arg(args, 4);
    if (!flag) return Err{flag.error()};
    cumulative = *flag;
  }
  const double k = std::trunc((*a)[0]);
  const double n = std::trunc((*a)[1]);
  const double big_k = std::trunc((*a)[2]);
  const double big_n = std::trunc((*a)[3]);
  if (k > std::min(n, big_k) || big_k > big_n || n > big_n || k < 0 || n <= 0 || big_k <= 0 || big_n <= 0) {
    return num_error();
  }
  // Once the draws outnumber the failures in the population, some successes are unavoidable. With
  // n = 5, big_k = 8 and big_n = 10 there are 2 failures, so lo = 3 and k = 2 is refused.
  const double lo = std::max(0.0, n - big_n + big_k);
  if (k < lo) return num_error();
  const double ln_total = ln_choose(big_n, n);
  // The ratio C(big_k, i) * C(big_n - big_k, n - i) / C(big_n, n), combined as logarithms so that
  // huge binomial coefficients cancel before exp. The denominator does not depend on i and is
  // computed once.
  auto pmf = [&](double i) {
    return std::exp(ln_choose(big_k, i) + ln_choose(big_n - big_k, n - i) - ln_total);
  };
  if (!cumulative) return Value::number(pmf(k));
  // Bounds the work of the loop, and refuses values so large that adding 1 to the counter leaves
  // it unchanged, which would keep the loop from ending.
  if (k - lo > 1'000'000 || lo + 1 == lo) return num_error();
  double sum = 0;
  for (double i = lo; i <= k; i += 1) sum += pmf(i);
  return Value::number(std::min(sum, 1.0));
}

// Probability of f failures before the s-th success. The cumulative form needs no sum, since P(F
// <= f) = I(p; s, f+1).
FnResult negbinom_dist(Args args) {
  auto a = read_numbers<3>(args);
  if (!a) return Err{a.error()};
  bool cumulative = false;
  if (args.size() >= 4) {
    auto flag = bool_arg(args, 3);
    if (!flag) return Err{flag.error()};
    cumulative = *flag;
  }
  const double f = std::trunc((*a)[0]);
  const double s = std::trunc((*a)[1]);
  const double p = (*a)[2];
  if (f < 0 || s < 1 || p < 0 || p > 1) return num_error();
  if (cumulative) return Value::number(p == 0 ? 0 : incomplete_beta(p, s, f + 1));
  // The logarithms below need p strictly between 0 and 1. At p = 1 success is immediate, so f = 0
  // has probability 1; at p = 0 the s-th success never comes.
  if (p == 0 || p == 1) return Value::number(f == 0 && p == 1 ? 1 : 0);
  return Value::number(std::exp(ln_choose(f + s - 1, s - 1) + s * std::log(p) + f * std::log(1 - p)));
}

// ---- PROB and the tests ----

FnResult prob(Args args) {
  auto pairs = paired_numbers(args, 0, 1);
  if (!pairs) return Err{pairs.error()};
  auto lower = number_arg(args, 2);
  if (!lower) return Err{lower.error()};
  // With no upper limit, the interval collapses to one point and the result is the probability of
  // exactly that value.
  double upper = *lower;
  if (arg_given(args, 3)) {
    auto v = number_arg(args, 3);
    if (!v) return Err{v.error()};
    upper = *v;
  }
  const NumberList& xs = pairs->x;
  const NumberList& ps = pairs->y;
  for (double p : ps) {
    if (p <= 0 || p > 1) return num_error();
  }
  if (ps.empty()) return num_error();
  // The probabilities must add up to 1, with a small tolerance because decimal fractions such as
  // 0.1 are not exact in binary.
  if (std::fabs(list_sum(ps) - 1) > 1e-7) return num_error();
  double sum = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    // Both ends are inclusive. For values 1, 2, 3 with probabilities 0.2, 0.3, 0.5, limits 2 and 3
    // give 0.8; limits in reverse order match nothing and give 0.
    if (*lower <= xs[i] && xs[i] <= upper) sum += ps[i];
  }
  return Value::number(sum);
}

FnResult t_test(Args args) {
  auto tails_arg = number_arg(args, 2);
  if (!tails_arg) return Err{tails_arg.error()};
  auto type_arg = number_arg(args, 3);
  if (!type_arg) return Err{type_arg.error()};
  const double tails = std::trunc(*tails_arg);
  const double type = std::trunc(*type_arg);
  if ((tails != 1 && tails != 2) || type < 1 || type > 3) return num_error();
  double t;
  double df;
  // Type 1 is the paired test: it reduces to a one-sample test on the differences, with n - 1
  // degrees of freedom.
  if (type == 1) {
    auto pairs = paired_numbers(args, 0, 1);
    if (!pairs) return Err{pairs.error()};
    NumberList d(pairs->x.size());
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = pairs->x[i] - pairs->y[i];
    auto v = sample_variance(d);
    if (!v) return Err{v.error()};
    if (*v == 0) return Err{ErrorKind::Div0};
    const auto n = static_cast<double>(d.size());
    t = list_mean(d) / (std::sqrt(*v) / std::sqrt(n));
    df = n - 1;
  } else {
    auto first = collect(args[0].value);
    if (!first) return Err{first.error()};
    auto second = collect(args[1].value);
    if (!second) return Err{second.error()};
    auto v1 = sample_variance(*first);
    if (!v1) return Err{v1.error()};
    auto v2 = sample_variance(*second);
    if (!v2) return Err{v2.error()};
    const auto n1 = static_cast<double>(first->size());
    const auto n2 = static_cast<double>(second->size());
    double s;
    if (type == 2) {
      df = n1 + n2 - 2;
      // Type 2 assumes equal variances and pools them, weighting each by its degrees of freedom.
      s = (1 / n1 + 1 / n2) * ((n1 - 1) * *v1 + (n2 - 1) * *v2) / df;
    } else {
      const double q1 = *v1 / n1;
      const double q2 = *v2 / n2;
      s = q1 + q2;
      // Type 3 allows unequal variances and uses the Welch approximation, so df is usually
      // fractional. If both variances are 0 this is 0/0, but the zero test on s returns before df
      // is used.
      df = s * s / (q1 * q1 / (n1 - 1) + q2 * q2 / (n2 - 1));
    }
    if (s == 0) return Err{ErrorKind::Div0};
    t = (list_mean(*first) - list_mean(*second)) / std::sqrt(s);
  }
  // The incomplete beta gives the probability in both tails together, so it is halved and
  // multiplied by the tail count. Squaring t drops its sign. Paired differences 1, 2, 3 give t =
  // 3.464 and df = 2, hence 0.0742 for two tails and 0.0371 for one.
  return Value::number(tails * incomplete_beta(df / (df + t * t), df / 2, 0.5) / 2);
}

FnResult chisq_test(Args args) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  const core::SharedArray actual = value_as_array(args[0].value);
  const core::SharedArray expected = value_as_array(args[1].value);
  if (actual->rows != expected->rows || actual->cols != expected->cols) return Err{ErrorKind::NA};
  const std::uint64_t rows = actual->rows;
  const std::uint64_t cols = actual->cols;
  double chi = 0;
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t c = 0; c < cols; ++c) {
      const Value& av = actual->at(r, c);
      const Value& ev = expected->at(r, c);
      if (av.is_error()) return Err{av.as_error()};
      if (ev.is_error()) return Err{ev.as_error()};
      // Pairs in which either cell is not a number add nothing to the statistic; the degrees of
      // freedom below still follow the shape of the ranges.
      if (av.is_number() && ev.is_number()) {
        const double e = ev.as_number();
        if (e == 0) return Err{ErrorKind::Div0};
        const double d = av.as_number() - e;
        chi += d * d / e;
      }
    }
  }
  // A table uses (rows-1)*(cols-1) and a single row or column uses its cell count less one: 3 by 2
  // gives 2, 1 by 5 gives 4. A single cell gives 0, for which there is no test.
  const double df = rows >= 2 && cols >= 2 ? static_cast<double>((rows - 1) * (cols - 1))
                                           : static_cast<double>(rows * cols) - 1;
  if (df == 0) return Err{ErrorKind::NA};
  return Value::number(gamma_q(df / 2, chi / 2));
}

FnResult f_test(Args args) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  auto first = collect(args[0].value);
  if (!first) return Err{first.error()};
  auto second = collect(args[1].value);
  if (!second) return Err{second.error()};
  if (first->size() < 2 || second->size() < 2) return Err{ErrorKind::Div0};
  // The size test above comes first because the variances are dereferenced here without checking
  // for an error.
  const double v1 = *sample_variance(*first);
  const double v2 = *sample_variance(*second);
  if (v1 == 0 || v2 == 0) return Err{ErrorKind::Div0};
  const double f = v1 / v2;
  const auto d1 = static_cast<double>(first->size() - 1);
  const auto d2 = static_cast<double>(second->size() - 1);
  const double c = f <= 0 ? 0 : incomplete_beta(f * d1 / (f * d1 + d2), d1 / 2, d2 / 2);
  // The test is two-sided, so the smaller tail is doubled and it does not matter which sample
  // varies more: c = 0.97 leaves a tail of 0.03 and a result of 0.06.
  const double tail = c < 1 - c ? c : 1 - c;
  const double result = 2 * tail;
  return Value::number(result > 1 ? 1 : result);
}

FnResult z_test(Args args) {
  if (args.empty()) return Err{ErrorKind::Value};
  auto xs = collect(args[0].value);
  if (!xs) return Err{xs.error()};
  auto x = number_arg(args, 1);
  if (!x) return Err{x.error()};
  if (xs->empty()) return Err{ErrorKind::NA};
  const auto n = static_cast<double>(xs->size());
  double sigma;
  // A supplied sigma is taken as the known population value; otherwise it is estimated from the
  // data, which takes at least two values that are not all equal.
  if (arg_given(args, 2)) {
    auto s = number_arg(args, 2);
    if (!s) return Err{s.error()};
    if (*s <= 0) return num_error();
    sigma = *s;
  } else {
    if (xs->size() == 1) return Err{ErrorKind::Div0};
    sigma = std::sqrt(*sample_variance(*xs));
    if (sigma == 0) return Err{ErrorKind::Div0};
  }
  const double z = (list_mean(*xs) - *x) / (sigma / std::sqrt(n));
  // One-sided: the chance of a sample mean at least this far above x. Mean 5, x = 4, sigma = 2 and
  // n = 16 give z = 2 and about 0.023; a mean below x gives more than 0.5.
  return Value::number(1 - normal_cdf(z));
}

}  // namespace

// These entry points have external linkage and wrap the local functions, with result_to_value
// folding a number or an error into one Value. The context is unnamed because the results depend
// on the arguments alone.
Value fn_binom_dist(Args args, CallContext&) { return result_to_value(binom_dist(args)); }
Value fn_binom_dist_range(Args args, CallContext&) { return result_to_value(binom_dist_range(args)); }
Value fn_binom_inv(Args args, CallContext&) { return result_to_value(binom_inv(args)); }
Value fn_poisson_dist(Args args, CallContext&) { return result_to_value(poisson_dist(args)); }
Value fn_hypgeom_dist(Args args, CallContext&) { return result_to_value(hypgeom_dist(args)); }
Value fn_negbinom_dist(Args args, CallContext&) { return result_to_value(negbinom_dist(args)); }
Value fn_prob(Args args, CallContext&) { return result_to_value(prob(args)); }
Value fn_t_test(Args args, CallContext&) { return result_to_value(t_test(args)); }
Value fn_chisq_test(Args args, CallContext&) { return result_to_value(chisq_test(args)); }
Value fn_f_test(Args args, CallContext&) { return result_to_value(f_test(args)); }
Value fn_z_test(Args args, CallContext&) { return result_to_value(z_test(args)); }

}  // namespace quorvel::functions
