// The *IF and *IFS functions: selection by criteria, shapes, pair counts and error cells.

#include <gtest/gtest.h>

#include <string>

#include "functions/math_routines.hpp"
#include "functions/tests/math_test_support.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

// Wraps three cells as a range of 3 rows by 1 column, the shape that A1:A3 and B1:B3 stand for in
// the case names. Cases about shapes depend on it, because a range of 4 cells or a row of 3 no
// longer fits.
EvalArg col3(Value a, Value b, Value c) { return column({std::move(a), std::move(b), std::move(c)}); }

// SUMIF and AVERAGEIF take the tested range, the criterion and then an optional range to add up.
// Without that third argument, or with it omitted, the tested cells themselves are added.
TEST(MathConditional, SumIfAndAverageIf) {
  // ">0" selects the first and third cells, so the sum is 1 + 3 = 4 and the average 2. With 10,
  // 20, 31 as the averaged range the same positions give (10 + 31) / 2 = 20.5.
  const EvalArg a = col3(num(1), num(-2), num(3));
  // Each case gives a label, the function name, its arguments and the expected result. A short sum
  // range limits the sum: four matches over B1:B2 add 10 + 20 = 30, and the last two positions
  // contribute nothing. An error cell spoils the result only when its own position is selected.
  // Two cells of 1e308 exceed the largest double, so the sum is a NUM error and not infinity.
  run_cases({
      {"SUMIF(A1:A3, \">0\")", "SUMIF", {a, s(">0")}, EXACT(4)},
      {"SUMIF(A1:A3, \">0\", ) omitted sum range", "SUMIF", {a, s(">0"), omitted()}, EXACT(4)},
      {"SUMIF(A1:A3, \">0\", B1) only the first position", "SUMIF", {a, s(">0"), ref(num(10))}, EXACT(10)},
      {"SUMIF(A1:A3, \">0\", B1) with B1 empty", "SUMIF", {a, s(">0"), blank_cell()}, EXACT(0)},
      {"SUMIF(A1:A4, \">0\", B1:B2) is never extended",
       "SUMIF",
       {column({num(1), num(2), num(3), num(4)}), s(">0"), column({num(10), num(20)})},
       EXACT(30)},
      {"SUMIF(A1:A3, \"<0\", B1:B3)", "SUMIF", {a, s("<0"), col3(num(10), num(20), num(30))}, EXACT(20)},
      {"SUMIF(5, \">1\")", "SUMIF", {n(5), s(">1")}, EXACT(5)},
      {"SUMIF with #N/A in a matching sum cell", "SUMIF", {a, s(">0"), col3(err(NA), num(1), num(1))}, E(NA)},
      {"SUMIF with #N/A in a sum cell that is not selected",
       "SUMIF",
       {a, s(">0"), col3(num(1), err(NA), num(1))},
       EXACT(2)},
      {"SUMIF with #N/A in the range where it does not match",
       "SUMIF",
       {col3(num(1), err(NA), num(3)), s(">0")},
       EXACT(4)},
      {"SUMIF(range, \"#N/A\") selects the error cell itself",
       "SUMIF",
       {col3(num(1), err(NA), num(3)), s("#N/A")},
       E(NA)},
      {"SUMIF ignores text, booleans and empty cells",
       "SUMIF",
       {col3(txt("x"), boolean(true), empty()), s("<>5")},
       EXACT(0)},
      {"SUMIF with a 300-character criterion", "SUMIF", {a, s(std::string(300, 'a'))}, E(VALUE)},
      {"SUMIF(A1:A3)", "SUMIF", {a}, E(VALUE)},
      {"SUMIF(1E308 twice)", "SUMIF", {column({num(1e308), num(1e308)}), s(">0")}, E(NUM)},
      {"AVERAGEIF(A1:A3, \">0\")", "AVERAGEIF", {a, s(">0")}, EXACT(2)},
      {"AVERAGEIF with no match", "AVERAGEIF", {a, s(">5")}, E(DIV0)},
      {"AVERAGEIF(A1:A3, \">0\", B1:B3)", "AVERAGEIF", {a, s(">0"), col3(num(10), num(20), num(31))}, EXACT(20.5)},
      {"AVERAGEIF with a 300-character criterion", "AVERAGEIF", {a, s(std::string(300, 'a'))}, E(VALUE)},
      {"COUNTIF(A1:A3, \">0\")", "COUNTIF", {a, s(">0")}, EXACT(2)},
      {"COUNTIF counts an empty text for \"\"", "COUNTIF", {col3(txt(""), empty(), num(0)), s("")}, EXACT(2)},
      {"COUNTIF(range, \"=\") only truly empty cells", "COUNTIF", {col3(txt(""), empty(), num(0)), s("=")}, EXACT(1)},
      {"COUNTIF(range, \"<>\") every non-empty cell", "COUNTIF", {col3(txt(""), empty(), num(0)), s("<>")}, EXACT(2)},
      {"COUNTIF(range, 0.3) with 0.1 + 0.2", "COUNTIF", {col3(num(0.1 + 0.2), num(0.3), txt("0.3")), n(0.3)}, EXACT(3)},
      {"COUNTIF(range, \"a*\")", "COUNTIF", {col3(txt("Apple"), txt("banana"), txt("avocado")), s("a*")}, EXACT(2)},
      {"COUNTIF(range, #N/A) counts error cells", "COUNTIF", {col3(err(NA), err(NA), err(VALUE)), e(NA)}, EXACT(2)},
      {"COUNTIF with a 256-letter criterion", "COUNTIF", {a, s(std::string(256, 'a'))}, E(VALUE)},
  });
}

