#pragma once
// Numerical kernels of the statistical distributions: the gamma function and its logarithm, the
// regularized incomplete gamma and beta functions, the standard normal distribution and its
// inverse, and the bracketing root finder that inverts the distribution functions.
// Every kernel is a pure function of doubles; NaN means "no result" (an argument outside the
// domain, or no root found). The worksheet functions turn NaN into #NUM! through result_to_value.

namespace quorvel::functions {

// ln |Γ(x)|; NaN for a non-finite x and for 0 and the negative whole numbers.
double ln_gamma(double x);
// Γ(x); NaN for a non-finite x and for 0 and the negative whole numbers; +inf above 171.7.
double gamma_fn(double x);
inline double gamma_function(double x) { return gamma_fn(x); }
// Regularized lower and upper incomplete gamma P(a, x) and Q(a, x).
double gamma_p(double a, double x);
double gamma_q(double a, double x);
// ln B(a, b) = ln Γ(a) + ln Γ(b) − ln Γ(a + b).
double ln_beta(double a, double b);
// The continued fraction of the incomplete beta function (modified Lentz).
double beta_fraction(double a, double b, double x);
// Regularized incomplete beta I_x(a, b).
double incomplete_beta(double x, double a, double b);
// The error function by its Maclaurin series; meant for |a| < 0.5.
double erf_series(double a);
// Φ(z) and Φ⁻¹(p).
double normal_cdf(double z);
double inverse_normal_cdf(double p);
// The standard normal density e^(−z²/2) / √(2π).
double normal_density(double z);

// A non-owning callable double(double), cheap to pass by value.
class TargetFn {
 public:
  template <class F>
  TargetFn(const F& f)  // NOLINT(google-explicit-constructor)
      : obj_(&f), call_([](const void* o, double x) { return (*static_cast<const F*>(o))(x); }) {}
  double operator()(double x) const { return call_(obj_, x); }

 private:
  const void* obj_;
  double (*call_)(const void*, double);
};

// The x in [lo, limit] with target(x) = p for a monotone target: the upper end doubles (at most
// 200 times, never beyond limit) until the bracket holds a sign change, then at most 300
// bisection steps. NaN when no sign change is found.
double bracket_and_bisect(TargetFn target, double p, double lo, double hi, double limit);

}  // namespace quorvel::functions
