// Averages, deviations, extremes and counts: argument coercion, guards and the arithmetic.

#include "functions/tests/stat_test_support.hpp"

namespace quorvel::functions::stat_test {
namespace {

// Cells of a range holding TRUE and the text "2".
EvalArg true_and_text() { return ref(cells(2, 1, {B(true), T("2")})); }

// Where a value comes from decides whether it counts. TRUE and "2" passed directly average to (1 +
// 2) / 2 = 1.5; in a range AVERAGE skips both and has nothing to divide by. AVERAGEA keeps such
// cells, with TRUE as 1 and text as 0 even when it looks numeric, giving (1 + 0) / 2 = 0.5.
TEST(StatAverages, DirectAndReferencedValuesAreReadDifferently) {
  // A reference to one cell follows the range rule, so AVERAGEA over TRUE, "2" and a direct 4 is
  // (1 + 0 + 4) / 3. With several errors the first one met is returned, here #REF! before #NUM!.
  // An omitted argument is not a 0: it would pull the average down to 2.
  run({
      {"AVERAGE", {boolean(true), txt("2")}, approx(1.5), "direct boolean and numeric text count"},
      {"AVERAGE", {true_and_text()}, fails(ErrorKind::Div0), "range cells of text and booleans are ignored"},
      {"AVERAGEA", {true_and_text()}, approx(0.5), "the A rule counts TRUE as 1 and text as 0"},
      {"AVERAGE", {ref(boolean(true)), ref(txt("2")), num(4)}, approx(4), "single referenced cells are ignored"},
      {"AVERAGEA", {ref(boolean(true)), ref(txt("2")), num(4)}, approx(5.0 / 3), "A rule on single cells"},
      {"AVERAGE", {txt("abc")}, fails(ErrorKind::Value), "direct text that is no number"},
      {"AVERAGE", {txt(" 50% ")}, approx(0.5), "direct text read as typed input, trimmed"},
      {"AVERAGE", {num(1), err(ErrorKind::NA)}, fails(ErrorKind::NA), "a direct error"},
      {"AVERAGE", {cells(1, 3, {N(1), E(ErrorKind::Div0), N(3)})}, fails(ErrorKind::Div0), "an error cell"},
      {"MAX", {ref(cells(3, 1, {N(5), E(ErrorKind::Ref), E(ErrorKind::Num)}))}, fails(ErrorKind::Ref),
       "the first error in row-major order"},
      {"AVERAGE", {omitted(), num(4)}, approx(4), "an omitted argument contributes nothing"},
  });
}

// Sample statistics divide by n - 1, so one number gives #DIV/0!, while the population forms
// divide by n and return 0. KURT needs four numbers and SKEW three, and KURT also fails when all
// numbers are equal.
TEST(StatAverages, GuardsOnTooFewNumbers) {
  // A range with cells but no numbers. The outcome depends on the function: MIN gives 0, DEVSQ and
  // AVEDEV give #NUM!, and VAR.P gives #DIV/0!.
  const EvalArg none = ref(empty_block(2, 2));
  // VARPA reads the text as 0 and TRUE as 1: the mean is 0.5 and the variance (0.25 + 0.25) / 2 =
  // 0.25. STANDARDIZE computes (7 - 4) / 1.5 = 2.
  run({
      {"STDEV", {num(5)}, fails(ErrorKind::Div0), "sample deviation of one number"},
      {"VAR.S", {num(5)}, fails(ErrorKind::Div0), "sample variance of one number"},
      {"STDEV.P", {num(5)}, exactly(0), "population deviation of one number"},
      {"VAR.P", {num(5)}, exactly(0), "population variance of one number"},
      {"STDEVA", {boolean(true)}, fails(ErrorKind::Div0), "A sample deviation of one value"},
      {"VARPA", {ref(cells(1, 2, {T("x"), B(true)}))}, approx(0.25), "text 0 and TRUE 1"},
      {"MIN", {none}, exactly(0), "no numbers"},
      {"MINA", {ref(cells(1, 1, {B(true)}))}, exactly(1), "TRUE counts as 1"},
      {"MAXA", {ref(cells(1, 2, {T("a"), T("b")}))}, exactly(0), "text counts as 0"},
      {"MAX", {num(-3), num(-7)}, exactly(-3), "negative numbers"},
      {"DEVSQ", {none}, fails(ErrorKind::Num), "no numbers"},
      {"VAR.P", {none}, fails(ErrorKind::Div0), "no numbers"},
      {"AVEDEV", {none}, fails(ErrorKind::Num), "no numbers"},
      {"GEOMEAN", {num(4), num(9)}, approx(6), "two positive numbers"},
      {"GEOMEAN", {num(4), num(0)}, fails(ErrorKind::Num), "a zero"},
      {"HARMEAN", {num(-1), num(2)}, fails(ErrorKind::Num), "a negative number"},
      {"HARMEAN", {num(1), num(4), num(4)}, approx(2), "3 / (1 + 1/4 + 1/4)"},
      {"KURT", {num(1), num(2), num(3)}, fails(ErrorKind::Div0), "three numbers"},
      {"KURT", {num(2), num(2), num(2), num(2)}, fails(ErrorKind::Div0), "no spread"},
      {"SKEW", {num(1), num(2)}, fails(ErrorKind::Div0), "two numbers"},
      {"SKEW.P", {num(1)}, fails(ErrorKind::Div0), "one number has no spread"},
      {"STANDARDIZE", {num(1), num(0), num(0)}, fails(ErrorKind::Num), "zero deviation"},
      {"STANDARDIZE", {txt("x"), num(0), num(1)}, fails(ErrorKind::Value), "x is read first"},
      {"STANDARDIZE", {num(7), num(4), num(1.5)}, approx(2), "z-score"},
  });
}

// The mean is found first and the deviations from it are summed in a second pass. For the large
// offset the mean is 1e9 + 10 and the deviations are -6, -3, 3 and 6, whose squares add up to 90:
// 90 / 3 = 30 for the sample and 90 / 4 = 22.5 for the population. The squares of the raw numbers
// are near 1e18, where doubles are 128 apart, too coarse for that sum. Squared deviations of 1e300
// overflow and must end as #NUM!.
TEST(StatAverages, ArithmeticIsTwoPassAndInListOrder) {
  // A one-pass variance (sum of squares minus squared sum) loses every digit here.
  run({
      {"VAR.S", {num(1e9 + 4), num(1e9 + 7), num(1e9 + 13), num(1e9 + 16)}, approx(30), "large offset"},
      {"STDEV.P", {num(1e9 + 4), num(1e9 + 7), num(1e9 + 13), num(1e9 + 16)}, approx(std::sqrt(22.5)),
       "large offset"},
      {"VAR.P", {num(1e300), num(-1e300)}, fails(ErrorKind::Num), "squared deviations overflow"},
      {"AVEDEV", {num(1), num(2), num(3), num(6)}, approx(1.5), "mean absolute deviation"},
      {"DEVSQ", {arr(1, 4, {1, 2, 3, 6})}, approx(14), "sum of squared deviations"},
      {"KURT", {arr(1, 6, {1, 2, 3, 4, 5, 10})}, approx(2.437731792528888, 1e-12), "sample excess kurtosis"},
      {"SKEW", {arr(1, 5, {1, 2, 3, 4, 10})}, approx(1.697056274847714, 1e-12), "sample skewness"},
      {"SKEW.P", {arr(1, 5, {1, 2, 3, 4, 10})}, approx(1.1384199576606164, 1e-12), "population skewness"},
  });
  // The result is never −0.
  Value v = call("AVERAGE", {num(-0.0), num(-0.0)});
  // The type is asserted first because the next line reads the value as a number.
  ASSERT_TRUE(v.is_number());
  // The sign bit is checked because -0.0 == 0.0 is true and an equality test would not notice the
  // difference.
  EXPECT_FALSE(std::signbit(v.as_number()));
}

// COUNT accepts direct arguments that can be read as numbers, so 1, "2" and TRUE count and "x"
// does not; among the three cells only the real number does, which makes 4. Errors are passed over
// by COUNT but counted by COUNTA, and neither returns them.
TEST(StatAverages, Counts) {
  // The same empty value counts for COUNTA as an omitted argument but not as an empty cell. Empty
  // text sits on both sides: COUNTA counts it as content and COUNTBLANK counts it as blank, so the
  // two results need not add up to the number of cells.
  run({
      {"COUNT", {num(1), txt("2"), txt("x"), boolean(true), ref(cells(3, 1, {N(1), T("2"), B(true)}))}, exactly(4),
       "three direct arguments and one number cell"},
      {"COUNT", {err(ErrorKind::NA)}, exactly(0), "an error is not counted and not returned"},
      {"COUNT", {ref(boolean(true)), ref(txt("3")), ref(num(3))}, exactly(1), "referenced cells: numbers only"},
      {"COUNTA", {num(1), omitted(), num(2)}, exactly(3), "an omitted argument counts"},
      {"COUNTA", {ref(cells(3, 1, {N(1), Value(), E(ErrorKind::NA)}))}, exactly(2), "empty cells do not"},
      {"COUNTA", {ref(omitted()), cells(1, 1, {T("")})}, exactly(1), "empty text counts, an empty cell not"},
      {"COUNTBLANK", {ref(cells(3, 1, {Value(), T(""), N(0)}))}, exactly(2), "empty cell and empty text"},
      {"COUNTBLANK", {ref(cells(2, 1, {E(ErrorKind::NA), E(ErrorKind::Div0)}))}, exactly(0), "errors are not blank"},
      {"COUNTBLANK", {ref(omitted())}, exactly(1), "a single empty cell"},
      {"COUNTBLANK", {num(0)}, exactly(0), "a number"},
  });
}

}  // namespace
}  // namespace quorvel::functions::stat_test
