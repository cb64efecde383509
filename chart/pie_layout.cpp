/*
 * Draws the first series as a pie, or as a ring when hole_ratio is above zero. pie_slice_values
 * turns the values into non-negative sizes, and layout_pie walks them clockwise from the top,
 * adding one wedge per visible slice. Colours come from category_color, the same source the
 * category legend uses, so slices and legend rows match by index.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "chart/axis.hpp"
#include "chart/kind_layouts.hpp"
#include "chart/legend.hpp"
#include "chart/series_draw.hpp"
#include "chart/text_fit.hpp"

namespace quorvel::chart {

std::vector<double> pie_slice_values(const ChartData& data) {
  std::vector<double> out;
  if (data.series.empty()) return out;
  const auto& values = data.series.front().values;
  const std::size_t n = std::min(values.size(), MAX_PIE_SLICES);
  out.reserve(n);
  // A missing value becomes 0 instead of being skipped, so slice i still belongs to category i. A
  // negative value counts by its magnitude.
  for (std::size_t i = 0; i < n; ++i) out.push_back(values[i] ? std::fabs(*values[i]) : 0.0);
  return out;
}

void layout_pie(ChartScene& scene, const TextMeasure& measure, const ChartData& data, const PlotRect& area,
                float hole_ratio, bool category_labels, bool data_labels) {
  if (data.series.empty()) return;
  const std::vector<double> slices = pie_slice_values(data);
  double total = 0;
  for (double v : slices) total += v;
  // Written as a negation so that NaN also fails; past this point the division by total is well
  // defined.
  if (!(std::isfinite(total) && total > 0)) return;
  const float cx = area.x + area.w / 2;
  const float cy = area.y + area.h / 2;
  const float outer = std::min(area.w, area.h) * 0.5f * 0.92f;
  if (!(outer >= 2)) return;
  const float inner = hole_ratio * outer;
  // Labels sit midway through a ring, or at 65% of the radius in a full pie. With outer 40 and a
  // hole ratio of 0.5, that is (40 + 20) / 2 = 30.
  const float label_radius = inner > 0 ? (outer + inner) / 2 : 0.65f * outer;
  const float ring = outer - inner;
  constexpr float FULL = 2 * std::numbers::pi_v<float>;
  const SeriesData& series = data.series.front();
  const bool labelled = slices.size() <= MAX_PIE_LABELS && (category_labels || data_labels);
  const SharedAxisFormat format = labelled ? axis_format(series.number_format) : nullptr;

  std::vector<Text> labels;
  float a = 0;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const float alpha = float(slices[i] / total) * FULL;
    // A sliver gets no wedge or label, but its angle still counts so that later slices keep their
    // place.
    if (alpha <= 0.0001f) {
      a += alpha;
      continue;
    }
    const Rgba color = category_color(data, i);
    scene.shapes.emplace_back(
        Wedge{Stroke{rgb(0xFFFFFF), 1.5f}, cx, cy, outer, inner, a, std::min(a + alpha, FULL), color});
    if (labelled) {
      std::string text = category_labels
                             ? category_label(data, i)
                             : axis_label_text(*format, series.values[i].value_or(0.0), false, 0);
      const float arc = alpha * label_radius;
      // The text may be as wide as the ring's thickness or the arc at the label radius, whichever
      // is larger.
      if (!text.empty() && arc >= 9 && std::max(ring, arc) >= usable_width(measure.text_width(text, 9, false))) {
        const float mid = a + alpha / 2;
        labels.push_back(Text{std::move(text), cx + label_radius * std::sin(mid), cy - label_radius * std::cos(mid),
                              9, label_color_on(color), 0, false, HAnchor::Center, VAnchor::Middle});
      }
    }
    a += alpha;
  }
  // Labels are added after all wedges, so no later wedge follows a label in the scene.
  for (Text& t : labels) scene.shapes.emplace_back(std::move(t));
}

}  // namespace quorvel::chart
