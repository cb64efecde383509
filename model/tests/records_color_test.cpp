/*
 * Checks colour arithmetic and colour text against fixed numbers: tinting, resolving a stored
 * colour against a theme, reading and writing hex text, and equality with its hash. Colours start
 * as 0xRRGGBB integers, become RgbTriple for the arithmetic and return through rgb_value. The
 * default theme feeds the resolving cases, so changing its slot 4 colour also alters their
 * expected results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/color.hpp"

namespace quorvel::model {
namespace {

struct TintCase {
  std::uint32_t rgb;
  double tint;
  std::uint32_t expected;
};

// A negative tint scales lightness by 1 + tint; a positive one moves it that share of the way to
// white. Channels round to nearest: white at -0.05 gives 255 * 0.95 = 242.25, so 0xF2.
TEST(Tint, KnownColours) {
  const TintCase cases[] = {
      {0xFFFFFF, -0.05, 0xF2F2F2}, {0x000000, 0.05, 0x0D0D0D}, {0xFFFFFF, -0.5, 0x808080},
      {0x000000, 0.5, 0x808080},   {0x156082, 0.4, 0x46B1E1},  {0x156082, -0.25, 0x104862},
      {0xFF0000, -0.5, 0x800000},  {0x156082, -1.0, 0x000000}, {0x156082, 1.0, 0xFFFFFF},
      {0x808080, 2.0, 0xFFFFFF},   {0x808080, -3.0, 0x000000},  // beyond +-1 the lightness is clamped
  };
  for (const TintCase& c : cases) {
    EXPECT_EQ(rgb_value(apply_tint(rgb_triple(c.rgb), c.tint)), c.expected)
        << std::hex << c.rgb << " tint " << c.tint;
  }
}

TEST(Tint, ZeroAndNaNLeaveTheColourAlone) {
  // Each step adds 1 to red, 3 to green and 7 to blue, plus carries. Equality is exact, so an
  // off-by-one from converting to lightness and back would fail.
  for (std::uint32_t v = 0; v <= 0xFFFFFF; v += 0x010307) {
    const RgbTriple c = rgb_triple(v);
    EXPECT_EQ(apply_tint(c, 0.0), c);
    EXPECT_EQ(apply_tint(c, -0.0), c);
    EXPECT_EQ(apply_tint(c, std::numeric_limits<double>::quiet_NaN()), c);
  }
}

TEST(Tint, GreyStaysGrey) {
  for (double tint : {-0.75, -0.1, 0.3, 0.9}) {
    const RgbTriple c = apply_tint(rgb_triple(0x7A7A7A), tint);
    EXPECT_EQ(c.r, c.g);
    EXPECT_EQ(c.g, c.b);
  }
}

TEST(ResolveColor, Kinds) {
  const Theme theme = default_theme();
  EXPECT_FALSE(resolve_color(Color::automatic(), theme).has_value());
  EXPECT_EQ(resolve_color(Color::from_rgb(0xFF156082), theme), rgb_triple(0x156082));  // top byte dropped
  // A Color holds its tint in whole thousandths: 400 is the 0.4 of the table above.
  EXPECT_EQ(resolve_color(Color::from_theme(4, 400), theme), rgb_triple(0x46B1E1));
  EXPECT_EQ(resolve_color(Color::from_theme(4, 0), theme), rgb_triple(0x156082));
  EXPECT_EQ(resolve_color(Color::from_theme(12, 0), theme), rgb_triple(0x000000));  // beyond slot 11: black
  // The black fallback is still tinted: 127.5 rounds up to 0x80.
  EXPECT_EQ(resolve_color(Color::from_theme(12, 500), theme), rgb_triple(0x808080));
  EXPECT_EQ(resolve_color(Color::from_theme(255, 0), theme), rgb_triple(0x000000));

  Theme custom = theme;
  custom.colors[1] = 0x123456;
  EXPECT_EQ(resolve_color(Color::from_theme(1, 0), custom), rgb_triple(0x123456));
}

TEST(DefaultTheme, Slots) {
  const Theme t = default_theme();
  EXPECT_EQ(t.name, "Plenk");
  EXPECT_EQ(t.major_font, "Calibri");
  EXPECT_EQ(t.minor_font, "Calibri");
  const std::array<std::uint32_t, 12> expected{0xFFFFFF, 0x000000, 0xE8E8E8, 0x0E2841, 0x156082, 0xE97132,
                                               0x196B24, 0x0F9ED5, 0xA02B93, 0x4EA72E, 0x467886, 0x96607D};
  EXPECT_EQ(t.colors, expected);
}

TEST(ParseHexColor, Forms) {
  // Outer whitespace and leading # signs are optional. What remains must be exactly six or eight
  // hex digits, and the first two of eight are dropped. A sign or an inner space is rejected even
  // when the length fits.
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"#156082", 0x156082},  {" #156082 ", 0x156082}, {"\t#156082\n", 0x156082}, {"##156082", 0x156082},
      {"156082", 0x156082},   {"#FF156082", 0x156082}, {"#abcdef", 0xABCDEF},     {"#AbCdEf", 0xABCDEF},
      {"#15608", std::nullopt}, {"#1560821", std::nullopt}, {"#GG6082", std::nullopt}, {"", std::nullopt},
      {"#", std::nullopt},    {"# 156082", std::nullopt}, {"#+15608", std::nullopt}, {"#FF15608G", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_hex_color(text), expected) << '"' << text << '"';
}

TEST(HexColorText, UpperCaseSixDigits) {
  EXPECT_EQ(hex_color_text(0x0a0b0c), "#0A0B0C");
  EXPECT_EQ(hex_color_text(0xFF156082), "#156082");
  EXPECT_EQ(parse_hex_color(hex_color_text(0x46B1E1)), 0x46B1E1u);
}

TEST(ColorEquality, OnlyTheKindsPayloadCounts) {
  Color stray_auto;
  stray_auto.rgb = 0x123456;
  stray_auto.tint = 7;
  EXPECT_EQ(stray_auto, Color::automatic());
  // Equal colours must hash alike, or a hashed container would miss a stored match.
  EXPECT_EQ(hash_color(stray_auto), hash_color(Color::automatic()));

  Color rgb_with_theme_bits = Color::from_rgb(0xFF);
  rgb_with_theme_bits.theme = 3;
  EXPECT_EQ(rgb_with_theme_bits, Color::from_rgb(0xFF));
  EXPECT_EQ(hash_color(rgb_with_theme_bits), hash_color(Color::from_rgb(0xFF)));

  EXPECT_NE(Color::from_rgb(0), Color::automatic());
  EXPECT_NE(Color::from_theme(4, 0), Color::from_theme(4, 1));
  // Both payloads are zero, so only the kind tells them apart.
  EXPECT_NE(Color::from_theme(0, 0), Color::from_rgb(0));
}

}  // namespace
}  // namespace quorvel::model
