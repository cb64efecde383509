// Moving average and exponential smoothing of one series, with optional standard errors.

#include <cmath>
#include <optional>
#include <string>

#include "engine/cmd/analysis/analysis_report.hpp"

namespace quorvel::engine::analysis {

namespace {

using core::ErrorKind;
using core::Value;

using Forecasts = std::vector<std::optional<double>>;

// Both smoothing tools read their input here, so they share its shape rule and its errors.
core::Result<std::vector<double>, EngineError> read_single_series(const Engine& engine, const Json& params) {
  auto input = read_input_range(engine, params, {"range", "input"});
  if (!input) return core::Err{input.error()};
  const core::RangeRef& r = input->range;
  // A single cell is neither wide nor tall and passes, read as a column.
  const bool wide = r.end.col > r.start.col, tall = r.end.row > r.start.row;
  if (wide && tall) return core::Err{EngineError::message("Input range must be a single row or column.")};
  auto series = read_series(engine, *input, wide, bool_param(params, "labels"), [](std::size_t) { return std::string(); });
  if (!series) return core::Err{series.error()};
  if (series->empty()) return std::vector<double>{};
  return series_numbers(series->front().cells, false);
}

// Column 0 holds the forecasts and column 1, on request, the root mean square error of the last
// `w` of them. `x` must be as long as `forecasts`.
AnalysisReport smoothing_report(const std::vector<double>& x, const Forecasts& forecasts, std::size_t w,
                                const Json& params) {
  AnalysisReport report;
  const Value na = Value::error(ErrorKind::NA);
  for (std::size_t j = 0; j < forecasts.size(); ++j) {
    const auto row = static_cast<std::uint32_t>(j);
    report.put(row, 0, forecasts[j] ? number_cell(*forecasts[j]) : na);
  }
  if (!bool_param(params, "standardErrors")) return report;
  for (std::size_t j = 0; j < forecasts.size(); ++j) {
    const auto row = static_cast<std::uint32_t>(j);
    if (j + 1 < w) {
      report.put(row, 1, na);
      continue;
    }
    double sum = 0;
    bool all = true;
    // One missing forecast in the window voids the error. With a moving average of 3 the forecasts
    // start at index 2, so the errors start at index 4.
    for (std::size_t h = j + 1 - w; h <= j; ++h) {
      if (!forecasts[h]) {
        all = false;
        break;
      }
      sum += (x[h] - *forecasts[h]) * (x[h] - *forecasts[h]);
    }
    report.put(row, 1, all ? number_cell(std::sqrt(sum / static_cast<double>(w))) : na);
  }
  return report;
}

}  // namespace

ToolResult moving_average_report(const Engine& engine, const Json& params) {
  auto x = read_single_series(engine, params);
  if (!x) return core::Err{x.error()};
  const std::size_t n = x->size();
  const double k = number_param(params, "interval").value_or(3);
  // The negated test also refuses NaN. Empty input fails for any interval, since none is both at
  // least 1 and at most 0.
  if (!(k >= 1 && k - std::trunc(k) == 0 && k <= static_cast<double>(n)))
    return core::Err{EngineError::message("The interval must be a whole number from 1 to the number of data points.")};
  const auto window = static_cast<std::size_t>(k);
  Forecasts forecasts(n);
  // A running sum avoids adding up each window anew. For 3, 6, 9, 12 and an interval of 3 it is 18
  // at index 2, then 30 - 3 = 27 at index 3, giving 6 and 9.
  double running = 0;
  for (std::size_t j = 0; j < n; ++j) {
    running += (*x)[j];
    if (j >= window) running -= (*x)[j - window];
    if (j + 1 >= window) forecasts[j] = running / k;
  }
  return smoothing_report(*x, forecasts, window, params);
}

ToolResult exponential_smoothing_report(const Engine& engine, const Json& params) {
  auto x = read_single_series(engine, params);
  if (!x) return core::Err{x.error()};
  const std::size_t n = x->size();
  const double d = number_param(params, "damping").value_or(0.3);
  if (!(d >= 0 && d <= 1)) return core::Err{EngineError::message("The damping factor must be between 0 and 1.")};
  Forecasts forecasts(n);
  // The first point has no forecast and shows #N/A; the second takes the first value, the seed
  // that the recurrence below dereferences.
  if (n > 1) forecasts[1] = (*x)[0];
  // The damping factor weighs the previous forecast, not the new value: for 10, 20 and 0.3 the
  // third forecast is 0.7 * 20 + 0.3 * 10 = 17.
  for (std::size_t j = 2; j < n; ++j) forecasts[j] = (1 - d) * (*x)[j - 1] + d * *forecasts[j - 1];
  // Errors span three forecasts, so the first one appears at index 3.
  return smoothing_report(*x, forecasts, 3, params);
}

}  // namespace quorvel::engine::analysis
