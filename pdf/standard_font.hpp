#pragma once
// The twelve standard Type 1 fonts a PDF viewer supplies, by index: 4 × family + 2 × italic + bold,
// with family 0 Helvetica, 1 Times, 2 Courier. A font's resource name is "/F" and index + 1 in every
// file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvel::pdf {

enum class StandardFont : std::uint8_t {
  Helvetica,
  HelveticaBold,
  HelveticaOblique,
  HelveticaBoldOblique,
  TimesRoman,
  TimesBold,
  TimesItalic,
  TimesBoldItalic,
  Courier,
  CourierBold,
  CourierOblique,
  CourierBoldOblique,
};

inline constexpr std::size_t STANDARD_FONT_COUNT = 12;

// The font of a family (0 Helvetica, 1 Times, 2 Courier; anything else counts as 0) and style.
constexpr StandardFont standard_font(int family, bool italic, bool bold) {
  const int f = family == 1 || family == 2 ? family : 0;
  return static_cast<StandardFont>(4 * f + 2 * int(italic) + int(bold));
}
constexpr std::size_t font_index(StandardFont font) { return static_cast<std::size_t>(font); }

// The BaseFont name ("Helvetica-BoldOblique", "Times-Roman").
constexpr std::string_view standard_font_name(StandardFont font) {
  constexpr std::array<std::string_view, STANDARD_FONT_COUNT> names = {
      "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
      "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
      "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
  };
  return names[font_index(font) % STANDARD_FONT_COUNT];
}

}  // namespace quorvel::pdf
