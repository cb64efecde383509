// Decoded pictures brought down to the pixels a page needs.

#include "engine/paper/picture_raster.hpp"

#include <algorithm>
#include <cmath>

namespace quorvel::engine {

// Averages blocks of source pixels into each output pixel, channel by channel, and reports the
// size reached through out_w and out_h.
std::vector<std::uint8_t> reduce_picture_raster(const DecodedPicture& pic, std::uint32_t max_w, std::uint32_t max_h,
                                                std::uint32_t& out_w, std::uint32_t& out_h) {
  // The tighter side sets the scale: 4000 x 3000 into 1000 x 1000 gives min(1, 0.25, 0.333) =
  // 0.25, so 1000 x 750.
  const double k = std::min({1.0, double(max_w) / pic.width, double(max_h) / pic.height});
  // A very thin picture could round to 0 pixels; the floor of 1 keeps a row and a column to fill.
  out_w = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(pic.width * k)));
  out_h = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(pic.height * k)));
  if (out_w >= pic.width && out_h >= pic.height) {
    out_w = pic.width;
    out_h = pic.height;
    return pic.rgba;
  }
  std::vector<std::uint8_t> out(std::size_t(out_w) * out_h * 4);
  for (std::uint32_t y = 0; y < out_h; ++y) {
    const std::uint32_t y0 = std::uint32_t(std::uint64_t(y) * pic.height / out_h);
    // Bands meet without gaps or overlap: 10 rows into 4 give 0-2, 2-5, 5-7 and 7-10. The product
    // is taken in 64 bits so that it cannot wrap, and y0 + 1 keeps n above zero.
    const std::uint32_t y1 = std::max(y0 + 1, std::uint32_t(std::uint64_t(y + 1) * pic.height / out_h));
    for (std::uint32_t x = 0; x < out_w; ++x) {
      const std::uint32_t x0 = std::uint32_t(std::uint64_t(x) * pic.width / out_w);
      const std::uint32_t x1 = std::max(x0 + 1, std::uint32_t(std::uint64_t(x + 1) * pic.width / out_w));
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::uint32_t sy = y0; sy < y1; ++sy) {
        const std::uint8_t* row = &pic.rgba[(std::size_t(sy) * pic.width + x0) * 4];
        for (std::uint32_t sx = x0; sx < x1; ++sx, row += 4) {
          for (int c = 0; c < 4; ++c) sum[c] += row[c];
        }
      }
      const std::uint64_t n = std::uint64_t(y1 - y0) * (x1 - x0);
      for (int c = 0; c < 4; ++c) out[(std::size_t(y) * out_w + x) * 4 + c] = std::uint8_t(sum[c] / n);
    }
  }
  return out;
}

}  // namespace quorvel::engine
