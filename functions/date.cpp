// The date and time family: building and splitting date serials, weekdays and week numbers, moves
// by months and by working days, and the day counts between two dates.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/coerce.hpp"
#include "core/dates.hpp"
#include "core/typed_input.hpp"
#include "functions/args.hpp"
#include "functions/registry.hpp"

namespace quorvel::functions {

namespace {

// Computes the date and time worksheet functions on serial day numbers, where the whole part is
// the day and the fraction the time of day. Most functions follow one path: an argument helper
// checks and truncates the input, split_day turns the serial into year, month and day,
// whole-number arithmetic does the work, and serial_of turns a date back into a serial. The
// workbook's date system comes from the context and has to be passed through each conversion and
// weekday lookup. The working-day functions add a weekend mask and a sorted holiday list, kept per
// thread for larger arrays.
constexpr double DATE_TWO_POW_53 = 9'007'199'254'740'992.0;
constexpr double SERIAL_WINDOW_END = 2'958'466.0;  // first day number past the window, both systems
// The inclusive counterpart of SERIAL_WINDOW_END, one less than it, for checks on whole day
// numbers.
constexpr std::int64_t LAST_DAY = 2'958'465;

// The remainder in 0 to b - 1 for a positive b, also when a is negative, where % alone gives a
// negative one: floor_mod(-1, 7) is 6.
std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
  const std::int64_t r = a % b;
  return r < 0 ? r + b : r;
}

// Division rounded down, for a positive b. Taking the remainder off first makes the division
// exact: floor_div(-1, 12) is (-1 - 11) / 12 = -1, not 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return (a - floor_mod(a, b)) / b; }

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be at least 1; month 0 would index before the table, so callers handle the step
// back from January themselves.
int date_month_length(std::int64_t y, std::int64_t m) {
  static constexpr int LENGTHS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && is_leap(y)) return 29;
  return LENGTHS[(m - 1) % 12];
}

// Sunday 0 .. Saturday 6 of a day number in the given system.
int weekday_index(std::int64_t d, bool date1904) { return int(floor_mod(d + 6 - (date1904 ? 1 : 0), 7)); }

// A date argument: a number in the serial window, its time of day dropped.
ArgResult<std::int64_t> serial_date_arg(Args args, std::size_t i) {
  QUORVEL_TRY(double x, number_arg(args, i));
  // The first test is negated so that NaN fails it too. The window end itself is already outside.
  if (!(x >= 0) || x >= SERIAL_WINDOW_END) return Err{ErrorKind::Num};
  return std::int64_t(std::floor(x));
}

// Truncates toward zero and reports through ok whether the input was usable: -2.7 gives -2, while
// NaN, infinities and magnitudes over 2^53 clear ok and give 0. The limit keeps the later
// conversion to a 64-bit integer exact.
double checked_whole(double x, bool& ok) {
  ok = std::isfinite(x) && std::fabs(x) <= DATE_TWO_POW_53;
  return ok ? std::trunc(x) : 0;
}

// A whole-number argument: finite, at most 2^53 in magnitude, truncated toward zero.
ArgResult<std::int64_t> whole_arg(Args args, std::size_t i) {
  QUORVEL_TRY(double x, number_arg(args, i));
  bool ok = false;
  const double t = checked_whole(x, ok);
  if (!ok) return Err{ErrorKind::Num};
  return std::int64_t(t);
}

// The fallback applies only when the argument was not passed at all; an argument that is present
// but empty still goes through number_arg.
ArgResult<std::int64_t> whole_arg_or(Args args, std::size_t i, std::int64_t fallback) {
  if (i >= args.size()) return fallback;
  return whole_arg(args, i);
}

struct Ymd {
  std::int64_t y = 0;
  std::int64_t m = 0;
  std::int64_t d = 0;
};

// A day the date system cannot express becomes #NUM!, so callers can use the parts without further
// checks.
ArgResult<Ymd> split_day(std::int64_t day, bool date1904) {
  const auto parts = core::serial_to_datetime(date1904, double(day));
  if (!parts) return Err{ErrorKind::Num};
  return Ymd{parts->year, parts->month, parts->day};
}

// Months and days are handed on unchecked; DATE relies on this to pass values outside the calendar
// range.
ArgResult<std::int64_t> serial_of(bool date1904, std::int64_t y, std::int64_t m, std::int64_t d) {
  const auto s = core::date_to_serial(date1904, y, m, d);
  if (!s) return Err{ErrorKind::Num};
  return std::int64_t(*s);
}

// The serial of 1 January. Years before the first year of the date system or after 9999 give
// #NUM!, which fn_yearfrac catches and replaces with a date of its own.
ArgResult<std::int64_t> first_of_year(bool date1904, std::int64_t y) {
  if (y < (date1904 ? 1904 : 1900) || y > 9999) return Err{ErrorKind::Num};
  return serial_of(date1904, y, 1, 1);
}

Value number(double x) { return Value::number(x); }

// ---- building and splitting ------------------------------------------------------------------

