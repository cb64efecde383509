#pragma once
// The resolved input of a forecast sheet, and the transaction body that writes it as a new sheet.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/chart.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

struct ForecastPoint {
  double date = 0;              // the timeline value: a number or a date serial
  std::optional<double> value;  // none for a missing value
};

struct ForecastPlan {
  std::size_t insert_at = 0;  // the active sheet when the command ran
  std::string sheet_name;
  std::string timeline_format, values_format;
  std::vector<std::string> headers;  // timeline, values, forecast[, lower, upper]
  std::vector<ForecastPoint> points;  // ascending dates
  std::size_t fitted = 0;             // the leading points the formulas are fitted to
  std::optional<double> confidence;   // present when the bound columns are wanted
  bool statistics = false;
  model::ChartKind chart_kind = model::ChartKind::Line;
  std::string ets_args;               // "1,1", "12,0,7", ...
  std::vector<double> forecast_dates;
  std::string table_name;
  std::uint32_t table_id = 0, chart_id = 0;
};

// Builds the sheet in the working copy and puts it at `insert_at`; gives its index. The caller makes
// it active with A1 selected and recalculates in full.
std::size_t write_forecast_sheet(model::Workbook& workbook, const ForecastPlan& plan);

}  // namespace quorvel::engine
