// The two-sample tools: the F-test for variances and the paired, equal-variance and Welch t-tests.

#include <cmath>
#include <string>

#include "engine/cmd/analysis/analysis_report.hpp"

namespace quorvel::engine::analysis {

namespace {

using core::ErrorKind;
using core::Value;

// One side of a test. The count is held as a double so that the formulas below, such as 1 / x.n,
// never fall into integer division.
struct Sample {
  NumberSeries series;
  double n = 0, mean = 0, variance = 0;
};

// Reads the range under one parameter key as a single series. The shape decides the direction: a
// range wider than one column is read as a row, and anything else, a single cell included, as a
// column. A block with several rows and several columns is refused, and only the first series read
// is handed back.
core::Result<AnalysisSeries, EngineError> read_single_range_series(const Engine& engine, const Json& params,
                                                                    std::string_view key, std::string_view label) {
  auto input = read_input_range(engine, params, {key});
  if (!input) return core::Err{input.error()};
  const core::RangeRef& r = input->range;
  const bool wide = r.end.col > r.start.col, tall = r.end.row > r.start.row;
  if (wide && tall) return core::Err{EngineError::message("Input range must be a single row or column.")};
  const std::string text(label);
  auto series = read_series(engine, *input, wide, bool_param(params, "labels"), [&](std::size_t) { return text; });
  if (!series) return core::Err{series.error()};
  if (series->empty()) return core::Err{toolpak_invalid("empty input range")};
  return std::move(series->front());
}

// Needs at least one value, since the mean divides by the count; read_two_samples has already
// refused fewer than two.
Sample describe(NumberSeries s) {
  Sample out;
  out.n = static_cast<double>(s.values.size());
  double sum = 0;
  for (double x : s.values) sum += x;
  out.mean = sum / out.n;
  out.variance = sample_variance(s.values);
  // The move comes last because the mean and the variance above still read s.values.
  out.series = std::move(s);
  return out;
}

// The paired test passes false for skip_blanks and the other tests pass true: pairs are matched by
// index, so a blank dropped from one range would shift its later values against the other range.
core::Result<std::pair<Sample, Sample>, EngineError> read_two_samples(const Engine& engine, const Json& params,
                                                                      bool skip_blanks) {
  auto a = read_single_range_series(engine, params, "range1", "Variable 1");
  if (!a) return core::Err{a.error()};
  auto b = read_single_range_series(engine, params, "range2", "Variable 2");
  if (!b) return core::Err{b.error()};
  auto xa = series_numbers(a->cells, skip_blanks);
  if (!xa) return core::Err{xa.error()};
  auto xb = series_numbers(b->cells, skip_blanks);
  if (!xb) return core::Err{xb.error()};
  // With a single number n - 1 would be 0, and that term is a degree of freedom in each report and
  // a divisor in the unequal-variance one.
  if (xa->size() < 2 || xb->size() < 2)
    return core::Err{EngineError::message("Each input range needs at least two numbers.")};
  return std::pair{describe(NumberSeries{a->label, std::move(*xa)}), describe(NumberSeries{b->label, std::move(*xb)})};
}

core::Result<double, EngineError> read_alpha(const Json& params) {
  const double alpha = number_param(params, "alpha").value_or(0.05);
  // Written as a negated range test so that NaN is refused too. Both ends are excluded: 0 and 1
  // are errors, and an absent alpha has already become 0.05.
  if (!(alpha > 0 && alpha < 1)) return core::Err{toolpak_invalid("alpha must be between 0 and 1")};
  return alpha;
}

// `hypothesizedDifference` wins whenever it is present, even as 0; `difference` is read only in
// its absence, and with neither the test is against 0.
double hypothesized_difference(const Json& params) {
  if (auto hd = number_param(params, "hypothesizedDifference")) return *hd;
  return number_param(params, "difference").value_or(0);
}

// Fills rows 0 to 5, leaving row 1 empty, with x in column 1 and y in column 2. Callers carry on
// from row 6, so a row added here means moving theirs.
void put_heading(AnalysisReport& report, std::string_view title, const Sample& x, const Sample& y) {
  report_put_text(report, 0, 0, title);
  report_put_text(report, 2, 1, x.series.label);
  report_put_text(report, 2, 2, y.series.label);
  report_put_row(report, 3, "Mean", number_cell(x.mean), number_cell(y.mean));
  report_put_row(report, 4, "Variance", number_cell(x.variance), number_cell(y.variance));
  report_put_row(report, 5, "Observations", number_cell(x.n), number_cell(y.n));
}

// Writes seven rows, r to r + 6. A t that is not finite, as when the standard error is 0, turns
// both probabilities into Div0, while the critical values are still worked out because they depend
// on alpha and df alone.
void put_t_rows(AnalysisReport& report, std::uint32_t r, double hd, double df, double t, double alpha) {
  const bool t_finite = std::isfinite(t);
  const Value div0 = Value::error(ErrorKind::Div0);
  report_put_row(report, r, "Hypothesized Mean Difference", number_cell(hd), Value());
  report_put_row(report, r + 1, "df", number_or(df, ErrorKind::Div0), Value());
  report_put_row(report, r + 2, "t Stat", number_or(t, ErrorKind::Div0), Value());
  // The right tail is taken at |t|, so t = -2 and t = 2 give the same probability.
  report_put_row(report, r + 3, "P(T<=t) one-tail",
                 t_finite ? call_sheet_function_numbers("T.DIST.RT", std::fabs(t), df) : div0, Value());
  // T.INV works from the left tail, so an alpha of 0.05 asks for the 0.95 quantile. T.INV.2T below
  // takes alpha whole because it splits it over both tails itself.
  report_put_row(report, r + 4, "t Critical one-tail", call_sheet_function_numbers("T.INV", 1 - alpha, df), Value());
  report_put_row(report, r + 5, "P(T<=t) two-tail",
                 t_finite ? call_sheet_function_numbers("T.DIST.2T", std::fabs(t), df) : div0, Value());
  report_put_row(report, r + 6, "t Critical two-tail", call_sheet_function_numbers("T.INV.2T", alpha, df), Value());
}

}  // namespace

// Works with plain sums of squares, since dividing each by n would cancel out. For 1, 2, 3 against
// 2, 4, 6 the sums are sx = 2, sy = 8 and sxy = 4, so the result is 4 / sqrt(16) = 1.
Value pearson_value(const std::vector<double>& xs, const std::vector<double>& ys) {
  if (xs.empty()) return Value::error(ErrorKind::Div0);
  const auto mean = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return s / static_cast<double>(v.size());
  };
  const double mx = mean(xs), my = mean(ys);
  double sx = 0, sy = 0, sxy = 0;
  for (double x : xs) sx += (x - mx) * (x - mx);
  for (double y : ys) sy += (y - my) * (y - my);
  // A series whose values are all equal has no spread and would divide by 0. The negated test
  // catches NaN as well.
  if (!(sx * sy > 0)) return Value::error(ErrorKind::Div0);
  // The lengths are not checked here, so the shorter list bounds the index.
  const std::size_t n = std::min(xs.size(), ys.size());
  for (std::size_t i = 0; i < n; ++i) sxy += (ys[i] - my) * (xs[i] - mx);
  return number_cell(sxy / std::sqrt(sx * sy));
}

