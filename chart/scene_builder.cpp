/*
 * Builds a chart scene from the outside in: background, title, legend, axis titles, then the body
 * chosen by the chart's kind. One rectangle, area, carries the state: each step draws at its
 * current edges and then cuts off the room it used, so the order of the steps decides the layout.
 * The area is tested again after steps that shrink it, and the body is skipped when too little is
 * left. The input is first copied with its lists capped, and the finished scene is clamped as a
 * whole.
 */
#include "chart/scene_builder.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "chart/category_layout.hpp"
#include "chart/kind_layouts.hpp"
#include "chart/legend.hpp"
#include "chart/plot_frame.hpp"
#include "chart/text_fit.hpp"
#include "core/text.hpp"

namespace quorvel::chart {

namespace {

using model::ChartKind;

constexpr float AXIS_TITLE_SIZE = 10;
constexpr float AXIS_TITLE_ROOM = 16;

template <typename T>
void cap(std::vector<T>& list, std::size_t limit) {
  if (list.size() > limit) list.resize(limit);
}

template <typename T>
std::vector<T> capped_copy(const std::vector<T>& list, std::size_t limit) {
  // Copies no more than the items it keeps, so an oversized list is not duplicated first.
  return std::vector<T>(list.begin(), list.begin() + std::ptrdiff_t(std::min(list.size(), limit)));
}

bool usable(const PlotRect& a) { return std::isfinite(a.w) && std::isfinite(a.h) && a.w > 4 && a.h > 4; }

bool has_axis_titles(ChartKind kind) {
  switch (kind) {
    case ChartKind::Pie:
    case ChartKind::Doughnut:
    case ChartKind::Radar:
    case ChartKind::Funnel:
    case ChartKind::Treemap:
    case ChartKind::Sunburst: return false;
    default: return true;
  }
}

// Text made only of blanks becomes empty, which the callers treat as no title.
std::string trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

// Several kinds share a layout function: columns and bars differ in the last flag, while pie,
// doughnut and sunburst differ in the numeric argument and the flag after it. There is no default
// label, so a new kind draws no body until it gets a case here.
void dispatch(ChartScene& scene, const TextMeasure& measure, const model::Chart& chart, const ChartData& data,
              const PlotRect& area) {
  switch (chart.kind) {
    case ChartKind::ColumnClustered:
    case ChartKind::ColumnStacked:
    case ChartKind::ColumnStacked100:
    case ChartKind::Line:
    case ChartKind::LineMarkers:
    case ChartKind::LineStacked:
    case ChartKind::Area:
    case ChartKind::AreaStacked:
    case ChartKind::Combo: layout_category_chart(scene, measure, chart, data, area, false); break;
    case ChartKind::BarClustered:
    case ChartKind::BarStacked:
    case ChartKind::BarStacked100: layout_category_chart(scene, measure, chart, data, area, true); break;
    case ChartKind::Pie: layout_pie(scene, measure, data, area, 0, false, chart.data_labels); break;
    case ChartKind::Doughnut: layout_pie(scene, measure, data, area, 0.5f, false, chart.data_labels); break;
    case ChartKind::Sunburst: layout_pie(scene, measure, data, area, 0.2f, true, chart.data_labels); break;
    case ChartKind::Scatter:
    case ChartKind::ScatterLines:
    case ChartKind::Bubble: layout_scatter_chart(scene, measure, chart, data, area); break;
    case ChartKind::Histogram: layout_histogram(scene, measure, chart, data, area); break;
    case ChartKind::Waterfall: layout_waterfall(scene, measure, chart, data, area); break;
    case ChartKind::Radar: layout_radar(scene, measure, chart, data, area); break;
    case ChartKind::Funnel: layout_funnel(scene, measure, chart, data, area); break;
    case ChartKind::Treemap: layout_treemap(scene, measure, chart, data, area); break;
    case ChartKind::BoxWhisker: layout_box_whisker(scene, measure, chart.gridlines, data.series, area); break;
    case ChartKind::Stock: layout_stock(scene, measure, data, area, chart.gridlines); break;
  }
}

}  // namespace

// Series are rebuilt field by field, so a field added to SeriesData must be copied here too or the
// layouts will see its default. Whole series past MAX_SERIES are dropped.
ChartData bounded_chart_data(const ChartData& data) {
  ChartData out;
  out.title = data.title;
  out.x_title = data.x_title;
  out.y_title = data.y_title;
  out.categories = capped_copy(data.categories, MAX_CATEGORIES);
  out.point_colors = capped_copy(data.point_colors, MAX_BOUNDED_POINT_COLORS);
  const std::size_t n = std::min(data.series.size(), MAX_SERIES);
  out.series.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const SeriesData& s = data.series[i];
    SeriesData c;
    c.name = s.name;
    c.values = capped_copy(s.values, MAX_SERIES_VALUES);
    c.trendlines = capped_copy(s.trendlines, MAX_TRENDLINES);
    c.number_format = s.number_format;
    // An absent list stays absent rather than becoming an empty one.
    if (s.x_values) c.x_values = capped_copy(*s.x_values, MAX_SERIES_VALUES);
    if (s.bubble_sizes) c.bubble_sizes = capped_copy(*s.bubble_sizes, MAX_SERIES_VALUES);
    c.color = s.color;
    c.secondary = s.secondary;
    c.smooth = s.smooth;
    c.kind = s.kind;
    out.series.push_back(std::move(c));
  }
  return out;
}

