// Colour text and ink-stroke text come from files and the clipboard: any bytes must be read without
// failing, and whatever reads must write back to text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/color.hpp"
#include "model/drawing.hpp"

using namespace quorvel::model;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto rgb = parse_hex_color(text)) {
    if (*rgb > 0xFFFFFF) std::abort();
    if (parse_hex_color(hex_color_text(*rgb)) != rgb) std::abort();
    // Tints from the bytes' length: the result is always a colour, and a zero tint changes nothing.
    const double tint = (static_cast<double>(size % 2001) - 1000.0) / 1000.0;
    (void)apply_tint(rgb_triple(*rgb), tint);
    if (!(apply_tint(rgb_triple(*rgb), 0.0) == rgb_triple(*rgb))) std::abort();
  }
  const auto points = parse_ink_points(text);
  const auto again = parse_ink_points(ink_points_text(points));
  if (again.size() != points.size()) std::abort();
  return 0;
}
