// The calendar toolkit: 30/360 days by both rules, year fractions on every basis, month stepping
// with the end-of-month rule, the coupon schedule counted back from maturity, the argument readers
// and the six COUP functions.

#include <gtest/gtest.h>

#include <string>

#include "functions/day_count.hpp"
#include "functions/tests/financial_test_support.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

double date(int y, int m, int d) {
  auto s = build_date(y, m, d);
  EXPECT_TRUE(s.ok()) << y << "-" << m << "-" << d;
  return s.ok() ? *s : 0;
}

std::string serial_text(int y, int m, int d) { return std::to_string(std::int64_t(date(y, m, d))); }

double value_of(ArgResult<double> r) {
  EXPECT_TRUE(r.ok());
  return r.ok() ? *r : -1e300;
}

TEST(DayCount, ThirtyThreeSixty) {
  struct Case {
    double start, end;
    std::uint32_t basis;
    double want;
  };
  const Case cases[] = {
      {date(2023, 2, 28), date(2023, 3, 31), 0, 30},   // start at February's end
      {date(2023, 1, 15), date(2023, 3, 31), 0, 76},   // end on the 31st after a day below 30
      {date(2023, 1, 30), date(2023, 3, 31), 0, 60},   // end on the 31st after the 30th
      {date(2024, 2, 29), date(2025, 2, 28), 0, 360},  // both at February's end
      {date(2023, 1, 31), date(2023, 3, 1), 0, 31},
      {date(2023, 1, 31), date(2023, 2, 28), 4, 28},   // European: no February rule
      {date(2023, 1, 31), date(2023, 3, 31), 4, 60},
      {date(2023, 1, 31), date(2023, 3, 31), 1, 59},   // actual days
      {date(2023, 3, 31), date(2023, 1, 31), 3, -59},  // not symmetric
  };
  for (const Case& c : cases) {
    EXPECT_EQ(value_of(day_count(c.start, c.end, c.basis)), c.want) << c.start << " " << c.end << " " << c.basis;
  }
  // Serial 0 reads as 1 January 1900; February 1900 has 28 days, so 28 February 1900 is its end.
  EXPECT_EQ(value_of(days_30_360(0, date(1900, 1, 31))), 30);
  EXPECT_EQ(value_of(days_30_360(59, 61)), 1);  // 28 February to 1 March 1900
  EXPECT_EQ(value_of(add_months(1900, 1, 31, 1, false)), 59);
  EXPECT_EQ(month_length(1900, 2), 28);
  EXPECT_EQ(month_length(2000, 2), 29);
}

TEST(DayCount, YearFractions) {
  struct Case {
    double a, b;
    std::uint32_t basis;
    double want;
  };
  const Case cases[] = {
      {date(2024, 1, 1), date(2025, 1, 1), 1, 1},
      {date(2023, 3, 1), date(2024, 3, 1), 1, 1},  // the end lies past February of a leap year
      {date(2023, 1, 1), date(2023, 7, 1), 1, 181.0 / 365},
      {date(2024, 1, 1), date(2024, 7, 1), 1, 182.0 / 366},
      {date(2020, 6, 15), date(2023, 6, 15), 1, 1095 / ((366.0 + 365 + 365 + 365) / 4)},
      {date(2023, 1, 1), date(2023, 7, 1), 2, 181.0 / 360},
      {date(2023, 1, 1), date(2023, 7, 1), 3, 181.0 / 365},
      {date(2023, 1, 31), date(2023, 7, 31), 0, 0.5},
      {date(2023, 1, 31), date(2023, 7, 31), 4, 0.5},
      {date(9998, 1, 1), date(9999, 12, 31), 1, 729.0 / 365},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(value_of(year_fraction(c.a, c.b, c.basis)), c.want) << c.a << " " << c.b << " " << c.basis;
    EXPECT_EQ(value_of(year_fraction(c.b, c.a, c.basis)), value_of(year_fraction(c.a, c.b, c.basis)));
  }
}

