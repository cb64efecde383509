// Sums, products, GCD and LCM, and the rounding functions.

#include <gtest/gtest.h>

#include <cmath>

#include "functions/math_routines.hpp"
#include "functions/tests/math_test_support.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

// A direct argument and a referenced cell are read by different rules. The text "3" passed
// directly is converted, so SUM gives 3 + 4 = 7, while the same text in a referenced cell is
// skipped and leaves 4. The 0.1 + 0.2 row expects the plain double sum, so cleaning the total to
// 0.3 would break it. A total that overflows, as 1E308 + 1E308 does, must become #NUM! and not
// infinity. PRODUCT over empty cells is 0, not the neutral 1.
TEST(MathSums, SumsAndProducts) {
  // SUMPRODUCT compares shapes, so a 2x1 array against a 1x2 array is #VALUE! although both hold
  // two cells. Text inside an array counts as 0, but an error still wins even when its partner is
  // text. The SUMX functions compare only cell counts: a row and a column give (1-3)^2 + (2-5)^2 =
  // 13. They drop a pair when either side is no number, leaving (1-0)^2 + (4-2)^2 = 5 in the
  // skipping row. Unequal counts give #N/A, and no usable pair gives #DIV/0!.
  run_cases({
      {"SUM(range of texts)", "SUM", {column({txt("a"), txt("b")})}, EXACT(0)},
      {"SUM(\"3\", 4)", "SUM", {s("3"), n(4)}, EXACT(7)},
      {"SUM(A1, 4) with A1 the text 3", "SUM", {ref(txt("3")), n(4)}, EXACT(4)},
      {"SUM(TRUE, 1)", "SUM", {b(true), n(1)}, EXACT(2)},
      {"SUM(\"x\")", "SUM", {s("x")}, E(VALUE)},
      {"SUM(range with #N/A)", "SUM", {column({num(1), err(NA)})}, E(NA)},
      {"SUM(0.1, 0.2) adds in order", "SUM", {n(0.1), n(0.2)}, EXACT(0.1 + 0.2)},
      {"SUM(1E308, 1E308)", "SUM", {n(1e308), n(1e308)}, E(NUM)},
      {"SUMSQ(3, range{4, text})", "SUMSQ", {n(3), column({num(4), txt("x")})}, EXACT(25)},
      {"PRODUCT(2, 3, 4)", "PRODUCT", {n(2), n(3), n(4)}, EXACT(24)},
      {"PRODUCT(range of empty cells)", "PRODUCT", {column({empty(), empty()})}, EXACT(0)},
      {"PRODUCT(-2, 0) has no -0", "PRODUCT", {n(-2), n(0)}, EXACT(0)},
      {"SUMPRODUCT({1,2},{3,4})",
       "SUMPRODUCT",
       {array(1, 2, {num(1), num(2)}), array(1, 2, {num(3), num(4)})},
       EXACT(11)},
      {"SUMPRODUCT({1,2},{3,4,5})",
       "SUMPRODUCT",
       {array(1, 2, {num(1), num(2)}), array(1, 3, {num(3), num(4), num(5)})},
       E(VALUE)},
      {"SUMPRODUCT({1;2},{3,4}) shapes differ",
       "SUMPRODUCT",
       {array(2, 1, {num(1), num(2)}), array(1, 2, {num(3), num(4)})},
       E(VALUE)},
      {"SUMPRODUCT({1,\"a\"},{1,1})",
       "SUMPRODUCT",
       {array(1, 2, {num(1), txt("a")}), array(1, 2, {num(1), num(1)})},
       EXACT(1)},
      {"SUMPRODUCT(\"a\", 1)", "SUMPRODUCT", {s("a"), n(1)}, E(VALUE)},
      {"SUMPRODUCT(range with #DIV/0!, range)",
       "SUMPRODUCT",
       {column({num(1), err(DIV0)}), column({num(1), num(1)})},
       E(DIV0)},
      {"SUMPRODUCT(range, range with error after text)",
       "SUMPRODUCT",
       {column({txt("a"), num(2)}), column({err(NA), num(1)})},
       E(NA)},
      {"SUMPRODUCT(range{2, TRUE, empty}) single argument",
       "SUMPRODUCT",
       {column({num(2), boolean(true), empty()})},
       EXACT(2)},
      {"SUMPRODUCT({1,2},{3,4},{2,2})",
       "SUMPRODUCT",
       {array(1, 2, {num(1), num(2)}), array(1, 2, {num(3), num(4)}), array(1, 2, {num(2), num(2)})},
       EXACT(22)},
      {"SUMPRODUCT(3, 4)", "SUMPRODUCT", {n(3), n(4)}, EXACT(12)},
      {"SUMX2MY2({1,2,3},{4,5})",
       "SUMX2MY2",
       {array(1, 3, {num(1), num(2), num(3)}), array(1, 2, {num(4), num(5)})},
       E(NA)},
      {"SUMX2MY2(text range, text range)", "SUMX2MY2", {column({txt("a")}), column({txt("b")})}, E(DIV0)},
      {"SUMX2MY2({2,3},{1,1})", "SUMX2MY2", {array(1, 2, {num(2), num(3)}), array(1, 2, {num(1), num(1)})}, EXACT(11)},
      {"SUMX2PY2({2,3},{1,1})", "SUMX2PY2", {array(1, 2, {num(2), num(3)}), array(1, 2, {num(1), num(1)})}, EXACT(15)},
      {"SUMXMY2 over a row and a column of equal count",
       "SUMXMY2",
       {array(1, 2, {num(1), num(2)}), column({num(3), num(5)})},
       EXACT(13)},
      {"SUMXMY2 skips pairs with a non-number",
       "SUMXMY2",
       {column({num(1), txt("x"), num(4)}), column({num(0), num(1), num(2)})},
       EXACT(5)},
      {"SUMXMY2 error in the second argument", "SUMXMY2", {column({num(1)}), column({err(NUM)})}, E(NUM)},
      {"PERCENTOF({1,2},{1,2,3,4})",
       "PERCENTOF",
       {column({num(1), num(2)}), column({num(1), num(2), num(3), num(4)})},
       N(0.3)},
      {"PERCENTOF(1, {1,-1})", "PERCENTOF", {n(1), column({num(1), num(-1)})}, E(DIV0)},
      {"PERCENTOF(1, #N/A)", "PERCENTOF", {n(1), e(NA)}, E(NA)},
  });
}

