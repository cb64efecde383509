// The forecast sheet command: reads and checks the parameters, finds and reads the history, decides
// the horizon and an earlier forecast start, and writes the plan as a new sheet in one transaction.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <compare>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "engine/cmd/forecast/forecast_plan.hpp"
#include "engine/cmd/forecast/handlers.hpp"
#include "engine/cmd/sheet/sheet_insert.hpp"
#include "engine/cmd/whatif/whatif_args.hpp"
#include "engine/open_workbook.hpp"
#include "engine/range_text.hpp"
#include "engine/transaction.hpp"
#include "functions/forecast.hpp"
#include "model/sheet_access.hpp"
#include "model/style.hpp"

namespace quorvel::engine::forecast {

namespace {

constexpr std::string_view FORECAST_ID = "data.forecastSheet";
// 10,000 rows of history and one header cell.
constexpr std::uint64_t HISTORY_CELL_LIMIT = 10'001;
constexpr std::uint64_t STEP_LIMIT = 10'000;
// Bounds history points times forecast steps, so a long history allows fewer steps.
constexpr std::uint64_t CELL_BUDGET = 500'000;
constexpr double SEASON_LIMIT = 8'760;

EngineError invalid(std::string text) { return invalid_params_owned(std::string(FORECAST_ID), std::move(text)); }

// A member that is present and not null.
const Json* member(const Json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  const auto it = params.find(key);
  // The pointer leads into `params` and is valid only as long as `params` is.
  return it == params.end() || it->is_null() ? nullptr : &*it;
}

// Reads the whole text or nothing: "12abc" gives none. A leading plus is taken off first because
// from_chars doesn't accept one. from_chars does accept "nan" and "inf", so callers have to
// range-check the result.
std::optional<double> parse_decimal(std::string_view t) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double x = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return x;
}

// A keyword parameter: the trimmed, lower-cased text; none for another type.
std::optional<std::string> keyword(const Json& params, std::string_view key) {
  const Json* v = member(params, key);
  // A value of another type reads as absent, so the caller falls back to its default instead of
  // reporting an error.
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return core::ascii_lower(core::trim_white_space(v->get_ref<const std::string&>()));
}

}  // namespace

// Has three outcomes: a number, no value (absent, null or blank text) and an error for anything
// else, such as a boolean. A percent sign is dropped without dividing, so "95 %" gives 95; scaling
// is left to the caller.
core::Result<std::optional<double>, EngineError> forecast_number_param(const Json& params, std::string_view key) {
  const Json* v = member(params, key);
  if (v == nullptr) return std::optional<double>();
  if (v->is_number()) return std::optional<double>(v->get<double>());
  if (v->is_string()) {
    std::string_view t = core::trim_white_space(v->get_ref<const std::string&>());
    while (!t.empty() && t.back() == '%') t.remove_suffix(1);
    // Trims a second time for the space that stood before a percent sign. A lone "%" is empty by
    // now and counts as no value.
    t = core::trim_white_space(t);
    if (t.empty()) return std::optional<double>();
    if (auto x = parse_decimal(t)) return std::optional<double>(*x);
  }
  return core::Err{invalid("`" + std::string(key) + "` is not a number")};
}

// Reads text as if it were typed into a cell, under the workbook's date system, so a date text
// becomes its serial number. Unlike forecast_number_param, an empty text is an error here and not
// an absent value.
core::Result<std::optional<double>, EngineError> timeline_value_param(const Json& params, std::string_view key,
                                                                      bool date1904) {
  const Json* v = member(params, key);
  if (v == nullptr) return std::optional<double>();
  if (v->is_number()) return std::optional<double>(v->get<double>());
  if (v->is_string() && !v->get_ref<const std::string&>().empty()) {
    const std::string& text = v->get_ref<const std::string&>();
    const core::ParsedInput parsed = core::parse_input(text, date1904);
    if (parsed.value.is_number()) return std::optional<double>(parsed.value.as_number());
    return core::Err{invalid("`" + std::string(key) + "` is not a number or a date: `" + text + "`")};
  }
  return core::Err{invalid("`" + std::string(key) + "` is not a number or a date")};
}

