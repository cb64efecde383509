// Argument readers, collectors, result builders and the rounding helpers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "functions/args.hpp"
#include "functions/tests/base_test_values.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;
using core::Array;

// A NaN equals nothing, itself included, so a NaN result has to be tested with std::isnan, while
// INF can be compared directly.
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// The largest magnitude integer_arg accepts. The next double above it is 2^53 + 2, because 2^53 +
// 1 has no exact double; that is why the refused neighbour in the tests is TWO_53 + 2.
constexpr double TWO_53 = 9007199254740992.0;

// Expected outcome of a reader: a value or an error kind.
template <class T>
struct Outcome {
  // Selects which of the two fields below counts: value when true, error when false. The other one
  // keeps a default that expect_outcome does not compare.
  bool ok;
  T value{};
  ErrorKind error = ErrorKind::Value;
};
// T is deduced from the argument, so a plain ok(-3) would be an Outcome<int> and not fit an
// Outcome<std::int64_t> field. Integer and string cases therefore name T.
template <class T>
Outcome<T> ok(T v) { return {true, v}; }
// T appears in no parameter, so callers must write it out, as in fails<double>(ErrorKind::Num).
template <class T>
Outcome<T> fails(ErrorKind k) { return {false, T{}, k}; }

template <class T>
void expect_outcome(const ArgResult<T>& got, const Outcome<T>& want, const std::string& label) {
  // A fatal check, because dereferencing got below needs it to hold a value. It returns from this
  // helper but not from the calling test, so a table loop goes on with its next case; the label
  // tells which one failed.
  ASSERT_EQ(got.ok(), want.ok) << label;
  if (want.ok) {
    EXPECT_EQ(*got, want.value) << label;
  } else {
    EXPECT_EQ(got.error(), want.error) << label;
  }
}

// Zero rows and zero columns. number_arg, text_arg and bool_arg read it like an empty value,
// giving 0, an empty string and false.
Value empty_array() { return arr(0, 0, {}); }

TEST(NumberArg, ConvertsEachKindOfValue) {
  struct Case {
    const char* label;
    Value value;
    Outcome<double> want;
  };
  // An empty value is 0, but an empty text is an error. Arrays are read through their first cell,
  // repeatedly if that cell is an array: {{"3"}} leads to {"3"}, then to the text 3, then to 3.0.
  // An error keeps its own kind, whether it stands alone or in the first cell, and is not turned
  // into #VALUE!.
  const Case cases[] = {
      {"number", num(2.5), ok(2.5)},
      {"empty", Value(), ok(0.0)},
      {"true", boolean(true), ok(1.0)},
      {"false", boolean(false), ok(0.0)},
      {"text with blanks", txt(" 12 "), ok(12.0)},
      {"text with unicode blanks", txt("\u00a012\u2003"), ok(12.0)},
      {"percent text", txt("50%"), ok(0.5)},
      {"text that is no number", txt("abc"), fails<double>(ErrorKind::Value)},
      {"empty text", txt(""), fails<double>(ErrorKind::Value)},
      {"error", err(ErrorKind::Div0), fails<double>(ErrorKind::Div0)},
      {"array: first cell", arr(1, 2, {num(7), num(8)}), ok(7.0)},
      {"nested array", arr(1, 1, {arr(1, 1, {txt("3")})}), ok(3.0)},
      {"empty array", empty_array(), ok(0.0)},
      {"array of an error", arr(1, 1, {err(ErrorKind::NA)}), fails<double>(ErrorKind::NA)},
  };
  for (const Case& c : cases) {
    for (bool from_ref : {false, true}) {  // the origin plays no part
      std::vector<EvalArg> args{EvalArg{c.value, from_ref}};
      expect_outcome(number_arg(args, 0), c.want, c.label);
    }
  }
}