// Arguments are cut to whole numbers first, so LCM(2.9, 3) is LCM(2, 3) = 6, and negative ones
// give #NUM!. A range without numbers leaves the neutral start value: 0 for GCD and 1 for LCM. The
// largest accepted argument is 2^53 - 1; 2^53 itself is refused.
TEST(MathSums, GcdAndLcm) {
  // The LCM rows pin the limit on the result. 2^26 and 2^26 + 1 share no factor, so their LCM is
  // 2^52 + 2^26, which fits, while 2^26 * (2^27 + 1) = 2^53 + 2^26 does not. The product of 2^32 +
  // 1 and 2^32 + 3 is 2^64 + 2^34 + 3. In 64-bit unsigned arithmetic it would wrap to 2^34 + 3 and
  // look valid, so the overflow has to be detected before or during the multiplication, not from
  // the wrapped product.
  run_cases({
      {"GCD(12, 18)", "GCD", {n(12), n(18)}, EXACT(6)},
      {"GCD(0, 0)", "GCD", {n(0), n(0)}, EXACT(0)},
      {"GCD(range{12, 18, 27})", "GCD", {column({num(12), num(18), num(27)})}, EXACT(3)},
      {"GCD(-4, 2)", "GCD", {n(-4), n(2)}, E(NUM)},
      {"GCD(2^53, 2)", "GCD", {n(9007199254740992.0), n(2)}, E(NUM)},
      {"GCD(2^53-1, 1)", "GCD", {n(9007199254740991.0), n(1)}, EXACT(1)},
      {"GCD(range of texts)", "GCD", {column({txt("a")})}, EXACT(0)},
      {"LCM(4, 6)", "LCM", {n(4), n(6)}, EXACT(12)},
      {"LCM(4, 0)", "LCM", {n(4), n(0)}, EXACT(0)},
      {"LCM(-2, 4)", "LCM", {n(-2), n(4)}, E(NUM)},
      {"LCM(2.9, 3)", "LCM", {n(2.9), n(3)}, EXACT(6)},
      {"LCM(range of texts)", "LCM", {column({txt("a")})}, EXACT(1)},
      {"LCM(2^53-1, 2^53-2) overflows", "LCM", {n(9007199254740991.0), n(9007199254740990.0)}, E(NUM)},
      {"LCM(2^32 + 1, 2^32 + 3) does not wrap around", "LCM", {n(4294967297.0), n(4294967299.0)}, E(NUM)},
      {"LCM(2^26, 2^27 + 1) reaches 2^53", "LCM", {n(67108864), n(134217729)}, E(NUM)},
      {"LCM(2^26, 2^26 + 1)", "LCM", {n(67108864), n(67108865)}, EXACT(67108864.0 * 67108865.0)},
  });
}