ToolResult f_test_report(const Engine& engine, const Json& params) {
  auto alpha = read_alpha(params);
  if (!alpha) return core::Err{alpha.error()};
  auto samples = read_two_samples(engine, params, true);
  if (!samples) return core::Err{samples.error()};
  const auto& [x, y] = *samples;
  AnalysisReport report;
  put_heading(report, "F-Test Two-Sample for Variances", x, y);
  report_put_row(report, 6, "df", number_cell(x.n - 1), number_cell(y.n - 1));
  // A zero variance in y gives infinity or NaN rather than a trap, and F, its probability and its
  // critical value then all stay Div0.
  const double f = x.variance / y.variance;
  Value fv = Value::error(ErrorKind::Div0), p = fv, c = fv;
  if (std::isfinite(f)) {
    fv = number_cell(f);
    // The tail follows the side of 1 that F falls on: variances 2 and 8 give 0.25 and the left
    // tail, 8 and 2 give 4 and the right tail. The probability and the critical value must come
    // from the same tail.
    if (f < 1) {
      p = call_sheet_function("F.DIST", {Value::number(f), Value::number(x.n - 1), Value::number(y.n - 1), Value::boolean(true)});
      c = call_sheet_function_numbers("F.INV", *alpha, x.n - 1, y.n - 1);
    } else {
      p = call_sheet_function_numbers("F.DIST.RT", f, x.n - 1, y.n - 1);
      c = call_sheet_function_numbers("F.INV.RT", *alpha, x.n - 1, y.n - 1);
    }
  }
  report_put_row(report, 7, "F", fv, Value());
  report_put_row(report, 8, "P(F<=f) one-tail", p, Value());
  report_put_row(report, 9, "F Critical one-tail", c, Value());
  return report;
}