TEST(NumberArg, MissingAndDefaultedPositions) {
  // Positions 0 and 1 exist, the second holding an empty value; position 2 is past the end. The
  // default of number_arg_or stands in for a missing position, not for an empty value, which still
  // reads as 0.
  std::vector<EvalArg> args{lit(num(1)), lit(Value())};
  expect_outcome(number_arg(args, 2), fails<double>(ErrorKind::Value), "beyond the count");
  expect_outcome(number_arg_or(args, 2, 9.0), ok(9.0), "default beyond the count");
  expect_outcome(number_arg_or(args, 1, 9.0), ok(0.0), "present but empty is 0");
  expect_outcome(number_arg_or(args, 0, 9.0), ok(1.0), "present");
  // A default does not cover a conversion failure: the text at position 0 is present, so its error
  // is returned instead of 9.
  std::vector<EvalArg> bad{lit(txt("x"))};
  expect_outcome(number_arg_or(bad, 0, 9.0), fails<double>(ErrorKind::Value), "bad text");
}

TEST(IntegerArg, TruncatesAndLimitsToTwoPow53) {
  struct Case {
    const char* label;
    Value value;
    Outcome<std::int64_t> want;
  };
  // Fractions are cut toward zero, so -3.7 gives -3 and not the floor, -4. Both ends of the range,
  // 2^53 and -2^53, are still accepted; a larger number, INF and NaN give Num. Failures from
  // reading the number keep their own kind, so text gives Value and a Ref error stays Ref.
  const Case cases[] = {
      {"negative fraction", num(-3.7), ok<std::int64_t>(-3)},
      {"positive fraction", num(3.7), ok<std::int64_t>(3)},
      {"2^53", num(TWO_53), ok<std::int64_t>(9007199254740992LL)},
      {"-2^53", num(-TWO_53), ok<std::int64_t>(-9007199254740992LL)},
      {"above 2^53", num(TWO_53 + 2), fails<std::int64_t>(ErrorKind::Num)},
      {"1E16", num(1e16), fails<std::int64_t>(ErrorKind::Num)},
      {"infinite", num(INF), fails<std::int64_t>(ErrorKind::Num)},
      {"not a number", num(NaN), fails<std::int64_t>(ErrorKind::Num)},
      {"text", txt("abc"), fails<std::int64_t>(ErrorKind::Value)},
      {"error first", err(ErrorKind::Ref), fails<std::int64_t>(ErrorKind::Ref)},
  };
  for (const Case& c : cases) {
    std::vector<EvalArg> args{lit(c.value)};
    expect_outcome(integer_arg(args, 0), c.want, c.label);
  }
  // An empty argument list, so position 0 is missing and there is nothing to convert.
  expect_outcome(integer_arg({}, 0), fails<std::int64_t>(ErrorKind::Value), "missing");
}

TEST(TextArg, ConvertsToText) {
  struct Case {
    const char* label;
    Value value;
    Outcome<std::string> want;
  };
  // Truth values become upper-case words, and the 2x1 array yields the text of its first cell, x.
  // An empty value gives an empty text, whereas a position that is missing altogether fails, as
  // the check after the loop shows.
  const Case cases[] = {
      {"text", txt("abc"), ok<std::string>("abc")},
      {"number", num(1.5), ok<std::string>("1.5")},
      {"true", boolean(true), ok<std::string>("TRUE")},
      {"false", boolean(false), ok<std::string>("FALSE")},
      {"empty", Value(), ok<std::string>("")},
      {"empty array", empty_array(), ok<std::string>("")},
      {"array", arr(2, 1, {txt("x"), txt("y")}), ok<std::string>("x")},
      {"error", err(ErrorKind::Name), fails<std::string>(ErrorKind::Name)},
  };
  for (const Case& c : cases) {
    std::vector<EvalArg> args{lit(c.value)};
    expect_outcome(text_arg(args, 0), c.want, c.label);
  }
  expect_outcome(text_arg({}, 0), fails<std::string>(ErrorKind::Value), "missing");
}

