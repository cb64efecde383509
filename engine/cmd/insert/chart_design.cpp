// The Chart Design and Format commands that change one chart or shape in place: chart elements, quick
// layouts, palettes, series colours and shape fill and outline. Each finds its chart (or shape) first
// and changes it in an edit transaction.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/cmd/insert/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/color.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::insert {

// Changes the look of charts and shapes already on the active sheet. Chart commands read their
// parameters, find the chart by id or take the last one, and give change_chart a small function
// that edits it; change_chart supplies the transaction, the result with the chart's id and the
// check on the part kept from the file. An error from that function ends the body before a result
// is built. Shape commands take a separate path through colour_shape, which has no kept part to
// settle.
core::Result<TargetChart, EngineError> find_target_chart(const Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  if (wb.active_sheet >= wb.sheets.size()) return core::Err{EngineError::no_workbook()};
  const std::size_t sheet = wb.active_sheet;
  const auto& charts = wb.sheets[sheet]->charts;
  const auto given = target_id_param(params, "chart");
  if (!given.ok()) return core::Err{given.error()};
  // An id that matches no chart does not fall back to the last one; it ends in the same error as a
  // sheet without charts.
  if (const std::optional<std::uint32_t> id = *given) {
    for (std::size_t k = 0; k < charts.size(); ++k) {
      if (charts[k].id == *id) return TargetChart{sheet, k};
    }
  } else if (!charts.empty()) {
    return TargetChart{sheet, charts.size() - 1};
  }
  return core::Err{invalid_params("chart", "no chart on this sheet")};
}

namespace {

using Change = std::function<EngineStatus(model::Chart&)>;

// Axis titles on: each axis without a title gets "Axis Title"; off: both go, with the cells they came from.
void show_axis_titles(model::Chart& chart, bool on) {
  if (on) {
    if (!chart.x_title) chart.x_title = "Axis Title";
    if (!chart.y_title) chart.y_title = "Axis Title";
  } else {
    chart.x_title.reset();
    chart.y_title.reset();
    chart.x_title_ref.reset();
    chart.y_title_ref.reset();
  }
}

// Runs the change on the target chart in an edit transaction; the result is {"chart": id}.
CommandResult change_chart(Engine& engine, const Json& params, const TargetChart& target, const Change& change) {
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto s = sheet_mut_or_error(tx.workbook, target.sheet);
    if (!s.ok()) return core::Err{s.error()};
    if (target.chart >= (*s)->charts.size()) return core::Err{EngineError::message("no such chart")};
    model::Chart& chart = (*s)->charts.mut(target.chart);
    // The copy is taken before the change runs, as settle_kept_chart needs both states. A change
    // that alters nothing compares equal and keeps the chart's part from the file.
    const model::Chart before = chart;
    if (EngineStatus done = change(chart); !done.ok()) return core::Err{done.error()};
    Json result = Json::object();
    result["chart"] = chart.id;
    settle_kept_chart(before, chart, result);
    return result;
  });
}

// A finite, non-negative JSON number; 0 otherwise.
double periods_param(const Json& params, std::string_view key) {
  const std::optional<double> v = get_number_param(params, key);
  if (!v || !std::isfinite(*v) || *v < 0) return 0;
  return *v;
}

// Lists the kinds that accept a trendline. Combo falls under the default, so the caller has to
// look at the kinds of the series instead, and a newly added kind is refused until it is listed
// here.
bool carries_trendline(model::ChartKind kind) {
  using K = model::ChartKind;
  switch (kind) {
    case K::ColumnClustered: case K::BarClustered: case K::Line: case K::LineMarkers: case K::Area:
    case K::Scatter: case K::ScatterLines: case K::Bubble:
      return true;
    default:
      return false;
  }
}

constexpr std::string_view NO_TRENDLINE_TEXT =
    "trendlines need a 2-D column, bar, line, area, scatter or bubble series";

