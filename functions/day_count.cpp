// Day-count bases, year fractions, month stepping and the coupon schedule.

#include "functions/day_count.hpp"

#include <algorithm>
#include <cmath>

#include "core/dates.hpp"

namespace quorvel::functions {

namespace {

using core::Err;

// Bounds the second search loop in coupon_schedule, which gives up with a Num error once it has
// taken this many steps.
constexpr std::int64_t MAX_BACKWARD_STEPS = 100'000;

ArgResult<double> num_error() { return Err{ErrorKind::Num}; }

// Whether (month, day) of `year` is the last day of February.
bool at_february_end(const DateParts& d) { return d.month == 2 && d.day >= month_length(d.year, 2); }

}  // namespace

bool is_leap_year(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int month_length(std::int64_t year, std::int64_t month) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return is_leap_year(year) ? 29 : 28;
    default:
      return 31;
  }
}

// The time of day is dropped by flooring, and a day of 0 is reported as 1, so callers get a day
// they can do month arithmetic with.
ArgResult<DateParts> date_parts(double serial) {
  auto parts = core::serial_to_datetime(false, std::floor(serial));
  if (!parts) return Err{ErrorKind::Num};
  return DateParts{parts->year, parts->month, parts->day == 0 ? 1 : parts->day};
}

ArgResult<double> build_date(std::int64_t year, std::int64_t month, std::int64_t day) {
  if (year < 1900 || year > 9999) return num_error();
  auto serial = core::date_to_serial(false, year, month, day);
  if (!serial) return num_error();
  return *serial;
}

ArgResult<double> add_months(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t months,
                             bool end_of_month) {
  // Months are counted from zero so that a single division carries across years: January 2024
  // minus one month gives 24287, which splits into year 2023 and remainder 11, December.
  const std::int64_t total = year * 12 + (month - 1) + months;
  std::int64_t y = total / 12;
  std::int64_t m = total % 12;
  // Division truncates toward zero, so a negative total leaves a negative remainder; borrowing a
  // year brings it back into 0 to 11.
  if (m < 0) {
    m += 12;
    y -= 1;
  }
  m += 1;
  if (y < 1900 || y > 9999) return num_error();
  const int length = month_length(y, m);
  // The day is clamped to the target month, so 31 January plus one month lands on the last of
  // February. With end_of_month set, 30 April plus one month becomes 31 May.
  return build_date(y, m, end_of_month ? length : std::min<std::int64_t>(day, length));
}

ArgResult<double> days_30_360(double start, double end) {
  auto a = date_parts(start);
  if (!a) return num_error();
  auto b = date_parts(end);
  if (!b) return num_error();
  const bool start_end = at_february_end(*a);
  const bool end_end = at_february_end(*b);
  int d1 = a->day;
  int d2 = b->day;
  // A start on the last day of February counts as day 30, so 28 February to 31 March 2023 is 30
  // days.
  if (start_end && end_end) {
    d1 = 30;
    d2 = 30;
  } else if (start_end) {
    d1 = 30;
    if (b->day == 31) d2 = 30;
  } else {
    if (a->day == 31) d1 = 30;
    // An end on the 31st is pulled back only when the start is on the 30th or 31st: 15 to 31
    // January gives 16 days, 30 to 31 January gives 0.
    if (b->day == 31) d2 = a->day < 30 ? 31 : 30;
  }
  return double(b->year - a->year) * 360 + double(b->month - a->month) * 30 + double(d2 - d1);
}

ArgResult<double> day_count(double start, double end, std::uint32_t basis) {
  if (basis == 0) return days_30_360(start, end);
  if (basis == 4) {
    auto a = date_parts(start);
    if (!a) return num_error();
    auto b = date_parts(end);
    if (!b) return num_error();
    // Basis 4 caps the 31st but leaves February alone, so 28 February to 31 March 2023 is 32 days
    // here against 30 under basis 0.
    const int d1 = std::min(a->day, 30);
    const int d2 = std::min(b->day, 30);
    return double(b->year - a->year) * 360 + double(b->month - a->month) * 30 + double(d2 - d1);
  }
  return end - start;
}

