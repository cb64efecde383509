// The FORECAST.ETS functions: regular timelines, the additive exponential-smoothing fit, and the
// four worksheet functions that forecast with it.
//
// Sections:
//   The timeline
//   The model fit
//   The worksheet functions
//   The table

#include "functions/forecast.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "core/coerce.hpp"
#include "core/dates.hpp"
#include "functions/args.hpp"
#include "functions/registry.hpp"
#include "functions/special.hpp"

namespace quorvel::functions {

namespace {

// Turns a set of dated values into an evenly spaced series, fits smoothing weights to it and
// projects the final state forward. Dates are sorted and matched to a numeric or calendar grid,
// values sharing a slot are aggregated and gaps are filled. The season length is then given or
// detected, and fit_ets_model searches for the weights with the least squared one-step error. The
// forecast and its confidence width share a per-thread cache of the last series and model; the
// other two functions prepare their series on every call.
constexpr double INF = std::numeric_limits<double>::infinity();
// Limits both the number of input cells and the number of timeline slots; a few dates far apart
// could otherwise ask for an enormous series.
constexpr std::size_t MAX_POINTS = 200000;

// ---- The timeline ----

// A key that orders doubles by their IEEE total order (-0 before +0).
std::int64_t total_order_key(double x) {
  const auto bits = std::bit_cast<std::int64_t>(x);
  // Negative doubles grow in bit pattern as they move away from zero, so their value bits are
  // flipped to reverse them. -0 becomes -1, just below the 0 of +0. NaN gets a fixed place too, so
  // sorting by this key always has a consistent order.
  return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

std::optional<core::DateTimeParts> calendar_date(double serial, std::uint8_t date_system) {
  return core::serial_to_datetime(date_system != 0, serial);
}

struct Line {
  double slope = 0;
  double intercept = 0;
};

// The least-squares line through (x0 + i, y[i]).
Line fit_line(std::span<const double> y, double x0) {
  const std::size_t n = y.size();
  if (n == 0) return {};
  double mx = 0;
  double my = 0;
  for (std::size_t i = 0; i < n; ++i) {
    mx += x0 + static_cast<double>(i);
    my += y[i];
  }
  mx /= static_cast<double>(n);
  my /= static_cast<double>(n);
  double sxy = 0;
  double sxx = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = x0 + static_cast<double>(i) - mx;
    sxy += dx * (y[i] - my);
    sxx += dx * dx;
  }
  Line line;
  line.slope = sxx > 0 ? sxy / sxx : 0;
  line.intercept = my - mx * line.slope;
  return line;
}

}  // namespace

int timeline_days_in_month(std::int64_t year, std::int64_t month, std::uint8_t date_system) {
  return core::days_in_month(year, month, date_system != 0);
}

// Expects distinct dates in ascending order. It first tries a constant numeric step and then whole
// months on a common day or at month ends. The origin is not set here; detect_timeline adds it.
std::optional<Timeline> infer_timeline(std::span<const double> dates, std::uint8_t date_system) {
  if (dates.size() < 2) return std::nullopt;
  double g = INF;
  for (std::size_t i = 1; i < dates.size(); ++i) g = std::min(g, dates[i] - dates[i - 1]);
  if (g > 0 && std::isfinite(g)) {
    bool even = true;
    for (std::size_t i = 1; i < dates.size() && even; ++i) {
      const double q = (dates[i] - dates[i - 1]) / g;
      // Gaps may be any whole multiple of the smallest, so missing dates are allowed: 1, 8, 22 has
      // gaps 7 and 14 and a step of 7. Firsts of consecutive months have gaps such as 31 and 28
      // and fall through to the calendar test. Two dates always pass here.
      even = std::fabs(q - std::round(q)) <= 1e-6;
    }
    if (even) {
      Timeline t;
      t.kind = TimelineKind::Numeric;
      t.start = dates[0];
      t.step = g;
      return t;
    }
  }
  bool fixed_day = true;
  bool month_end = true;
  std::int64_t step = 0;
  std::int64_t previous = 0;
  std::int32_t first_day = 0;
  for (std::size_t i = 0; i < dates.size(); ++i) {
    // The calendar forms need whole days; a time of day rules them out.
    if (dates[i] != std::floor(dates[i])) return std::nullopt;
    const auto parts = calendar_date(dates[i], date_system);
    if (!parts || parts->day < 1) return std::nullopt;
    const std::int64_t index = std::int64_t{parts->year} * 12 + parts->month - 1;
    if (i == 0) {
      first_day = parts->day;
    } else {
      const std::int64_t diff = index - previous;
      if (diff < 1) return std::nullopt;
      // The step is the greatest common divisor of the month gaps, so gaps of 3 and 6 months give
      // 3. Starting from 0 works because gcd(0, d) is d.
      step = std::gcd(step, diff);
    }
    previous = index;
    fixed_day = fixed_day && parts->day == first_day;
    month_end = month_end && parts->day == timeline_days_in_month(parts->year, parts->month, date_system);
  }
  if (!fixed_day && !month_end) return std::nullopt;
  const auto first = calendar_date(std::floor(dates[0]), date_system);
  if (!first || step == 0) return std::nullopt;
  Timeline t;
  // When both tests hold, as for 30 April, 30 June and 30 September, the fixed day wins, and later
  // points fall on the 30th even in longer months.
  t.kind = fixed_day ? TimelineKind::FixedDay : TimelineKind::MonthEnd;
  t.start_month = std::int64_t{first->year} * 12 + first->month - 1;
  t.step_months = step;
  t.day_of_month = static_cast<std::uint32_t>(first->day);
  t.date_system = date_system;
  return t;
}

std::optional<Timeline> detect_timeline(std::span<const double> dates, std::uint8_t date_system) {
  for (double d : dates) {
    if (!std::isfinite(d)) return std::nullopt;
  }
  std::vector<double> sorted(dates.begin(), dates.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](double a, double b) { return total_order_key(a) < total_order_key(b); });
  std::vector<double> distinct;
  for (double d : sorted) {
    // Compared by value, so -0 and +0, which have different sort keys, still merge into one date.
    if (distinct.empty() || distinct.back() != d) distinct.push_back(d);
  }
  auto t = infer_timeline(distinct, date_system);
  if (!t) return std::nullopt;
  const auto p = timeline_position(*t, distinct.back());
  if (!p) return std::nullopt;
  const double g = std::round(*p);
  if (!(g >= 0 && g < static_cast<double>(MAX_POINTS))) return std::nullopt;
  const double points = g + 1;
  // Rejects a timeline with more than 30 percent of its points missing: 7 dates on a 10-point grid
  // pass, 6 do not.
  if (points - static_cast<double>(distinct.size()) > 0.3 * points) return std::nullopt;
  // Sets the origin to the last date's index, so timeline_point counts k from there: 0 is the last
  // date and 1 the step after it.
  t->origin = static_cast<std::int64_t>(g);
  return t;
}

