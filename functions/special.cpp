// Special functions of the distributions. The constants and stopping rules are fixed so that the
// results are reproducible to the last bit on every build.

#include "functions/special.hpp"

#include <cmath>
#include <limits>

namespace quorvel::functions {

namespace {

// Evaluates the gamma, beta and normal distribution functions and inverts monotone functions by
// bracketing. ln_gamma supplies the prefactors of the incomplete gamma and beta functions, which
// multiply a series or a continued fraction chosen by where x lies. normal_cdf rests on erf_series
// near zero and on gamma_p and gamma_q elsewhere, and inverse_normal_cdf polishes a rational
// estimate against normal_cdf. No state is kept between calls.
constexpr double SPECIAL_PI = 3.141592653589793;
constexpr double SPECIAL_NAN = std::numeric_limits<double>::quiet_NaN();
// Stands in for a continued-fraction term that comes too close to zero, so the next division has
// no zero divisor.
constexpr double TINY = 1e-300;

bool is_whole(double x) { return std::floor(x) == x; }

// 2 · 3 · … · (x − 1) for a whole x ≥ 1 (1 for x ≤ 2).
double factorial_product(double x) {
  double product = 1;
  // Stopping before x gives (x − 1)!, which is Γ(x): for x = 5 the product is 2 · 3 · 4 = 24.
  for (double f = 2; f < x; f += 1) product *= f;
  return product;
}

// Lanczos approximation, kept in logarithms so it stays finite far beyond the point where Γ(x)
// overflows. ln_gamma passes only x of at least 0.5, so no divisor is zero. The constant 0.9189…
// is ln(2π)/2.
double lanczos_ln_gamma(double x) {
  const double t = x + 6.5;
  const double sum = 0.9999999999998099 + 676.5203681218851 / x - 1259.1392167224028 / (x + 1) +
                     771.3234287776531 / (x + 2) - 176.6150291621406 / (x + 3) +
                     12.507343278686905 / (x + 4) - 0.13857109526572012 / (x + 5) +
                     9.984369578019572e-6 / (x + 6) + 1.5056327351493116e-7 / (x + 7);
  return (x - 0.5) * std::log(t) - t + 0.9189385332046727 + std::log(sum);
}

// An infinite x passes, because gamma_p and gamma_q answer it with their limits; an infinite a
// does not.
bool gamma_args_bad(double a, double x) { return !std::isfinite(a) || !(a > 0) || std::isnan(x) || x < 0; }

// The series of P(a, x), without its prefactor.
double gamma_series(double a, double x) {
  double term = 1 / a;
  double sum = term;
  for (int j = 1; j <= 10000; ++j) {
    // Callers ensure x < a + 1, so each factor is below 1 and the terms shrink from the start. For
    // a = 1, x = 1 the sum 1 + 1/2 + 1/6 + … is e − 1, and the prefactor 1/e makes P = 0.632.
    term = term * x / (a + j);
    sum += term;
    if (std::fabs(sum) * 1e-17 > std::fabs(term)) break;
  }
  return sum;
}

// The continued fraction of Q(a, x), without its prefactor.
double gamma_fraction(double a, double x) {
  // Modified Lentz evaluation: h is the running product of d · c, and the huge first c plays the
  // part of infinity. Callers ensure x ≥ a + 1, so b starts at 2 or more.
  double b = x + 1 - a;
  double c = 1e300;
  double d = 1 / b;
  double h = d;
  for (int i = 1; i <= 9999; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < TINY) d = TINY;
    c = b + an / c;
    if (std::fabs(c) < TINY) c = TINY;
    d = 1 / d;
    const double del = d * c;
    h *= del;
    // Doubles near 1 lie further apart than 1e-17, so this stops only when del is exactly 1.
    if (std::fabs(del - 1) < 1e-17) break;
  }
  return h;
}

// x^a · e^−x / Γ(a), combined as logarithms so that x^a and Γ(a) cannot overflow separately.
double gamma_prefactor(double a, double x) { return std::exp(a * std::log(x) - x - ln_gamma(a)); }

// Φ(z) for a = z / −√2 with |a| < 0.5 handled by the series.
double phi_from_a(double a) {
  if (std::fabs(a) < 0.5) return 0.5 * (1 - erf_series(a));
  // For negative z the lower tail comes straight from Q, without adding it to or taking it from a
  // much larger number at this step.
  if (a > 0) return 0.5 * gamma_q(0.5, a * a);
  return 0.5 * (1 + gamma_p(0.5, a * a));
}

}  // namespace

