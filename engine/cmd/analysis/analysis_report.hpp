#pragma once
// What the analysis tools share: the report a tool builds in memory, the series it reads from an input
// range, and the readers of the parameters every tool takes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "core/value.hpp"
#include "engine/engine_error.hpp"
#include "engine/json.hpp"

namespace quorvel::model {
struct Sheet;
}  // namespace quorvel::model

namespace quorvel::engine {

struct Engine;

namespace analysis {

inline constexpr std::string_view TOOLPAK_ID = "data.analysisToolPak";
inline constexpr std::uint64_t INPUT_CELL_LIMIT = 1'000'000;
inline constexpr std::uint64_t REPORT_CELL_LIMIT = 4'000'000;
inline constexpr std::string_view NON_NUMERIC = "Input range contains non-numeric data.";

using Position = std::pair<std::uint32_t, std::uint32_t>;  // (row, column) from the report's top-left

// A tool's report: values by position (row, then column) and the positions shown as "0.00%". A value
// put at a position replaces what was put there before.
struct AnalysisReport {
  std::vector<std::pair<Position, core::Value>> entries;  // in the order put, until settled
  std::vector<Position> percent_cells;

  void put(std::uint32_t row, std::uint32_t col, core::Value value) {
    entries.emplace_back(Position{row, col}, std::move(value));
  }
  // Orders the entries by position, the last value put at each position standing.
  void settle();
  const core::Value* find(std::uint32_t row, std::uint32_t col) const;  // after settle()
  std::uint32_t height() const;  // an empty report counts as 1 x 1
  std::uint32_t width() const;
};

struct AnalysisSeries {
  std::string label;
  std::vector<core::Value> cells;
};
struct NumberSeries {
  std::string label;
  std::vector<double> values;
};

struct InputRange {
  std::size_t sheet = 0;
  core::RangeRef range;
};

using ToolResult = core::Result<AnalysisReport, EngineError>;

EngineError toolpak_invalid(std::string message);

// ---- Parameters ----

// A finite number, or a text such as "5%" read as 5 (percent signs are dropped, not applied).
std::optional<double> number_param(const Json& params, std::string_view key);
// true/false; a non-zero number; the text "1" or "true" in any case.
bool bool_param(const Json& params, std::string_view key);
// `groupedBy` beginning with "row" in any case.
bool grouped_by_rows(const Json& params);
std::string keep_ascii_alphanumerics(std::string_view text);
std::string tool_key(std::string_view text);

// The first of the keys that holds a text, resolved on the active workbook.
core::Result<InputRange, EngineError> read_input_range(const Engine& engine, const Json& params,
                                                       std::initializer_list<std::string_view> keys);
// The values the positions of the range show, row by row.
std::vector<core::Value> range_values(const model::Sheet& sheet, const core::RangeRef& range);
core::Result<std::vector<AnalysisSeries>, EngineError> read_series(
    const Engine& engine, const InputRange& input, bool by_rows, bool labels,
    const std::function<std::string(std::size_t)>& default_label);
core::Result<std::vector<double>, EngineError> series_numbers(const std::vector<core::Value>& cells, bool skip_blanks);
double sample_variance(const std::vector<double>& values);

// ---- Report cells ----

void report_put_text(AnalysisReport& report, std::uint32_t row, std::uint32_t col, std::string_view text);
void report_put_texts(AnalysisReport& report, std::uint32_t row, std::uint32_t col,
                      std::initializer_list<std::string_view> texts);
// A number as written: -0 as 0, infinite or NaN as #NUM!.
core::Value number_cell(double x);
// The number, or the error when it is not finite.
core::Value number_or(double x, core::ErrorKind kind);
void report_put_number(AnalysisReport& report, std::uint32_t row, std::uint32_t col, double x);
// Nothing for Empty.
void report_put_value(AnalysisReport& report, std::uint32_t row, std::uint32_t col, core::Value value);
void report_put_row(AnalysisReport& report, std::uint32_t row, std::string_view label, core::Value a, core::Value b);

// A worksheet function called on values, without a workbook; #NUM! for a non-finite number argument.
core::Value call_sheet_function(std::string_view name, std::vector<core::Value> args);
core::Value call_sheet_function_numbers(std::string_view name, double a, double b);
core::Value call_sheet_function_numbers(std::string_view name, double a, double b, double c);
// The number a function gives, NaN for anything else.
double number_of_value(const core::Value& value);

// The correlation of two lists over their common length; #DIV/0! when either does not vary.
core::Value pearson_value(const std::vector<double>& xs, const std::vector<double>& ys);

// Doubles in IEEE total order (-NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN), as unsigned keys
// that compare the same way, and back.
std::uint64_t total_order_key(double x);
double from_total_order_key(std::uint64_t key);
// Sorts ascending in that order (a radix sort of the keys).
void sort_total_order(std::vector<double>& values);
// Sorts the keys ascending, stably, carrying a payload along; both lists are the same length.
void radix_sort_keys(std::vector<std::uint64_t>& keys, std::vector<std::uint32_t>& payload);

// "95.0": one digit after the point.
std::string one_decimal(double x);

// ---- The tools (each reads the active workbook only) ----

ToolResult anova_single_report(const Engine& engine, const Json& params);
ToolResult correlation_report(const Engine& engine, const Json& params);
ToolResult covariance_report(const Engine& engine, const Json& params);
ToolResult descriptive_report(const Engine& engine, const Json& params);
ToolResult exponential_smoothing_report(const Engine& engine, const Json& params);
ToolResult f_test_report(const Engine& engine, const Json& params);
ToolResult histogram_report(const Engine& engine, const Json& params);
ToolResult moving_average_report(const Engine& engine, const Json& params);
ToolResult rank_percentile_report(const Engine& engine, const Json& params);
ToolResult regression_report(const Engine& engine, const Json& params);
ToolResult t_test_paired_report(const Engine& engine, const Json& params);
ToolResult t_test_equal_report(const Engine& engine, const Json& params);
ToolResult t_test_unequal_report(const Engine& engine, const Json& params);

}  // namespace analysis
}  // namespace quorvel::engine