// Gives the index of x on the grid, with a fraction when it falls between points, so callers must
// round it when they need a slot. It does not use the origin.
std::optional<double> timeline_position(const Timeline& t, double x) {
  if (t.kind == TimelineKind::Numeric) return (x - t.start) / t.step;
  const double f = std::floor(x);
  const auto parts = calendar_date(f, t.date_system);
  if (!parts || parts->day == 0) return std::nullopt;
  const double length = timeline_days_in_month(parts->year, parts->month, t.date_system);
  // A day missing from a short month is pulled back to that month's last day, as timeline_point
  // does, so the two agree on where a point lies.
  const double anchor =
      t.kind == TimelineKind::MonthEnd ? length : std::min(length, static_cast<double>(t.day_of_month));
  const double months = static_cast<double>(std::int64_t{parts->year} * 12 + parts->month - 1 - t.start_month);
  // Days past the anchor count as a fraction of that month's length. On a monthly grid starting 1
  // January, 16 April is 3 + 15/30 = 3.5.
  return (months + ((x - f) + (parts->day - anchor)) / length) / static_cast<double>(t.step_months);
}

std::optional<double> timeline_point(const Timeline& t, std::uint32_t k) {
  std::int64_t s = 0;
  if (__builtin_add_overflow(t.origin, std::int64_t{k}, &s)) return std::nullopt;
  if (t.kind == TimelineKind::Numeric) {
    const double v = static_cast<double>(s) * t.step + t.start;
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  }
  std::int64_t mi = 0;
  if (__builtin_mul_overflow(s, t.step_months, &mi) || __builtin_add_overflow(mi, t.start_month, &mi))
    return std::nullopt;
  // Division that rounds down also for negative month indexes: mi = -1 gives year -1 and month 12,
  // where plain division would give year 0.
  const std::int64_t year = mi >= 0 ? mi / 12 : -((-mi + 11) / 12);
  const std::int64_t month = mi - 12 * year + 1;
  if (year < std::numeric_limits<std::int32_t>::min() || year > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  const int length = timeline_days_in_month(year, month, t.date_system);
  const std::int64_t day =
      t.kind == TimelineKind::FixedDay ? std::min<std::int64_t>(t.day_of_month, length) : length;
  if (year < 1900) return std::nullopt;
  return core::date_to_serial(t.date_system != 0, year, month, day);
}

// ---- The model fit ----

double ets_sse(std::span<const double> values, const EtsState& state, double alpha, double beta, double gamma) {
  std::vector<double> s = state.seasonal;
  const std::size_t m = s.size();
  double level = state.level;
  double trend = state.trend;
  double sse = 0;
  const double ab = alpha * beta;
  if (m == 0) {
    for (double y : values) {
      const double e = y - (level + trend);
      // The level is updated before the trend because it needs the old trend. With level 10, trend
      // 1, alpha 0.5, beta 0.2 and y = 13, the error is 2, the level becomes 12 and the trend 1.2.
      level = level + trend + alpha * e;
      trend = trend + ab * e;
      sse += e * e;
    }
  } else {
    std::size_t p = 0;
    for (double y : values) {
      const double e = y - (level + trend + s[p]);
      s[p] += gamma * e;
      level = level + trend + alpha * e;
      trend = trend + ab * e;
      sse += e * e;
      if (++p == m) p = 0;
    }
  }
  // Overflow and NaN become infinity, so a diverging set of weights simply ranks last.
  return std::isfinite(sse) ? sse : INF;
}

namespace {

// Estimates the state just before the first value: seasonal offsets first, then level and trend
// from values with those offsets removed.
EtsState initial_state(std::span<const double> y, std::uint64_t m) {
  const std::size_t n = y.size();
  EtsState state;
  if (m >= 2) {
    std::vector<double> sum(m, 0.0);
    std::vector<double> count(m, 0.0);
    // Fewer than two full seasons are too short for a centred average to reach every phase, so
    // deviations from a straight line are used. Phases with no value keep an offset of 0.
    if (n < 2 * m) {
      const Line line = fit_line(y, 0);
      for (std::size_t i = 0; i < n; ++i) {
        sum[i % m] += y[i] - (line.intercept + line.slope * static_cast<double>(i));
        count[i % m] += 1;
      }
    } else {
      // Uses at most the first four seasons, so the starting offsets reflect the beginning of the
      // series. Prefix sums make each average a constant-time step.
      const std::size_t length = std::min<std::size_t>(4 * m, n);
      const std::size_t h = m / 2;
      std::vector<double> prefix(length + 1, 0.0);
      for (std::size_t i = 0; i < length; ++i) prefix[i + 1] = prefix[i] + y[i];
      for (std::size_t t = h; t + h < length; ++t) {
        double ma = 0;
        if (m % 2 == 1) {
          ma = (prefix[t + h + 1] - prefix[t - h]) / static_cast<double>(m);
        } else {
          // An even season has no middle point, so the window spans m + 1 values with half weight
          // at both ends. For m = 4 and t = 2 it is (y0 / 2 + y1 + y2 + y3 + y4 / 2) / 4.
          ma = (0.5 * y[t - h] + (prefix[t + h] - prefix[t - h + 1]) + 0.5 * y[t + h]) / static_cast<double>(m);
        }
        sum[t % m] += y[t] - ma;
        count[t % m] += 1;
      }
    }
    state.seasonal.assign(m, 0.0);
    double mean = 0;
    for (std::size_t p = 0; p < m; ++p) {
      state.seasonal[p] = count[p] > 0 ? sum[p] / count[p] : 0;
      mean += state.seasonal[p];
    }
    mean /= static_cast<double>(m);
    // The offsets are made to sum to zero; a common shift belongs to the level, which is fitted
    // next.
    for (double& s : state.seasonal) s -= mean;
  }
  const std::size_t k = std::min<std::size_t>(n, 10);
  std::vector<double> adjusted(k);
  for (std::size_t i = 0; i < k; ++i) adjusted[i] = y[i] - (m >= 2 ? state.seasonal[i % m] : 0.0);
  // Numbering the values from 1 makes the intercept the level at time 0, so level + trend is the
  // prediction for the first value.
  const Line line = fit_line(adjusted, 1);
  state.trend = line.slope;
  state.level = line.intercept;
  return state;
}

using Params = std::array<double, 3>;
// The three weights are held in the order alpha, beta, gamma.
struct Vertex {
  Params x;
  double f;
};

}  // namespace

// Chooses the weights by a coarse grid followed by a simplex search, then runs the series once
// more to get the final state and residuals. A season length of 0 or 1 means no seasonality, and
// gamma is then held at 0 and left out of the search.
EtsModel fit_ets_model(std::span<const double> values, std::uint64_t m_in) {
  const std::uint64_t m = m_in >= 2 ? m_in : 0;
  const EtsState state = initial_state(values, m);
  const std::size_t dims = m > 0 ? 3 : 2;
  auto clamp = [&](Params x) {
    for (double& v : x) v = std::clamp(v, 0.0, 1.0);
    if (m == 0) x[2] = 0;
    return x;
  };
  auto objective = [&](const Params& x) { return ets_sse(values, state, x[0], x[1], x[2]); };

  constexpr double GRID[] = {0.05, 0.25, 0.5, 0.75, 0.95};
  // These weights remain the starting point if no grid combination gives a finite error.
  Vertex best{{0.5, 0.1, 0.1}, INF};
  for (double a : GRID) {
    for (double b : GRID) {
      for (double g : GRID) {
        const Params x = clamp({a, b, m > 0 ? g : 0.0});
        const double f = objective(x);
        if (std::isfinite(f) && f < best.f) best = {x, f};
        // Without a season gamma has no effect, so one pass is enough: 25 combinations instead of
        // 125.
        if (m == 0) break;
      }
    }
  }

  std::vector<Vertex> simplex;
  {
    const Params x0 = clamp(best.x);
    simplex.push_back({x0, objective(x0)});
    for (std::size_t j = 0; j < dims; ++j) {
      Params x = best.x;
      // Steps toward the middle of the range, so the new vertex is not clamped back onto the
      // starting one: 0.95 goes to 0.85 and 0.05 to 0.15.
      x[j] += x[j] > 0.5 ? -0.1 : 0.1;
      x = clamp(x);
      simplex.push_back({x, objective(x)});
    }
  }
  auto sort_simplex = [&] {
    std::stable_sort(simplex.begin(), simplex.end(),
                     [](const Vertex& a, const Vertex& b) { return total_order_key(a.f) < total_order_key(b.f); });
  };
  for (int iteration = 0; iteration < 400; ++iteration) {
    sort_simplex();
    const Vertex& lo = simplex.front();
    const Vertex& hi = simplex.back();
    double size = 0;
    for (const Vertex& v : simplex) {
      for (std::size_t j = 0; j < dims; ++j) size = std::max(size, std::fabs(v.x[j] - lo.x[j]));
    }
    // Stops when the best and worst errors nearly agree or the vertices have drawn together. The
    // tiny constant lets the first test succeed when the errors are 0.
    if (std::fabs(lo.f) * 1e-12 + 1e-300 >= std::fabs(hi.f - lo.f) || size < 1e-7) break;
    Params c{0, 0, 0};
    // The centre leaves out the worst vertex, which is last after sorting.
    for (std::size_t v = 0; v + 1 < simplex.size(); ++v) {
      for (std::size_t j = 0; j < dims; ++j) c[j] += simplex[v].x[j];
    }
    for (std::size_t j = 0; j < dims; ++j) c[j] /= static_cast<double>(simplex.size() - 1);
    // Copied because hi refers to the slot that is overwritten below.
    const Params w = hi.x;
    auto along = [&](double t) {
      Params x = c;
      // Moves along the line from the worst vertex through the centre. With the centre at 0.4 and
      // the worst at 0.6, t = 1 reflects to 0.2, t = 2 expands to 0 and t = -0.5 contracts to 0.5.
      for (std::size_t j = 0; j < dims; ++j) x[j] = c[j] + t * (c[j] - w[j]);
      return clamp(x);
    };
    const Params xr = along(1);
    const double fr = objective(xr);
    const double f_second_worst = simplex[simplex.size() - 2].f;
    if (fr < lo.f) {
      const Params xe = along(2);
      const double fe = objective(xe);
      simplex.back() = fe < fr ? Vertex{xe, fe} : Vertex{xr, fr};
    } else if (fr < f_second_worst) {
      simplex.back() = {xr, fr};
    } else {
      const Params xc = along(-0.5);
      const double fc = objective(xc);
      if (fc < simplex.back().f) {
        simplex.back() = {xc, fc};
      } else {
        // No trial point helped, so the other vertices move halfway toward the best one. It is
        // still in front, since sorting happens only at the top of the loop.
        const Params b = simplex.front().x;
        for (std::size_t v = 1; v < simplex.size(); ++v) {
          Params x = simplex[v].x;
          for (std::size_t j = 0; j < dims; ++j) x[j] = b[j] + 0.5 * (x[j] - b[j]);
          x = clamp(x);
          simplex[v] = {x, objective(x)};
        }
      }
    }
  }
  sort_simplex();
  const Params chosen = clamp(simplex.front().x);

  EtsModel model;
  model.alpha = chosen[0];
  model.beta = chosen[1];
  model.gamma = m > 0 ? chosen[2] : 0;
  model.season_length = m;
  model.count = values.size();
  model.seasonal = state.seasonal;
  model.level = state.level;
  model.trend = state.trend;
  model.residuals.reserve(values.size());
  const double ab = model.alpha * model.beta;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::size_t p = m > 0 ? i % m : 0;
    const double s = m > 0 ? model.seasonal[p] : 0.0;
    // The error is taken before any state changes, so each residual is a true one-step-ahead
    // error. After the loop, level, trend and offsets describe the time of the last value, which
    // is where forecasts start.
    const double e = values[i] - (model.level + model.trend + s);
    if (m > 0) model.seasonal[p] += model.gamma * e;
    model.level = model.level + model.trend + model.alpha * e;
    model.trend = model.trend + ab * e;
    model.sse += e * e;
    model.residuals.push_back(e);
  }
  return model;
}

