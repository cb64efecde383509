// The descriptive statistics tool: a block of summary rows per series, the k-th largest and smallest
// values and the confidence half-width of the mean.

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>

#include "engine/cmd/analysis/analysis_report.hpp"
#include "engine/params.hpp"

namespace quorvel::engine::analysis {

namespace {

using core::ErrorKind;
using core::Value;

// Builds one two-column block of label and value per series, side by side in a single report.
// Parameters are checked first, then each series is reduced to its numbers, which are kept both in
// input order and sorted: the mode needs both lists, the median, extremes and k-th values only the
// sorted one. A running row counter places the lines, so the order of the report_put_stat calls is
// the layout. Statistics that need more numbers than a series has come out as error cells, while a
// non-numeric series fails the whole report.
std::string column_default_label(std::size_t n) { return "Column" + std::to_string(n); }

// Advances the caller's row, so lines that are switched off leave no gap and later ones move up.
void report_put_stat(AnalysisReport& report, std::uint32_t& row, std::uint32_t col, std::string_view label, Value value) {
  report_put_text(report, row, col, label);
  report_put_value(report, row, col + 1, std::move(value));
  ++row;
}

// Fractions are cut off, so 2.7 becomes 2. Anything below 1 counts as if the parameter were
// absent.
std::optional<std::uint64_t> kth_param(const Json& params, std::string_view key) {
  const std::optional<double> k = number_param(params, key);
  if (!k || !(*k >= 1)) return std::nullopt;
  // The literal rounds to 2^64 as a double. Converting a value that large to a 64-bit integer is
  // undefined, so it saturates instead.
  if (*k >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(*k);
}

// The most frequent value (by bit pattern) occurring at least twice, the first in input order among
// those equally frequent; `sorted` holds the same values ordered so that equal patterns are adjacent.
Value mode_of(const std::vector<double>& x, const std::vector<double>& sorted) {
  // Starting at 1 keeps values that occur once from ever becoming candidates.
  std::size_t best = 1;
  std::unordered_set<std::uint64_t> candidates;
  for (std::size_t i = 0; i < sorted.size();) {
    // Comparing bits puts 0 and -0 in separate runs, although they are equal as numbers.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(sorted[i]);
    std::size_t j = i + 1;
    while (j < sorted.size() && std::bit_cast<std::uint64_t>(sorted[j]) == bits) ++j;
    if (j - i > best) {
      best = j - i;
      candidates.clear();
    }
    if (j - i == best && best >= 2) candidates.insert(bits);
    i = j;
  }
  // Scanning the input order settles ties: 3, 1, 3, 1, 2 leaves 1 and 3 as candidates with two
  // each, and 3 is returned because it comes first.
  for (double v : x)
    if (candidates.contains(std::bit_cast<std::uint64_t>(v))) return number_cell(v);
  return Value::error(ErrorKind::NA);
}

}  // namespace

ToolResult descriptive_report(const Engine& engine, const Json& params) {
  auto input = read_input_range(engine, params, {"range", "input"});
  if (!input) return core::Err{input.error()};
  auto series = read_series(engine, *input, grouped_by_rows(params), bool_param(params, "labels"),
                            [](std::size_t i) { return column_default_label(i + 1); });
  if (!series) return core::Err{series.error()};
  // Without the parameter the summary is on, so a request with just a range still yields a report.
  const bool summary = find_param(params, "summary") != nullptr ? bool_param(params, "summary") : true;
  std::optional<double> confidence = number_param(params, "confidence");
  if (confidence) {
    // A fraction is taken as a share, so 0.95 becomes 95. Exactly 1 stays 1 percent, and 100 is
    // refused.
    if (*confidence > 0 && *confidence < 1) *confidence *= 100;
    if (!(*confidence > 0 && *confidence < 100))
      return core::Err{toolpak_invalid("the confidence level must be between 0 and 100")};
  }
  const std::optional<std::uint64_t> largest = kth_param(params, "kthLargest");
  const std::optional<std::uint64_t> smallest = kth_param(params, "kthSmallest");
  if (!summary && !confidence && !largest && !smallest)
    return core::Err{toolpak_invalid("choose at least one of summary, confidence, kthLargest or kthSmallest")};

  AnalysisReport report;
  const Value div0 = Value::error(ErrorKind::Div0), num = Value::error(ErrorKind::Num);
  for (std::uint32_t g = 0; g < series->size(); ++g) {
    auto numbers = series_numbers((*series)[g].cells, true);
    if (!numbers) return core::Err{numbers.error()};
    const std::vector<double>& x = *numbers;
    const std::uint32_t col = 2 * g;
    report_put_text(report, 0, col, (*series)[g].label);
    const std::size_t n = x.size();
    const double dn = static_cast<double>(n);
    std::vector<double> s = x;
    sort_total_order(s);
    double sum = 0;
    for (double v : x) sum += v;
    const double mean = sum / dn;
    double ss = 0;
    for (double v : x) ss += (v - mean) * (v - mean);
    // NaN for fewer than two numbers also makes the var > 0 tests below false.
    const double var = n >= 2 ? ss / (dn - 1) : std::nan("");
    std::uint32_t row = 2;
    if (summary) {
      report_put_stat(report, row, col, "Mean", number_or(mean, ErrorKind::Div0));
      report_put_stat(report, row, col, "Standard Error", n < 2 ? div0 : number_or(std::sqrt(var) / std::sqrt(dn), ErrorKind::Div0));
      double median = std::nan("");
      // For 1, 2, 4, 9 this is (2 + 4) * 0.5 = 3. The n > 0 guard matters because n / 2 - 1 would
      // wrap around on an empty list.
      if (n > 0) median = n % 2 == 1 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) * 0.5;
      report_put_stat(report, row, col, "Median", number_or(median, ErrorKind::Num));
      report_put_stat(report, row, col, "Mode", mode_of(x, s));
      report_put_stat(report, row, col, "Standard Deviation", n < 2 ? div0 : number_or(std::sqrt(var), ErrorKind::Div0));
      report_put_stat(report, row, col, "Sample Variance", n < 2 ? div0 : number_or(var, ErrorKind::Div0));
      double z3 = 0, z4 = 0;
      // With no spread, sd would be 0 and every z undefined.
      if (var > 0) {
        const double sd = std::sqrt(var);
        for (double v : x) {
          const double z = (v - mean) / sd;
          z3 += z * z * z;
          z4 += z * z * z * z;
        }
      }
      // The divisors reach 0 for one to three numbers, but the n < 4 test then discards the
      // result. For 1, 2, 3, 4, z4 is 3.69 and the result is 12.3 - 13.5 = -1.2.
      const double kurt = z4 * dn * (dn + 1) / ((dn - 1) * (dn - 2) * (dn - 3)) - 3 * (dn - 1) * (dn - 1) / ((dn - 2) * (dn - 3));
      report_put_stat(report, row, col, "Kurtosis", n < 4 || !(var > 0) ? div0 : number_or(kurt, ErrorKind::Num));
      const double skew = dn / ((dn - 1) * (dn - 2)) * z3;
      report_put_stat(report, row, col, "Skewness", n < 3 || !(var > 0) ? div0 : number_or(skew, ErrorKind::Num));
      // An empty series shows 0 for range, minimum and maximum, but #NUM! for the median and
      // #DIV/0! for the mean.
      report_put_stat(report, row, col, "Range", n == 0 ? Value::number(0) : number_or(s[n - 1] - s[0], ErrorKind::Num));
      report_put_stat(report, row, col, "Minimum", n == 0 ? Value::number(0) : number_cell(s[0]));
      report_put_stat(report, row, col, "Maximum", n == 0 ? Value::number(0) : number_cell(s[n - 1]));
      report_put_stat(report, row, col, "Sum", number_or(sum, ErrorKind::Num));
      report_put_stat(report, row, col, "Count", Value::number(dn));
    }
    // k = 1 picks s[n - 1]. Testing k against n before indexing keeps the unsigned subtraction
    // from wrapping; a k beyond the count shows #NUM!.
    if (largest) {
      report_put_stat(report, row, col, "Largest(" + std::to_string(*largest) + ")",
                      *largest <= n ? number_cell(s[n - *largest]) : num);
    }
    if (smallest) {
      report_put_stat(report, row, col, "Smallest(" + std::to_string(*smallest) + ")",
                      *smallest <= n ? number_cell(s[*smallest - 1]) : num);
    }
    if (confidence) {
      // A level of 95 asks for the two-tailed 0.05 point with n - 1 degrees of freedom. For n of 0
      // or 1 the outcome is discarded in favour of #DIV/0!.
      const double t = number_of_value(call_sheet_function_numbers("T.INV.2T", 1 - *confidence / 100, dn - 1));
      const double half = t * std::sqrt(var) / std::sqrt(dn);
      report_put_stat(report, row, col, "Confidence Level(" + one_decimal(*confidence) + "%)",
                      n <= 1 ? div0 : number_or(half, ErrorKind::Div0));
    }
  }
  return report;
}

}  // namespace quorvel::engine::analysis
