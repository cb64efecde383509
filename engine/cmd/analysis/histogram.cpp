// The histogram tool: counts per bin (given or evenly spaced), with cumulative percentages and a copy
// sorted by frequency on request.

#include <algorithm>
#include <cmath>
#include <compare>
#include <string>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/analysis/analysis_report.hpp"
#include "engine/open_workbook.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::analysis {

namespace {

using core::ErrorKind;
using core::Value;

// Counts the input numbers into bins whose values are inclusive upper bounds, with a last "More"
// row for whatever exceeds them all. Bins come from a second range when one is named, otherwise
// they are spaced evenly between the smallest and largest number. Either way they are sorted
// before counting, since the search for a number's bin relies on that. The finished rows are
// written once in bin order and, on request, again beside it in order of frequency.
constexpr std::size_t BIN_LIMIT = 100'000;
// Limits the number of intervals, so automatic spacing gives at most 1,001 bin values.
constexpr std::size_t AUTOMATIC_BIN_LIMIT = 1'000;

struct HistogramRow {
  Value label;  // the bin, or "More"
  std::uint64_t count = 0;
};

// The cells of the range row by row, the first one dropped with labels.
std::vector<Value> input_values(const Engine& engine, const InputRange& input, bool labels) {
  // The sheet index is used as it stands, so the input must have been resolved against the
  // workbook that is still active.
  std::vector<Value> out = range_values(*engine.active_book()->model->sheets[input.sheet], input.range);
  if (labels && !out.empty()) out.erase(out.begin());
  return out;
}

// A blank text counts as absent, which leads to automatic bins instead of an attempt to read a
// range.
bool has_text(const Json& params, std::string_view key) {
  const auto it = params.find(key);
  return it != params.end() && it->is_string() && !core::trim_white_space(it->get_ref<const std::string&>()).empty();
}

void write_histogram_table(AnalysisReport& report, bool cumulative, std::uint64_t n, std::uint32_t d,
                           const std::vector<HistogramRow>& rows) {
  report_put_texts(report, 0, d, {"Bin", "Frequency"});
  if (cumulative) report_put_text(report, 0, d + 2, "Cumulative %");
  // Accumulates in the order of the rows given, so the sorted copy gets its own percentages.
  // Counts 1, 2, 1 give 25%, 75% and 100%.
  std::uint64_t running = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto r = static_cast<std::uint32_t>(i + 1);
    report.put(r, d, rows[i].label);
    report.put(r, d + 1, Value::number(static_cast<double>(rows[i].count)));
    if (!cumulative) continue;
    running += rows[i].count;
    // n is 0 only with given bins, because automatic bins refuse empty data.
    report.put(r, d + 2, n == 0 ? Value::error(ErrorKind::Div0)
                                : number_cell(static_cast<double>(running) / static_cast<double>(n)));
    report.percent_cells.push_back({r, d + 2});
  }
}

}  // namespace

ToolResult histogram_report(const Engine& engine, const Json& params) {
  auto input = read_input_range(engine, params, {"range", "input"});
  if (!input) return core::Err{input.error()};
  const bool labels = bool_param(params, "labels");
  auto data = series_numbers(input_values(engine, *input, labels), true);
  if (!data) return core::Err{data.error()};
  std::vector<double> bins;
  if (params.is_object() && (has_text(params, "bins") || has_text(params, "binRange"))) {
    auto bin_range = read_input_range(engine, params, {"bins", "binRange"});
    if (!bin_range) return core::Err{bin_range.error()};
    auto given = series_numbers(input_values(engine, *bin_range, labels), true);
    if (!given) return core::Err{given.error()};
    bins = std::move(*given);
    if (bins.empty()) return core::Err{EngineError::message("The bin range holds no numbers.")};
  } else {
    if (data->empty()) return core::Err{EngineError::message("The input range holds no numbers.")};
    const auto [lo_it, hi_it] = std::minmax_element(data->begin(), data->end());
    const double lo = *lo_it, hi = *hi_it;
    // The square root of the count, rounded down, sets the number of intervals: 10 numbers give 3.
    const std::size_t a = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::floor(std::sqrt(static_cast<double>(data->size())))), 1, AUTOMATIC_BIN_LIMIT);
    // Equal extremes would repeat the same bin value, so one bin is enough.
    if (lo == hi) {
      bins.push_back(lo);
    } else {
      // One more value than intervals: 1 to 10 in three intervals gives 1, 4, 7, 10, counting 1,
      // 3, 3 and 3 numbers.
      for (std::size_t i = 0; i <= a; ++i) bins.push_back(static_cast<double>(i) * (hi - lo) / static_cast<double>(a) + lo);
    }
  }
  if (bins.size() > BIN_LIMIT) return core::Err{toolpak_invalid("too many bins (" + std::to_string(BIN_LIMIT) + " at most)")};
  sort_total_order(bins);
  std::vector<std::uint64_t> counts(bins.size() + 1, 0);
  for (double x : *data) {
    // Finds the first bin not below x. With bins 10 and 20, 10 goes to the first, 15 to the second
    // and 25 to the extra slot for "More". Where a bin value is repeated, the first takes the
    // whole count.
    const auto j = std::partition_point(bins.begin(), bins.end(), [&](double b) { return b < x; }) - bins.begin();
    ++counts[static_cast<std::size_t>(j)];
  }
  std::vector<HistogramRow> rows;
  rows.reserve(bins.size() + 1);
  for (std::size_t j = 0; j < bins.size(); ++j) rows.push_back({number_cell(bins[j]), counts[j]});
  rows.push_back({core::text_value("More"), counts.back()});
  const bool cumulative = bool_param(params, "cumulative");
  AnalysisReport report;
  write_histogram_table(report, cumulative, data->size(), 0, rows);
  if (bool_param(params, "pareto")) {
    std::vector<HistogramRow> sorted = rows;
    // Stability keeps equally frequent bins in ascending order. "More" is sorted like any other
    // row.
    std::stable_sort(sorted.begin(), sorted.end(), [](const HistogramRow& a, const HistogramRow& b) { return a.count > b.count; });
    // The copy starts right after the first table, which is three columns wide with percentages
    // and two without.
    write_histogram_table(report, cumulative, data->size(), cumulative ? 3 : 2, sorted);
  }
  return report;
}

}  // namespace quorvel::engine::analysis