TEST(BoolArg, ConvertsToTruthValues) {
  struct Case {
    const char* label;
    Value value;
    Outcome<bool> want;
  };
  // Numbers are true unless zero, so -2 is true. Text must be the bare word: "TRUE " fails on its
  // trailing blank, although number_arg accepts the blanks around " 12 ".
  const Case cases[] = {
      {"empty", Value(), ok(false)},
      {"zero", num(0), ok(false)},
      {"non-zero", num(-2), ok(true)},
      {"bool", boolean(true), ok(true)},
      {"TRUE in any case", txt("tRuE"), ok(true)},
      {"FALSE", txt("FALSE"), ok(false)},
      {"TRUE with a blank", txt("TRUE "), fails<bool>(ErrorKind::Value)},
      {"other text", txt("yes"), fails<bool>(ErrorKind::Value)},
      {"error", err(ErrorKind::Num), fails<bool>(ErrorKind::Num)},
      {"empty array", empty_array(), ok(false)},
      {"array", arr(1, 2, {num(1), num(0)}), ok(true)},
  };
  for (const Case& c : cases) {
    std::vector<EvalArg> args{lit(c.value)};
    expect_outcome(bool_arg(args, 0), c.want, c.label);
  }
  expect_outcome(bool_arg({}, 0), fails<bool>(ErrorKind::Value), "missing");
  // Missing and empty differ here too: the default true is used for the missing position, while
  // the empty value below reads as false.
  expect_outcome(bool_arg_or({}, 0, true), ok(true), "default");
  std::vector<EvalArg> args{lit(Value())};
  expect_outcome(bool_arg_or(args, 0, true), ok(false), "present but empty");
}

using Numbers = std::vector<double>;

TEST(NumbersOfValue, ReadsScalarsAndNumberCells) {
  struct Case {
    const char* label;
    Value value;
    Outcome<Numbers> want;
  };
  // A lone value and an array cell follow different rules. Alone, TRUE gives 1 and " 5 " gives 5;
  // in an array the same kinds are skipped, so {1,"2",TRUE;empty,5,"x"} leaves 1 and 5. A lone
  // empty value adds no number, where number_arg would give 0. The first error in an array
  // discards what was gathered before it: {1,Div0,NA,2} fails with Div0.
  const Case cases[] = {
      {"number", num(4), ok(Numbers{4})},
      {"empty", Value(), ok(Numbers{})},
      {"bool", boolean(true), ok(Numbers{1})},
      {"text", txt(" 5 "), ok(Numbers{5})},
      {"bad text", txt("five"), fails<Numbers>(ErrorKind::Value)},
      {"error", err(ErrorKind::NA), fails<Numbers>(ErrorKind::NA)},
      {"array skips all but numbers",
       arr(2, 3, {num(1), txt("2"), boolean(true), Value(), num(5), txt("x")}), ok(Numbers{1, 5})},
      {"array stops at its first error",
       arr(1, 4, {num(1), err(ErrorKind::Div0), err(ErrorKind::NA), num(2)}),
       fails<Numbers>(ErrorKind::Div0)},
  };
  for (const Case& c : cases) expect_outcome(collect(c.value), c.want, c.label);
}

TEST(CollectNumbers, IgnoresReferencedTextAndTruthValues) {
  struct Case {
    const char* label;
    std::vector<EvalArg> args;
    Outcome<Numbers> want;
  };
  // The origin flag decides about scalar text and truth values: ref("5") is skipped, and so
  // ref("abc") does not fail either, while lit("5") adds 5 and lit("abc") fails. Arrays keep just
  // their numbers from both origins. A referenced error still fails. Arguments are taken left to
  // right and cells in order, so 1, {2,Div0}, NA ends with Div0 and not NA.
  const Case cases[] = {
      {"referenced text is skipped", {ref(txt("5"))}, ok(Numbers{})},
      {"written text is read", {lit(txt("5"))}, ok(Numbers{5})},
      {"written bad text fails", {lit(num(1)), lit(txt("abc"))}, fails<Numbers>(ErrorKind::Value)},
      {"referenced bad text is skipped", {ref(txt("abc")), lit(num(2))}, ok(Numbers{2})},
      {"written bool counts", {lit(boolean(true))}, ok(Numbers{1})},
      {"referenced bool is skipped", {ref(boolean(true))}, ok(Numbers{})},
      {"range keeps only numbers", {ref(arr(1, 4, {num(1), txt("t"), boolean(true), Value()}))},
       ok(Numbers{1})},
      {"written array keeps only numbers too", {lit(arr(1, 2, {txt("3"), num(4)}))}, ok(Numbers{4})},
      {"empty is skipped", {lit(Value()), lit(num(3))}, ok(Numbers{3})},
      {"first error in order wins",
       {lit(num(1)), ref(arr(1, 2, {num(2), err(ErrorKind::Div0)})), lit(err(ErrorKind::NA))},
       fails<Numbers>(ErrorKind::Div0)},
      {"error argument", {lit(num(1)), ref(err(ErrorKind::Ref))}, fails<Numbers>(ErrorKind::Ref)},
  };
  for (const Case& c : cases) expect_outcome(collect(c.args), c.want, c.label);
}

