#pragma once
// Colours of styles and sheet objects, the workbook theme, tints and colour text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/enum_names.hpp"

namespace quorvel::model {

enum class ColorKind : std::uint8_t { Auto, Rgb, Theme };

template <>
struct VariantNames<ColorKind> {
  static constexpr std::array<std::string_view, 3> names{"Auto", "Rgb", "Theme"};
};

// A colour: automatic, a fixed 0xRRGGBB value, or a theme slot lightened or darkened by a tint in
// thousandths. Only the payload of the held kind takes part in equality and hashing; build colours
// with the factories so the unused payload stays zero.
struct Color {
  ColorKind kind = ColorKind::Auto;
  std::uint32_t rgb = 0;   // Rgb: 0xRRGGBB (the top byte carries no meaning)
  std::uint8_t theme = 0;  // Theme: slot 0-11 (above 11 stands for black)
  std::int16_t tint = 0;   // Theme: thousandths, -1000 darkest .. 1000 lightest

  static constexpr Color automatic() { return Color{}; }
  static constexpr Color from_rgb(std::uint32_t value) { return Color{ColorKind::Rgb, value, 0, 0}; }
  static constexpr Color from_theme(std::uint8_t slot, std::int16_t tint_thousandths) {
    return Color{ColorKind::Theme, 0, slot, tint_thousandths};
  }

  bool is_auto() const { return kind == ColorKind::Auto; }

  friend constexpr bool operator==(const Color& a, const Color& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
      case ColorKind::Rgb: return a.rgb == b.rgb;
      case ColorKind::Theme: return a.theme == b.theme && a.tint == b.tint;
      case ColorKind::Auto: break;
    }
    return true;
  }
};

// A hash that agrees with Color equality: the kind, then the payload the kind uses.
std::size_t hash_color(const Color& color);

// Three 8-bit channels.
struct RgbTriple {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const RgbTriple&, const RgbTriple&) = default;
};

// 0xRRGGBB (bits above 24 ignored) to channels, and back.
constexpr RgbTriple rgb_triple(std::uint32_t value) {
  return RgbTriple{static_cast<std::uint8_t>((value >> 16) & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
                   static_cast<std::uint8_t>(value & 0xFF)};
}
constexpr std::uint32_t rgb_value(RgbTriple c) {
  return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | std::uint32_t(c.b);
}

inline constexpr std::size_t THEME_COLOR_COUNT = 12;

// The workbook theme. Colour slots in index order: lt1, dk1, lt2, dk2, accent1-6, hlink, folHlink.
struct Theme {
  std::string name = "Plenk";
  std::array<std::uint32_t, THEME_COLOR_COUNT> colors{0xFFFFFF, 0x000000, 0xE8E8E8, 0x0E2841, 0x156082, 0xE97132,
                                                      0x196B24, 0x0F9ED5, 0xA02B93, 0x4EA72E, 0x467886, 0x96607D};
  std::string major_font = "Calibri";
  std::string minor_font = "Calibri";
  friend bool operator==(const Theme&, const Theme&) = default;
};

// The theme of a new workbook.
Theme default_theme();

// Auto gives nothing; Rgb its channels; Theme the slot's colour (black beyond slot 11) tinted by
// tint / 1000.
std::optional<RgbTriple> resolve_color(const Color& color, const Theme& theme);

// Lightens (tint > 0) or darkens (tint < 0) a colour in the HSL model; -1 gives black, +1 white, 0 the
// colour unchanged.
RgbTriple apply_tint(RgbTriple rgb, double tint);

// "#156082", "156082", "##156082", "#FF156082" (alpha dropped), blanks around allowed -> 0x156082.
std::optional<std::uint32_t> parse_hex_color(std::string_view text);

// "#" and six upper-case hexadecimal digits, the form in which colour picks travel as text.
std::string hex_color_text(std::uint32_t rgb);

}  // namespace quorvel::model
