// Powers, logarithms, angles, hyperbolic functions, counting, series, random numbers and bases.

#include <gtest/gtest.h>

#include <cmath>

#include "functions/tests/math_test_support.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;
// Calls the numeric functions by name with literal arguments and compares each answer with a value
// or an error kind. A row holds a label, the function name, its arguments and the expected result,
// so adding a case means adding a row. Many rows come in pairs that sit on either side of a limit,
// and the two halves should be changed together. This constant serves both as an input and as the
// base of expected values such as PI / 4, so changing its digits shifts both sides of those rows.
constexpr double PI = 3.141592653589793;

// The choice between the two error kinds matters here. POWER(0, 0) is #NUM! while POWER(0, -1) is
// #DIV/0!, and LOG(10, 1) is #DIV/0! because the logarithm of base 1 is 0. LOG(-1, 1) breaks both
// rules and expects #NUM!, which fixes the order of the checks. LOG(100) uses base 10 and gives 2,
// but an omitted base after the comma counts as 0 and fails. EXP(710) overflows, since a double
// ends near e^709.78.
TEST(MathElementary, PowersAndLogarithms) {
  // The random rows rely on a draw fixed at 0.25. RANDBETWEEN rounds the lower bound up and the
  // upper bound down, then picks by position: 1 to 4 has four values, and 0.25 * 4 = 1 step from 1
  // gives 2. For -5.5 and -1.5 the bounds become -5 and -2, and one step gives -4. For 1.2 and 1.8
  // they become 2 and 1, an empty interval, hence #NUM!.
  run_cases({
      {"ABS(-2.5)", "ABS", {n(-2.5)}, EXACT(2.5)},
      {"ABS(\"-3\")", "ABS", {s("-3")}, EXACT(3)},
      {"SIGN(-0.1)", "SIGN", {n(-0.1)}, EXACT(-1)},
      {"SIGN(0)", "SIGN", {n(0)}, EXACT(0)},
      {"SIGN(7)", "SIGN", {n(7)}, EXACT(1)},
      {"SQRT(-1)", "SQRT", {n(-1)}, E(NUM)},
      {"SQRT(0)", "SQRT", {n(0)}, EXACT(0)},
      {"SQRT(2)", "SQRT", {n(2)}, EXACT(std::sqrt(2.0))},
      {"SQRTPI(1)", "SQRTPI", {n(1)}, EXACT(std::sqrt(PI))},
      {"SQRTPI(-1)", "SQRTPI", {n(-1)}, E(NUM)},
      {"POWER(0, 0)", "POWER", {n(0), n(0)}, E(NUM)},
      {"POWER(0, -1)", "POWER", {n(0), n(-1)}, E(DIV0)},
      {"POWER(0, 2)", "POWER", {n(0), n(2)}, EXACT(0)},
      {"POWER(-8, 1/3)", "POWER", {n(-8), n(1.0 / 3)}, E(NUM)},
      {"POWER(-2, 3)", "POWER", {n(-2), n(3)}, EXACT(-8)},
      {"POWER(10, 400)", "POWER", {n(10), n(400)}, E(NUM)},
      {"EXP(1)", "EXP", {n(1)}, EXACT(std::exp(1.0))},
      {"EXP(710)", "EXP", {n(710)}, E(NUM)},
      {"LN(0)", "LN", {n(0)}, E(NUM)},
      {"LN(EXP(2))", "LN", {n(std::exp(2.0))}, N(2)},
      {"LOG(8, 2)", "LOG", {n(8), n(2)}, EXACT(3)},
      {"LOG(100)", "LOG", {n(100)}, EXACT(2)},
      {"LOG(100,) reads the omitted base as 0", "LOG", {n(100), omitted()}, E(NUM)},
      {"LOG(10, 1)", "LOG", {n(10), n(1)}, E(DIV0)},
      {"LOG(0)", "LOG", {n(0)}, E(NUM)},
      {"LOG(-1, 1) tests the number first", "LOG", {n(-1), n(1)}, E(NUM)},
      {"LOG(1000, 10)", "LOG", {n(1000), n(10)}, EXACT(3)},
      {"LOG(81, 3)", "LOG", {n(81), n(3)}, N(4)},
      {"LOG10(1E-5)", "LOG10", {n(1e-5)}, EXACT(-5)},
      {"LOG10(0)", "LOG10", {n(0)}, E(NUM)},
      {"PI()", "PI", {}, EXACT(PI)},
      {"PI(1)", "PI", {n(1)}, E(VALUE)},
      {"RAND(1)", "RAND", {n(1)}, E(VALUE)},
      {"RAND() draws from the context", "RAND", {}, EXACT(0.25)},
      {"RANDBETWEEN(1, 4) with the draw 0.25", "RANDBETWEEN", {n(1), n(4)}, EXACT(2)},
      {"RANDBETWEEN(1.2, 1.8)", "RANDBETWEEN", {n(1.2), n(1.8)}, E(NUM)},
      {"RANDBETWEEN(3, 3)", "RANDBETWEEN", {n(3), n(3)}, EXACT(3)},
      {"RANDBETWEEN(-5.5, -1.5)", "RANDBETWEEN", {n(-5.5), n(-1.5)}, EXACT(-4)},
  });
}

