// Icons drawn as pictures on the processor: the icon's shapes in its colour on a transparent ground,
// as PNG at the asked size.

#include "ui/icons/icon_picture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::ui::icons {
namespace {

struct Pixel {
  std::uint8_t r, g, b, a;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};

Pixel pixel_at(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t(y) * width + x) * 4;
  return Pixel{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

TEST(IconPicture, PaintsTheIconInItsColourOnATransparentGround) {
  const platform::Color red = platform::Color::rgb(0xC0, 0, 0);
  const struct {
    IconKind icon;
    std::uint32_t x, y;  // a point the icon covers whole at 64 x 64
    bool in_colour;      // drawn in the icon's colour (else in one of the icon's own)
  } cases[] = {
      {IconKind::Check, 26, 47, true},     // the stroke's corner
      {IconKind::PieChart, 20, 44, false},  // the larger slice, filled
      {IconKind::Lock, 32, 40, false},      // the body, filled
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(icon_name(c.icon)));
    const std::vector<std::uint8_t> rgba = icon_picture_pixels(c.icon, red, 64, 64);
    ASSERT_EQ(rgba.size(), 64u * 64 * 4);
    EXPECT_EQ(pixel_at(rgba, 64, 0, 0).a, 0);
    EXPECT_EQ(pixel_at(rgba, 64, 63, 63).a, 0);
    const Pixel at = pixel_at(rgba, 64, c.x, c.y);
    EXPECT_EQ(at.a, 255);
    if (c.in_colour) {
      EXPECT_EQ(at, (Pixel{0xC0, 0, 0, 255}));
    }
    std::size_t painted = 0;
    for (std::size_t i = 3; i < rgba.size(); i += 4) painted += rgba[i] != 0 ? 1 : 0;
    EXPECT_GT(painted, 64u) << "an icon covers more than a line of pixels";
  }
  // The colour is the icon's: the check in blue has no red.
  const std::vector<std::uint8_t> blue = icon_picture_pixels(IconKind::Check, platform::Color::rgb(0, 0, 0xFF), 64, 64);
  EXPECT_EQ(pixel_at(blue, 64, 26, 47), (Pixel{0, 0, 0xFF, 255}));
}

TEST(IconPicture, PngOfALibraryName) {
  const auto png = icon_picture_png("Check", 0xC00000, 48, 40);
  ASSERT_TRUE(png.has_value());
  ASSERT_GT(png->size(), 24u);
  EXPECT_EQ(png->substr(1, 3), "PNG");
  EXPECT_EQ(big_endian(*png, 16), 48u);
  EXPECT_EQ(big_endian(*png, 20), 40u);
  const auto huge = icon_picture_png("pie chart", 0, 5000, 3);
  ASSERT_TRUE(huge.has_value());
  EXPECT_EQ(big_endian(*huge, 16), ICON_PICTURE_MAX_SIDE);
  EXPECT_FALSE(icon_picture_png("no such icon", 0, 48, 48).has_value());
  EXPECT_FALSE(icon_picture_png("check", 0, 0, 48).has_value());
}

}  // namespace
}  // namespace quorvel::ui::icons
