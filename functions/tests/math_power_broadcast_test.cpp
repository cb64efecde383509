// POWER, whose two arguments are both lifted, applied element by element over arrays of different
// shapes through the dispatcher.

#include <gtest/gtest.h>

#include <cmath>

#include "functions/tests/math_test_support.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

TEST(PowerOverArrays, AColumnAgainstARowGivesEveryPair) {
  const Value got = call("POWER", {lit(number_column(3, 1)), lit(number_row(4, 0))});
  std::vector<Want> cells;
  for (int base = 1; base <= 3; ++base) {
    for (int exponent = 0; exponent <= 3; ++exponent) cells.push_back(EXACT(std::pow(base, exponent)));
  }
  expect_array(got, 3, 4, cells, "POWER({1;2;3},{0,1,2,3})");
}

TEST(PowerOverArrays, PositionsOutsideTheSmallerArrayAreNotAvailable) {
  const Value got =
      call("POWER", {array(2, 2, {num(1), num(2), num(3), num(4)}), array(3, 3, std::vector<Value>(9, num(2)))});
  const Want na = E(ErrorKind::NA);
  expect_array(got, 3, 3, {EXACT(1), EXACT(4), na, EXACT(9), EXACT(16), na, na, na, na},
               "POWER({1,2;3,4},{2,2,2;2,2,2;2,2,2})");
}

TEST(PowerOverArrays, AResultOverTenMillionCellsIsRefused) {
  // 10,004,000 cells, then 10^12 cells: refused before any element is computed (the dispatcher's own
  // tests count the calls).
  EXPECT_TRUE(matches(call("POWER", {lit(number_column(4000)), lit(number_row(2501))}), E(ErrorKind::Num)));
  EXPECT_TRUE(matches(call("POWER", {lit(number_column(1'000'000)), lit(number_row(1'000'000))}), E(ErrorKind::Num)));
}

}  // namespace
}  // namespace quorvel::functions