// Looks for the lag at which the detrended series best matches itself, and returns 0 when no lag
// stands out. The trend is removed first, because it would make neighbouring values alike at every
// short lag.
std::uint64_t detect_seasonality(std::span<const double> y) {
  const std::size_t n = y.size();
  if (n < 4) return 0;
  const Line line = fit_line(y, 0);
  std::vector<double> r(n);
  double ssr = 0;
  double ssy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    r[i] = y[i] - (line.intercept + line.slope * static_cast<double>(i));
    ssr += r[i] * r[i];
    ssy += y[i] * y[i];
  }
  // A series that is a straight line up to rounding has no pattern left, and dividing by its
  // residual sum would only magnify noise.
  if (!std::isfinite(ssr) || ssr <= std::max(ssy, 2.2250738585072014e-308) * 1e-20) return 0;
  // A season must fit at least twice into the data. The cap matches the longest season
  // parse_ets_options accepts and bounds the work, which grows as points times lags.
  const std::size_t maxlag = std::min<std::size_t>(n / 2, 8760);
  // One lag beyond the last candidate is computed, so that candidate can be compared with its
  // right neighbour.
  const std::size_t big_k = std::min(maxlag + 1, n - 1);
  std::vector<double> acf(big_k + 1);
  for (std::size_t k = 0; k <= big_k; ++k) {
    double s = 0;
    for (std::size_t t = 0; t + k < n; ++t) s += r[t] * r[t + k];
    acf[k] = s / ssr;
  }
  // A peak has to exceed 2 / sqrt(n) to count, which is 0.2 for 100 points.
  double threshold = 2 / std::sqrt(static_cast<double>(n));
  std::uint64_t best = 0;
  for (std::size_t lag = 2; lag <= maxlag && lag <= big_k; ++lag) {
    const double next = lag + 1 > big_k ? -INF : acf[lag + 1];
    if (acf[lag] >= next && acf[lag] > threshold && acf[lag - 1] < acf[lag]) {
      best = lag;
      // Raising the bar means a later lag must be strictly stronger. Multiples of a season, which
      // often match nearly as well, therefore do not replace it unless they score higher.
      threshold = acf[lag];
    }
  }
  return best;
}

