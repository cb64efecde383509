// Annuities, the shared rate solver, cash flows, depreciation schedules and rate conversions.

#include "functions/financial_core.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/text.hpp"
#include "functions/day_count.hpp"

namespace quorvel::functions::finance {

namespace {

using core::Err;

// Solves one balance equation, pv q + payment (1 + r t) (q - 1) / r + fv = 0 with q = (1 + r)^n,
// for whichever term is wanted. The rate has no closed form, so solve_rate searches for it over a
// function handed to it, and the internal rates of return go the same way. Depreciation either
// uses a closed form or walks a book value down one period at a time. No state is kept between
// calls, and rejected arguments come back as error values.
constexpr double MAX_CUMULATIVE_SPAN = 10'000'000;
// Keeps the period counter in cumulative_parts below 2^53, where adding 1 to a double is still
// exact and the loop is sure to end.
constexpr double MAX_CUMULATIVE_PERIODS = 1e15;
// Bounds the loops of db and vdb, whose running time grows with the period asked for.
constexpr double MAX_DEPRECIATION_PERIODS = 10'000'000;
constexpr double MAX_AMORDEGRC_PERIODS = 1'000'000;
constexpr int NEWTON_STEPS = 200;
constexpr int HALVINGS = 200;

Amount num_error() { return Err{ErrorKind::Num}; }
Amount div0_error() { return Err{ErrorKind::Div0}; }

}  // namespace

// ---- annuities ----

namespace {

// (1 + r)^n and (1 + r)^n - 1 for the same rate and count. Near a rate of 0 the second is taken from
// expm1(n ln(1 + r)) rather than by subtracting 1 from the power, which would keep only the digits of
// n r that lie above the power's rounding (half of them at a rate of 1E-8). A rate of -1 or below has
// no logarithm; there the power is taken as it stands (whole counts of a negative base are finite).
struct Growth {
  double q = 1;      // (1 + r)^n
  double less1 = 0;  // (1 + r)^n - 1
};

Growth growth(double r, double n) {
  if (!(r > -1)) {
    const double q = std::pow(1 + r, n);
    return {q, q - 1};
  }
  const double y = n * std::log1p(r);
  return {std::exp(y), std::expm1(y)};
}

}  // namespace

Amount pmt(double r, double n, double pv, double fv, double t) {
  if (n == 0) return num_error();
  // At a zero rate g.less1 is 0 and the general formula would divide 0 by 0.
  if (r == 0) return -(pv + fv) / n;
  const Growth g = growth(r, n);
  // With r = 0.1, n = 2, pv = 1000 and fv = 0, payment at the period's end is -1210 * 0.1 / 0.21 =
  // -576.19; payment at its start divides that by 1.1, giving -523.81.
  return -(pv * g.q + fv) * r / (g.less1 * (1 + r * t));
}

double pv(double r, double n, double payment, double fv, double t) {
  if (r == 0) return -(n * payment + fv);
  const Growth g = growth(r, n);
  return -(fv + g.less1 * payment * (1 + r * t) / r) / g.q;
}

double fv(double r, double n, double payment, double pv, double t) {
  if (r == 0) return -(n * payment + pv);
  const Growth g = growth(r, n);
  return -(g.less1 * payment * (1 + r * t) / r + pv * g.q);
}

Amount nper(double r, double payment, double pv, double fv, double t) {
  if (r == 0) {
    if (payment == 0) return num_error();
    return -(pv + fv) / payment;
  }
  const double u = 1 + r * t;
  const double d = pv * r + payment * u;
  if (d == 0) return num_error();
  if (r <= -1) return num_error();
  // x is the q that satisfies the balance equation, so it must be positive to have a logarithm.
  // With r = 0.1, payment = 0, pv = -100 and fv = 121, d is -10 and x is 1.21, which gives ln 1.21
  // / ln 1.1 = 2 periods.
  const double x = (payment * u - fv * r) / d;
  if (x <= 0) return num_error();
  // x - 1 is -r (pv + fv) / d exactly; both logarithms are taken of 1 plus a small part so that
  // neither loses the digits of a small rate.
  return std::log1p(-r * (pv + fv) / d) / std::log1p(r);
}

// Finds the balance left after per - 1 periods and charges one period of interest on it. Here
// payment has the opposite sign to the result of pmt, which is why it is subtracted from the
// balance. The period is not checked; ipmt and ppmt do that first.
double interest_part(double r, double per, double n, double pv, double fv, double t) {
  // A payment at the start of period 1 falls before any interest has built up.
  if (t == 1 && per == 1) return 0;
  if (r == 0) return 0;
  const Growth q = growth(r, n);
  const Growth h = growth(r, per - 1);
  const double payment = (fv + pv * q.q) * r / (q.less1 * (1 + r * t));
  const double balance = pv * h.q - h.less1 * payment * (1 + r * t) / r;
  double interest = -balance * r;
  // With payments in advance the interest is due one period earlier, so it is discounted by one
  // period.
  if (t == 1) interest /= 1 + r;
  return interest;
}

namespace {

// The result carries only success or failure: callers test whether it holds an error, and the bool
// inside is never false.
ArgResult<bool> check_period(double per, double n) {
  if (n == 0 || per < 1 || per > n) return Err{ErrorKind::Num};
  return true;
}

}  // namespace

Amount ipmt(double r, double per, double n, double pv, double fv, double t) {
  if (!check_period(per, n)) return num_error();
  return interest_part(r, per, n, pv, fv, t);
}

Amount ppmt(double r, double per, double n, double pv, double fv, double t) {
  if (!check_period(per, n)) return num_error();
  auto payment = pmt(r, n, pv, fv, t);
  if (!payment) return payment;
  // Principal is what the level payment leaves after interest, so ipmt and ppmt add up to pmt for
  // the same arguments.
  return *payment - interest_part(r, per, n, pv, fv, t);
}

Amount ispmt(double r, double per, double n, double pv) {
  if (n == 0) return div0_error();
  // Interest on a balance that falls in a straight line, per being the number of periods already
  // repaid. With r = 0.1, n = 4, pv = 1000 and per = 1 the result is -0.75 * 100 = -75.
  return (per / n - 1) * (r * pv);
}

Amount cumulative_parts(double r, double nper, double pv, double start, double end, double type,
                        bool principal) {
  start = std::trunc(start);
  end = std::trunc(end);
  const double n = std::trunc(nper);
  if (end > n || r <= 0 || n <= 0 || pv <= 0 || start < 1 || start > end || (type != 0 && type != 1) ||
      n > MAX_CUMULATIVE_PERIODS || end - start > MAX_CUMULATIVE_SPAN) {
    return num_error();
  }
  const double t = type;
  const Growth q = growth(r, n);
  const double payment = -(pv * q.q) * r / (q.less1 * (1 + r * t));
  double interest_sum = 0;
  double principal_sum = 0;
  const double log_growth = std::log1p(r);  // the rate is above 0 here
  // Each balance is computed afresh from k instead of from the previous one, so rounding errors do
  // not build up over a long span and the loop can begin at any start.
  for (double k = start; k <= end; k += 1) {
    const double y = (k - 1) * log_growth;
    const double balance = pv * std::exp(y) + payment * (1 + r * t) * std::expm1(y) / r;
    double interest = 0;
    if (t == 0) {
      interest = -balance * r;
    } else if (k != 1) {
      // For payments in advance k = 1 is left at zero interest, and its whole payment counts as
      // principal.
      interest = -balance * r / (1 + r);
    }
    interest_sum += interest;
    principal_sum += payment - interest;
  }
  const double sum = principal ? principal_sum : interest_sum;
  if (!std::isfinite(sum)) return num_error();
  return sum;
}

Amount rate(double nper, double payment, double pv, double fv, double t, double guess) {
  if (nper <= 0) return num_error();
  const auto f = [=](double x) {
    // The general form divides by x; this is its limit as x goes to 0, and it keeps f continuous
    // for the slope estimate.
    if (std::fabs(x) < 1e-12) return pv + payment * nper + fv;
    const Growth q = growth(x, nper);
    return pv * q.q + payment * (1 + x * t) * q.less1 / x + fv;
  };
  auto r = solve_rate(f, guess);
  if (!r || !std::isfinite(*r)) return num_error();
  return r;
}

Amount solve_rate(const std::function<double(double)>& f, double guess) {
  static constexpr std::array<double, 9> OTHER_STARTS = {0.1, 0.01, 0.5, -0.5, 1.0, 0.001, 5.0, -0.9, 10.0};
  static constexpr std::array<double, 16> GRID = {-0.999999, -0.99, -0.9, -0.5, -0.2, 0,   0.05, 0.1,
                                                  0.2,       0.5,   1,    2,    5,    10, 100,  1000};
  const double at_guess = f(guess);
  // The tolerance follows the size of f at the guess, so large amounts are not held to an absolute
  // error they cannot reach. With f(guess) = 1000 it is 1e-7 * 1001, about 1e-4. The cap stops a
  // huge value from accepting almost anything.
  const double scale = std::isfinite(at_guess) ? std::min(std::fabs(at_guess), 1e12) : 1e12;
  const double tolerance = 1e-7 * (1 + scale);

  const auto newton = [&](double x) -> std::optional<double> {
    for (int step = 0; step < NEWTON_STEPS; ++step) {
      const double y = f(x);
      if (!std::isfinite(y)) return std::nullopt;
      // The central difference needs a step in proportion to x, with a floor so that it does not
      // vanish at a rate of 0.
      const double h = std::max(std::fabs(x), 0.001) * 1e-6;
      const double slope = (f(x + h) - f(x - h)) / (2 * h);
      if (slope == 0 || !std::isfinite(slope)) return std::nullopt;
      double next = x - y / slope;
      // A step to -1 or below is replaced by the midpoint between x and -1: from x = -0.5 the next
      // rate is -0.75. If x itself is too low, the search restarts just above -1.
      if (next <= -1) {
        next = (x - 1) / 2;
        if (next <= -1) next = -0.999999999;
      }
      if (std::fabs(next - x) < std::max(std::fabs(next), 1.0) * 1e-12) {
        if (next <= -1) return std::nullopt;
        const double at_next = f(next);
        // A small step alone does not prove a root, since a very steep slope also gives one, so f
        // must be near zero as well.
        if (!std::isfinite(at_next) || !(std::fabs(at_next) < tolerance)) return std::nullopt;
        return next;
      }
      x = next;
    }
    return std::nullopt;
  };

  if (auto root = newton(guess)) return *root;
  for (double start : OTHER_STARTS) {
    if (auto root = newton(start)) return *root;
  }

  for (std::size_t i = 0; i + 1 < GRID.size(); ++i) {
    double lo = GRID[i];
    double hi = GRID[i + 1];
    const double f_lo = f(lo);
    const double f_hi = f(hi);
    // Only an interval with finite ends and no common sign is halved; the negated test also skips
    // a NaN product.
    if (!std::isfinite(f_lo) || !std::isfinite(f_hi) || !(f_lo * f_hi <= 0)) continue;
    const bool lo_negative = f_lo < 0;
    for (int k = 0; k < HALVINGS; ++k) {
      const double mid = (lo + hi) / 2;
      if ((f(mid) < 0) != lo_negative) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
    return (lo + hi) / 2;
  }
  return num_error();
}

// ---- cash flows ----

double npv(double r, std::span<const double> values) {
  double sum = 0;
  double divisor = 1;
  for (double c : values) {
    // The divisor grows before its first use, so the first flow is discounted by a full period;
    // irr does the reverse and leaves its first flow undiscounted.
    divisor *= 1 + r;
    sum += c / divisor;
  }
  return sum;
}

double xnpv(double r, std::span<const double> values, std::span<const double> dates) {
  // (1 + r)^t as exp(t ln(1 + r)): one logarithm per evaluation, one exponential per flow.
  const double log_growth = std::log1p(r);
  double sum = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double years = (dates[i] - dates[0]) / 365;
    // The first date's flows are added as they stand: at a rate of -1 the logarithm is minus
    // infinity, and 0 times that would be NaN. The dates span must be at least as long as values.
    sum += years == 0 ? values[i] : values[i] * std::exp(-years * log_growth);
  }
  return sum;
}

namespace {

// Zeros count for neither sign, and an empty span fails. With one sign only, the discounted sum
// has no zero at a rate above -1.
bool has_both_signs(std::span<const double> values) {
  bool positive = false;
  bool negative = false;
  for (double c : values) {
    positive = positive || c > 0;
    negative = negative || c < 0;
  }
  return positive && negative;
}

}  // namespace

Amount irr(std::span<const double> values, double guess) {
  if (!has_both_signs(values)) return num_error();
  const auto p = [values](double x) {
    double sum = 0;
    double divisor = 1;
    for (double c : values) {
      sum += c / divisor;
      divisor *= 1 + x;
    }
    return sum;
  };
  auto r = solve_rate(p, guess);
  if (!r || !std::isfinite(*r)) return num_error();
  return r;
}

Amount xirr(std::span<const double> values, std::span<const double> dates, double guess) {
  if (!has_both_signs(values)) return num_error();
  const auto x = [values, dates](double r) { return xnpv(r, values, dates); };
  auto r = solve_rate(x, guess);
  if (!r || !std::isfinite(*r)) return num_error();
  return r;
}

Amount mirr(std::span<const double> values, double finance_rate, double reinvest_rate) {
  const std::size_t n = values.size();
  if (n < 2) return div0_error();
  double positive = 0;
  double negative = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double c = values[i];
    if (c > 0) {
      positive += c / std::pow(1 + reinvest_rate, double(i));
    } else if (c < 0) {
      negative += c / std::pow(1 + finance_rate, double(i));
    }
  }
  if (negative == 0) return div0_error();
  const double periods = double(n - 1);
  // Inflows are carried to the last period at the reinvestment rate and compared with outflows
  // discounted to the first. With flows -100, 0, 121 and both rates 0 this is 1.21^(1/2) - 1 =
  // 0.1. Without inflows the result is -1.
  return std::pow(std::pow(1 + reinvest_rate, periods) * (-positive) / negative, 1 / periods) - 1;
}

