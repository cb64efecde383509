/*
 * Works out the margins that axis labels need, derives the plot rectangle from them, and then
 * appends gridlines, labels and axis lines around it. layout_plot_frame has one branch for
 * horizontal bars and one for everything else; both measure first and return before appending
 * anything if the rectangle fails usable_plot. Where labels are thinned out, stride picks the step
 * from the widest label and the room per slot.
 */
#include "chart/plot_frame.hpp"

#include <algorithm>
#include <cmath>

#include "chart/text_fit.hpp"

namespace quorvel::chart {

namespace {

constexpr float LABEL_SIZE = 9;
// Limits the text measuring on long category lists; a wider label after this many does not affect
// margin or stride.
constexpr std::size_t MEASURED_CATEGORIES = 2'000;

// A width that is NaN, infinite or negative counts as 0, so one odd measurement cannot spoil the
// margins.
float label_width(const TextMeasure& measure, const std::string& text) {
  const float w = measure.text_width(text, LABEL_SIZE, false);
  return std::isfinite(w) && w > 0 ? w : 0.0f;
}

// The added 6 is the space between labels, or between labels and plot; an empty list therefore
// gives 6, not 0.
template <class Texts>
float widest(const TextMeasure& measure, const Texts& texts, std::size_t limit = SIZE_MAX) {
  float most = 0;
  std::size_t n = 0;
  for (const auto& t : texts) {
    if (n++ >= limit) break;
    most = std::max(most, label_width(measure, t));
  }
  return most + 6;
}

std::vector<std::string> texts_of(const std::vector<TickLabel>& labels) {
  std::vector<std::string> out;
  out.reserve(labels.size());
  for (const TickLabel& l : labels) out.push_back(l.text);
  return out;
}

// min(a, cap), with a NaN a taken as the cap.
float capped(float a, float cap) { return std::isnan(a) ? cap : std::min(a, cap); }

// Gives the step k so that every k-th label has room: a widest label of 50 in slots of 20 gives
// 2.5, so 3. The negated test sends NaN to 1, and the 1e9 limit keeps the cast in range.
std::size_t stride(float widest_label, float slot) {
  const double k = std::ceil(double(widest_label) / std::max(double(slot), 0.001));
  if (!(k >= 1)) return 1;
  if (k > 1e9) return std::size_t(1e9);
  return std::size_t(k);
}

void push_line(ChartScene& scene, float x0, float y0, float x1, float y1, Rgba color) {
  scene.shapes.emplace_back(Polyline{{{x0, y0}, {x1, y1}}, color, 0.75f, false});
}

void push_label(ChartScene& scene, float x, float y, std::string text, HAnchor h, VAnchor v) {
  push_text(scene, x, y, std::move(text), LABEL_SIZE, FRAME_TEXT_COLOR, h, v);
}

float fraction(double v, const AxisScale& s) { return float(axis_fraction(v, s.min, s.max)); }

}  // namespace

bool usable_plot(const PlotRect& plot) {
  return std::isfinite(plot.w) && std::isfinite(plot.h) && plot.w > 4 && plot.h > 4;
}

// A range wholly below zero also crosses at its minimum, the end farther from zero: -50 to -10
// gives -50.
double crossing_value(const AxisScale& scale) { return (scale.min <= 0 && 0 <= scale.max) ? 0.0 : scale.min; }

PlotRect layout_plot_frame(ChartScene& scene, const TextMeasure& measure, const PlotRect& area,
                           const CategoryAxis& categories, const ValueAxis& values,
                           const std::optional<ValueAxis>& secondary, bool horizontal, bool gridlines) {
  const std::vector<TickLabel> ticks = axis_tick_labels(values);
  const auto* labels = std::get_if<std::vector<std::string>>(&categories);
  const auto* numeric = std::get_if<ValueAxis>(&categories);
  PlotRect plot;

  if (horizontal) {
    const float gc = labels ? widest(measure, *labels, MEASURED_CATEGORIES) : 6.0f;
    // The last tick label is centred on its tick, so half of it can reach past the right edge of
    // the plot.
    const float hl = ticks.empty() ? 0.0f : label_width(measure, ticks.back().text) / 2;
    const float l = capped(gc, 0.35f * area.w);
    plot = PlotRect{area.x + l, area.y + 2, area.w - l - (std::min(0.2f * area.w, hl) + 2), area.h - 12.6f - 6};
    if (!usable_plot(plot)) return plot;
    const float left = plot.x, top = plot.y, bottom = plot.y + plot.h;
    const float slot = plot.w / float(std::max<std::size_t>(ticks.size(), 1));
    const std::size_t k = stride(widest(measure, texts_of(ticks)), slot);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      const float x = left + fraction(ticks[i].value, values.scale) * plot.w;
      if (gridlines) push_line(scene, x, top, x, bottom, GRIDLINE_COLOR);
      // Gridlines are drawn at every tick, while only every k-th tick carries text.
      if (i % k == 0 && !ticks[i].text.empty()) push_label(scene, x, bottom + 3, ticks[i].text, HAnchor::Center, VAnchor::Top);
    }
    const float xc = left + fraction(crossing_value(values.scale), values.scale) * plot.w;
    push_line(scene, xc, top, xc, bottom, AXIS_LINE_COLOR);
    if (labels) {
      const std::size_t n = labels->size();
      const std::size_t slots = std::max<std::size_t>(n, 1);
      const float sh = plot.h / float(slots);
      // Category labels stack vertically here, so the stride compares a line height with the slot
      // height: slots of 5 give 12.6 / 5 = 2.5, so every third label.
      const std::size_t kc = std::min(stride(12.6f, sh), slots);
      for (std::size_t i = 0; i < n; i += kc) {
        // Takes off the same 6 that widest added, so a measured label is shortened only when the
        // margin was capped.
        std::string text = fit_text(measure, (*labels)[i], LABEL_SIZE, l - 6);
        // Categories run upwards from the bottom: with slots of 20, the first label sits 10 above
        // the bottom edge and the second 30.
        push_label(scene, left - 4, bottom - (float(i) + 0.5f) * sh, std::move(text), HAnchor::End, VAnchor::Middle);
      }
    }
    return plot;
  }