FnResult fn_date(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::int64_t y, whole_arg(args, 0));
  QUORVEL_TRY(std::int64_t m, whole_arg(args, 1));
  QUORVEL_TRY(std::int64_t d, whole_arg(args, 2));
  // The year has to lie in 0 to 9999, while month and day may be negative or large, within bounds
  // that keep the date arithmetic small.
  if (y < 0 || y > 9999 || m > 1'000'000 || m < -1'000'000 || d > 100'000'000 || d < -100'000'000) {
    return Err{ErrorKind::Num};
  }
  QUORVEL_TRY(std::int64_t s, serial_of(ctx.date_1904(), y, m, d));
  return number(double(s));
}

FnResult fn_time(Args args, CallContext&) {
  QUORVEL_TRY(auto parts, read_numbers<3>(args));
  for (double& p : parts) {
    p = std::trunc(p);
    // Only the upper side is limited for each part, since a negative part may be balanced by the
    // others.
    if (!(p <= 32767)) return Err{ErrorKind::Num};
  }
  const double total = parts[0] * 3600 + parts[1] * 60 + parts[2];
  // TIME(1, -30, 0) totals 1800 seconds and is accepted; a total below zero is not.
  if (!(total >= 0)) return Err{ErrorKind::Num};
  // Whole days are dropped: TIME(25, 0, 0) is 90000 seconds, leaves 3600 and gives 1/24.
  return number(std::fmod(total, 86400.0) / 86400.0);
}

enum class Field { Year, Month, Day };

// One body serves YEAR, MONTH and DAY; the template argument picks the returned part at compile
// time.
template <Field field>
FnResult fn_date_field(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::int64_t day, serial_date_arg(args, 0));
  QUORVEL_TRY(Ymd p, split_day(day, ctx.date_1904()));
  if constexpr (field == Field::Year) return number(double(p.y));
  if constexpr (field == Field::Month) return number(double(p.m));
  return number(double(p.d));
}

enum class Clock { Hour, Minute, Second };

template <Clock part>
FnResult fn_clock_field(Args args, CallContext&) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  if (!(x >= 0) || x >= SERIAL_WINDOW_END) return Err{ErrorKind::Num};
  // The time is rounded to the nearest second before it is split, so hour, minute and second agree
  // with each other. For 0.56 this gives 48384 seconds, read as 13, 26 and 24.
  auto secs = std::int64_t(std::round((x - std::floor(x)) * 86400.0));
  // Rounding can reach the end of the day: 0.999999 becomes 86400 seconds, which is shown as
  // midnight without moving to the next day.
  if (secs >= 86400) secs = 0;
  if constexpr (part == Clock::Hour) return number(double(secs / 3600));
  if constexpr (part == Clock::Minute) return number(double((secs / 60) % 60));
  return number(double(secs % 60));
}

ArgResult<double> current_serial(CallContext& ctx) {
  const bool date1904 = ctx.date_1904();
  double v = ctx.now_serial();
  // The context's clock is used unchanged in the 1900 system; the 1904 system numbers the same day
  // 1462 lower.
  if (date1904) v -= 1462;
  if (!std::isfinite(v)) return Err{ErrorKind::Num};
  return v;
}

FnResult fn_now(Args, CallContext& ctx) {
  QUORVEL_TRY(double v, current_serial(ctx));
  return number(v);
}

FnResult fn_today(Args, CallContext& ctx) {
  QUORVEL_TRY(double v, current_serial(ctx));
  // TODAY is NOW without its time of day, so both share the shift between date systems.
  return number(std::floor(v));
}

// ---- weekdays and weeks ---------------------------------------------------------------------

FnResult fn_weekday(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::int64_t d, serial_date_arg(args, 0));
  QUORVEL_TRY(std::int64_t type, whole_arg_or(args, 1, 1));
  const int w = weekday_index(d, ctx.date_1904());
  if (type == 1 || type == 17) return number(w + 1);
  // Rotates Sunday 0 to Monday 0 and counts from 1: Monday gives 1 and Sunday floor_mod(-1, 7) + 1
  // = 7.
  if (type == 2 || type == 11) return number(double(floor_mod(w - 1, 7) + 1));
  if (type == 3) return number(double(floor_mod(w - 1, 7)));
  // Types 12 to 16 start the week on Tuesday to Saturday, so type - 10 is the index of the first
  // day. With type 12, Monday gives floor_mod(1 - 2, 7) + 1 = 7.
  if (type >= 12 && type <= 16) return number(double(floor_mod(w - (type - 10), 7) + 1));
  return Err{ErrorKind::Num};
}

// An ISO week belongs to the year of its Thursday, so the week is found by moving to that Thursday
// and counting whole weeks from 1 January of its year.
FnResult iso_week(std::int64_t d, bool date1904) {
  const int w = weekday_index(d, date1904);
  const int iso_day = w == 0 ? 7 : w;
  // Sunday counts as day 7, the end of its week. Sunday 1 January 2023 (44927) moves to 44924, 29
  // December 2022; with 1 January 2022 at 44562, the result is 362 / 7 + 1 = 52.
  const std::int64_t t = d - iso_day + 4;
  std::int64_t year = 1900;
  if (t > 0) {
    QUORVEL_TRY(Ymd p, split_day(t, date1904));
    year = p.y;
  }
  QUORVEL_TRY(std::int64_t j, first_of_year(date1904, year));
  return number(double(floor_div(t - j, 7) + 1));
}