TEST(CollectNumbersA, CountsTextAsZeroAndTruthValues) {
  struct Case {
    const char* label;
    std::vector<EvalArg> args;
    Outcome<Numbers> want;
  };
  // With COLLECT_ALL, text from a reference counts as 0 whatever it says and truth values as 1 or
  // 0, while empties still add nothing. So {1,"t",TRUE,empty} gives 1, 0, 1 and ref("7") gives 0.
  // Written text is parsed as before, hence lit("7") is 7 and lit("seven") fails.
  const Case cases[] = {
      {"range of number, text and bool", {ref(arr(1, 4, {num(1), txt("t"), boolean(true), Value()}))},
       ok(Numbers{1, 0, 1})},
      {"referenced text is 0", {ref(txt("7"))}, ok(Numbers{0})},
      {"written text is read", {lit(txt("7"))}, ok(Numbers{7})},
      {"written bad text fails", {lit(txt("seven"))}, fails<Numbers>(ErrorKind::Value)},
      {"referenced bool counts", {ref(boolean(false))}, ok(Numbers{0})},
      {"empty is skipped", {ref(Value())}, ok(Numbers{})},
      {"array error stops", {ref(arr(1, 3, {num(1), err(ErrorKind::Num), txt("x")}))},
       fails<Numbers>(ErrorKind::Num)},
  };
  for (const Case& c : cases) expect_outcome(collect(c.args, COLLECT_ALL), c.want, c.label);
}

TEST(FlattenArgs, ArraysContributeTheirCellsRowByRow) {
  // Empties are kept, both as a cell and as an argument, unlike in collect: 1 + 4 + 1 + 1 = 7
  // values come out, the array read as 2, 3, 4, empty.
  std::vector<EvalArg> args{lit(num(1)), ref(arr(2, 2, {num(2), num(3), num(4), Value()})), lit(Value()),
                            lit(txt("z"))};
  const std::vector<Value> want{num(1), num(2), num(3), num(4), Value(), Value(), txt("z")};
  EXPECT_EQ(flatten_args(args), want);
}

TEST(ValuesToBools, ConvertsOrStopsAtTheFirstFailure) {
  // The last two are arrays: the text false is read as a truth value through its array, and the
  // array without cells counts as false.
  const std::vector<Value> good{Value(), num(0), num(3), boolean(true), arr(1, 1, {txt("false")}),
                                empty_array()};
  auto got = values_to_bools(good);
  ASSERT_TRUE(got.ok());
  // The extra parentheses keep the commas of the braced list from splitting the macro's arguments.
  EXPECT_EQ(*got, (std::vector<bool>{false, false, true, true, false, false}));

  // A text standing directly in the list fails with Value even though it spells TRUE, which
  // bool_arg would accept. The first failure decides, so the NA after it is not reported.
  const std::vector<Value> text_first{num(1), txt("TRUE"), err(ErrorKind::NA)};
  auto t = values_to_bools(text_first);
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error(), ErrorKind::Value);

  // The two kinds of failure in the opposite order: the error value now comes first, and its own
  // kind is the result.
  const std::vector<Value> error_first{err(ErrorKind::Div0), txt("x")};
  auto e = values_to_bools(error_first);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error(), ErrorKind::Div0);
}