  const float gv = widest(measure, texts_of(ticks));
  std::vector<TickLabel> secondary_ticks;
  // The right margin is a plain 4 unless a secondary axis needs a label column or a numeric x axis
  // needs room for half of its last label. The secondary axis takes precedence.
  float r = 4;
  if (secondary) {
    secondary_ticks = axis_tick_labels(*secondary);
    r = capped(widest(measure, texts_of(secondary_ticks)), 0.3f * area.w);
  } else if (numeric) {
    const std::string max_text = axis_label_text(*numeric->format, numeric->scale.max, true, numeric->scale.step);
    r = std::min(0.2f * area.w, label_width(measure, max_text) / 2);
  }
  const float l = capped(gv, 0.4f * area.w);
  plot = PlotRect{area.x + l, area.y + 6.3f, area.w - l - r, area.h - 18.9f - 4};
  if (!usable_plot(plot)) return plot;
  const float left = plot.x, right = plot.x + plot.w, top = plot.y, bottom = plot.y + plot.h;

  for (const TickLabel& t : ticks) {
    const float y = bottom - fraction(t.value, values.scale) * plot.h;
    if (gridlines) push_line(scene, left, y, right, y, GRIDLINE_COLOR);
    if (!t.text.empty()) push_label(scene, left - 4, y, t.text, HAnchor::End, VAnchor::Middle);
  }
  // Filled only when secondary is set, so the dereference inside the loop holds. These ticks get
  // labels but no gridlines.
  for (const TickLabel& t : secondary_ticks) {
    const float y = bottom - fraction(t.value, secondary->scale) * plot.h;
    if (!t.text.empty()) push_label(scene, right + 4, y, t.text, HAnchor::Start, VAnchor::Middle);
  }
  const float yc = bottom - fraction(crossing_value(values.scale), values.scale) * plot.h;
  push_line(scene, left, yc, right, yc, AXIS_LINE_COLOR);

  if (numeric) {
    const std::vector<double> xs = axis_tick_values(numeric->scale);
    const std::vector<std::string> texts = numeric_tick_texts(xs, *numeric);
    const float slot = plot.w / float(std::max<std::size_t>(xs.size(), 1));
    const std::size_t k = stride(widest(measure, texts), slot);
    // Guards the shared index in case the two lists differ in length.
    const std::size_t count = std::min(xs.size(), texts.size());
    for (std::size_t i = 0; i < count; i += k) {
      if (texts[i].empty()) continue;
      push_label(scene, left + fraction(xs[i], numeric->scale) * plot.w, bottom + 3, texts[i], HAnchor::Center,
                 VAnchor::Top);
    }
    // Unlike the value axis line, which falls back to the range's minimum, this line is left out
    // when zero is outside the x range.
    if (numeric->scale.min <= 0 && 0 <= numeric->scale.max) {
      const float x0 = left + fraction(0, numeric->scale) * plot.w;
      push_line(scene, x0, top, x0, bottom, AXIS_LINE_COLOR);
    }
  } else if (labels) {
    const std::size_t n = labels->size();
    const std::size_t slots = std::max<std::size_t>(n, 1);
    const float slot = plot.w / float(slots);
    const std::size_t k = std::min(stride(widest(measure, *labels, MEASURED_CATEGORIES), slot), slots);
    for (std::size_t i = 0; i < n; i += k) {
      // A label may spread over the k slots up to the next one shown, less 2: slots of 10 with a
      // stride of 3 leave 28.
      std::string text = fit_text(measure, (*labels)[i], LABEL_SIZE, float(k) * slot - 2);
      push_label(scene, left + (float(i) + 0.5f) * slot, bottom + 3, std::move(text), HAnchor::Center, VAnchor::Top);
    }
  }
  return plot;
}

}  // namespace quorvel::chart
