// The forecast sheet: the history, live FORECAST.ETS formulas with their confidence bounds, the
// statistics table, a table object over the data and a chart.

#include <charconv>
#include <string>

#include "core/cell_ref.hpp"
#include "engine/cmd/forecast/forecast_chart.hpp"
#include "engine/cmd/forecast/forecast_plan.hpp"
#include "engine/cmd/sheet/sheet_insert.hpp"
#include "engine/restyle.hpp"
#include "formula/printer.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/table.hpp"

namespace quorvel::engine {

namespace {

// Builds a complete forecast sheet from a ForecastPlan and inserts it into the workbook as the
// active sheet. Cells are written as live formulas, so the forecast, its bounds and the statistics
// refer to the history cells and not to numbers worked out here. The sheet is assembled as a local
// object: styles are taken from the workbook's table first, then come cells, column widths, the
// table and the chart, and last the finished sheet is moved in. The formula texts use 1-based rows
// while the model calls take 0-based ones, so most row arithmetic here converts between the two.
constexpr float COLUMN_WIDTHS[] = {90, 90, 130, 230, 230};
// The order is that of the statistic_type argument of FORECAST.ETS.STAT, 1 to 7. Moving a name
// would put it beside another statistic's value.
constexpr const char* STATISTICS[] = {"Alpha", "Beta", "Gamma", "MASE", "SMAPE", "MAE", "RMSE"};

// std::to_chars ignores the locale and gives the shortest text that reads back as the same double,
// so 0.95 becomes "0.95". A decimal comma would split the formula's argument in two.
std::string shortest_decimal(double x) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  return ec == std::errc() ? std::string(buf, end) : std::string("0.95");
}

// Row and column are 0-based, while the text is a full formula with its leading "=" and 1-based
// references.
void put_formula(model::Sheet& sheet, std::uint32_t row, std::uint32_t col, const std::string& text, std::uint32_t style) {
  model::Cell cell;
  cell.formula = model::share_formula(model::formula_from_text(text));
  cell.style = style;
  model::set_cell(sheet, row, col, std::move(cell));
}

// A cell that is_blank_cell reports as blank is not stored. The test comes after the style is set
// and before the cell is moved from.
void put_value(model::Sheet& sheet, std::uint32_t row, std::uint32_t col, core::Value value, std::uint32_t style) {
  model::Cell cell;
  cell.value = std::move(value);
  cell.style = style;
  if (!model::is_blank_cell(cell)) model::set_cell(sheet, row, col, std::move(cell));
}

// Absolute references to the fitted values (v) and their dates (t), the same in each formula. Only
// the target date changes from row to row.
struct Refs {
  std::string v, t;  // "$B$2:$B$25", "$A$2:$A$25"
};

// The C, D and E cells of the forecast row r (1-based).
void write_forecast_row(model::Sheet& sheet, std::uint32_t r, const Refs& refs, const std::string& ets_args,
                        std::uint32_t values_style, const std::optional<std::string>& confidence) {
  // With r = 26, C26 gets =FORECAST.ETS(A26,$B$2:$B$25,$A$2:$A$25,...) and D26 gets
  // =C26-FORECAST.ETS.CONFINT(A26,...).
  const std::string row = std::to_string(r);
  put_formula(sheet, r - 1, 2, "=FORECAST.ETS(A" + row + "," + refs.v + "," + refs.t + "," + ets_args + ")", values_style);
  if (!confidence) return;
  // There is no leading "=" because the call is placed after "=C26-" and "=C26+". It takes the
  // same ets_args as the forecast, so the bounds belong to the same model.
  const std::string confint =
      "FORECAST.ETS.CONFINT(A" + row + "," + refs.v + "," + refs.t + "," + *confidence + "," + ets_args + ")";
  put_formula(sheet, r - 1, 3, "=C" + row + "-" + confint, values_style);
  put_formula(sheet, r - 1, 4, "=C" + row + "+" + confint, values_style);
}

}  // namespace