TEST(ValueAsArray, SharesArraysAndWrapsScalars) {
  Value a = arr(1, 2, {num(1), num(2)});
  // Comparing addresses, not contents, proves that the array is shared with the value and not
  // copied.
  EXPECT_EQ(value_as_array(a).get(), a.shared_array().get());

  auto single = value_as_array(txt("x"));
  ASSERT_EQ(single->rows, 1u);
  ASSERT_EQ(single->cols, 1u);
  // Fatal, because data[0] is read next.
  ASSERT_EQ(single->data.size(), 1u);
  EXPECT_EQ(single->data[0], txt("x"));
}

TEST(ArrayResult, BuildsOrRefusesTheShape) {
  auto good = array_result(2, 3, {num(1), num(2), num(3), num(4), num(5), num(6)});
  ASSERT_TRUE(good.ok());
  const Array& a = good->as_array();
  EXPECT_EQ(a.rows, 2u);
  EXPECT_EQ(a.cols, 3u);
  // Values fill the shape row by row: row 1, column 0 of a 2x3 array is index 1 * 3 + 0 = 3, the
  // fourth value.
  EXPECT_EQ(a.at(1, 0), num(4));

  struct Case {
    const char* label;
    std::uint64_t rows, cols;
    // How many values to pass, not the values themselves; the loop makes that many zeros.
    std::size_t values;
    ErrorKind want;
  };
  // The cell limit takes precedence over the value count: the last three cases pass no values,
  // which does not fit their shapes, and still give Num rather than Calc. 4000 * 2501 is
  // 10,004,000, just over the limit. 2^32 * 2^32 is 2^64, which wraps to 0 in 64 bits, so a plain
  // product would look like an empty shape with a matching count. A zero dimension gives Calc even
  // though 0 values match it.
  const Case cases[] = {
      {"zero rows", 0, 3, 0, ErrorKind::Calc},
      {"zero columns", 1, 0, 0, ErrorKind::Calc},
      {"too few values", 2, 2, 3, ErrorKind::Calc},
      {"too many values", 1, 2, 3, ErrorKind::Calc},
      {"one cell over the limit", 10'000'001, 1, 0, ErrorKind::Num},
      {"over the limit in two dimensions", 4000, 2501, 0, ErrorKind::Num},
      {"overflowing product", std::uint64_t(1) << 32, std::uint64_t(1) << 32, 0, ErrorKind::Num},
  };
  for (const Case& c : cases) {
    auto got = array_result(c.rows, c.cols, std::vector<Value>(c.values, num(0)));
    ASSERT_FALSE(got.ok()) << c.label;
    EXPECT_EQ(got.error(), c.want) << c.label;
  }
}

TEST(ResultToValue, MendsNumbersAndLongText) {
  EXPECT_EQ(result_to_value(core::Err{ErrorKind::Div0}), err(ErrorKind::Div0));
  EXPECT_EQ(result_to_value(num(INF)), err(ErrorKind::Num));
  EXPECT_EQ(result_to_value(num(-INF)), err(ErrorKind::Num));
  EXPECT_EQ(result_to_value(num(NaN)), err(ErrorKind::Num));

  Value zero = result_to_value(num(-0.0));
  ASSERT_TRUE(zero.is_number());
  // -0.0 == 0.0 is true, so this check alone would not notice a kept minus sign; the signbit check
  // does.
  EXPECT_EQ(zero.as_number(), 0.0);
  EXPECT_FALSE(std::signbit(zero.as_number()));
  EXPECT_EQ(result_to_value(num(-2.5)), num(-2.5));

  // 32,767 characters is the longest text kept; one more gives Value.
  EXPECT_EQ(result_to_value(txt(std::string(32767, 'a'))), txt(std::string(32767, 'a')));
  EXPECT_EQ(result_to_value(txt(std::string(32768, 'a'))), err(ErrorKind::Value));
  // Characters are counted, not bytes: 20,000 two-byte letters fit.
  std::string wide;
  // The finished text has 40,000 bytes, which would exceed 32,767 if bytes were counted.
  for (int i = 0; i < 20000; ++i) wide += "\u00e9";
  EXPECT_TRUE(result_to_value(txt(wide)).is_text());
  std::string too_wide;
  for (int i = 0; i < 32768; ++i) too_wide += "\u00e9";
  EXPECT_EQ(result_to_value(txt(too_wide)), err(ErrorKind::Value));

  Value a = arr(1, 1, {num(INF)});  // arrays pass unchanged
  EXPECT_EQ(result_to_value(a), a);
  EXPECT_EQ(result_to_value(boolean(true)), boolean(true));
  EXPECT_EQ(result_to_value(err(ErrorKind::NA)), err(ErrorKind::NA));
  EXPECT_EQ(result_to_value(Value()), Value());
}

