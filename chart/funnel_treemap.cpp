/*
 * Turns the first series into the bars of a funnel or the tiles of a treemap and appends the
 * shapes and texts to the scene. The funnel scales magnitudes against the largest one, so it has
 * to see every plotted value before it draws a bar. The treemap keeps the positive points, sorts
 * them, scales them to areas and fills a free rectangle row by row, each placed row shrinking the
 * room for the next. Each tile carries its original position, which leads back to its colour, name
 * and value after the sort.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/axis.hpp"
#include "chart/kind_layouts.hpp"
#include "chart/legend.hpp"
#include "chart/plot_frame.hpp"
#include "chart/series_draw.hpp"
#include "chart/text_fit.hpp"

namespace quorvel::chart {

std::vector<double> absolute_values(const SeriesData& series, std::size_t start, std::size_t end) {
  std::vector<double> out;
  // The sizes are unsigned, so without this test an end before start would wrap to a huge
  // reservation; the loop then simply does not run.
  if (end > start) out.reserve(end - start);
  for (std::size_t i = start; i < end; ++i)
    out.push_back(i < series.values.size() && series.values[i] ? std::fabs(*series.values[i]) : 0.0);
  return out;
}

void layout_funnel(ChartScene& scene, const TextMeasure& measure, const model::Chart& chart, const ChartData& data,
                   const PlotRect& area) {
  if (data.series.empty()) return;
  const SeriesData& s = data.series.front();
  // The longer of names and values counts: 5 names with 3 values give 5 positions, the last two
  // with magnitude 0.
  const std::size_t n = std::min(std::max(data.categories.size(), s.values.size()), MAX_FUNNEL_POSITIONS);
  if (n == 0) return;
  const std::vector<double> v = absolute_values(s, 0, n);
  const double vmax = *std::max_element(v.begin(), v.end());
  // Stops when every value is 0 or a gap, which would otherwise divide 0 by 0 in the width ratio.
  if (!(vmax > 0)) return;
  const std::vector<std::string> labels = category_labels(data, 0, n);
  float widest = 0;
  for (std::size_t i = 0; i < std::min(n, FUNNEL_MEASURED_LABELS); ++i)
    widest = std::max(widest, usable_width(measure.text_width(labels[i], 9, false)));
  // Long names may take at most 35% of the width; names past the measured ones have no say in it.
  const float lw = std::min(8 + widest, 0.35f * area.w);
  const float bw = area.w - lw;
  if (!(std::isfinite(bw) && bw > 4)) return;
  const SharedAxisFormat format = axis_format(s.number_format);
  const float bar_left = area.x + lw;
  const float slot = area.h / float(n);
  // With a height of 200 and 5 positions a slot is 40, the bar 34 and the gap 3 above and below
  // it.
  const float bh = 0.85f * slot;
  const float gap = (slot - bh) / 2;
  const float cx = bar_left + bw / 2;
  for (std::size_t i = 0; i < n; ++i) {
    // In double first: a ratio of huge magnitudes must not overflow the float width.
    const float w = float(std::min(v[i] / vmax, 1.0)) * bw;
    const float y = area.y + float(i) * slot + gap;
    // A zero value gets no bar but keeps its slot, and its name is still written.
    if (w > 0) scene.shapes.emplace_back(Rect{std::nullopt, bar_left + (bw - w) / 2, y, w, bh, 0, s.color});
    // Below this slot height the texts are dropped while the bars stay: at height 200, 24
    // positions (8.33 each) have texts and 25 (8.0) have none.
    if (!(slot >= 8.1f)) continue;
    const float yc = y + bh / 2;
    if (chart.data_labels) {
      // The label shows the signed value although the bar is sized by magnitude; a gap reads as 0.
      std::string text = axis_label_text(*format, i < s.values.size() ? s.values[i].value_or(0.0) : 0.0, false, 0);
      const float need = usable_width(measure.text_width(text, 9, false)) + 4;
      // A label wider than its bar spills onto the background, so it takes the frame's text colour
      // instead of one chosen against the bar.
      push_text(scene, cx, yc, std::move(text), 9, w >= need ? label_color_on(s.color) : FRAME_TEXT_COLOR,
                HAnchor::Center, VAnchor::Middle);
    }
    push_text(scene, bar_left - 6, yc, fit_text(measure, labels[i], 9, lw - 8), 9, FRAME_TEXT_COLOR, HAnchor::End,
              VAnchor::Middle);
  }
}

std::vector<TreemapItem> positive_points(const SeriesData& series, std::size_t limit) {
  std::vector<TreemapItem> out;
  const std::size_t n = std::min(series.values.size(), limit);
  for (std::size_t i = 0; i < n; ++i)
    if (series.values[i] && *series.values[i] > 0) out.push_back({i, *series.values[i]});
  return out;
}

// The row's summed area divided by the side it lies along gives its thickness, and each tile's
// length is its own area over that thickness. Areas 6 and 6 in a free 6 by 4 make a column 3 wide
// with two tiles 2 high, leaving 3 by 4. A row without area places nothing and leaves `free` as it
// was.
std::vector<TreemapTile> squarify_row(const std::vector<TreemapItem>& row, TreemapRect& free) {
  std::vector<TreemapTile> tiles;
  double s = 0;
  for (const TreemapItem& item : row) s += item.value;
  if (!(s > 0)) return tiles;
  tiles.reserve(row.size());
  if (free.w >= free.h) {
    const double t = s / std::max(free.h, 0.000001);
    double y = free.y;
    for (const TreemapItem& item : row) {
      const double h = item.value / std::max(t, 0.000001);
      tiles.push_back({item.position, free.x, y, t, h});
      y += h;
    }
    free.x += t;
    // Rounding may make the last row slightly thicker than the room left; the width must not turn
    // negative.
    free.w = std::max(free.w - t, 0.0);
  } else {
    const double t = s / std::max(free.w, 0.000001);
    double x = free.x;
    for (const TreemapItem& item : row) {
      const double w = item.value / std::max(t, 0.000001);
      tiles.push_back({item.position, x, free.y, w, t});
      x += w;
    }
    free.y += t;
    free.h = std::max(free.h - t, 0.0);
  }
  return tiles;
}

namespace {

// How far from square the worst tile of a row would be along the shorter side of the free rectangle.
struct RowStats {
  double sum = 0;
  double largest = 0;
  // Infinity lets the first area become the smallest.
  double smallest = std::numeric_limits<double>::infinity();
  bool empty = true;

  // Returns a copy, so the caller can rate the row with one more tile before deciding to accept
  // it.
  RowStats with(double area) const {
    return {sum + area, std::max(largest, area), std::min(smallest, area), false};
  }
  // A tile's length is area * side / sum and its thickness sum / side, so only the largest and
  // smallest area can give the worst ratio. Areas 6 and 6 along side 4 give max(96 / 144, 144 /
  // 96) = 1.5, the ratio of a 3 by 2 tile.
  double worst(double side) const {
    if (side <= 0 || empty || !(sum > 0)) return std::numeric_limits<double>::infinity();
    const double side2 = side * side, sum2 = sum * sum;
    return std::max(side2 * largest / sum2, sum2 / (side2 * smallest));
  }
};

}  // namespace

std::vector<TreemapTile> treemap_tiles(const SeriesData& series, const PlotRect& area) {
  std::vector<TreemapItem> items = positive_points(series, MAX_TREEMAP_POINTS);
  // Stable, so equal values keep their position order and the same data gives the same picture.
  std::stable_sort(items.begin(), items.end(), [](const TreemapItem& a, const TreemapItem& b) { return a.value > b.value; });
  double total = 0;
  for (const TreemapItem& item : items) total += item.value;
  const double a = double(area.w) * double(area.h);
  std::vector<TreemapTile> tiles;
  // A sum past the double range leaves every share at 0: nothing to place.
  if (!(a > 0) || !(total > 0) || !std::isfinite(a) || !std::isfinite(total)) return tiles;
  // Dividing before multiplying keeps huge values in range. Values 3 and 1 in an area of 40,000
  // become 30,000 and 10,000.
  for (TreemapItem& item : items) item.value = item.value / total * a;

  TreemapRect free{area.x, area.y, area.w, area.h};
  std::vector<TreemapItem> row;
  RowStats stats;
  // Shrinks `free` and clears the row together with its stats, which must describe the same items.
  const auto place = [&] {
    std::vector<TreemapTile> placed = squarify_row(row, free);
    tiles.insert(tiles.end(), placed.begin(), placed.end());
    row.clear();
    stats = {};
  };
  for (std::size_t k = 0; k < items.size();) {
    const double side = std::min(free.w, free.h);
    const RowStats grown = stats.with(items[k].value);
    // An item joins while it does not worsen the row: in 6 by 4, a second 6 improves 2.67 to 1.5,
    // but a following 4 would give 4, so the row is placed and the 4 is tried again. An empty row
    // rates infinity, and the >= lets an item start a row even when its own ratio is infinite.
    if (stats.worst(side) >= grown.worst(side)) {
      row.push_back(items[k]);
      stats = grown;
      ++k;
    } else {
      place();
    }
  }
  // The loop places a row only when an item is refused, so the last one is still waiting here.
  if (!row.empty()) place();
  return tiles;
}

void layout_treemap(ChartScene& scene, const TextMeasure& measure, const model::Chart& chart, const ChartData& data,
                    const PlotRect& area) {
  if (data.series.empty()) return;
  const SeriesData& s = data.series.front();
  const SharedAxisFormat format = axis_format(s.number_format);
  for (const TreemapTile& tile : treemap_tiles(s, area)) {
    const Rgba color = category_color(data, tile.position);
    const float x = float(tile.x), y = float(tile.y), w = float(tile.w), h = float(tile.h);
    scene.shapes.emplace_back(Rect{Stroke{rgb(0xFFFFFF), 1.5f}, x, y, w, h, 0, color});
    if (!(w > 24 && h > 14.4f)) continue;
    const Rgba ink = label_color_on(color);
    std::string name = fit_text(measure, category_label(data, tile.position), 9, w - 8);
    if (!name.empty())
      scene.shapes.emplace_back(Text{std::move(name), x + 4, y + 4, 9, ink, 0, false, HAnchor::Start, VAnchor::Top});
    if (h > 28.8f && chart.data_labels) {
      // The value needs no gap check: tiles come only from positions that positive_points found
      // present.
      std::string value =
          fit_text(measure, axis_label_text(*format, *s.values[tile.position], false, 0), 9, w - 8);
      if (!value.empty())
        scene.shapes.emplace_back(
            Text{std::move(value), x + 4, y + 16.6f, 9, ink, 0, false, HAnchor::Start, VAnchor::Top});
    }
  }
}

}  // namespace quorvel::chart
