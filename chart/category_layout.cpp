/*
 * Lays out bar, line and area charts over shared category slots, including combinations with a
 * secondary value axis. Each series gets a plan that holds its kind, axis and group, and stacking
 * fills the plan with base and top values in axis units. The value axes are then built from those
 * stacked points, the frame yields the plot rectangle, and Geometry turns slots and values into
 * scene points. The mark passes read the same plans and append to one scene, so the order in which
 * they run is the drawing order.
 */
#include "chart/category_layout.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "chart/axis.hpp"
#include "chart/plot_frame.hpp"
#include "chart/series_draw.hpp"
#include "chart/text_fit.hpp"
#include "chart/trend.hpp"

namespace quorvel::chart {

namespace {

using model::ChartKind;

// The enumerators index the stacks in stack_series, whose array has one entry per class; a new
// class needs a larger array there.
enum class MarkClass { Bar, StackedBar, PercentBar, Line, StackedLine, Area, StackedArea };

constexpr double STACK_LIMIT = 1e300;
constexpr double PERCENT_TOLERANCE = 1e-9;
// Bounds the forecast before it is added to the point count, so one huge trend line setting cannot
// upset the sum.
constexpr double FORECAST_CAP = 1e9;
constexpr float LINE_WIDTH = 2.25f;
constexpr Rgba LABEL_COLOR = rgb(0x595959);

// Kinds without a case, Combo among them, are drawn as clustered bars. Lines and areas have no
// percent class of their own: plan_series sets that through the percent flag.
MarkClass class_of(ChartKind kind) {
  switch (kind) {
    case ChartKind::ColumnStacked:
    case ChartKind::BarStacked: return MarkClass::StackedBar;
    case ChartKind::ColumnStacked100:
    case ChartKind::BarStacked100: return MarkClass::PercentBar;
    case ChartKind::Line:
    case ChartKind::LineMarkers:
    case ChartKind::Scatter:
    case ChartKind::ScatterLines:
    case ChartKind::Radar:
    case ChartKind::Stock: return MarkClass::Line;
    case ChartKind::LineStacked: return MarkClass::StackedLine;
    case ChartKind::Area: return MarkClass::Area;
    case ChartKind::AreaStacked: return MarkClass::StackedArea;
    default: return MarkClass::Bar;
  }
}

bool is_bar(MarkClass c) { return c == MarkClass::Bar || c == MarkClass::StackedBar || c == MarkClass::PercentBar; }
bool is_line(MarkClass c) { return c == MarkClass::Line || c == MarkClass::StackedLine; }
bool is_area(MarkClass c) { return c == MarkClass::Area || c == MarkClass::StackedArea; }
bool is_stacked(MarkClass c) {
  return c == MarkClass::StackedBar || c == MarkClass::PercentBar || c == MarkClass::StackedLine ||
         c == MarkClass::StackedArea;
}

// Both values are in axis units, which are shares from -1 to 1 in a percent stack. A point that is
// not present is a gap and takes no part in the axis extent.
struct StackPoint {
  bool present = false;
  double base = 0;
  double top = 0;
};

// The data pointer refers into the caller's ChartData, which must outlive the plan. The group is
// meaningful for bars only, once assign_bar_groups has run.
struct SeriesPlan {
  const SeriesData* data = nullptr;
  ChartKind kind = ChartKind::ColumnClustered;
  MarkClass mark = MarkClass::Bar;
  int axis = 0;  // 0 primary, 1 secondary
  bool percent = false;  // stacked as shares of each category's total (100% bars, lines and areas)
  std::vector<StackPoint> points;
  std::size_t group = 0;
};

// A series shorter than the category count reads as missing values at its end.
std::optional<double> value_at(const SeriesData& s, std::size_t j) {
  if (j >= s.values.size()) return std::nullopt;
  return s.values[j];
}

// Running sums per category. Bars pile positive and negative values separately; stacked lines and
// areas use the positive list alone, for values of either sign.
struct Stack {
  std::vector<double> positive;
  std::vector<double> negative;
};

ValueAxis build_axis(const std::vector<SeriesPlan>& plans, int axis) {
  bool any = false, all_percent = true, include_zero = false;
  double lo = INFINITY, hi = -INFINITY;
  const SeriesData* first = nullptr;
  for (const SeriesPlan& p : plans) {
    if (p.axis != axis) continue;
    if (!first) first = p.data;
    any = true;
    if (!p.percent) all_percent = false;
    // Bars and areas are filled from their base, so their axis must reach zero; an axis that
    // carries only lines may start elsewhere.
    if (!is_line(p.mark)) include_zero = true;
    for (const StackPoint& sp : p.points) {
      if (!sp.present) continue;
      lo = std::min(lo, sp.top);
      hi = std::max(hi, sp.top);
      if (!is_line(p.mark)) {
        lo = std::min(lo, sp.base);
        hi = std::max(hi, sp.base);
      }
    }
  }
  // With no present points lo is still above hi; the extent 0..0 then yields the default 0..1
  // scale.
  if (!(lo <= hi)) lo = hi = 0;
  // An axis with nothing but percent series gets fixed ends instead of a fitted scale: shares from
  // -0.25 to 0.75 give -1..1, and purely negative ones give -1..0. The tolerance keeps rounding
  // residue from opening a negative half. One series that is not percent sends the whole axis to
  // the fitted scale.
  if (any && all_percent) {
    const double min = lo < -PERCENT_TOLERANCE ? -1.0 : 0.0;
    const double max = (lo >= -PERCENT_TOLERANCE || hi > PERCENT_TOLERANCE) ? 1.0 : 0.0;
    return ValueAxis{axis_format("0%"), AxisScale{min, max, 0.2}};
  }
  return ValueAxis{axis_format(first ? first->number_format : std::string("General")),
                   nice_axis_scale(lo, hi, include_zero)};
}

struct Geometry {
  PlotRect plot;
  bool horizontal = false;
  float band = 0;  // B