// Adds a trendline to, or clears all trendlines from, one series or the whole chart. Adding does
// not replace: switching on twice leaves two lines on a series.
EngineStatus switch_trendlines(model::Chart& chart, const Json& params, bool on) {
  std::vector<std::size_t> selection;
  if (const std::optional<std::uint32_t> index = id_param(params, "series")) {
    // Tested for both on and off, before anything changes, since the index is used directly
    // further down.
    if (*index >= chart.series.size()) return core::Err{invalid_params("chart.addElement", "no such series")};
    selection.push_back(*index);
  } else {
    for (std::size_t i = 0; i < chart.series.size(); ++i) selection.push_back(i);
  }
  // Switching off returns before the trendline parameters are read, so it works whatever `type`
  // says.
  if (!on) {
    for (std::size_t i : selection) chart.series[i].trendlines.clear();
    return core::Unit{};
  }
  auto line = trendline_from_params(params);
  if (!line.ok()) return core::Err{line.error()};
  // Unfit series are dropped from the selection without an error as long as one remains. In a
  // combo chart each series is judged by its own kind, and one with no kind of its own, or marked
  // Combo, is let through.
  std::erase_if(selection, [&](std::size_t i) {
    if (chart.kind != model::ChartKind::Combo) return !carries_trendline(chart.kind);
    const std::optional<model::ChartKind>& own = chart.series[i].kind;
    return own && *own != model::ChartKind::Combo && !carries_trendline(*own);
  });
  // Reached with an empty list when the chart's kind takes no trendline, when the one named series
  // is unfit, or when there are no series at all.
  if (selection.empty()) return core::Err{invalid_params("chart.addElement", NO_TRENDLINE_TEXT)};
  for (std::size_t i : selection) chart.series[i].trendlines.push_back(*line);
  return core::Unit{};
}

// Switches one element on or off. A missing `element` means the title and a missing `on` means
// true. An unknown name changes nothing and is reported with the name in the message.
EngineStatus add_element(model::Chart& chart, const Json& params) {
  const std::string element(get_str_param(params, "element").value_or("title"));
  const bool on = get_bool_param(params, "on").value_or(true);
  if (element == "title") {
    // Off stores an empty text instead of clearing the title, and drops the cell link. On keeps a
    // title that has text, together with its link, and writes "Chart Title" over a missing or
    // empty one, so off followed by on does not bring the old text back.
    chart.auto_title = false;
    if (!on) chart.title_ref.reset();
    if (!on) chart.title = std::string();
    else if (!chart.title || chart.title->empty()) chart.title = "Chart Title";
  } else if (element == "legend") {
    using L = model::LegendPosition;
    // `position` matters only when switching on; a missing or unknown one gives the bottom.
    const std::string_view position = get_str_param(params, "position").value_or("");
    chart.legend = !on                    ? L::None
                   : position == "right" ? L::Right
                   : position == "left"  ? L::Left
                   : position == "top"   ? L::Top
                                         : L::Bottom;
  } else if (element == "dataLabels") {
    chart.data_labels = on;
  } else if (element == "gridlines") {
    chart.gridlines = on;
  } else if (element == "axisTitles") {
    show_axis_titles(chart, on);
  } else if (element == "smooth") {
    // Set on each series whatever the chart's kind; no check is made here as there is for
    // trendlines.
    for (model::Series& s : chart.series) s.smooth = on;
  } else if (element == "trendline") {
    return switch_trendlines(chart, params, on);
  } else {
    return core::Err{invalid_params_owned("chart.addElement", "unknown element `" + element + "`")};
  }
  return core::Unit{};
}

// One preset. It has no field for the title, so a quick layout leaves that alone.
struct QuickLayout {
  model::LegendPosition legend;
  bool data_labels;
  bool gridlines;
  bool axis_titles;
};

// Layout N is row N - 1, with values in the order legend, data labels, gridlines, axis titles.
// Layout 5 is thus no legend, no labels, gridlines on and axis titles on. The lookup in
// chart_quick_layout has the count written in as 6, so a new row needs a change there too.
constexpr QuickLayout QUICK_LAYOUTS[] = {
    {model::LegendPosition::Right, false, true, false},  {model::LegendPosition::Top, true, false, false},
    {model::LegendPosition::Bottom, false, true, false}, {model::LegendPosition::Bottom, true, false, false},
    {model::LegendPosition::None, false, true, true},    {model::LegendPosition::Right, false, true, true},
};

// The limits also keep the narrowing to 16 bits exact.
std::int16_t limited_tint(std::int64_t t) { return std::int16_t(std::clamp<std::int64_t>(t, -800, 800)); }