FnResult fn_weeknum(Args args, CallContext& ctx) {
  const bool date1904 = ctx.date_1904();
  QUORVEL_TRY(std::int64_t d, serial_date_arg(args, 0));
  QUORVEL_TRY(std::int64_t type, whole_arg_or(args, 1, 1));
  // An offset that makes floor_mod(w1 + k, 7) the number of days between the start of the week
  // holding 1 January and 1 January itself. A Sunday start uses 7, a Monday start 6, and types 12
  // to 16 use 5 down to 1.
  std::int64_t k = 0;
  if (type == 1 || type == 17) {
    k = 7;
  } else if (type == 2 || type == 11) {
    k = 6;
  } else if (type >= 12 && type <= 16) {
    k = 17 - type;
  } else if (type == 21) {
    // Type 21 follows the ISO rule, where early January may belong to the previous year, so it
    // shares no arithmetic with the other types.
    return iso_week(d, date1904);
  } else {
    return Err{ErrorKind::Num};
  }
  QUORVEL_TRY(Ymd p, split_day(d, date1904));
  QUORVEL_TRY(std::int64_t j, first_of_year(date1904, p.y));
  const int w1 = weekday_index(j, date1904);
  // Week 1 is the one that holds 1 January, however short. For Sunday 7 January 2024, six days
  // after a Monday, a Sunday start gives (6 + 1) / 7 + 1 = 2 and a Monday start 6 / 7 + 1 = 1.
  return number(double(floor_div(d - j + floor_mod(w1 + k, 7), 7) + 1));
}

FnResult fn_isoweeknum(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::int64_t d, serial_date_arg(args, 0));
  return iso_week(d, ctx.date_1904());
}

// ---- months ---------------------------------------------------------------------------------

template <bool end_of_month>
FnResult fn_month_move(Args args, CallContext& ctx) {
  const bool date1904 = ctx.date_1904();
  QUORVEL_TRY(std::int64_t start, serial_date_arg(args, 0));
  QUORVEL_TRY(Ymd p, split_day(start, date1904));
  QUORVEL_TRY(std::int64_t n, whole_arg(args, 1));
  // Refuses moves that must leave the calendar anyway and keeps the month total small.
  if (n >= 200'001 || n <= -200'001) return Err{ErrorKind::Num};
  // Counts months from year 0 with January as 0, so one sum handles moves over year ends in both
  // directions. January 2024 minus one month is 24287, which splits into year 2023 and month 12.
  const std::int64_t t = p.y * 12 + (p.m - 1) + n;
  const std::int64_t year = floor_div(t, 12);
  if (year < 1900 || year > 9999) return Err{ErrorKind::Num};
  const std::int64_t month = floor_mod(t, 12) + 1;
  const std::int64_t length = date_month_length(year, month);
  // EOMONTH takes the last day outright; EDATE keeps the day unless the target month is shorter,
  // so 31 January 2024 plus one month gives 29 February.
  const std::int64_t day = end_of_month ? length : std::min<std::int64_t>(p.d, length);
  QUORVEL_TRY(std::int64_t s, serial_of(date1904, year, month, day));
  return number(double(s));
}

// ---- text -----------------------------------------------------------------------------------

bool has_any(std::string_view text, std::string_view letters) {
  return text.find_first_of(letters) != std::string_view::npos;
}

// The number a date or time text stands for, with whether its shape was a date.
ArgResult<std::pair<double, bool>> parse_date_or_time(Args args, CallContext& ctx) {
  const Value v = core::value_to_scalar(args[0].value);
  if (v.is_error()) return Err{v.as_error()};
  // Only text is accepted; a number that already is a serial gives #VALUE!.
  if (!v.is_text()) return Err{ErrorKind::Value};
  const core::ParsedInput parsed = core::parse_input(v.as_text(), ctx.date_1904());
  // A text that reads as a plain number implies no format and is refused, since nothing shows that
  // a date was meant.
  if (!parsed.value.is_number() || !parsed.implied_format) return Err{ErrorKind::Value};
  const std::string_view format = *parsed.implied_format;
  // The implied format tells what was typed: d, h or y marks a date or time, and d or y a date. A
  // format with only m and s letters is refused.
  if (!has_any(format, "dhy")) return Err{ErrorKind::Value};
  return std::pair{parsed.value.as_number(), has_any(format, "dy")};
}

FnResult fn_datevalue(Args args, CallContext& ctx) {
  QUORVEL_TRY(auto parsed, parse_date_or_time(args, ctx));
  // A time without a date has no day to return, whereas TIMEVALUE accepts both shapes and keeps
  // only the fraction.
  if (!parsed.second) return Err{ErrorKind::Value};
  return number(std::floor(parsed.first));
}

FnResult fn_timevalue(Args args, CallContext& ctx) {
  QUORVEL_TRY(auto parsed, parse_date_or_time(args, ctx));
  return number(parsed.first - std::floor(parsed.first));
}

FnResult fn_days(Args args, CallContext&) {
  QUORVEL_TRY(std::int64_t end, serial_date_arg(args, 0));
  QUORVEL_TRY(std::int64_t start, serial_date_arg(args, 1));
  // The end date comes first in the arguments. Both are cut to whole days, and the result is
  // negative when the end lies before the start.
  return number(double(end - start));
}

// ---- day counts -----------------------------------------------------------------------------