// The *IFS functions put the value range first and the range and criterion pairs after it, the
// reverse of SUMIF. COUNTIFS has no value range and starts with its first pair.
TEST(MathConditional, IfsFunctions) {
  const EvalArg values = col3(num(10), num(20), num(30));
  // "east" selects positions 1 and 3, since letter case is ignored. Over the values 10, 20, 30
  // that gives the sum 40, average 20, maximum 30 and minimum 10.
  const EvalArg regions = col3(txt("East"), txt("West"), txt("east"));
  // A second pair narrows the first: "east" leaves positions 1 and 3, and ">100" then leaves only
  // position 3, whose value is 30.
  const EvalArg amounts = col3(num(5), num(50), num(500));
  // Here the shapes must agree in both rows and columns, so 3 by 1 against 4 by 1 or 1 by 3 is a
  // VALUE error, where SUMIF accepts a shorter sum range. With nothing selected, SUMIFS, COUNTIFS,
  // MAXIFS and MINIFS give 0, but AVERAGEIFS would divide by zero and gives DIV0.
  run_cases({
      {"SUMIFS(values, regions, \"east\")", "SUMIFS", {values, regions, s("east")}, EXACT(40)},
      {"SUMIFS with two pairs", "SUMIFS", {values, regions, s("east"), amounts, s(">100")}, EXACT(30)},
      {"SUMIFS(A1:A3, B1:B4, \">0\") shapes differ",
       "SUMIFS",
       {values, column({num(1), num(1), num(1), num(1)}), s(">0")},
       E(VALUE)},
      {"SUMIFS with a row instead of a column",
       "SUMIFS",
       {values, range(1, 3, {num(1), num(1), num(1)}), s(">0")},
       E(VALUE)},
      {"SUMIFS with an incomplete pair", "SUMIFS", {values, regions, s("east"), amounts}, E(VALUE)},
      {"SUMIFS with #N/A in a selected value", "SUMIFS", {col3(err(NA), num(1), num(2)), regions, s("east")}, E(NA)},
      {"SUMIFS with #N/A in a cleared position",
       "SUMIFS",
       {col3(num(1), err(NA), num(2)), regions, s("east")},
       EXACT(3)},
      {"SUMIFS with one pair and a 300-character criterion",
       "SUMIFS",
       {values, regions, s(std::string(300, 'a'))},
       E(VALUE)},
      {"SUMIFS with no match", "SUMIFS", {values, regions, s("north")}, EXACT(0)},
      {"COUNTIFS(regions, \"east\", amounts, \">10\")", "COUNTIFS", {regions, s("east"), amounts, s(">10")}, EXACT(1)},
      {"COUNTIFS(A1:A3, \">0\", B1:B4, \">0\")",
       "COUNTIFS",
       {amounts, s(">0"), column({num(1), num(1), num(1), num(1)}), s(">0")},
       E(VALUE)},
      {"COUNTIFS(A1:A3, \">0\", B1:B3) odd pair arguments", "COUNTIFS", {amounts, s(">0"), amounts}, E(VALUE)},
      {"COUNTIFS counts positions, whatever they hold",
       "COUNTIFS",
       {col3(txt("x"), empty(), boolean(true)), s("<>5")},
       EXACT(3)},
      {"COUNTIFS with no match", "COUNTIFS", {amounts, s(">1000")}, EXACT(0)},
      {"AVERAGEIFS(values, regions, \"east\")", "AVERAGEIFS", {values, regions, s("east")}, EXACT(20)},
      {"AVERAGEIFS with no match", "AVERAGEIFS", {values, regions, s("north")}, E(DIV0)},
      {"MAXIFS(values, regions, \"east\")", "MAXIFS", {values, regions, s("east")}, EXACT(30)},
      {"MAXIFS with no match", "MAXIFS", {values, regions, s("north")}, EXACT(0)},
      {"MINIFS(values, regions, \"east\")", "MINIFS", {values, regions, s("east")}, EXACT(10)},
      {"MINIFS with no match", "MINIFS", {values, regions, s("north")}, EXACT(0)},
      {"MINIFS with negative numbers", "MINIFS", {col3(num(-1), num(-5), num(2)), amounts, s(">0")}, EXACT(-5)},
  });
}

