/*
 * Checks the conversions between calendar dates and serial day numbers in the 1900 and 1904
 * systems, and the reading of dates, times, month names and decimals from text. The 1900 system
 * counts a 29 February 1900 that the calendar never had, and several tests exist to hold that
 * extra day in place. date_to_serial is the common yardstick: the round-trip test feeds its
 * serials to serial_to_datetime, and the date-text test uses it to work out serials for texts
 * without a year. Input that cannot be converted is expected to give an empty optional.
 */
#include "core/dates.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel::core {
namespace {

// The plain Gregorian rule, which makes 1900 a common year; the extra day of the 1900 system is
// left out on purpose, as this serves only for the current year.
bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Months and days out of range carry over, so month 14 of 2024 is February 2025 and day 0 is the
// last day of the month before. Years below 1900 have 1900 added: 24 means 1924. What counts is
// where the date lands, so 9999-12-32 is refused, and the 64-bit extremes must be refused without
// overflowing on the way.
TEST(DateToSerial, System1900) {
  struct Case {
    std::int64_t y, m, d;
    std::optional<double> serial;
  } cases[] = {
      {2024, 3, 15, 45366},   {1900, 2, 29, 60},     {1900, 3, 1, 61},     {1900, 1, 1, 1},
      {1900, 1, 0, 0},        {24, 1, 1, 8767},      {2024, 14, 1, 45689},  // 1 February 2025
      {2024, 3, 0, 45351},    // 29 February 2024
      {9999, 12, 31, 2958465}, {9999, 12, 32, std::nullopt}, {10000, 1, 1, std::nullopt},
      {1899, 12, 31, 693962},  // 31 December 3799
      {2024, 0, 1, 45261},     // December 2023
      {2024, -1, 1, 45231},    // November 2023
      {2024, 1, 32, 45323},    // runs into February
      {2024, 3, -1, 45350},
      {-1, 1, 1, std::nullopt}, {1900, 1, -1, std::nullopt},
      {INT64_MAX, 1, 1, std::nullopt}, {2000, INT64_MIN, 1, std::nullopt}, {2000, 1, INT64_MAX, std::nullopt},
      {2000, 1, INT64_MIN, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(date_to_serial(false, c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
  }
}

// Day 0 is 1 January 1904 and nothing earlier has a serial, whether named directly or reached
// through day 0 of January. The last day is 2958465 - 1462 = 2957003.
TEST(DateToSerial, System1904) {
  EXPECT_EQ(date_to_serial(true, 1904, 1, 1), 0.0);
  EXPECT_EQ(date_to_serial(true, 2024, 3, 15), 43904.0);
  EXPECT_EQ(date_to_serial(true, 9999, 12, 31), 2957003.0);
  EXPECT_EQ(date_to_serial(true, 1903, 12, 31), std::nullopt);
  EXPECT_EQ(date_to_serial(true, 1904, 1, 0), std::nullopt);
  EXPECT_EQ(date_to_serial(true, 1900, 3, 1), std::nullopt);
  // From 1904 on the two systems differ by 1,462 days.
  EXPECT_EQ(*date_to_serial(false, 1987, 6, 5) - *date_to_serial(true, 1987, 6, 5), 1462.0);
}

// Weekdays count from Sunday as 0. In the 1900 system they follow (serial - 1) mod 7: serial 61
// gives 4, a Thursday, as in the real calendar, while earlier days are one weekday off because of
// the extra 29 February. Times are rounded to the millisecond with carry, so 0.99999999999 becomes
// midnight of day 1.
TEST(SerialToDatetime, Cases) {
  struct Case {
    bool date1904;
    double serial;
    DateTimeParts parts;  // year, month, day, hour, minute, second, ms, weekday
  } cases[] = {
      {false, 60, {1900, 2, 29, 0, 0, 0, 0, 3}},
      {false, 61, {1900, 3, 1, 0, 0, 0, 0, 4}},
      {false, 59, {1900, 2, 28, 0, 0, 0, 0, 2}},
      {false, 1, {1900, 1, 1, 0, 0, 0, 0, 0}},
      {false, 0, {1900, 1, 0, 0, 0, 0, 0, 6}},
      {false, 45366.75, {2024, 3, 15, 18, 0, 0, 0, 5}},
      {false, 0.99999999999, {1900, 1, 1, 0, 0, 0, 0, 0}},
      {false, 45366.5 + 1.5 / 86400, {2024, 3, 15, 12, 0, 1, 500, 5}},
      {false, 2958465.5, {9999, 12, 31, 12, 0, 0, 0, 5}},
      {true, 0, {1904, 1, 1, 0, 0, 0, 0, 5}},
      {true, 43904.25, {2024, 3, 15, 6, 0, 0, 0, 5}},
  };
  for (const auto& c : cases) {
    const auto p = serial_to_datetime(c.date1904, c.serial);
    // A missing result must stop the test, since the next line reads through the optional.
    ASSERT_TRUE(p.has_value()) << c.serial;
    EXPECT_EQ(*p, c.parts) << c.serial;
  }
  // The range is tested on the serial as given, before rounding: -1e-9 is under a tenth of a
  // millisecond before zero and is still refused. At the top, 2958465.5 is valid, being within the
  // last day, and 2958466 is not.
  for (double bad : {-1.0, 2958466.0, -1e-9, HUGE_VAL, std::nan("")}) {
    EXPECT_FALSE(serial_to_datetime(false, bad).has_value()) << bad;
  }
  EXPECT_FALSE(serial_to_datetime(true, 2957004.0).has_value());
  EXPECT_TRUE(serial_to_datetime(true, 2957003.0).has_value());
}

TEST(SerialToDatetime, RoundTripsEveryYearStart) {
  // A step of 7 shares no factor with 4, so the sampled years move through every position in the
  // leap cycle, and it ends exactly on 9999. The months tried are 1, 6 and 11, which puts two of
  // the three dates after any leap day.
  for (int y = 1900; y <= 9999; y += 7) {
    for (int m = 1; m <= 12; m += 5) {
      const double s = *date_to_serial(false, y, m, 1);
      const auto p = serial_to_datetime(false, s);
      ASSERT_TRUE(p.has_value());
      EXPECT_EQ(p->year, y);
      EXPECT_EQ(p->month, m);
      EXPECT_EQ(p->day, 1);
    }
  }
}

TEST(DaysInMonth, Cases) {
  // February 1900 has 29 days only when the 1900 system is in use; the flag is the same date1904
  // switch as elsewhere. 2100 shows that the century rule applies otherwise.
  EXPECT_EQ(days_in_month(1900, 2, false), 29);
  EXPECT_EQ(days_in_month(1900, 2, true), 28);
  EXPECT_EQ(days_in_month(2000, 2, false), 29);
  EXPECT_EQ(days_in_month(2100, 2, false), 28);
  EXPECT_EQ(days_in_month(2024, 2, false), 29);
  EXPECT_EQ(days_in_month(2023, 4, false), 30);
  EXPECT_EQ(days_in_month(2023, 12, false), 31);
}

// A name may be cut short in any letter case, but each letter given must belong to it: "mayo" and
// "januaryx" run past a full name. "ma" could be March or May and gives no month.
TEST(MonthFromName, Prefixes) {
  struct Case {
    const char* text;
    std::optional<int> month;
  } cases[] = {{"jan", 1},  {"Janu", 1}, {"JANUARY", 1}, {"sept", 9},           {"ma", std::nullopt},
               {"mar", 3},  {"mayo", std::nullopt},      {"jun", 6},            {"dec", 12},
               {" jan", std::nullopt},  {"januaryx", std::nullopt},             {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(month_from_name(c.text), c.month) << c.text;
}

// The whole text must be a decimal number, with no blanks, hexadecimal or words. Overflow is not a
// refusal: 1e999 gives infinity and 1e-999 gives 0, so callers that need a finite number must
// check for it themselves.
TEST(ReadDecimal, Shapes) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"12", 12},        {"-1.5", -1.5},  {"+.5", 0.5},   {"5.", 5},         {"1e3", 1000},
      {"1E-2", 0.01},    {"2e+2", 200},   {"1e999", HUGE_VAL}, {"-1e999", -HUGE_VAL}, {"1e-999", 0},
      {"inf", std::nullopt},  {"-Infinity", std::nullopt},  {"nan", std::nullopt}, {"NaN", std::nullopt},
      {"", std::nullopt},     {".", std::nullopt},  {"+", std::nullopt},  {"1e", std::nullopt},
      {"1.2.3", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"0x10", std::nullopt},
      {"1e5.5", std::nullopt}, {"--1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_decimal(c.text), c.value) << c.text;
}

// Two parts are hours and minutes, and the last may have a fraction: 0:30.5 is thirty and a half
// minutes. Hours may pass 24 up to 9999, but with am or pm 13 is too many. A lone number is a time
// only with such a mark, and 12 am is 0 while 0 pm is noon.
TEST(ParseTimeText, Cases) {
  struct Case {
    const char* text;
    std::optional<double> fraction;
    // Set by the presence of a third part, not by the value, so the half minute in 0:30.5 leaves
    // it false.
    bool seconds;
    bool ampm;
  } cases[] = {
      {"10:30", 0.4375, false, false},
      {"12:00 am", 0, false, true},
      {"12:30 pm", 12.5 / 24, false, true},
      {"0 pm", 0.5, false, true},
      {"13:00 pm", std::nullopt, false, false},
      {"9999:59", (9999 * 60 + 59) / 1440.0, false, false},
      {"10000:00", std::nullopt, false, false},
      {"10:60", std::nullopt, false, false},
      {"1:2:3:4", std::nullopt, false, false},
      {"10:", std::nullopt, false, false},
      {"10:30 p.m.", std::nullopt, false, false},
      {"10:30a", 0.4375, false, true},
      {"10", std::nullopt, false, false},
      {"10 pm", 22.0 / 24, false, true},
      {"1.5 pm", 13.5 / 24, false, true},
      {"0:30.5", 30.5 / 86400 * 60, false, false},
      {"1:2:3", (3600 + 120 + 3) / 86400.0, true, false},
      {" 10:30 PM ", 22.5 / 24, false, true},
      {"a", std::nullopt, false, false},
      {"-1:00", std::nullopt, false, false},
      {"nan:00", std::nullopt, false, false},
      {"1e999:00", std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    const auto t = parse_time_text(c.text);
    ASSERT_EQ(t.has_value(), c.fraction.has_value()) << c.text;
    // Rows expected to fail end here; they have no fraction to compare with.
    if (!t) continue;
    // The tolerance absorbs a different order of arithmetic for fractions of a day. For 9999:59,
    // about 416.67 days, neighbouring doubles lie further apart than 1e-15, so that row has to
    // match exactly.
    EXPECT_NEAR(t->day_fraction, *c.fraction, 1e-15) << c.text;
    EXPECT_EQ(t->has_seconds, c.seconds) << c.text;
    EXPECT_EQ(t->has_ampm, c.ampm) << c.text;
  }
}

// With two parts, 3/24 is a day in the current year but Mar-24 is March 2024, since a number after
// a month name is taken as the year. Two-digit years split between centuries: 24 is 2024, 30 is
// 1930. Year 1899 is refused here, although date_to_serial would move it to 3799. The format is
// part of the result and follows the shape typed, not the date.
TEST(ParseDateText, ShapesAndFormats) {
  const int year = current_year();
  // Opened without a check, which holds because the days asked for exist in every year.
  const auto this_year = [&](int m, int d) { return *date_to_serial(false, year, m, d); };
  struct Case {
    const char* text;
    bool date1904;
    std::optional<double> serial;
    const char* format;
  } cases[] = {
      {"3/15", false, this_year(3, 15), "d-mmm"},
      {"3-15", false, this_year(3, 15), "d-mmm"},
      {"3/24", false, this_year(3, 24), "d-mmm"},
      {"3/2024", false, 45352, "mmm-yy"},
      {"Mar/15", false, 42064, "mmm-yy"},
      {"Mar-24", false, 45352, "mmm-yy"},
      {"March/2024", false, 45352, "mmm-yy"},
      {"15-Mar", false, this_year(3, 15), "d-mmm"},
      {"15/march", false, this_year(3, 15), "d-mmm"},
      {"13/5", false, std::nullopt, nullptr},
      {"15/3/2024", false, std::nullopt, nullptr},
      {"2024-02-30", false, std::nullopt, nullptr},
      {"2024-03-15", false, 45366, "yyyy-mm-dd"},
      {"2024/3/15", false, 45366, "yyyy-mm-dd"},
      {"1/1/1899", false, std::nullopt, nullptr},
      {"1/1/99", false, 36161, "m/d/yyyy"},
      {"3/15/2024", false, 45366, "m/d/yyyy"},
      {"3-15-24", false, 45366, "m/d/yyyy"},
      {"3.15.2024", false, 45366, "m/d/yyyy"},
      {"1/1/30", false, 10959, "m/d/yyyy"},
      {"15-Mar-2024", false, 45366, "d-mmm-yy"},
      {"15.mar.24", false, 45366, "d-mmm-yy"},
      {"March 15, 2024", false, 45366, "d-mmm-yy"},
      {"15 Mar 24", false, 45366, "d-mmm-yy"},
      {"March 15, 2024,", false, 45366, "d-mmm-yy"},
      {"March 2024", false, std::nullopt, nullptr},
      {"Mar 15", false, std::nullopt, nullptr},
      {"29-Feb-1900", false, 60, "d-mmm-yy"},
      {"29-Feb-1900", true, std::nullopt, nullptr},
      {"3/15/2024", true, 43904, "m/d/yyyy"},
      {"", false, std::nullopt, nullptr},
      {"1/2/3/4", false, std::nullopt, nullptr},
      {"99999999999999999999/1/2000", false, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    const auto d = parse_date_text(c.text, c.date1904);
    ASSERT_EQ(d.has_value(), c.serial.has_value()) << c.text;
    // Leaves before the comparisons, as refused rows carry a null format and no serial.
    if (!d) continue;
    EXPECT_EQ(d->serial, *c.serial) << c.text;
    EXPECT_EQ(d->implied_format, c.format) << c.text;
  }
  // 29 February of the current year exists only in a leap year.
  EXPECT_EQ(parse_date_text("2/29", false).has_value(), is_leap(year));
}

TEST(CurrentYear, IsPlausible) {
  const int y = current_year();
  // The lower bound needs the machine's clock to be set to 2024 or later; the upper one is the
  // last year that has serials.
  EXPECT_GE(y, 2024);
  EXPECT_LE(y, 9999);
}

}  // namespace
}  // namespace quorvel::core
