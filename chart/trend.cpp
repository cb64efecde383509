/*
 * Fits a trend line by least squares, evaluates it and writes its equation, R² and name as text.
 * fit_trend takes logarithms of x, y or both so that each fitted kind becomes a polynomial, then
 * solves for it in a centred and scaled variable. The resulting model holds the same polynomial
 * twice: evaluate_trend reads the normalized form, while trend_equation_text reads the
 * coefficients expanded back into powers of t.
 */
#include "chart/trend.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "core/coerce.hpp"

namespace quorvel::chart {

bool takes_trendlines(model::ChartKind kind) {
  switch (kind) {
    case model::ChartKind::ColumnClustered:
    case model::ChartKind::BarClustered:
    case model::ChartKind::Line:
    case model::ChartKind::LineMarkers:
    case model::ChartKind::Area:
    case model::ChartKind::Scatter:
    case model::ChartKind::ScatterLines:
    case model::ChartKind::Bubble: return true;
    default: return false;
  }
}


namespace {

constexpr double PIVOT_TOLERANCE = 1e-13;
constexpr int MAX_DEGREE = 6;

enum class Fit { Linear, Exponential, Logarithmic, Polynomial, Power, MovingAverage };

// The cast relies on Fit listing its values in the order of the variant's alternatives. Reordering
// one without the other would select the wrong fit without a compile error.
Fit fit_of(const model::TrendlineKind& kind) { return static_cast<Fit>(kind.index()); }

bool log_x(Fit f) { return f == Fit::Logarithmic || f == Fit::Power; }
bool log_y(Fit f) { return f == Fit::Exponential || f == Fit::Power; }

int degree_of(const model::TrendlineKind& kind) {
  // The upper bound also keeps every index inside the arrays of MAX_DEGREE + 1 entries used by
  // fit_trend. An order of 1 becomes 2, and 9 becomes 6.
  if (const auto* p = std::get_if<model::TrendPolynomial>(&kind)) return std::clamp<int>(p->order, 2, MAX_DEGREE);
  return 1;
}

// The result is in fit space: an exponential's constant term is ln b, so an intercept of 2 becomes
// about 0.693. An intercept that cannot be used is ignored, and the fit then estimates its own.
std::optional<double> fixed_intercept(const model::Trendline& trendline, Fit f) {
  if (!trendline.intercept) return std::nullopt;
  const double b = *trendline.intercept;
  switch (f) {
    case Fit::Linear:
    case Fit::Polynomial:
      if (std::isfinite(b)) return b;
      return std::nullopt;
    case Fit::Exponential:
      if (b > 0 && std::isfinite(std::log(b))) return std::log(b);
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::string fixed4(double x) {
  std::array<char, 64> buf{};
  const int n = std::snprintf(buf.data(), buf.size(), "%.4f", x);
  return core::trim_fraction_zeros(std::string(buf.data(), std::size_t(std::max(n, 0))));
}

// Signs are written apart from the magnitudes, and zero terms vanish. A factor of 1 is left out
// only before a suffix, so {1, "x"} and {-2, ""} give "y = x - 2" while a constant 1 stays
// visible.
std::string join_equation_terms(const std::vector<std::pair<double, std::string>>& terms) {
  std::string text = "y = ";
  bool written = false;
  for (const auto& [c, suffix] : terms) {
    const std::string number = format_trend_number(std::fabs(c));
    if (number == "0") continue;
    if (!written) {
      if (c < 0) text += "-";
    } else {
      text += c < 0 ? " - " : " + ";
    }
    if (!(number == "1" && !suffix.empty())) text += number;
    text += suffix;
    written = true;
  }
  if (!written) return "y = 0";
  return text;
}

const char* power_suffix(int power) {
  static constexpr const char* SUFFIXES[] = {"", "x", "x\xC2\xB2", "x\xC2\xB3", "x\xE2\x81\xB4", "x\xE2\x81\xB5",
                                             "x\xE2\x81\xB6"};
  return SUFFIXES[std::clamp(power, 0, MAX_DEGREE)];
}

}  // namespace

std::optional<TrendModel> fit_trend(const model::Trendline& trendline, const std::vector<DataPoint>& points) {
  const Fit f = fit_of(trendline.kind);
  if (f == Fit::MovingAverage) return std::nullopt;
  const int k = degree_of(trendline.kind);

  std::vector<DataPoint> used;  // (t, z)
  used.reserve(points.size());
  for (const auto& [x, y] : points) {
    // Points that the transform cannot take are dropped one by one, and the rest still take part
    // in the fit.
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    if (log_x(f) && !(x > 0)) continue;
    if (log_y(f) && !(y > 0)) continue;
    used.emplace_back(log_x(f) ? std::log(x) : x, log_y(f) ? std::log(y) : y);
  }
  const std::size_t p = used.size();
  // A polynomial of degree k needs at least k + 1 points, so order 2 over two points gives no
  // model. The rule stays the same when the intercept is fixed.
  if (p < 2 || p <= std::size_t(k)) return std::nullopt;

  const std::optional<double> fixed = fixed_intercept(trendline, f);
  const double b = fixed.value_or(0.0);
  double shift = 0;
  // With a fixed intercept the shift must stay 0, because the constant term equals the value at t
  // = 0 only when u = 0 falls there. Otherwise the mean is used as the centre.
  if (!fixed) {
    for (const auto& pt : used) shift += pt.first;
    shift /= double(p);
  }
  // Dividing by the largest distance keeps u within -1 to 1, so high powers do not swamp low ones.
  // For t of 10, 20 and 30 the shift is 20, the scale 10 and u is -1, 0 and 1. A scale of 0 would
  // mean a division by zero.
  double scale = 0;
  for (const auto& pt : used) scale = std::max(scale, std::fabs(pt.first - shift));
  if (!std::isfinite(scale) || !(scale > 0)) return std::nullopt;

  // A fixed constant is no longer an unknown: the basis then starts at u to the first power, and b
  // is subtracted from z on the right-hand side.
  const int first_power = fixed ? 1 : 0;
  const int unknowns = k + 1 - first_power;
  std::array<std::array<double, MAX_DEGREE + 1>, MAX_DEGREE + 1> a{};
  std::array<double, MAX_DEGREE + 1> r{};
  std::array<double, MAX_DEGREE + 1> phi{};
  for (const auto& [t, z] : used) {
    const double u = (t - shift) / scale;
    for (int j = 0; j < unknowns; ++j) phi[j] = std::pow(u, first_power + j);
    for (int j = 0; j < unknowns; ++j) {
      for (int l = 0; l < unknowns; ++l) a[j][l] += phi[j] * phi[l];
      r[j] += phi[j] * (z - b);
    }
  }
  double amax = 0;
  for (int j = 0; j < unknowns; ++j)
    for (int l = 0; l < unknowns; ++l) amax = std::max(amax, std::fabs(a[j][l]));
  if (!std::isfinite(amax) || !(amax > 0)) return std::nullopt;
  // The limit is relative to the largest matrix entry, so it does not depend on the number of
  // points.
  const double tolerance = PIVOT_TOLERANCE * amax;

  for (int c = 0; c < unknowns; ++c) {
    int pivot = c;
    for (int row = c + 1; row < unknowns; ++row) {
      if (std::fabs(a[row][c]) >= std::fabs(a[pivot][c])) pivot = row;
    }
    std::swap(a[c], a[pivot]);
    std::swap(r[c], r[pivot]);
    const double pv = a[c][c];
    // Written to reject NaN as well as tiny pivots. A pivot vanishes, for example, when the points
    // have fewer distinct t values than the fit has unknowns.
    if (!std::isfinite(pv) || !(std::fabs(pv) > tolerance)) return std::nullopt;
    for (int row = c + 1; row < unknowns; ++row) {
      const double factor = a[row][c] / pv;
      for (int l = c; l < unknowns; ++l) a[row][l] -= factor * a[c][l];
      r[row] -= factor * r[c];
    }
  }
  std::array<double, MAX_DEGREE + 1> s{};
  // Back substitution must run from the last row up, since each row needs the solutions below it.
  for (int j = unknowns - 1; j >= 0; --j) {
    double sum = r[j];
    for (int l = j + 1; l < unknowns; ++l) sum -= a[j][l] * s[l];
    s[j] = sum / a[j][j];
    if (!std::isfinite(s[j])) return std::nullopt;
  }

  TrendModel model;
  model.kind = trendline.kind;
  model.shift = shift;
  model.scale = scale;
  // Slot 0 keeps b when the intercept is fixed; the next line overwrites the other slots, or all
  // of them when it is not.
  model.normalized.assign(std::size_t(k + 1), b);
  for (int j = 0; j < unknowns; ++j) model.normalized[std::size_t(first_power + j)] = s[j];
  model.coefficients.assign(std::size_t(k + 1), 0.0);
  // Expands each power of (t - shift) / scale by the binomial theorem. With shift 20, scale 10 and
  // normalized {5, 3}, the m = 1 step has am = 0.3 and adds -6 and 0.3, giving coefficients {-1,
  // 0.3}.
  for (int m = 0; m <= k; ++m) {
    const double am = model.normalized[std::size_t(m)] / std::pow(scale, m);
    double binomial = 1;
    for (int j = 0; j <= m; ++j) {
      model.coefficients[std::size_t(j)] += am * binomial * std::pow(-shift, m - j);
      binomial *= double(m - j) / double(j + 1);
    }
  }
  for (const double c : model.coefficients)
    if (!std::isfinite(c)) return std::nullopt;

  double mean = 0;
  for (const auto& pt : used) mean += pt.second;
  mean /= double(p);
  double sse = 0, sst = 0;
  for (const auto& [t, z] : used) {
    const double e = z - evaluate_trend(model, t);
    sse += e * e;
    // The total is measured from the fixed intercept if there is one, otherwise from the mean.
    // Both sums are in fit space, so an exponential's R² describes ln y. A total of 0 leaves R²
    // unset.
    const double d = fixed ? z - b : z - mean;
    sst += d * d;
  }
  if (std::isfinite(sst) && sst > 0 && std::isfinite(sse)) model.r_squared = 1 - sse / sst;
  return model;
}

// Horner's scheme from the highest power down. With shift 20, scale 10 and normalized {5, 3}, t =
// 30 gives u = 1 and 3 * 1 + 5 = 8.
double evaluate_trend(const TrendModel& model, double t) {
  const double u = (t - model.shift) / model.scale;
  double y = 0;
  for (auto it = model.normalized.rbegin(); it != model.normalized.rend(); ++it) y = y * u + *it;
  return y;
}

std::string format_trend_number(double x) {
  if (!std::isfinite(x)) return "#NUM!";
  if (x == 0) return "0";
  const double magnitude = std::fabs(x);
  // Below this range four decimals could round a nonzero value to 0, as with 0.00003, so
  // scientific notation takes over there and for very large values.
  if (magnitude >= 1e-4 && magnitude < 1e11) return fixed4(x);
  return core::scientific_text(x, 5);
}

std::string trend_equation_text(const TrendModel& model) {
  const double c0 = model.coefficients.size() > 0 ? model.coefficients[0] : 0.0;
  const double c1 = model.coefficients.size() > 1 ? model.coefficients[1] : 0.0;
  // For exponential and power fits c0 is the logarithm of the leading factor, so exp brings it
  // back to the scale of y.
  switch (fit_of(model.kind)) {
    case Fit::Exponential: return "y = " + format_trend_number(std::exp(c0)) + "e^(" + format_trend_number(c1) + "x)";
    case Fit::Power: return "y = " + format_trend_number(std::exp(c0)) + "x^" + format_trend_number(c1);
    case Fit::Logarithmic: return join_equation_terms({{c1, "ln(x)"}, {c0, ""}});
    default: break;
  }
  std::vector<std::pair<double, std::string>> terms;
  for (std::size_t j = model.coefficients.size(); j-- > 0;) {
    terms.emplace_back(model.coefficients[j], power_suffix(int(j)));
  }
  return join_equation_terms(terms);
}

std::string r_squared_text(const TrendModel& model) {
  return "R\xC2\xB2 = " + (model.r_squared ? format_trend_number(*model.r_squared) : std::string("#N/A"));
}

std::uint32_t moving_average_window(std::uint32_t period) { return std::clamp<std::uint32_t>(period, 2, 255); }

std::string trendline_default_name(const model::TrendlineKind& kind, std::string_view series_name) {
  std::string name;
  switch (fit_of(kind)) {
    case Fit::Linear: name = "Linear"; break;
    case Fit::Exponential: name = "Expon."; break;
    case Fit::Logarithmic: name = "Log."; break;
    case Fit::Polynomial: name = "Poly."; break;
    case Fit::Power: name = "Power"; break;
    case Fit::MovingAverage:
      // The name shows the clamped window, so a period of 1 reads "2 per. Mov. Avg.".
      name = std::to_string(moving_average_window(std::get<model::TrendMovingAverage>(kind).period)) +
             " per. Mov. Avg.";
      break;
  }
  return name + " (" + std::string(series_name) + ")";
}

}  // namespace quorvel::chart
