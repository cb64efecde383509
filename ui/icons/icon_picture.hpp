#pragma once
// An icon of the Icons gallery as a picture: the shapes `paint_icon` draws, filled on the processor
// (4 x 4 samples a pixel, 2 x 2 past 256 pixels a side) into a transparent image and encoded as PNG. A saved workbook shows an icon
// object by this picture, so that other programs show the icon too. Letters that an icon draws (the
// sum sign, the text icon's "A") need the window's fonts and are left out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/icons/icons.hpp"

namespace quorvel::ui::icons {

// Pictures are at most this many pixels a side.
inline constexpr std::uint32_t ICON_PICTURE_MAX_SIDE = 1024;

// The RGBA pixels (rows top to bottom, straight alpha) of the icon in `colour`, `width` x `height`
// pixels (each at least 1, at most ICON_PICTURE_MAX_SIDE).
std::vector<std::uint8_t> icon_picture_pixels(IconKind icon, platform::Color colour, std::uint32_t width,
                                              std::uint32_t height);

// The PNG bytes of the library icon `name` (as the Icons gallery names it) in the colour `rgb`
// (0xRRGGBB) at the size; none for a name the library does not hold, an empty size or a failed encode.
std::optional<std::string> icon_picture_png(std::string_view name, std::uint32_t rgb, std::uint32_t width,
                                            std::uint32_t height);

}  // namespace quorvel::ui::icons