// 134217728 is 2^27, the first magnitude that SIN, COS and TAN refuse; 134217727 still has to
// match the standard library. SEC, CSCH and SECH have the same limit, even though SECH would
// simply approach 0 there. ATAN2 takes x before y, the reverse of std::atan2, which is why
// ATAN2(-1, 0) is PI and ATAN2(0, -1) is -PI / 2.
TEST(MathElementary, AnglesAndHyperbolicFunctions) {
  // Reciprocal functions give #DIV/0! at 0, whereas an argument outside the domain or an overflow
  // gives #NUM!. ACOT answers between 0 and PI, so ACOT(-1) is 3 * PI / 4 and not -PI / 4. The
  // ASINH rows rule out the plain log(x + sqrt(x * x + 1)): at 1E-10 adding x to 1 loses most of
  // its digits, and at 1E200 the square overflows. ACOTH(2) is half the logarithm of (2 + 1) / (2
  // - 1).
  run_cases({
      {"SIN(134217728)", "SIN", {n(134217728)}, E(NUM)},
      {"SIN(134217727)", "SIN", {n(134217727)}, EXACT(std::sin(134217727.0))},
      {"COS(-134217728)", "COS", {n(-134217728)}, E(NUM)},
      {"COS(0)", "COS", {n(0)}, EXACT(1)},
      {"TAN(134217728)", "TAN", {n(134217728)}, E(NUM)},
      {"TAN(134217727)", "TAN", {n(134217727)}, EXACT(std::tan(134217727.0))},
      {"SEC(0)", "SEC", {n(0)}, EXACT(1)},
      {"SEC(2^27)", "SEC", {n(134217728)}, E(NUM)},
      {"CSC(0)", "CSC", {n(0)}, E(DIV0)},
      {"CSC(PI/2)", "CSC", {n(PI / 2)}, EXACT(1)},
      {"COT(0)", "COT", {n(0)}, E(DIV0)},
      {"COT(PI/4)", "COT", {n(PI / 4)}, N(1)},
      {"ASIN(1.0001)", "ASIN", {n(1.0001)}, E(NUM)},
      {"ASIN(1)", "ASIN", {n(1)}, EXACT(PI / 2)},
      {"ACOS(-1)", "ACOS", {n(-1)}, EXACT(PI)},
      {"ACOS(-2)", "ACOS", {n(-2)}, E(NUM)},
      {"ATAN(1)", "ATAN", {n(1)}, EXACT(PI / 4)},
      {"ATAN2(0, 0)", "ATAN2", {n(0), n(0)}, E(DIV0)},
      {"ATAN2(1, 1)", "ATAN2", {n(1), n(1)}, EXACT(PI / 4)},
      {"ATAN2(-1, 0)", "ATAN2", {n(-1), n(0)}, EXACT(PI)},
      {"ATAN2(0, -1)", "ATAN2", {n(0), n(-1)}, EXACT(-PI / 2)},
      {"ACOT(0)", "ACOT", {n(0)}, EXACT(PI / 2)},
      {"ACOT(-1)", "ACOT", {n(-1)}, N(3 * PI / 4)},
      {"SINH(1)", "SINH", {n(1)}, EXACT(std::sinh(1.0))},
      {"SINH(1000)", "SINH", {n(1000)}, E(NUM)},
      {"COSH(-1)", "COSH", {n(-1)}, EXACT(std::cosh(1.0))},
      {"COSH(1000)", "COSH", {n(1000)}, E(NUM)},
      {"TANH(0.5)", "TANH", {n(0.5)}, EXACT(std::tanh(0.5))},
      {"TANH(1E6)", "TANH", {n(1e6)}, EXACT(1)},
      {"ASINH(0)", "ASINH", {n(0)}, EXACT(0)},
      {"ASINH(1E-10) keeps its precision", "ASINH", {n(1e-10)}, N(1e-10)},
      {"ASINH(-2)", "ASINH", {n(-2)}, N(std::asinh(-2.0))},
      {"ASINH(1E200)", "ASINH", {n(1e200)}, N(std::asinh(1e200))},
      {"ACOSH(1)", "ACOSH", {n(1)}, EXACT(0)},
      {"ACOSH(0.5)", "ACOSH", {n(0.5)}, E(NUM)},
      {"ACOSH(10)", "ACOSH", {n(10)}, N(std::acosh(10.0))},
      {"ATANH(1)", "ATANH", {n(1)}, E(NUM)},
      {"ATANH(0.5)", "ATANH", {n(0.5)}, N(std::atanh(0.5))},
      {"COTH(0)", "COTH", {n(0)}, E(DIV0)},
      {"COTH(1)", "COTH", {n(1)}, N(1 / std::tanh(1.0))},
      {"CSCH(0)", "CSCH", {n(0)}, E(DIV0)},
      {"CSCH(1)", "CSCH", {n(1)}, N(1 / std::sinh(1.0))},
      {"CSCH(2^27)", "CSCH", {n(134217728)}, E(NUM)},
      {"SECH(0)", "SECH", {n(0)}, EXACT(1)},
      {"SECH(2^27)", "SECH", {n(134217728)}, E(NUM)},
      {"ACOTH(1)", "ACOTH", {n(1)}, E(NUM)},
      {"ACOTH(0.5)", "ACOTH", {n(0.5)}, E(NUM)},
      {"ACOTH(2)", "ACOTH", {n(2)}, N(0.5 * std::log(3.0))},
      {"DEGREES(PI)", "DEGREES", {n(PI)}, EXACT(180)},
      {"RADIANS(180)", "RADIANS", {n(180)}, EXACT(PI)},
      {"SIN(\"x\")", "SIN", {s("x")}, E(VALUE)},
      {"COS(#N/A)", "COS", {e(NA)}, E(NA)},
  });
}

