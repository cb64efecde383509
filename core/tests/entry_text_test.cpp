#include "core/entry_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/coerce.hpp"
#include "core/dates.hpp"
#include "core/typed_input.hpp"

namespace quorvel::core {
namespace {

using S = EntryShape;

double entry_test_serial(int y, int m, int d, bool date1904 = false) { return *date_to_serial(date1904, y, m, d); }

// The texts written for numbers in each shape; each is also typed back and must give the number.
TEST(EntryText, NumbersInEachShape) {
  struct Case {
    double x;
    S shape;
    const char* text;
  };
  const double jan15 = entry_test_serial(2026, 1, 15);
  const std::vector<Case> cases = {
      {2.3456, S::General, "2.3456"},
      {32.0512820512819, S::General, "32.0512820512819"},
      {1234.56, S::General, "1234.56"},
      {-0.5, S::General, "-0.5"},
      {1e-12, S::General, "0.000000000001"},  // an exponent would imply a scientific format
      {-1.5e20, S::General, "-150000000000000000000"},
      {1.25e-25, S::General, "1.25E-25"},
      {1e300, S::General, "1E+300"},
      {0.123456, S::Percent, "12.3456%"},
      {-0.07, S::Percent, "-7%"},
      {1, S::Percent, "100%"},
      {jan15, S::Date, "1/15/2026"},
      {jan15 + 0.5625, S::Date, "1/15/2026 13:30:00"},
      {0.5625, S::Time, "13:30:00"},
      {0.5625, S::Date, "13:30:00"},
      {jan15 + 0.5625, S::Time, "1/15/2026 13:30:00"},
      {jan15, S::Time, "1/15/2026"},
      {1.5, S::Elapsed, "36:00:00"},
      {0, S::Time, "0:00:00"},
      {-1, S::Date, "-1"},       // before every date
      {1e7, S::Date, "10000000"},  // after every date
      {60, S::Date, "2/29/1900"},
  };
  for (const Case& c : cases) {
    const std::string text = entry_text(Value::number(c.x), c.shape, false);
    EXPECT_EQ(text, c.text) << c.x << " shape " << int(c.shape);
    const ParsedInput back = parse_input(text, false);
    ASSERT_TRUE(back.value.is_number()) << text;
    EXPECT_EQ(back.value.as_number(), c.x) << text;
  }
}

// A time that whole seconds do not give back is written with the places of seconds it needs; one
// that only differs beyond its 15 digits keeps its whole seconds.
TEST(EntryText, TimesKeepTheirParts) {
  const double with_ms = (13 * 3600 + 30 * 60 + 15.25) / 86400;
  EXPECT_EQ(entry_text(Value::number(with_ms), S::Time, false), "13:30:15.25");
  const double fifteen_digits = 0.541666666666667;  // 13:00 as a file writes it
  EXPECT_EQ(entry_text(Value::number(fifteen_digits), S::Time, false), "13:00:00");
  const double d1904 = entry_test_serial(2026, 1, 15, true) + 0.25;
  const std::string text = entry_text(Value::number(d1904), S::Date, true);
  EXPECT_EQ(text, "1/15/2026 6:00:00");
  EXPECT_EQ(parse_input(text, true).value.as_number(), d1904);
}

// Texts stay texts: an apostrophe goes in front of one that typing would read as something else.
TEST(EntryText, TextsStayTexts) {
  struct Case {
    const char* text;
    S shape;
    const char* entry;
  };
  const std::vector<Case> cases = {
      {"32.05 kg", S::General, "32.05 kg"},
      {"abc", S::General, "abc"},
      {" padded", S::General, " padded"},
      {"00123", S::General, "'00123"},
      {"1/2", S::General, "'1/2"},
      {"TRUE", S::General, "'TRUE"},
      {"#N/A", S::General, "'#N/A"},
      {"=1+2", S::General, "'=1+2"},
      {"-A1", S::General, "'-A1"},
      {"'quoted", S::General, "''quoted"},
      {" 12 ", S::General, "' 12 "},
      {"", S::General, "'"},
      {"00123", S::Text, "00123"},
      {"=1+2", S::Text, "=1+2"},
  };
  for (const Case& c : cases) {
    const std::string entry = entry_text(text_value(c.text), c.shape, false);
    EXPECT_EQ(entry, c.entry) << c.text;
    if (c.shape == S::Text) continue;  // a text-formatted cell keeps any entry as text
    const ParsedInput back = parse_input(entry, false);
    ASSERT_TRUE(back.value.is_text()) << entry;
    EXPECT_EQ(back.value.as_text(), c.text);
  }
  EXPECT_EQ(entry_text(Value::boolean(true), S::General, false), "TRUE");
  EXPECT_EQ(entry_text(Value::error(ErrorKind::Div0), S::Percent, false), "#DIV/0!");
  EXPECT_EQ(entry_text(Value(), S::General, false), "");
}

}  // namespace
}  // namespace quorvel::core
