#pragma once
// Charts of a sheet, their data series and trend lines.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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
  friend bool operator==(const Series&, const Series&) = default;
};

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
  friend bool operator==(const Chart&, const Chart&) = default;
};

}  // namespace quorvel::model
