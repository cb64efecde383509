/*
 * Checks how a double becomes decimal digits and how General fits a number into a given width. The
 * digits are tested at three levels: the exact expansion, its rounding to 15 significant digits,
 * and the placing of those digits around a decimal point or exponent. Tables pin chosen edge
 * cases. Two references, reference_15 and reference_general_fit, work the rules out step by step
 * and are compared with the real functions over generated numbers, whose fixed seeds make a
 * failure repeat on the next run.
 */
#include "numfmt/general.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::numfmt {
namespace {

// The digits are stored as values 0 to 9, not as characters. The exponent is left out, so callers
// compare it separately.
std::string digit_text(const SignificantDigits& s) {
  std::string out;
  for (std::uint8_t d : s.digits) out.push_back(static_cast<char>('0' + d));
  return out;
}

// The double nearest to 0.1 lies slightly above it, which shows from the 18th digit on. The
// exponent is the power of ten of the first digit, here -1.
TEST(DecimalDigits, ExactDigitsComeFromTheExactValue) {
  DigitSequence d = exact_decimal_digits(0.1, 20);
  std::string text;
  for (std::uint8_t v : d.digits) text.push_back(static_cast<char>('0' + v));
  EXPECT_EQ(text, "10000000000000000555");
  EXPECT_EQ(d.exponent, -1);

  // Rounding 9.5 to one digit gives 10, so the exponent moves from 0 to 1 while the list keeps its
  // single digit.
  d = exact_decimal_digits(-9.5, 1);  // the sign is ignored
  ASSERT_EQ(d.digits.size(), 1u);
  EXPECT_EQ(d.exponent, 1);

  // Zero and infinity have no first significant digit. The list is then empty, and callers must
  // check for that before indexing it.
  EXPECT_TRUE(exact_decimal_digits(0, 5).digits.empty());
  EXPECT_TRUE(exact_decimal_digits(std::numeric_limits<double>::infinity(), 5).digits.empty());
}

TEST(DecimalDigits, FifteenSignificantDigits) {
  struct Case {
    double x;
    std::string digits;
    int exponent;
  };
  const std::vector<Case> cases = {
      {0.1 + 0.2, "300000000000000", -1},
      {1234567890123455.0, "123456789012345", 15},  // an exact tie at the 16th digit stays down
      {1234567890123456.0, "123456789012346", 15},
      {1234567890123454.0, "123456789012345", 15},
      {999999999999999.9, "100000000000000", 15},   // carry through all nines
      {1.0, "100000000000000", 0},
      {2.0 / 3.0, "666666666666667", -1},
      {0.000123, "123000000000000", -4},
      {5e-324, "494065645841247", -324},
      {1.7976931348623157e308, "179769313486232", 308},
  };
  for (const Case& c : cases) {
    std::optional<SignificantDigits> s = significant_digits(c.x);
    ASSERT_TRUE(s) << c.x;
    EXPECT_EQ(digit_text(*s), c.digits) << c.x;
    EXPECT_EQ(s->exponent, c.exponent) << c.x;
  }
  // Zero gives no result here, just like NaN and infinity, so a caller that can meet zero has to
  // handle it before dereferencing.
  EXPECT_FALSE(significant_digits(0));
  EXPECT_FALSE(significant_digits(std::nan("")));
  EXPECT_FALSE(significant_digits(-std::numeric_limits<double>::infinity()));
}

// The 15 digits by definition: the exact expansion rounded to nearest, an exact half toward zero.
std::string reference_15(double x, int& exponent) {
  // x must be finite and not zero: otherwise the expansion is empty and the reads of its first 16
  // digits below go out of range.
  DigitSequence exact = exact_decimal_digits(x, 800);  // every double's expansion fits in 800 digits
  exponent = exact.exponent;
  std::string digits;
  for (int i = 0; i < 15; ++i) digits.push_back(static_cast<char>('0' + exact.digits[static_cast<std::size_t>(i)]));
  int cmp = 0;  // the rest against one half
  // The 16th digit settles the rounding unless it is 5. Then any later non-zero digit puts the
  // rest above one half, and cmp stays 0 for an exact half. For 1234567890123455 the rest is a 5
  // with nothing after it, so the 15 digits stay as they are.
  if (exact.digits[15] != 5) {
    cmp = exact.digits[15] > 5 ? 1 : -1;
  } else {
    for (std::size_t i = 16; i < exact.digits.size() && cmp == 0; ++i) cmp = exact.digits[i] != 0 ? 1 : 0;
  }
  if (cmp > 0) {
    // The carry turns trailing nines into zeros and stops at the first other digit.
    int i = 14;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
    // All 15 digits were nines. The result is a 1 followed by zeros, cut back to 15 digits, and
    // the exponent rises by one to make up for it.
    if (i < 0) {
      digits = std::string(1, '1') + digits.substr(0, 14);
      ++exponent;
    } else {
      ++digits[static_cast<std::size_t>(i)];
    }
  }
  return digits;
}

TEST(DecimalDigits, FifteenDigitsMatchTheExactExpansion) {
  // This is a xorshift generator. Its state must not start at zero, because shifts and exclusive
  // ors would then yield zero for ever.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::vector<double> values;
  for (int i = 0; i < 4000; ++i) {
    // Clearing the top bit removes the sign. The other bits are arbitrary, so the values spread
    // over the whole exponent range, and the test below drops zero, NaN and infinity.
    std::uint64_t bits = next() & 0x7FFFFFFFFFFFFFFFu;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (std::isfinite(x) && x != 0) values.push_back(x);
    // Decimal-looking values and ties at the 16th digit, the common inputs.
    values.push_back(static_cast<double>(next() % 100000000000000000u) / std::pow(10.0, static_cast<double>(next() % 20)));
    // The sum has 15 integer digits followed by exactly .5. Doubles of this size are spaced an
    // eighth or less apart, so the half is stored without error and the 16th digit is a true tie.
    values.push_back(static_cast<double>(next() % 900000000000000u + 100000000000000u) + 0.5);
  }
  for (double x : values) {
    std::optional<SignificantDigits> s = significant_digits(x);
    ASSERT_TRUE(s);
    int exponent = 0;
    // The hexadecimal form identifies the failing double exactly. ASSERT stops at the first
    // mismatch instead of reporting thousands.
    ASSERT_EQ(digit_text(*s), reference_15(x, exponent)) << std::hexfloat << x;
    ASSERT_EQ(s->exponent, exponent) << std::hexfloat << x;
  }
}

// The integer part is empty below 1, leaving any leading zero to the caller, while the fraction
// has as many digits as were asked for in these cases. Rounding starts from the 15 significant
// digits, not from the raw double, which is why 9.995 goes up to 10.00.
TEST(DecimalDigits, FixedPointDigits) {
  struct Case {
    double x;
    std::uint32_t decimals;
    std::string integer;
    std::string fraction;
  };
  const std::vector<Case> cases = {
      {0.5, 0, "1", ""},
      {0.05, 0, "", ""},
      {0.05, 1, "", "1"},
      {0.004, 2, "", "00"},
      {9.995, 2, "10", "00"},  // 9.99499999999999957... is 9.995 at 15 digits, then rounds up
      {1234.567, 2, "1234", "57"},
      {1234567890123455.0, 0, "1234567890123450", ""},
      {1234567890123456.0, 0, "1234567890123460", ""},
      {1e20, 1, "100000000000000000000", "0"},
      {0.0001234, 9, "", "000123400"},
      {0, 3, "", "000"},
      {std::numeric_limits<double>::infinity(), 2, "", "00"},
  };
  for (const Case& c : cases) {
    FixedDigits f = fixed_point_digits(c.x, c.decimals);
    EXPECT_EQ(f.integer, c.integer) << c.x << " " << c.decimals;
    EXPECT_EQ(f.fraction, c.fraction) << c.x << " " << c.decimals;
  }
}

TEST(DecimalDigits, VeryManyDecimals) {
  FixedDigits f = fixed_point_digits(0.5, 1000);  // 400 computed places, then 600 zeros
  EXPECT_EQ(f.integer, "");
  ASSERT_EQ(f.fraction.size(), 1000u);
  EXPECT_EQ(f.fraction, "5" + std::string(999, '0'));

  // The length of the fraction has a ceiling: asking for 5000 places yields 1600. A caller must
  // use the size of the string, not the number it asked for.
  EXPECT_EQ(fixed_point_digits(0, 5000).fraction.size(), 1600u);
}

// The sign uses up width: 12345678901 fills 11 characters, but its negative would need 12 and goes
// to exponent form. A small number may round away to "0", as 0.0001234 does in width 5. No value
// is returned when neither form fits, or for NaN and infinity.
TEST(GeneralFit, ShowsTheNumberWithinTheWidth) {
  struct Case {
    double x;
    int width;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {0.1 + 0.2, 11, "0.3"},
      {1234.5678901, 11, "1234.56789"},
      {123456789012.0, 11, "1.23457E+11"},
      {0.0001234, 11, "0.0001234"},
      {0.00001234, 11, "1.234E-05"},
      {-0.5, 11, "-0.5"},
      {99999999999.5, 11, "1E+11"},
      {0.0001234, 5, "0"},
      {1e100, 3, std::nullopt},
      {1e100, 11, "1E+100"},
      {12345678901.0, 11, "12345678901"},
      {-12345678901.0, 11, "-1.2346E+10"},
      {1.5e10, 7, "1.5E+10"},
      {2e-5, 11, "2E-05"},
      {1.0 / 3.0, 11, "0.333333333"},
      {-1.0 / 3.0, 11, "-0.33333333"},
      {1e15, 11, "1E+15"},
      {100, 3, "100"},
      {100, 2, std::nullopt},
      {0, 1, "0"},
      {-0.0, 11, "0"},
      {0, 0, std::nullopt},
      {5, 0, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), 11, std::nullopt},
      {std::numeric_limits<double>::infinity(), 11, std::nullopt},
      {1.7976931348623157e308, 11, "1.7977E+308"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_general_fit(c.x, c.width), c.text) << c.x << " width " << c.width;
}

// The General rule step by step, every attempt written out in full.
std::optional<std::string> reference_general_fit(double x, int width) {
  // Zero is answered first because significant_digits has no value for it and the dereference
  // below would be undefined.
  if (x == 0) return width >= 1 ? std::optional<std::string>("0") : std::nullopt;
  const SignificantDigits sd = *significant_digits(std::fabs(x));
  const int e = sd.exponent;
  const std::string sign = x < 0 ? "-" : "";
  // m counts the characters before the units digit, sign included. For 12345678901 it is 10, below
  // a width of 11, so plain form is tried; for the negative it is 11 and plain form is skipped.
  const int m = std::max(e, 0) + (x < 0 ? 1 : 0);
  auto strip = [](std::string s) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    return s;
  };
  if (e >= -4 && m < width) {
    // Starts with as many decimals as fit after the units digit and the point; when just one place
    // is left the point has no room and d is 0. For 1234.5678901 in width 11, m is 3 and d starts
    // at 6, giving 1234.567890 and, stripped, 1234.56789. The length is checked again because a
    // carry can add a digit: 99999999999.5 rounds to 12 digits and moves on to exponent form.
    for (int d = width == m + 1 ? 0 : width - m - 2; d >= 0; --d) {
      FixedDigits f = round_decimal_digits(sd, e, static_cast<std::uint32_t>(d));
      std::string frac = strip(f.fraction);
      std::string text = sign + (f.integer.empty() ? "0" : f.integer) + (frac.empty() ? "" : "." + frac);
      if (static_cast<int>(text.size()) <= width) return text;
    }
  }
  // One digit stands before the point, so 14 decimals already show all 15 digits.
  for (int f = std::min(width, 14); f >= 0; --f) {
    FixedDigits r = round_decimal_digits(sd, 0, static_cast<std::uint32_t>(f));
    int shown = e;
    // Rounding turned 9.99... into 10. Placing the same digits one position lower rounds them to 1
    // instead, and the shown exponent grows by one to keep the value.
    if (r.integer.size() >= 2) {
      r = round_decimal_digits(sd, -1, static_cast<std::uint32_t>(f));
      shown = e + 1;
    }
    std::string frac = strip(r.fraction);
    std::string exp = std::to_string(std::abs(shown));
    if (exp.size() < 2) exp = "0" + exp;
    std::string text = sign + r.integer + (frac.empty() ? "" : "." + frac) + "E" + (shown < 0 ? "-" : "+") + exp;
    if (static_cast<int>(text.size()) <= width) return text;
  }
  return std::nullopt;
}

TEST(GeneralFit, AgreesWithTheRuleWrittenOutInFull) {
  std::uint64_t state = 0x2545F4914F6CDD1Du;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 3000; ++i) {
    // Mantissas with few and many digits, nines that carry, magnitudes from 1e-30 to 1e30.
    double mantissa = i % 3 == 0   ? static_cast<double>(next() % 1000) / 100
                      : i % 3 == 1 ? 9.99999999999 + static_cast<double>(next() % 100) * 1e-13
                                   : static_cast<double>(next() % 10000000000000000u) / 1e15;
    // The remainder is cast to int before 30 is subtracted, since the unsigned type would wrap
    // round instead of going negative.
    double x = mantissa * std::pow(10.0, static_cast<double>(static_cast<int>(next() % 61) - 30));
    if (next() % 2) x = -x;
    for (int width = 1; width <= 20; ++width) {
      ASSERT_EQ(format_general_fit(x, width), reference_general_fit(x, width)) << x << " width " << width;
    }
  }
}

}  // namespace
}  // namespace quorvel::numfmt