// ---- depreciation ----

Amount sln(double cost, double salvage, double life) {
  if (life == 0) return div0_error();
  return (cost - salvage) / life;
}

Amount syd(double cost, double salvage, double life, double per) {
  if (salvage < 0 || life < per || life <= 0 || per <= 0) return num_error();
  return (life - per + 1) * (cost - salvage) * 2 / ((1 + life) * life);
}

Amount db(double cost, double salvage, double life, double period, double month) {
  period = std::trunc(period);
  month = std::trunc(month);
  if (cost < 0 || salvage < 0 || life <= 0 || period <= 0 || month < 1 || month > 12 ||
      period > MAX_DEPRECIATION_PERIODS) {
    return num_error();
  }
  const double whole_life = std::trunc(life);
  // A first year of fewer than 12 months pushes the remaining months into one extra period.
  const double last = month == 12 ? whole_life : whole_life + 1;
  if (period > std::max(last, 1.0)) return num_error();
  if (cost == 0) return 0.0;
  // The rate uses the untruncated life. For cost 1000, salvage 125, life 3 and month 6 it is 0.5,
  // and the periods give 250, 375, 187.5 and 46.875, the last scaled by 6/12.
  const double r = round_to_digits(1 - std::pow(salvage / cost, 1 / life), 3);
  double total = 0;
  double dep = 0;
  for (double p = 1; p <= period; p += 1) {
    if (p == 1) {
      dep = cost * r * month / 12;
    } else {
      dep = (cost - total) * r;
      if (p == whole_life + 1) dep *= (12 - month) / 12;
    }
    total += dep;
  }
  return dep;
}

