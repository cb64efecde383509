/*
 * Renders numbers through a single section of a format code and checks the text, the zero flag and
 * the position of the fill character. Most tests are tables of code, number and expected text run
 * through render and expect_renderings. The last two call the steps that fill placeholders with
 * integer digits and blank an unused fraction, working on a TokenOutputs with one slot per token.
 */
#include "numfmt/number_section.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace quorvel::numfmt {
namespace {

// Takes the first section whatever the sign of x. The code must not count as General: such a
// format has no sections, and front() on the empty list is undefined, since EXPECT does not stop
// the function.
NumberSectionText render(const std::string& code, double x) {
  SharedNumberFormat f = parse_number_format(code);
  EXPECT_FALSE(f->sections.empty()) << code;
  return render_number_section(f->sections.front(), x);
}

struct Case {
  std::string code;
  double x;
  std::string text;
};

void expect_renderings(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(render(c.code, c.x).text, c.text) << c.code << " with " << c.x;
}

TEST(NumberSection, DecimalPlaceholdersAndGrouping) {
  expect_renderings({
      {"#,##0.00", 1234.567, "1,234.57"},
      {"#,##0.00", 0.004, "0.00"},
      {"#,###", 0, ""},
      {"#,##0", 1234567, "1,234,567"},
      {"#,##0", 999.5, "1,000"},
      {"0,000", 5, "0,005"},
      {"?,??0", 5, "    5"},
      {"#.##", 0.5, ".5"},
      {"#.##", 2, "2."},
      {"0.0?", 1.5, "1.5 "},
      {"0.0#", 1.5, "1.5"},
      {"0.00", 1e20, "100000000000000000000.00"},
      {".00", 12.5, "12.50"},
      {"#,#.00", 1234.5, "1,234.50"},
      {"\"x\"0\"y\"", 7, "x7y"},
      {"00000", 123, "00123"},
      {"0", 1234567890123456.0, "1234567890123460"},
      {"\"abc\"", 12, "abc"},
  });
}

// Each scaling comma divides by 1000 and each percent sign multiplies by 100 before rounding:
// 12345 with one comma is 12.345 and shows 12, and 0.01 with two signs shows 100%%.
TEST(NumberSection, ScalingAndPercent) {
  expect_renderings({
      {"0.0%", 0.1234, "12.3%"},
      {"0,", 12345, "12"},
      {"0.0,,", 1234567, "1.2"},
      {"0%%", 0.01, "100%%"},
      {"0", std::numeric_limits<double>::max(), "179769313486232" + std::string(294, '0')},
  });
  // The percent of an overflowing value is capped at the largest finite double.
  EXPECT_EQ(render("0%", 1e307).text, render("0", std::numeric_limits<double>::max()).text + "%");
}

TEST(NumberSection, Scientific) {
  expect_renderings({
      {"0.00E+00", 0.000123, "1.23E-04"},
      {"0.00E+00", 12345, "1.23E+04"},
      {"##0.0E+0", 12345, "12.3E+3"},
      {"##0.0E+0", 999.96, "1.0E+3"},
      {"##0.0E+0", 0.00012, "120.0E-6"},
      {"0.00E+00", 0, "0.00E+00"},
      {"##0.0E+0", 0, "000.0E+0"},
      {"0.00E-00", 12345, "1.23E04"},
      {"0.00e+0", 12345, "1.23e+4"},
      {"0E+0", 9.6, "1E+1"},
      {".0E+0", 12, "1.2E+1"},
      {"0.00E+00%", 12, "1.20E+01%"},
  });
}

// A fixed denominator is not reduced: 0.3 of 8 is 2.4, hence 2/8. In 2.99 the fraction rounds to
// 8/8, which carries into the whole part, and its place is filled with spaces to keep columns
// aligned. Without a whole-number placeholder the numerator takes everything, so 1.5 is 3/2.
TEST(NumberSection, Fractions) {
  expect_renderings({
      {"# ?/?", 0.5, " 1/2"},
      {"# #/#", 0.5, "1/2"},
      {"?/?", 1.5, "3/2"},
      {"# ??" "/??", 3.14159, "3 14/99"},
      {"# ?/8", 2.3, "2 2/8"},
      {"# ?/8", 2.99, "3    "},
      {"# ?/?", 12, "12    "},
      {"# #/#", 12, "12"},
      {"0 0/0", 0, "0 0/1"},
      {"# ?/???", 1.25, "1 1/4  "},
      {"?/?", 0, "0/1"},
      {"# ?/?", 0, "0    "},
      {"0/00", 0.5, "1/02"},
      {"?/100", 0.333, "33/100"},
      {"#,### ?/?", 1234.5, "1,234 1/2"},
      {"?/?", 1e16, "10000000000000000/1"},
  });
  EXPECT_FALSE(render("# ?/?", 0).is_zero);  // a negative fraction keeps its sign
}

TEST(NumberSection, ZeroAndFill) {
  EXPECT_TRUE(render("0", 0.004).is_zero);
  EXPECT_TRUE(render("0.00", 0.004).is_zero);
  EXPECT_FALSE(render("0.00", 0.005).is_zero);
  EXPECT_TRUE(render("#", 0).is_zero);

  NumberSectionText filled = render("$* #,##0", 1234);
  EXPECT_EQ(filled.text, "$1,234");
  ASSERT_TRUE(filled.fill);
  EXPECT_EQ(*filled.fill, U' ');
  // The fill character is taken out of the text, and its place is kept as a byte offset, here just
  // after the one-byte dollar sign.
  EXPECT_EQ(filled.fill_at, 1u);
  EXPECT_FALSE(render("0", 1).fill);
}

TEST(NumberSection, PlaceIntegerDigits) {
  SharedNumberFormat f = parse_number_format("#,##0");
  const auto& tokens = f->sections[0].tokens;
  TokenOutputs out;
  // Results are stored by token index, so both lists need one entry per token before the call.
  out.output.resize(tokens.size());
  out.replacement.resize(tokens.size());
  // The last three placeholders take one digit each, and the first takes the surplus 1234 with its
  // separators. The second call reuses the same object, so it also checks that earlier output is
  // replaced.
  place_integer_digits(tokens, {0, 1, 2, 3}, "1234567", true, false, out);
  EXPECT_EQ(out.output, (std::vector<std::string>{"1,234,", "5", "6", "7"}));

  place_integer_digits(tokens, {0, 1, 2, 3}, "", false, true, out);
  EXPECT_EQ(out.output, (std::vector<std::string>{"", "", "", "0"}));
}

TEST(NumberSection, BlankFractionTokens) {
  SharedNumberFormat f = parse_number_format("# ?/8");
  const auto& tokens = f->sections[0].tokens;
  TokenOutputs out;
  out.output.assign(tokens.size(), "x");
  out.replacement.resize(tokens.size());
  // The range is half open and starts at token 1, so the whole-number slot keeps its x. The
  // literal space is token 1 and is overridden through replacement, while the others are blanked
  // in output. With false in place of true they become empty instead of spaces.
  blank_fraction_tokens(tokens, 1, tokens.size(), true, out);
  EXPECT_EQ(out.output[0], "x");
  EXPECT_EQ(out.replacement[1], " ");
  EXPECT_EQ(out.output[2], " ");
  EXPECT_EQ(out.output[3], " ");
  EXPECT_EQ(out.output[4], " ");
  blank_fraction_tokens(tokens, 1, tokens.size(), false, out);
  EXPECT_EQ(out.replacement[1], "");
  EXPECT_EQ(out.output[4], "");
}

}  // namespace
}  // namespace quorvel::numfmt
