/*
 * Turns stored colours into channels and converts between colours and hexadecimal text.
 * resolve_color looks up the theme slot, then passes its channels to apply_tint, which changes the
 * lightness in HSL and goes back to RGB through hue_channel and channel_byte. Nothing here keeps
 * state between calls.
 */
#include "model/color.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/text.hpp"

namespace quorvel::model {

namespace {

std::size_t mix(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// x in [0, 1] to 0..255, halves away from zero.
std::uint8_t channel_byte(double x) {
  const double v = std::round(x * 255.0);
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Wrapping once is enough: apply_tint passes a hue from 0 to 1 shifted by at most a third.
double hue_channel(double p, double q, double u) {
  if (u < 0) u += 1;
  if (u > 1) u -= 1;
  if (u < 1.0 / 6.0) return p + (q - p) * 6.0 * u;
  if (u < 0.5) return q;
  if (u < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - u) * 6.0;
  return p;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::size_t hash_color(const Color& color) {
  std::size_t h = mix(0, static_cast<std::size_t>(color.kind));
  switch (color.kind) {
    case ColorKind::Rgb: h = mix(h, color.rgb); break;
    case ColorKind::Theme:
      h = mix(h, color.theme);
      // The cast keeps a negative tint to 16 bits, so -1 enters the hash as 65535.
      h = mix(h, static_cast<std::uint16_t>(color.tint));
      break;
    case ColorKind::Auto: break;
  }
  return h;
}

Theme default_theme() { return Theme{}; }

std::optional<RgbTriple> resolve_color(const Color& color, const Theme& theme) {
  switch (color.kind) {
    case ColorKind::Auto: return std::nullopt;
    case ColorKind::Rgb: return rgb_triple(color.rgb);
    case ColorKind::Theme: {
      const std::uint32_t base = color.theme < THEME_COLOR_COUNT ? theme.colors[color.theme] : 0x000000;
      return apply_tint(rgb_triple(base), color.tint / 1000.0);
    }
  }
  return std::nullopt;
}

// Pure red at tint 0.5 has l 0.5 and s 1; lt becomes 0.75, q 1 and p 0.5, giving 0xFF8080.
RgbTriple apply_tint(RgbTriple rgb, double tint) {
  if (tint == 0 || std::isnan(tint)) return rgb;  // a NaN tint has no meaning: leave the colour alone
  const double r = rgb.r / 255.0;
  const double g = rgb.g / 255.0;
  const double b = rgb.b / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double l = (max + min) * 0.5;
  double s = 0;
  double h = 0;
  if (max != min) {
    const double d = max - min;
    // Neither divisor can be zero, since max and min differ here.
    s = l > 0.5 ? d / (2.0 - max - min) : d / (max + min);
    if (r == max) {
      // Adding 6 when g is below b keeps the hue from going negative.
      h = (g - b) / d + (g < b ? 6.0 : 0.0);
    } else if (g == max) {
      h = (b - r) / d + 2.0;
    } else {
      h = (r - g) / d + 4.0;
    }
    h /= 6.0;
  }
  double lt = tint < 0 ? l * (1.0 + tint) : l * (1.0 - tint) + tint;
  lt = std::clamp(lt, 0.0, 1.0);
  if (s == 0) {
    const std::uint8_t v = channel_byte(lt);
    return RgbTriple{v, v, v};
  }
  const double q = lt < 0.5 ? lt * (1.0 + s) : lt + s - lt * s;
  const double p = 2.0 * lt - q;
  return RgbTriple{channel_byte(hue_channel(p, q, h + 1.0 / 3.0)), channel_byte(hue_channel(p, q, h)),
                   channel_byte(hue_channel(p, q, h - 1.0 / 3.0))};
}

std::optional<std::uint32_t> parse_hex_color(std::string_view text) {
  text = core::trim_white_space(text);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() == 8) text.remove_prefix(2);
  // Checked after the alpha is dropped, so short forms such as "#ABC" give nothing.
  if (text.size() != 6) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    const int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

std::string hex_color_text(std::uint32_t rgb) {
  // Exactly "#", six digits and the terminating zero; the mask below keeps the number to six
  // digits.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
  return buf;
}

}  // namespace quorvel::model
