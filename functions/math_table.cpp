// The math and trigonometry function table: 86 records in their fixed order, SUM first.

#include <array>

#include "functions/math_helpers.hpp"
#include "functions/registry.hpp"
#include "functions/stat_impls.hpp"

namespace quorvel::functions {

namespace {

// Builds the list of records that ties each worksheet name to its implementation, argument kinds,
// help texts, argument limits, category and flags. The argument kinds are tables indexed by
// argument position. For functions that repeat range and criterion pairs, two constexpr functions
// generate these tables at compile time, and spans over the stored results go into the records.
// The short fixed signatures have hand-written tables instead. math_functions then assembles the
// records and hands them to its caller, without calling any of the implementations it points to.
constexpr std::size_t REPEATED_KINDS = 256;

// AsIs for the value range, then AsIs/Lifted for each criteria range and criterion.
constexpr std::array<ArgKind, REPEATED_KINDS> values_then_pairs() {
  // The braces start all entries at the enumerator with value 0, whichever kind that is. The
  // assignment and the loop below then overwrite the whole table, so no entry depends on that
  // starting value.
  std::array<ArgKind, REPEATED_KINDS> kinds{};
  // Position 0 is the range whose values are used: sum_range in SUMIFS, average_range in
  // AVERAGEIFS, max_range in MAXIFS and min_range in MINIFS. It stands outside the pairs and moves
  // them on by one, which is why the loop starts at 1.
  kinds[0] = ArgKind::AsIs;
  // Behind the leading range, odd positions are criteria ranges and even ones criteria.
  // SUMIFS(sum_range, criteria_range1, criteria1, criteria_range2, criteria2) therefore reads
  // AsIs, AsIs, Lifted, AsIs, Lifted. The 256 entries cover the leading range and 127 whole pairs;
  // the last entry, 255, is odd and would begin another pair.
  for (std::size_t i = 1; i < REPEATED_KINDS; ++i) kinds[i] = (i % 2 == 1) ? ArgKind::AsIs : ArgKind::Lifted;
  return kinds;
}

// AsIs/Lifted for each criteria range and criterion.
constexpr std::array<ArgKind, REPEATED_KINDS> pairs() {
  // The counterpart of values_then_pairs for a function without a leading range. The pairs start
  // at position 0, so the parity test is the other way round and position 0 needs no assignment of
  // its own.
  std::array<ArgKind, REPEATED_KINDS> kinds{};
  // COUNTIFS(criteria_range1, criteria1, criteria_range2, criteria2) reads AsIs, Lifted, AsIs,
  // Lifted, and the table holds exactly 128 pairs. The two tables cannot stand in for each other:
  // from position 1 on they hold opposite kinds, so the wrong one would treat criteria as ranges
  // and ranges as criteria.
  for (std::size_t i = 0; i < REPEATED_KINDS; ++i) kinds[i] = (i % 2 == 0) ? ArgKind::AsIs : ArgKind::Lifted;
  return kinds;
}

// The array needs a name at namespace scope because the span below does not own its elements. A
// span made straight from the return value of values_then_pairs would point into a temporary that
// is gone at the end of the declaration.
constexpr auto KINDS_VALUES_THEN_PAIRS_DATA = values_then_pairs();
// Storage for the COUNTIFS table, kept for the life of the program for the same reason as the
// array above.
constexpr auto KINDS_PAIRS_DATA = pairs();
// Used by SUMIFS, AVERAGEIFS, MAXIFS and MINIFS, which share the layout of one value range
// followed by pairs. The view and its array are both compile-time constants, so they are ready
// before any dynamic initialisation runs, and math_functions can read them even when it is called
// from the initialiser of a global object.
constexpr std::span<const ArgKind> KINDS_VALUES_THEN_PAIRS{KINDS_VALUES_THEN_PAIRS_DATA};
// Used by COUNTIFS, which has criteria pairs but no range of values to add up or compare.
constexpr std::span<const ArgKind> KINDS_PAIRS{KINDS_PAIRS_DATA};
// One entry per parameter, in the order x, n, m, coefficients. The first three are single numbers
// and the last is the list of coefficients, so it alone is AsIs. SERIESSUM takes exactly four
// arguments, so the table has no position to spare; a change to its signature has to change this
// table as well.
constexpr ArgKind KINDS_SERIESSUM[] = {ArgKind::Lifted, ArgKind::Lifted, ArgKind::Lifted, ArgKind::AsIs};
// Shared by SUMIF and AVERAGEIF: the range to test, the criterion, and the optional range of
// values. Both records allow two or three arguments, and the table covers the longer call; with
// two arguments the last entry goes unused.
constexpr ArgKind KINDS_RANGE_CRITERIA_RANGE[] = {ArgKind::AsIs, ArgKind::Lifted, ArgKind::AsIs};
// For COUNTIF, which takes exactly a range and a criterion. These are the first two entries of the
// table above, without a third since COUNTIF has no separate range of values.
constexpr ArgKind KINDS_RANGE_CRITERIA[] = {ArgKind::AsIs, ArgKind::Lifted};

}  // namespace

// Several names share an implementation, so a change to one function can alter two worksheet
// functions. CEILING.PRECISE and ISO.CEILING both use fn_ceiling_precise. ROUNDDOWN and TRUNC both
// use fn_rounddown and differ in their limits: ROUNDDOWN demands two arguments, while TRUNC
// accepts one and leaves the digits at 0. TANH points to fn_fisherinv, outside the math namespace,
// because the inverse Fisher transformation (e^2y - 1) / (e^2y + 1) is the hyperbolic tangent.
std::vector<FunctionSpec> math_functions() {
  // The fields are positional: name, argument kinds, signature, description, least and greatest
  // argument count, implementation, category, flags. Neighbours of the same type, such as the two
  // texts or the two counts, can be swapped without an error from the compiler. The kinds must
  // suit the implementation: functions that read whole lists or matrices, such as SUM and MMULT,
  // use KINDS_AS_IS, and those that work on single values, such as ROUND and SIN, use
  // KINDS_LIFTED. FN_VOLATILE marks RAND and RANDBETWEEN, whose results change without any change
  // of input; the other records carry 0.
  std::vector<FunctionSpec> specs = {
      {"SUM", KINDS_AS_IS, "SUM(number1, [number2], ...)", "Adds all the numbers in the arguments.", 1, UNLIMITED_ARGS,
       &math::fn_sum, FunctionCategory::MathTrig, 0},
      {"PERCENTOF", KINDS_AS_IS, "PERCENTOF(data_subset, data_all)",
       "The sum of a subset as a fraction of the sum of all the values.", 2, 2, &math::fn_percentof,
       FunctionCategory::MathTrig, 0},
      {"SUMSQ", KINDS_AS_IS, "SUMSQ(number1, [number2], ...)", "Adds the squares of the numbers.", 1, UNLIMITED_ARGS,
       &math::fn_sumsq, FunctionCategory::MathTrig, 0},
      {"SUMPRODUCT", KINDS_AS_IS, "SUMPRODUCT(array1, [array2], ...)",
       "Multiplies matching elements of equally sized arrays and adds the products.", 1, UNLIMITED_ARGS,
       &math::fn_sumproduct, FunctionCategory::MathTrig, 0},
      {"SUMX2MY2", KINDS_AS_IS, "SUMX2MY2(array_x, array_y)", "Sums the differences of squares of matching elements.",
       2, 2, &math::fn_sumx2my2, FunctionCategory::MathTrig, 0},
      {"SUMX2PY2", KINDS_AS_IS, "SUMX2PY2(array_x, array_y)", "Sums the sums of squares of matching elements.", 2, 2,
       &math::fn_sumx2py2, FunctionCategory::MathTrig, 0},
      {"SUMXMY2", KINDS_AS_IS, "SUMXMY2(array_x, array_y)", "Sums the squared differences of matching elements.", 2, 2,
       &math::fn_sumxmy2, FunctionCategory::MathTrig, 0},
      {"PRODUCT", KINDS_AS_IS, "PRODUCT(number1, [number2], ...)", "Multiplies all the numbers in the arguments.", 1,
       UNLIMITED_ARGS, &math::fn_product, FunctionCategory::MathTrig, 0},
      {"ROUND", KINDS_LIFTED, "ROUND(number, num_digits)",
       "Rounds a number to a given number of digits, halves away from zero.", 2, 2, &math::fn_round,
       FunctionCategory::MathTrig, 0},
      {"ROUNDUP", KINDS_LIFTED, "ROUNDUP(number, num_digits)",
       "Rounds a number away from zero to a given number of digits.", 2, 2, &math::fn_roundup,
       FunctionCategory::MathTrig, 0},
      {"ROUNDDOWN", KINDS_LIFTED, "ROUNDDOWN(number, num_digits)",
       "Rounds a number toward zero to a given number of digits.", 2, 2, &math::fn_rounddown,
       FunctionCategory::MathTrig, 0},
      {"MROUND", KINDS_LIFTED, "MROUND(number, multiple)", "Rounds a number to the nearest multiple.", 2, 2,
       &math::fn_mround, FunctionCategory::MathTrig, 0},
      {"CEILING", KINDS_LIFTED, "CEILING(number, significance)", "Rounds a number up to a multiple of significance.", 2,
       2, &math::fn_ceiling, FunctionCategory::Compatibility, 0},
      {"CEILING.MATH", KINDS_LIFTED, "CEILING.MATH(number, [significance], [mode])",
       "Rounds a number up to the nearest integer or multiple.", 1, 3, &math::fn_ceiling_math,
       FunctionCategory::MathTrig, 0},
      {"CEILING.PRECISE", KINDS_LIFTED, "CEILING.PRECISE(number, [significance])",
       "Rounds a number toward positive infinity to a multiple.", 1, 2, &math::fn_ceiling_precise,
       FunctionCategory::MathTrig, 0},
      {"ISO.CEILING", KINDS_LIFTED, "ISO.CEILING(number, [significance])",
       "Rounds a number toward positive infinity to a multiple.", 1, 2, &math::fn_ceiling_precise,
       FunctionCategory::MathTrig, 0},
      {"FLOOR", KINDS_LIFTED, "FLOOR(number, significance)", "Rounds a number down to a multiple of significance.", 2,
       2, &math::fn_floor, FunctionCategory::Compatibility, 0},
      {"FLOOR.MATH", KINDS_LIFTED, "FLOOR.MATH(number, [significance], [mode])",
       "Rounds a number down to the nearest integer or multiple.", 1, 3, &math::fn_floor_math,
       FunctionCategory::MathTrig, 0},
      {"FLOOR.PRECISE", KINDS_LIFTED, "FLOOR.PRECISE(number, [significance])",
       "Rounds a number toward negative infinity to a multiple.", 1, 2, &math::fn_floor_precise,
       FunctionCategory::MathTrig, 0},
      {"INT", KINDS_LIFTED, "INT(number)", "Rounds a number down to the nearest integer.", 1, 1, &math::fn_int,
       FunctionCategory::MathTrig, 0},
      {"TRUNC", KINDS_LIFTED, "TRUNC(number, [num_digits])",
       "Cuts off the fractional part of a number at the given digits.", 1, 2, &math::fn_rounddown,
       FunctionCategory::MathTrig, 0},
      {"MOD", KINDS_LIFTED, "MOD(number, divisor)", "Remainder of a division, with the sign of the divisor.", 2, 2,
       &math::fn_mod, FunctionCategory::MathTrig, 0},
      {"QUOTIENT", KINDS_LIFTED, "QUOTIENT(numerator, denominator)", "Integer part of a division.", 2, 2,
       &math::fn_quotient, FunctionCategory::MathTrig, 0},
      {"ABS", KINDS_LIFTED, "ABS(number)", "Absolute value of a number.", 1, 1, &math::fn_abs,
       FunctionCategory::MathTrig, 0},
      {"SIGN", KINDS_LIFTED, "SIGN(number)", "1 for positive, -1 for negative and 0 for zero.", 1, 1, &math::fn_sign,
       FunctionCategory::MathTrig, 0},
      {"SQRT", KINDS_LIFTED, "SQRT(number)", "Positive square root.", 1, 1, &math::fn_sqrt, FunctionCategory::MathTrig,
       0},
      {"SQRTPI", KINDS_LIFTED, "SQRTPI(number)", "Square root of the number times pi.", 1, 1, &math::fn_sqrtpi,
       FunctionCategory::MathTrig, 0},
      {"POWER", KINDS_LIFTED, "POWER(number, power)", "Raises a number to a power.", 2, 2, &math::fn_power,
       FunctionCategory::MathTrig, 0},
      {"EXP", KINDS_LIFTED, "EXP(number)", "e raised to the given power.", 1, 1, &math::fn_exp,
       FunctionCategory::MathTrig, 0},
      {"LN", KINDS_LIFTED, "LN(number)", "Natural logarithm.", 1, 1, &math::fn_ln, FunctionCategory::MathTrig, 0},
      {"LOG", KINDS_LIFTED, "LOG(number, [base])", "Logarithm to the given base (10 by default).", 1, 2, &math::fn_log,
       FunctionCategory::MathTrig, 0},
      {"LOG10", KINDS_LIFTED, "LOG10(number)", "Base-10 logarithm.", 1, 1, &math::fn_log10, FunctionCategory::MathTrig,
       0},
      {"PI", KINDS_LIFTED, "PI()", "The constant pi to 15 digits.", 0, 0, &math::fn_pi, FunctionCategory::MathTrig, 0},
      {"RAND", KINDS_LIFTED, "RAND()", "A random number between 0 and 1, recalculated every time.", 0, 0,
       &math::fn_rand, FunctionCategory::MathTrig, FN_VOLATILE},
      {"RANDBETWEEN", KINDS_LIFTED, "RANDBETWEEN(bottom, top)", "A random integer between two bounds, inclusive.", 2, 2,
       &math::fn_randbetween, FunctionCategory::MathTrig, FN_VOLATILE},
      {"FACT", KINDS_LIFTED, "FACT(number)", "Factorial of a number.", 1, 1, &math::fn_fact, FunctionCategory::MathTrig,
       0},
      {"FACTDOUBLE", KINDS_LIFTED, "FACTDOUBLE(number)", "Double factorial of a number.", 1, 1, &math::fn_factdouble,
       FunctionCategory::MathTrig, 0},
      {"COMBIN", KINDS_LIFTED, "COMBIN(number, number_chosen)", "Number of combinations without repetition.", 2, 2,
       &math::fn_combin, FunctionCategory::MathTrig, 0},
      {"COMBINA", KINDS_LIFTED, "COMBINA(number, number_chosen)", "Number of combinations with repetition.", 2, 2,
       &math::fn_combina, FunctionCategory::MathTrig, 0},
      {"PERMUT", KINDS_LIFTED, "PERMUT(number, number_chosen)", "Number of ordered selections without repetition.", 2,
       2, &math::fn_permut, FunctionCategory::Statistical, 0},
      {"PERMUTATIONA", KINDS_LIFTED, "PERMUTATIONA(number, number_chosen)",
       "Number of ordered selections with repetition.", 2, 2, &math::fn_permutationa, FunctionCategory::Statistical, 0},
      {"GCD", KINDS_AS_IS, "GCD(number1, [number2], ...)", "Greatest common divisor of integers.", 1, UNLIMITED_ARGS,
       &math::fn_gcd, FunctionCategory::MathTrig, 0},
      {"LCM", KINDS_AS_IS, "LCM(number1, [number2], ...)", "Least common multiple of integers.", 1, UNLIMITED_ARGS,
       &math::fn_lcm, FunctionCategory::MathTrig, 0},
      {"EVEN", KINDS_LIFTED, "EVEN(number)", "Rounds away from zero to the nearest even integer.", 1, 1, &math::fn_even,
       FunctionCategory::MathTrig, 0},
      {"ODD", KINDS_LIFTED, "ODD(number)", "Rounds away from zero to the nearest odd integer.", 1, 1, &math::fn_odd,
       FunctionCategory::MathTrig, 0},
      {"SIN", KINDS_LIFTED, "SIN(number)", "Sine of an angle in radians.", 1, 1, &math::fn_sin,
       FunctionCategory::MathTrig, 0},
      {"COS", KINDS_LIFTED, "COS(number)", "Cosine of an angle in radians.", 1, 1, &math::fn_cos,
       FunctionCategory::MathTrig, 0},
      {"TAN", KINDS_LIFTED, "TAN(number)", "Tangent of an angle in radians.", 1, 1, &math::fn_tan,
       FunctionCategory::MathTrig, 0},
      {"ASIN", KINDS_LIFTED, "ASIN(number)", "Arcsine in radians.", 1, 1, &math::fn_asin, FunctionCategory::MathTrig,
       0},
      {"ACOS", KINDS_LIFTED, "ACOS(number)", "Arccosine in radians.", 1, 1, &math::fn_acos, FunctionCategory::MathTrig,
       0},
      {"ATAN", KINDS_LIFTED, "ATAN(number)", "Arctangent in radians.", 1, 1, &math::fn_atan, FunctionCategory::MathTrig,
       0},
      {"ATAN2", KINDS_LIFTED, "ATAN2(x_num, y_num)", "Angle of the point (x, y) from the x-axis in radians.", 2, 2,
       &math::fn_atan2, FunctionCategory::MathTrig, 0},
      {"SINH", KINDS_LIFTED, "SINH(number)", "Hyperbolic sine.", 1, 1, &math::fn_sinh, FunctionCategory::MathTrig, 0},
      {"COSH", KINDS_LIFTED, "COSH(number)", "Hyperbolic cosine.", 1, 1, &math::fn_cosh, FunctionCategory::MathTrig, 0},
      {"TANH", KINDS_LIFTED, "TANH(number)", "Hyperbolic tangent.", 1, 1, &fn_fisherinv, FunctionCategory::MathTrig, 0},
      {"ASINH", KINDS_LIFTED, "ASINH(number)", "Inverse hyperbolic sine.", 1, 1, &math::fn_asinh,
       FunctionCategory::MathTrig, 0},
      {"ACOSH", KINDS_LIFTED, "ACOSH(number)", "Inverse hyperbolic cosine.", 1, 1, &math::fn_acosh,
       FunctionCategory::MathTrig, 0},
      {"ATANH", KINDS_LIFTED, "ATANH(number)", "Inverse hyperbolic tangent.", 1, 1, &math::fn_atanh,
       FunctionCategory::MathTrig, 0},
      {"COT", KINDS_LIFTED, "COT(number)", "Cotangent of an angle in radians.", 1, 1, &math::fn_cot,
       FunctionCategory::MathTrig, 0},
      {"COTH", KINDS_LIFTED, "COTH(number)", "Hyperbolic cotangent.", 1, 1, &math::fn_coth, FunctionCategory::MathTrig,
       0},
      {"CSC", KINDS_LIFTED, "CSC(number)", "Cosecant of an angle in radians.", 1, 1, &math::fn_csc,
       FunctionCategory::MathTrig, 0},
      {"CSCH", KINDS_LIFTED, "CSCH(number)", "Hyperbolic cosecant.", 1, 1, &math::fn_csch, FunctionCategory::MathTrig,
       0},
      {"SEC", KINDS_LIFTED, "SEC(number)", "Secant of an angle in radians.", 1, 1, &math::fn_sec,
       FunctionCategory::MathTrig, 0},
      {"SECH", KINDS_LIFTED, "SECH(number)", "Hyperbolic secant.", 1, 1, &math::fn_sech, FunctionCategory::MathTrig, 0},
      {"ACOT", KINDS_LIFTED, "ACOT(number)", "Arccotangent in radians (0 to pi).", 1, 1, &math::fn_acot,
       FunctionCategory::MathTrig, 0},
      {"ACOTH", KINDS_LIFTED, "ACOTH(number)", "Inverse hyperbolic cotangent.", 1, 1, &math::fn_acoth,
       FunctionCategory::MathTrig, 0},
      {"DEGREES", KINDS_LIFTED, "DEGREES(angle)", "Converts radians to degrees.", 1, 1, &math::fn_degrees,
       FunctionCategory::MathTrig, 0},
      {"RADIANS", KINDS_LIFTED, "RADIANS(angle)", "Converts degrees to radians.", 1, 1, &math::fn_radians,
       FunctionCategory::MathTrig, 0},
      {"ROMAN", KINDS_LIFTED, "ROMAN(number, [form])", "Converts a number to Roman numerals in one of five styles.", 1,
       2, &math::fn_roman, FunctionCategory::MathTrig, 0},
      {"ARABIC", KINDS_LIFTED, "ARABIC(text)", "Converts Roman numerals to a number.", 1, 1, &math::fn_arabic,
       FunctionCategory::MathTrig, 0},
      {"BASE", KINDS_LIFTED, "BASE(number, radix, [min_length])", "Writes a number in another base, padded with zeros.",
       2, 3, &math::fn_base, FunctionCategory::MathTrig, 0},
      {"DECIMAL", KINDS_LIFTED, "DECIMAL(text, radix)", "Reads text in a given base as a number.", 2, 2,
       &math::fn_decimal, FunctionCategory::MathTrig, 0},
      {"MMULT", KINDS_AS_IS, "MMULT(array1, array2)", "Matrix product of two arrays.", 2, 2, &math::fn_mmult,
       FunctionCategory::MathTrig, 0},
      {"MDETERM", KINDS_AS_IS, "MDETERM(array)", "Determinant of a square matrix.", 1, 1, &math::fn_mdeterm,
       FunctionCategory::MathTrig, 0},
      {"MINVERSE", KINDS_AS_IS, "MINVERSE(array)", "Inverse of a square matrix.", 1, 1, &math::fn_minverse,
       FunctionCategory::MathTrig, 0},
      {"MUNIT", KINDS_LIFTED, "MUNIT(dimension)", "Identity matrix of the given size.", 1, 1, &math::fn_munit,
       FunctionCategory::MathTrig, 0},
      {"SERIESSUM", KINDS_SERIESSUM, "SERIESSUM(x, n, m, coefficients)", "Sum of a power series.", 4, 4,
       &math::fn_seriessum, FunctionCategory::MathTrig, 0},
      {"MULTINOMIAL", KINDS_AS_IS, "MULTINOMIAL(number1, [number2], ...)",
       "Ratio of the factorial of a sum to the product of factorials.", 1, UNLIMITED_ARGS, &math::fn_multinomial,
       FunctionCategory::MathTrig, 0},
      {"SUMIF", KINDS_RANGE_CRITERIA_RANGE, "SUMIF(range, criteria, [sum_range])",
       "Adds the cells that meet a condition.", 2, 3, &math::fn_sumif, FunctionCategory::MathTrig, 0},
      {"SUMIFS", KINDS_VALUES_THEN_PAIRS, "SUMIFS(sum_range, criteria_range1, criteria1, ...)",
       "Adds the cells that meet every condition.", 3, UNLIMITED_ARGS, &math::fn_sumifs, FunctionCategory::MathTrig, 0},
      {"COUNTIF", KINDS_RANGE_CRITERIA, "COUNTIF(range, criteria)", "Counts the cells that meet a condition.", 2, 2,
       &math::fn_countif, FunctionCategory::Statistical, 0},
      {"COUNTIFS", KINDS_PAIRS, "COUNTIFS(criteria_range1, criteria1, ...)",
       "Counts the cells that meet every condition.", 2, UNLIMITED_ARGS, &math::fn_countifs,
       FunctionCategory::Statistical, 0},
      {"AVERAGEIF", KINDS_RANGE_CRITERIA_RANGE, "AVERAGEIF(range, criteria, [average_range])",
       "Average of the cells that meet a condition.", 2, 3, &math::fn_averageif, FunctionCategory::Statistical, 0},
      {"AVERAGEIFS", KINDS_VALUES_THEN_PAIRS, "AVERAGEIFS(average_range, criteria_range1, criteria1, ...)",
       "Average of the cells that meet every condition.", 3, UNLIMITED_ARGS, &math::fn_averageifs,
       FunctionCategory::Statistical, 0},
      {"MAXIFS", KINDS_VALUES_THEN_PAIRS, "MAXIFS(max_range, criteria_range1, criteria1, ...)",
       "Largest value among cells that meet every condition.", 3, UNLIMITED_ARGS, &math::fn_maxifs,
       FunctionCategory::Statistical, 0},
      {"MINIFS", KINDS_VALUES_THEN_PAIRS, "MINIFS(min_range, criteria_range1, criteria1, ...)",
       "Smallest value among cells that meet every condition.", 3, UNLIMITED_ARGS, &math::fn_minifs,
       FunctionCategory::Statistical, 0},
  };
  // Each call builds a new vector and gives it to the caller, so changing or sorting one result
  // does not affect the next call.
  return specs;
}

}  // namespace quorvel::functions
