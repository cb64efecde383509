#pragma once
// Charts of a sheet, their data series and trend lines.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/value.hpp"
#include "model/color.hpp"
#include "model/drawing.hpp"
#include "model/enum_names.hpp"

namespace quorvel::model {

enum class ChartKind : std::uint8_t {
  ColumnClustered, ColumnStacked, ColumnStacked100, BarClustered, BarStacked, BarStacked100, Line, LineMarkers,
  LineStacked, Pie, Doughnut, Area, AreaStacked, Scatter, ScatterLines, Bubble, Radar, Histogram, Waterfall,
  Funnel, Treemap, Sunburst, BoxWhisker, Stock, Combo
};

template <>
struct VariantNames<ChartKind> {
  static constexpr std::array<std::string_view, 25> names{
      "ColumnClustered", "ColumnStacked", "ColumnStacked100", "BarClustered", "BarStacked",
      "BarStacked100",   "Line",          "LineMarkers",      "LineStacked",  "Pie",
      "Doughnut",        "Area",          "AreaStacked",      "Scatter",      "ScatterLines",
      "Bubble",          "Radar",         "Histogram",        "Waterfall",    "Funnel",
      "Treemap",         "Sunburst",      "BoxWhisker",       "Stock",        "Combo"};
};

enum class LegendPosition : std::uint8_t { None, Bottom, Top, Left, Right };

template <>
struct VariantNames<LegendPosition> {
  static constexpr std::array<std::string_view, 5> names{"None", "Bottom", "Top", "Left", "Right"};
};

enum class LineDash : std::uint8_t {
  Solid, Dot, Dash, LgDash, DashDot, LgDashDot, LgDashDotDot, SysDash, SysDot, SysDashDot, SysDashDotDot
};

template <>
struct VariantNames<LineDash> {
  static constexpr std::array<std::string_view, 11> names{"Solid",   "Dot",        "Dash",         "LgDash",
                                                          "DashDot", "LgDashDot",  "LgDashDotDot", "SysDash",
                                                          "SysDot",  "SysDashDot", "SysDashDotDot"};
};

// The fitted curve of a trend line.
struct TrendLinear {
  friend bool operator==(const TrendLinear&, const TrendLinear&) = default;
};
struct TrendExponential {
  friend bool operator==(const TrendExponential&, const TrendExponential&) = default;
};
struct TrendLogarithmic {
  friend bool operator==(const TrendLogarithmic&, const TrendLogarithmic&) = default;
};
struct TrendPolynomial {
  std::uint8_t order = 2;
  friend bool operator==(const TrendPolynomial&, const TrendPolynomial&) = default;
};
struct TrendPower {
  friend bool operator==(const TrendPower&, const TrendPower&) = default;
};
struct TrendMovingAverage {
  std::uint32_t period = 2;
  friend bool operator==(const TrendMovingAverage&, const TrendMovingAverage&) = default;
};
using TrendlineKind =
    std::variant<TrendLinear, TrendExponential, TrendLogarithmic, TrendPolynomial, TrendPower, TrendMovingAverage>;

template <>
struct VariantNames<TrendlineKind> {
  static constexpr std::array<std::string_view, 6> names{"Linear",     "Exponential", "Logarithmic",
                                                         "Polynomial", "Power",       "MovingAverage"};
};

struct Trendline {
  TrendlineKind kind = TrendLinear{};
  std::optional<std::string> name;
  double forward = 0;   // extension past the last point, along x
  double backward = 0;  // extension before the first point
  std::optional<double> intercept;
  bool display_equation = false;
  bool display_r_squared = false;
  std::optional<Color> color;
  std::optional<float> width;  // points
  std::optional<LineDash> dash;
  friend bool operator==(const Trendline&, const Trendline&) = default;
};

// The values a data reference showed, as a chart part keeps them beside the reference: what the chart
// draws and a saved file carries while the reference reaches no cells (#REF!). Taken from the file
// that was read, or from the cells when an edit deleted them. `count` points, of which those with a
// value are listed (position from 0, ascending); the others are gaps, so that the record holds no
// more than the file or the cells gave.
struct CachedPoints {
  std::uint32_t count = 0;
  std::vector<std::pair<std::uint32_t, core::Value>> points;
  friend bool operator==(const CachedPoints&, const CachedPoints&) = default;
};

// Whether a reference text has lost its cells to an edit: it holds #REF!, as a deleted reference reads.
// Only then do the cached points stand in for the cells.
inline bool reference_is_lost(std::string_view text) { return text.find("#REF!") != std::string_view::npos; }

// Which way error bars run: along the values (Y) or, on scatter and bubble charts, the x values.
enum class ErrorBarDirection : std::uint8_t { X, Y };

template <>
struct VariantNames<ErrorBarDirection> {
  static constexpr std::array<std::string_view, 2> names{"X", "Y"};
};

enum class ErrorBarType : std::uint8_t { Both, Plus, Minus };

template <>
struct VariantNames<ErrorBarType> {
  static constexpr std::array<std::string_view, 3> names{"Both", "Plus", "Minus"};
};

// How long the bars are: amounts from cells or constants (Custom), one fixed amount, a percentage of
// each value, a number of standard deviations, or the standard error.
enum class ErrorBarAmount : std::uint8_t { Custom, Fixed, Percentage, StandardDeviation, StandardError };

template <>
struct VariantNames<ErrorBarAmount> {
  static constexpr std::array<std::string_view, 5> names{"Custom", "Fixed", "Percentage", "StandardDeviation",
                                                         "StandardError"};
};

struct ErrorBars {
  std::optional<ErrorBarDirection> direction;  // none: the chart's own (along the values)
  ErrorBarType type = ErrorBarType::Both;
  ErrorBarAmount amount = ErrorBarAmount::Fixed;
  double value = 1;  // the amount of Fixed, Percentage and StandardDeviation bars
  bool no_end_cap = false;
  // The amounts of Custom bars above and below each point: a reference or an array constant.
  std::optional<std::string> plus;
  std::optional<std::string> minus;
  std::optional<CachedPoints> plus_cache;
  std::optional<CachedPoints> minus_cache;
  friend bool operator==(const ErrorBars&, const ErrorBars&) = default;
};

// Reference texts (A1, optionally sheet-qualified) are held as text and not parsed here.
struct Series {
  std::optional<std::string> name;        // a reference to the name cell, or the name itself
  std::optional<std::string> categories;  // category labels, or the x values of scatter and bubble charts
  std::string values;
  std::optional<std::string> bubble_sizes;
  std::optional<Color> color;
  bool secondary = false;
  std::optional<ChartKind> kind;  // the series' own type in a combination chart
  bool smooth = false;
  std::vector<Trendline> trendlines;
  std::vector<ErrorBars> error_bars;  // at most one per direction
  // What the name, category, value and bubble-size references last showed (see CachedPoints).
  std::optional<CachedPoints> name_cache;
  std::optional<CachedPoints> categories_cache;
  std::optional<CachedPoints> values_cache;
  std::optional<CachedPoints> bubble_sizes_cache;
  friend bool operator==(const Series&, const Series&) = default;
};

// A chart part read from a file that the record above cannot hold whole (plot groups of several
// kinds, a secondary axis, labels taken from cells, a 3-D view...), kept as it was read. While the
// chart is not edited a save writes these bytes again, with the texts of their references replaced
// by the chart's `kept_references` (which follow inserts, deletes and renames as every chart
// reference does); an edit drops it, and `losses` names what the chart then loses. Shared, never
// changed; not carried by the JSON forms.
struct KeptChartPart {
  std::string text;  // the part as read (UTF-8)
  // Where each reference's text stands in `text` (offset, length; raw, entities unresolved), in order.
  std::vector<std::pair<std::size_t, std::size_t>> reference_spans;
  std::vector<std::string> references;  // each reference's text as read (entities resolved)
  std::vector<std::string> losses;  // what an edit loses, each a short phrase ("a secondary axis")
};

// The sentence that tells the user what an edit of a chart with this kept part loses.
inline std::string kept_chart_losses_text(const KeptChartPart& kept) {
  std::string out = "This chart now holds only what the program can edit; it loses ";
  for (std::size_t i = 0; i < kept.losses.size(); ++i) {
    if (i > 0) out += i + 1 == kept.losses.size() ? " and " : ", ";
    out += kept.losses[i];
  }
  out += '.';
  return out;
}

struct Chart {
  std::uint32_t id = 0;
  ChartKind kind = ChartKind::ColumnClustered;
  Anchor anchor;
  std::optional<std::string> title;
  std::vector<Series> series;  // in plotting order
  LegendPosition legend = LegendPosition::Bottom;
  bool data_labels = false;
  bool gridlines = true;
  std::uint32_t style = 1;
  std::optional<std::string> x_title;
  std::optional<std::string> y_title;
  std::optional<std::string> source;  // the range the series were built from
  bool by_rows = false;               // series run along the rows of `source`
  std::optional<std::string> pivot;   // the pivot source of a pivot chart
  // The cells the titles are read from (a reference, as series names hold one); each counts while its
  // title is present and not empty, which holds the text last read from the cells.
  std::optional<std::string> title_ref;
  std::optional<std::string> x_title_ref;
  std::optional<std::string> y_title_ref;
  // No title text given, but the automatic one (the series name) shown rather than deleted. This
  // and the two below come from .xlsx files; the JSON forms, whose records have a fixed field list,
  // do not carry them.
  bool auto_title = false;
  // Line and area stacks drawn as shares of 100% (`LineStacked`, `AreaStacked`).
  bool percent_stacked = false;
  // A pie written with a 3-D view (drawn flat).
  bool three_d = false;
  // The series leave out the cells of hidden rows and columns (a filter's hidden rows among them), as
  // every chart the program makes does; a file may clear it, and then the chart draws every cell.
  bool plot_visible_only = true;
  // The part as read and its references' present texts (same order as its spans); see KeptChartPart.
  std::shared_ptr<const KeptChartPart> kept;
  std::vector<std::string> kept_references;
  // What the chart's file held that the record does not, when it is written without a kept part (none
  // could be made, or an edit dropped it): each save names it. Short phrases as KeptChartPart's losses;
  // not carried by the JSON forms.
  std::vector<std::string> file_losses;
  friend bool operator==(const Chart&, const Chart&) = default;
};

// An edit the kept part cannot follow: the chart is written from its record from now on, and each
// save names what the part held that the record does not.
inline void drop_kept_part(Chart& chart) {
  if (chart.kept != nullptr) chart.file_losses = chart.kept->losses;
  chart.kept.reset();
  chart.kept_references.clear();
}

}  // namespace quorvel::model