TEST(DayCount, CouponDatesCountBackFromMaturity) {
  struct Case {
    double settlement, maturity, frequency, previous, next, count;
  };
  const Case cases[] = {
      // 31 August maturity: coupons on February's last day and 31 August.
      {date(2029, 12, 1), date(2030, 8, 31), 2, date(2029, 8, 31), date(2030, 2, 28), 2},
      {date(2028, 1, 10), date(2030, 8, 31), 2, date(2027, 8, 31), date(2028, 2, 29), 6},
      // 15 March: 15 September and 15 March.
      {date(2029, 12, 1), date(2030, 3, 15), 2, date(2029, 9, 15), date(2030, 3, 15), 1},
      // 31 May quarterly: 31 August, 30 November, February's end, 31 May.
      {date(2029, 12, 15), date(2030, 5, 31), 4, date(2029, 11, 30), date(2030, 2, 28), 2},
      {date(2029, 10, 1), date(2030, 5, 31), 4, date(2029, 8, 31), date(2029, 11, 30), 3},
      // 30 June is the last day of June: 31 December.
      {date(2029, 12, 1), date(2030, 6, 30), 2, date(2029, 6, 30), date(2029, 12, 31), 2},
      // Settlement on a coupon date is its previous date.
      {date(2029, 12, 31), date(2030, 6, 30), 2, date(2029, 12, 31), date(2030, 6, 30), 1},
      // One day before maturity.
      {date(2030, 6, 29), date(2030, 6, 30), 1, date(2029, 6, 30), date(2030, 6, 30), 1},
      // A long bond: the estimate is refined in both directions.
      {date(1900, 4, 1), date(9999, 12, 31), 4, date(1900, 3, 31), date(1900, 6, 30), 32399},
  };
  for (const Case& c : cases) {
    auto s = coupon_schedule(c.settlement, c.maturity, c.frequency);
    ASSERT_TRUE(s.ok()) << c.settlement;
    EXPECT_EQ(s->previous, c.previous) << c.settlement;
    EXPECT_EQ(s->next, c.next) << c.settlement;
    EXPECT_EQ(s->count, c.count) << c.settlement;
  }
  EXPECT_FALSE(coupon_schedule(date(2030, 6, 30), date(2030, 6, 30), 2).ok());
  // The previous coupon date would fall in 1899.
  EXPECT_FALSE(coupon_schedule(10, date(1900, 7, 18), 2).ok());
}

TEST(DayCount, ArgumentReaders) {
  fin_run("COUPNUM", {
                         {"settlement checked at once", {"-1", "\"x\"", "2"}, "#NUM!", 0},
                         {"then the maturity text", {"1", "\"x\"", "2"}, "#VALUE!", 0},
                         {"dates truncated", {"40568.9", "40862.5", "2"}, "2", 0},
                         {"a date past 9999", {"1", "2958466", "2"}, "#NUM!", 0},
                         {"frequency 3", {"40568", "40862", "3"}, "#NUM!", 0},
                         {"frequency 4.5 reads 4", {"40568", "40862", "4.5"}, "4", 0},
                         {"frequency 2.9 reads 2", {"40568", "40862", "2.9"}, "2", 0},
                         {"basis 5", {"40568", "40862", "2", "5"}, "#NUM!", 0},
                         {"basis -0.5 reads 0", {"40568", "40862", "2", "-0.5"}, "2", 0},
                         {"basis from an empty cell reads 0", {"40568", "40862", "2", "@"}, "2", 0},
                         {"settlement on maturity", {"40862", "40862", "2"}, "#NUM!", 0},
                     });
  // A date of -0.5 reads as day 0, which splits as 1 January 1900.
  fin_run("ACCRINTM", {{"issue -0.5", {"-0.5", "10", "0.1"}, "2.5", 1e-15}});
}

TEST(DayCount, CouponFunctions) {
  const std::string s = serial_text(2029, 12, 1);
  const std::string m = serial_text(2030, 8, 31);
  const std::string on = serial_text(2029, 8, 31);
  fin_run("COUPPCD", {{"previous", {s, m, "2"}, std::to_string(std::int64_t(date(2029, 8, 31))).c_str(), 0}});
  fin_run("COUPNCD", {{"next", {s, m, "2"}, std::to_string(std::int64_t(date(2030, 2, 28))).c_str(), 0},
                      {"after a coupon date", {on, m, "2"}, std::to_string(std::int64_t(date(2030, 2, 28))).c_str(), 0}});
  fin_run("COUPDAYBS", {{"on a coupon date", {on, m, "2", "1"}, "0", 0},
                        {"actual days", {s, m, "2", "1"}, "92", 0},
                        {"30/360 days", {s, m, "2", "0"}, "91", 0}});
  fin_run("COUPDAYS", {{"actual length, 181 days", {s, m, "2", "1"}, "181", 0},
                       {"actual length, 184 days", {serial_text(2030, 3, 1), m, "2", "1"}, "184", 0},
                       {"30/360", {s, m, "2", "0"}, "180", 0},
                       {"actual/365", {s, m, "4", "3"}, "91.25", 0}});
  // 30/360 counts the rest of the period as 180 less the days before settlement, whatever the
  // calendar says.
  fin_run("COUPDAYSNC", {{"30/360", {s, m, "2", "0"}, "89", 0},
                         {"actual", {s, m, "2", "1"}, "89", 0},
                         {"30/360 the day before February's end", {serial_text(2030, 2, 27), m, "2", "0"}, "3", 0},
                         {"actual the day before February's end", {serial_text(2030, 2, 27), m, "2", "1"}, "1", 0}});
}

}  // namespace
}  // namespace quorvel::functions
