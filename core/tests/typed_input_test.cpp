/*
 * Checks how typed text becomes a cell value and an implied number format. One group of tests
 * holds written-out expectations: tables of InputCase go through check, which calls parse_input,
 * and a few tests call parse_number_input directly. The other group writes no expected answers:
 * expect_same_as_general runs one text through parse_input, parse_input_general, parse_input_value
 * and the two plain readings, and demands that they agree. That group is fed from a fixed list,
 * from a sweep of calendar days and from seeded random texts. The general reading is its
 * yardstick, so an error shared by all the readings shows only in the first group.
 */
#include "core/typed_input.hpp"
#include "core/typed_input_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "core/dates.hpp"

namespace quorvel::core {
namespace {

constexpr const char* NONE = nullptr;  // no implied format

// Selects the branch of check, and with it which of the other InputCase fields are looked at.
enum class Kind { Number, Text, Bool, Error, Empty };

// One row of a table. Rows are written by position, so the order of the fields is part of every
// table below; a new field belongs at the end with a default, or existing rows change meaning. The
// number is written as 0 where the kind makes no use of it.
struct InputCase {
  const char* text;
  Kind kind;
  double number;       // Number: the value; Bool: 1 or 0
  const char* format;  // implied format or NONE
  const char* stored_text = nullptr;  // Text: the text held (defaults to the input)
  // Read for Kind::Error alone. Since it comes last, a row that sets it must also fill
  // stored_text, which is why the error rows pass nullptr there.
  ErrorKind error = ErrorKind::Value;
};

// Parses one row and compares the kind first, then the content, then the format. A failed ASSERT
// leaves only this function, so the caller's loop still goes on to the remaining rows; the trace
// names the input, because the failing line is the same for all of them.
void check(const InputCase& c, bool date1904) {
  SCOPED_TRACE(std::string("input \"") + c.text + "\"" + (date1904 ? " (1904)" : ""));
  const ParsedInput p = parse_input(c.text, date1904);
  switch (c.kind) {
    case Kind::Number:
      ASSERT_TRUE(p.value.is_number());
      // The tolerance is relative, a few units in the last place: for 45366.4375 it is about
      // 4.5e-11. It allows for expectations that are themselves computed, such as 22.5 / 24. For
      // an expected 0 it shrinks to 0, so the match must then be exact.
      EXPECT_NEAR(p.value.as_number(), c.number, std::fabs(c.number) * 1e-15);
      // The comparison above cannot tell -0 from +0, so the sign is tested separately: "-0" and
      // "(0)" must both come out as +0.
      EXPECT_FALSE(std::signbit(p.value.as_number()) && p.value.as_number() == 0);
      break;
    case Kind::Text:
      ASSERT_TRUE(p.value.is_text());
      // Without a stored_text the whole input is expected back, outer spaces included: "  abc  "
      // keeps all four of them.
      EXPECT_EQ(p.value.as_text(), c.stored_text ? c.stored_text : c.text);
      break;
    case Kind::Bool:
      ASSERT_TRUE(p.value.is_bool());
      EXPECT_EQ(p.value.as_bool(), c.number != 0);
      break;
    case Kind::Error:
      ASSERT_TRUE(p.value.is_error());
      EXPECT_EQ(p.value.as_error(), c.error);
      break;
    case Kind::Empty: ASSERT_TRUE(p.value.is_empty()); break;
  }
  // The format is checked for every kind, so a text, a boolean or an error with NONE must not
  // carry a format either.
  if (c.format) {
    ASSERT_TRUE(p.implied_format.has_value());
    EXPECT_EQ(*p.implied_format, c.format);
  } else {
    // The streamed part is evaluated only when the expectation fails, which is exactly when a
    // format is present, so reading it there is valid.
    EXPECT_FALSE(p.implied_format.has_value()) << *p.implied_format;
  }
}

TEST(ParseInput, ApostrophesBooleansErrors) {
  // An apostrophe counts only as the very first character: "'123" holds "123", while " '12" is
  // kept whole, apostrophe and space included. What follows it is not interpreted, so "=1+1" and
  // the spaces of "' padded " survive. Booleans and error names, by contrast, are found in either
  // case and with spaces around them.
  const InputCase cases[] = {
      {"", Kind::Empty, 0, NONE},
      {"'123", Kind::Text, 0, NONE, "123"},
      {"'", Kind::Text, 0, NONE, ""},
      {"'=1+1", Kind::Text, 0, NONE, "=1+1"},
      {"' padded ", Kind::Text, 0, NONE, " padded "},
      {" '12", Kind::Text, 0, NONE},
      {" TRUE ", Kind::Bool, 1, NONE},
      {"True", Kind::Bool, 1, NONE},
      {"false", Kind::Bool, 0, NONE},
      {"yes", Kind::Text, 0, NONE},
      {"#n/a", Kind::Error, 0, NONE, nullptr, ErrorKind::NA},
      {" #DIV/0! ", Kind::Error, 0, NONE, nullptr, ErrorKind::Div0},
      {"  abc  ", Kind::Text, 0, NONE},
  };
  for (const auto& c : cases) check(c, false);
}

TEST(ParseInput, NumberShapes) {
  // Each pair of parentheses negates, so "( 7 )" is -7 and "((5))" is 5 again. Where several marks
  // meet, one decides the format: "$50%" is 0.5 with the currency format, and "1,000.5E3" takes
  // the exponent's format over the grouped one. A decimal point brings two decimals whatever the
  // number of digits typed, as in "$1,234.5". Overflow and underflow differ: "1e999" stays text,
  // but "1e-999" is the number 0.
  const InputCase cases[] = {
      {"123", Kind::Number, 123, NONE},
      {"-0", Kind::Number, 0, NONE},
      {"(0)", Kind::Number, 0, NONE},
      {"+5", Kind::Number, 5, NONE},
      {"- 5", Kind::Number, -5, NONE},
      {"5-", Kind::Text, 0, NONE},
      {"-", Kind::Text, 0, NONE},
      {"-12.5", Kind::Number, -12.5, NONE},
      {"1,234", Kind::Number, 1234, "#,##0"},
      {"1,234,567.891", Kind::Number, 1234567.891, "#,##0.00"},
      {"12,34", Kind::Text, 0, NONE},
      {"1234,567", Kind::Text, 0, NONE},
      {",123", Kind::Text, 0, NONE},
      {"$1,234.5", Kind::Number, 1234.5, "\"$\"#,##0.00"},
      {"$1,234", Kind::Number, 1234, "\"$\"#,##0"},
      {"$5.25", Kind::Number, 5.25, "\"$\"#,##0.00"},
      {"-$5", Kind::Number, -5, "\"$\"#,##0"},
      {"$-5", Kind::Number, -5, "\"$\"#,##0"},
      {"($5)", Kind::Number, -5, "\"$\"#,##0"},
      {"$ 5", Kind::Number, 5, "\"$\"#,##0"},
      {"5$", Kind::Text, 0, NONE},
      {"$+5", Kind::Text, 0, NONE},
      {"$", Kind::Text, 0, NONE},
      {"50%", Kind::Number, 0.5, "0%"},
      {"12.5 %", Kind::Number, 0.125, "0.00%"},
      {"-5%", Kind::Number, -0.05, "0%"},
      {"$50%", Kind::Number, 0.5, "\"$\"#,##0"},
      {"%", Kind::Text, 0, NONE},
      {"1e5", Kind::Number, 100000, "0.00E+00"},
      {"1.5E3", Kind::Number, 1500, "0.00E+00"},
      {"1,000.5E3", Kind::Number, 1000500, "0.00E+00"},
      {".5", Kind::Number, 0.5, NONE},
      {"5.", Kind::Number, 5, NONE},
      {"1e999", Kind::Text, 0, NONE},
      {"-1e999", Kind::Text, 0, NONE},
      {"1e-999", Kind::Number, 0, "0.00E+00"},
      {"1e", Kind::Text, 0, NONE},
      {"(abc)", Kind::Text, 0, NONE},
      {"(5", Kind::Text, 0, NONE},
      {"((5))", Kind::Number, 5, NONE},
      {"( 7 )", Kind::Number, -7, NONE},
      {"()", Kind::Text, 0, NONE},
  };
  for (const auto& c : cases) check(c, false);
}

// A group after a thousands separator is three digits; the exponent may follow the last one. An
// exponent counted as a group's digits gave a number ten or a thousand times off.
TEST(ParseInput, ThousandsGroupsHoldThreeDigits) {
  // "1,5E3" has a single digit after its comma and stays text, while "2,000E1" is 2000 times 10,
  // or 20000. The exponent's format gives way to the dollar sign's and to the percent sign's:
  // "2,000E1%" is 20000 / 100 = 200 with "0%". The rows without an exponent show that ordinary
  // grouping keeps its own formats.
  const InputCase cases[] = {
      {"3,5E2", Kind::Text, 0, NONE},
      {"1,5E3", Kind::Text, 0, NONE},
      {"12,3E4", Kind::Text, 0, NONE},
      {"1,2e3", Kind::Text, 0, NONE},
      {"1,E12", Kind::Text, 0, NONE},
      {"1e,123", Kind::Text, 0, NONE},
      {"$1,5E3", Kind::Text, 0, NONE},
      {"1,5E3%", Kind::Text, 0, NONE},
      {"2,000E1", Kind::Number, 20000, "0.00E+00"},
      {"1,234,567.5E-3", Kind::Number, 1234.5675, "0.00E+00"},
      {"1,234e-2", Kind::Number, 12.34, "0.00E+00"},
      {"-2,000E+1", Kind::Number, -20000, "0.00E+00"},
      {"(2,000E1)", Kind::Number, -20000, "0.00E+00"},
      {"$2,000E1", Kind::Number, 20000, "\"$\"#,##0"},
      {"2,000E1%", Kind::Number, 200, "0%"},
      {"2,000E", Kind::Text, 0, NONE},
      {"2,000E1.5", Kind::Text, 0, NONE},
      {"2,000E999", Kind::Text, 0, NONE},
      {"1,234", Kind::Number, 1234, "#,##0"},
      {"1,234,567", Kind::Number, 1234567, "#,##0"},
      {"1,234.5", Kind::Number, 1234.5, "#,##0.00"},
      {"1,000.5E3", Kind::Number, 1000500, "0.00E+00"},
      {"-1,234", Kind::Number, -1234, "#,##0"},
      {"12,34", Kind::Text, 0, NONE},
      {"1,2345", Kind::Text, 0, NONE},
  };
  for (const auto& c : cases) check(c, false);
}

TEST(ParseInput, FractionsTimesAndDates) {
  // A time is a fraction of a day: 10:30 is 10.5 / 24 = 0.4375, and a date with a time is the sum,
  // 45366 + 0.4375. Past 24 hours the format changes to elapsed hours, as for "25:00". "1.2.3"
  // reads as month, day and year, 2 January 2003. A date written year first has a format of its
  // own only when it stands alone; with a time it gets "m/d/yyyy h:mm" like the others.
  const InputCase cases[] = {
      {"5 1/2", Kind::Number, 5.5, "# ?/?"},
      {"-5 1/2", Kind::Number, -5.5, "# ?/?"},
      {"0 3/4", Kind::Number, 0.75, "# ?/?"},
      {"5 1/0", Kind::Text, 0, NONE},
      {"10:30", Kind::Number, 0.4375, "h:mm"},
      {"3 pm", Kind::Number, 0.625, "h:mm AM/PM"},
      {"10:30 PM", Kind::Number, 22.5 / 24, "h:mm AM/PM"},
      {"10:30:15", Kind::Number, (10 * 3600 + 30 * 60 + 15) / 86400.0, "h:mm:ss"},
      {"10:30:15 am", Kind::Number, (10 * 3600 + 30 * 60 + 15) / 86400.0, "h:mm:ss AM/PM"},
      {"25:00", Kind::Number, 25.0 / 24, "[h]:mm:ss"},
      {"10", Kind::Number, 10, NONE},
      {"(10:30)", Kind::Number, -0.4375, "h:mm"},
      {"3/15/2024", Kind::Number, 45366, "m/d/yyyy"},
      {"3/15/2024 10:30", Kind::Number, 45366.4375, "m/d/yyyy h:mm"},
      {"March 15, 2024 10:30 PM", Kind::Number, 45366.9375, "m/d/yyyy h:mm"},
      {"March  15,  2024   10:30   PM", Kind::Number, 45366.9375, "m/d/yyyy h:mm"},
      {"2024-03-15 0:00:01", Kind::Number, 45366 + 1 / 86400.0, "m/d/yyyy h:mm"},
      {"1.2.3", Kind::Number, 37623, "m/d/yyyy"},
      {"2024-03-15", Kind::Number, 45366, "yyyy-mm-dd"},
      {"15-Mar-2024", Kind::Number, 45366, "d-mmm-yy"},
      {"3/15/2024 abc", Kind::Text, 0, NONE},
  };
  for (const auto& c : cases) check(c, false);
  // The same day counts 1462 less in the 1904 system: 45366 - 1462 = 43904. The time's fraction
  // and the format do not change.
  check({"3/15/2024", Kind::Number, 43904, "m/d/yyyy"}, true);
  check({"3/15/2024 10:30", Kind::Number, 43904.4375, "m/d/yyyy h:mm"}, true);
  // A fraction is no date: "1/2" without a whole part reads as 2 January of this year.
  const auto d = parse_input("1/2", false);
  ASSERT_TRUE(d.value.is_number());
  // The serial is worked out when the test runs, since the text names no year and a fixed number
  // would hold for one year only.
  EXPECT_EQ(d.value.as_number(), *date_to_serial(false, current_year(), 1, 2));
  EXPECT_EQ(*d.implied_format, "d-mmm");
}

// Words for infinity and not-a-number are refused, so no NaN reaches a cell through a time,
// a fraction or a plain number.
TEST(ParseInput, NonFiniteWordsStayText) {
  // The words stand in each place a number could be: hour, minute, numerator, denominator, whole
  // text, and beside a percent sign, a dollar sign or parentheses. "1 1e999/1e999" and "1e999:00"
  // contain no such word but overflow to infinity, and infinity divided by infinity would be NaN.
  for (const char* text : {"nan:00", "1 1/inf", "inf", "-infinity", "NaN", "nan%", "$inf", "1 nan/2",
                           "inf pm", "0:nan", "1 1e999/1e999", "1e999:00", "(nan)"}) {
    const ParsedInput p = parse_input(text, false);
    EXPECT_TRUE(p.value.is_text()) << text;
    EXPECT_FALSE(parse_number_input(text, false).has_value()) << text;
  }
}

TEST(ParseInput, OverflowingFractionIsNumError) {
  // Both parts are finite doubles, but their quotient, 1e616, is not. The text is still recognised
  // as a fraction, so it gives an error together with the fraction format, unlike "1 1e999/1e999",
  // whose parts already overflow and which stays text.
  const ParsedInput p = parse_input("1 1e308/1e-308", false);
  ASSERT_TRUE(p.value.is_error());
  EXPECT_EQ(p.value.as_error(), ErrorKind::Num);
  EXPECT_EQ(*p.implied_format, "# ?/?");
}

TEST(ParseNumberInput, NotTrimmedAsAWhole) {
  // Outer spaces are not skipped here, and an empty text yields no result, where parse_input gives
  // an empty value.
  EXPECT_FALSE(parse_number_input(" 5", false).has_value());
  EXPECT_FALSE(parse_number_input("5 ", false).has_value());
  EXPECT_FALSE(parse_number_input("", false).has_value());
  const auto n = parse_number_input("(0)", false);
  ASSERT_TRUE(n.has_value());
  EXPECT_TRUE(std::signbit(n->value));  // parse_input is what turns -0 into +0
}

TEST(ParseNumberInput, DeepNestingAndLongTexts) {
  // A reader calling itself once for each parenthesis would need 100,000 nested calls for this
  // text and could exhaust the stack.
  std::string nested(100000, '(');
  nested += "5";
  nested += std::string(100000, ')');
  const auto n = parse_number_input(nested, false);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(n->value, 5.0);  // an even number of negations

  std::string spaced;
  // This makes 40,000 characters with a space after every digit, so there are very many places
  // where a whole part could end and a fraction or a time begin, and none of them gives a value.
  for (int i = 0; i < 20000; ++i) spaced += "1 ";
  EXPECT_TRUE(parse_input(spaced, false).value.is_text());

  std::string digits(5000, '9');
  const auto big = parse_input(digits, false);
  EXPECT_TRUE(big.value.is_text());  // far beyond the largest double
  const auto fine = parse_input("0." + digits, false);
  ASSERT_TRUE(fine.value.is_number());
  // The fraction falls short of 1 by 1e-5000, far less than half the gap between 1 and the double
  // below it, so correct rounding gives exactly 1.
  EXPECT_EQ(fine.value.as_number(), 1.0);
}

// parse_input reads plain decimals, booleans and digit-free texts on a fast path; every answer must
// be the general reading's, to the bit, and parse_input_value's the same.
void expect_same_as_general(std::string_view text, bool date1904) {
  SCOPED_TRACE("input \"" + std::string(text) + "\"" + (date1904 ? " (1904)" : ""));
  const ParsedInput fast = parse_input(text, date1904);
  const ParsedInput general = parse_input_general(text, date1904);
  // The types must match before any content is read, because the switch below uses the type of one
  // result to read both.
  ASSERT_EQ(fast.value.type(), general.value.type());
  switch (fast.value.type()) {
    case ValueType::Number: {
      const double a = fast.value.as_number();
      const double b = general.value.as_number();
      // Comparing the bytes also separates -0 from +0, which == treats as equal, and leaves no
      // room for a difference in the last bit.
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << a << " vs " << b;
      break;
    }
    case ValueType::Text: EXPECT_EQ(fast.value.as_text(), general.value.as_text()); break;
    case ValueType::Bool: EXPECT_EQ(fast.value.as_bool(), general.value.as_bool()); break;
    case ValueType::Error: EXPECT_EQ(fast.value.as_error(), general.value.as_error()); break;
    // An empty value has no content, so the equal types already settle it.
    default: break;
  }
  EXPECT_EQ(fast.implied_format, general.implied_format);
  // The readings a file reader takes before all others give the general reading's answer.
  if (double plain = 0; plain_decimal_value(text, plain)) {
    // The check runs one way: if the plain reading accepts a text, the general one must give the
    // same number and no format. A refusal is fine here, as the caller then falls back on another
    // reading. Because bits are compared, "-0" must come out of the plain reading as +0 too.
    ASSERT_TRUE(general.value.is_number());
    const double b = general.value.as_number();
    EXPECT_EQ(std::memcmp(&plain, &b, sizeof plain), 0) << plain << " vs " << b;
    EXPECT_FALSE(general.implied_format);
  }
  if (plain_word_text(text)) {
    // Again one way only: a text taken as a plain word must be kept by the general reading exactly
    // as typed, so it cannot be a boolean, an error name or a date.
    ASSERT_TRUE(general.value.is_text());
    EXPECT_EQ(general.value.as_text(), text);
    EXPECT_FALSE(general.implied_format);
  }
  // The reading that leaves a text to its caller gives the same answers, but no value where the
  // answer is the input itself as a text.
  const ParsedInput bare = parse_input_value(text, date1904);
  // The format must be the same even where the value is left out.
  EXPECT_EQ(bare.implied_format, fast.implied_format);
  // For "abc" the text held is the input, so parse_input_value returns an empty value. For "'123"
  // the text held is "123", which differs from the input, so the value must be there. The test for
  // an empty text comes before front(), which needs at least one character.
  if (fast.value.is_text() && (text.empty() || text.front() != '\'')) {
    EXPECT_EQ(fast.value.as_text(), text);
    EXPECT_TRUE(bare.value.is_empty());
  } else {
    ASSERT_EQ(bare.value.type(), fast.value.type());
    if (fast.value.is_text()) {
      EXPECT_EQ(bare.value.as_text(), fast.value.as_text());
    }
    if (fast.value.is_number()) {
      EXPECT_EQ(bare.value.as_number(), fast.value.as_number());
    }
    if (fast.value.type() == ValueType::Bool) {
      EXPECT_EQ(bare.value.as_bool(), fast.value.as_bool());
    }
  }
}

TEST(ParseInput, FastReadingsMatchTheGeneralOne) {
  // 400 sevens exceed the largest double, about 1.8e308, while the number below, 1e-401, is
  // smaller than the smallest one above zero. With a minus sign in front it also tests that both
  // readings agree on the sign of the zero.
  const std::string long_digits(400, '7');
  const std::string tiny = "0." + std::string(400, '0') + "1";
  // No answers are written here, so a text can be added without working out its result. Some
  // literals are split, as in "\xC2\xA0" "1", because a hex escape takes in every hex digit that
  // follows it and would swallow the 1.
  const char* const cases[] = {
      "0", "-0", "00", "-0.0", "0.000", "7", "-7", "123", "0123", "9920", "136.05", "-2294629.5647",
      "15989.1481", "0.1", "0.30000000000000004", "9007199254740993", "1.7976931348623157", "4.9406564584124654",
      "1.", ".5", "-.5", "1.2.3", "1..2", "-", "--1", "+1", "1-", "1e5", "1E-5", "1,234", "1%", "$1", "(1)",
      " 1", "1 ", "1\xC2\xA0", "\xC2\xA0" "1", "1/2", "1:30", "2017-04-17", "2024-10-03 21:50:10", "5 1/2",
      "true", "TRUE", "False", "fAlSe", " true", "true ", "FALSE ", "False\t", "T", "truex", "t", "f", "#N/A",
      "#DIV/0!", "#n/a", "#",
      "Voti", "Çasazeze", "\xE6\x9D\xB1\xE4\xBA\xAC", "  padded  ", "said \"hold\"", "n/a", "cat-17", "ok",
      "Jan", "January", "jan-5", "am", "pm", "a", "p", "inf", "-inf", "nan", "infinity", "e", "E5", "x1",
      "\xE2\x80\x83" "true", "\xE2\x80\x83" "word", "\xFF\xFE", "\t", "\n", "word\n", "(", ")", "()", "(abc)",
      "-abc", "-true", "'123", "'", "", "2017-04-17", "2017-02-30", "1900-02-29", "1904-01-01", "1899-12-31",
      "1-2-3", "12-31-99", "2017-4-7", "2024-10-03 21:50:10", "2024-10-03 21:50", "2024-10-03 25:00",
      "2024-10-03 9999:59:59", "2024-10-03 21:50:10:5", "2024-10-03  21:50", "2024-10-03 21:50:", "2024-10-03 21",
      "2024-10-03 21:50:10.5", "2024-10-03 21:50 pm", "-2017-04-17", "2017-04-17 ", "2017-04-", "2017--04",
      "99999999999999999999-1-1", "2017-04-17-1", "2017-04-17 21:60", "9999-12-31 23:59:59",
      "cat-17", "cat 5", "x1:30", "b12/2020", "Zebra 5, 2020", "c 1/2", "g1e5", "h:mm", "jan-20", "Mar 5, 2020",
      "sept 2020", "Dec-2020 10:00", "march 5 2020 1:30 pm", "t1", "true1", "Q1 2020", "item 12", "Jul 4 1999",
      "may", "Oct.2020", "nov/21", "aug 1, 2020", "apr-1-99", "feb 29 2024 23:59:59",
      // Dates and times in digits at the edges of their ranges, and with parts longer than a quick reading takes.
      "1900-02-29 12:00", "1900-02-28", "1900-03-01", "1900-01-00", "1900-00-10", "1900-13-01", "2024-02-29",
      "2023-02-29", "2023-04-31", "0017-04-17", "1899-12-31 23:59", "9999-12-31 23:59:59", "10000-01-01",
      "1904-01-01 00:00", "1903-12-31 00:00:00", "2017-04-17 23:59:60", "2017-04-17 23:60", "2017-04-17 9999:00",
      "2017-04-17 10000:00", "2017-04-17 0:0:0", "2017-04-17 00000000000000000021:50",
      "2017-04-17 21:0000000000000000050", "2017-0000000000000000004-17", "2017-04-0000000000000000017",
      "02017-04-17", "17-04-2017", "4-17-2017 10:30", "2017-04-17 1:2:3",
      // A decimal point before the first "-": no year, so no date written year first.
      "29.5-9-003", "20.5-04-17", "2017.5-4-17", "1.5-2-3", "201.7-04-17 10:30", "2.017-4-17",
      // Dates with one-digit parts and hours past a day, read by the shortest reading of dates.
      "2017-4-7 9:5", "2017-4-7 9:5:1", "2017-04-17 24:00", "2017-04-17 99:59:59", "9999-12-31 99:00",
      "2017-04-17 7:05:09 ", "2017-04-17 07:5:", "2017-04-17 07:", "2017-04-17 :05", "2017-04-17 07 05",
      "2017-04-17\t07:05", "2017-4-", "2017-4-1x", "2017-12-1 1:1:1:1", "1903-12-31", "1904-02-29 00:00",
      // Words led by "t" or "f": booleans only as they stand or trimmed of white space.
      "Tilozeka", "Fo", "tRuE", "FaLsE", "t%", "f,", "f.", "ta-b", "F(x)", "t)", "f~", "True\x7F",
      "true\xC2\xA0", "false\xE3\x80\x80", "Tilo\xC3\xA7", "true\r", "trues", "fals",
      // Words after spaces and tabs.
      "  padded  ", "\tword", " \t x", " true", "\tFALSE\t", " #N/A", "  #n/a ", " (true)", " -", " .", " $",
      " %", " ,", "  ", " \t", " \x7F", " \x1F" "a", " \xC2\xA0" "a", " \xC3\xA7" "a", " jan", " Mar 5", " t", " f",
      " ~", " a b", "\t(x)",
  };
  // Every plain decimal of up to 15 digits is read on the file readers' fast path.
  for (const char* text : {"0", "-0", "007", "-0.000", "5433012", "0.5", "999999999999999", "-99999999.9999999",
                           "0.00000000000001", "123456789012345"}) {
    double plain = 0;
    EXPECT_TRUE(plain_decimal_value(text, plain)) << text;
  }
  // Sixteen digits is the first length refused, with or without a point. Integers of 15 digits lie
  // below 2^53, about 9.0e15, and are exact in a double, whereas some of 16 digits are not, such
  // as 9007199254740993. Being refused does not mean being no number: ".5" and "1e5" are numbers
  // to parse_input.
  for (const char* text : {"", "-", ".", "1.", ".5", "1234567890123456", "1.234567890123456", "+1", "1e5", " 1",
                           "1 ", "1,0", "0x1", "--1", "1.2.3", "ï¼"}) {
    double plain = 0;
    EXPECT_FALSE(plain_decimal_value(text, plain)) << text;
  }
  // The whole list runs in both date systems, since a serial depends on the flag and some dates,
  // such as those of 1903, lie before the start of one system only.
  for (const bool date1904 : {false, true}) {
    for (const char* text : cases) expect_same_as_general(text, date1904);
    expect_same_as_general(long_digits, date1904);
    expect_same_as_general("-" + long_digits, date1904);
    expect_same_as_general(long_digits + ".5", date1904);
    expect_same_as_general(tiny, date1904);
    expect_same_as_general("-" + tiny, date1904);
  }
}

TEST(ParseInput, FastReadingsOfEveryDayMatchTheGeneralOne) {
  // Every day of the years where the calendar's rules change, at the ends of the range, and a few
  // between, with and without times, in both date systems.
  for (const int year : {1900, 1901, 1903, 1904, 1999, 2000, 2024, 2100, 2400, 9999}) {
    for (int month = 1; month <= 12; ++month) {
      // Days 0 and 32, and days such as 31 April, do not exist; they are kept so that the readings
      // must also agree on what they refuse.
      for (int day = 0; day <= 32; ++day) {
        char buffer[64];
        const int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
        // The time is written straight after the date in the same buffer, so the first n
        // characters are the date alone and n + m cover both. Day 25 gives " 1:25:55": 25 % 24,
        // then 25, then 175 % 60.
        const int m = std::snprintf(buffer + n, sizeof buffer - std::size_t(n), " %d:%02d:%02d", day % 24, day,
                                    (day * 7) % 60);
        // Even years test the bare date in the 1904 system and the date with a time in the 1900
        // one; odd years do the reverse.
        expect_same_as_general(std::string_view(buffer, std::size_t(n)), year % 2 == 0);
        expect_same_as_general(std::string_view(buffer, std::size_t(n + m)), year % 2 == 1);
      }
    }
  }
}

TEST(ParseInput, FastReadingsMatchTheGeneralOneOnRandomTexts) {
  // The seed is fixed, so a failing text turns up again when the same build is run again.
  std::mt19937_64 random(20240101);
  // Random doubles printed shortest and with extra or fewer digits, in fixed notation.
  for (int i = 0; i < 20000; ++i) {
    double x;
    const std::uint64_t bits = random();
    std::memcpy(&x, &bits, sizeof x);
    // Random bits may form a NaN, an infinity or a number hundreds of digits long; only about one
    // in ten lands in the range kept. The others are replaced by a 53-bit integer divided by 2^20,
    // which is below 2^33. At most 31 digits then stand before the point, so with up to 24
    // decimals the text fits the buffer easily.
    if (!std::isfinite(x) || std::fabs(x) > 1e30 || std::fabs(x) < 1e-30) x = std::ldexp(double(bits >> 11), -20);
    char buffer[512];
    // Few decimals on a small number print as "0.00" or "-0.00", which brings signed zeros into
    // the comparison.
    const int precision = int(random() % 25);
    const int n = std::snprintf(buffer, sizeof buffer, "%.*f", precision, (i % 2) ? -x : x);
    expect_same_as_general(std::string_view(buffer, std::size_t(n)), false);
  }
  // Random dates written year first, some with times, with fields of random widths and ranges.
  for (int i = 0; i < 20000; ++i) {
    char buffer[128];
    // Gives 0 up to limit - 1. The limits below reach just past the valid values, such as month
    // 13, day 32, hour 25 and minute 60, and also allow month 0 and day 0.
    const auto field = [&](int limit) { return int(random() % std::uint64_t(limit)); };
    // Each "%0*d" takes two arguments, the width to fill with zeros and then the value: width 5
    // and year 17 print "00017", while width 0 adds nothing. The language leaves open in which
    // order the arguments are evaluated, so another compiler may hand the draws to other fields,
    // but each stays under its own limit.
    int n = std::snprintf(buffer, sizeof buffer, "%0*d-%0*d-%0*d", field(6), field(10050), field(3), field(14),
                          field(3), field(33));
    if (i % 2 == 0) {
      n += std::snprintf(buffer + n, sizeof buffer - std::size_t(n), " %d:%0*d", field(26), field(3), field(61));
      // Multiples of four are even, so seconds only ever follow a time already written: half the
      // dates have a time, and half of those have seconds.
      if (i % 4 == 0) n += std::snprintf(buffer + n, sizeof buffer - std::size_t(n), ":%d", field(61));
    }
    expect_same_as_general(std::string_view(buffer, std::size_t(n)), (i % 3) == 0);
  }
  // Random strings over an alphabet of the characters the readings care about.
  static const std::string_view pieces[] = {"0", "1", "5", "9", ".", "-", "+", ",", "/", ":", " ", "e", "E",
                                            "$", "%", "(", ")", "a", "p", "m", "t", "r", "u", "f", "#", "N",
                                            "jan", "true", "false", "\xC2\xA0", "\xE6\x9D\xB1", "'", "c", "x", "Q",
                                            "b", "dec", "sep", "Ma"};
  for (int i = 0; i < 50000; ++i) {
    std::string text;
    // From 0 to 7 pieces, so the empty text occurs too. Pieces may join into longer words: "t",
    // "r", "u" and "e" make "true", and "Ma" with "r" makes a month.
    const int length = int(random() % 8);
    for (int k = 0; k < length; ++k) text += pieces[random() % std::size(pieces)];
    expect_same_as_general(text, (i % 3) == 0);
  }
}

}  // namespace
}  // namespace quorvel::core
