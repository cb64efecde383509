#pragma once
// The calendar toolkit of the securities and French depreciation functions: day-count bases,
// year fractions, month stepping with the end-of-month rule, the coupon schedule counted back from
// maturity, and the readers of date, frequency and basis arguments.
//
// Every date here is a serial of the 1900 date system whatever the workbook uses; serial 0 reads as
// 1 January 1900, and months follow the Gregorian rule (February 1900 has 28 days). A date these
// routines build must fall in the years 1900 to 9999, else the result is #NUM!.

#include <cstdint>
#include <span>

#include "functions/args.hpp"

namespace quorvel::functions {

inline constexpr double LAST_DATE_SERIAL = 2'958'465;  // 31 December 9999

struct DateParts {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;  // 1 for serial 0
};

struct CouponSchedule {
  double previous = 0;  // the last coupon date on or before settlement
  double next = 0;      // the first coupon date after settlement
  double count = 0;     // coupon dates from next through maturity
};

bool is_leap_year(std::int64_t year);
// Days in a month of the Gregorian calendar.
int month_length(std::int64_t year, std::int64_t month);

// A serial split into year, month and day (day 0 read as 1); #NUM! when it cannot be split.
ArgResult<DateParts> date_parts(double serial);
// The serial of a date whose day lies within its month; #NUM! outside 1900 to 9999.
ArgResult<double> build_date(std::int64_t year, std::int64_t month, std::int64_t day);
// The date `months` months after (year, month): the month's last day when `end_of_month` is set,
// otherwise `day` reduced to the month's length.
ArgResult<double> add_months(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t months,
                             bool end_of_month);

// 30/360 days by the US rule (February ends count as the 30th).
ArgResult<double> days_30_360(double start, double end);
// Days from start to end under a basis 0 to 4; negative when end comes first.
ArgResult<double> day_count(double start, double end, std::uint32_t basis);
// The fraction of a year between two dates under a basis; symmetric in its dates.
ArgResult<double> year_fraction(double a, double b, std::uint32_t basis);

// The coupon dates around settlement, counted back from maturity in steps of 12 / frequency months
// with the end-of-month rule of maturity's day. #NUM! when settlement is not before maturity, when a
// coupon date leaves 1900 to 9999, or after 100,000 extra backward steps.
ArgResult<CouponSchedule> coupon_schedule(double settlement, double maturity, double frequency);

// Argument readers: a date (truncated, 0 to 2,958,465), a frequency (truncated, 1, 2 or 4) and the
// optional basis (default 0, truncated, 0 to 4). Out of range is #NUM!; reading errors pass through.
ArgResult<double> date_arg(std::span<const EvalArg> args, std::size_t i);
ArgResult<double> frequency_arg(std::span<const EvalArg> args, std::size_t i);
ArgResult<std::uint32_t> basis_arg(std::span<const EvalArg> args, std::size_t i);

}  // namespace quorvel::functions