// Fractions are cut toward zero before the range check, so FACT(-0.5) becomes FACT(0) = 1 while
// FACT(-1) fails. 170! is the largest factorial a double can hold. FACTDOUBLE steps down by two:
// 6.9 gives 6 * 4 * 2 = 48 and 7 gives 7 * 5 * 3 * 1 = 105. It accepts -1 as 1 but refuses -2.
TEST(MathElementary, Counting) {
  // COMBIN(1000, 500) fits in a double although 1000! does not, so dividing full factorials would
  // fail this row; COMBIN(1030, 515) is itself too large. COMBINA(4, 3) equals COMBIN(6, 3) = 20.
  // MULTINOMIAL(2, 3, 4) is 9! / (2! * 3! * 4!) = 362880 / 288 = 1260, and its empty cells add
  // nothing, which leaves 1.
  run_cases({
      {"FACT(170)", "FACT", {n(170)}, N(7.257415615307994e306)},
      {"FACT(171)", "FACT", {n(171)}, E(NUM)},
      {"FACT(5.9)", "FACT", {n(5.9)}, EXACT(120)},
      {"FACT(-0.5)", "FACT", {n(-0.5)}, EXACT(1)},
      {"FACT(-1)", "FACT", {n(-1)}, E(NUM)},
      {"FACTDOUBLE(-1)", "FACTDOUBLE", {n(-1)}, EXACT(1)},
      {"FACTDOUBLE(0)", "FACTDOUBLE", {n(0)}, EXACT(1)},
      {"FACTDOUBLE(6.9)", "FACTDOUBLE", {n(6.9)}, EXACT(48)},
      {"FACTDOUBLE(7)", "FACTDOUBLE", {n(7)}, EXACT(105)},
      {"FACTDOUBLE(301)", "FACTDOUBLE", {n(301)}, E(NUM)},
      {"FACTDOUBLE(-2)", "FACTDOUBLE", {n(-2)}, E(NUM)},
      {"COMBIN(5, 2)", "COMBIN", {n(5), n(2)}, EXACT(10)},
      {"COMBIN(2, 5)", "COMBIN", {n(2), n(5)}, E(NUM)},
      {"COMBIN(5.9, 2.9)", "COMBIN", {n(5.9), n(2.9)}, EXACT(10)},
      {"COMBIN(1030, 515)", "COMBIN", {n(1030), n(515)}, E(NUM)},
      {"COMBIN(1000, 500)", "COMBIN", {n(1000), n(500)}, N(2.702882409454366e299, 1e-12)},
      {"COMBIN(49, 6)", "COMBIN", {n(49), n(6)}, EXACT(13983816)},
      {"COMBIN(-1, 0)", "COMBIN", {n(-1), n(0)}, E(NUM)},
      {"COMBINA(4, 3)", "COMBINA", {n(4), n(3)}, EXACT(20)},
      {"COMBINA(0, 0)", "COMBINA", {n(0), n(0)}, EXACT(1)},
      {"COMBINA(0, 2)", "COMBINA", {n(0), n(2)}, E(NUM)},
      {"PERMUT(5, 0)", "PERMUT", {n(5), n(0)}, EXACT(1)},
      {"PERMUT(5, 2)", "PERMUT", {n(5), n(2)}, EXACT(20)},
      {"PERMUT(3, 5)", "PERMUT", {n(3), n(5)}, E(NUM)},
      {"PERMUT(1E20, 2)", "PERMUT", {n(1e20), n(2)}, N(1e40)},
      {"PERMUT(1000, 500) overflows", "PERMUT", {n(1000), n(500)}, E(NUM)},
      {"PERMUTATIONA(3, 2)", "PERMUTATIONA", {n(3), n(2)}, EXACT(9)},
      {"PERMUTATIONA(-1, 2)", "PERMUTATIONA", {n(-1), n(2)}, E(NUM)},
      {"PERMUTATIONA(10, 400)", "PERMUTATIONA", {n(10), n(400)}, E(NUM)},
      {"MULTINOMIAL(2, 3, 4)", "MULTINOMIAL", {n(2), n(3), n(4)}, EXACT(1260)},
      {"MULTINOMIAL(range of empty cells)", "MULTINOMIAL", {column({empty(), empty()})}, EXACT(1)},
      {"MULTINOMIAL(-1, 2)", "MULTINOMIAL", {n(-1), n(2)}, E(NUM)},
      {"MULTINOMIAL(2.9, 1)", "MULTINOMIAL", {n(2.9), n(1)}, EXACT(3)},
  });
  // Above 9e15 the loop's value is returned without the final rounding.
  const Value c60 = call("COMBIN", {n(60), n(30)});
  // Stops the test on an error result, because the next line reads the value as a number.
  ASSERT_TRUE(c60.is_number());
  // Near 1.18e17 neighbouring doubles are 16 apart, so the tolerance of 1000 allows about 62 such
  // steps of accumulated rounding, a relative error below 1e-14.
  EXPECT_NEAR(c60.as_number(), 118264581564861424.0, 1e3);
}

