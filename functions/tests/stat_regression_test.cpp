// Paired statistics (correlation, regression line, covariance) and the least-squares fits
// LINEST, LOGEST, TREND and GROWTH.

#include "functions/tests/stat_test_support.hpp"

namespace quorvel::functions::stat_test {
namespace {

TEST(StatPaired, PairingAndGuards) {
  const EvalArg xs = arr(1, 4, {1, 2, 3, 4});
  const EvalArg ys = arr(1, 4, {2, 4, 5, 9});
  run({
      // Only the cell counts must agree: a 2 × 3 block pairs with a 3 × 2 block in row-major order.
      {"CORREL", {arr(2, 3, {1, 2, 3, 4, 5, 6}), arr(3, 2, {2, 4, 6, 8, 10, 13})}, approx(0.9970501410659874)},
      {"CORREL", {arr(5, 1, {1, 2, 3, 4, 5}), arr(4, 1, {1, 2, 3, 4})}, fails(ErrorKind::NA)},
      // A text or empty cell drops its position from both lists.
      {"SLOPE", {cells(1, 4, {N(2), T("x"), N(6), N(8)}), cells(1, 4, {N(1), N(2), Value(), N(4)})}, approx(2)},
      // An error anywhere wins, even beside a text cell; at one position the first range's error.
      {"SLOPE", {cells(1, 2, {T("x"), N(1)}), cells(1, 2, {E(ErrorKind::Num), N(2)})}, fails(ErrorKind::Num)},
      {"COVAR", {cells(1, 1, {E(ErrorKind::Ref)}), cells(1, 1, {E(ErrorKind::NA)})}, fails(ErrorKind::Ref)},
      // An argument that is an error itself (an undefined name) wins over counts that differ.
      {"SLOPE", {xs, EvalArg{E(ErrorKind::Name), false}}, fails(ErrorKind::Name)},
      {"SLOPE", {EvalArg{E(ErrorKind::Name), false}, xs}, fails(ErrorKind::Name)},
      {"CORREL", {num(5), num(6)}, fails(ErrorKind::Div0)},
      {"CORREL", {xs, arr(1, 4, {3, 3, 3, 3})}, fails(ErrorKind::Div0)},
      {"RSQ", {arr(1, 3, {3, 5, 7}), arr(1, 3, {1, 2, 3})}, approx(1)},
      {"SLOPE", {num(2), num(1)}, fails(ErrorKind::Div0)},
      {"INTERCEPT", {num(2), num(1)}, fails(ErrorKind::Div0)},
      {"INTERCEPT", {ys, xs}, approx(-0.5)},
      {"STEYX", {arr(1, 2, {1, 2}), arr(1, 2, {1, 2})}, fails(ErrorKind::Div0)},
      {"COVARIANCE.P", {num(3), num(4)}, exactly(0)},
      {"COVARIANCE.S", {num(3), num(4)}, fails(ErrorKind::Div0)},
      {"COVARIANCE.S", {xs, ys}, approx(11.0 / 3)},
      {"FORECAST", {txt("x"), cells(1, 1, {E(ErrorKind::NA)}), num(1)}, fails(ErrorKind::Value)},
      {"FORECAST", {num(5), ys, xs}, approx(10.5)},
  });
  // Points on one line: rounding may leave a tiny negative variance, which counts as 0.
  Value line = call("STEYX", {arr(1, 3, {0.3, 0.6, 0.9}), arr(1, 3, {0.1, 0.2, 0.3})});
  ASSERT_TRUE(line.is_number());
  EXPECT_GE(line.as_number(), 0);
  EXPECT_LT(line.as_number(), 1e-15);
  EXPECT_FALSE(std::signbit(line.as_number()));
}

// y = 2·x1 + 3·x2 + 1 with a little noise, in two columns of x.
EvalArg noisy_ys() { return arr(6, 1, {6.1, 12.9, 11.1, 19.2, 18.8, 27.0}); }
EvalArg two_columns() { return arr(6, 2, {1, 1, 2, 3, 3, 1, 4, 4, 5, 2, 6, 5}); }

TEST(StatFit, LinestLaysOutTheStatistics) {
  Value v = call("LINEST", {arr(3, 1, {3, 5, 7}), arr(3, 1, {1, 2, 3}), boolean(true), boolean(true)});
  // A perfect fit on small whole numbers: SS_res is 0, the standard error of y 0 and F refused.
  EXPECT_TRUE(is_block(v, 5, 2, {N(2), N(1), N(0), N(0), N(1), N(0), E(ErrorKind::Num), N(1), N(8), N(0)}));

  // Fitting against 1, 2, … n when known_xs is missing.
  EXPECT_TRUE(is_block(call("LINEST", {arr(1, 3, {3, 5, 7})}), 1, 2, {N(2), N(1)}));

  // Without constant the intercept is 0 and its standard error #N/A; LOGEST shows e^0 = 1.
  Value zero = call("LINEST", {arr(3, 1, {2, 4.5, 5.5}), arr(3, 1, {1, 2, 3}), boolean(false), boolean(true)});
  EXPECT_TRUE(matches(cell_of(zero, 0, 1), exactly(0)));
  EXPECT_TRUE(matches(cell_of(zero, 1, 1), fails(ErrorKind::NA)));
  EXPECT_TRUE(matches(cell_of(zero, 2, 1), approx(0.49099025303098276, 1e-12)));
  EXPECT_TRUE(matches(cell_of(zero, 3, 1), exactly(2)));
  Value log_zero = call("LOGEST", {arr(3, 1, {2, 4.5, 5.5}), arr(3, 1, {1, 2, 3}), boolean(false), boolean(true)});
  EXPECT_TRUE(matches(cell_of(log_zero, 0, 1), exactly(1)));

  // The statistics of a three-column layout fill the rest of rows 3 to 5 with #N/A.
  Value multi = call("LINEST", {noisy_ys(), two_columns(), boolean(true), boolean(true)});
  ASSERT_TRUE(multi.is_array());
  EXPECT_EQ(multi.as_array().rows, 5u);
  EXPECT_EQ(multi.as_array().cols, 3u);
  for (std::uint64_t r = 2; r < 5; ++r) EXPECT_TRUE(matches(cell_of(multi, r, 2), fails(ErrorKind::NA))) << r;
  EXPECT_TRUE(matches(cell_of(multi, 3, 1), exactly(3)));  // df = 6 − 2 − 1
}

TEST(StatFit, CollinearVariablesAreDropped) {
  // Two identical columns: the second is dropped, its coefficient and error are 0, df grows by one.
  Value both = call("LINEST", {arr(4, 1, {1, 3, 2, 5}), arr(4, 2, {1, 1, 2, 2, 3, 3, 4, 4}), boolean(true),
                               boolean(true)});
  Value one = call("LINEST", {arr(4, 1, {1, 3, 2, 5}), arr(4, 1, {1, 2, 3, 4}), boolean(true), boolean(true)});
  EXPECT_TRUE(matches(cell_of(both, 0, 0), exactly(0)));
  EXPECT_TRUE(matches(cell_of(both, 1, 0), exactly(0)));
  EXPECT_TRUE(matches(cell_of(both, 0, 1), approx(cell_of(one, 0, 0).as_number())));
  EXPECT_TRUE(matches(cell_of(both, 0, 2), approx(cell_of(one, 0, 1).as_number())));
  EXPECT_TRUE(matches(cell_of(both, 3, 1), exactly(2)));

  // A constant column is dropped with a constant (centred it is all zeros) but kept without one.
  const EvalArg with_constant_column = arr(3, 2, {1, 5, 2, 5, 3, 5});
  Value centred = call("LINEST", {arr(3, 1, {2, 4, 7}), with_constant_column, boolean(true), boolean(true)});
  EXPECT_TRUE(matches(cell_of(centred, 0, 0), exactly(0)));
  Value raw = call("LINEST", {arr(3, 1, {2, 4, 7}), with_constant_column, boolean(false), boolean(true)});
  EXPECT_FALSE(matches(cell_of(raw, 0, 0), exactly(0)));

  // One observation with a constant: everything dropped, the intercept is the y value.
  Value single = call("LINEST", {arr(1, 1, {4}), arr(1, 1, {2}), boolean(true), boolean(true)});
  EXPECT_TRUE(is_block(single, 5, 2,
                       {N(0), N(4), N(0), E(ErrorKind::Num), E(ErrorKind::Num), E(ErrorKind::Num),
                        E(ErrorKind::Num), N(0), N(0), N(0)}));
}

TEST(StatFit, InputShapesAndErrors) {
  run({
      {"LINEST", {arr(1, 5, {1, 2, 3, 4, 5}), arr(5, 1, {1, 2, 3, 4, 5})}, fails(ErrorKind::Ref)},
      {"LINEST", {arr(5, 1, {1, 2, 3, 4, 5}), arr(1, 5, {1, 2, 3, 4, 5})}, fails(ErrorKind::Ref)},
      {"LINEST", {cells(2, 1, {N(1), T("2")})}, fails(ErrorKind::Value)},
      {"LINEST", {cells(2, 1, {N(1), E(ErrorKind::Div0)})}, fails(ErrorKind::Div0)},
      {"LINEST", {arr(2, 1, {1, 2}), cells(2, 1, {N(1), Value()})}, fails(ErrorKind::Value)},
      {"LOGEST", {arr(3, 1, {1, 0, 2})}, fails(ErrorKind::Num)},
      {"GROWTH", {arr(3, 1, {1, -2, 2})}, fails(ErrorKind::Num)},
      {"LINEST", {arr(2, 1, {1, 2}), omitted(), txt("x")}, fails(ErrorKind::Value)},
      {"TREND", {arr(3, 1, {3, 5, 7}), arr(3, 1, {1, 2, 3}), cells(2, 1, {N(4), T("x")})}, fails(ErrorKind::Value)},
      {"TREND", {noisy_ys(), two_columns(), arr(1, 3, {1, 2, 3})}, fails(ErrorKind::Ref)},
  });
  // A row of y values reads each column of a two-row x block as one observation.
  Value row_fit = call("LINEST", {arr(1, 4, {5, 7, 10, 12}), arr(2, 4, {1, 2, 3, 4, 1, 1, 2, 2})});
  ASSERT_TRUE(row_fit.is_array());
  EXPECT_EQ(row_fit.as_array().cols, 3u);
  // known_ys and known_xs of the same 2-D shape pair cell by cell.
  EXPECT_TRUE(is_block(call("LINEST", {arr(2, 2, {3, 5, 7, 9}), arr(2, 2, {1, 2, 3, 4})}), 1, 2, {N(2), N(1)}));
}

TEST(StatFit, TrendAndGrowthPredictions) {
  const EvalArg ys = arr(3, 1, {3, 5, 7});
  const EvalArg xs = arr(3, 1, {1, 2, 3});
  EXPECT_TRUE(is_block(call("TREND", {ys, xs}), 3, 1, {N(3), N(5), N(7)}));
  EXPECT_TRUE(is_block(call("TREND", {arr(2, 3, {1, 2, 3, 4, 5, 6})}), 2, 3, {N(1), N(2), N(3), N(4), N(5), N(6)}));
  EXPECT_TRUE(is_block(call("TREND", {ys, xs, arr(1, 2, {4, 10})}), 1, 2, {N(9), N(21)}));
  EXPECT_TRUE(is_block(call("TREND", {ys, xs, arr(1, 2, {4, 10}), boolean(false)}), 1, 2,
                       {N(4 * 34.0 / 14), N(10 * 34.0 / 14)}));
  EXPECT_TRUE(is_block(call("GROWTH", {arr(3, 1, {2, 4, 8}), xs, num(4)}), 1, 1, {N(16)}));
  // Two variables in columns: each new row is one observation, one column of results.
  Value multi = call("TREND", {noisy_ys(), two_columns(), arr(2, 2, {1, 1, 2, 3})});
  ASSERT_TRUE(multi.is_array());
  EXPECT_EQ(multi.as_array().rows, 2u);
  EXPECT_EQ(multi.as_array().cols, 1u);
}

TEST(StatFit, RefusesFitsWithTooManyVariables) {
  // 65 x variables over 70 observations: refused before any matrix is built.
  std::vector<Value> ys;
  std::vector<Value> xs;
  for (int i = 0; i < 70; ++i) {
    ys.push_back(N(i * 0.5 + 1));
    for (int j = 0; j < 65; ++j) xs.push_back(N(((i * 31 + j * 17) % 97) * 1.0));
  }
  EXPECT_TRUE(matches(call("LINEST", {cells(70, 1, ys), cells(70, 65, xs)}), fails(ErrorKind::Num)));
  EXPECT_TRUE(matches(call("TREND", {cells(70, 1, ys), cells(70, 65, xs)}), fails(ErrorKind::Num)));
  // 64 variables are still fitted.
  std::vector<Value> narrow;
  for (int i = 0; i < 70; ++i) {
    for (int j = 0; j < 64; ++j) narrow.push_back(xs[static_cast<std::size_t>(i * 65 + j)]);
  }
  Value fitted = call("LINEST", {cells(70, 1, ys), cells(70, 64, narrow)});
  ASSERT_TRUE(fitted.is_array());
  EXPECT_EQ(fitted.as_array().cols, 65u);
}

}  // namespace
}  // namespace quorvel::functions::stat_test