// Lists the cells of a single row or column in order. The caller pairs timeline and values by
// position in these lists, so a timeline in a row can go with values in a column.
core::Result<std::vector<core::CellRef>, EngineError> forecast_range_cells(const core::RangeRef& r) {
  const std::uint64_t rows = r.end.row - r.start.row + 1, cols = r.end.col - r.start.col + 1;
  // Checked before the list is built, so a whole-column range is refused without collecting its
  // cells.
  if (rows * cols > HISTORY_CELL_LIMIT) return core::Err{invalid("at most 10000 rows of history")};
  if (rows > 1 && cols > 1) return core::Err{invalid("the timeline and the values are each one row or one column")};
  std::vector<core::CellRef> out;
  for (std::uint32_t row = r.start.row; row <= r.end.row; ++row)
    for (std::uint32_t col = r.start.col; col <= r.end.col; ++col) out.push_back({row, col});
  return out;
}

// Gives the fallback when there is no header row, no first cell or an empty one. With a header row
// the cell may still hold a number, because text in the other column is enough to make the row a
// header; the number then becomes the header text.
std::string header_text(const model::Sheet& sheet, bool has_header, std::optional<core::CellRef> first,
                        std::string_view fallback) {
  if (!has_header || !first) return std::string(fallback);
  const core::Value v = model::value_at(sheet, first->row, first->col);
  if (v.is_empty()) return std::string(fallback);
  if (v.is_error()) return std::string(core::error_literal(v.as_error()));
  auto text = core::value_to_text(v);
  return text ? std::move(*text) : std::string();
}

// Takes the lowest free number: with Table1 and Table3 present the result is Table2.
std::string free_table_name(const model::Workbook& workbook) {
  for (std::uint64_t n = 1;; ++n) {
    std::string name = "Table" + std::to_string(n);
    if (!model::find_table(workbook, name)) return name;
  }
}

// The options of the forecast: its seasonality, how missing points are filled and repeated dates
// aggregated, the confidence bounds, the chart and the statistics table.
struct ForecastOptions {
  bool bounds = true;
  // A fraction strictly between 0 and 1, never a percentage; meaningful only when `bounds` is set.
  double confidence = 0.95;
  model::ChartKind chart_kind = model::ChartKind::Line;
  bool statistics = false;
  std::string ets_args;  // the seasonality, completion and aggregation arguments of the ETS formulas
};

// Checks the option parameters without looking at the workbook. Absent, null and blank options
// keep their defaults; an unknown keyword or a number out of range is an error.
core::Result<ForecastOptions, EngineError> read_forecast_options(const Json& params) {
  // 1 is the argument that makes the ETS functions detect the season length themselves. It stays
  // in place when the parameter is absent, blank or "auto".
  double seasonality = 1;
  const Json* season = member(params, "seasonality");
  // "auto" has to be recognised before the number is read, since forecast_number_param would
  // refuse it.
  const bool season_auto = season != nullptr && season->is_string() &&
                           (core::ascii_lower(core::trim_white_space(season->get_ref<const std::string&>())) == "auto");
  if (season != nullptr && !season_auto) {
    auto x = forecast_number_param(params, "seasonality");
    if (!x) return core::Err{x.error()};
    if (*x) {
      const double s = **x;
      // Written as a negated condition so that a NaN, which fails every comparison, is refused
      // too. 12 passes, 12.5 fails the whole-number test.
      if (!(s >= 0 && s <= SEASON_LIMIT && std::trunc(s) == s))
        return core::Err{invalid("`seasonality` is \"auto\", 0 (none) or a season length from 2 to 8,760")};
      seasonality = s;
    }
  }
  // The data completion argument of the ETS functions: 1 interpolates missing points, 0 counts
  // them as zeros.
  int completion = 1;
  if (auto fill = keyword(params, "fillMissing"); fill && !fill->empty()) {
    if (*fill == "zero" || *fill == "zeros") {
      completion = 0;
    } else if (*fill != "interpolate" && *fill != "interpolation") {
      return core::Err{invalid("`fillMissing` is interpolate or zeros, not `" + *fill + "`")};
    }
  }
  // Stays empty for average, the functions' own default, and the argument is then left out of
  // `ets_args`. The 0 in the table below only marks that case and is never written.
  std::optional<int> aggregation;
  if (auto agg = keyword(params, "aggregate"); agg && !agg->empty()) {
    static constexpr std::pair<std::string_view, int> AGGREGATES[] = {
        {"average", 0}, {"count", 2}, {"counta", 3}, {"max", 4}, {"median", 5}, {"min", 6}, {"sum", 7}};
    const auto it = std::find_if(std::begin(AGGREGATES), std::end(AGGREGATES), [&](const auto& a) { return a.first == *agg; });
    if (it == std::end(AGGREGATES)) return core::Err{invalid("unknown `aggregate`: `" + *agg + "`")};
    if (it->second != 0) aggregation = it->second;
  }
  const Json* bounds_param = member(params, "confidenceInterval");
  // Only a literal false turns the bounds off; a text such as "false" leaves them on. `statistics`
  // works the other way round and needs a literal true.
  const bool bounds = !(bounds_param != nullptr && bounds_param->is_boolean() && !bounds_param->get<bool>());
  double confidence = 0.95;
  // Without bounds `confidence` is not read at all, so a bad value there raises no error.
  if (bounds) {
    auto c = forecast_number_param(params, "confidence");
    if (!c) return core::Err{c.error()};
    if (*c) {
      // Values from 1 up are percentages: 95 becomes 0.95, while 0.95 stays as it is. 100 becomes
      // 1 and is refused by the check below.
      confidence = **c >= 1 ? **c / 100 : **c;
      if (!(confidence > 0 && confidence < 1)) return core::Err{invalid("`confidence` is between 0 and 1 (or 0 and 100%)")};
    }
  }
  model::ChartKind chart_kind = model::ChartKind::Line;
  if (auto chart = keyword(params, "chart"); chart && !chart->empty()) {
    if (*chart == "column") {
      chart_kind = model::ChartKind::ColumnClustered;
    } else if (*chart != "line") {
      return core::Err{invalid("`chart` is line or column, not `" + *chart + "`")};
    }
  }
  const Json* stats_param = member(params, "statistics");
  const bool statistics = stats_param != nullptr && stats_param->is_boolean() && stats_param->get<bool>();
  // The defaults give "1,1"; a season of 12 with zeros and sum gives "12,0,7". The season is known
  // to be whole here, so the cast loses nothing.
  std::string ets_args = std::to_string(static_cast<long long>(seasonality)) + "," + std::to_string(completion);
  if (aggregation) ets_args += "," + std::to_string(*aggregation);
  return ForecastOptions{bounds, confidence, chart_kind, statistics, std::move(ets_args)};

}

