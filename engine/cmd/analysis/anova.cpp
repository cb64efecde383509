// The single-factor analysis of variance: a summary per group and the ANOVA table.

#include <cmath>
#include <string>

#include "engine/cmd/analysis/analysis_report.hpp"

namespace quorvel::engine::analysis {

using core::ErrorKind;
using core::Value;

// Turns one input range into groups of numbers, then lays out a summary block and a variance table
// below it. Every input error returns before the report is started. A first pass over the groups
// yields the grand mean, which the second pass needs to add up the between-group sum of squares
// while it writes the summary rows. The table is built from those two sums, and its position
// depends on the number of groups.
ToolResult anova_single_report(const Engine& engine, const Json& params) {
  const double alpha = number_param(params, "alpha").value_or(0.05);
  // Percent signs are dropped without being applied, so "5%" arrives as 5 and is refused.
  if (!(alpha > 0 && alpha < 1)) return core::Err{toolpak_invalid("alpha must be between 0 and 1")};
  auto input = read_input_range(engine, params, {"range", "input"});
  if (!input) return core::Err{input.error()};
  auto series = read_series(engine, *input, grouped_by_rows(params), bool_param(params, "labels"),
                            [](std::size_t i) { return "Column " + std::to_string(i + 1); });
  if (!series) return core::Err{series.error()};
  std::vector<NumberSeries> groups;
  for (AnalysisSeries& s : *series) {
    auto numbers = series_numbers(s.cells, true);
    if (!numbers) return core::Err{numbers.error()};
    groups.push_back(NumberSeries{std::move(s.label), std::move(*numbers)});
  }
  // Two groups keep dfb at 1 or more, and a number in each keeps sum / n defined.
  bool enough = groups.size() >= 2;
  for (const NumberSeries& g : groups) enough = enough && !g.values.empty();
  if (!enough) return core::Err{EngineError::message("Anova needs at least two groups, each with at least one number.")};

  const auto count = static_cast<std::uint32_t>(groups.size());
  double total = 0, n_all = 0;
  for (const NumberSeries& g : groups) {
    for (double x : g.values) total += x;
    n_all += static_cast<double>(g.values.size());
  }
  // Weighs every number equally, not every group: {1, 2, 3} and {5} give 11 / 4 = 2.75, not the
  // 3.5 that averaging the means 2 and 5 would give.
  const double grand = total / n_all;
  AnalysisReport report;
  report_put_text(report, 0, 0, "Anova: Single Factor");
  report_put_text(report, 2, 0, "SUMMARY");
  report_put_texts(report, 3, 0, {"Groups", "Count", "Sum", "Average", "Variance"});
  double ssb = 0, ssw = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const NumberSeries& g = groups[i];
    const double n = static_cast<double>(g.values.size());
    double sum = 0;
    for (double x : g.values) sum += x;
    const double mean = sum / n;
    double ss = 0;
    for (double x : g.values) ss += (x - mean) * (x - mean);
    // For those groups ssb is 3 * 0.75² + 1 * 2.25² = 6.75 and ssw is 2.
    ssb += n * (mean - grand) * (mean - grand);
    ssw += ss;
    const std::uint32_t row = 4 + i;
    report_put_text(report, row, 0, g.label);
    report_put_number(report, row, 1, n);
    report_put_number(report, row, 2, sum);
    report_put_number(report, row, 3, mean);
    report_put_value(report, row, 4, n >= 2 ? number_or(ss / (n - 1), ErrorKind::Div0) : Value::error(ErrorKind::Div0));
  }
  const double dfb = count - 1.0, dfw = n_all - count;
  // Groups fill rows 4 to count + 3, so two blank rows precede the table: two groups end at row 5
  // and the title lands on row 8.
  const std::uint32_t top = count + 6;
  report_put_text(report, top, 0, "ANOVA");
  report_put_texts(report, top + 1, 0, {"Source of Variation", "SS", "df", "MS", "F", "P-value", "F crit"});
  report_put_text(report, top + 2, 0, "Between Groups");
  report_put_number(report, top + 2, 1, ssb);
  report_put_number(report, top + 2, 2, dfb);
  const double msb = ssb / dfb;
  report_put_number(report, top + 2, 3, msb);
  // These defaults stand when every group holds a single number (dfw is 0) or ssw is not finite.
  Value msw = Value::error(ErrorKind::Div0);
  double f = std::nan("");
  if (dfw != 0 && std::isfinite(ssw)) {
    const double w = ssw / dfw;
    msw = number_cell(w);
    // If no group varies, w is 0 and the quotient is infinite or NaN, which number_or shows as
    // #DIV/0!.
    f = msb / w;
  }
  const Value div0 = Value::error(ErrorKind::Div0);
  report_put_value(report, top + 2, 4, number_or(f, ErrorKind::Div0));
  report_put_value(report, top + 2, 5,
                   dfw > 0 && std::isfinite(f) ? call_sheet_function_numbers("F.DIST.RT", f, dfb, dfw) : div0);
  // The critical value rests on alpha and the degrees of freedom alone, so it can appear even
  // where F is an error.
  report_put_value(report, top + 2, 6, dfw > 0 ? call_sheet_function_numbers("F.INV.RT", alpha, dfb, dfw) : div0);
  report_put_text(report, top + 3, 0, "Within Groups");
  report_put_number(report, top + 3, 1, ssw);
  report_put_number(report, top + 3, 2, dfw);
  report_put_value(report, top + 3, 3, msw);
  report_put_text(report, top + 5, 0, "Total");
  report_put_number(report, top + 5, 1, ssb + ssw);
  report_put_number(report, top + 5, 2, n_all - 1);
  return report;
}

}  // namespace quorvel::engine::analysis