ChartScene build_chart_scene(const model::Chart& chart, const ChartData& raw, float w, float h,
                             const TextMeasure& measure) {
  ChartScene scene;
  // The finite test is needed for NaN, which would pass both comparisons.
  const auto bad = [](float v) { return !std::isfinite(v) || v > MAX_BOX || v < 1; };
  if (bad(w) || bad(h)) return scene;
  const ChartData data = bounded_chart_data(raw);

  // Goes in first because later shapes are drawn over earlier ones.
  scene.shapes.emplace_back(Rect{Stroke{GRIDLINE_COLOR, 1}, 0, 0, w, h, 0, rgb(0xFFFFFF)});
  // The margin is 4% of the shorter side, held to 2..10. A 400 by 200 box gives 8 and an area of
  // 384 by 184. In a tiny box the area can turn negative, which usable() rejects later.
  const float m = std::min(10.0f, std::max(2.0f, 0.04f * std::min(w, h)));
  PlotRect area{m, m, w - 2 * m, h - 2 * m};

  std::string title;
  // The chart decides whether there is a title and the data may replace its text. A chart title
  // that trims to nothing therefore hides the title and does not fall back to the name of a lone
  // series.
  if (chart.title) {
    title = trimmed(data.title ? *data.title : *chart.title);
  } else if (data.series.size() == 1) {
    title = data.series.front().name;
  }
  if (!title.empty()) {
    const float size = std::max(4.0f, std::min(14.0f, 0.12f * h));
    std::string fitted = fit_text(measure, title, size, area.w);
    if (!fitted.empty()) {
      scene.shapes.emplace_back(
          Text{std::move(fitted), w / 2, m, size, FRAME_TEXT_COLOR, 0, false, HAnchor::Center, VAnchor::Top});
    }
    // The room is taken even when no part of the title fitted. At size 14 the block is 22.2, so an
    // area 184 high keeps 161.8.
    const float block = 1.3f * size + 4;
    area.y = m + block;
    area.h -= block;
  }

  if (usable(area)) {
    const std::vector<LegendEntry> entries = legend_entries(chart, data);
    if (!entries.empty()) area = layout_legend(scene, measure, entries, chart.legend, area);
  }

  if (usable(area) && !data.series.empty()) {
    bool go = true;
    if (has_axis_titles(chart.kind)) {
      const std::string x_title =
          chart.x_title ? trimmed(data.x_title ? *data.x_title : *chart.x_title) : std::string();
      if (!x_title.empty()) {
        // Drawn against the bottom edge before the height is reduced, so the text lands in the
        // strip that is then cut off.
        push_text(scene, area.x + area.w / 2, area.y + area.h, fit_text(measure, x_title, AXIS_TITLE_SIZE, area.w),
                  AXIS_TITLE_SIZE, FRAME_TEXT_COLOR, HAnchor::Center, VAnchor::Bottom);
        area.h -= AXIS_TITLE_ROOM;
      }
      const std::string y_title =
          chart.y_title ? trimmed(data.y_title ? *data.y_title : *chart.y_title) : std::string();
      if (!y_title.empty()) {
        // The text is turned a quarter turn, so its length is fitted to the height, which no
        // longer includes the strip of the x title.
        std::string fitted = fit_text(measure, y_title, AXIS_TITLE_SIZE, area.h);
        if (!fitted.empty()) {
          scene.shapes.emplace_back(Text{std::move(fitted), area.x, area.y + area.h / 2, AXIS_TITLE_SIZE,
                                         FRAME_TEXT_COLOR, -std::numbers::pi_v<float> / 2, false, HAnchor::Center,
                                         VAnchor::Top});
        }
        area.x += AXIS_TITLE_ROOM;
        area.w -= AXIS_TITLE_ROOM;
      }
      // The titles may have used up the area: 18 units of width less 16 leaves 2, below the
      // required minimum, and the body is skipped.
      go = usable(area);
    }
    if (go) dispatch(scene, measure, chart, data, area);
  }

  // Runs last so that it also covers what the legend and the body layouts added.
  clamp_scene(scene, w, h);
  return scene;
}

}  // namespace quorvel::chart