// The cells of the history: the timeline's and the values' cells, one pair a point, on one sheet.
struct ForecastSource {
  std::size_t sheet = 0;
  // Equal in length: index i in both lists is one point.
  std::vector<core::CellRef> timeline_cells, value_cells;
};

// Finds the history in a fixed order: `timeline` with `values`, then `range`, then the last
// selected area, then the region around the active cell. The first one that is given decides, and
// the others are not looked at.
core::Result<ForecastSource, EngineError> read_forecast_source(const OpenWorkbook& book, const Json& params) {
  const model::Workbook& wb = *book.model;
  // Non-text and blank parameters count as not given. The returned view points into `params`.
  const auto nonempty_text = [&](std::string_view key) -> std::optional<std::string_view> {
    const Json* v = member(params, key);
    if (v == nullptr || !v->is_string()) return std::nullopt;
    const std::string_view t = core::trim_white_space(v->get_ref<const std::string&>());
    if (t.empty()) return std::nullopt;
    return t;
  };
  std::vector<core::CellRef> timeline_cells, value_cells;
  std::size_t source_sheet = wb.active_sheet;
  const auto timeline_text = nonempty_text("timeline"), values_text = nonempty_text("values");
  if (timeline_text || values_text) {
    if (!timeline_text || !values_text) return core::Err{invalid("give both `timeline` and `values`, or neither")};
    auto t = resolve_range_text(wb, *timeline_text, FORECAST_ID);
    if (!t) return core::Err{t.error()};
    auto v = resolve_range_text(wb, *values_text, FORECAST_ID);
    if (!v) return core::Err{v.error()};
    // The result carries one sheet index for both lists, so two sheets can't be represented.
    if (t->sheet != v->sheet) return core::Err{invalid("the timeline and the values must be on one sheet")};
    auto tc = forecast_range_cells(t->range);
    if (!tc) return core::Err{tc.error()};
    auto vc = forecast_range_cells(v->range);
    if (!vc) return core::Err{vc.error()};
    source_sheet = t->sheet;
    timeline_cells = std::move(*tc);
    value_cells = std::move(*vc);
  } else {
    core::RangeRef block;
    if (auto text = nonempty_text("range")) {
      auto r = resolve_range_text(wb, *text, FORECAST_ID);
      if (!r) return core::Err{r.error()};
      source_sheet = r->sheet;
      block = r->range;
    } else if (!book.selection.empty() && book.selection.back().start != book.selection.back().end) {
      block = book.selection.back();
    } else {
      block = current_region(*wb.sheets[source_sheet], book.active_cell.row, book.active_cell.col);
    }
    if (block.end.col == block.start.col)
      return core::Err{EngineError::message("Select a timeline column and a values column for the forecast.")};
    // Only the first two columns of the block are used: A1:D25 gives A1:A25 as timeline and B1:B25
    // as values.
    auto tc = forecast_range_cells({{block.start.row, block.start.col}, {block.end.row, block.start.col}});
    if (!tc) return core::Err{tc.error()};
    auto vc = forecast_range_cells({{block.start.row, block.start.col + 1}, {block.end.row, block.start.col + 1}});
    if (!vc) return core::Err{vc.error()};
    timeline_cells = std::move(*tc);
    value_cells = std::move(*vc);
  }
  // The row loop of forecast_sheet_command reads both lists with one index and relies on this
  // check. It matters for separately given ranges; the two columns of a block match anyway.
  if (timeline_cells.size() != value_cells.size())
    return core::Err{invalid("the timeline and the values need the same number of cells")};
  return ForecastSource{source_sheet, std::move(timeline_cells), std::move(value_cells)};

}

