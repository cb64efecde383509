// The regression tool: ordinary least squares of one Y column on up to 16 X columns, with the summary,
// ANOVA and coefficient tables, and on request residuals and a normal-probability table.

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <string>

#include "engine/cmd/analysis/analysis_report.hpp"
#include "engine/cmd/analysis/regression.hpp"

namespace quorvel::engine::analysis {

namespace {

using core::ErrorKind;
using core::Value;

// Counts columns, so with an intercept the coefficient table has at most 17 rows.
constexpr std::size_t X_COLUMN_LIMIT = 16;

// Meant for statistics that divide by a quantity that can be zero: a constant Y makes R Square
// NaN, and a perfect fit makes F infinite.
Value div0_unless_finite(double x) { return number_or(x, ErrorKind::Div0); }

}  // namespace

// Accepts 0.95 and 95 as the same level. An absent value is a success holding no number, so the
// caller picks the default, while an out-of-range one is an error.
core::Result<std::optional<double>, EngineError> confidence_level_param(const Json& params) {
  const std::optional<double> given = number_param(params, "confidence");
  if (!given) return std::optional<double>();
  double level = *given;
  // Exactly 1 isn't scaled: it means 1 percent, while 0.99 becomes 99.
  if (level > 0 && level < 1) level *= 100;
  // Written as a negated range test so that NaN, which fails each comparison, is refused as well;
  // 0 and 100 are refused too.
  if (!(level > 0 && level < 100)) return core::Err{toolpak_invalid("the confidence level must be between 0 and 100")};
  return std::optional<double>(level);
}

// Each column of `xs` must hold at least as many values as `y`, since they are indexed by Y's
// positions. The caller must also make sure that residual degrees of freedom remain, because the
// mean square divides by them. For x = 1, 2, 3 and y = 1, 2, 6 the slope is 5 / 2 = 2.5, the
// intercept 3 - 2.5 * 2 = -2, `sse` 1.5 and `ssr` 12.5.
std::optional<RegressionFit> least_squares_fit(const std::vector<double>& y, const std::vector<std::vector<double>>& xs,
                                               bool through_origin) {
  const std::size_t n = y.size(), k = xs.size();
  // Returning 0 through the origin turns the centring below into a no-op, so one set of loops
  // serves both models.
  const auto mean = [&](const std::vector<double>& v) {
    if (through_origin) return 0.0;
    if (v.empty()) return std::nan("");
    double s = 0;
    for (double d : v) s += d;
    return s / static_cast<double>(v.size());
  };
  const double ybar = mean(y);
  std::vector<double> xbar(k);
  for (std::size_t j = 0; j < k; ++j) xbar[j] = mean(xs[j]);
  // `a` is the k by k matrix of cross products of the centred X columns, stored by rows, and `b`
  // holds their products with the centred Y; `u` is scratch space for one observation.
  std::vector<double> a(k * k, 0.0), b(k, 0.0), u(k);
  for (std::size_t i = 0; i < n; ++i) {
    const double dy = y[i] - ybar;
    for (std::size_t j = 0; j < k; ++j) u[j] = xs[j][i] - xbar[j];
    for (std::size_t j = 0; j < k; ++j) {
      b[j] += dy * u[j];
      double* row = &a[j * k];
      const double uj = u[j];
      for (std::size_t m = 0; m < k; ++m) row[m] += u[m] * uj;
    }
  }
  double largest = 0;
  for (std::size_t j = 0; j < k; ++j) largest = std::max(largest, std::fabs(a[j * k + j]));
  // The tolerance scales with the data: a largest diagonal of 8 gives 8e-12. The tiny floor keeps
  // it above zero when every diagonal element is 0, as with constant X columns.
  const double tol = 1e-12 * std::max(largest, 2.2250738585072014e-308);
  // Starts as the identity and receives the same row operations as `a`; once `a` is reduced to the
  // identity, this holds its inverse.
  std::vector<double> inv(k * k, 0.0);
  for (std::size_t j = 0; j < k; ++j) inv[j * k + j] = 1;
  for (std::size_t c = 0; c < k; ++c) {
    std::size_t pivot = c;
    double best = -1;
    for (std::size_t r = c; r < k; ++r) {
      const double mag = std::fabs(a[r * k + c]);
      // With `>=` a tie goes to the lower row. A NaN magnitude is not picked; if the whole column
      // is NaN, the pivot stays at `c` and the test below catches it.
      if (mag >= best) {
        best = mag;
        pivot = r;
      }
    }
    // Copied out because the division below overwrites this element while the rest of the row
    // still needs it.
    const double p = a[pivot * k + c];
    // For x1 = 1, 2, 3 and x2 = 2, 4, 6 the matrix is 2, 4 / 4, 8. The first pivot is 4,
    // elimination leaves 0 in the second column, and the fit is refused here.
    if (std::isnan(p) || std::fabs(p) <= tol) return std::nullopt;
    if (pivot != c) {
      for (std::size_t m = 0; m < k; ++m) {
        std::swap(a[c * k + m], a[pivot * k + m]);
        std::swap(inv[c * k + m], inv[pivot * k + m]);
      }
    }
    for (std::size_t m = 0; m < k; ++m) {
      a[c * k + m] /= p;
      inv[c * k + m] /= p;
    }
    // Clears the column above the pivot as well as below it, so no back substitution is needed
    // afterwards.
    for (std::size_t r = 0; r < k; ++r) {
      if (r == c) continue;
      const double f = a[r * k + c];
      if (f == 0) continue;
      for (std::size_t m = 0; m < k; ++m) {
        a[r * k + m] -= f * a[c * k + m];
        inv[r * k + m] -= f * inv[c * k + m];
      }
    }
  }
  RegressionFit fit;
  std::vector<double> beta(k, 0.0);
  for (std::size_t j = 0; j < k; ++j)
    for (std::size_t m = 0; m < k; ++m) beta[j] += inv[j * k + m] * b[m];
  // Undoes the centring: the fitted plane passes through the means, so the intercept is the mean
  // of Y less each slope times its column's mean.
  double intercept = 0;
  if (!through_origin) {
    intercept = ybar;
    for (std::size_t j = 0; j < k; ++j) intercept -= beta[j] * xbar[j];
  }
  // Index 0 is the intercept in both models, so X column j sits at j + 1 here and in
  // `standard_errors`.
  fit.coefficients.push_back(intercept);
  fit.coefficients.insert(fit.coefficients.end(), beta.begin(), beta.end());
  fit.fitted.resize(n);
  // Uses the raw X values, as the intercept already accounts for the means. `ssr` is measured from
  // `ybar`, which is 0 through the origin, so the sums of squares are then uncentred.
  for (std::size_t i = 0; i < n; ++i) {
    double v = intercept;
    for (std::size_t j = 0; j < k; ++j) v += beta[j] * xs[j][i];
    fit.fitted[i] = v;
    fit.sse += (y[i] - v) * (y[i] - v);
    fit.ssr += (v - ybar) * (v - ybar);
  }
  const double dn = static_cast<double>(n), dk = static_cast<double>(k);
  fit.df_regression = dk;
  // An intercept costs one degree of freedom: with 10 observations and 2 X columns the counts are
  // 2, 7 and 9, and through the origin 2, 8 and 10.
  fit.df_residual = through_origin ? dn - dk : dn - dk - 1;
  fit.df_total = through_origin ? dn : dn - 1;
  const double mse = fit.sse / fit.df_residual;
  if (through_origin) {
    // A placeholder that keeps the X columns' errors at j + 1.
    fit.standard_errors.push_back(std::nan(""));
  } else {
    // The intercept's variance is the mean square times 1/n plus the quadratic form of the X means
    // in the inverse. In the example above that is 1.5 * (1/3 + 2 * 0.5 * 2) = 3.5, an error of
    // about 1.871.
    double q = 1 / dn;
    for (std::size_t j = 0; j < k; ++j)
      for (std::size_t m = 0; m < k; ++m) q += xbar[j] * inv[j * k + m] * xbar[m];
    fit.standard_errors.push_back(std::sqrt(q * mse));
  }
  for (std::size_t j = 0; j < k; ++j) fit.standard_errors.push_back(std::sqrt(inv[j * k + j] * mse));
  return fit;
}

// Checks shapes first, then reads numbers, fits, and only then fills the report, so a failure
// returns an error and no partial table. Rows and columns passed to the report are zero-based and
// relative to its top left corner.
ToolResult regression_report(const Engine& engine, const Json& params) {
  const bool labels = bool_param(params, "labels");
  auto yr = read_input_range(engine, params, {"inputY", "y"});
  if (!yr) return core::Err{yr.error()};
  auto xr = read_input_range(engine, params, {"inputX", "x"});
  if (!xr) return core::Err{xr.error()};
  if (yr->range.end.col != yr->range.start.col)
    return core::Err{EngineError::message("Input Y range must be a single column.")};
  // The fit pairs X and Y by position, so both ranges need the same height.
  if (yr->range.end.row - yr->range.start.row != xr->range.end.row - xr->range.start.row)
    return core::Err{EngineError::message("Input Y range and input X range must have the same number of rows.")};
  if (xr->range.end.col - xr->range.start.col + 1 > X_COLUMN_LIMIT)
    return core::Err{EngineError::message("Input X range must have " + std::to_string(X_COLUMN_LIMIT) + " columns or fewer.")};
  auto ys = read_series(engine, *yr, false, labels, [](std::size_t) { return std::string("Y"); });
  if (!ys) return core::Err{ys.error()};
  auto xss = read_series(engine, *xr, false, labels, [](std::size_t i) { return "X Variable " + std::to_string(i + 1); });
  if (!xss) return core::Err{xss.error()};
  auto y = series_numbers(ys->front().cells, false);
  if (!y) return core::Err{y.error()};
  std::vector<std::vector<double>> xs;
  for (const AnalysisSeries& s : *xss) {
    auto x = series_numbers(s.cells, false);
    if (!x) return core::Err{x.error()};
    xs.push_back(std::move(*x));
  }
  const bool origin = bool_param(params, "constantZero");
  const std::size_t n = y->size(), k = xs.size();
  // Leaves at least one residual degree of freedom, which the mean square divides by: two X
  // columns need 4 observations with an intercept and 3 without.
  if (origin ? n <= k : n <= k + 1) return core::Err{EngineError::message("Too few observations for this many X variables.")};
  const std::optional<RegressionFit> found = least_squares_fit(*y, xs, origin);
  if (!found) return core::Err{EngineError::message("The X variables are collinear; the regression can't be computed.")};
  auto level = confidence_level_param(params);
  if (!level) return core::Err{level.error()};
  const double c = level->value_or(95);
  const RegressionFit& fit = *found;

  AnalysisReport report;
  const double mse = fit.sse / fit.df_residual;
  // The total is the sum of the two parts, so R Square can't exceed 1. It is 0 when Y is constant
  // and fitted exactly, and R Square then becomes NaN.
  const double sst = fit.sse + fit.ssr;
  const double r2 = sst > 0 ? fit.ssr / sst : std::nan("");
  report_put_text(report, 0, 0, "SUMMARY OUTPUT");
  report_put_text(report, 2, 0, "Regression Statistics");
  report_put_text(report, 3, 0, "Multiple R");
  report_put_value(report, 3, 1, div0_unless_finite(std::sqrt(r2)));
  report_put_text(report, 4, 0, "R Square");
  report_put_value(report, 4, 1, div0_unless_finite(r2));
  report_put_text(report, 5, 0, "Adjusted R Square");
  // Compares mean squares instead of sums: with `sse` 1.5 on 1 degree of freedom and a total of 14
  // on 2, this is 1 - 1.5 / 7, about 0.786, against an R Square of about 0.893.
  report_put_value(report, 5, 1, div0_unless_finite(1 - mse / (sst / fit.df_total)));
  report_put_text(report, 6, 0, "Standard Error");
  report_put_value(report, 6, 1, div0_unless_finite(std::sqrt(mse)));
  report_put_text(report, 7, 0, "Observations");
  report_put_value(report, 7, 1, number_cell(static_cast<double>(n)));

  report_put_text(report, 9, 0, "ANOVA");
  report_put_texts(report, 10, 1, {"df", "SS", "MS", "F", "Significance F"});
  // A perfect fit has a mean square of 0, so F is infinite or NaN and both F and its significance
  // show the division error.
  const double f = (fit.ssr / fit.df_regression) / mse;
  report_put_text(report, 11, 0, "Regression");
  report_put_number(report, 11, 1, fit.df_regression);
  report_put_number(report, 11, 2, fit.ssr);
  report_put_number(report, 11, 3, fit.ssr / fit.df_regression);
  report_put_value(report, 11, 4, div0_unless_finite(f));
  report_put_value(report, 11, 5,
                   std::isfinite(f) ? call_sheet_function_numbers("F.DIST.RT", f, fit.df_regression, fit.df_residual)
                                    : Value::error(ErrorKind::Div0));
  report_put_text(report, 12, 0, "Residual");
  report_put_number(report, 12, 1, fit.df_residual);
  report_put_number(report, 12, 2, fit.sse);
  report_put_number(report, 12, 3, mse);
  report_put_text(report, 13, 0, "Total");
  report_put_number(report, 13, 1, fit.df_total);
  report_put_number(report, 13, 2, sst);

  // The table carries two pairs of limits, a fixed 95% pair and one at the requested level, even
  // when both levels are 95.
  const std::string lower = "Lower " + one_decimal(c) + "%", upper = "Upper " + one_decimal(c) + "%";
  report_put_texts(report, 15, 1,
                   {"Coefficients", "Standard Error", "t Stat", "P-value", "Lower 95%", "Upper 95%", lower, upper});
  const double t95 = number_of_value(call_sheet_function_numbers("T.INV.2T", 0.05, fit.df_residual));
  // T.INV.2T takes the probability left in both tails together, so a level of 90 passes 0.1.
  const double tc = number_of_value(call_sheet_function_numbers("T.INV.2T", 1 - c / 100, fit.df_residual));
  // The intercept is on row 16 and X column i on row 16 + i; its label is at i - 1 because the
  // labels have no entry for the intercept.
  for (std::size_t i = 0; i <= k; ++i) {
    const auto row = static_cast<std::uint32_t>(16 + i);
    report_put_text(report, row, 0, i == 0 ? std::string_view("Intercept") : std::string_view((*xss)[i - 1].label));
    const double coef = fit.coefficients[i];
    report_put_number(report, row, 1, coef);
    // Through the origin the intercept is a fixed 0, not an estimate. Its seven other cells show
    // #N/A, which also keeps its NaN standard error out of the arithmetic below.
    if (i == 0 && origin) {
      for (std::uint32_t col = 2; col <= 8; ++col) report_put_value(report, row, col, Value::error(ErrorKind::NA));
      continue;
    }
    const double s = fit.standard_errors[i], t = coef / s;
    report_put_value(report, row, 2, div0_unless_finite(s));
    report_put_value(report, row, 3, div0_unless_finite(t));
    report_put_value(report, row, 4,
                     std::isfinite(t) ? call_sheet_function_numbers("T.DIST.2T", std::fabs(t), fit.df_residual)
                                      : Value::error(ErrorKind::Div0));
    report_put_number(report, row, 5, coef - t95 * s);
    report_put_number(report, row, 6, coef + t95 * s);
    report_put_number(report, row, 7, coef - tc * s);
    report_put_number(report, row, 8, coef + tc * s);
  }

  // The last coefficient is on row 16 + k, so three blank rows separate the tables: with two X
  // columns it is row 18 and this block starts at row 22.
  const auto top = static_cast<std::uint32_t>(k + 20);
  const bool standardized = bool_param(params, "standardizedResiduals");
  // Standardized residuals extend the residual table, so asking for them brings in the table
  // itself.
  const bool residuals = standardized || bool_param(params, "residuals");
  const std::string& ylabel = ys->front().label;
  std::uint32_t probability_col = 0;
  if (residuals) {
    report_put_text(report, top, 0, "RESIDUAL OUTPUT");
    const std::string predicted = "Predicted " + ylabel;
    report_put_texts(report, top + 2, 0, {"Observation", predicted, "Residuals"});
    if (standardized) report_put_text(report, top + 2, 3, "Standard Residuals");
    // Divides by n - 1, not by the residual degrees of freedom, so this differs from the Standard
    // Error above. With `sse` 1.5 and 3 observations the scale is about 0.866, and a residual of
    // 0.5 standardizes to about 0.577.
    const double scale = std::sqrt(fit.sse / static_cast<double>(n - 1));
    for (std::size_t i = 0; i < n; ++i) {
      const auto row = static_cast<std::uint32_t>(top + 3 + i);
      const double e = (*y)[i] - fit.fitted[i];
      report_put_number(report, row, 0, static_cast<double>(i + 1));
      report_put_number(report, row, 1, fit.fitted[i]);
      report_put_number(report, row, 2, e);
      if (standardized) {
        if (!std::isfinite(scale) || !std::isfinite(e) || fit.sse / static_cast<double>(n - 1) == 0) {
          report_put_value(report, row, 3, Value::error(ErrorKind::Div0));
        } else {
          report_put_number(report, row, 3, e / scale);
        }
      }
    }
    // Leaves one blank column after the three or four residual columns; without that table the
    // probability output starts at column 0.
    probability_col = standardized ? 5 : 4;
  }
  if (bool_param(params, "normalProbability")) {
    const std::uint32_t p = probability_col;
    report_put_text(report, top, p, "PROBABILITY OUTPUT");
    report_put_text(report, top + 2, p, "Percentile");
    report_put_text(report, top + 2, p + 1, ylabel);
    // Sorts a copy. The rows of this table follow the size of Y, so they don't match the
    // observation numbers beside them.
    std::vector<double> sorted = *y;
    sort_total_order(sorted);
    for (std::size_t i = 0; i < n; ++i) {
      const auto row = static_cast<std::uint32_t>(top + 3 + i);
      // Midpoint percentiles: four observations give 12.5, 37.5, 62.5 and 87.5, so neither 0 nor
      // 100 occurs.
      report_put_number(report, row, p, 100 * (static_cast<double>(i) + 0.5) / static_cast<double>(n));
      report_put_number(report, row, p + 1, sorted[i]);
    }
  }
  return report;
}

}  // namespace quorvel::engine::analysis