// ROUND sends halves away from zero, so -2.5 becomes -3. It must work on the decimal number the
// user sees: the double for 2.675 lies slightly below it and the one for 1.005 below 1.005, yet
// 2.68 and 1.01 are expected. A fractional digit count is truncated, so 1.9 means one digit.
TEST(MathRounding, DigitsAndDirections) {
  // ROUNDUP moves away from zero and ROUNDDOWN and TRUNC towards it, while INT goes down:
  // TRUNC(-4.9) is -4 but INT(-2.5) is -3. The sum 0.1 + 0.2 is stored as 0.30000000000000004, and
  // rounding that up naively to one digit would give 0.4 instead of 0.3. Extreme digit counts must
  // not leak infinity or NaN: ROUNDUP(5, -309) would need 1E309 and is #NUM!, while ROUNDDOWN with
  // -400 digits is simply 0. EVEN and ODD also move away from zero, so ODD(-1.5) is -3.
  run_cases({
      {"ROUND(2.675, 2)", "ROUND", {n(2.675), n(2)}, EXACT(2.68)},
      {"ROUND(2.5, 0)", "ROUND", {n(2.5), n(0)}, EXACT(3)},
      {"ROUND(-2.5, 0)", "ROUND", {n(-2.5), n(0)}, EXACT(-3)},
      {"ROUND(-0.5, 0)", "ROUND", {n(-0.5), n(0)}, EXACT(-1)},
      {"ROUND(1.005, 2)", "ROUND", {n(1.005), n(2)}, EXACT(1.01)},
      {"ROUND(9.96, 1)", "ROUND", {n(9.96), n(1)}, EXACT(10)},
      {"ROUND(0.004, 0)", "ROUND", {n(0.004), n(0)}, EXACT(0)},
      {"ROUND(1234.5678, -2)", "ROUND", {n(1234.5678), n(-2)}, EXACT(1200)},
      {"ROUND(5, -1)", "ROUND", {n(5), n(-1)}, EXACT(10)},
      {"ROUND(1, 1000)", "ROUND", {n(1), n(1000)}, EXACT(1)},
      {"ROUND(1.25, 1.9) truncates the digits", "ROUND", {n(1.25), n(1.9)}, EXACT(1.3)},
      {"ROUND(\"x\", 1)", "ROUND", {s("x"), n(1)}, E(VALUE)},
      {"ROUND(1, #N/A)", "ROUND", {n(1), e(NA)}, E(NA)},
      {"ROUNDUP(3.2, 0)", "ROUNDUP", {n(3.2), n(0)}, EXACT(4)},
      {"ROUNDUP(-1.21, 1)", "ROUNDUP", {n(-1.21), n(1)}, EXACT(-1.3)},
      {"ROUNDUP(0.1 + 0.2, 15)", "ROUNDUP", {n(0.1 + 0.2), n(15)}, EXACT(0.3)},
      {"ROUNDUP(0.1 + 0.2, 1)", "ROUNDUP", {n(0.1 + 0.2), n(1)}, EXACT(0.3)},
      {"ROUNDUP(1234, -2)", "ROUNDUP", {n(1234), n(-2)}, EXACT(1300)},
      {"ROUNDUP(1E300, -400) is beyond the largest number", "ROUNDUP", {n(1e300), n(-400)}, E(NUM)},
      {"ROUNDUP(5, -309)", "ROUNDUP", {n(5), n(-309)}, E(NUM)},
      {"ROUNDUP(1E-300, -100)", "ROUNDUP", {n(1e-300), n(-100)}, EXACT(1e100)},
      {"ROUNDDOWN(1E300, -400)", "ROUNDDOWN", {n(1e300), n(-400)}, EXACT(0)},
      {"ROUNDDOWN(-3.7, 0)", "ROUNDDOWN", {n(-3.7), n(0)}, EXACT(-3)},
      {"ROUNDDOWN(5, -1)", "ROUNDDOWN", {n(5), n(-1)}, EXACT(0)},
      {"ROUNDDOWN(-0.4, 0) has no -0", "ROUNDDOWN", {n(-0.4), n(0)}, EXACT(0)},
      {"TRUNC(1234.5, -2)", "TRUNC", {n(1234.5), n(-2)}, EXACT(1200)},
      {"TRUNC(-4.9)", "TRUNC", {n(-4.9)}, EXACT(-4)},
      {"TRUNC(1.23456, 3)", "TRUNC", {n(1.23456), n(3)}, EXACT(1.234)},
      {"TRUNC(4.9, ) reads the omitted digits as 0", "TRUNC", {n(4.9), omitted()}, EXACT(4)},
      {"INT(-2.5)", "INT", {n(-2.5)}, EXACT(-3)},
      {"INT(2.9)", "INT", {n(2.9)}, EXACT(2)},
      {"EVEN(1.5)", "EVEN", {n(1.5)}, EXACT(2)},
      {"EVEN(-1)", "EVEN", {n(-1)}, EXACT(-2)},
      {"EVEN(0)", "EVEN", {n(0)}, EXACT(0)},
      {"EVEN(2)", "EVEN", {n(2)}, EXACT(2)},
      {"ODD(0)", "ODD", {n(0)}, EXACT(1)},
      {"ODD(2)", "ODD", {n(2)}, EXACT(3)},
      {"ODD(-1.5)", "ODD", {n(-1.5)}, EXACT(-3)},
      {"ODD(0.1 + 0.2 + 0.7) is ODD(1)", "ODD", {n(0.1 + 0.2 + 0.7)}, EXACT(1)},
  });
}