Amount ddb(double cost, double salvage, double life, double period, double factor) {
  if (period > life || cost < 0 || salvage < 0 || life <= 0 || period <= 0 || factor <= 0) return num_error();
  double r = factor / life;
  double start_value = 0;
  if (r >= 1) {
    // A rate of 1 or more writes everything off in period 1.
    start_value = period == 1 ? cost : 0;
    r = 1;
  } else {
    start_value = cost * std::pow(1 - r, period - 1);
  }
  const double end_value = cost * std::pow(1 - r, period);
  // Stops the book value at salvage. For cost 1000, salvage 100, life 5 and factor 2, period 5
  // opens at 129.6 and would close at 77.76, so only 29.6 is taken.
  return std::max(start_value - std::max(salvage, end_value), 0.0);
}

namespace {

// One step of the variable declining-balance schedule.
struct VdbStepper {
  double salvage;
  double life;
  double factor;
  bool no_switch;
  double book;
  bool switched = false;
  double straight = 0;

  // Must be called with i = 0, 1, 2 and so on, because each call lowers book. Once the straight
  // line exceeds the declining amount it stays in force at a fixed sum. For cost 1000, salvage 0,
  // life 5 and factor 2 the results are 400, 240, 144, 108, 108.
  double next(double i) {
    const double room = std::max(book - salvage, 0.0);
    double dep = 0;
    if (switched) {
      dep = std::min(straight, room);
    } else {
      const double line = life - i > 0 ? (book - salvage) / std::max(life - i, 1.0) : 0;
      const double declining = factor * book / life;
      dep = std::min(declining, room);
      if (!no_switch && line > dep) {
        switched = true;
        straight = line;
        dep = std::min(room, straight);
      }
    }
    book -= dep;
    return dep;
  }
};

}  // namespace