double ln_gamma(double x) {
  if (!std::isfinite(x)) return SPECIAL_NAN;
  if (x <= 0 && is_whole(x)) return SPECIAL_NAN;
  // Reflection formula Γ(x)Γ(1 − x) = π / sin(πx). As 1 − x exceeds 0.5, the recursion goes one
  // level deep.
  if (x < 0.5) return std::log(SPECIAL_PI / std::fabs(std::sin(SPECIAL_PI * x))) - ln_gamma(1 - x);
  if (is_whole(x) && x < 15) return std::log(factorial_product(x));
  return lanczos_ln_gamma(x);
}

double gamma_fn(double x) {
  if (!std::isfinite(x)) return SPECIAL_NAN;
  if (x <= 0 && is_whole(x)) return SPECIAL_NAN;
  // 170!, the largest factorial a double can hold, is reached at x = 171.
  if (is_whole(x) && x <= 171) return factorial_product(x);
  if (x < 0.5) return SPECIAL_PI / (std::sin(SPECIAL_PI * x) * gamma_fn(1 - x));
  if (x > 171.7) return std::numeric_limits<double>::infinity();
  return std::exp(ln_gamma(x));
}

double gamma_p(double a, double x) {
  if (gamma_args_bad(a, x)) return SPECIAL_NAN;
  if (x == 0) return 0;
  if (std::isinf(x)) return 1;
  if (x < a + 1) return gamma_series(a, x) * gamma_prefactor(a, x);
  return 1 - gamma_fraction(a, x) * gamma_prefactor(a, x);
}

double gamma_q(double a, double x) {
  if (gamma_args_bad(a, x)) return SPECIAL_NAN;
  if (x == 0) return 1;
  if (std::isinf(x)) return 0;
  // Branches at the same point as gamma_p, so the two results complement each other.
  if (x < a + 1) return 1 - gamma_series(a, x) * gamma_prefactor(a, x);
  return gamma_fraction(a, x) * gamma_prefactor(a, x);
}

double ln_beta(double a, double b) { return ln_gamma(a) + ln_gamma(b) - ln_gamma(a + b); }

double beta_fraction(double a, double b, double x) {
  auto clamp_tiny = [](double v) { return std::fabs(v) < TINY ? TINY : v; };
  double c = 1;
  double d = clamp_tiny(1 - (a + b) * x / (a + 1));
  d = 1 / d;
  double h = d;
  // Each pass applies an even and an odd coefficient, and convergence is judged only after the odd
  // one.
  for (int m = 1; m <= 9999; ++m) {
    const double m2 = 2.0 * m;
    const double even = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
    d = clamp_tiny(1 + even * d);
    c = clamp_tiny(1 + even / c);
    d = 1 / d;
    h *= d * c;
    const double odd = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
    d = clamp_tiny(1 + odd * d);
    c = clamp_tiny(1 + odd / c);
    d = 1 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < 1e-16) break;
  }
  return h;
}

double incomplete_beta(double x, double a, double b) {
  if (std::isnan(x) || std::isnan(a) || std::isnan(b) || !(a > 0) || !(b > 0) || x < 0 || x > 1) return SPECIAL_NAN;
  if (x == 0) return 0;
  if (x == 1) return 1;
  const double front = std::exp(a * std::log(x) + b * std::log(1 - x) - ln_beta(a, b));
  // The fraction converges quickly below this bound; above it I_x(a, b) = 1 − I_(1−x)(b, a) is
  // used. For a = b = 1, x = 0.3, front is 0.21 and the fraction 1/0.7, giving 0.3.
  if (x < (a + 1) / (a + b + 2)) return front * beta_fraction(a, b, x) / a;
  return 1 - front * beta_fraction(b, a, 1 - x) / b;
}