// The sign of the significance matters for MROUND, CEILING and FLOOR. CEILING(-2.5, 1) goes up to
// -2, but with -1 it goes away from zero to -3; a positive number with a negative significance is
// #NUM!. MROUND refuses mixed signs in both directions unless the number is 0. Zero significance
// differs too: CEILING(5, 0) is 0, FLOOR(5, 0) is #DIV/0! and FLOOR(0, 0) is 0.
TEST(MathRounding, Multiples) {
  // The PRECISE, ISO and MATH variants ignore the sign of the significance, so 4.3 with -2 goes up
  // to 6. Leaving it out means 1, but a reference to an empty cell means 0 and gives 0. A nonzero
  // third argument of the MATH variants reverses the direction for negative numbers only:
  // CEILING.MATH(-5.5, 2) is -4, and with mode 1 it is -6. For 0.1 + 0.2 over 0.1 the raw quotient
  // is 3.0000000000000004; rounding it up to 4 would yield 0.4, so the noise must be removed
  // before the step is chosen.
  run_cases({
      {"MROUND(10, 3)", "MROUND", {n(10), n(3)}, EXACT(9)},
      {"MROUND(-10, 3)", "MROUND", {n(-10), n(3)}, E(NUM)},
      {"MROUND(-10, -3)", "MROUND", {n(-10), n(-3)}, EXACT(-9)},
      {"MROUND(7.5, 5)", "MROUND", {n(7.5), n(5)}, EXACT(10)},
      {"MROUND(0, -5)", "MROUND", {n(0), n(-5)}, EXACT(0)},
      {"MROUND(1.3, 0.1)", "MROUND", {n(1.3), n(0.1)}, EXACT(1.3)},
      {"CEILING(-2.5, 1)", "CEILING", {n(-2.5), n(1)}, EXACT(-2)},
      {"CEILING(-2.5, -1)", "CEILING", {n(-2.5), n(-1)}, EXACT(-3)},
      {"CEILING(2.5, -1)", "CEILING", {n(2.5), n(-1)}, E(NUM)},
      {"CEILING(5, 0)", "CEILING", {n(5), n(0)}, EXACT(0)},
      {"CEILING(4.3, 0.5)", "CEILING", {n(4.3), n(0.5)}, EXACT(4.5)},
      {"CEILING(0.1 + 0.2, 0.1)", "CEILING", {n(0.1 + 0.2), n(0.1)}, EXACT(0.3)},
      {"FLOOR(5, 0)", "FLOOR", {n(5), n(0)}, E(DIV0)},
      {"FLOOR(0, 0)", "FLOOR", {n(0), n(0)}, EXACT(0)},
      {"FLOOR(-2.5, 1)", "FLOOR", {n(-2.5), n(1)}, EXACT(-3)},
      {"FLOOR(-2.5, -1)", "FLOOR", {n(-2.5), n(-1)}, EXACT(-2)},
      {"FLOOR(2.5, -1)", "FLOOR", {n(2.5), n(-1)}, E(NUM)},
      {"FLOOR(0.3, 0.1) does not drop to 0.2", "FLOOR", {n(0.1 + 0.2), n(0.1)}, EXACT(0.3)},
      {"CEILING.PRECISE(4.3)", "CEILING.PRECISE", {n(4.3)}, EXACT(5)},
      {"CEILING.PRECISE(-4.3)", "CEILING.PRECISE", {n(-4.3)}, EXACT(-4)},
      {"CEILING.PRECISE(4.3, -2)", "CEILING.PRECISE", {n(4.3), n(-2)}, EXACT(6)},
      {"CEILING.PRECISE(5, 0)", "CEILING.PRECISE", {n(5), n(0)}, EXACT(0)},
      {"CEILING.PRECISE(4.3, ) omitted significance is 1", "CEILING.PRECISE", {n(4.3), omitted()}, EXACT(5)},
      {"CEILING.PRECISE(4.3, A1) with A1 empty", "CEILING.PRECISE", {n(4.3), blank_cell()}, EXACT(0)},
      {"ISO.CEILING(4.3, -2)", "ISO.CEILING", {n(4.3), n(-2)}, EXACT(6)},
      {"ISO.CEILING(-4.3)", "ISO.CEILING", {n(-4.3)}, EXACT(-4)},
      {"CEILING.MATH(-5.5, 2)", "CEILING.MATH", {n(-5.5), n(2)}, EXACT(-4)},
      {"CEILING.MATH(-5.5, 2, 1)", "CEILING.MATH", {n(-5.5), n(2), n(1)}, EXACT(-6)},
      {"CEILING.MATH(5.5, -2, 1)", "CEILING.MATH", {n(5.5), n(-2), n(1)}, EXACT(6)},
      {"CEILING.MATH(0.1 + 0.2, 0.1)", "CEILING.MATH", {n(0.1 + 0.2), n(0.1)}, EXACT(0.3)},
      {"CEILING.MATH(2.1)", "CEILING.MATH", {n(2.1)}, EXACT(3)},
      {"CEILING.MATH(1, 1, \"x\")", "CEILING.MATH", {n(1), n(1), s("x")}, E(VALUE)},
      {"FLOOR.MATH(-5.5, 2)", "FLOOR.MATH", {n(-5.5), n(2)}, EXACT(-6)},
      {"FLOOR.MATH(-5.5, 2, 1)", "FLOOR.MATH", {n(-5.5), n(2), n(1)}, EXACT(-4)},
      {"FLOOR.MATH(5.5)", "FLOOR.MATH", {n(5.5)}, EXACT(5)},
      {"FLOOR.PRECISE(-2.5)", "FLOOR.PRECISE", {n(-2.5)}, EXACT(-3)},
      {"FLOOR.PRECISE(2.5, -1)", "FLOOR.PRECISE", {n(2.5), n(-1)}, EXACT(2)},
      {"FLOOR.PRECISE(0, 2)", "FLOOR.PRECISE", {n(0), n(2)}, EXACT(0)},
  });
}