// ---- The worksheet functions ----

namespace {

enum class Seasonality { Auto, None, Length };
// The order matters: parse_ets_options casts the worksheet code less 1 to this type, so code 2 is
// Count and code 7 is Sum.
enum class EtsAggregation { Average, Count, CountA, Max, Median, Min, Sum };

// The defaults apply to omitted arguments. length has meaning only with Seasonality::Length. The
// comparison decides whether the cached series can be reused, so a new option that affects the
// series belongs here.
struct EtsOptions {
  Seasonality seasonality = Seasonality::Auto;
  std::uint64_t length = 0;
  bool interpolate = true;
  EtsAggregation aggregation = EtsAggregation::Average;
  friend bool operator==(const EtsOptions&, const EtsOptions&) = default;
};

struct EtsSeries {
  std::vector<double> values;
  Timeline timeline;
  double step_size = 0;
  std::uint64_t season_length = 0;
};

// An empty result means the function has no such argument or it was not given, and the caller
// keeps its default. Given values are truncated, so 1.9 counts as 1.
ArgResult<std::optional<double>> option_arg(Args args, std::optional<std::size_t> pos) {
  if (!pos || !arg_given(args, *pos)) return std::optional<double>{};
  QUORVEL_TRY(double x, number_arg(args, *pos));
  if (!std::isfinite(x)) return Err{ErrorKind::Num};
  return std::optional<double>{std::trunc(x)};
}

ArgResult<EtsOptions> parse_ets_options(Args args, std::optional<std::size_t> season_pos, std::size_t completion_pos,
                                        std::size_t aggregation_pos) {
  EtsOptions options;
  QUORVEL_TRY(std::optional<double> season, option_arg(args, season_pos));
  if (season) {
    if (*season == 1) {
      options.seasonality = Seasonality::Auto;
    } else if (*season == 0) {
      options.seasonality = Seasonality::None;
    } else if (*season >= 2 && *season <= 8760) {
      options.seasonality = Seasonality::Length;
      options.length = static_cast<std::uint64_t>(*season);
    } else {
      return Err{ErrorKind::Num};
    }
  }
  QUORVEL_TRY(std::optional<double> completion, option_arg(args, completion_pos));
  if (completion) {
    if (*completion != 0 && *completion != 1) return Err{ErrorKind::Num};
    options.interpolate = *completion == 1;
  }
  QUORVEL_TRY(std::optional<double> aggregation, option_arg(args, aggregation_pos));
  if (aggregation) {
    if (!(*aggregation >= 0 && *aggregation <= 7)) return Err{ErrorKind::Num};
    // Codes 0 and 1 both mean the average.
    options.aggregation =
        *aggregation <= 1 ? EtsAggregation::Average : static_cast<EtsAggregation>(static_cast<int>(*aggregation) - 1);
  }
  return options;
}

std::vector<Value> forecast_cells_of(const Value& v) {
  if (!v.is_array()) return {v};
  const core::Array& a = v.as_array();
  std::vector<Value> out;
  out.reserve(a.rows * a.cols);
  // Cells are read row by row, so a row of values can be paired with a column of dates;
  // prepare_ets_series compares only the counts.
  for (std::uint64_t r = 0; r < a.rows; ++r) {
    for (std::uint64_t c = 0; c < a.cols; ++c) out.push_back(a.at(r, c));
  }
  return out;
}

std::size_t forecast_cell_count(const Value& v) {
  return v.is_array() ? static_cast<std::size_t>(v.as_array().rows * v.as_array().cols) : 1;
}

std::optional<double> aggregate_bucket(EtsAggregation how, std::vector<double>& bucket) {
  const std::size_t c = bucket.size();
  // Counts come before the empty test because a date without values has a count of 0, which is a
  // real value. The other aggregations report such a slot as missing.
  if (how == EtsAggregation::Count || how == EtsAggregation::CountA) return static_cast<double>(c);
  if (c == 0) return std::nullopt;
  switch (how) {
    case EtsAggregation::Average: return std::accumulate(bucket.begin(), bucket.end(), 0.0) / static_cast<double>(c);
    case EtsAggregation::Sum: return std::accumulate(bucket.begin(), bucket.end(), 0.0);
    case EtsAggregation::Max: return *std::max_element(bucket.begin(), bucket.end());
    case EtsAggregation::Min: return *std::min_element(bucket.begin(), bucket.end());
    case EtsAggregation::Median: {
      // Sorts the caller's bucket in place, which is harmless since the caller is finished with
      // its order. For 1, 2, 3, 4 the median is 2.5.
      std::sort(bucket.begin(), bucket.end());
      return c % 2 == 1 ? bucket[c / 2] : (bucket[c / 2 - 1] + bucket[c / 2]) / 2;
    }
    default: return std::nullopt;
  }
}

// Fills each run of missing slots in one go. Runs between known values are filled on a straight
// line, so 10, missing, missing, 16 becomes 10, 12, 14, 16. A run at either end repeats the
// nearest known value. If all slots are missing they stay so; the caller rules that out.
void interpolate_missing(std::vector<std::optional<double>>& slots) {
  const std::size_t n = slots.size();
  std::optional<std::size_t> previous;
  for (std::size_t i = 0; i < n; ++i) {
    if (slots[i]) {
      previous = i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < n && !slots[j]) ++j;
    for (std::size_t k = i; k < j; ++k) {
      if (previous && j < n) {
        const double vp = *slots[*previous];
        const double vj = *slots[j];
        slots[k] = vp + (vj - vp) * static_cast<double>(k - *previous) / static_cast<double>(j - *previous);
      } else if (previous) {
        slots[k] = *slots[*previous];
      } else if (j < n) {
        slots[k] = *slots[j];
      }
    }
    // Continues after the filled run. previous still points to the last original value, and slot j
    // updates it next.
    i = j - 1;
  }
}

ArgResult<EtsSeries> prepare_ets_series(Args args, std::uint8_t date_system, std::size_t values_pos,
                                        std::size_t timeline_pos, const EtsOptions& options) {
  if (values_pos >= args.size() || timeline_pos >= args.size()) return Err{ErrorKind::Value};
  const Value& values_arg = args[values_pos].value;
  const Value& timeline_arg = args[timeline_pos].value;
  // A mismatch in cell counts gives #N/A and is tested before the size limit. Both tests come
  // before the cells are copied.
  if (forecast_cell_count(values_arg) != forecast_cell_count(timeline_arg)) return Err{ErrorKind::NA};
  if (forecast_cell_count(values_arg) > MAX_POINTS) return Err{ErrorKind::Num};
  const std::vector<Value> values = forecast_cells_of(values_arg);
  const std::vector<Value> dates = forecast_cells_of(timeline_arg);

  struct Point {
    double date;
    std::optional<double> value;
  };
  std::vector<Point> points;
  points.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Value& d = dates[i];
    const Value& v = values[i];
    // A date error takes precedence over a value error in the same pair.
    if (d.is_error()) return Err{d.as_error()};
    if (v.is_empty() && d.is_empty()) continue;
    if (v.is_empty() && d.is_number()) {
      // A date without a value is kept, because it still helps to define the timeline.
      points.push_back({d.as_number(), std::nullopt});
    } else if (v.is_number() && d.is_number()) {
      points.push_back({d.as_number(), v.as_number()});
    } else if (v.is_error()) {
      return Err{v.as_error()};
    } else {
      return Err{ErrorKind::Value};
    }
  }
  // Sorting brings dates of one slot together, which the single-bucket pass below relies on.
  std::stable_sort(points.begin(), points.end(),
                   [](const Point& a, const Point& b) { return total_order_key(a.date) < total_order_key(b.date); });
  std::vector<double> distinct;
  for (const Point& p : points) {
    if (distinct.empty() || distinct.back() != p.date) distinct.push_back(p.date);
  }
  if (distinct.size() < 2) return Err{ErrorKind::Num};
  const auto timeline = infer_timeline(distinct, date_system);
  if (!timeline) return Err{ErrorKind::Num};
  const auto last = timeline_position(*timeline, distinct.back());
  if (!last) return Err{ErrorKind::Num};
  const double big_n = std::round(*last);
  if (!(big_n >= 1 && big_n < static_cast<double>(MAX_POINTS))) return Err{ErrorKind::Num};
  const auto slots_count = static_cast<std::size_t>(big_n) + 1;
  std::vector<std::optional<double>> slots(slots_count);
  std::vector<double> bucket;
  std::optional<std::size_t> bucket_slot;
  for (const Point& p : points) {
    const auto pos = timeline_position(*timeline, p.date);
    if (!pos) return Err{ErrorKind::Num};
    const double r = std::round(*pos);
    if (!(r >= 0 && r <= big_n)) return Err{ErrorKind::Num};
    const auto slot = static_cast<std::size_t>(r);
    // A new slot closes the previous bucket; the last bucket is closed after the loop.
    if (bucket_slot && *bucket_slot != slot) {
      slots[*bucket_slot] = aggregate_bucket(options.aggregation, bucket);
      bucket.clear();
    }
    bucket_slot = slot;
    if (p.value) bucket.push_back(*p.value);
  }
  if (bucket_slot) slots[*bucket_slot] = aggregate_bucket(options.aggregation, bucket);
  std::size_t filled = 0;
  for (const auto& s : slots) filled += s.has_value();
  if (filled == 0) return Err{ErrorKind::Num};
  const double total = static_cast<double>(slots_count);
  // Rejects the series when more than 30 percent of its slots have no value, counting both absent
  // dates and dates without values.
  if (total - static_cast<double>(filled) > 0.3 * total) return Err{ErrorKind::Num};
  if (options.interpolate) {
    interpolate_missing(slots);
  } else {
    for (auto& s : slots) {
      if (!s) s = 0.0;
    }
  }
  EtsSeries series;
  series.values.reserve(slots_count);
  for (const auto& s : slots) series.values.push_back(*s);
  series.timeline = *timeline;
  // Calendar steps differ in length, so the average in days is reported: 1 January 2023 to 1
  // January 2024 in 12 steps gives 365 / 12 = 30.42.
  series.step_size = timeline->kind == TimelineKind::Numeric ? timeline->step
                                                             : (distinct.back() - distinct.front()) / big_n;
  switch (options.seasonality) {
    case Seasonality::Length: series.season_length = options.length; break;
    case Seasonality::None: series.season_length = 0; break;
    case Seasonality::Auto:
      // Detection runs on the filled series, so the aggregation and the handling of gaps can
      // change the season found.
      series.season_length = series.values.size() < 4 ? 0 : detect_seasonality(series.values);
      break;
  }
  return series;
}

