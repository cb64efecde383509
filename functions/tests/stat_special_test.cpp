// The numerical kernels: exact end points, domains, branch boundaries and the root finder.

#include <cmath>
#include <numbers>

#include "functions/special.hpp"
#include "functions/tests/stat_test_support.hpp"

namespace quorvel::functions::stat_test {
namespace {

TEST(StatSpecial, GammaFunctions) {
  EXPECT_EQ(ln_gamma(1), 0);
  EXPECT_EQ(ln_gamma(2), 0);
  EXPECT_EQ(ln_gamma(10), std::log(362880.0));
  EXPECT_TRUE(std::isnan(ln_gamma(0)));
  EXPECT_TRUE(std::isnan(ln_gamma(-3)));
  EXPECT_TRUE(std::isnan(ln_gamma(INFINITY)));
  EXPECT_NEAR(ln_gamma(-0.5), std::log(2 * std::sqrt(std::numbers::pi)), 1e-14);
  EXPECT_NEAR(ln_gamma(0.5), std::log(std::sqrt(std::numbers::pi)), 1e-14);
  EXPECT_NEAR(ln_gamma(100.5), std::lgamma(100.5), 1e-12 * std::lgamma(100.5));
  EXPECT_EQ(gamma_fn(5), 24);
  EXPECT_TRUE(std::isfinite(gamma_fn(171)));
  EXPECT_EQ(gamma_fn(172), INFINITY);
  EXPECT_EQ(gamma_fn(171.8), INFINITY);
  EXPECT_NEAR(gamma_fn(0.5), std::sqrt(std::numbers::pi), 1e-15);
  EXPECT_TRUE(std::isnan(gamma_fn(0)));
  EXPECT_TRUE(std::isnan(gamma_fn(-2)));
  EXPECT_NEAR(gamma_fn(-1.5), 4 * std::sqrt(std::numbers::pi) / 3, 1e-14);
  EXPECT_NEAR(ln_beta(2, 3), std::log(1.0 / 12), 1e-15);
}

TEST(StatSpecial, IncompleteGammaAndBeta) {
  EXPECT_EQ(gamma_p(1, 0), 0);
  EXPECT_EQ(gamma_q(1, 0), 1);
  EXPECT_EQ(gamma_p(2, INFINITY), 1);
  EXPECT_EQ(gamma_q(2, INFINITY), 0);
  EXPECT_TRUE(std::isnan(gamma_p(0, 1)));
  EXPECT_TRUE(std::isnan(gamma_p(1, -1)));
  EXPECT_TRUE(std::isnan(gamma_q(1, NAN)));
  // P(1, x) = 1 − e^−x on either side of x = a + 1, where the method switches.
  for (double x : {0.5, 1.999, 2.0, 2.001, 7.0}) {
    EXPECT_NEAR(gamma_p(1, x), -std::expm1(-x), 1e-15) << x;
    EXPECT_NEAR(gamma_q(1, x), std::exp(-x), 1e-15) << x;
    EXPECT_EQ(gamma_p(1, x) + gamma_q(1, x), 1.0) << x;
  }
  EXPECT_NEAR(incomplete_beta(0.5, 2, 2), 0.5, 1e-15);
  EXPECT_TRUE(std::isnan(incomplete_beta(1.5, 2, 2)));
  EXPECT_TRUE(std::isnan(incomplete_beta(0.5, 0, 2)));
  EXPECT_EQ(incomplete_beta(0, 2, 3), 0);
  EXPECT_EQ(incomplete_beta(1, 2, 3), 1);
  // I_x(a, 1) = x^a.
  EXPECT_NEAR(incomplete_beta(0.3, 2.5, 1), std::pow(0.3, 2.5), 1e-15);
  EXPECT_NEAR(incomplete_beta(0.9, 2.5, 1), std::pow(0.9, 2.5), 1e-15);
}

TEST(StatSpecial, Normal) {
  EXPECT_EQ(normal_cdf(0), 0.5);
  EXPECT_GE(normal_cdf(-40), 0);
  EXPECT_TRUE(std::isnan(normal_cdf(NAN)));
  for (double z : {-6.0, -1.5, -0.7, -0.1, 0.3, 0.69, 0.71, 2.5, 8.0}) {
    EXPECT_NEAR(normal_cdf(z), 0.5 * std::erfc(-z / std::sqrt(2.0)), 1e-15) << z;
  }
  EXPECT_EQ(inverse_normal_cdf(0.5), 0);
  EXPECT_NEAR(inverse_normal_cdf(0.975), 1.959964, 5e-7);
  EXPECT_TRUE(std::isnan(inverse_normal_cdf(0)));
  EXPECT_TRUE(std::isnan(inverse_normal_cdf(1)));
  // Around the region boundaries of the first estimate the refined value inverts Φ.
  for (double p : {1e-300, 1e-12, 0.02424, 0.02425, 0.3, 0.97575, 0.97576, 1 - 1e-12}) {
    const double x = inverse_normal_cdf(p);
    ASSERT_TRUE(std::isfinite(x)) << p;
    EXPECT_NEAR(normal_cdf(x) / p, 1, 1e-12) << p;
  }
}

TEST(StatSpecial, BracketAndBisect) {
  auto square = [](double x) { return x * x; };
  EXPECT_NEAR(bracket_and_bisect(square, 2, 0, 1, 1e60), std::sqrt(2.0), 1e-15);
  // Widening by doubling: the root lies far above the first upper end.
  EXPECT_NEAR(bracket_and_bisect(square, 1e12, 0, 1, 1e60), 1e6, 1e-9);
  // A root at the lower end is returned as it is.
  EXPECT_EQ(bracket_and_bisect(square, 0, 0, 1, 1e60), 0);
  // Decreasing targets work too.
  auto falling = [](double x) { return 1 / (1 + x); };
  EXPECT_NEAR(bracket_and_bisect(falling, 0.25, 0, 1, 1e60), 3, 1e-14);
  // A value the target never reaches below the limit gives NaN.
  auto bounded = [](double x) { return x / (1 + x); };
  EXPECT_TRUE(std::isnan(bracket_and_bisect(bounded, 1.5, 0, 1, 1e60)));
  EXPECT_TRUE(std::isnan(bracket_and_bisect(square, 4, 0, 1, 1)));
}

}  // namespace
}  // namespace quorvel::functions::stat_test
