/*
 * Cuts label text to an available width, adds text shapes to a scene, and derives colours from a
 * theme palette or from the brightness of a fill. fit_text gives an empty string when nothing fits
 * and push_text drops empty strings, so the result of one can go straight to the other. The two
 * palette functions share one rule, applied to the caller's colours or to a default theme built on
 * first use.
 */
#include "chart/text_fit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/text.hpp"
#include "model/color.hpp"

namespace quorvel::chart {

namespace {

constexpr std::size_t MAX_CANDIDATES = 400;
constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";
constexpr std::array<double, 6> ROUND_TINTS{0.0, 0.4, -0.25, 0.6, -0.5, 0.2};

// A NaN on either side makes the comparison false, so such text counts as too wide.
bool fits(const TextMeasure& measure, std::string_view text, float size, float max_width) {
  return max_width >= usable_width(measure.text_width(text, size, false));
}

}  // namespace

std::string fit_text(const TextMeasure& measure, std::string_view text, float size, float max_width) {
  if (fits(measure, text, size, max_width)) return std::string(text);
  // Byte offsets of the character boundaries, as far as the candidates need them.
  std::vector<std::size_t> ends;  // ends[n] = byte length of the first n characters
  ends.push_back(0);
  std::size_t pos = 0;
  while (pos < text.size() && ends.size() <= MAX_CANDIDATES) {
    core::decode_utf8(text, pos);
    ends.push_back(pos);
  }
  const std::size_t chars = ends.size() - 1;  // capped at 400 by the loop
  std::string candidate;
  // The first candidate is one character short of chars, and the walk goes downwards so that the
  // first fit is also the longest.
  for (std::size_t n = std::min(chars, MAX_CANDIDATES); n-- > 0;) {
    candidate.assign(text.substr(0, ends[n]));
    candidate += ELLIPSIS;
    if (fits(measure, candidate, size, max_width)) {
      if (n == 0) return {};
      return candidate;
    }
  }
  return {};
}

void push_text(ChartScene& scene, float x, float y, std::string text, float size, Rgba color, HAnchor h_anchor,
               VAnchor v_anchor) {
  if (text.empty()) return;
  Text t;
  t.text = std::move(text);
  t.x = x;
  t.y = y;
  t.size = size;
  t.color = color;
  t.h_anchor = h_anchor;
  t.v_anchor = v_anchor;
  scene.shapes.emplace_back(std::move(t));
}

Rgba automatic_color(const std::uint32_t* colors, std::size_t i) {
  const std::uint32_t accent = colors[4 + i % 6];
  // Position 8 takes colors[6] with tint 0.4; the sequence repeats after 36 positions.
  const double tint = ROUND_TINTS[(i / 6) % 6];
  const model::RgbTriple c = model::apply_tint(model::rgb_triple(accent), tint);
  return Rgba{c.r, c.g, c.b, 255};
}

Rgba default_series_color(std::size_t i) {
  static const model::Theme theme = model::default_theme();
  return automatic_color(theme.colors.data(), i);
}

Rgba label_color_on(Rgba fill) {
  // Alpha is ignored. Pure red gives about 76 and a white label, yellow about 226 and a dark one.
  const double luminance = 0.299 * fill.r + 0.587 * fill.g + 0.114 * fill.b;
  return luminance < 150 ? rgb(0xFFFFFF) : rgb(0x262626);
}

}  // namespace quorvel::chart