// One preparation and one fit per formula call: the dispatcher calls a lifted FORECAST.ETS once
// per target date with the same values and timeline, so the last series and model are kept for
// as long as the same arrays (held here, so they cannot be replaced by others at the same
// address) come back with the same options. The arrays are immutable, so their identity decides.
struct FittedSeries {
  Value values;
  Value timeline;
  EtsOptions options;
  std::uint8_t date_system = 0;
  std::size_t values_pos = 0;
  // A failed preparation is kept as well, so repeated calls get the same error without repeating
  // the work.
  ArgResult<EtsSeries> series = Err{ErrorKind::Num};
  // Left empty until model_of is first asked for it, so a call that fails on its target date does
  // not pay for a fit.
  std::optional<EtsModel> model;
};

bool same_array(const Value& a, const Value& b) {
  return a.is_array() && b.is_array() && a.shared_array() == b.shared_array();
}

// The returned reference is to per-thread storage and is overwritten by a later call with other
// inputs, so it must not be held across calls. Forecast and confidence calls pass the same
// values_pos and can share an entry.
FittedSeries& fitted_series(Args args, std::uint8_t date_system, std::size_t values_pos, const EtsOptions& options) {
  thread_local FittedSeries cache;
  const Value& values = args[values_pos].value;
  const Value& timeline = args[values_pos + 1].value;
  if (same_array(cache.values, values) && same_array(cache.timeline, timeline) && cache.options == options &&
      cache.date_system == date_system && cache.values_pos == values_pos) {
    return cache;
  }
  // Cleared before preparing, and the key is set only for arrays. Scalars leave an empty key,
  // which same_array never matches, so their result is not reused.
  cache = FittedSeries{};
  cache.series = prepare_ets_series(args, date_system, values_pos, values_pos + 1, options);
  if (values.is_array() && timeline.is_array()) {
    cache.values = values;
    cache.timeline = timeline;
    cache.options = options;
    cache.date_system = date_system;
    cache.values_pos = values_pos;
  }
  return cache;
}