  // Horizontal charts count categories from the bottom up: with a plot 100 high at y 0 and a band
  // of 25, category 0 is centred at 87.5.
  float centre(std::size_t k) const {
    return horizontal ? plot.y + plot.h - (float(k) + 0.5f) * band : plot.x + (float(k) + 0.5f) * band;
  }
  // Values run left to right in a horizontal chart and bottom to top otherwise. The fraction is
  // clamped by axis_fraction, so a point may lie up to half a plot outside.
  float coord(double v, const AxisScale& s) const {
    const float f = float(axis_fraction(v, s.min, s.max));
    return horizontal ? plot.x + f * plot.w : plot.y + plot.h - f * plot.h;
  }
  // The scene point of a category position and a value coordinate.
  Point at(float across, float value) const { return horizontal ? Point{value, across} : Point{across, value}; }
};

// ---- The phases of a category chart ----

// Each series' kind, mark class and axis.
std::vector<SeriesPlan> plan_series(const model::Chart& chart, const ChartData& data, bool horizontal) {
  std::vector<SeriesPlan> plans(data.series.size());
  // When every series asks for the secondary axis they all go to the primary one, which would
  // otherwise have no series to take its scale from.
  const bool some_primary = std::any_of(data.series.begin(), data.series.end(),
                                        [](const SeriesData& s) { return !s.secondary; });
  for (std::size_t i = 0; i < plans.size(); ++i) {
    SeriesPlan& p = plans[i];
    p.data = &data.series[i];
    // Only an upright combo chart honours the kind of each series. A horizontal one keeps Combo
    // for all of them, which class_of maps to bars.
    if (chart.kind != ChartKind::Combo || horizontal) {
      p.kind = chart.kind;
    } else {
      // A series marked Combo inside a combo chart has no mark of its own and becomes a line.
      p.kind = p.data->kind == ChartKind::Combo ? ChartKind::Line : p.data->kind;
    }
    p.mark = class_of(p.kind);
    // Lines and areas are percent only when the chart itself has their kind, so the flag does not
    // reach stacked lines inside a combo chart.
    p.percent = p.mark == MarkClass::PercentBar ||
                (chart.percent_stacked && chart.kind == p.kind &&
                 (p.mark == MarkClass::StackedLine || p.mark == MarkClass::StackedArea));
    // Horizontal charts have a single value axis, whatever the series ask for.
    p.axis = (!horizontal && p.data->secondary && some_primary) ? 1 : 0;
  }
  return plans;
}

// The base and top of every point: stacked classes pile up per axis, 100% stacks as shares of the
// total.
void stack_series(std::vector<SeriesPlan>& plans, std::size_t n) {
  // Totals need a full pass of their own, since the first share already depends on the last
  // series. They add magnitudes, so 30 and -10 total 40 and become 0.75 and -0.25.
  std::vector<double> totals[2] = {std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  for (const SeriesPlan& p : plans) {
    if (!p.percent) continue;
    for (std::size_t j = 0; j < n; ++j) {
      if (const auto v = value_at(*p.data, j)) totals[p.axis][j] += std::fabs(*v);
    }
  }
  // One stack per axis and mark class, so stacked columns and stacked areas on the same axis do
  // not pile on each other.
  Stack stacks[2][7];
  for (SeriesPlan& p : plans) {
    p.points.assign(n, StackPoint{});
    Stack& stack = stacks[p.axis][int(p.mark)];
    if (is_stacked(p.mark) && stack.positive.empty()) {
      stack.positive.assign(n, 0.0);
      stack.negative.assign(n, 0.0);
    }
    for (std::size_t j = 0; j < n; ++j) {
      const std::optional<double> v = value_at(*p.data, j);
      StackPoint& sp = p.points[j];
      switch (p.mark) {
        case MarkClass::StackedBar:
        case MarkClass::PercentBar: {
          if (!v) break;
          double x = *v;
          if (p.percent) x = totals[p.axis][j] > 0 ? x / totals[p.axis][j] : 0.0;
          // The sign picks the pile: 5, -3 and 2 occupy 0..5, 0..-3 and 5..7. The reference lets
          // the new top be written back as the base of the next series.
          double& sum = x >= 0 ? stack.positive[j] : stack.negative[j];
          sp = StackPoint{true, sum, sum + x};
          sum = sp.top;
          break;
        }
        case MarkClass::StackedLine:
        case MarkClass::StackedArea: {
          // A missing value counts as 0 here, so the edge follows the series beneath it instead of
          // breaking; a bar is simply left out.
          double x = v.value_or(0.0);
          if (p.percent) x = totals[p.axis][j] > 0 ? x / totals[p.axis][j] : 0.0;
          double top = x + stack.positive[j];
          // The top becomes the base of the next series, so a value that is not finite must not
          // get through and spoil every series above it.
          top = std::isfinite(top) ? std::clamp(top, -STACK_LIMIT, STACK_LIMIT) : 0.0;
          sp = StackPoint{true, stack.positive[j], top};
          stack.positive[j] = top;
          break;
        }
        default:
          if (v) sp = StackPoint{true, 0.0, *v};
          break;
      }
    }
  }
}

// The category slots: the points, and as many more as the longest trend line forecast asks for.
std::size_t category_slots(const std::vector<SeriesPlan>& plans, std::size_t n) {
  // Twelve points and a longest forecast of 2.5 give 15 slots. Moving averages are passed over
  // because they do not extend the axis. The sum is formed and capped as a double, before the
  // conversion to an integer.
  double forecast = 0;
  for (const SeriesPlan& p : plans) {
    if (!takes_trendlines(p.kind)) continue;
    for (const TrendlineData& t : p.data->trendlines) {
      if (std::holds_alternative<model::TrendMovingAverage>(t.kind)) continue;
      if (std::isfinite(t.forward) && t.forward > 0) forecast = std::max(forecast, std::min(t.forward, FORECAST_CAP));
    }
  }
  return std::size_t(std::min<double>(double(n) + std::ceil(forecast), double(MAX_CATEGORY_POINTS)));
}

// The bar group of each bar series: one per clustered series, one per stacked or 100% class and axis.
// Gives the number of groups.
std::size_t assign_bar_groups(std::vector<SeriesPlan>& plans) {
  // Groups are numbered in series order as they first appear: clustered, stacked, clustered,
  // stacked gives 0, 1, 2, 1 and three groups.
  std::size_t groups = 0;
  std::optional<std::size_t> stacked_group[2], percent_group[2];
  for (SeriesPlan& p : plans) {
    if (!is_bar(p.mark)) continue;
    if (p.mark == MarkClass::Bar) {
      p.group = groups++;
      continue;
    }
    auto& slot = p.mark == MarkClass::StackedBar ? stacked_group[p.axis] : percent_group[p.axis];
    if (!slot) slot = groups++;
    p.group = *slot;
  }
  return groups;
}

// What the mark passes share: the plot, the scales, the series and their data labels.
struct MarkPass {
  // Everything here is borrowed, so the plans, geometry and scales must outlive the pass. Both
  // scale pointers are always set; the second repeats the primary when there is no secondary axis.
  ChartScene& scene;
  const std::vector<SeriesPlan>& plans;
  const Geometry& geo;
  const AxisScale* scales[2];
  std::size_t n = 0;
  bool labels = false;
  std::vector<SharedAxisFormat> label_formats{};

  std::optional<std::string> label_text(const SeriesPlan& p, std::size_t j) const {
    if (!labels) return std::nullopt;
    const auto v = value_at(*p.data, j);
    if (!v) return std::nullopt;
    // The index comes from the address of the plan, so p must be an element of plans and not a
    // copy. The label shows the series' own value, not its share or stacked height.
    return axis_label_text(*label_formats[std::size_t(&p - plans.data())], *v, false, 0);
  }
};

// Areas, with their labels after every polygon of the pass.
void layout_areas(MarkPass& pass) {
  const Geometry& geo = pass.geo;
  const std::size_t n = pass.n;
  struct PendingLabel {
    Point at;
    std::string text;
  };
  // Labels are held back until all polygons are in the scene, so that a later area does not cover
  // them.
  std::vector<PendingLabel> area_labels;
  for (const SeriesPlan& p : pass.plans) {
    if (!is_area(p.mark)) continue;
    const AxisScale& s = *pass.scales[p.axis];
    std::vector<Point> upper, lower;
    upper.reserve(n);
    lower.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
      const StackPoint& sp = p.points[k];
      const float c = geo.centre(k);
      // A missing point drops to zero, which keeps the outline closed in one piece.
      const float top = geo.coord(sp.present ? sp.top : 0.0, s);
      const float base = geo.coord(sp.present ? sp.base : 0.0, s);
      // A single category would give an outline without width, so it is widened to 0.3 of the band
      // on either side of the centre.
      if (n == 1) {
        const float d = 0.3f * geo.band;
        upper = {geo.at(c - d, top), geo.at(c + d, top)};
        lower = {geo.at(c - d, base), geo.at(c + d, base)};
      } else {
        upper.push_back(geo.at(c, top));
        lower.push_back(geo.at(c, base));
      }
      if (auto text = pass.label_text(p, k); text && sp.present) {
        area_labels.push_back({geo.at(c, top - 5), std::move(*text)});
      }
    }
    upper = decimate_points(std::move(upper), AREA_EDGE_POINTS);
    lower = decimate_points(std::move(lower), AREA_EDGE_POINTS);
    Polygon polygon;
    polygon.points = std::move(upper);
    // The lower edge is appended in reverse, so the outline runs forwards along the top and back
    // along the base without crossing itself.
    polygon.points.insert(polygon.points.end(), lower.rbegin(), lower.rend());
    polygon.fill = p.data->color;
    if (polygon.points.size() >= 3) pass.scene.shapes.emplace_back(std::move(polygon));
  }
  for (PendingLabel& l : area_labels) {
    push_text(pass.scene, l.at.x, l.at.y, std::move(l.text), 9, LABEL_COLOR, HAnchor::Center, VAnchor::Bottom);
  }
}

// Bars, each followed by its label.
void layout_bars(MarkPass& pass, std::size_t groups) {
  ChartScene& scene = pass.scene;
  const Geometry& geo = pass.geo;
  const bool horizontal = geo.horizontal;
  const std::size_t n = pass.n;
  // The extra 1.5 leaves a gap of one and a half bars per category: a band of 70 with two groups
  // gives bars of 20 and a gap of 30.
  const float thickness = geo.band / (float(std::max<std::size_t>(groups, 1)) + 1.5f);
  const float groups_half = float(groups == 0 ? 1 : groups) * thickness / 2;
  // The shapes are counted ahead, two per bar when labels are on, so the vector can grow once
  // instead of repeatedly.
  std::size_t bar_shapes = 0;
  for (const SeriesPlan& p : pass.plans) {
    if (!is_bar(p.mark)) continue;
    for (const StackPoint& sp : p.points) bar_shapes += sp.present ? (pass.labels ? 2 : 1) : 0;
  }
  scene.shapes.reserve(scene.shapes.size() + bar_shapes);
  for (const SeriesPlan& p : pass.plans) {
    if (!is_bar(p.mark)) continue;
    const AxisScale& s = *pass.scales[p.axis];
    const float g = float(p.group);
    for (std::size_t k = 0; k < n; ++k) {
      const StackPoint& sp = p.points[k];
      if (!sp.present) continue;
      const float cb = geo.coord(sp.base, s);
      const float ct = geo.coord(sp.top, s);
      // A negative bar has its top value on the other side of its base, so the rectangle is built
      // from the smaller coordinate and a length without sign.
      const float low = std::min(cb, ct), extent = std::fabs(cb - ct);
      Rect bar;
      bar.fill = p.data->color;
      float across = 0;  // the bar's centre across the value axis
      if (horizontal) {
        bar.x = low;
        bar.w = extent;
        // Group 0 is placed lowest, in line with categories that count from the bottom.
        bar.y = geo.centre(k) + groups_half - (g + 1) * thickness;
        bar.h = thickness;
        across = bar.y + thickness / 2;
      } else {
        bar.x = geo.centre(k) - groups_half + g * thickness;
        bar.w = thickness;
        bar.y = low;
        bar.h = extent;
        across = bar.x + thickness / 2;
      }
      scene.shapes.emplace_back(bar);
      auto text = pass.label_text(p, k);
      if (!text) continue;
      // A stacked bar may have another segment at either end, so its label sits in the middle, in
      // a colour chosen against the fill.
      if (p.mark != MarkClass::Bar) {
        const Point at = geo.at(across, (cb + ct) / 2);
        push_text(scene, at.x, at.y, std::move(*text), 9, label_color_on(p.data->color), HAnchor::Center,
                  VAnchor::Middle);
        continue;
      }
      // The dereference relies on label_text, which gives a text only where the series has a
      // value. The sign decides at which end of the bar the label goes.
      const bool negative = *value_at(*p.data, k) < 0;
      if (horizontal) {
        if (negative) {
          push_text(scene, low - 3, across, std::move(*text), 9, LABEL_COLOR, HAnchor::End, VAnchor::Middle);
        } else {
          push_text(scene, low + extent + 3, across, std::move(*text), 9, LABEL_COLOR, HAnchor::Start, VAnchor::Middle);
        }
      } else if (negative) {
        push_text(scene, across, low + extent + 2, std::move(*text), 9, LABEL_COLOR, HAnchor::Center, VAnchor::Top);
      } else {
        push_text(scene, across, low - 2, std::move(*text), 9, LABEL_COLOR, HAnchor::Center, VAnchor::Bottom);
      }
    }
  }
}

// Lines, with markers and labels.
void layout_lines(MarkPass& pass) {
  ChartScene& scene = pass.scene;
  const Geometry& geo = pass.geo;
  const std::size_t n = pass.n;
  for (const SeriesPlan& p : pass.plans) {
    if (!is_line(p.mark)) continue;
    const AxisScale& s = *pass.scales[p.axis];
    // The list keeps one entry per category, missing ones included, so its index still matches the
    // label lookup below.
    std::vector<PlotPoint> points(n);
    for (std::size_t k = 0; k < n; ++k) {
      if (!p.points[k].present) continue;
      const Point at = geo.at(geo.centre(k), geo.coord(p.points[k].top, s));
      points[k] = PlotPoint{true, at.x, at.y};
    }
    push_series_line(scene, points, p.data->color, LINE_WIDTH,
                     p.data->smooth ? std::optional<PlotRect>(geo.plot) : std::nullopt);
    // Markers are left out once categories are less than 3 units apart. The test uses the kind of
    // the series, so it also works inside a combo chart.
    if (p.kind == ChartKind::LineMarkers && geo.band >= 3) push_markers(scene, points, p.data->color);
    for (std::size_t k = 0; k < n; ++k) {
      if (!points[k].present) continue;
      if (auto text = pass.label_text(p, k)) {
        push_text(scene, points[k].x, points[k].y - 5, std::move(*text), 9, LABEL_COLOR, HAnchor::Center,
                  VAnchor::Bottom);
      }
    }
  }
}

// Trend lines of every series, their texts last.
void layout_category_trendlines(MarkPass& pass, const TextMeasure& measure, std::size_t slots) {
  ChartScene& scene = pass.scene;
  const PlotRect inner = pass.geo.plot;
  const bool horizontal = pass.geo.horizontal;
  std::vector<std::string> texts;
  const double slot_count = double(slots);
  for (const SeriesPlan& p : pass.plans) {
    if (!takes_trendlines(p.kind) || p.data->trendlines.empty()) continue;
    const AxisScale s = *pass.scales[p.axis];
    std::vector<DataPoint> points;
    for (std::size_t k = 0; k < pass.n; ++k) {
      // The fit uses the series' own values against category numbers counted from 1, not the
      // stacked tops.
      if (const auto v = value_at(*p.data, k)) points.emplace_back(double(k + 1), *v);
    }
    // Subtracting a half puts category 1 at the middle of its slot, as Geometry::centre does: with
    // four slots it lands at 0.125. Forecast positions beyond the last point fall into the extra
    // slots. Unlike axis_fraction this does not clamp, and it needs max above min, which
    // build_axis provides.
    const UnitMapping unit = [s, slot_count](double x, double y) {
      return DataPoint{(x - 0.5) / slot_count, (y - s.min) / (s.max - s.min)};
    };
    const SceneMapping to_scene = [inner, horizontal](double u, double t) {
      if (horizontal) return Point{float(inner.x + t * inner.w), float(inner.y + inner.h - u * inner.h)};
      return Point{float(inner.x + u * inner.w), float(inner.y + inner.h - t * inner.h)};
    };
    layout_trendlines(scene, p.data->trendlines, points, unit, to_scene, texts);
  }
  push_trendline_texts(scene, measure, inner, texts);
}

}  // namespace

// The phases: plan the series, stack their points, build the value axes and the plot frame, then lay
// out the areas, bars, lines and trend lines in that order.
void layout_category_chart(ChartScene& scene, const TextMeasure& measure, const model::Chart& chart,
                           const ChartData& data, const PlotRect& plot, bool horizontal) {
  if (data.series.empty()) return;
  std::size_t n = data.categories.size();
  // Neither the category list nor any one series sets the length alone; the longest does, up to
  // the cap.
  for (const SeriesData& s : data.series) n = std::max(n, s.values.size());
  n = std::min(n, MAX_CATEGORY_POINTS);
  if (n == 0) return;

  std::vector<SeriesPlan> plans = plan_series(chart, data, horizontal);
  // Must come before build_axis, which takes the extent from the stacked points, and after
  // plan_series, which sets the class and axis each stack is chosen by.
  stack_series(plans, n);

  // Value axes.
  const ValueAxis primary = build_axis(plans, 0);
  std::optional<ValueAxis> secondary;
  if (std::any_of(plans.begin(), plans.end(), [](const SeriesPlan& p) { return p.axis == 1; })) {
    secondary = build_axis(plans, 1);
  }

  const std::size_t slots = category_slots(plans, n);
  const PlotRect inner = layout_plot_frame(scene, measure, plot, slot_labels(data, n, 0, slots), primary, secondary,
                                           horizontal, chart.gridlines);
  if (!usable_plot(inner)) return;
  // The band is divided by slots and not by n, so that points, bars and forecasts line up with the
  // labels of the frame.
  const Geometry geo{inner, horizontal, (horizontal ? inner.h : inner.w) / float(slots)};
  const std::size_t groups = assign_bar_groups(plans);

  MarkPass pass{scene, plans, geo, {&primary.scale, secondary ? &secondary->scale : &primary.scale}};
  pass.n = n;
  pass.labels = chart.data_labels && n < DATA_LABEL_POINTS;
  // The formats are kept in plan order and filled only when labels are on; label_text returns
  // before reading them otherwise.
  pass.label_formats.resize(plans.size());
  if (pass.labels) {
    for (std::size_t i = 0; i < plans.size(); ++i) pass.label_formats[i] = axis_format(plans[i].data->number_format);
  }
  layout_areas(pass);
  layout_bars(pass, groups);
  layout_lines(pass);
  layout_category_trendlines(pass, measure, slots);
}

}  // namespace quorvel::chart