// Each coefficient is multiplied by x raised to a power that starts at the second argument and
// grows by the third. For x = 2 that is 1 * 2 + 2 * 4 + 3 * 8 = 34, and for x = -2 with step 2 it
// is -2 + -8 = -10.
TEST(MathElementary, SeriesSum) {
  // With x = 0 the first power decides the outcome as it does for POWER: 0 gives #NUM!, -1 gives
  // #DIV/0! and 1 gives 0. An empty coefficient cell is #VALUE! here, unlike in MULTINOMIAL, where
  // it counts as 0. A plain number serves as a single coefficient: 5 * 2^3 = 40.
  run_cases({
      {"SERIESSUM(2, 1, 1, {1,2,3})",
       "SERIESSUM",
       {n(2), n(1), n(1), array(1, 3, {num(1), num(2), num(3)})},
       EXACT(34)},
      {"SERIESSUM(0, 0, 1, {1,2})", "SERIESSUM", {n(0), n(0), n(1), array(1, 2, {num(1), num(2)})}, E(NUM)},
      {"SERIESSUM(0, -1, 1, {1})", "SERIESSUM", {n(0), n(-1), n(1), array(1, 1, {num(1)})}, E(DIV0)},
      {"SERIESSUM(0, 1, 1, {1,2})", "SERIESSUM", {n(0), n(1), n(1), array(1, 2, {num(1), num(2)})}, EXACT(0)},
      {"SERIESSUM(-2, 0.5, 1, {1})", "SERIESSUM", {n(-2), n(0.5), n(1), array(1, 1, {num(1)})}, E(NUM)},
      {"SERIESSUM(-2, 1, 2, {1,1})", "SERIESSUM", {n(-2), n(1), n(2), array(1, 2, {num(1), num(1)})}, EXACT(-10)},
      {"SERIESSUM(2, 1, 1, {1,\"a\"})", "SERIESSUM", {n(2), n(1), n(1), array(1, 2, {num(1), txt("a")})}, E(VALUE)},
      {"SERIESSUM(2, 1, 1, range{1, empty})", "SERIESSUM", {n(2), n(1), n(1), column({num(1), empty()})}, E(VALUE)},
      {"SERIESSUM(2, 1, 1, {#N/A})", "SERIESSUM", {n(2), n(1), n(1), array(1, 1, {err(NA)})}, E(NA)},
      {"SERIESSUM(10, 400, 1, {1})", "SERIESSUM", {n(10), n(400), n(1), array(1, 1, {num(1)})}, E(NUM)},
      {"SERIESSUM(2, 3, 1, 5) a single coefficient", "SERIESSUM", {n(2), n(3), n(1), n(5)}, EXACT(40)},
  });
}