// The dates are sorted first, so the fraction is never negative, whichever order they come in.
ArgResult<double> year_fraction(double a, double b, std::uint32_t basis) {
  const double lo = std::min(a, b);
  const double hi = std::max(a, b);
  switch (basis) {
    case 0: {
      auto days = days_30_360(lo, hi);
      if (!days) return days;
      return *days / 360;
    }
    case 2:
      return (hi - lo) / 360;
    case 3:
      return (hi - lo) / 365;
    case 4: {
      auto days = day_count(lo, hi, 4);
      if (!days) return days;
      return *days / 360;
    }
    default:
      break;
  }
  auto p = date_parts(lo);
  if (!p) return num_error();
  auto q = date_parts(hi);
  if (!q) return num_error();
  const double days = hi - lo;
  if (p->year == q->year) return days / (is_leap_year(p->year) ? 366 : 365);
  // Spans that cross one year end but last no more than a year use a single year length, 366 if
  // the span takes in a 29 February.
  if (q->year == p->year + 1 && (q->month < p->month || (q->month == p->month && q->day <= p->day))) {
    const bool long_year = (is_leap_year(p->year) && p->month <= 2) ||
                           (is_leap_year(q->year) && (q->month > 2 || (q->month == 2 && q->day == 29)));
    return days / (long_year ? 366 : 365);
  }
  auto first = build_date(p->year, 1, 1);
  if (!first) return num_error();
  double after = LAST_DATE_SERIAL + 1;
  if (q->year < 9999) {
    auto next = build_date(q->year + 1, 1, 1);
    if (!next) return num_error();
    after = *next;
  }
  // Longer spans divide by the mean length of every calendar year touched: 2023 to 2025 gives 1096
  // / 3, about 365.33.
  const double average = (after - *first) / double(q->year - p->year + 1);
  return days / average;
}

ArgResult<CouponSchedule> coupon_schedule(double settlement, double maturity, double frequency) {
  if (settlement >= maturity) return Err{ErrorKind::Num};
  auto m = date_parts(maturity);
  if (!m) return Err{ErrorKind::Num};
  const bool end_of_month = m->day == month_length(m->year, m->month);
  const std::int64_t months = static_cast<std::int64_t>(12 / frequency);
  // Each coupon is stepped from maturity, not from its neighbour, so a day clamped in February
  // does not carry over into earlier coupons.
  const auto coupon = [&](std::int64_t periods_back) {
    return add_months(m->year, m->month, m->day, -periods_back * months, end_of_month);
  };
  const double estimate = std::floor((maturity - settlement) / 365.25 * frequency);
  std::int64_t n = estimate < 2 ? 1 : static_cast<std::int64_t>(estimate);
  // The estimate may be too high, so n drops until coupon n - 1 falls after settlement. It stops
  // at 1 because coupon 0 is maturity itself, already known to be later.
  while (n >= 2) {
    auto date = coupon(n - 1);
    if (!date) return Err{ErrorKind::Num};
    if (settlement < *date) break;
    --n;
  }
  std::int64_t k = 0;
  auto previous = coupon(n);
  if (!previous) return Err{ErrorKind::Num};
  // Steps back to the first coupon on or before settlement. For maturity 15 November 2025,
  // settlement 20 January 2025 and frequency 2, n starts at 1 (15 May 2025) and k ends at 1 (15
  // November 2024), leaving 2 coupons.
  while (*previous > settlement) {
    if (++k > MAX_BACKWARD_STEPS) return Err{ErrorKind::Num};
    previous = coupon(n + k);
    if (!previous) return Err{ErrorKind::Num};
  }
  auto next = coupon(n + k - 1);
  if (!next) return Err{ErrorKind::Num};
  return CouponSchedule{*previous, *next, double(n + k)};
}

ArgResult<double> date_arg(std::span<const EvalArg> args, std::size_t i) {
  auto x = number_arg(args, i);
  if (!x) return x;
  const double date = std::trunc(*x);
  // Written as a negated range so that NaN fails too.
  if (!(date >= 0 && date <= LAST_DATE_SERIAL)) return num_error();
  // Truncating -0.5 yields negative zero, which passes the range check; this turns it into plain
  // zero.
  return date == 0 ? 0.0 : date;
}

ArgResult<double> frequency_arg(std::span<const EvalArg> args, std::size_t i) {
  auto x = number_arg(args, i);
  if (!x) return x;
  const double f = std::trunc(*x);
  if (f != 4 && f != 1 && f != 2) return num_error();
  return f;
}

ArgResult<std::uint32_t> basis_arg(std::span<const EvalArg> args, std::size_t i) {
  auto x = number_arg_or(args, i, 0);
  if (!x) return Err{x.error()};
  const double b = std::trunc(*x);
  // The range is checked before the cast, since converting an out-of-range double to an unsigned
  // integer is undefined. Truncation comes first, so 4.9 is accepted as 4.
  if (!(b >= 0 && b <= 4)) return Err{ErrorKind::Num};
  return static_cast<std::uint32_t>(b);
}

}  // namespace quorvel::functions