std::int64_t february_last(std::int64_t y) { return is_leap(y) ? 29 : 28; }

// Counts days with 30-day months and 360-day years. The day numbers come separately from the dates
// because each method adjusts them first: 31 January to 31 March with both days set to 30 gives
// 60.
double count_30_360(const Ymd& a, std::int64_t d1, const Ymd& b, std::int64_t d2) {
  return double((b.y - a.y) * 360 + (b.m - a.m) * 30 + (d2 - d1));
}

FnResult fn_datedif(Args args, CallContext& ctx) {
  const bool date1904 = ctx.date_1904();
  QUORVEL_TRY(std::int64_t a, serial_date_arg(args, 0));
  QUORVEL_TRY(std::int64_t b, serial_date_arg(args, 1));
  const Value unit_value = core::value_to_scalar(args[2].value);
  auto unit_text = core::value_to_text(unit_value);
  if (!unit_text) return Err{unit_text.error()};
  std::string unit = *unit_text;
  // Units are compared in upper case, so "ym" works like "YM".
  for (char& c : unit) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  if (b < a) return Err{ErrorKind::Num};
  QUORVEL_TRY(Ymd p, split_day(a, date1904));
  QUORVEL_TRY(Ymd q, split_day(b, date1904));
  std::int64_t months = (q.y - p.y) * 12 + (q.m - p.m);
  // A month counts only once its day is reached: 31 January to 30 March is two calendar months
  // apart but one whole month.
  if (q.d < p.d) months -= 1;
  if (unit == "Y") return number(double(months / 12));
  if (unit == "M") return number(double(months));
  if (unit == "D") return number(double(b - a));
  if (unit == "YM") return number(double(months % 12));
  if (unit == "MD") {
    if (q.d >= p.d) return number(double(q.d - p.d));
    // Borrows the length of the month before the end date: 20 January to 5 March 2023 gives 5 - 20
    // + 28 = 13. January is handled apart because date_month_length cannot take month 0.
    const std::int64_t before = q.m == 1 ? 31 : date_month_length(q.y, q.m - 1);
    return number(double(q.d - p.d + before));
  }
  if (unit == "YD") {
    // Finds the latest anniversary of the start that is not after the end, in the end's own year
    // or the one before.
    const bool reached = q.m > p.m || (q.m == p.m && q.d >= p.d);
    const std::int64_t y = reached ? q.y : q.y - 1;
    // A start on 29 February uses 28 February in a common year: from 29 February 2020 to 10 March
    // 2021 the count runs from 28 February 2021 and gives 10.
    const std::int64_t day = std::min<std::int64_t>(p.d, date_month_length(y, p.m));
    QUORVEL_TRY(std::int64_t s, serial_of(date1904, y, p.m, day));
    return number(double(b - s));
  }
  return Err{ErrorKind::Num};
}

FnResult fn_days360(Args args, CallContext& ctx) {
  const bool date1904 = ctx.date_1904();
  QUORVEL_TRY(std::int64_t a, serial_date_arg(args, 0));
  QUORVEL_TRY(Ymd p, split_day(a, date1904));
  QUORVEL_TRY(std::int64_t b, serial_date_arg(args, 1));
  QUORVEL_TRY(Ymd q, split_day(b, date1904));
  QUORVEL_TRY(bool european, bool_arg_or(args, 2, false));
  std::int64_t d1 = p.d;
  std::int64_t d2 = q.d;
  if (european) {
    // The European method caps both days at 30 and gives the end of February no special treatment.
    d1 = std::min<std::int64_t>(d1, 30);
    d2 = std::min<std::int64_t>(d2, 30);
  } else {
    // The US method treats the last day of February like a 31st at the start of the span, so 29
    // February to 31 March 2024 counts 30 days.
    if (p.d == 31 || (p.m == 2 && p.d == february_last(p.y))) d1 = 30;
    // Has to follow the change of d1: an end on the 31st is moved only when the start stands at
    // 30, so 15 to 31 January stays 16 days.
    if (q.d == 31 && d1 >= 30) d2 = 30;
  }
  return number(count_30_360(p, d1, q, d2));
}

// Whether a 29 February of a leap year from y1 to y2 falls on a day from lo to hi.
bool leap_day_in_range(bool date1904, std::int64_t y1, std::int64_t y2, std::int64_t lo, std::int64_t hi) {
  for (std::int64_t y = y1; y <= y2; ++y) {
    if (!is_leap(y)) continue;
    const std::int64_t year = (y >= 0 && y <= 1899) ? y + 1900 : y;
    // Years the date system cannot hold are passed over rather than reported as an error.
    if (year < (date1904 ? 1904 : 1900) || year > 9999) continue;
    const auto s = core::date_to_serial(date1904, y, 2, 29);
    // Both ends of the span count, and one leap day is enough.
    if (s && *s >= double(lo) && *s <= double(hi)) return true;
  }
  return false;
}