// MOD takes the sign of the divisor because its quotient is rounded down: -3 - 2 * (-2) = 1 and 3
// - (-2) * (-2) = -1. QUOTIENT cuts towards zero instead, so -3.5 becomes -3.
TEST(MathRounding, RemaindersAndQuotients) {
  // For -1E-20 and 1, adding the divisor back rounds to exactly 1 in doubles, which is no valid
  // remainder, so 0 is expected. 0.3 and 0.1 show that the two functions treat noise differently:
  // the double remainder is about 0.09999999999999998 and MOD cleans it to 0.1, whereas QUOTIENT
  // reads 2.9999999999999996 as 3.
  run_cases({
      {"MOD(-3, 2)", "MOD", {n(-3), n(2)}, EXACT(1)},
      {"MOD(3, -2)", "MOD", {n(3), n(-2)}, EXACT(-1)},
      {"MOD(5, 0)", "MOD", {n(5), n(0)}, E(DIV0)},
      {"MOD(5.5, 2)", "MOD", {n(5.5), n(2)}, EXACT(1.5)},
      {"MOD(-1E-20, 1) stays below the divisor", "MOD", {n(-1e-20), n(1)}, EXACT(0)},
      {"MOD(0.3, 0.1) is cleaned to 15 digits", "MOD", {n(0.3), n(0.1)}, EXACT(0.1)},
      {"QUOTIENT(-7, 2)", "QUOTIENT", {n(-7), n(2)}, EXACT(-3)},
      {"QUOTIENT(0.3, 0.1)", "QUOTIENT", {n(0.3), n(0.1)}, EXACT(3)},
      {"QUOTIENT(5, 0)", "QUOTIENT", {n(5), n(0)}, E(DIV0)},
  });
}