// The theme slot of "accent" + N: N above 6 is 6; 0, no number, an unreadable one or one above 255 is 1.
std::optional<std::uint8_t> accent_slot(std::string_view palette) {
  if (!palette.starts_with("accent")) return std::nullopt;
  std::string_view digits = palette.substr(6);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint32_t n = 0;
  bool readable = !digits.empty();
  for (char c : digits) {
    if (c < '0' || c > '9') {
      readable = false;
      break;
    }
    // Capping at 1000 on each step stops a long run of digits from overflowing, while the value
    // stays above 255 and so is still treated as out of range.
    n = std::min<std::uint32_t>(n * 10 + std::uint32_t(c - '0'), 1000);
  }
  if (!readable || n == 0 || n > 255) n = 1;
  // "accent1" gives 1 + 3 = 4 and "accent6" gives 9. "accent9" is held at 6 and gives 9 as well,
  // while "accent300" first becomes 1 and gives 4.
  return std::uint8_t(std::min<std::uint32_t>(n, 6) + 3);
}

// A missing colour and an unreadable one look the same to callers. Each picks its own fallback:
// shapes take the automatic colour, and a series loses its own colour.
std::optional<model::Color> color_param(const Json& params) {
  const std::optional<std::string_view> text = get_str_param(params, "color");
  if (!text) return std::nullopt;
  const std::optional<std::uint32_t> rgb = model::parse_hex_color(*text);
  if (!rgb) return std::nullopt;
  return model::Color::from_rgb(*rgb);
}

// The shape commands' body: the first shape with `id`, else the last shape, gets the colour as its fill
// or outline.
CommandResult colour_shape(Engine& engine, const Json& params, bool outline) {
  const model::Color color = color_param(params).value_or(model::Color::automatic());
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  // The sheet is fixed before the transaction starts, so the body works on the sheet that was
  // active when the command came in.
  const std::size_t sheet = book->model->active_sheet;
  const std::optional<std::uint32_t> id = id_param(params, "id");
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto s = sheet_mut_or_error(tx.workbook, sheet);
    if (!s.ok()) return core::Err{s.error()};
    model::RunList<model::Shape>& shapes = (*s)->shapes;
    model::Shape* target = shape_by_id_or_last(shapes, id);
    // Covers an unknown id, if the lookup finds nothing for it, as well as a sheet without shapes.
    if (target == nullptr) return core::Err{invalid_params("shape", "no such shape")};
    (outline ? target->line : target->fill) = color;
    return Json(nullptr);
  });
}

}  // namespace

// Builds a trendline from the request without touching a chart, so a bad type is found before any
// series is changed.
core::Result<model::Trendline, EngineError> trendline_from_params(const Json& params) {
  model::Trendline line;
  const std::string type(get_str_param(params, "type").value_or("linear"));
  // Order is held to 2 to 6 and period to 2 to 255, with 2 as the default of both: an order of 9
  // becomes 6. Both are read for every type but used only by the polynomial and the moving
  // average, and the limit lets the order fit in 8 bits.
  const std::uint32_t order = std::clamp<std::uint32_t>(id_param(params, "order").value_or(2), 2, 6);
  const std::uint32_t period = std::clamp<std::uint32_t>(id_param(params, "period").value_or(2), 2, 255);
  line.forward = periods_param(params, "forward");
  line.backward = periods_param(params, "backward");
  line.display_equation = get_bool_param(params, "displayEquation").value_or(false);
  line.display_r_squared = get_bool_param(params, "displayRSquared").value_or(false);
  if (type == "linear") {
    line.kind = model::TrendLinear{};
  } else if (type == "exponential") {
    line.kind = model::TrendExponential{};
  } else if (type == "logarithmic") {
    line.kind = model::TrendLogarithmic{};
  } else if (type == "power") {
    line.kind = model::TrendPower{};
  } else if (type == "polynomial") {
    line.kind = model::TrendPolynomial{std::uint8_t(order)};
  } else if (type == "movingAverage") {
    line.kind = model::TrendMovingAverage{period};
  } else if (type == "linearForecast") {
    line.kind = model::TrendLinear{};
    // A forecast has to reach past the data, so a forward length that is missing, negative or 0
    // becomes 2 periods. A plain "linear" line keeps 0.
    if (line.forward == 0) line.forward = 2;
  } else {
    return core::Err{invalid_params_owned("chart.addElement", "unknown trendline type `" + type + "`")};
  }
  return line;
}