FnResult fn_yearfrac(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::int64_t a, serial_date_arg(args, 0));
  QUORVEL_TRY(std::int64_t b, serial_date_arg(args, 1));
  std::int64_t basis = 0;
  // An omitted or empty basis means 0, the US 30/360 count.
  if (args.size() > 2 && !args[2].value.is_empty()) {
    QUORVEL_TRY(std::int64_t k, whole_arg(args, 2));
    basis = k;
  }
  const bool date1904 = ctx.date_1904();
  // The dates are put in order first, so swapping the arguments does not change the result.
  const std::int64_t lo = std::min(a, b);
  const std::int64_t hi = std::max(a, b);
  QUORVEL_TRY(Ymd p, split_day(lo, date1904));
  QUORVEL_TRY(Ymd q, split_day(hi, date1904));
  if (basis < 0 || basis > 4) return Err{ErrorKind::Num};
  const double days = double(hi - lo);
  double result = 0;
  switch (basis) {
    case 0: {
      std::int64_t d1 = p.d;
      std::int64_t d2 = q.d;
      // This differs from DAYS360: after a start at the end of February, an end on the 31st is not
      // moved. From 28 February to 31 March 2023 the count is 30 + (31 - 30) = 31, where DAYS360
      // gives 30.
      if (p.d == 31) {
        d1 = 30;
        if (q.d == 31) d2 = 30;
      } else if (p.d == 30 && q.d == 31) {
        d2 = 30;
      } else if (p.m == 2 && p.d == february_last(p.y)) {
        d1 = 30;
        if (q.m == 2 && q.d == february_last(q.y)) d2 = 30;
      }
      result = count_30_360(p, d1, q, d2) / 360.0;
      break;
    }
    case 1: {
      // The length used for a span of at most a year: 366 when a 29 February lies within it or is
      // its end, otherwise 365.
      const auto one_year = [&] {
        return (leap_day_in_range(date1904, p.y, q.y, lo, hi) || (q.m == 2 && q.d == 29)) ? 366.0 : 365.0;
      };
      double divisor = 0;
      if (p.y == q.y) {
        // Within one leap year the divisor is 366 even if the span misses 29 February.
        divisor = is_leap(p.y) ? 366.0 : one_year();
      } else if (q.y == p.y + 1 && (p.m > q.m || (p.m == q.m && p.d >= q.d))) {
        // The end falls in the next year but not past the anniversary. From 1 July 2023 to 1 March
        // 2024 the span holds 29 February, so the result is 244 / 366.
        divisor = one_year();
      } else {
        auto j1 = first_of_year(date1904, p.y);
        auto j2 = first_of_year(date1904, q.y + 1);
        // When a bounding 1 January lies outside the date system, as after 9999, the span's own
        // end takes its place.
        const double s1 = j1 ? double(*j1) : double(lo);
        const double s2 = j2 ? double(*j2) : double(hi + 1);
        // Longer spans divide by the average length of the calendar years they touch: for 2021 to
        // 2024 that is 1461 / 4 = 365.25.
        divisor = (s2 - s1) / double(q.y - p.y + 1);
      }
      result = days / divisor;
      break;
    }
    case 2: result = days / 360.0; break;
    case 3: result = days / 365.0; break;
    // Basis 4 is what remains after the range check: the European 30/360 count with both days
    // capped at 30.
    default:
      result = count_30_360(p, std::min<std::int64_t>(p.d, 30), q, std::min<std::int64_t>(q.d, 30)) / 360.0;
      break;
  }
  if (!std::isfinite(result)) return Err{ErrorKind::Num};
  return number(result == 0 ? 0.0 : result);
}

// ---- working days ---------------------------------------------------------------------------

using WeekendMask = std::array<bool, 7>;  // by weekday index, Sunday first

// A true entry marks a day off, here Sunday at index 0 and Saturday at index 6.
constexpr WeekendMask DEFAULT_WEEKEND = {true, false, false, false, false, false, true};

int working_days_per_week(const WeekendMask& mask) {
  return int(std::count(mask.begin(), mask.end(), false));
}

// Accepts a text of seven digits or a numeric code and gives a Sunday-first mask. Malformed texts
// give #VALUE!, unknown codes #NUM!.
ArgResult<WeekendMask> parse_weekend(Args args, std::size_t i) {
  if (i >= args.size()) return DEFAULT_WEEKEND;
  const Value v = core::value_to_scalar(args[i].value);
  // Only an empty argument written in the call means the default; a reference to an empty cell
  // goes on as code 0 and ends in #NUM!.
  if (v.is_empty() && !args[i].from_reference) return DEFAULT_WEEKEND;
  if (v.is_error()) return Err{v.as_error()};
  if (v.is_text()) {
    const std::string& s = v.as_text();
    // Seven ones would leave no working day to count or to step to.
    if (s.size() != 7 || s == "1111111") return Err{ErrorKind::Value};
    WeekendMask mask{};
    for (std::size_t k = 0; k < 7; ++k) {
      if (s[k] != '0' && s[k] != '1') return Err{ErrorKind::Value};
      // The text starts with Monday and the mask with Sunday, so each digit moves on by one: the
      // first sets index 1 and the seventh index 0.
      mask[(k + 1) % 7] = s[k] == '1';
    }
    return mask;
  }
  double x = 0;
  if (v.is_bool()) {
    x = v.as_bool() ? 1 : 0;
  } else if (v.is_number()) {
    x = v.as_number();
  }
  bool ok = false;
  const double code = checked_whole(x, ok);
  if (!ok) return Err{ErrorKind::Num};
  WeekendMask mask{};
  if (code >= 1 && code <= 7) {
    const auto k = std::int64_t(code);
    // Codes 1 to 7 name two adjacent days off: 1 sets indexes 6 and 0, Saturday and Sunday, and 7
    // sets 5 and 6, Friday and Saturday.
    mask[std::size_t((k + 5) % 7)] = true;
    mask[std::size_t((k + 6) % 7)] = true;
    return mask;
  }
  if (code >= 11 && code <= 17) {
    // Codes 11 to 17 name a single day off, from Sunday at index 0 to Saturday at index 6.
    mask[std::size_t(code - 11)] = true;
    return mask;
  }
  return Err{ErrorKind::Num};
}

