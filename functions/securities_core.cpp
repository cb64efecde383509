// Discounted securities, Treasury bills, interest at maturity, accrued interest, coupon bonds and
// odd periods.

#include "functions/securities_core.hpp"

#include <algorithm>
#include <cmath>

namespace quorvel::functions::securities {

namespace {

using core::Err;

// These limits turn extreme dates into a Num error instead of a very long loop.
constexpr std::int64_t MAX_ACCRUED_PERIODS = 100'000;
constexpr std::int64_t MAX_INDEX_STEPS = 400'000;
// The period estimate is clamped to this range while still a double, because converting an
// out-of-range double to an integer is undefined.
constexpr double INDEX_CLAMP = 200'000;
constexpr std::int64_t MAX_QUASI_PERIODS = 40'000;
constexpr int YIELD_HALVINGS = 200;
constexpr int YIELD_DOUBLINGS = 60;

Amount num_error() { return Err{ErrorKind::Num}; }

// The length in days of a regular coupon period from `a` to `b` under a basis.
double period_length(std::uint32_t basis, double frequency, double a, double b) {
  // Only basis 1 measures the actual period. The others use a nominal length whatever the dates:
  // at frequency 2, basis 3 gives 182.5 days and the remaining bases 180.
  if (basis == 1) return b - a;
  if (basis == 3) return 365 / frequency;
  return 360 / frequency;
}

// Coupon dates stepped by whole periods from an anchor, with the anchor's end-of-month rule.
struct CouponGrid {
  DateParts anchor;
  bool end_of_month = false;
  std::int64_t months = 0;