TEST(MathConditional, LongCriterionWithSeveralPairsIsCut) {
  const std::string long_text(300, 'a');
  // Only the first cell can match: it is exactly as long as the shortened criterion. The
  // 300-letter cell is longer than the shortened text, so it does not match even though the
  // criterion was built from the same string.
  const EvalArg texts = col3(txt(std::string(255, 'a')), txt(long_text), txt("b"));
  // Every cell equals 1, so the second pair excludes nothing. It is there because the number of
  // pairs decides how a long criterion is treated.
  const EvalArg ones = col3(num(1), num(1), num(1));
  // With two pairs the 300-letter criterion compares as its first 255 letters.
  EXPECT_TRUE(matches(call("COUNTIFS", {texts, s(long_text), ones, n(1)}), EXACT(1)));
  // The same criterion in a single pair is rejected with an error and not shortened.
  EXPECT_TRUE(matches(call("COUNTIFS", {texts, s(long_text)}), E(VALUE)));
}

TEST(MathConditional, CriteriaArraysAreLifted) {
  // A criteria argument given as an array yields one result per criterion.
  const EvalArg amounts = col3(num(5), num(50), num(500));
  // The result takes the shape of the criteria array, here 1 by 2. Above 10 are 50 and 500, above
  // 100 only 500, hence 2 and 1.
  expect_array(call("COUNTIF", {amounts, array(1, 2, {txt(">10"), txt(">100")})}), 1, 2, {EXACT(2), EXACT(1)},
               "COUNTIF(A1:A3, {\">10\",\">100\"})");
  // A 2 by 1 criteria array gives a 2 by 1 result: 50 + 500 = 550 for the first criterion and 5
  // for the second.
  expect_array(call("SUMIFS", {amounts, amounts, array(2, 1, {txt(">10"), txt("<10")})}), 2, 1, {EXACT(550), EXACT(5)},
               "SUMIFS(A1:A3, A1:A3, {\">10\";\"<10\"})");
}

// Calls the shared selection routines directly, so a failure here points at the selection and not
// at the arithmetic of one function.
TEST(MathConditional, SelectionRoutines) {
  // Arguments in SUMIFS order: values, tested range, criterion. The text in the second value cell
  // separates being selected from being a number.
  const std::vector<EvalArg> args = {col3(num(1), txt("x"), num(3)), col3(num(1), num(2), num(3)), s(">1")};
  auto numbers = ifs_values(args);
  // An assertion that ends the test is needed here, because the next line dereferences the result
  // and must not do so when it holds an error.
  ASSERT_TRUE(numbers.ok());
  // ">1" selects positions 2 and 3, but position 2 holds a text and is dropped, which leaves only
  // 3.
  EXPECT_EQ(*numbers, std::vector<double>({3}));
  // The pairs start at argument 1, and the expected shape is 3 rows by 1 column. The mask looks
  // only at the tested range, so position 2 stays set although its value is a text.
  auto mask = criteria_mask(args, 1, 3, 1);
  ASSERT_TRUE(mask.ok());
  EXPECT_EQ(*mask, std::vector<std::uint8_t>({0, 1, 1}));
  // The same three cells requested as 1 row by 3 columns are refused: the shape counts, not just
  // the number of cells.
  EXPECT_EQ(criteria_mask(args, 1, 1, 3).error(), ErrorKind::Value);
  // An empty argument list, and below it a value range without any pair, are reported as errors
  // and not as an empty selection.
  EXPECT_EQ(ifs_values(std::vector<EvalArg>{}).error(), ErrorKind::Value);
  EXPECT_EQ(ifs_values(std::vector<EvalArg>{args[0]}).error(), ErrorKind::Value);
  // if_values takes its arguments in SUMIF order, so the tested range comes first and the cells to
  // collect come last. The selection is the same as above.
  auto selected = if_values(std::vector<EvalArg>{args[1], s(">1"), args[0]});
  ASSERT_TRUE(selected.ok());
  EXPECT_EQ(*selected, std::vector<double>({3}));
}

}  // namespace
}  // namespace quorvel::functions
