// Roman numerals and the matrix functions.

#include <gtest/gtest.h>

#include "functions/math_routines.hpp"
#include "functions/tests/math_test_support.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

// Checks conversion to and from Roman numerals, then matrix product, identity, determinant and
// inverse. Fixed rows cover the forms and limits, a loop sends numbers through ROMAN and back
// through ARABIC, and the matrix tests compare whole arrays cell by cell. The last test calls
// number_array_result directly to check how raw doubles become cells.
TEST(MathRoman, FormsAndLimits) {
  // The form runs from 0, the classic style, to 4, the shortest; TRUE means 0, FALSE means 4, and
  // 4.9 is cut to 4. ARABIC is more lenient than ROMAN: a smaller letter before a larger one is
  // subtracted, so "IC" is 100 - 1 = 99, and "IIII" is simply added up to 4. This leniency is what
  // lets it read the short forms, for example VDIV as -5 + 500 - 1 + 5 = 499.
  run_cases({
      {"ROMAN(499)", "ROMAN", {n(499)}, T("CDXCIX")},
      {"ROMAN(499, 0)", "ROMAN", {n(499), n(0)}, T("CDXCIX")},
      {"ROMAN(499, 1)", "ROMAN", {n(499), n(1)}, T("LDVLIV")},
      {"ROMAN(499, 2)", "ROMAN", {n(499), n(2)}, T("XDIX")},
      {"ROMAN(499, 3)", "ROMAN", {n(499), n(3)}, T("VDIV")},
      {"ROMAN(499, 4)", "ROMAN", {n(499), n(4)}, T("ID")},
      {"ROMAN(499, TRUE)", "ROMAN", {n(499), b(true)}, T("CDXCIX")},
      {"ROMAN(499, FALSE)", "ROMAN", {n(499), b(false)}, T("ID")},
      {"ROMAN(499, {FALSE})", "ROMAN", {n(499), array(1, 1, {boolean(false)})}, T("ID")},
      {"ROMAN(1999, 4)", "ROMAN", {n(1999), n(4)}, T("MIM")},
      {"ROMAN(3999)", "ROMAN", {n(3999)}, T("MMMCMXCIX")},
      {"ROMAN(4000)", "ROMAN", {n(4000)}, E(VALUE)},
      {"ROMAN(-1)", "ROMAN", {n(-1)}, E(VALUE)},
      {"ROMAN(0)", "ROMAN", {n(0)}, T("")},
      {"ROMAN(12.9)", "ROMAN", {n(12.9)}, T("XII")},
      {"ROMAN(5, 5)", "ROMAN", {n(5), n(5)}, E(VALUE)},
      {"ROMAN(5, 4.9)", "ROMAN", {n(5), n(4.9)}, T("V")},
      {"ROMAN(5, \"x\")", "ROMAN", {n(5), s("x")}, E(VALUE)},
      {"ROMAN(#N/A)", "ROMAN", {e(NA)}, E(NA)},
      {"ARABIC(\"mcmxcix\")", "ARABIC", {s("mcmxcix")}, EXACT(1999)},
      {"ARABIC(\" XIV \")", "ARABIC", {s(" XIV ")}, EXACT(14)},
      {"ARABIC(\"-XIV\")", "ARABIC", {s("-XIV")}, EXACT(-14)},
      {"ARABIC(\"IIII\")", "ARABIC", {s("IIII")}, EXACT(4)},
      {"ARABIC(\"IC\")", "ARABIC", {s("IC")}, EXACT(99)},
      {"ARABIC(\"X V\")", "ARABIC", {s("X V")}, E(VALUE)},
      {"ARABIC(\"ABC\")", "ARABIC", {s("ABC")}, E(VALUE)},
      {"ARABIC(\"\")", "ARABIC", {s("")}, EXACT(0)},
      {"ARABIC(\"-\")", "ARABIC", {s("-")}, EXACT(0)},
      {"ARABIC(256 letters)", "ARABIC", {s(std::string(256, 'I'))}, E(VALUE)},
      {"ARABIC(255 letters)", "ARABIC", {s(std::string(255, 'I'))}, EXACT(255)},
  });
}