  static ArgResult<CouponGrid> at(double serial, double frequency) {
    auto parts = date_parts(serial);
    if (!parts) return Err{ErrorKind::Num};
    // The end-of-month flag is set when the anchor is the last day of its month. The step is 12 /
    // frequency cut to whole months, so frequency 4 gives 3.
    return CouponGrid{*parts, parts->day == month_length(parts->year, parts->month),
                      static_cast<std::int64_t>(12 / frequency)};
  }
  ArgResult<double> date(std::int64_t k) const {
    // Each date is computed from the anchor, not from the neighbouring date, so a day shortened in
    // one month does not carry over to later ones. Negative k gives dates before the anchor.
    return add_months(anchor.year, anchor.month, anchor.day, k * months, end_of_month);
  }
};

}  // namespace

double year_days(std::uint32_t basis, double settlement) {
  switch (basis) {
    case 1: {
      auto parts = date_parts(settlement);
      // Only the settlement year decides between 366 and 365, even when the security runs into
      // another year. A serial that cannot be split into date parts counts as 365.
      return parts && is_leap_year(parts->year) ? 366 : 365;
    }
    case 3:
      return 365;
    default:
      return 360;
  }
}

Amount discounted(Discounted kind, double settlement, double maturity, double a, double b, std::uint32_t basis) {
  // The roles of a and b depend on kind: price and redemption for Disc and YieldDisc, discount and
  // redemption for PriceDisc, investment and redemption for IntRate, investment and discount for
  // Received. With t = 0.5, a price of 97.5 against 100 gives Disc 0.05, and PriceDisc turns 0.05
  // and 100 back into 97.5.
  if (settlement >= maturity || a <= 0 || b <= 0) return num_error();
  auto days = day_count(settlement, maturity, basis);
  if (!days) return days;
  const double t = *days / year_days(basis, settlement);
  switch (kind) {
    case Discounted::Disc:
      return (1 - a / b) / t;
    case Discounted::PriceDisc:
      return b - a * b * t;
    case Discounted::YieldDisc:
      return (b / a - 1) / t;
    case Discounted::IntRate:
      return (b - a) / a / t;
    case Discounted::Received: {
      const double q = 1 - b * t;
      // A discount that uses up the whole amount leaves nothing to divide by: b = 2 with t = 0.5
      // makes q zero.
      if (q <= 0) return num_error();
      return a / q;
    }
  }
  return num_error();
}

Amount tbill_days(double settlement, double maturity, double x) {
  if (settlement >= maturity || x <= 0) return num_error();
  auto s = date_parts(settlement);
  if (!s) return num_error();
  const std::int64_t year = std::int64_t(s->year) + 1;
  // The day is cut to the length of the target month, so a settlement on 29 February 2024 allows
  // maturities up to and including 28 February 2025.
  auto year_later = build_date(year, s->month, std::min(s->day, month_length(year, s->month)));
  if (!year_later) return num_error();
  if (maturity > *year_later) return num_error();
  return maturity - settlement;
}

Amount tbill_price(double dsm, double discount) {
  const double price = 100 * (1 - discount * dsm / 360);
  // The negated test also rejects NaN, which a plain price <= 0 would let through.
  if (!(price > 0) || !std::isfinite(price)) return num_error();
  return price;
}

Amount tbill_yield(double dsm, double pr) { return (100 - pr) / pr * 360 / dsm; }

Amount tbill_eq(double dsm, double discount) {
  // Up to 182 days simple interest is enough: 90 days at a discount of 0.05 gives 18.25 / 355.5,
  // about 0.0513.
  if (dsm <= 182) return 365 * discount / (360 - discount * dsm);
  const double price = 100 * (1 - discount * dsm / 360);
  if (price <= 0) return num_error();
  const double t = dsm / 365;
  // Beyond half a year the yield y solves (1 + y/2)(1 + (t - 0.5)y) = 100 / price, with interest
  // compounded once after six months. This is the part under the root of that quadratic. For whole
  // days t - 0.5 is never zero here: 183 days gives about 0.0014.
  const double q = t * t - (2 * t - 1) * (1 - 100 / price);
  if (q < 0) return num_error();
  return (std::sqrt(q) - t) / (t - 0.5);
}

namespace {

// Year fractions from issue to maturity (a), settlement to maturity (b) and issue to settlement
// (c).
struct MaturityFractions {
  double a, b, c;
};

ArgResult<MaturityFractions> maturity_fractions(double settlement, double maturity, double issue, double rate,
                                                double x, std::uint32_t basis) {
  // Dates must run issue, settlement, maturity without ties. x is the caller's yield or price and
  // is only checked for being negative.
  if (settlement >= maturity || issue >= settlement || rate < 0 || x < 0) return Err{ErrorKind::Num};
  auto a = year_fraction(issue, maturity, basis);
  if (!a) return Err{a.error()};
  auto b = year_fraction(settlement, maturity, basis);
  if (!b) return Err{b.error()};
  auto c = year_fraction(issue, settlement, basis);
  if (!c) return Err{c.error()};
  return MaturityFractions{*a, *b, *c};
}

}  // namespace

Amount price_at_maturity(double settlement, double maturity, double issue, double rate, double yld,
                         std::uint32_t basis) {
  auto m = maturity_fractions(settlement, maturity, issue, rate, yld, basis);
  if (!m) return Err{m.error()};
  // Redemption plus the interest of the whole life is discounted at simple interest from maturity
  // to settlement, then the interest accrued since issue is taken off. With a = 2, b = 1, c = 1,
  // rate 0.06 and yield 0.05 this is 112 / 1.05 - 6, about 100.67.
  return (100 + m->a * rate * 100) / (1 + m->b * yld) - m->c * rate * 100;
}

Amount yield_at_maturity(double settlement, double maturity, double issue, double rate, double pr,
                         std::uint32_t basis) {
  auto m = maturity_fractions(settlement, maturity, issue, rate, pr, basis);
  if (!m) return Err{m.error()};
  // The shared check lets a price of zero pass, and b is a divisor below, so both are tested here.
  if (m->b == 0 || pr <= 0) return num_error();
  const double u = pr / 100 + m->c * rate;
  return ((1 + m->a * rate) - u) / u / m->b;
}

Amount accrued_at_maturity(double issue, double settlement, double rate, double par, std::uint32_t basis) {
  if (issue >= settlement || rate <= 0 || par <= 0) return num_error();
  auto y = year_fraction(issue, settlement, basis);
  if (!y) return y;
  return rate * par * *y;
}

Amount accrued_interest(double issue, double first_interest, double settlement, double rate, double par,
                        double frequency, std::uint32_t basis, bool from_issue) {
  if (issue >= settlement || rate <= 0 || par <= 0) return num_error();
  auto grid = CouponGrid::at(first_interest, frequency);
  if (!grid) return num_error();

  // The k with P_k <= x < P_(k+1).
  const auto period_index = [&](double x) -> ArgResult<std::int64_t> {
    // The estimate uses an average year and may miss by some periods; the two loops then correct
    // it downwards and upwards against real grid dates, sharing one step budget. At frequency 2, a
    // date 400 days after first_interest starts from floor(2.19) = 2.
    const double estimate = std::floor((x - first_interest) / 365.25 * frequency);
    std::int64_t k = static_cast<std::int64_t>(std::clamp(estimate, -INDEX_CLAMP, INDEX_CLAMP));
    std::int64_t steps = 0;
    for (;;) {
      auto p = grid->date(k);
      if (!p) return Err{ErrorKind::Num};
      if (*p <= x) break;
      if (++steps > MAX_INDEX_STEPS) return Err{ErrorKind::Num};
      --k;
    }
    for (;;) {
      auto p = grid->date(k + 1);
      if (!p) return Err{ErrorKind::Num};
      if (x < *p) break;
      if (++steps > MAX_INDEX_STEPS) return Err{ErrorKind::Num};
      ++k;
    }
    return k;
  };

  double start = issue;
  // Accrual restarts at the latest coupon date on or before settlement only when first_interest
  // has passed and from_issue is false. A settlement exactly on a later coupon date therefore
  // accrues zero.
  if (!from_issue && first_interest < settlement) {
    auto j = period_index(settlement);
    if (!j) return num_error();
    auto p = grid->date(*j);
    if (!p) return num_error();
    start = *p;
  }
  auto k0 = period_index(start);
  if (!k0) return num_error();
  double sum = 0;
  std::int64_t k = *k0;
  for (std::int64_t periods = 0;; ++periods, ++k) {
    if (periods >= MAX_ACCRUED_PERIODS) return num_error();
    auto a = grid->date(k);
    if (!a) return num_error();
    auto b = grid->date(k + 1);
    if (!b) return num_error();
    if (*a >= settlement) break;
    // Each period is clipped to the accrual span and adds its days as a share of its own length,
    // so long or short stretches need no special case. A sum of 1.5 at rate 0.08, par 1000 and
    // frequency 2 gives 40 * 1.5 = 60.
    const double lo = std::max(start, *a);
    const double hi = std::min(settlement, *b);
    if (hi > lo) {
      auto days = day_count(lo, hi, basis);
      if (!days) return days;
      sum += *days / period_length(basis, frequency, *a, *b);
    }
  }
  return rate * par / frequency * sum;
}

ArgResult<BondSchedule> bond_schedule(double settlement, double maturity, double frequency, std::uint32_t basis) {
  auto c = coupon_schedule(settlement, maturity, frequency);
  if (!c) return Err{c.error()};
  BondSchedule s;
  s.n = c->count;
  s.f = frequency;
  s.e = period_length(basis, frequency, c->previous, c->next);
  auto a = day_count(c->previous, settlement, basis);
  if (!a) return Err{a.error()};
  s.a = *a;
  // Bases 0 and 4 take the rest of the nominal period, so that a + dsc equals e: at frequency 2, a
  // = 60 leaves 120. The other bases count actual days, and there the two parts need not add up to
  // e.
  s.dsc = (basis == 0 || basis == 4) ? 360 / frequency - s.a : c->next - settlement;
  if (s.e <= 0) return Err{ErrorKind::Num};
  return s;
}

double bond_price(double rate, double yld, double redemption, const BondSchedule& s) {
  const double coupon = 100 * rate / s.f;
  const double fraction = s.dsc / s.e;
  // With one coupon left, discounting is simple rather than compound; bond_yield inverts this same
  // form directly.
  if (s.n == 1) return (redemption + coupon) / (1 + yld * fraction / s.f) - coupon * s.a / s.e;
  // Coupon m is discounted by v^(m - 1 + DSC/E), v = 1 + yld/f: the coupons sum as a geometric
  // series, v^(-DSC/E) (1 - v^-N) / (1 - 1/v), written with log1p and expm1 so that yields near 0
  // lose nothing to cancellation.
  const double g = yld / s.f;
  const double log_v = std::log1p(g);
  const double first = std::exp(-fraction * log_v);
  // At a yield of exactly zero the quotient would be 0/0, so its limit is used: n coupons of
  // weight 1. With n = 2, fraction 1 and g = 0.05 the sum is 1/1.05 + 1/1.1025, about 1.859.
  const double coupons = g == 0 ? s.n : first * -std::expm1(-s.n * log_v) * (1 + g) / g;
  return redemption * std::exp(-(s.n - 1 + fraction) * log_v) + coupon * coupons - coupon * s.a / s.e;
}

Amount bisect_yield(const std::function<double(double)>& price, double pr, double frequency) {
  double hi = 1;
  // The price must fall as the yield rises. hi doubles until its price no longer exceeds pr, or
  // until the limit ends the search.
  for (int doublings = 0; doublings < YIELD_DOUBLINGS && price(hi) > pr; ++doublings) hi *= 2;
  // Just above -frequency, the growth factor 1 + y/f is still positive at 0.000001; at -frequency
  // it would be zero.
  double lo = -0.999999 * frequency;
  // The bracket must hold price(lo) >= pr >= price(hi), which each halving below preserves. The
  // negated comparisons also turn NaN prices into an error.
  if (!(price(lo) - pr >= 0) || !(price(hi) - pr <= 0)) return num_error();
  for (int k = 0; k < YIELD_HALVINGS; ++k) {
    const double mid = (lo + hi) * 0.5;
    if (price(mid) > pr) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const double y = (lo + hi) * 0.5;
  if (!std::isfinite(y)) return num_error();
  return y;
}

Amount bond_yield(double rate, double pr, double redemption, const BondSchedule& s) {
  if (s.n == 1) {
    const double c = rate / s.f;
    // u is the price per unit of face value with accrued interest added back, which undoes the
    // subtraction at the end of the one-coupon price.
    const double u = pr / 100 + s.a / s.e * c;
    return s.f * ((redemption / 100 + c) - u) / u * s.e / s.dsc;
  }
  return bisect_yield([&](double y) { return bond_price(rate, y, redemption, s); }, pr, s.f);
}

Amount macaulay_duration(double coupon_rate, double yld, const BondSchedule& s) {
  const double v = 1 + yld / s.f;
  const double coupon = coupon_rate * 100 / s.f;
  double weighted = 0;
  double total = 0;
  for (double k = 1; k <= s.n; k += 1) {
    // Time is counted in coupon periods, the first flow being dsc / e away, and the final division
    // by f turns it into years. With no coupon, n = 2, dsc = e and f = 2, the only flow lies 2
    // periods away and the duration is 1 year.
    const double t = k - 1 + s.dsc / s.e;
    const double flow = k == s.n ? coupon + 100 : coupon;
    const double present = flow / std::pow(v, t);
    weighted += t * present;
    total += present;
  }
  if (total == 0) return num_error();
  return weighted / total / s.f;
}

ArgResult<OddLastPeriods> odd_last_periods(double settlement, double maturity, double last_interest,
                                           double frequency, std::uint32_t basis) {
  if (maturity <= settlement || settlement <= last_interest) return Err{ErrorKind::Num};
  auto grid = CouponGrid::at(last_interest, frequency);
  if (!grid) return Err{ErrorKind::Num};
  OddLastPeriods sums;
  double prev = last_interest;
  // Walks regular periods forward from last_interest until one reaches maturity, adding up shares
  // of a period: dc for the whole span, a up to settlement, dsc from settlement on. With 180-day
  // periods, settlement after 90 days and maturity after 270, they become 1.5, 0.5 and 1.
  for (std::int64_t i = 1; i <= MAX_QUASI_PERIODS; ++i) {
    auto end = grid->date(i);
    if (!end) return Err{ErrorKind::Num};
    const double nl = period_length(basis, frequency, prev, *end);
    if (nl <= 0) return Err{ErrorKind::Num};
    const double hi = std::min(maturity, *end);
    const auto days = [&](double from, double to) -> ArgResult<double> {
      // A period wholly before or after settlement gives an empty range on one side, which must
      // add zero rather than reach day_count with reversed dates.
      if (!(to > from)) return 0.0;
      return day_count(from, to, basis);
    };
    auto dc = days(prev, hi);
    auto a = days(prev, std::min(hi, settlement));
    auto dsc = days(std::max(prev, settlement), hi);
    if (!dc || !a || !dsc) return Err{ErrorKind::Num};
    sums.dc += *dc / nl;
    sums.a += *a / nl;
    sums.dsc += *dsc / nl;
    if (*end >= maturity) return sums;
    prev = *end;
  }
  return Err{ErrorKind::Num};
}

double odd_last_price(const OddLastPeriods& p, double rate, double yld, double redemption, double frequency) {
  const double coupon = 100 * rate / frequency;
  // The odd stretch is discounted once at simple interest, however many regular periods it spans.
  // With dc = 1.5, a = 0.5, dsc = 1, rate 0.06, yield 0.04, redemption 100 and frequency 2 this is
  // 104.5 / 1.02 - 1.5, about 100.95.
  return (redemption + coupon * p.dc) / (1 + yld * p.dsc / frequency) - coupon * p.a;
}

Amount odd_last_yield(const OddLastPeriods& p, double rate, double pr, double redemption, double frequency) {
  if (pr <= 0 || p.dsc <= 0) return num_error();
  const double coupon = 100 * rate / frequency;
  // Adding the accrued coupon back gives the amount actually paid, so the price formula can be
  // solved for the yield without iteration.
  const double b = pr + coupon * p.a;
  if (b <= 0) return num_error();
  return frequency * (redemption + coupon * p.dc - b) / b / p.dsc;
}

ArgResult<OddFirstPeriods> odd_first_periods(double settlement, double maturity, double issue, double first_coupon,
                                             double frequency, std::uint32_t basis) {
  if (settlement <= issue || maturity <= first_coupon || first_coupon <= settlement) return Err{ErrorKind::Num};
  auto grid = CouponGrid::at(first_coupon, frequency);
  if (!grid) return Err{ErrorKind::Num};
  OddFirstPeriods p;
  p.f = frequency;
  auto end = grid->date(0);
  if (!end) return Err{ErrorKind::Num};
  // Walks backwards from first_coupon: step i covers the period ending i periods before it, and
  // the walk stops at the period that contains issue.
  for (std::int64_t i = 0;; ++i) {
    if (i >= MAX_QUASI_PERIODS) return Err{ErrorKind::Num};
    auto start = grid->date(-(i + 1));
    if (!start) return Err{ErrorKind::Num};
    const double nl = period_length(basis, frequency, *start, *end);
    if (nl <= 0) return Err{ErrorKind::Num};
    const double lo = std::max(issue, *start);
    if (*end > lo) {
      auto dc = day_count(lo, *end, basis);
      if (!dc) return Err{ErrorKind::Num};
      p.dc += *dc / nl;
    }
    const double accrued_to = std::min(*end, settlement);
    if (accrued_to > lo) {
      auto a = day_count(lo, accrued_to, basis);
      if (!a) return Err{ErrorKind::Num};
      p.a += *a / nl;
    }
    // Settlement lies after issue and before first_coupon, so exactly one period matches. If it is
    // i = 1 with 45 of 180 days left, nq = 1 and dscq = 0.25, and the first coupon is 1.25 periods
    // away.
    if (*start <= settlement && settlement < *end) {
      auto dsc = day_count(settlement, *end, basis);
      if (!dsc) return Err{ErrorKind::Num};
      p.dscq = *dsc / nl;
      p.nq = double(i);
    }
    if (issue >= *start) break;
    end = start;
  }
  // Only the regular coupons after first_coupon are counted here; the odd first one is represented
  // by dc.
  auto after = coupon_schedule(first_coupon, maturity, frequency);
  if (!after) return Err{after.error()};
  p.n = after->count;
  return p;
}

double odd_first_price(const OddFirstPeriods& p, double rate, double yld, double redemption) {
  const double coupon = 100 * rate / p.f;
  const double v = 1 + yld / p.f;
  const double e = p.nq + p.dscq;
  const double at_first = std::pow(v, e);
  // Coupon k after first_coupon is discounted by v^(e + k), each one period more than the last.
  double discount = 1 / (at_first * v);
  double coupons = 0;
  for (double k = 1; k <= p.n; k += 1) {
    coupons += discount;
    discount /= v;
  }
  // The terms are the redemption n + e periods away, the odd first coupon scaled by dc and paid e
  // periods away, the regular coupons, and the interest accrued to settlement taken off.
  return redemption / std::pow(v, p.n + e) + coupon * p.dc / at_first + coupon * coupons - coupon * p.a;
}

}  // namespace quorvel::functions::securities
