#pragma once
// Trend lines: least-squares fits of the five fitted kinds (as polynomials in a transformed and
// scaled variable), their equation, R² and default name texts, and the drawing of fitted curves and
// moving averages clipped to the plot.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chart/chart_data.hpp"
#include "chart/scene.hpp"
#include "model/chart.hpp"

namespace quorvel::chart {

inline constexpr std::size_t TREND_SAMPLES = 201;

struct TrendModel {
  std::optional<double> r_squared;
  std::vector<double> coefficients;  // in the fit variable t, lowest power first
  std::vector<double> normalized;    // in u = (t - shift) / scale, lowest power first
  model::TrendlineKind kind;
  double shift = 0;
  double scale = 1;
};

// The chart kinds whose trend lines are drawn, listed in the legend and may extend the categories.
bool takes_trendlines(model::ChartKind kind);

using DataPoint = std::pair<double, double>;

// No model for a moving average, too few usable points, points that do not spread, or a singular
// system.
std::optional<TrendModel> fit_trend(const model::Trendline& trendline, const std::vector<DataPoint>& points);
// The fitted polynomial at t (the caller passes ln x for Logarithmic and Power and exponentiates the
// result for Exponential and Power).
double evaluate_trend(const TrendModel& model, double t);

std::string format_trend_number(double x);
std::string trend_equation_text(const TrendModel& model);
std::string r_squared_text(const TrendModel& model);
std::string trendline_default_name(const model::TrendlineKind& kind, std::string_view series_name);

// Data point to unit plot coordinates (0..1 across each axis range), and unit point to scene point.
using UnitMapping = std::function<DataPoint(double x, double y)>;
using SceneMapping = std::function<Point(double u, double v)>;

// Draws the first 16 trend lines of a series over its points as polylines clipped to the unit square,
// and appends their equation and R² texts to `texts` (for push_trendline_texts once every series is
// done).
void layout_trendlines(ChartScene& scene, const std::vector<TrendlineData>& trendlines,
                       const std::vector<DataPoint>& points, const UnitMapping& unit_mapping,
                       const SceneMapping& scene_mapping, std::vector<std::string>& texts);

// The moving-average window of a period: 2..255.
std::uint32_t moving_average_window(std::uint32_t period);

}  // namespace quorvel::chart