TEST(RoundToDigits, RoundsHalvesAwayOnTheShortestDecimalForm) {
  struct Case {
    double x;
    std::int32_t n;
    double want;
  };
  // Rounding works on the shortest decimal that reads back as x, not on its binary value: 2.675 is
  // stored slightly below that figure and still gives 2.68. A negative n rounds left of the point:
  // 5 at -1 is half of ten and goes to 10, but 123 at -3 is below 500 and gives 0. A carry may add
  // a digit, as from 9.96 to 10. When n asks for more digits than x has, as in 1.25 to 5, x comes
  // back unchanged.
  const Case cases[] = {
      {1234.5, -2, 1200},        {0.004, 0, 0},         {5, -1, 10},
      {-5, -1, -10},             {2.675, 2, 2.68},      {1.005, 2, 1.01},
      {0.5, 0, 1},               {-0.5, 0, -1},         {9.96, 1, 10},
      {999.5, 0, 1000},          {-1234.5678, 2, -1234.57}, {123, -3, 0},
      {0.05, 0, 0},              {0.15, 1, 0.2},        {1.25, 5, 1.25},
      {3.14159, 1000, 3.14159},  {1e-300, 400, 1e-300}, {4.5e15, -15, 5e15},
      {1.2345e-7, 9, 1.23e-7},   {7, -400, 0},          {7, -1000, 0},
  };
  for (const Case& c : cases) {
    // An exact comparison: the result must be the very double that the written decimal stands for,
    // so being off by the last bit fails.
    EXPECT_EQ(round_to_digits(c.x, c.n), c.want) << c.x << " to " << c.n;
  }
  // Zero and the non-finite numbers come back as they are.
  EXPECT_EQ(round_to_digits(0.0, 2), 0.0);
  EXPECT_EQ(round_to_digits(INF, 2), INF);
  EXPECT_TRUE(std::isnan(round_to_digits(NaN, 2)));
  // A carry past the largest finite number leaves the range; result_to_value turns it into #NUM!.
  EXPECT_EQ(round_to_digits(1.7976931348623157e308, -308), INF);
}

TEST(RoundSignificant, RoundsToSignificantDigits) {
  struct Case {
    double x;
    std::uint32_t n;
    double want;
  };
  // Digits are counted from the first non-zero one, so -0.000123456 to 3 gives -0.000123. A count
  // of 0 acts like 1: both turn 123456 into 100000. 0.1 + 0.2 is 0.30000000000000004, and 15
  // digits drop the trailing 4. A count beyond the digits present, such as 15 for 987654321,
  // changes nothing. 1e-310 lies below the normal double range and must survive as well.
  const Case cases[] = {
      {123456, 2, 120000},      {123456, 0, 100000},        {123456, 1, 100000},
      {-0.000123456, 3, -0.000123}, {0.1 + 0.2, 15, 0.3},   {2.0 / 3.0, 4, 0.6667},
      {0.1, 100, 0.1},          {1e-310, 2, 1e-310},        {987654321, 15, 987654321},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(round_significant(c.x, c.n), c.want) << c.x << " to " << c.n;
  }
  EXPECT_EQ(round_significant(0.0, 3), 0.0);
  EXPECT_EQ(round_significant(-INF, 3), -INF);
  EXPECT_TRUE(std::isnan(round_significant(NaN, 3)));
  // Rounding beyond the largest finite number cannot be read back: the number stays.
  EXPECT_EQ(round_significant(1.7976931348623157e308, 1), 1.7976931348623157e308);
}

}  // namespace
}  // namespace quorvel::functions
