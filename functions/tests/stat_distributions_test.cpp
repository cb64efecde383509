// Distribution functions and statistical tests: argument order, range checks, end points and the
// identities between tails.

#include "functions/tests/stat_test_support.hpp"

namespace quorvel::functions::stat_test {
namespace {

// Anything but a number becomes NaN, which fails EXPECT_EQ, EXPECT_NEAR and the ordered checks
// alike. Two calls that both return an error therefore never pass as equal in the identities
// below.
double number_of(const Value& v) { return v.is_number() ? v.as_number() : std::nan(""); }

TEST(StatContinuous, NormalFamily) {
  // Flag for the form of a distribution: true asks for the cumulative probability, false for the
  // density. At 0 the standard normal gives 0.5 and 1/sqrt(2π) ≈ 0.3989.
  const EvalArg t = boolean(true);
  const EvalArg f = boolean(false);
  // NORM.DIST has to convert all its arguments before it checks a range: with a standard deviation
  // of -1, text in the first or fourth place still gives Value, not Num. Probabilities 0 and 1
  // have no finite quantile and fail. LOGNORMDIST at 1 sees ln 1 = 0, which is the mean, hence
  // 0.5.
  run({
      {"NORM.DIST", {num(1), num(0), num(0), t}, fails(ErrorKind::Num)},
      {"NORM.DIST", {txt("a"), num(0), num(-1), t}, fails(ErrorKind::Value)},
      {"NORM.DIST", {num(1), num(0), num(-1), txt("x")}, fails(ErrorKind::Value)},
      {"NORM.S.INV", {num(0)}, fails(ErrorKind::Num)},
      {"NORM.S.INV", {num(1)}, fails(ErrorKind::Num)},
      {"NORM.S.INV", {num(0.5)}, exactly(0)},
      {"NORM.S.DIST", {num(0), t}, exactly(0.5)},
      {"NORMSDIST", {num(0)}, exactly(0.5)},
      {"NORM.S.DIST", {num(0), f}, exactly(0.3989422804014327)},
      {"LOGNORM.DIST", {num(0), num(0), num(1), t}, fails(ErrorKind::Num)},
      {"LOGNORMDIST", {num(1), num(0), num(1)}, exactly(0.5)},
      {"GAUSS", {num(0)}, exactly(0)},
      {"CONFIDENCE.NORM", {num(0.05), num(1), num(0.5)}, fails(ErrorKind::Num)},
      {"NORM.INV", {num(0.5), num(3), num(0)}, fails(ErrorKind::Num)},
      {"NORMINV", {num(0.5), num(3), num(2)}, exactly(3)},
      {"LOGNORM.INV", {num(0.5), num(0), num(1)}, exactly(1)},
      {"PHI", {num(0)}, exactly(0.3989422804014327)},
  });
  // GAUSS is the cumulative normal less 0.5, an odd function. Exact equality is asked, so the two
  // signs may not differ even in the last bit.
  EXPECT_EQ(number_of(call("GAUSS", {num(-1.7)})), -number_of(call("GAUSS", {num(1.7)})));
  EXPECT_EQ(number_of(call("GAUSS", {num(-0.2)})), -number_of(call("GAUSS", {num(0.2)})));
  // The sample size is cut to a whole number, so 1.9 counts as 1; used as it stands it would give
  // about 1.42 instead of 1.96. This is also why 0.5 fails in the table: it becomes 0.
  EXPECT_EQ(number_of(call("CONFIDENCE.NORM", {num(0.05), num(1), num(1.9)})),
            number_of(call("CONFIDENCE.NORM", {num(0.05), num(1), num(1)})));
  // With deviation 1 and size 1 the half-width is the bare normal quantile at 1 - 0.05 / 2 =
  // 0.975.
  EXPECT_NEAR(number_of(call("CONFIDENCE", {num(0.05), num(1), num(1)})), 1.959963984540054, 1e-14);
}

TEST(StatContinuous, ExponentialWeibullFisherGamma) {
  const EvalArg t = boolean(true);
  const EvalArg f = boolean(false);
  // The density at 0 depends on the shape, for Weibull and gamma alike: below 1 it is unbounded
  // and fails, at 1 it is 1 / scale (scale 2 gives 0.5), above 1 it is 0. GAMMA(172) is 171!,
  // about 1.2e309, beyond a double. FISHERINV at 1e6 must settle at 1 although e^(2x) overflows
  // there.
  run({
      {"EXPON.DIST", {num(0), num(1), f}, exactly(1)},
      {"EXPON.DIST", {num(0), num(1), t}, exactly(0)},
      {"EXPON.DIST", {num(-1), num(1), t}, fails(ErrorKind::Num)},
      {"WEIBULL.DIST", {num(0), num(0.5), num(1), f}, fails(ErrorKind::Num)},
      {"WEIBULL.DIST", {num(0), num(1), num(2), f}, exactly(0.5)},
      {"FISHER", {num(1)}, fails(ErrorKind::Num)},
      {"FISHER", {num(-1)}, fails(ErrorKind::Num)},
      {"FISHERINV", {num(1e6)}, exactly(1)},
      {"GAMMA", {num(0)}, fails(ErrorKind::Num)},
      {"GAMMA", {num(-1)}, fails(ErrorKind::Num)},
      {"GAMMA", {num(172)}, fails(ErrorKind::Num)},
      {"GAMMA", {num(5)}, exactly(24)},
      {"GAMMA", {num(-0.5)}, approx(-3.5449077018110318)},
      {"GAMMALN", {num(0)}, fails(ErrorKind::Num)},
      {"GAMMA.DIST", {num(0), num(1), num(2), f}, exactly(0.5)},
      {"GAMMA.DIST", {num(0), num(0.5), num(1), f}, fails(ErrorKind::Num)},
      {"GAMMA.DIST", {num(0), num(3), num(1), f}, exactly(0)},
      {"GAMMA.INV", {num(0), num(2), num(3)}, exactly(0)},
      {"GAMMA.INV", {num(1), num(2), num(3)}, fails(ErrorKind::Num)},
  });
  // The inverse returns the x whose cumulative value is the probability.
  const double x = number_of(call("GAMMA.INV", {num(0.35), num(2.5), num(0.4)}));
  // A round trip needs no outside value, but it would also pass if both functions shared one
  // mistake; the peer table holds fixed values for each of them.
  EXPECT_NEAR(number_of(call("GAMMA.DIST", {num(x), num(2.5), num(0.4), t})), 0.35, 1e-14);
}

TEST(StatContinuous, StudentT) {
  const EvalArg t = boolean(true);
  // Here the order differs from NORM.DIST: degrees of freedom below 1 give Num even when the flag
  // is text, and the flag is only reached once they are valid. CONFIDENCE.T with size 1 leaves 0
  // degrees of freedom, hence Div0, while 0.9 is cut to 0 and is out of range.
  run({
      {"T.DIST", {num(0), num(5), t}, exactly(0.5)},
      {"T.DIST.2T", {num(-1), num(5)}, fails(ErrorKind::Num)},
      {"T.DIST", {num(1), num(0.5), txt("x")}, fails(ErrorKind::Num)},
      {"T.DIST", {num(1), num(5), txt("x")}, fails(ErrorKind::Value)},
      {"TDIST", {num(1), num(0), txt("x")}, fails(ErrorKind::Num)},
      {"TDIST", {num(1), num(5), num(3)}, fails(ErrorKind::Num)},
      {"T.INV", {num(0.5), num(10)}, exactly(0)},
      {"T.INV.2T", {num(1), num(10)}, exactly(0)},
      {"T.INV.2T", {num(0), num(10)}, fails(ErrorKind::Num)},
      {"CONFIDENCE.T", {num(0.05), num(1), num(1)}, fails(ErrorKind::Div0)},
      {"CONFIDENCE.T", {num(0.05), num(1), num(0.9)}, fails(ErrorKind::Num)},
  });
  // The distribution is symmetric about 0, so the right tails at -x and x add up to 1. Unlike
  // T.DIST.2T, T.DIST.RT takes a negative x.
  EXPECT_NEAR(number_of(call("T.DIST.RT", {num(-1.4), num(6)})) + number_of(call("T.DIST.RT", {num(1.4), num(6)})), 1,
              1e-15);
  // Tails are cut, not rounded: 2.9 means 2, whereas rounding would give 3, which the table
  // refuses.
  EXPECT_EQ(number_of(call("TDIST", {num(1), num(5), num(2.9)})), number_of(call("T.DIST.2T", {num(1), num(5)})));
  // 0.25, 0.75 and 1 - 0.25 are exact in binary, so the mirrored quantiles can be held to exact
  // equality.
  EXPECT_EQ(number_of(call("T.INV", {num(0.25), num(10)})), -number_of(call("T.INV", {num(0.75), num(10)})));
  EXPECT_EQ(number_of(call("TINV", {num(0.1), num(4)})), number_of(call("T.INV.2T", {num(0.1), num(4)})));
}

TEST(StatContinuous, ChiSquareFAndBeta) {
  const EvalArg t = boolean(true);
  const EvalArg f = boolean(false);
  // Chi-square density at 0 follows the degrees of freedom: 1 is unbounded, 2 gives 0.5, 3 gives
  // 0. The upper limit differs by family: 1e10 is accepted by CHISQ.DIST.RT but refused by F.DIST.
  // Omitted beta bounds mean 0 and 1. BETADIST has no flag, so its bounds start at the fourth
  // argument: 3 within 2 to 4 is rescaled to 0.5.
  run({
      {"CHISQ.DIST", {num(0), num(2), f}, exactly(0.5)},
      {"CHISQ.DIST", {num(0), num(1), f}, fails(ErrorKind::Num)},
      {"CHISQ.DIST", {num(0), num(3), f}, exactly(0)},
      {"CHISQ.DIST.RT", {num(1), num(2e10)}, fails(ErrorKind::Num)},
      {"CHISQ.DIST.RT", {num(1), num(1e10)}, approx(1)},
      {"F.DIST", {num(1), num(1e10), num(1), t}, fails(ErrorKind::Num)},
      {"F.DIST", {num(0), num(1), num(5), f}, fails(ErrorKind::Num)},
      {"F.DIST", {num(0), num(2), num(5), f}, exactly(1)},
      {"F.DIST.RT", {num(0), num(3), num(5)}, exactly(1)},
      {"F.INV", {num(0), num(3), num(5)}, exactly(0)},
      {"F.INV.RT", {num(1), num(3), num(5)}, exactly(0)},
      {"F.INV", {num(1), num(3), num(5)}, fails(ErrorKind::Num)},
      {"BETA.DIST", {num(0.5), num(2), num(3), t, num(1), num(0)}, fails(ErrorKind::Num)},
      {"BETA.DIST", {num(1), num(2), num(1), f}, exactly(2)},
      {"BETA.DIST", {num(0), num(0.5), num(2), f}, fails(ErrorKind::Num)},
      {"BETA.DIST", {num(0.5), num(2), num(2), t, omitted(), omitted()}, approx(0.5)},
      {"BETADIST", {num(3), num(2), num(2), num(2), num(4)}, approx(0.5)},
      {"BETA.INV", {num(0), num(2), num(3), num(5), num(10)}, exactly(5)},
      {"BETA.INV", {num(1), num(2), num(3), num(5), num(10)}, exactly(10)},
      {"CHISQ.INV", {num(0), num(3)}, exactly(0)},
      {"CHISQ.INV.RT", {num(1), num(3)}, exactly(0)},
      {"CHISQ.INV.RT", {num(0), num(3)}, fails(ErrorKind::Num)},
  });
  const double x = number_of(call("F.INV.RT", {num(0.05), num(4), num(12)}));
  EXPECT_NEAR(number_of(call("F.DIST.RT", {num(x), num(4), num(12)})), 0.05, 1e-14);
  // CHIINV and CHIDIST both work on the right tail, so 0.3 is the probability above c, not below
  // it.
  const double c = number_of(call("CHIINV", {num(0.3), num(7)}));
  EXPECT_NEAR(number_of(call("CHIDIST", {num(c), num(7)})), 0.3, 1e-14);
  const double b = number_of(call("BETAINV", {num(0.7), num(2), num(3)}));
  EXPECT_NEAR(number_of(call("BETADIST", {num(b), num(2), num(3)})), 0.7, 1e-14);
}

TEST(StatDiscrete, Distributions) {
  const EvalArg t = boolean(true);
  const EvalArg f = boolean(false);
  // Edge masses rest on 0^0 counting as 1: no successes at probability 0, or all of them at
  // probability 1, are certain. BINOM.INV returns the smallest count whose cumulative value
  // reaches the target; for 10 fair trials 4 gives 0.377 and 5 gives 0.623, so 0.5 yields 5.
  // Drawing 15 from 20 with only 12 non-successes forces at least 3 successes, so asking for 0 is
  // out of range.
  run({
      {"BINOM.DIST", {num(11), num(10), num(0.5), t}, fails(ErrorKind::Num)},
      {"BINOM.DIST", {num(10), num(10), num(0.5), t}, exactly(1)},
      {"BINOM.DIST", {num(0), num(10), num(0), f}, exactly(1)},
      {"BINOM.DIST", {num(10), num(10), num(1), f}, exactly(1)},
      {"BINOM.DIST.RANGE", {num(10), num(0.5), num(4), num(3)}, fails(ErrorKind::Num)},
      {"BINOM.INV", {num(10), num(0.5), num(0)}, exactly(0)},
      {"BINOM.INV", {num(1), num(0.5), num(0.9)}, exactly(1)},
      {"BINOM.INV", {num(10), num(0.5), num(0.5)}, exactly(5)},
      {"POISSON.DIST", {num(0), num(0), t}, exactly(1)},
      {"POISSON.DIST", {num(0), num(0), f}, exactly(1)},
      {"POISSON.DIST", {num(2), num(0), f}, exactly(0)},
      {"HYPGEOM.DIST", {num(5), num(4), num(8), num(20), f}, fails(ErrorKind::Num)},
      {"HYPGEOM.DIST", {num(0), num(15), num(8), num(20), f}, fails(ErrorKind::Num)},
      {"NEGBINOM.DIST", {num(0), num(3), num(1), f}, exactly(1)},
      {"NEGBINOM.DIST", {num(2), num(3), num(1), f}, exactly(0)},
      {"NEGBINOM.DIST", {num(2), num(0), num(0.5), f}, fails(ErrorKind::Num)},
  });
  EXPECT_EQ(number_of(call("BINOM.DIST", {num(3.7), num(10), num(0.5), f})),
            number_of(call("BINOM.DIST", {num(3), num(10), num(0.5), f})));
  // Without an upper count the range is the single count 3, that is 120 / 1024 = 0.1171875.
  EXPECT_NEAR(number_of(call("BINOM.DIST.RANGE", {num(10), num(0.5), num(3)})),
              number_of(call("BINOM.DIST", {num(3), num(10), num(0.5), f})), 1e-15);
  EXPECT_EQ(number_of(call("HYPGEOMDIST", {num(1), num(4), num(8), num(20)})),
            number_of(call("HYPGEOM.DIST", {num(1), num(4), num(8), num(20), f})));
  // Above 10,000 trials the cumulative binomial comes from the incomplete beta function.
  const double tail = number_of(call("BINOM.DIST", {num(5), num(20000), num(0.5), t}));
  // The true value is near 1e-6000, below the smallest double, so a plain 0 is acceptable but a
  // negative result is not.
  EXPECT_GE(tail, 0);
  // Taking the tail as one minus a value near 1 could leave rounding noise around 1e-16, which
  // this bound rejects.
  EXPECT_LT(tail, 1e-300);
  EXPECT_NEAR(number_of(call("BINOM.DIST.RANGE", {num(30000), num(0.5), num(0), num(15000)})),
              number_of(call("BINOM.DIST", {num(15000), num(30000), num(0.5), t})), 1e-12);
}

TEST(StatDiscrete, ProbAndTests) {
  const EvalArg xs = arr(3, 1, {1, 2, 3});
  // PROB refuses a zero probability and a sum of 0.99. In the Div0 case of T.TEST each paired
  // difference is -1, so their deviation is 0. CHISQ.TEST wants equal shapes, not just equal
  // counts. Z.TEST on one value has no sample deviation unless a sigma is given.
  run({
      {"PROB", {xs, arr(3, 1, {0.2, 0.3, 0.5}), num(2), num(3)}, approx(0.8)},
      {"PROB", {xs, arr(3, 1, {0, 0.5, 0.5}), num(2), num(3)}, fails(ErrorKind::Num)},
      {"PROB", {xs, arr(3, 1, {0.2, 0.3, 0.49}), num(2), num(3)}, fails(ErrorKind::Num)},
      {"PROB", {xs, arr(3, 1, {0.2, 0.3, 0.5}), num(2)}, approx(0.3)},
      {"PROB", {xs, arr(3, 1, {0.2, 0.3, 0.5}), num(2), omitted()}, approx(0.3)},
      {"PROB", {xs, arr(2, 1, {0.5, 0.5}), num(2)}, fails(ErrorKind::NA)},
      {"T.TEST", {xs, xs, num(3), num(1)}, fails(ErrorKind::Num)},
      {"T.TEST", {xs, xs, num(1), num(4)}, fails(ErrorKind::Num)},
      {"T.TEST", {arr(1, 4, {1, 2, 3, 4}), xs, num(2), num(1)}, fails(ErrorKind::NA)},
      {"T.TEST", {xs, arr(3, 1, {2, 3, 4}), num(2), num(1)}, fails(ErrorKind::Div0)},
      {"CHISQ.TEST", {num(3), num(3)}, fails(ErrorKind::NA)},
      {"CHISQ.TEST", {arr(1, 2, {1, 2}), arr(2, 1, {1, 2})}, fails(ErrorKind::NA)},
      {"CHISQ.TEST", {arr(1, 2, {1, 2}), arr(1, 2, {0, 2})}, fails(ErrorKind::Div0)},
      {"F.TEST", {arr(1, 3, {1, 2, 3}), arr(1, 3, {5, 6, 7})}, approx(1)},
      {"F.TEST", {arr(1, 3, {1, 1, 1}), arr(1, 3, {5, 6, 7})}, fails(ErrorKind::Div0)},
      {"Z.TEST", {num(3), num(1)}, fails(ErrorKind::Div0)},
      {"Z.TEST", {num(3), num(1), num(0)}, fails(ErrorKind::Num)},
      {"Z.TEST", {ref(empty_block(2, 1)), num(1)}, fails(ErrorKind::NA)},
      {"Z.TEST", {num(3), num(3), num(1)}, exactly(0.5)},
  });
  // Types 2 and 3 accept samples of different sizes; 2.9 tails and 1.5 type mean two tails, paired.
  EXPECT_TRUE(call("T.TEST", {arr(1, 4, {1, 2, 3, 5}), xs, num(2), num(2)}).is_number());
  // The paired differences are -1, -2 and -2; they must vary, or both calls would fail with Div0.
  EXPECT_EQ(number_of(call("T.TEST", {xs, arr(3, 1, {2, 4, 5}), num(2.9), num(1.5)})),
            number_of(call("T.TEST", {xs, arr(3, 1, {2, 4, 5}), num(2), num(1)})));
  // Degrees of freedom: single rows of four cells use 3, 2 × 3 blocks use 2.
  EXPECT_NEAR(number_of(call("CHISQ.TEST", {arr(1, 4, {1, 2, 3, 4}), arr(1, 4, {2, 2, 2, 2})})),
              number_of(call("CHISQ.DIST.RT", {num(3), num(3)})), 1e-15);
  // The sum is 2.25, one term (observed - expected)² / expected per cell, and (2 - 1) · (3 - 1) =
  // 2 degrees of freedom. For the single row above it is (1 + 0 + 1 + 4) / 2 = 3.
  EXPECT_NEAR(number_of(call("CHISQ.TEST", {arr(2, 3, {1, 2, 3, 4, 5, 6}), arr(2, 3, {2, 2, 2, 4, 4, 4})})),
              number_of(call("CHISQ.DIST.RT", {num(0.5 + 0 + 0.5 + 0 + 0.25 + 1), num(2)})), 1e-15);
}

}  // namespace
}  // namespace quorvel::functions::stat_test