// Appends the day of one holiday cell, if it has one. The returned true carries no information;
// only an error matters to the caller.
ArgResult<bool> add_holiday(const Value& cell, std::vector<std::int64_t>& out) {
  const Value& v = cell.is_array() ? core::value_to_scalar(cell) : cell;
  double x = 0;
  switch (v.type()) {
    // Blank cells are skipped, so a holiday range may be larger than its list.
    case core::ValueType::Empty: return true;
    case core::ValueType::Error: return Err{v.as_error()};
    case core::ValueType::Number: x = v.as_number(); break;
    case core::ValueType::Bool: x = v.as_bool() ? 1 : 0; break;
    case core::ValueType::Text: {
      std::string_view t = v.as_text();
      while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
      while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
      // Text must be readable as a number or date input once outer spaces and tabs are removed;
      // otherwise the whole call fails with #VALUE!.
      const auto parsed = core::parse_number_input(t, false);
      if (!parsed) return Err{ErrorKind::Value};
      x = parsed->value;
      break;
    }
    default: return true;
  }
  if (!(x >= 0) || x >= SERIAL_WINDOW_END) return Err{ErrorKind::Num};
  out.push_back(std::int64_t(std::floor(x)));
  return true;
}

// The holidays of the last array read on this thread: a lifted call reads one holidays array once
// per element, so the list is built once per call. The array is kept alive so its address stays its own.
using HolidayList = std::shared_ptr<const std::vector<std::int64_t>>;

// Holds the last larger holidays array and what was read from it. A failed read is kept as well,
// so repeated calls give the same error without another scan.
struct HolidayCache {
  core::SharedArray array;
  ArgResult<HolidayList> list = HolidayList{};
};

ArgResult<std::vector<std::int64_t>> read_holidays(const Value& v);

// Moves a freshly read list behind a shared pointer, so the cache and its users share one copy; an
// error passes through unchanged.
ArgResult<HolidayList> shared_list(ArgResult<std::vector<std::int64_t>> list) {
  if (!list) return Err{list.error()};
  return HolidayList(std::make_shared<const std::vector<std::int64_t>>(std::move(*list)));
}

ArgResult<HolidayList> collect_holidays(Args args, std::size_t i) {
  if (i >= args.size()) return HolidayList(std::make_shared<const std::vector<std::int64_t>>());
  const Value& v = args[i].value;
  // Single values and arrays of up to 16 cells are read anew each time and leave the cached array
  // in place.
  if (!v.is_array() || v.as_array().data.size() <= 16) return shared_list(read_holidays(v));
  thread_local HolidayCache cache;
  // The comparison is by array identity, not content, so an array changed in place would still
  // yield its old list.
  if (cache.array != v.shared_array()) {
    cache.array = v.shared_array();
    cache.list = shared_list(read_holidays(v));
  }
  return cache.list;
}