// These calls bypass the dispatcher, so they can pass values such as infinity and see the raw
// double that comes back.
TEST(MathRounding, RoundByModeDirectly) {
  EXPECT_EQ(round_by_mode(2.5, 0, true), 3);
  EXPECT_EQ(round_by_mode(-2.5, 0, false), -2);
  // Infinity must come back as it is; scaling it and subtracting could turn it into NaN.
  EXPECT_TRUE(std::isinf(round_by_mode(INFINITY, 2, true)));
  // Doubles near 1e17 are 16 apart, so there is no decimal digit left to round.
  EXPECT_EQ(round_by_mode(1e17, 1, true), 1e17);  // too large to move
  // A factor of 10^400 does not fit a double, so this case needs an answer that does not depend on
  // computing it.
  EXPECT_EQ(round_by_mode(123.456, -400, false), 0);
}

// ROUND takes single numbers, so a range or array argument is spread: the function runs once per
// cell, and a single argument is reused for each run.
TEST(MathRounding, LiftedNumberArgumentGivesAnArray) {
  // The text cell fails alone; its #VALUE! stays in the third place and the two numbers are still
  // rounded.
  const Value got = call("ROUND", {range(3, 1, {num(1.234), num(2.345), txt("x")}), n(2)});
  expect_array(got, 3, 1, {EXACT(1.23), EXACT(2.35), E(VALUE)}, "ROUND(A1:A3, 2)");
  // The digits given as an array broadcast too.
  expect_array(call("ROUND", {n(1.2345), array(1, 2, {num(1), num(3)})}), 1, 2, {EXACT(1.2), EXACT(1.235)},
               "ROUND(1.2345, {1,3})");
}

}  // namespace
}  // namespace quorvel::functions