// The series must hold a value; both callers return its error first.
const EtsModel& model_of(FittedSeries& fitted) {
  if (!fitted.model) fitted.model = fit_ets_model(fitted.series->values, fitted.series->season_length);
  return *fitted.model;
}

std::uint8_t date_system_of(CallContext& ctx) { return ctx.date_1904() ? 1 : 0; }

ArgResult<double> forecast_scalar_number(Args args, std::size_t i) {
  return core::value_to_number_1900(core::value_to_scalar(args[i].value));
}

// The steps from the last point to the target date, #NUM! before the last date.
ArgResult<double> horizon(const EtsSeries& series, double target) {
  const auto p = timeline_position(series.timeline, target);
  if (!p) return Err{ErrorKind::Num};
  // The last point has index size - 1, so this is 0 at the last date and 1 one step later. It may
  // be fractional. The small tolerance below absorbs rounding in the position.
  const double h = *p - static_cast<double>(series.values.size() - 1);
  if (!std::isfinite(h) || h < -1e-9) return Err{ErrorKind::Num};
  return h;
}

FnResult fn_forecast_ets(Args args, CallContext& ctx) {
  QUORVEL_TRY(double target, forecast_scalar_number(args, 0));
  QUORVEL_TRY(EtsOptions options, parse_ets_options(args, 3, 4, 5));
  FittedSeries& fitted = fitted_series(args, date_system_of(ctx), 1, options);
  if (!fitted.series) return Err{fitted.series.error()};
  const EtsSeries& series = *fitted.series;
  QUORVEL_TRY(double h, horizon(series, target));
  const EtsModel& model = model_of(fitted);
  const double hp = std::max(h, 0.0);
  const double k = std::floor(hp);
  const double n = static_cast<double>(series.values.size());
  const auto m = static_cast<double>(model.season_length);
  auto at = [&](double j) {
    double s = 0;
    if (model.season_length > 0) {
      // The value j steps ahead has index n - 1 + j, and its phase is that index modulo m. With n
      // = 12 and m = 4, the first step ahead uses offset 0.
      double index = std::fmod(n - 1 + j, m);
      if (index < 0) index += m;
      s = model.seasonal[static_cast<std::size_t>(index)];
    }
    return model.level + j * model.trend + s;
  };
  const double fk = at(k);
  if (hp == k) return Value::number(fk);
  // A target between two steps is interpolated on a straight line: 2.25 steps ahead takes a
  // quarter of the way from step 2 to step 3.
  return Value::number(fk + (hp - k) * (at(k + 1) - fk));
}