double erf_series(double a) {
  if (a == 0) return 0;
  double s = a;
  double t = a;
  for (int i = 1; i <= 59; ++i) {
    // t carries (−1)^i · a^(2i+1) / i!; the divisor 2i + 1 goes into add alone, so it does not
    // accumulate.
    t = t * (-a * a) / i;
    const double add = t / (2 * i + 1);
    s += add;
    if (std::fabs(s) * 1e-18 > std::fabs(add)) break;
  }
  return 2 * s / 1.7724538509055159;
}

double normal_cdf(double z) {
  const double a = z / -1.4142135623730951;
  if (std::isnan(a)) return SPECIAL_NAN;
  return phi_from_a(a);
}

double normal_density(double z) { return std::exp(-z * z / 2) / 2.5066282746310002; }

double inverse_normal_cdf(double p) {
  if (!(p > 0 && p < 1)) return SPECIAL_NAN;
  double x;
  if (p < 0.02425 || p > 0.97575) {
    const double q = p < 0.02425 ? std::sqrt(-2 * std::log(p)) : std::sqrt(-2 * std::log(1 - p));
    x = (((((-0.007784894002430293 * q - 0.3223964580411365) * q - 2.400758277161838) * q -
           2.549732539343734) * q + 4.374664141464968) * q + 2.938163982698783) /
        ((((0.007784695709041462 * q + 0.3224671290700398) * q + 2.445134137142996) * q +
          3.754408661907416) * q + 1);
    if (p > 0.97575) x = -x;
  } else {
    const double q = p - 0.5;
    const double r = q * q;
    x = q *
        (((((-39.69683028665376 * r + 220.9460984245205) * r - 275.9285104469687) * r + 138.357751867269) * r -
          30.66479806614716) * r + 2.506628277459239) /
        (((((-54.47609879822406 * r + 161.5858368580409) * r - 155.6989798598866) * r + 66.80131188771972) * r -
          13.28068155288572) * r + 1);
  }
  auto halley = [p](double v) {
    // Halley step: u is the error in p divided by the normal density at v.
    const double u = (normal_cdf(v) - p) * 2.5066282746310002 * std::exp(v * v / 2);
    return v - u / (1 + v * u / 2);
  };
  x = halley(x);
  // exp(v²/2) overflows once |v| passes about 37.7, so the second step is kept only when finite.
  if (std::isfinite(x)) {
    const double second = halley(x);
    if (std::isfinite(second)) x = second;
  }
  return x;
}

double bracket_and_bisect(TargetFn target, double p, double lo, double hi, double limit) {
  auto g = [&](double x) { return target(x) - p; };
  double g_lo = g(lo);
  double g_hi = g(hi);
  // The bracket slides as it grows: from [0, 1] with limit 10 it becomes [1, 2], [2, 4], [4, 8],
  // [8, 10]. A NaN product ends the loop and then fails the negated test below.
  for (int i = 0; i < 200 && hi < limit && g_lo * g_hi > 0; ++i) {
    lo = hi;
    const double doubled = hi * 2;
    hi = doubled < limit ? doubled : limit;
    g_hi = g(hi);
  }
  g_lo = g(lo);
  if (g_lo == 0) return lo;
  if (g_hi == 0) return hi;
  if (!(g_lo * g_hi <= 0)) return SPECIAL_NAN;
  // Remembering the sign at lo lets the same loop serve rising and falling targets.
  const bool lo_positive = g_lo >= 0;
  for (int step = 0; step < 300; ++step) {
    const double mid = (lo + hi) * 0.5;
    // With no double strictly between lo and hi, halving cannot narrow the bracket further.
    if (!(lo < mid && mid < hi)) return mid;
    const double g_mid = g(mid);
    if (g_mid == 0) return mid;
    if ((g_mid >= 0) == lo_positive) {
      lo = mid;
    } else {
      hi = mid;
    }
    if (std::fabs(hi - lo) <= 1e-15 * std::fmax(std::fabs(mid), 1e-300)) break;
  }
  return (lo + hi) * 0.5;
}

}  // namespace quorvel::functions