std::vector<double> vdb_schedule(double cost, double salvage, double life, double factor, bool no_switch,
                                 std::uint64_t n) {
  VdbStepper step{salvage, life, factor, no_switch, cost};
  std::vector<double> out;
  out.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) out.push_back(step.next(double(i)));
  return out;
}

Amount vdb(double cost, double salvage, double life, double start, double end, double factor, bool no_switch) {
  if (end > life || cost < 0 || salvage < 0 || life <= 0 || start < 0 || start > end || factor <= 0) {
    return num_error();
  }
  const double n = std::ceil(end);
  if (n > MAX_DEPRECIATION_PERIODS) return num_error();
  VdbStepper step{salvage, life, factor, no_switch, cost};
  double sum = 0;
  // Starts at period 0 even when start is later, since each period's amount depends on the book
  // value left by those before it.
  for (double i = 0; i < n; i += 1) {
    const double dep = step.next(i);
    // The part of period i that lies within start to end. From 0.5 to 2, period 0 counts half and
    // period 1 in full.
    const double share = std::max(std::min(end, i + 1) - std::max(start, i), 0.0);
    sum += share * dep;
  }
  return sum;
}

namespace {

bool amor_args_bad(double cost, double purchased, double first_period, double salvage, double period, double rate) {
  return purchased > first_period || salvage > cost || cost < 0 || salvage < 0 || period < 0 || rate <= 0;
}

}  // namespace