ArgResult<std::vector<std::int64_t>> read_holidays(const Value& v) {
  std::vector<std::int64_t> out;
  if (v.is_array()) {
    const core::Array& a = v.as_array();
    out.reserve(a.data.size());
    for (std::uint64_t r = 0; r < a.rows; ++r) {
      for (std::uint64_t c = 0; c < a.cols; ++c) {
        QUORVEL_TRY(bool ok, add_holiday(a.at(r, c), out));
        (void)ok;
      }
    }
  } else {
    QUORVEL_TRY(bool ok, add_holiday(v, out));
    (void)ok;
  }
  // The order is needed by the binary search in holidays_on_working_days, and removing duplicates
  // keeps a day listed twice from being subtracted twice.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Holidays from lo to hi (both included) that fall on working days.
std::int64_t holidays_on_working_days(const std::vector<std::int64_t>& holidays, std::int64_t lo, std::int64_t hi,
                                      const WeekendMask& mask, bool date1904) {
  std::int64_t n = 0;
  // Starts at the first holiday not before lo and stops past hi, which needs a sorted list. A
  // range with lo above hi counts nothing.
  for (auto it = std::lower_bound(holidays.begin(), holidays.end(), lo); it != holidays.end() && *it <= hi; ++it) {
    if (!mask[std::size_t(weekday_index(*it, date1904))]) ++n;
  }
  return n;
}

// Counts both end dates. Whole weeks are multiplied out and only the up to six days left over are
// looked at one by one.
FnResult count_working_days(Args args, const WeekendMask& mask, std::size_t holidays_at, CallContext& ctx) {
  const bool date1904 = ctx.date_1904();
  QUORVEL_TRY(std::int64_t a, serial_date_arg(args, 0));
  QUORVEL_TRY(std::int64_t b, serial_date_arg(args, 1));
  QUORVEL_TRY(HolidayList holiday_list, collect_holidays(args, holidays_at));
  const std::vector<std::int64_t>& holidays = *holiday_list;
  const std::int64_t lo = std::min(a, b);
  const std::int64_t hi = std::max(a, b);
  // From Monday 1 to Wednesday 10 January 2024 there are 10 days: one week gives 5, the three days
  // left give 3, together 8.
  const std::int64_t weeks = (hi - lo + 1) / 7;
  std::int64_t count = weeks * working_days_per_week(mask);
  for (std::int64_t d = lo + 7 * weeks; d <= hi; ++d) {
    if (!mask[std::size_t(weekday_index(d, date1904))]) ++count;
  }
  // Holidays on days off were not counted above, so only those on working days are subtracted.
  count -= holidays_on_working_days(holidays, lo, hi, mask, date1904);
  // A start after the end gives the same count with a negative sign.
  return number(double(a <= b ? count : -count));
}

FnResult add_working_days(Args args, const WeekendMask& mask, std::size_t holidays_at, CallContext& ctx) {
  const bool date1904 = ctx.date_1904();
  QUORVEL_TRY(std::int64_t p, serial_date_arg(args, 0));
  QUORVEL_TRY(double days_value, number_arg(args, 1));
  const double days_whole = std::trunc(days_value);
  // The negated test refuses NaN too, and the limit keeps the day arithmetic far from overflow.
  if (!(std::fabs(days_whole) <= 10'000'000)) return Err{ErrorKind::Num};
  QUORVEL_TRY(HolidayList holiday_list, collect_holidays(args, holidays_at));
  const std::vector<std::int64_t>& holidays = *holiday_list;
  const int per_week = working_days_per_week(mask);
  // Must come before the loop, which divides by per_week.
  if (per_week == 0) return Err{ErrorKind::Value};
  const auto days = std::int64_t(days_whole);
  // A move of zero days returns the start as it is, even when it is a day off or a holiday.
  if (days == 0) return number(double(p));
  const std::int64_t step = days > 0 ? 1 : -1;
  std::int64_t remaining = days > 0 ? days : -days;
  // Each pass moves by working days as if there were no holidays, then makes the working holidays
  // it crossed the distance of the next pass. The loop ends once a pass crosses none.
  while (remaining > 0) {
    // Jumps whole weeks but leaves 1 to per_week days to walk, so that a pass ends on a working
    // day. From Saturday 6 January 2024, five days jump no week and walk to Friday 12 January; a
    // full week's jump would end on a Saturday.
    const std::int64_t k = (remaining - 1) / per_week;
    std::int64_t cur = p + 7 * k * step;
    remaining -= k * per_week;
    while (remaining > 0) {
      cur += step;
      if (!mask[std::size_t(weekday_index(cur, date1904))]) --remaining;
    }
    if (!holidays.empty()) {
      // The range starts beyond p, which is the start date or the end of the previous pass, so no
      // holiday is counted in two passes.
      remaining = step > 0 ? holidays_on_working_days(holidays, p + 1, cur, mask, date1904)
                           : holidays_on_working_days(holidays, cur, p - 1, mask, date1904);
    }
    p = cur;
    // Checked after each pass, since extra passes for holidays can also carry the date out of the
    // window.
    if (p < 0 || p > LAST_DAY) return Err{ErrorKind::Num};
  }
  return number(double(p));
}

// The third argument, index 2, holds the holidays; the .INTL forms put the weekend there and the
// holidays at index 3.
FnResult fn_networkdays(Args args, CallContext& ctx) { return count_working_days(args, DEFAULT_WEEKEND, 2, ctx); }

FnResult fn_networkdays_intl(Args args, CallContext& ctx) {
  // The weekend is parsed before the dates, so an error in it is the one reported when both are
  // wrong.
  QUORVEL_TRY(WeekendMask mask, parse_weekend(args, 2));
  return count_working_days(args, mask, 3, ctx);
}

FnResult fn_workday(Args args, CallContext& ctx) { return add_working_days(args, DEFAULT_WEEKEND, 2, ctx); }

FnResult fn_workday_intl(Args args, CallContext& ctx) {
  QUORVEL_TRY(WeekendMask mask, parse_weekend(args, 2));
  return add_working_days(args, mask, 3, ctx);
}

// The holidays argument is passed whole because it is one list for the call, while the arguments
// before it are applied element by element.
constexpr ArgKind KINDS_TWO_LIFTED[] = {ArgKind::Lifted, ArgKind::Lifted, ArgKind::AsIs};
constexpr ArgKind KINDS_THREE_LIFTED[] = {ArgKind::Lifted, ArgKind::Lifted, ArgKind::Lifted, ArgKind::AsIs};

constexpr auto DT = FunctionCategory::DateTime;

}  // namespace

