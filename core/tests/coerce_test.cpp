/*
 * Checks how cell values turn into numbers, booleans and texts, and how numbers are written as
 * text. The value tests build their inputs with T and A and expect either a result or a particular
 * error kind, so an error inside a value has to come through unchanged. An array stands for its
 * first element throughout, and one with no elements behaves like an empty cell. The remaining
 * tests pin down rounding, the choice between plain and exponent form, and the removal of trailing
 * zeros.
 */
#include "core/coerce.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel::core {
namespace {

Value T(std::string_view s) { return text_value(s); }
// Lays the values out as a single row, so v[0] is the element the conversions look at.
Value A(std::vector<Value> v) { return array_value(row_array(std::move(v))); }

// Empty cells count as 0 but empty or blank text is an error, a distinction easily lost if text is
// trimmed before its kind is checked. The words nan and inf are refused wherever they stand, even
// inside a time or a fraction, so text cannot bring in a non-finite number.
TEST(ValueToNumber, ByVariant) {
  struct Case {
    const char* name;
    Value value;
    bool date1904;
    std::optional<double> number;  // none: expect `error`
    // Compared only when no number is expected; the rows that have one leave it as {}.
    ErrorKind error;
  } cases[] = {
      {"number", Value::number(2.5), false, 2.5, {}},
      {"empty", Value(), false, 0.0, {}},
      {"true", Value::boolean(true), false, 1.0, {}},
      {"false", Value::boolean(false), false, 0.0, {}},
      {"error", Value::error(ErrorKind::Ref), false, std::nullopt, ErrorKind::Ref},
      {"padded text", T(" 12 "), false, 12.0, {}},
      {"unicode padding", T("\u00A012\u2003"), false, 12.0, {}},
      {"thousands", T("1,234.5"), false, 1234.5, {}},
      {"percent", T("50%"), false, 0.5, {}},
      {"currency minus", T("$-3"), false, -3.0, {}},
      {"date 1900", T("3/15/2024"), false, 45366.0, {}},
      {"date 1904", T("3/15/2024"), true, 43904.0, {}},
      {"time", T("10:30"), false, 0.4375, {}},
      {"word", T("abc"), false, std::nullopt, ErrorKind::Value},
      {"empty text", T(""), false, std::nullopt, ErrorKind::Value},
      {"blank text", T("   "), false, std::nullopt, ErrorKind::Value},
      {"not-a-number word", T("nan"), false, std::nullopt, ErrorKind::Value},
      {"infinity word", T("-inf"), false, std::nullopt, ErrorKind::Value},
      {"not-a-number time", T("nan:00"), false, std::nullopt, ErrorKind::Value},
      {"infinite fraction parts", T("1 inf/inf"), false, std::nullopt, ErrorKind::Value},
      {"array first", A({T("7"), T("x")}), false, 7.0, {}},
      {"array first error", A({Value::error(ErrorKind::NA)}), false, std::nullopt, ErrorKind::NA},
      {"array no elements", array_value(Array{0, 0, {}}), false, 0.0, {}},
  };
  for (const auto& c : cases) {
    // The date system matters only for date texts: 3/15/2024 gives 45366 in one and 43904 in the
    // other, 1,462 days apart.
    const auto r = value_to_number(c.value, c.date1904);
    if (c.number) {
      ASSERT_TRUE(r.ok()) << c.name;
      // Exact comparison holds because each expected number has an exact binary form; 10:30, for
      // one, is 10.5/24 = 0.4375.
      EXPECT_EQ(*r, *c.number) << c.name;
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), c.error) << c.name;
    }
  }
  EXPECT_EQ(*value_to_number_1900(T("3/15/2024")), 45366.0);
  EXPECT_EQ(parse_number(" 1e3 "), 1000.0);
  // Parentheses mark a negative amount, as in accounting formats.
  EXPECT_EQ(parse_number("(5)"), -5.0);
  EXPECT_FALSE(parse_number("abc").has_value());
}

// Any number but zero is true, fractions and negatives included. Text must be the bare word in any
// letter case: blanks are not trimmed and "1" is not read as a number, unlike in value_to_number.
TEST(ValueToBool, ByVariant) {
  struct Case {
    const char* name;
    Value value;
    std::optional<bool> result;
    ErrorKind error;
  } cases[] = {
      {"empty", Value(), false, {}},
      {"zero", Value::number(0), false, {}},
      {"negative fraction", Value::number(-0.5), true, {}},
      {"TRUE text", T("TRUE"), true, {}},
      {"True text", T("True"), true, {}},
      {"fAlSe text", T("fAlSe"), false, {}},
      {"padded", T(" true"), std::nullopt, ErrorKind::Value},
      {"yes", T("yes"), std::nullopt, ErrorKind::Value},
      {"number text", T("1"), std::nullopt, ErrorKind::Value},
      {"bool", Value::boolean(true), true, {}},
      {"error", Value::error(ErrorKind::Div0), std::nullopt, ErrorKind::Div0},
      {"array", A({Value::number(3)}), true, {}},
      {"array no elements", array_value(Array{0, 0, {}}), false, {}},
  };
  for (const auto& c : cases) {
    const auto r = value_to_bool(c.value);
    if (c.result) {
      ASSERT_TRUE(r.ok()) << c.name;
      EXPECT_EQ(*r, *c.result) << c.name;
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), c.error) << c.name;
    }
  }
}