ToolResult t_test_equal_report(const Engine& engine, const Json& params) {
  auto alpha = read_alpha(params);
  if (!alpha) return core::Err{alpha.error()};
  const double hd = hypothesized_difference(params);
  auto samples = read_two_samples(engine, params, true);
  if (!samples) return core::Err{samples.error()};
  const auto& [x, y] = *samples;
  AnalysisReport report;
  put_heading(report, "t-Test: Two-Sample Assuming Equal Variances", x, y);
  const double df = x.n + y.n - 2;
  // Each variance is weighted by its own degrees of freedom: variances 4 and 7 from 3 and 5
  // numbers give (7 * 4 + 4 * 2) / 6 = 6.
  const double pooled = (y.variance * (y.n - 1) + x.variance * (x.n - 1)) / df;
  report_put_row(report, 6, "Pooled Variance", number_cell(pooled), Value());
  const double t = (x.mean - y.mean - hd) / std::sqrt(pooled * (1 / x.n + 1 / y.n));
  put_t_rows(report, 7, hd, df, t, *alpha);
  return report;
}

ToolResult t_test_paired_report(const Engine& engine, const Json& params) {
  auto alpha = read_alpha(params);
  if (!alpha) return core::Err{alpha.error()};
  const double hd = hypothesized_difference(params);
  auto samples = read_two_samples(engine, params, false);
  if (!samples) return core::Err{samples.error()};
  const auto& [x, y] = *samples;
  // Must come before the loop below, which uses x's index on y's values.
  if (x.series.values.size() != y.series.values.size())
    return core::Err{EngineError::message("Input ranges must have the same number of values.")};
  AnalysisReport report;
  put_heading(report, "t-Test: Paired Two Sample for Means", x, y);
  report_put_row(report, 6, "Pearson Correlation", pearson_value(x.series.values, y.series.values), Value());
  std::vector<double> d;
  d.reserve(x.series.values.size());
  double sum = 0;
  for (std::size_t i = 0; i < x.series.values.size(); ++i) {
    d.push_back(x.series.values[i] - y.series.values[i]);
    sum += d.back();
  }
  const double md = sum / x.n, vd = sample_variance(d);
  // A one-sample t on the differences: 1, 2, 3 have mean 2 and variance 1, so against 0 t is 2 /
  // (1 / sqrt(3)), about 3.46. Differences that are all equal leave no spread, and put_t_rows then
  // reports Div0.
  const double t = (md - hd) / (std::sqrt(vd) / std::sqrt(x.n));
  put_t_rows(report, 7, hd, x.n - 1, t, *alpha);
  return report;
}

ToolResult t_test_unequal_report(const Engine& engine, const Json& params) {
  auto alpha = read_alpha(params);
  if (!alpha) return core::Err{alpha.error()};
  const double hd = hypothesized_difference(params);
  auto samples = read_two_samples(engine, params, true);
  if (!samples) return core::Err{samples.error()};
  const auto& [x, y] = *samples;
  AnalysisReport report;
  put_heading(report, "t-Test: Two-Sample Assuming Unequal Variances", x, y);
  const double a = x.variance / x.n, b = y.variance / y.n, s = b + a;
  // Variances 4 and 9 from 4 and 9 numbers give a = b = 1 and s = 2, so df is 4 / (1/8 + 1/3),
  // about 8.73, rounded to 9.
  const double df = std::round(s * s / (b * b / (y.n - 1) + a * a / (x.n - 1)));  // halves away from zero
  const double t = (x.mean - y.mean - hd) / std::sqrt(s);
  // Starts at row 6, one higher than the other t-tests, because this report has no row of its own
  // between the heading and the t rows.
  put_t_rows(report, 6, hd, df, t, *alpha);
  return report;
}

}  // namespace quorvel::engine::analysis