TEST(MathRoman, RoundTripsEveryForm) {
  // Every number converts back to itself in every form.
  for (int form = 0; form <= 4; ++form) {
    // A step of 7 samples 572 numbers, from 1 to 3998, in each of the five forms, which keeps the
    // run at 2,860 round trips.
    for (int x = 1; x <= 3999; x += 7) {
      const Value roman = call("ROMAN", {n(x), n(form)});
      // A failure here ends the whole test, while a wrong value on the next line is reported with
      // its number and form and the loop goes on.
      ASSERT_TRUE(roman.is_text());
      EXPECT_TRUE(matches(call("ARABIC", {lit(roman)}), EXACT(x))) << x << " form " << form;
    }
  }
}

TEST(MathMatrix, ProductsAndIdentity) {
  // Row by column: 1 * 5 + 2 * 6 = 17 and 3 * 5 + 4 * 6 = 39.
  expect_array(call("MMULT", {array(2, 2, {num(1), num(2), num(3), num(4)}), array(2, 1, {num(5), num(6)})}), 2, 1,
               {EXACT(17), EXACT(39)}, "MMULT({1,2;3,4},{5;6})");
  // The first matrix needs as many columns as the second has rows, so 1x2 by 1x2 fails. An empty
  // cell is not read as 0 but refused like a text, while an error cell keeps its own kind.
  run_cases({
      {"MMULT({1,2},{1,2})", "MMULT", {array(1, 2, {num(1), num(2)}), array(1, 2, {num(1), num(2)})}, E(VALUE)},
      {"MMULT with a text cell", "MMULT", {array(1, 1, {txt("a")}), array(1, 1, {num(1)})}, E(VALUE)},
      {"MMULT with an empty cell", "MMULT", {range(1, 1, {empty()}), array(1, 1, {num(1)})}, E(VALUE)},
      {"MMULT with an error cell", "MMULT", {array(1, 1, {num(1)}), array(1, 1, {err(NA)})}, E(NA)},
  });
  // Two plain numbers act as 1x1 matrices, and the result stays a 1x1 array.
  expect_array(call("MMULT", {n(2), n(3)}), 1, 1, {EXACT(6)}, "MMULT(2, 3)");
  // The entry 1E308 is multiplied by 0, so a large input alone must not cause #NUM!; the sums are
  // 0 + 2 and 0 + 3.
  expect_array(call("MMULT", {array(1, 2, {num(0), num(1)}), array(2, 2, {num(1e308), num(1), num(2), num(3)})}), 1, 2,
               {EXACT(2), EXACT(3)}, "MMULT({0,1},{1E308,1;2,3})");
  // A product beyond the largest number becomes a #NUM! cell.
  expect_array(call("MMULT", {array(1, 2, {num(1e308), num(1e308)}), array(2, 1, {num(10), num(1)})}), 1, 1, {E(NUM)},
               "MMULT overflow");
}

TEST(MathMatrix, Identity) {
  expect_array(call("MUNIT", {n(1)}), 1, 1, {EXACT(1)}, "MUNIT(1)");
  expect_array(call("MUNIT", {n(2.7)}), 2, 2, {EXACT(1), EXACT(0), EXACT(0), EXACT(1)}, "MUNIT(2.7)");
  // 3162 is the largest size allowed: 3162 * 3162 = 9,998,244 cells, while 3163 * 3163 =
  // 10,004,569 exceeds ten million and is refused below.
  const Value big = call("MUNIT", {n(3162)});
  ASSERT_TRUE(big.is_array());
  EXPECT_EQ(big.as_array().rows, 3162u);
  // Indexes start at 0, so this is the last diagonal cell; the next line reads the far corner off
  // the diagonal.
  EXPECT_TRUE(matches(big.as_array().at(3161, 3161), EXACT(1)));
  EXPECT_TRUE(matches(big.as_array().at(3161, 0), EXACT(0)));
  run_cases({
      {"MUNIT(0)", "MUNIT", {n(0)}, E(VALUE)},
      {"MUNIT(3163)", "MUNIT", {n(3163)}, E(NUM)},
      {"MUNIT(\"x\")", "MUNIT", {s("x")}, E(VALUE)},
  });
}

