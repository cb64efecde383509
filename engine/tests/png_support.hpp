#pragma once
// Pictures the print tests place in cells, made by hand so that no decoder or file is involved.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel::engine::testing {

// A PNG of w × h pixels of the given colour type (0 grey, 6 RGBA, 8 bits a sample) around its
// filtered rows `raw` (each row a filter byte, then its samples), which go in stored (uncompressed)
// deflate blocks. With `header_only` it ends after the header chunk.
inline std::vector<std::uint8_t> stored_png(std::uint32_t w, std::uint32_t h, std::uint8_t color_type,
                                            const std::vector<std::uint8_t>& raw, bool header_only = false) {
  auto crc32 = [](const std::uint8_t* data, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
      c ^= data[i];
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  auto be32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
  };
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const std::vector<std::uint8_t>& body) {
    be32(png, std::uint32_t(body.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    be32(png, crc32(typed.data(), typed.size()));
  };
  std::vector<std::uint8_t> ihdr;
  be32(ihdr, w);
  be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, color_type, 0, 0, 0});
  chunk("IHDR", ihdr);
  if (header_only) return png;
  std::vector<std::uint8_t> z = {0x78, 0x01};
  for (std::size_t at = 0; at < raw.size(); at += 65535) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(std::uint8_t(n));
    z.push_back(std::uint8_t(n >> 8));
    z.push_back(std::uint8_t(~n));
    z.push_back(std::uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
  }
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  be32(z, (b << 16) | a);
  chunk("IDAT", z);
  chunk("IEND", {});
  return png;
}

// A grey PNG of w × h pixels.
inline std::vector<std::uint8_t> grey_png(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> raw;
  raw.reserve(std::size_t(w + 1) * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < w; ++x) raw.push_back(std::uint8_t((x + y) & 0x7F));
  }
  return stored_png(w, h, 0, raw);
}

}  // namespace quorvel::engine::testing