// value_to_text passes an error on as an error, while value_to_display_text always has a text to
// give: it spells the error out, or gives an empty text for an array whose first element is one.
TEST(ValueToText, AndDisplayText) {
  EXPECT_EQ(*value_to_text(Value::boolean(true)), "TRUE");
  EXPECT_EQ(*value_to_text(Value::boolean(false)), "FALSE");
  EXPECT_EQ(*value_to_text(Value()), "");
  EXPECT_EQ(*value_to_text(Value::number(1.0 / 3)), "0.333333333333333");
  EXPECT_EQ(*value_to_text(T(" as is ")), " as is ");
  EXPECT_EQ(*value_to_text(A({Value::number(2)})), "2");
  EXPECT_EQ(*value_to_text(array_value(Array{0, 0, {}})), "");
  const auto err = value_to_text(Value::error(ErrorKind::Ref));
  ASSERT_FALSE(err.ok());
  EXPECT_EQ(err.error(), ErrorKind::Ref);

  EXPECT_EQ(value_to_display_text(Value::error(ErrorKind::Ref)), "#REF!");
  EXPECT_EQ(value_to_display_text(Value::error(ErrorKind::Div0)), "#DIV/0!");
  EXPECT_EQ(value_to_display_text(A({Value::error(ErrorKind::NA)})), "");
  EXPECT_EQ(value_to_display_text(Value::number(-2.5e20)), "-2.5E+20");
}

// At most 15 significant digits are kept, which hides binary noise such as 0.1 + 0.2. The form is
// chosen before rounding: 999999999999999.9 is below 1e15 and so becomes the plain
// 1000000000000000, while 1e15 itself is written 1E+15. Negative zero loses its sign, and
// infinities and NaN give "0".
TEST(NumberToText, GeneralText) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123.456, "123.456"},
      {1e14, "100000000000000"},
      {999999999999999.9, "1000000000000000"},
      {1e15, "1E+15"},
      {1.2345678901234567e17, "1.23456789012346E+17"},
      {1.5e-10, "1.5E-10"},
      {1e-9, "0.000000001"},
      {-0.0, "0"},
      {0.0, "0"},
      {-2.5e20, "-2.5E+20"},
      {1e100, "1E+100"},
      {-1e-300, "-1E-300"},
      {0.1 + 0.2, "0.3"},
      {45366.4375, "45366.4375"},
      {-1234.5, "-1234.5"},
      {2.5, "2.5"},
      {0.125, "0.125"},
      {1.0000000000000002, "1"},
      {12345678901234.56, "12345678901234.6"},
      {HUGE_VAL, "0"},
      {-HUGE_VAL, "0"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {5e-324, "4.94065645841247E-324"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_to_text(c.x), c.text) << c.x;
}

// `n` counts significant digits, not decimals: 12345 with 3 gives 1.23E+04. Trailing zeros are
// dropped, the exponent has at least two digits, and an `n` of 0 acts like 1.
TEST(ScientificText, DigitsAndExponent) {
  struct Case {
    double x;
    int n;
    const char* text;
  } cases[] = {
      {1.5e20, 15, "1.5E+20"},
      {-2.5e-7, 15, "-2.5E-07"},
      {1e100, 15, "1E+100"},
      {12345, 3, "1.23E+04"},
      {12355, 4, "1.236E+04"},   // exact tie in binary rounds to even
      {0.000125, 2, "1.3E-04"},  // 0.000125 is slightly above the tie in binary
      {7, 0, "7E+00"},
      {7, 1, "7E+00"},
  };
  for (const auto& c : cases) EXPECT_EQ(scientific_text(c.x, c.n), c.text) << c.x << " n=" << c.n;
}

// Zeros go only after a decimal point, so 100 stays whole, and a point left bare goes too. A
// result of -0 loses its sign.
TEST(TrimFractionZeros, Cases) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"-0.000", "0"}, {"12.500", "12.5"}, {"7.", "7"}, {"100", "100"}, {"0.0", "0"}, {"10.01", "10.01"}};
  for (const auto& c : cases) EXPECT_EQ(trim_fraction_zeros(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quorvel::core