// The third argument of BASE is a minimum length: 101 is padded to 00000101, but 11111111 keeps
// its eight digits when only three are asked for. Radix 36 is accepted and 37 refused by both
// functions. Both also stop at 2^53, from which point a double no longer holds every whole number.
TEST(MathElementary, BaseAndDecimal) {
  // DECIMAL ignores case and outer blanks, but an inner blank is a bad digit. "zz" in base 36 is
  // 35 * 36 + 35 = 1295. The text of 256 zeros is refused although its value would be 0, so the
  // limit applies to the length and not to the result. A numeric argument is read through its
  // digits: 10 becomes "10", which is 2 in binary.
  run_cases({
      {"BASE(255, 16)", "BASE", {n(255), n(16)}, T("FF")},
      {"BASE(5, 2, 8)", "BASE", {n(5), n(2), n(8)}, T("00000101")},
      {"BASE(0, 2)", "BASE", {n(0), n(2)}, T("0")},
      {"BASE(35, 36)", "BASE", {n(35), n(36)}, T("Z")},
      {"BASE(255, 2, 3) is not cut", "BASE", {n(255), n(2), n(3)}, T("11111111")},
      {"BASE(-1, 2)", "BASE", {n(-1), n(2)}, E(NUM)},
      {"BASE(2^53, 2)", "BASE", {n(9007199254740992.0), n(2)}, E(NUM)},
      {"BASE(7, 37)", "BASE", {n(7), n(37)}, E(NUM)},
      {"BASE(7, 2, 256)", "BASE", {n(7), n(2), n(256)}, E(NUM)},
      {"DECIMAL(\"ff\", 16)", "DECIMAL", {s("ff"), n(16)}, EXACT(255)},
      {"DECIMAL(\"FF\", 16)", "DECIMAL", {s("FF"), n(16)}, EXACT(255)},
      {"DECIMAL(\"\", 2)", "DECIMAL", {s(""), n(2)}, EXACT(0)},
      {"DECIMAL(\"2\", 2)", "DECIMAL", {s("2"), n(2)}, E(NUM)},
      {"DECIMAL(\" 101 \", 2)", "DECIMAL", {s(" 101 "), n(2)}, EXACT(5)},
      {"DECIMAL(\"zz\", 36)", "DECIMAL", {s("zz"), n(36)}, EXACT(1295)},
      {"DECIMAL(\"1\", 37)", "DECIMAL", {s("1"), n(37)}, E(NUM)},
      {"DECIMAL(\"1 0\", 2) inner blank", "DECIMAL", {s("1 0"), n(2)}, E(NUM)},
      {"DECIMAL(2^53 in hex)", "DECIMAL", {s("20000000000000"), n(16)}, E(NUM)},
      {"DECIMAL(2^53 - 1 in hex)", "DECIMAL", {s("1FFFFFFFFFFFFF"), n(16)}, EXACT(9007199254740991.0)},
      {"DECIMAL(256 zeros, 2)", "DECIMAL", {s(std::string(256, '0')), n(2)}, E(NUM)},
      {"DECIMAL(10, 2) reads the number's text", "DECIMAL", {n(10), n(2)}, EXACT(2)},
  });
}

}  // namespace
}  // namespace quorvel::functions