FnResult fn_forecast_confint(Args args, CallContext& ctx) {
  QUORVEL_TRY(double target, forecast_scalar_number(args, 0));
  double c = 0.95;
  if (arg_given(args, 3)) {
    QUORVEL_TRY(double given, forecast_scalar_number(args, 3));
    c = given;
  }
  if (!(c > 0 && c < 1)) return Err{ErrorKind::Num};
  QUORVEL_TRY(EtsOptions options, parse_ets_options(args, 4, 5, 6));
  FittedSeries& fitted = fitted_series(args, date_system_of(ctx), 1, options);
  if (!fitted.series) return Err{fitted.series.error()};
  const EtsSeries& series = *fitted.series;
  QUORVEL_TRY(double h, horizon(series, target));
  // A two-sided interval leaves half of the remainder in each tail, so 0.95 looks up 0.975.
  const double z = inverse_normal_cdf((c + 1) / 2);
  const EtsModel& model = model_of(fitted);
  // Partial steps are rounded up, and the last date itself is treated as one step ahead, so the
  // width does not shrink between steps.
  const double big_h = std::ceil(std::max(h, 0.0));
  const double f = std::max(big_h, 1.0) - 1;
  const double a = model.alpha;
  const double ab = model.alpha * model.beta;
  const double g = model.gamma;
  // Closed form of the sum of (alpha + alpha beta j)^2 for j = 1 to f. With alpha 0.5, beta 0.2
  // and f = 2 it is 0.36 + 0.49 = 0.85, from the terms 0.5, 0.3 and 0.05.
  double sum = f * a * a + a * ab * f * (f + 1) + ab * ab * f * (f + 1) * (2 * f + 1) / 6;
  if (model.season_length > 0) {
    const double m = static_cast<double>(model.season_length);
    const double q = std::floor(f / m);
    // Each whole season within f steps adds gamma to the weight at j = m, 2m and so on. These are
    // the extra terms from squaring alpha + alpha beta j + gamma at those q steps.
    sum += g * g * q + 2 * g * (a * q + (1 + q) * ab * m * q / 2);
  }
  const double sigma2 = model.sse / std::max(static_cast<double>(series.values.size()), 1.0);
  const double variance = (1 + sum) * sigma2;
  return Value::number(z * std::sqrt(std::max(variance, 0.0)));
}

