/*
 * Builds the rows of a chart's legend and draws them along one side of the chart area.
 * legend_entries picks the rows by chart kind: one per category, one per series with trendline
 * rows after them, a fixed set, or none. layout_legend then measures those rows, drops what does
 * not fit, draws each row as a key symbol followed by its name, and returns the area that remains.
 * Widths used for measuring and for drawing both come from legend_key_width, so the two must stay
 * in agreement.
 */
#include "chart/legend.hpp"

#include <algorithm>
#include <cmath>

#include "chart/plot_frame.hpp"
#include "chart/series_draw.hpp"
#include "chart/text_fit.hpp"
#include "chart/trend.hpp"

namespace quorvel::chart {

namespace {

using model::ChartKind;

// Half of LEGEND_ROW, which puts y on the middle of a row; change the two together.
constexpr float HALF_ROW = 7.2f;
constexpr float ENTRY_GAP = 11.7f;
constexpr float SIDE_GAP = 8;
constexpr float TOP_GAP = 4;
constexpr float TEXT_SIZE = 9;

LegendKey key_of(ChartKind kind) {
  switch (kind) {
    case ChartKind::Line:
    case ChartKind::LineStacked:
    case ChartKind::ScatterLines:
    case ChartKind::Radar:
    case ChartKind::Combo: return LegendKey::Line;
    case ChartKind::LineMarkers: return LegendKey::LineMarker;
    case ChartKind::Scatter:
    case ChartKind::Bubble: return LegendKey::Marker;
    default: return LegendKey::Box;
  }
}

// The finite checks turn away NaN and infinite sizes before they reach the row arithmetic below.
bool usable_area(const PlotRect& a) { return std::isfinite(a.w) && std::isfinite(a.h) && a.w > 4 && a.h > 4; }

float name_width(const TextMeasure& measure, const std::string& name) {
  return usable_width(measure.text_width(name, TEXT_SIZE, false));
}

// Here w is the width of the whole entry, key included, so the name gets only what the key leaves.
// The extra 0.5 keeps a name whose own width went into w from being judged too wide through float
// rounding.
void push_entry(ChartScene& scene, const TextMeasure& measure, const LegendEntry& e, float x, float y, float w) {
  const float keyw = legend_key_width(e.key);
  draw_legend_key(scene, e.key, x, y, e.color);
  push_text(scene, x + keyw, y, fit_text(measure, e.name, TEXT_SIZE, std::max(w - keyw, 0.0f) + 0.5f), TEXT_SIZE,
            FRAME_TEXT_COLOR, HAnchor::Start, VAnchor::Middle);
}

}  // namespace

// The symbol's width plus a gap of 4: 7.2 + 4 for a box, 14.4 + 4 for the line and marker keys
// drawn by draw_legend_key.
float legend_key_width(LegendKey key) { return key == LegendKey::Box ? 11.2f : 18.4f; }

Rgba category_color(const ChartData& data, std::size_t i) {
  if (i == 0 && !data.series.empty()) return data.series.front().color;
  // The index is i itself, not i - 1: with three point colours, position 1 takes the second colour
  // and position 3 wraps round to the first.
  if (!data.point_colors.empty()) return data.point_colors[i % data.point_colors.size()];
  return default_series_color(i);
}

std::vector<LegendEntry> category_legend_entries(const ChartData& data) {
  std::vector<LegendEntry> out;
  if (data.series.empty()) return out;
  // Rows follow the values of the first series, so categories beyond its last value get no row.
  const std::size_t n = std::min(data.series.front().values.size(), MAX_CATEGORY_ENTRIES);
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back({category_label(data, i), category_color(data, i), LegendKey::Box});
  return out;
}

std::vector<LegendEntry> series_legend_entries(const model::Chart& chart, const ChartData& data) {
  std::vector<LegendEntry> out;
  out.reserve(data.series.size());
  for (const SeriesData& s : data.series) {
    // In a combo chart each series has its own kind and so its own key; elsewhere the chart's kind
    // decides for all series.
    const ChartKind k = chart.kind == ChartKind::Combo ? s.kind : chart.kind;
    out.push_back({s.name, s.color, key_of(k)});
  }
  return out;
}

std::vector<LegendEntry> legend_entries(const model::Chart& chart, const ChartData& data) {
  if (chart.legend == model::LegendPosition::None) return {};
  switch (chart.kind) {
    case ChartKind::Pie:
    case ChartKind::Doughnut:
    case ChartKind::Treemap:
    case ChartKind::Sunburst: return category_legend_entries(data);
    case ChartKind::Histogram:
    case ChartKind::Funnel:
    case ChartKind::Stock: return {};
    case ChartKind::Waterfall:
      // The Total row takes its colour from the first series, so there must be one.
      if (data.series.empty()) return {};
      return {{"Increase", rgb(0x3E9B5F), LegendKey::Box},
              {"Decrease", rgb(0xD64F45), LegendKey::Box},
              {"Total", data.series.front().color, LegendKey::Box}};
    default: break;
  }
  std::vector<LegendEntry> out = series_legend_entries(chart, data);
  const bool combo = chart.kind == ChartKind::Combo;
  if (!combo && !takes_trendlines(chart.kind)) return out;
  for (const SeriesData& s : data.series) {
    // In a combo chart this is decided series by series; a series whose own kind is still Combo
    // keeps its trendline rows too.
    if (combo && !(takes_trendlines(s.kind) || s.kind == ChartKind::Combo)) continue;
    const std::size_t count = std::min(s.trendlines.size(), MAX_TRENDLINES);
    for (std::size_t t = 0; t < count; ++t) {
      const TrendlineData& trend = s.trendlines[t];
      out.push_back({trend.name ? *trend.name : trendline_default_name(trend.kind, s.name), trend.resolved_color,
                     LegendKey::Line});
    }
  }
  return out;
}

void draw_legend_key(ChartScene& scene, LegendKey key, float x, float y, Rgba color) {
  switch (key) {
    case LegendKey::Box:
      scene.shapes.emplace_back(Rect{std::nullopt, x, y - 3.6f, 7.2f, 7.2f, 0, color});
      break;
    case LegendKey::Line:
    case LegendKey::LineMarker:
      scene.shapes.emplace_back(Polyline{{{x, y}, {x + 14.4f, y}}, color, 2, false});
      if (key == LegendKey::LineMarker) scene.shapes.emplace_back(Circle{std::nullopt, x + 7.2f, y, 2.52f, color});
      break;
    case LegendKey::Marker:
      scene.shapes.emplace_back(Circle{std::nullopt, x + 7.2f, y, 2.88f, color});
      break;
  }
}

// Left and right legends form one column, top and bottom legends form centred rows that wrap.
// Entries beyond the room are dropped from the end, though at least one row is always placed.
PlotRect layout_legend(ChartScene& scene, const TextMeasure& measure, const std::vector<LegendEntry>& entries,
                       model::LegendPosition position, const PlotRect& area) {
  if (entries.empty() || !usable_area(area) || position == model::LegendPosition::None) return area;
  PlotRect out = area;
  if (position == model::LegendPosition::Left || position == model::LegendPosition::Right) {
    // A height of 100 gives 100 / 14.4 = 6.9, so 6 rows. The 1e9 limit keeps the cast to an
    // integer in range, and the early return on empty entries keeps the clamp's upper bound at 1
    // or more.
    const double fit_rows = std::floor(double(area.h) / LEGEND_ROW);
    const std::size_t rows = std::clamp<std::size_t>(fit_rows < 1 ? 1 : std::size_t(std::min(fit_rows, 1e9)), 1,
                                                     entries.size());
    float lw = 0;
    // The widest of all entries counts, including those past the last row that is drawn.
    for (const LegendEntry& e : entries) lw = std::max(lw, name_width(measure, e.name) + legend_key_width(e.key));
    lw = std::min(lw, 0.35f * area.w);
    const float x = position == model::LegendPosition::Left ? area.x : area.x + area.w - lw;
    const float y0 = area.y + std::max(area.h - float(rows) * LEGEND_ROW, 0.0f) / 2;
    for (std::size_t i = 0; i < rows; ++i) push_entry(scene, measure, entries[i], x, y0 + LEGEND_ROW * float(i) + HALF_ROW, lw);
    out.w = area.w - (lw + SIDE_GAP);
    if (position == model::LegendPosition::Left) out.x = area.x + lw + SIDE_GAP;
    return out;
  }
  // Rows may take up to 30% of the height: 200 gives 60 / 14.4 = 4.2, so 4 rows.
  const double fit_rows = std::floor(0.3 * double(area.h) / LEGEND_ROW);
  const std::size_t max_rows = fit_rows < 1 ? 1 : std::size_t(std::min(fit_rows, 1e9));
  struct Placed {
    std::size_t entry;
    float w;
  };
  std::vector<std::vector<Placed>> rows(1);
  float running = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const float w = std::min(name_width(measure, entries[i].name) + legend_key_width(entries[i].key), area.w);
    // The first entry of a row gets no gap before it and never wraps. With a width of 100 and
    // three entries of 40, the sums are 40, 91.7 and 143.4, so the third starts a new row.
    const bool was_positive = running > 0;
    running += w + (was_positive ? ENTRY_GAP : 0);
    if (was_positive && running > area.w) {
      // The last permitted row is full, so this entry and all after it are left out.
      if (rows.size() >= max_rows) break;
      rows.emplace_back();
      running = w;
    }
    rows.back().push_back({i, w});
  }
  const float lh = float(rows.size()) * LEGEND_ROW;
  const float y0 = position == model::LegendPosition::Bottom ? area.y + area.h - lh : area.y;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    float row_w = 0;
    for (const Placed& p : rows[r]) row_w += p.w;
    if (!rows[r].empty()) row_w += ENTRY_GAP * float(rows[r].size() - 1);
    float x = area.x + std::max(area.w - row_w, 0.0f) / 2;
    const float y = y0 + LEGEND_ROW * float(r) + HALF_ROW;
    for (const Placed& p : rows[r]) {
      push_entry(scene, measure, entries[p.entry], x, y, p.w);
      x += p.w + ENTRY_GAP;
    }
  }
  out.h = area.h - (lh + TOP_GAP);
  if (position == model::LegendPosition::Top) out.y = area.y + lh + TOP_GAP;
  return out;
}

}  // namespace quorvel::chart