// Needs at least one fitted point and a header for each data column: A to C, and also D and E when
// confidence is set, since those cells are written whatever the header count. Returns the index at
// which the sheet was inserted.
std::size_t write_forecast_sheet(model::Workbook& workbook, const ForecastPlan& plan) {
  // Cells store style ids, so the ids must come from the table of the workbook that will receive
  // the sheet.
  model::StyleTable& styles = workbook.styles.mut();
  const std::uint32_t bold = restyle_bold(styles, 0);
  const std::uint32_t timeline_style =
      restyle_number_format_shared(styles, 0, model::make_format_text(plan.timeline_format));
  const std::uint32_t values_style = restyle_number_format_shared(styles, 0, model::make_format_text(plan.values_format));
  model::Sheet sheet = model::new_sheet(plan.sheet_name);

  const auto n = static_cast<std::uint32_t>(plan.points.size());
  const auto p = static_cast<std::uint32_t>(plan.forecast_dates.size());
  // The 1-based row of the last fitted point, one more than the count because row 1 holds the
  // headers. With 30 points, 24 of them fitted, and 6 forecast dates, m is 25 and last is 37.
  const auto m = static_cast<std::uint32_t>(plan.fitted + 1);
  const std::uint32_t last = n + p + 1;
  const auto h = static_cast<std::uint32_t>(plan.headers.size());
  const std::string mm = std::to_string(m);
  const Refs refs{"$B$2:$B$" + mm, "$A$2:$A$" + mm};
  // An empty optional means no bounds, and it leaves columns D and E unwritten in each step below.
  const std::optional<std::string> confidence =
      plan.confidence ? std::optional<std::string>(shortest_decimal(*plan.confidence)) : std::nullopt;

  for (std::uint32_t c = 0; c < h; ++c) put_value(sheet, 0, c, core::text_value(plan.headers[c]), 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    put_value(sheet, i + 1, 0, core::Value::number(plan.points[i].date), timeline_style);
    // A point without a value keeps its date and leaves B empty, so later points stay on their own
    // rows.
    if (plan.points[i].value) put_value(sheet, i + 1, 1, core::Value::number(*plan.points[i].value), values_style);
  }
  // The last fitted row repeats its history value in C, and in D and E with bounds, so the
  // forecast columns start from the end of the fitted history. This is row m, which must not be
  // the header row.
  put_formula(sheet, m - 1, 2, "=B" + mm, values_style);
  if (confidence) {
    put_formula(sheet, m - 1, 3, "=C" + mm, values_style);
    put_formula(sheet, m - 1, 4, "=C" + mm, values_style);
  }
  // Points held back from the fit get a forecast beside their actual value: rows 26 to 31 in the
  // example of 24 fitted out of 30. When all points are fitted the loop does not run.
  for (std::uint32_t r = m + 1; r <= n + 1; ++r) write_forecast_row(sheet, r, refs, plan.ets_args, values_style, confidence);
  for (std::uint32_t k = 0; k < p; ++k) {
    // Future dates follow straight after the history: with n = 30 the first is on row 32, and the
    // sixth on row 37, which equals last.
    const std::uint32_t r = n + 2 + k;
    put_value(sheet, r - 1, 0, core::Value::number(plan.forecast_dates[k]), timeline_style);
    write_forecast_row(sheet, r, refs, plan.ets_args, values_style, confidence);
  }
  if (plan.statistics) {
    const std::uint32_t s = h + 1;  // one empty column after the data
    put_value(sheet, 0, s, core::text_value("Statistic"), bold);
    put_value(sheet, 0, s + 1, core::text_value("Value"), bold);
    // k is both the 0-based row and the statistic number. With five headers, k = 4 puts "MASE" in
    // G5 and its formula in H5.
    for (std::uint32_t k = 1; k <= 7; ++k) {
      put_value(sheet, k, s, core::text_value(STATISTICS[k - 1]), 0);
      put_formula(sheet, k, s + 1,
                  "=FORECAST.ETS.STAT(" + refs.v + "," + refs.t + "," + std::to_string(k) + "," + plan.ets_args + ")", 0);
    }
  }
  for (std::uint32_t c = 0; c < h; ++c) {
    model::LineInfo line;
    line.size = c < 5 ? COLUMN_WIDTHS[c] : 230.0f;
    sheet.cols[c] = line;
  }

  model::Table table;
  table.id = plan.table_id;
  table.name = plan.table_name;
  // The range is 0-based and includes its end, so last = 37 with five headers gives A1:E37. The
  // statistics stay outside it.
  table.range = core::RangeRef{{0, 0}, {last - 1, h - 1}};
  // Column names come from the same headers as the cells of row 1, since a table's column names
  // have to agree with its header cells.
  for (const std::string& header : plan.headers) {
    model::TableColumn column;
    column.name = header;
    table.columns.push_back(std::move(column));
  }
  table.style = std::string(model::DEFAULT_TABLE_STYLE);
  sheet.tables.push_back(std::move(table));

  model::Chart chart;
  chart.id = plan.chart_id;
  chart.kind = plan.chart_kind;
  // Leaves one empty column before the chart. With five headers it starts at J2 beside the
  // statistics in G and H, or at G2 without them.
  chart.anchor.cell = core::CellRef{1, plan.statistics ? h + 4 : h + 1};
  chart.anchor.width = 480;
  chart.anchor.height = 288;
  chart.anchor.mode = model::AnchorMode::MoveAndSize;
  chart.series = forecast_chart_series(formula::quote_sheet_name(plan.sheet_name), last, 1, h, plan.chart_kind);
  chart.legend = model::LegendPosition::Bottom;
  sheet.charts.push_back(std::move(chart));

  // The sheet is moved away here, so all changes to it must come before this call. The returned
  // index, not plan.insert_at, selects the active sheet.
  const std::size_t index = sheet::insert_sheet_at(workbook, plan.insert_at, std::move(sheet));
  workbook.active_sheet = index;
  return index;
}

}  // namespace quorvel::engine