Amount amorlinc(double cost, double purchased, double first_period, double salvage, double period, double rate,
                std::uint32_t basis) {
  period = std::trunc(period);
  if (amor_args_bad(cost, purchased, first_period, salvage, period, rate)) return num_error();
  auto y = year_fraction(purchased, first_period, basis);
  if (!y) return y;
  const double annual = rate * cost;
  const double prorated = *y * annual;
  // std::min would hand back a NaN first argument, hence the separate test.
  const double first = std::isnan(prorated) ? cost - salvage : std::min(prorated, cost - salvage);
  if (period == 0) return first;
  // A full annual amount until less than that remains, then the remainder, then 0. With cost 1000,
  // salvage 100, rate 0.3 and half a first year: 150, 300, 300, 150, 0.
  return std::min(annual, std::max(cost - salvage - first - (period - 1) * annual, 0.0));
}

double amordegrc_coefficient(double rate) {
  // The bands are chosen by life: a rate of 0.25 gives 4 years and 1.5, 0.2 gives 5 years and 2,
  // and 0.15 gives 6.67 years and 2.5.
  const double life = 1 / rate;
  if (life < 3) return 1;
  if (life < 5) return 1.5;
  if (life <= 6) return 2;
  return 2.5;
}

Amount amordegrc(double cost, double purchased, double first_period, double salvage, double period, double rate,
                 std::uint32_t basis) {
  period = std::trunc(period);
  if (period > MAX_AMORDEGRC_PERIODS) return num_error();
  if (amor_args_bad(cost, purchased, first_period, salvage, period, rate)) return num_error();
  const double k = rate * amordegrc_coefficient(rate);
  auto y = year_fraction(purchased, first_period, basis);
  if (!y) return y;
  const double first = std::round(*y * k * cost);
  if (period == 0) return first;
  double book = cost - first;
  double remainder = book - salvage;
  double dep = 0;
  for (double t = 1; t <= period; t += 1) {
    dep = std::round(k * book);
    remainder -= dep;
    // When a charge would go below salvage, the period it falls in and the next each take half the
    // remaining book value, and later ones take 0. With cost 1000, salvage 100, rate 0.25 and half
    // a first year, this happens at t = 5 with 124 left, so periods 5 and 6 give 62.
    if (remainder < 0) return period - t <= 1 ? std::round(book / 2) : 0.0;
    book -= dep;
  }
  return dep;
}