// Resolves everything into a ForecastPlan while the workbook is only read, then writes the plan in
// one transaction. The checks come first, so a refused parameter or unusable history returns
// before any edit begins.
CommandResult forecast_sheet_command(Engine& engine, const Json& params) {
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;

  // 1-2. Options and the source.
  auto options = read_forecast_options(params);
  if (!options) return core::Err{options.error()};
  const bool bounds = options->bounds;
  auto source = read_forecast_source(*book, params);
  if (!source) return core::Err{source.error()};
  const std::vector<core::CellRef>& timeline_cells = source->timeline_cells;
  const std::vector<core::CellRef>& value_cells = source->value_cells;
  const model::Sheet& sheet = *wb.sheets[source->sheet];

  // 3. Protection.
  if (wb.protected_structure) return core::Err{EngineError::message("The workbook is protected and cannot be changed.")};

  // 4. Headers.
  const auto first_text = [&](const std::vector<core::CellRef>& cells) {
    return !cells.empty() && model::value_at(sheet, cells[0].row, cells[0].col).is_text();
  };
  // Text in either first cell makes the first pair a header for both columns. With "Date" in A1
  // and 5 in B1, the 5 becomes a header and not a point.
  const bool has_header = first_text(timeline_cells) || first_text(value_cells);
  const auto first_of = [](const std::vector<core::CellRef>& cells) {
    return cells.empty() ? std::nullopt : std::optional<core::CellRef>(cells[0]);
  };
  const std::string timeline_header = header_text(sheet, has_header, first_of(timeline_cells), "Timeline");
  const std::string values_header = header_text(sheet, has_header, first_of(value_cells), "Values");

  // 5. The rows.
  std::vector<ForecastPoint> points;
  for (std::size_t i = has_header ? 1 : 0; i < timeline_cells.size(); ++i) {
    const core::Value t = model::value_at(sheet, timeline_cells[i].row, timeline_cells[i].col);
    const core::Value v = model::value_at(sheet, value_cells[i].row, value_cells[i].col);
    // Pairs with both cells blank are skipped, but a value beside a blank timeline cell fails the
    // check below.
    if (t.is_empty() && v.is_empty()) continue;
    if (!t.is_number())
      return core::Err{EngineError::message("The timeline must hold numbers or dates (" +
                                            core::cell_ref_to_a1(timeline_cells[i]) + " isn't one).")};
    // A value cell that is empty or holds text or an error still makes a point, with its value
    // missing.
    points.push_back({t.as_number(), v.is_number() ? std::optional<double>(v.as_number()) : std::nullopt});
  }

  // 6-7. The timeline and the values.
  std::stable_sort(points.begin(), points.end(),
                   [](const ForecastPoint& a, const ForecastPoint& b) { return std::strong_order(a.date, b.date) < 0; });
  // The points are sorted by date now, which the code below needs: `points.back()` is the last
  // date and the points before an index are the earlier ones. Repeated dates stay in their source
  // order.
  std::vector<double> dates;
  dates.reserve(points.size());
  for (const ForecastPoint& p : points) dates.push_back(p.date);
  const auto date_system = static_cast<std::uint8_t>(wb.date1904() ? 1 : 0);
  const std::optional<functions::Timeline> timeline = functions::detect_timeline(dates, date_system);
  if (!timeline) return core::Err{EngineError::message("The timeline needs at least two points a constant step apart.")};
  if (std::none_of(points.begin(), points.end(), [](const ForecastPoint& p) { return p.value.has_value(); }))
    return core::Err{EngineError::message("There are no values to forecast.")};

  // 8-9. End and an earlier forecast start.
  auto end = timeline_value_param(params, "end", wb.date1904());
  if (!end) return core::Err{end.error()};
  auto start = timeline_value_param(params, "forecastStart", wb.date1904());
  if (!start) return core::Err{start.error()};
  // Counts points, not cells: the header and blank pairs are already gone, points with missing
  // values are included.
  const std::size_t n = points.size();
  std::size_t fitted = n;
  // Compares dates with a tolerance relative to their size, at least 1e-9. For a serial near
  // 45,000 that is 0.000045 days, about four seconds, which absorbs rounding in times of day.
  const auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)}); };
  if (*start) {
    const double s = **start;
    const std::optional<double> step1 = functions::timeline_point(*timeline, 1);
    // A start on the last point or one step after it is the ordinary forecast, so `fitted` stays
    // at `n`.
    if (!(same(s, points.back().date) || (step1 && same(s, *step1)))) {
      const auto it = std::find_if(points.begin(), points.end(), [&](const ForecastPoint& p) { return same(p.date, s); });
      if (it == points.end())
        return core::Err{invalid("`forecastStart` is not on the timeline (it is a point of the history, before its last point)")};
      // The index equals the number of points before the start. For dates 1 to 10 and a start of 8
      // it is 7, so points 8 to 10 are left out of the fit. With repeated dates the first match is
      // taken, which leaves out all repeats of the start date.
      const auto i = static_cast<std::size_t>(it - points.begin());
      const auto valued = std::count_if(points.begin(), it, [](const ForecastPoint& p) { return p.value.has_value(); });
      if (i == 0 || valued < 2)
        return core::Err{EngineError::message("The forecast start needs at least two values before it to fit the forecast.")};
      fitted = i;
    }
  }

  // 10-11. The horizon and its dates.
  const std::uint64_t maximum = n > CELL_BUDGET ? 1 : std::min<std::uint64_t>(STEP_LIMIT, CELL_BUDGET / std::max<std::size_t>(n, 1));
  // The limit above is 10,000 steps for up to 50 points and 500,000 / n beyond that, so 1,000
  // points allow 500 steps. It is at least 1, which the clamp below needs for a valid range.
  std::uint64_t horizon = 0;
  // `end` takes precedence: when it is given, `periods` is not read.
  if (!*end) {
    auto periods = forecast_number_param(params, "periods");
    if (!periods) return core::Err{periods.error()};
    if (!*periods) {
      // A third of the history, rounded up: 10 points give 12 / 3 = 4 steps. For 2,000 points the
      // third would be 667, but the limit cuts it to 250.
      horizon = std::clamp<std::uint64_t>((n + 2) / 3, 1, maximum);
    } else {
      const double x = **periods;
      // The negated form also refuses NaN. A fraction is rounded up, so 2.5 periods become 3.
      if (!(x >= 1 && std::ceil(x) <= static_cast<double>(maximum)))
        return core::Err{invalid("`periods` is from 1 to " + std::to_string(maximum) + " for " + std::to_string(n) +
                                 " rows of history")};
      horizon = static_cast<std::uint64_t>(std::ceil(x));
    }
  } else {
    const std::optional<double> at = functions::timeline_position(*timeline, **end);
    const std::optional<double> last_at = functions::timeline_position(*timeline, points.back().date);
    // The distance from the last point to `end`, counted in timeline steps. A position that can't
    // be found becomes NaN and is caught by the next check.
    const double d = at && last_at ? *at - *last_at : std::nan("");
    if (!std::isfinite(d)) return core::Err{invalid("`end` is not on the timeline")};
    if (d < 1e-9) return core::Err{EngineError::message("The forecast end must be after the last point of the timeline.")};
    if (std::ceil(d) > static_cast<double>(maximum))
      return core::Err{invalid("at most " + std::to_string(maximum) + " forecast steps for this much history")};
    // Rounded up so that the forecast reaches `end`: 2.4 steps away gives 3.
    horizon = static_cast<std::uint64_t>(std::ceil(d));
  }
  // Step 1 is the first date after the history, even with an earlier forecast start: the horizon
  // counts only the dates beyond the last point.
  std::vector<double> forecast_dates;
  for (std::uint64_t k = 1; k <= horizon; ++k) {
    const std::optional<double> date = functions::timeline_point(*timeline, static_cast<std::uint32_t>(k));
    if (!date) return core::Err{invalid("the forecast runs past the last date")};
    forecast_dates.push_back(*date);
  }

  // 12-13. The rest of the plan.
  ForecastPlan plan;
  // Takes the number format from the first data cell, the one after the header if there is one. A
  // list with nothing but a header gives General.
  const auto format_of = [&](const std::vector<core::CellRef>& cells) {
    const std::size_t at = has_header ? 1 : 0;
    if (at >= cells.size()) return std::string("General");
    const std::uint32_t style = model::effective_style_id(sheet, cells[at].row, cells[at].col);
    const model::StyleTable& table = *wb.styles;
    return model::style_by_id(table, style).num_fmt_code();  // an id outside the table reads as style 0
  };
  plan.timeline_format = format_of(timeline_cells);
  plan.values_format = format_of(value_cells);
  plan.sheet_name = model::next_free_sheet_name(wb.sheets);
  plan.table_name = free_table_name(wb);
  plan.chart_id = model::next_object_id(wb);
  // Nothing has been written yet, so the table takes the number after the chart's instead of
  // asking for another free one.
  plan.table_id = plan.chart_id == std::numeric_limits<std::uint32_t>::max() ? plan.chart_id : plan.chart_id + 1;
  if (bounds) plan.confidence = options->confidence;
  plan.insert_at = wb.active_sheet;
  plan.headers = {timeline_header, values_header, "Forecast(" + values_header + ")"};
  // These two headers and `plan.confidence` hang on the same flag and have to stay in step: three
  // headers without a confidence, five with one.
  if (bounds) {
    plan.headers.push_back("Lower Confidence Bound(" + values_header + ")");
    plan.headers.push_back("Upper Confidence Bound(" + values_header + ")");
  }
  // Table column names must differ regardless of case. Each header is compared with the finished
  // ones before it, so the timeline header is never changed: "Date" and "date" become "Date" and
  // "date2".
  for (std::size_t i = 1; i < plan.headers.size(); ++i) {
    const std::string base = plan.headers[i];
    const auto taken = [&](const std::string& text) {
      for (std::size_t j = 0; j < i; ++j)
        if (core::equals_ascii_nocase(plan.headers[j], text)) return true;
      return false;
    };
    // The number is added to the original text each time, giving "date2" and then "date3" instead
    // of "date23".
    for (std::uint64_t k = 2; taken(plan.headers[i]); ++k) plan.headers[i] = base + std::to_string(k);
  }
  // `points` is empty or unspecified after the move, so everything derived from it, such as `n`
  // and `fitted`, has to be computed above.
  plan.points = std::move(points);
  plan.fitted = fitted;
  plan.statistics = options->statistics;
  plan.chart_kind = options->chart_kind;
  plan.ets_args = std::move(options->ets_args);
  plan.forecast_dates = std::move(forecast_dates);

  // 14-15. The transaction.
  std::size_t index = 0;
  // The body edits the transaction's working copy, not `wb`, and returns a null result; the real
  // answer is put together after the transaction has succeeded.
  auto written = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    index = write_forecast_sheet(tx.workbook, plan);
    tx.selection = Selection::at(core::CellRef{0, 0});
    // The new sheet consists largely of formulas that have yet to be calculated.
    tx.full_recalc = true;
    tx.skip_table_update = true;
    return Json(nullptr);
  });
  if (!written) return core::Err{written.error()};
  // Must follow the success check, because `index` is only set inside the transaction body.
  sheet::insert_saved_selection(*engine.active_book(), index);
  Json out = Json::object();
  out["sheet"] = plan.sheet_name;
  out["table"] = plan.table_name;
  out["chart"] = plan.chart_id;
  out["history"] = n;
  out["periods"] = horizon;
  // Equals `history` unless an earlier forecast start was used.
  out["fitted"] = fitted;
  return out;
}

}  // namespace quorvel::engine::forecast