FnResult fn_forecast_seasonality(Args args, CallContext& ctx) {
  // This function takes no seasonality argument, so the option stays Auto and detection always
  // runs.
  QUORVEL_TRY(EtsOptions options, parse_ets_options(args, std::nullopt, 2, 3));
  QUORVEL_TRY(EtsSeries series, prepare_ets_series(args, date_system_of(ctx), 0, 1, options));
  return Value::number(static_cast<double>(series.season_length));
}

FnResult fn_forecast_stat(Args args, CallContext& ctx) {
  QUORVEL_TRY(double type, forecast_scalar_number(args, 2));
  if (!std::isfinite(type)) return Err{ErrorKind::Num};
  const double t = std::trunc(type);
  if (!(t >= 1 && t < 9)) return Err{ErrorKind::Num};
  QUORVEL_TRY(EtsOptions options, parse_ets_options(args, 3, 4, 5));
  QUORVEL_TRY(EtsSeries series, prepare_ets_series(args, date_system_of(ctx), 0, 1, options));
  // The step size depends on the timeline alone, so it is returned before the costly fit.
  if (t == 8) return Value::number(series.step_size);
  const EtsModel model = fit_ets_model(series.values, series.season_length);
  const std::vector<double>& y = series.values;
  const std::vector<double>& e = model.residuals;
  const double n = std::max(static_cast<double>(y.size()), 1.0);
  double abs_sum = 0;
  double sq_sum = 0;
  for (double r : e) {
    abs_sum += std::fabs(r);
    sq_sum += r * r;
  }
  const double mae = abs_sum / n;
  switch (static_cast<int>(t)) {
    case 1: return Value::number(model.alpha);
    case 2: return Value::number(model.beta);
    case 3: return Value::number(model.gamma);
    case 4: {
      double d = 0;
      for (std::size_t i = 1; i < y.size(); ++i) d += std::fabs(y[i] - y[i - 1]);
      // The prepared series has at least two slots, so the divisor is not 0. A constant series has
      // d = 0 and gives #DIV/0!.
      d /= static_cast<double>(y.size() - 1);
      if (d == 0) return Err{ErrorKind::Div0};
      return Value::number(mae / d);
    }
    case 5: {
      double total = 0;
      double used = 0;
      for (std::size_t i = 0; i < y.size(); ++i) {
        // y - e is the model's prediction. For y = 10 and e = 2 it is 8, the denominator is 9 and
        // the term is 2 / 9. Pairs where both are 0 are left out of the average.
        const double den = (std::fabs(y[i] - e[i]) + std::fabs(y[i])) / 2;
        if (den > 0) {
          total += std::fabs(e[i]) / den;
          used += 1;
        }
      }
      return Value::number(used > 0 ? total / used : 0);
    }
    case 6: return Value::number(mae);
    // Only 7 gets here, since the type was limited to 1 to 8 and 8 returned earlier.
    default: return Value::number(std::sqrt(sq_sum / n));
  }
}

// Values and timeline are passed whole, while the other arguments are lifted one element at a
// time. Both functions that begin with a target date use this list, and FORECAST.ETS has no
// seventh argument.
constexpr ArgKind KINDS_TARGET[] = {ArgKind::Lifted, ArgKind::AsIs, ArgKind::AsIs, ArgKind::Lifted,
                                    ArgKind::Lifted, ArgKind::Lifted, ArgKind::Lifted};
constexpr ArgKind KINDS_SERIES[] = {ArgKind::AsIs, ArgKind::AsIs, ArgKind::Lifted, ArgKind::Lifted};
constexpr ArgKind KINDS_STAT[] = {ArgKind::AsIs, ArgKind::AsIs, ArgKind::Lifted,
                                  ArgKind::Lifted, ArgKind::Lifted, ArgKind::Lifted};

}  // namespace

// ---- The table ----

std::vector<FunctionEntry> forecast_functions() {
  // The argument order in each row has to match the positions the functions pass to
  // parse_ets_options and fitted_series; moving an argument means changing both places and the
  // kinds list.
  constexpr auto STAT = FunctionCategory::Statistical;
  return {
      {"FORECAST.ETS", KINDS_TARGET,
       "FORECAST.ETS(target_date, values, timeline, [seasonality], [data_completion], [aggregation])",
       "Forecasts a value by additive (AAA) exponential smoothing.", 3, 6, finish<fn_forecast_ets>, STAT, 0},
      {"FORECAST.ETS.CONFINT", KINDS_TARGET,
       "FORECAST.ETS.CONFINT(target_date, values, timeline, [confidence_level], [seasonality], [data_completion], "
       "[aggregation])",
       "Half-width of the confidence interval around a FORECAST.ETS value.", 3, 7, finish<fn_forecast_confint>, STAT,
       0},
      {"FORECAST.ETS.SEASONALITY", KINDS_SERIES,
       "FORECAST.ETS.SEASONALITY(values, timeline, [data_completion], [aggregation])",
       "Length of the repeating pattern detected in a time series.", 2, 4, finish<fn_forecast_seasonality>, STAT, 0},
      {"FORECAST.ETS.STAT", KINDS_STAT,
       "FORECAST.ETS.STAT(values, timeline, statistic_type, [seasonality], [data_completion], [aggregation])",
       "A statistic of the FORECAST.ETS model: 1 alpha, 2 beta, 3 gamma, 4 MASE, 5 SMAPE, 6 MAE, 7 RMSE, 8 step "
       "size.",
       3, 6, finish<fn_forecast_stat>, STAT, 0},
  };
}

}  // namespace quorvel::functions