// ---- rate conversion and price notation ----

Amount effect(double r, double npery) {
  const double n = std::trunc(npery);
  if (r <= 0 || n < 1) return num_error();
  return std::pow(1 + r / n, n) - 1;
}

Amount nominal(double r, double npery) {
  const double n = std::trunc(npery);
  if (r <= 0 || n < 1) return num_error();
  // The inverse of effect for the same count: 0.1 compounded twice a year is 1.05^2 - 1 = 0.1025,
  // and this turns 0.1025 back into 0.1.
  return (std::pow(1 + r, 1 / n) - 1) * n;
}

Amount pduration(double r, double pv, double fv) {
  if (r <= 0 || pv <= 0 || fv <= 0) return num_error();
  return (std::log(fv) - std::log(pv)) / std::log(1 + r);
}

Amount rri(double nper, double pv, double fv) {
  if (nper <= 0) return num_error();
  if (pv == 0) return num_error();
  return std::pow(fv / pv, 1 / nper) - 1;
}

namespace {

// The truncated fraction and the power of ten at or above it.
ArgResult<std::array<double, 2>> fraction_scale(double fraction) {
  const double f = std::trunc(fraction);
  if (f < 0) return Err{ErrorKind::Num};
  if (f < 1) return Err{ErrorKind::Div0};
  return std::array<double, 2>{f, std::pow(10.0, std::ceil(std::log10(f)))};
}

}  // namespace

Amount dollarde(double x, double fraction) {
  auto scale = fraction_scale(fraction);
  if (!scale) return Err{scale.error()};
  const auto [f, p] = *scale;
  const double i = std::trunc(x);
  // With x = 2.3 and a fraction of 8, p is 10 and the result is 2 + 0.3 * 10 / 8 = 2.375; dollarfr
  // turns 2.375 back into 2.3. Truncation toward zero gives a negative price's fraction the same
  // sign as its whole part.
  return (x - i) * p / f + i;
}

Amount dollarfr(double x, double fraction) {
  auto scale = fraction_scale(fraction);
  if (!scale) return Err{scale.error()};
  const auto [f, p] = *scale;
  const double i = std::trunc(x);
  return (x - i) * f / p + i;
}

// The table is static, so pointers and references to its entries stay valid, and euro_convert can
// compare currencies by address.
std::span<const EuroRate> euro_rates() {
  static constexpr EuroRate RATES[] = {
      {"BEF", 40.3399, 0}, {"LUF", 40.3399, 0}, {"DEM", 1.95583, 2}, {"ESP", 166.386, 0}, {"FRF", 6.55957, 2},
      {"IEP", 0.787564, 2}, {"ITL", 1936.27, 0}, {"NLG", 2.20371, 2}, {"ATS", 13.7603, 2}, {"PTE", 200.482, 0},
      {"FIM", 5.94573, 2}, {"GRD", 340.75, 0},   {"SIT", 239.64, 2},  {"EUR", 1, 2},
  };
  return RATES;
}

const EuroRate* find_euro_rate(std::string_view code) {
  for (const EuroRate& rate : euro_rates()) {
    if (core::equals_ascii_nocase(rate.code, code)) return &rate;
  }
  return nullptr;
}

double euro_convert(double number, const EuroRate& source, const EuroRate& target, bool full_precision,
                    std::int32_t triangulation) {
  // The same entry returns the number unrounded, even without full precision. Two currencies with
  // equal rates, such as BEF and LUF, are separate entries and still go through the conversion and
  // rounding.
  if (&source == &target) return number;
  double euros = number / source.units_per_euro;
  if (triangulation >= 0 && source.code != "EUR") euros = round_significant(euros, std::uint32_t(triangulation));
  double result = euros * target.units_per_euro;
  if (!full_precision) result = round_to_digits(result, target.decimals);
  return result;
}

}  // namespace quorvel::functions::finance