std::vector<FunctionEntry> date_functions() {
  // NOW and TODAY alone carry FN_VOLATILE, because their results depend on the clock and not on
  // arguments. Functions with a holidays argument need the kind lists above in place of
  // KINDS_LIFTED.
  return {
      {"DATE", KINDS_LIFTED, "DATE(year, month, day)", "Builds a date serial number from a year, month and day.",
       3, 3, finish<fn_date>, DT, 0},
      {"TIME", KINDS_LIFTED, "TIME(hour, minute, second)",
       "Builds a time (a fraction of a day) from hours, minutes and seconds.", 3, 3, finish<fn_time>, DT, 0},
      {"YEAR", KINDS_LIFTED, "YEAR(serial_number)", "Returns the year of a date.", 1, 1,
       finish<fn_date_field<Field::Year>>, DT, 0},
      {"MONTH", KINDS_LIFTED, "MONTH(serial_number)", "Returns the month (1-12) of a date.", 1, 1,
       finish<fn_date_field<Field::Month>>, DT, 0},
      {"DAY", KINDS_LIFTED, "DAY(serial_number)", "Returns the day of the month of a date.", 1, 1,
       finish<fn_date_field<Field::Day>>, DT, 0},
      {"HOUR", KINDS_LIFTED, "HOUR(serial_number)", "Returns the hour (0-23) of a time.", 1, 1,
       finish<fn_clock_field<Clock::Hour>>, DT, 0},
      {"MINUTE", KINDS_LIFTED, "MINUTE(serial_number)", "Returns the minute (0-59) of a time.", 1, 1,
       finish<fn_clock_field<Clock::Minute>>, DT, 0},
      {"SECOND", KINDS_LIFTED, "SECOND(serial_number)", "Returns the second (0-59) of a time.", 1, 1,
       finish<fn_clock_field<Clock::Second>>, DT, 0},
      {"NOW", KINDS_LIFTED, "NOW()", "Returns the current date and time.", 0, 0, finish<fn_now>, DT, FN_VOLATILE},
      {"TODAY", KINDS_LIFTED, "TODAY()", "Returns the current date.", 0, 0, finish<fn_today>, DT, FN_VOLATILE},
      {"WEEKDAY", KINDS_LIFTED, "WEEKDAY(serial_number, [return_type])",
       "Returns the day of the week of a date as a number.", 1, 2, finish<fn_weekday>, DT, 0},
      {"WEEKNUM", KINDS_LIFTED, "WEEKNUM(serial_number, [return_type])",
       "Returns the week number of a date within its year.", 1, 2, finish<fn_weeknum>, DT, 0},
      {"ISOWEEKNUM", KINDS_LIFTED, "ISOWEEKNUM(date)", "Returns the ISO 8601 week number of a date.", 1, 1,
       finish<fn_isoweeknum>, DT, 0},
      {"EDATE", KINDS_LIFTED, "EDATE(start_date, months)",
       "Returns the date a number of months before or after a date.", 2, 2, finish<fn_month_move<false>>, DT, 0},
      {"EOMONTH", KINDS_LIFTED, "EOMONTH(start_date, months)",
       "Returns the last day of the month a number of months away.", 2, 2, finish<fn_month_move<true>>, DT, 0},
      {"DATEDIF", KINDS_LIFTED, "DATEDIF(start_date, end_date, unit)",
       "Counts whole years, months or days between two dates. unit: Y, M, D, MD, YM or YD.", 3, 3,
       finish<fn_datedif>, DT, 0},
      {"DATEVALUE", KINDS_LIFTED, "DATEVALUE(date_text)", "Converts a date written as text into a date serial number.",
       1, 1, finish<fn_datevalue>, DT, 0},
      {"TIMEVALUE", KINDS_LIFTED, "TIMEVALUE(time_text)", "Converts a time written as text into a fraction of a day.",
       1, 1, finish<fn_timevalue>, DT, 0},
      {"DAYS", KINDS_LIFTED, "DAYS(end_date, start_date)", "Returns the number of days between two dates.", 2, 2,
       finish<fn_days>, DT, 0},
      {"DAYS360", KINDS_LIFTED, "DAYS360(start_date, end_date, [method])",
       "Counts days between two dates on a 360-day year (US or European method).", 2, 3, finish<fn_days360>, DT, 0},
      {"NETWORKDAYS", KINDS_TWO_LIFTED, "NETWORKDAYS(start_date, end_date, [holidays])",
       "Counts working days (Monday to Friday) between two dates, excluding holidays.", 2, 3,
       finish<fn_networkdays>, DT, 0},
      {"NETWORKDAYS.INTL", KINDS_THREE_LIFTED, "NETWORKDAYS.INTL(start_date, end_date, [weekend], [holidays])",
       "Counts working days between two dates with a custom weekend, excluding holidays.", 2, 4,
       finish<fn_networkdays_intl>, DT, 0},
      {"WORKDAY", KINDS_TWO_LIFTED, "WORKDAY(start_date, days, [holidays])",
       "Returns the date a number of working days before or after a date.", 2, 3, finish<fn_workday>, DT, 0},
      {"WORKDAY.INTL", KINDS_THREE_LIFTED, "WORKDAY.INTL(start_date, days, [weekend], [holidays])",
       "Returns the date a number of working days away with a custom weekend.", 2, 4, finish<fn_workday_intl>, DT,
       0},
      {"YEARFRAC", KINDS_LIFTED, "YEARFRAC(start_date, end_date, [basis])",
       "Returns the fraction of a year between two dates under a day-count basis.", 2, 3, finish<fn_yearfrac>, DT,
       0},
  };
}

}  // namespace quorvel::functions
