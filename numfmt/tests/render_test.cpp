/*
 * Renders cell values through complete formats: sections chosen by sign and condition, dates and
 * times, text, booleans, errors, arrays, colours and fill. The show helper parses a code and
 * renders one value, and expect_numbers runs tables through it. Two later tests hold QuickDateTime
 * against this general renderer: whatever the quick path writes must be the same text, and where
 * it cannot serve a format or number it must refuse so that the general renderer takes over.
 */
#include "numfmt/quick_datetime.hpp"
#include "numfmt/render.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quorvel::numfmt::render_test {
namespace {

using core::Value;

// The parsed format is a temporary that lives until the end of the return statement. That suffices
// because FormattedText holds its own string.
FormattedText show(const Value& v, const std::string& code, bool date1904 = false) {
  return render_number_format(v, *parse_number_format(code), date1904);
}

struct Case {
  std::string code;
  double x;
  std::string text;
};

void expect_numbers(const std::vector<Case>& cases, bool date1904 = false) {
  for (const Case& c : cases) {
    FormattedText f = show(Value::number(c.x), c.code, date1904);
    EXPECT_EQ(f.text, c.text) << c.code << " with " << c.x;
    // numeric is set even if no digit of the number appears, as with a section of pure text or the
    // "########" of a date that cannot be shown.
    EXPECT_TRUE(f.numeric) << c.code;
  }
}

// A section meant for negative numbers receives the magnitude and must write its own minus, so -5
// in "0;0" shows 5. With a single section the minus is added in front of everything, literals
// included. It is left out when the digits round to zero: -0.004 in "0.00" has none, but -0.06 in
// "0.0" shows -0.1.
TEST(RenderSections, SignAndZeroSections) {
  expect_numbers({
      {"0;-0;\"zero\"", -5, "-5"},
      {"0;-0;\"zero\"", 0, "zero"},
      {"0;-0;\"zero\"", 5, "5"},
      {"0;0", -5, "5"},
      {"0", -5, "-5"},
      {"0", -0.004, "0"},
      {"0.00", -0.004, "0.00"},
      {"0.0", -0.06, "-0.1"},
      {"# ?/?", -0.5, "- 1/2"},
      {"General", -1234.5, "-1234.5"},
      {"General", 123456789012.0, "1.23457E+11"},
      {"General", 0.1 + 0.2, "0.3"},
      {"\"x\"General", -5, "-x5"},
      {"General;General", -5, "5"},
      {"\"n\"General", -12345678901.0, "-n1.2346E+10"},
      {"0;0;0;@", -1, "1"},
      {"@", 12, "12"},  // no numeric section: General
      {"[$\xE2\x82\xAC-407] #,##0", 1234, "\xE2\x82\xAC 1,234"},
      {"[$-409]0.0", 1.25, "1.3"},
      {"\\$0", 5, "$5"},
      {"0 \"USD\"", 5, "5 USD"},
  });
}

TEST(RenderSections, Conditions) {
  // Conditions replace the usual choice by sign: 150 passes the first test, -1 fails it and passes
  // the second, and 50 fails both and gets the last section. If there is no section left to take
  // the number, it is shown as General, as 50 is for "[>100]0". In the last pair 8005551234
  // exceeds the bound and moves to the section with the area code.
  const std::string three = "[>100]\"big\";[<0]\"neg\";\"other\"";
  expect_numbers({
      {three, 150, "big"},
      {three, -1, "neg"},
      {three, 50, "other"},
      {"[>100]0", 50, "50"},
      {"[>100]0", 150, "150"},
      {"[<0]\"neg\";0", -3, "neg"},
      {"[<0]\"neg\";0", 3, "3"},
      {"0;[<0]\"neg\"", -3, "neg"},
      {"0;[<0]\"neg\"", 3, "3"},
      {"[=1]\"one\";[=2]\"two\"", 3, "3"},  // the chosen third section does not exist: General
      {"[=1]\"one\";[=2]\"two\"", 2, "two"},
      {"[<=9999999]###-####;(###) ###-####", 5551234, "555-1234"},
      {"[<=9999999]###-####;(###) ###-####", 8005551234, "(800) 555-1234"},
  });
}

// The time is rounded to the precision shown before it is split into parts, so a carry can reach
// the date. 2958465.99999999 rounds into year 10000, which has no date text, yet "h:mm" can still
// show 0:00. Precision ends at milliseconds: 12.6 ms in "ss.0000" becomes 13 ms and a padding
// zero. Elapsed parts do not wrap at a day, so 1.5 days are 36 hours. Serial 60 is the 29 February
// that the 1900 date system counts.
TEST(RenderDates, DatesAndTimes) {
  expect_numbers({
      {"yyyy-mm-dd", -1, "########"},
      {";yyyy-mm-dd", -1, "1900-01-01"},
      {"h:mm:ss", 0.99999999, "0:00:00"},
      {"h:mm:ss.00", 0.5 + 0.25 / 86400, "12:00:00.25"},
      {"h:mm:ss.000", 0.5 + 0.0123 / 86400, "12:00:00.012"},
      {"ss.0000", 0.5 + 0.0126 / 86400, "00.0130"},
      {"yyyy-mm-dd", 0, "1900-01-00"},
      {"yyyy-mm-dd", 60, "1900-02-29"},
      {"yyyy-mm-dd", 2958465.99999999, "########"},
      {"h:mm", 2958465.99999999, "0:00"},
      {"yyyy-mm-dd", 2958466, "########"},
      {"[h]:mm", 1.5, "36:00"},
      {"[mm]:ss", 1.0 / 24, "60:00"},
      {"[ss]", 1.0 / 24, "3600"},
      {"[hhh]", 0.5, "012"},
      {"h AM/PM", 0, "12 AM"},
      {"h AM/PM", 0.5, "12 PM"},
      {"hh:mm AM/PM", 0.75, "06:00 PM"},
      {"h a/p", 0.75, "6 p"},
      {"h A/P", 0.25, "6 A"},
      {"mmmmm", 45292, "J"},
      {"mmmmmm", 45292, "January"},
      {"mmmm", 45292, "January"},
      {"mmm", 45366, "Mar"},
      {"m/d/yy", 45366, "3/15/24"},
      {"mm/dd/yyyy", 45366.75, "03/15/2024"},
      {"yy", 38353, "05"},
      {"yyy", 38353, "2005"},
      {"dddd d mmmm yyyy", 45366, "Friday 15 March 2024"},
      {"ddd dd", 45366, "Fri 15"},
      {"d-mmm-yy h:mm", 45366.4375, "15-Mar-24 10:30"},
      {"h:mm:ss", 45366.75, "18:00:00"},
      {"mm:ss", 1.0 / 1440 + 5.0 / 86400, "01:05"},
      {"yyyy \"x\" 0", 45366, "2024 x 0"},
  });
  // Day 0 is 1 January 1904 in this system, so the last valid serial is lower by 1462: 2958465 -
  // 1462 = 2957003.
  expect_numbers({{"yyyy-mm-dd", 0, "1904-01-01"}, {"yyyy-mm-dd", 2957003, "9999-12-31"}, {"yyyy-mm-dd", 2957004, "########"}},
                 true);
}

// The marks alone could be mistaken for ordinary output, so render_number_value reports the
// failure in a flag, which render_number_format does not return.
TEST(RenderDates, UnshowableIsReported) {
  SharedNumberFormat f = parse_number_format("yyyy-mm-dd");
  RenderedNumber r = render_number_value(*f, -1, false);
  EXPECT_TRUE(r.unshowable);
  EXPECT_EQ(r.formatted.text, "########");
  EXPECT_FALSE(render_number_value(*f, 1, false).unshowable);
  // From the first day of year 10000 on nothing can be shown.
  EXPECT_FALSE(render_datetime_section(f->sections[0], 3e6, false));
}

// Text goes through a text section if the format has one and is otherwise shown unchanged. A
// fourth section counts as one even without '@', so "only" replaces the text there, but not as a
// first or second section. Booleans and errors ignore the sections. An array shows its first
// element, and a nested or empty array shows nothing.
TEST(RenderValues, TextBooleansErrorsArraysAndEmpty) {
  const std::string with_text = "0;0;0;\"<\"@\">\"";
  struct VCase {
    Value value;
    std::string code;
    std::string text;
    bool numeric;
  };
  const std::vector<VCase> cases = {
      {core::text_value("abc"), with_text, "<abc>", false},
      {core::text_value("abc"), "0", "abc", false},
      {core::text_value("abc"), "@@", "abcabc", false},
      {core::text_value("abc"), "\"only\"", "abc", false},
      {core::text_value("abc"), "0;\"only\"", "abc", false},
      {core::text_value("abc"), "0;0;0;\"only\"", "only", false},
      {Value::boolean(true), "0;0;0;\"x\"", "TRUE", false},
      {Value::boolean(false), "0", "FALSE", false},
      {Value::error(core::ErrorKind::Div0), "0", "#DIV/0!", false},
      {Value::error(core::ErrorKind::GettingData), "0", "#GETTING_DATA", false},
      {Value::number(std::numeric_limits<double>::infinity()), "0", "#NUM!", false},
      {Value::number(std::numeric_limits<double>::quiet_NaN()), "General", "#NUM!", false},
      {Value(), "0.00", "", false},
      {core::array_value(core::row_array({Value::number(2.5), core::text_value("b")})), "0.00", "2.50", true},
      {core::array_value(core::row_array({core::array_value(core::row_array({Value::number(1)}))})), "0", "",
       false},
      {Value::array(std::make_shared<const core::Array>()), "0", "", false},
  };
  for (const VCase& c : cases) {
    FormattedText f = show(c.value, c.code);
    EXPECT_EQ(f.text, c.text) << c.code;
    EXPECT_EQ(f.numeric, c.numeric) << c.code;
  }
}

TEST(RenderValues, ColourAndFill) {
  FormattedText neg = show(Value::number(-5), "[Red]0;[Blue]-0");
  EXPECT_EQ(neg.color, FormatColor::Blue);
  EXPECT_EQ(show(Value::number(5), "[Red]0;[Blue]-0").color, FormatColor::Red);
  EXPECT_EQ(show(Value::number(5), "0").color, FormatColor::None);
  FormattedText indexed = show(Value::number(5), "[Color12]0");
  EXPECT_EQ(indexed.color, FormatColor::Indexed);
  EXPECT_EQ(indexed.color_index, 12);
  // The text section's colour applies to text; General fallbacks have none.
  EXPECT_EQ(show(core::text_value("a"), "0;0;0;[Green]@").color, FormatColor::Green);
  EXPECT_EQ(show(core::text_value("a"), "[Green]0").color, FormatColor::None);
  // The condition fails, so the number falls back to General and the section's red is not used
  // either.
  EXPECT_EQ(show(Value::number(50), "[Red][>100]0").color, FormatColor::None);

  struct FillCase {
    std::string code;
    double x;
    std::string text;
    char32_t fill;
    std::size_t at;
  };
  // Offsets count bytes in the finished text, so the minus put in front of "*-0" moves the fill
  // from 0 to 1. In "h*:mm" the colon is the fill character and is missing from 1200, and the m
  // run is still read as minutes across it. The euro sign takes three bytes in the code but is one
  // fill character.
  const std::vector<FillCase> fills = {
      {"*-0", 5, "5", U'-', 0},
      {"*-0", -5, "-5", U'-', 1},
      {"0*x", 5, "5", U'x', 1},
      {"_($* #,##0_)", 1234, " $1,234 ", U' ', 2},
      {"*\xE2\x82\xAC" "0", 5, "5", U'\u20AC', 0},
      {"h*:mm", 0.5, "1200", U':', 2},
      {"\"a\"*.General", -3, "-a3", U'.', 2},
  };
  for (const FillCase& c : fills) {
    FormattedText f = show(Value::number(c.x), c.code);
    EXPECT_EQ(f.text, c.text) << c.code;
    ASSERT_TRUE(f.fill) << c.code;
    EXPECT_EQ(*f.fill, c.fill) << c.code;
    EXPECT_EQ(f.fill_at, c.at) << c.code;
  }
  FormattedText text_fill = show(core::text_value("ab"), "@*=");
  EXPECT_EQ(text_fill.text, "ab");
  ASSERT_TRUE(text_fill.fill);
  EXPECT_EQ(text_fill.fill_at, 2u);
}

TEST(RenderHelpers, PadNumberAndGeneralSection) {
  EXPECT_EQ(pad_number(7, 0), "7");
  EXPECT_EQ(pad_number(7, 1), "7");
  EXPECT_EQ(pad_number(7, 2), "07");
  EXPECT_EQ(pad_number(1234, 2), "1234");
  // The padding stops at 20 digits, the length of the largest 64-bit unsigned number.
  EXPECT_EQ(pad_number(7, 255), std::string(19, '0') + "7");

  SharedNumberFormat f = parse_number_format("\"<\"General\">\"");
  // A number that does not fit is replaced by as many '#' as the width, with at least one even for
  // width 0. The literals around it are still written.
  EXPECT_EQ(render_general_section(f->sections[0], 1e100, 3).text, "<###>");
  EXPECT_EQ(render_general_section(f->sections[0], 1e100, 0).text, "<#>");
  EXPECT_EQ(render_general_section(f->sections[0], 1e100, 40).text, "<1E+100>");
}

// The quick path for dates and times writes what the general renderer shows, over formats of every
// date and time part and serials at the edges: the 1900 leap day, midnight and the last day, seconds
// and hundredths rounding at .5, negative, zero and values past the last date.
TEST(QuickDateTime, WritesWhatTheGeneralRendererShows) {
  const char* const codes[] = {
      "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", "yyyy-mm-dd hh:mm", "m/d/yyyy h:mm", "mm/dd/yy", "d-mmm-yy",
      "dddd, mmmm d, yyyy", "ddd mmmmm yyyy", "h:mm AM/PM", "hh:mm:ss a/p", "[h]:mm:ss", "[mm]:ss.000",
      "[ss].0", "mm:ss.00", "yyyy-mm-dd hh:mm:ss.0000", "yyyy-mm-dd;@", "yyyy-mm-dd;\"minus\"",
      "yyyy-mm-dd;-0;\"zero\"", "\"on\" yyyy\",\" m \"at\" hh\"h\"", "yyyy\"-\"mm 0"};
  // Both date systems run over the same list, so it holds the edges of each: 2958465 is the last
  // day counting from 1900, and 2957003 the last counting from 1904.
  std::vector<double> serials = {0,       -0.0,    0.5,      1,         59,        60,         61,
                                 59.9999999, 60.99999999, 366,   43831.5, 2958465.0, 2958465.99999,
                                 2958465.999999999, 2958466, 2957003.99999999, 2957004, -1, -0.5, 1e300};
  // Times that round at half a second and half a hundredth.
  for (const double ms : {499.5, 500.0, 500.5, 999.5, 5.0, 4.999}) serials.push_back(45000 + ms / 86'400'000.0);
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> anywhere(0, 2'958'466.0);
  // Odd steps spread over the valid range with arbitrary times. Even steps fall on noon of a whole
  // day and reach up to 3,000,000, so some lie past the last date.
  for (int k = 0; k < 2000; ++k) serials.push_back(k % 2 ? anywhere(random) : double(random() % 3'000'000) + 0.5);

  for (const char* code : codes) {
    const SharedNumberFormat format = parse_number_format(code);
    const std::optional<QuickDateTime> quick = QuickDateTime::of(*format);
    ASSERT_TRUE(quick) << code;
    // room() is the space one write may need. The buffer is reused for every number, and the
    // returned end pointer gives the length of the text.
    std::vector<char> out(quick->room());
    for (const bool date1904 : {false, true}) {
      int quick_ones = 0;
      for (const double x : serials) {
        const char* const end = quick->write(x, date1904, out.data());
        if (end == nullptr) continue;  // left to the general renderer
        ++quick_ones;
        EXPECT_EQ(std::string(static_cast<const char*>(out.data()), end), render_number_format(Value::number(x), *format, date1904).text)
            << code << " with " << x << (date1904 ? " (1904)" : "");
      }
      // Refused numbers are skipped above, so a quick path that refused everything would otherwise
      // pass. More than 1000 of the 2026 serials must be written, counted afresh for each date
      // system.
      EXPECT_GT(quick_ones, 1000) << code;
    }
  }
}

// A condition on any section rules the quick path out, as does a fill character at either end or a
// first section that is not a date. A text section after the date is no obstacle: "yyyy-mm-dd;@"
// is accepted in the test above.
TEST(QuickDateTime, OnlyForDateSectionsWithoutFillOrCondition) {
  for (const char* code : {"General", "0.00", "@", "#,##0;yyyy-mm-dd", "[<1]h:mm;yyyy-mm-dd", "yyyy-mm-dd* ",
                           "* yyyy-mm-dd", "[>0]yyyy-mm-dd;0"}) {
    EXPECT_FALSE(QuickDateTime::of(*parse_number_format(code))) << code;
  }
  // Past the limit of its room the general renderer shows it.
  EXPECT_FALSE(QuickDateTime::of(*parse_number_format("yyyy \"" + std::string(600, 'x') + "\"")));
  // Where the general renderer shows no date the quick path writes nothing.
  const std::optional<QuickDateTime> quick = QuickDateTime::of(*parse_number_format("yyyy-mm-dd"));
  ASSERT_TRUE(quick);
  std::vector<char> out(quick->room());
  for (const double x : {-1.0, 2958466.0, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(quick->write(x, false, out.data()), nullptr) << x;
  }
}

}  // namespace
}  // namespace quorvel::numfmt::render_test
