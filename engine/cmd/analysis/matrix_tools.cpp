// Correlation and covariance matrices over the series of one range, and the rank-and-percentile table.

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "engine/cmd/analysis/analysis_report.hpp"

namespace quorvel::engine::analysis {

namespace {

using core::ErrorKind;
using core::Value;

// Holds three tools that read one range as several series. Correlation and covariance share
// read_variables, which works out each mean and sum of squares once, and matrix_report, which lays
// out the grid and asks a small function for each cell. Ranking works apart from them: it turns
// numbers into integer keys, sorts these together with their positions and writes four columns per
// series.
constexpr std::size_t VARIABLE_LIMIT = 256;

struct Variable {
  NumberSeries series;
  double mean = 0;
  double ss = 0;  // sum of squared deviations from the mean
};

core::Result<std::vector<Variable>, EngineError> read_variables(const Engine& engine, const Json& params) {
  auto input = read_input_range(engine, params, {"range", "input"});
  if (!input) return core::Err{input.error()};
  auto series = read_series(engine, *input, grouped_by_rows(params), bool_param(params, "labels"),
                            [](std::size_t i) { return "Column " + std::to_string(i + 1); });
  if (!series) return core::Err{series.error()};
  // Cells grow with the square of the count: 256 variables already fill 32,896.
  if (series->size() > VARIABLE_LIMIT) return core::Err{toolpak_invalid("too many variables (256 at most)")};
  std::vector<Variable> out;
  out.reserve(series->size());
  for (AnalysisSeries& s : *series) {
    // Blanks are not skipped, because cross_sum pairs values by index and a dropped blank would
    // shift every later pair.
    auto numbers = series_numbers(s.cells, false);
    if (!numbers) return core::Err{numbers.error()};
    Variable v;
    v.series = NumberSeries{std::move(s.label), std::move(*numbers)};
    const std::vector<double>& x = v.series.values;
    double sum = 0;
    for (double d : x) sum += d;
    // An empty series gets a NaN mean while ss stays 0, so the cell functions test for emptiness
    // or spread before using it.
    v.mean = sum / static_cast<double>(x.size());
    for (double d : x) v.ss += (d - v.mean) * (d - v.mean);
    out.push_back(std::move(v));
  }
  return out;
}

// Stops at the shorter list, though each mean covers its whole series. For {1, 2, 3} and {2, 4,
// 9}, with means 2 and 5, the sum is 3 + 0 + 4 = 7.
double cross_sum(const Variable& e, const Variable& i) {
  const std::size_t n = std::min(e.series.values.size(), i.series.values.size());
  double s = 0;
  for (std::size_t j = 0; j < n; ++j) s += (i.series.values[j] - i.mean) * (e.series.values[j] - e.mean);
  return s;
}

// Fills the diagonal and the triangle below it, as the upper half would repeat the same values.
// Row and column 0 hold the labels, which is why the loops count from 1.
template <class Cell>
ToolResult matrix_report(const Engine& engine, const Json& params, Cell cell) {
  auto vars = read_variables(engine, params);
  if (!vars) return core::Err{vars.error()};
  AnalysisReport report;
  for (std::uint32_t e = 1; e <= vars->size(); ++e) {
    const Variable& row = (*vars)[e - 1];
    report_put_text(report, 0, e, row.series.label);
    report_put_text(report, e, 0, row.series.label);
    for (std::uint32_t i = 1; i <= e; ++i) report.put(e, i, cell(row, (*vars)[i - 1], i == e));
  }
  return report;
}

}  // namespace

ToolResult covariance_report(const Engine& engine, const Json& params) {
  return matrix_report(engine, params, [](const Variable& e, const Variable& i, bool diagonal) {
    // Divides by n, not n - 1: the example pair gives 7 / 3, about 2.33.
    const double n = static_cast<double>(e.series.values.size());
    if (n == 0) return Value::error(ErrorKind::Div0);
    return number_cell((diagonal ? e.ss : cross_sum(e, i)) / n);
  });
}

ToolResult correlation_report(const Engine& engine, const Json& params) {
  return matrix_report(engine, params, [](const Variable& e, const Variable& i, bool diagonal) {
    // Comes before the spread test, so a constant series still correlates as 1 with itself.
    if (diagonal) return Value::number(1);
    // The negated comparison catches NaN as well as zero spread. With sums of squares 2 and 26,
    // the example gives 7 / √52, about 0.97.
    if (e.series.values.empty() || !(e.ss * i.ss > 0)) return Value::error(ErrorKind::Div0);
    return number_cell(cross_sum(e, i) / std::sqrt(e.ss * i.ss));
  });
}

ToolResult rank_percentile_report(const Engine& engine, const Json& params) {
  auto input = read_input_range(engine, params, {"range", "input"});
  if (!input) return core::Err{input.error()};
  auto series = read_series(engine, *input, grouped_by_rows(params), bool_param(params, "labels"),
                            [](std::size_t i) { return "Column" + std::to_string(i + 1); });
  if (!series) return core::Err{series.error()};
  AnalysisReport report;
  for (std::uint32_t s = 0; s < series->size(); ++s) {
    const AnalysisSeries& one = (*series)[s];
    const std::uint32_t c = 4 * s;
    report_put_texts(report, 0, c, {"Point", one.label, "Rank", "Percent"});
    std::vector<std::uint32_t> points;
    std::vector<std::uint64_t> keys;  // largest first: the complement of the total-order key
    std::uint32_t p = 0;
    for (const Value& v : one.cells) {
      // Blanks advance the point too, so it names the position in the series: 5, blank, 7 gives
      // points 1 and 3.
      ++p;
      if (v.is_number()) {
        points.push_back(p);
        keys.push_back(~total_order_key(v.as_number()));
      } else if (!v.is_empty()) {
        return core::Err{EngineError::message(std::string(NON_NUMERIC))};
      }
    }
    const std::size_t m = points.size();
    radix_sort_keys(keys, points);  // stable: equal values keep their points ascending
    // Each pass handles one run of equal keys, which share rank and percent. For 10, 20, 20, 30
    // the 30 ranks 1 at 100%, both 20s rank 2 at 33.3%, and the 10 ranks 4 at 0%.
    for (std::size_t g = 0; g < m;) {
      std::size_t end = g + 1;
      while (end < m && keys[end] == keys[g]) ++end;
      // g values are greater than this one and m - end smaller.
      const double rank = static_cast<double>(g + 1);
      double percent = 1;
      // Cuts to three decimals, so 2/3 becomes 0.666. The tiny addend keeps a quotient just under
      // a whole thousandth from losing one. A lone number skips this, since m - 1 would be 0, and
      // stays at 100%.
      if (m >= 2) percent = std::floor(static_cast<double>(m - end) / static_cast<double>(m - 1) * 1000 + 0.000000001) / 1000;
      // Complementing again undoes the reversal, so the original number comes back from the key.
      const Value value = number_cell(from_total_order_key(~keys[g]));
      for (std::size_t k = g; k < end; ++k) {
        const auto row = static_cast<std::uint32_t>(k + 1);
        report.put(row, c, Value::number(points[k]));
        report.put(row, c + 1, value);
        report.put(row, c + 2, Value::number(rank));
        report.put(row, c + 3, number_cell(percent));
        report.percent_cells.push_back({row, c + 3});
      }
      g = end;
    }
  }
  return report;
}

}  // namespace quorvel::engine::analysis