// The element name is checked inside the change, so an unknown chart is reported before an unknown
// element.
CommandResult chart_add_element(Engine& engine, const Json& params) {
  auto target = find_target_chart(engine, params);
  if (!target.ok()) return core::Err{target.error()};
  return change_chart(engine, params, *target, [&](model::Chart& chart) { return add_element(chart, params); });
}

CommandResult chart_quick_layout(Engine& engine, const Json& params) {
  const std::uint32_t layout = id_param(params, "layout").value_or(1);
  // Layouts 2 to 6 pick their own row; 1, 0 and anything above 6 pick the first. The table is
  // constant, so the reference stays valid inside the change.
  const QuickLayout& row = QUICK_LAYOUTS[layout >= 2 && layout <= 6 ? layout - 1 : 0];
  auto target = find_target_chart(engine, params);
  if (!target.ok()) return core::Err{target.error()};
  return change_chart(engine, params, *target, [&](model::Chart& chart) -> EngineStatus {
    chart.legend = row.legend;
    chart.data_labels = row.data_labels;
    chart.gridlines = row.gridlines;
    // Layouts 1 to 4 have axis titles off, which removes texts the user typed as well as their
    // cell links. Layouts 5 and 6 fill in only the missing ones.
    show_axis_titles(chart, row.axis_titles);
    return core::Unit{};
  });
}

// Colours every series by the first source that applies: a list of explicit colours, then
// "monochrome", then an accent palette. Any other palette, the default "colorful" included,
// removes the series' own colours.
CommandResult chart_change_colors(Engine& engine, const Json& params) {
  const std::string palette(get_str_param(params, "palette").value_or("colorful"));
  std::vector<std::uint32_t> colors;
  if (const Json* list = find_param(params, "colors"); list != nullptr && list->is_array()) {
    for (const Json& item : *list) {
      // Entries that are not text or not a readable colour are skipped. If none is left, the list
      // counts as absent and the palette decides.
      if (!item.is_string()) continue;
      if (const std::optional<std::uint32_t> rgb = model::parse_hex_color(item.get_ref<const std::string&>()))
        colors.push_back(*rgb);
    }
  }
  auto target = find_target_chart(engine, params);
  if (!target.ok()) return core::Err{target.error()};
  const std::optional<std::uint8_t> accent = accent_slot(palette);
  return change_chart(engine, params, *target, [&](model::Chart& chart) -> EngineStatus {
    for (std::size_t i = 0; i < chart.series.size(); ++i) {
      std::optional<model::Color>& color = chart.series[i].color;
      // Holding the index at 1000 keeps the tint sums small; the tint has reached its limit long
      // before that.
      const std::int64_t n = std::int64_t(std::min<std::size_t>(i, 1000));
      // The list repeats when it is shorter than the series: with two colours, the third series
      // gets the first again.
      if (!colors.empty()) color = model::Color::from_rgb(colors[i % colors.size()]);
      else if (palette == "monochrome") color = model::Color::from_theme(4, limited_tint(200 * n - 400));
      else if (accent) color = model::Color::from_theme(*accent, limited_tint(250 * n - 500));
      else color.reset();
    }
    return core::Unit{};
  });
}

// Colours one series, the first if none is named. Leaving `color` out, or giving an unreadable
// one, removes the series' own colour.
CommandResult chart_format_selection(Engine& engine, const Json& params) {
  const std::uint32_t series = id_param(params, "series").value_or(0);
  const std::optional<model::Color> color = color_param(params);
  auto target = find_target_chart(engine, params);
  if (!target.ok()) return core::Err{target.error()};
  return change_chart(engine, params, *target, [&](model::Chart& chart) -> EngineStatus {
    // An index past the last series changes nothing, yet the command still succeeds and gives the
    // chart's id.
    if (series < chart.series.size()) chart.series[series].color = color;
    return core::Unit{};
  });
}

// Serves both shapes and charts: only a `kind` of exactly "shape" colours a shape, and every other
// request, one without `kind` included, colours a chart series.
CommandResult chart_shape_fill(Engine& engine, const Json& params) {
  if (get_str_param(params, "kind") == std::optional<std::string_view>("shape")) return colour_shape(engine, params, false);
  return chart_format_selection(engine, params);
}

// Unlike the fill command this does not look at `kind`; the target is a shape in every case.
CommandResult chart_shape_outline(Engine& engine, const Json& params) { return colour_shape(engine, params, true); }

}  // namespace quorvel::engine::insert