TEST(MathMatrix, DeterminantAndInverse) {
  // A singular matrix has determinant 0 but no inverse, so the same input gives 0 in one function
  // and #NUM! in the other. {0,1;1,0} starts with a zero pivot and needs one row swap, which turns
  // the sign to -1. A 2x3 shape is #VALUE! for both.
  run_cases({
      {"MDETERM({1,2;3,4})", "MDETERM", {array(2, 2, {num(1), num(2), num(3), num(4)})}, EXACT(-2)},
      {"MDETERM of a singular matrix", "MDETERM", {array(2, 2, {num(1), num(2), num(2), num(4)})}, EXACT(0)},
      {"MDETERM({0,1;1,0}) swaps rows", "MDETERM", {array(2, 2, {num(0), num(1), num(1), num(0)})}, EXACT(-1)},
      {"MDETERM({2,0,0;0,3,0;0,0,4})",
       "MDETERM",
       {array(3, 3, {num(2), num(0), num(0), num(0), num(3), num(0), num(0), num(0), num(4)})},
       EXACT(24)},
      {"MDETERM of a 2x3 range", "MDETERM", {range(2, 3, {num(1), num(2), num(3), num(4), num(5), num(6)})}, E(VALUE)},
      {"MDETERM(5)", "MDETERM", {n(5)}, EXACT(5)},
      {"MINVERSE of a singular matrix", "MINVERSE", {array(2, 2, {num(1), num(2), num(2), num(4)})}, E(NUM)},
      {"MINVERSE of a 2x3 range",
       "MINVERSE",
       {range(2, 3, {num(1), num(2), num(3), num(4), num(5), num(6)})},
       E(VALUE)},
      {"MINVERSE of a range with text", "MINVERSE", {range(1, 2, {num(1), txt("a")})}, E(VALUE)},
      {"MINVERSE(0)", "MINVERSE", {n(0)}, E(NUM)},
  });
  expect_array(call("MINVERSE", {n(2)}), 1, 1, {EXACT(0.5)}, "MINVERSE(2)");
  // The determinant is 4 * 6 - 7 * 2 = 10, and the inverse is {6,-7;-2,4} divided by 10.
  expect_array(call("MINVERSE", {array(2, 2, {num(4), num(7), num(2), num(6)})}), 2, 2,
               {N(0.6), N(-0.7), N(-0.2), N(0.4)}, "MINVERSE({4,7;2,6})");
  // Tiny round-off entries of the inverse are cleared to 0.
  expect_array(call("MINVERSE", {array(2, 2, {num(0.1), num(0.2), num(0.3), num(0.4)})}), 2, 2,
               {N(-20), N(10), N(15), N(-5)}, "MINVERSE({0.1,0.2;0.3,0.4})");
}

TEST(MathMatrix, NumberArrayResult) {
  // The three inputs are an ordinary number, an infinity that must turn into a #NUM! cell without
  // failing the whole array, and a negative zero.
  const FnResult r = number_array_result(1, 3, {1.0, INFINITY, -0.0});
  ASSERT_TRUE(r.ok());
  expect_array(*r, 1, 3, {EXACT(1), E(NUM), EXACT(0)}, "number_array_result");
  // Negative zero compares equal to 0, so only the sign bit shows that it was normalized.
  EXPECT_FALSE(std::signbit(r->as_array().data[2].as_number()));
  // One value cannot fill 2 * 2 = 4 cells; the mismatch comes back as an error result, not a
  // partly filled array.
  EXPECT_EQ(number_array_result(2, 2, {1.0}).error(), ErrorKind::Calc);
}

}  // namespace
}  // namespace quorvel::functions
