// Any bytes through the picture gate and, when it lets them pass, the decoders (whole, and reduced
// for a page); and through the header size reader, which must never read outside them.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/picture_codec.hpp"

namespace {

// Pictures the gate lets through may hold 16,000,000 pixels, which take seconds to decode under the
// sanitizers; past this many the decoders only run the same loops longer, so the fuzzer stops at it.
constexpr std::uint64_t FUZZ_DECODE_PIXELS = 1'048'576;

// libpng and libjpeg are the system's, built without coverage marks, so to libFuzzer every PNG looks
// like every other and it would keep one picture of the seeds to mutate. A counter per kind of
// picture (PNG colour type, bit depth and interlacing; JPEG frame type and component count; each
// decoded or not) is coverage it reads like its own, so it keeps one of every kind.
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t picture_kinds[512];

std::optional<unsigned> picture_kind(const std::uint8_t* data, std::size_t size) {
  if (size >= 29 && data[0] == 0x89 && data[1] == 'P') {
    unsigned depth = 0;
    for (unsigned bits = data[24]; bits > 1 && depth < 7; bits >>= 1) ++depth;
    return (data[25] & 7u) * 16 + depth * 2 + (data[28] & 1u);  // 0..127
  }
  if (size >= 4 && data[0] == 0xFF && data[1] == 0xD8) {
    // The first frame header, segment by segment.
    for (std::size_t at = 2; at + 9 < size;) {
      if (data[at] != 0xFF) return std::nullopt;
      const std::uint8_t marker = data[at + 1];
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        return 128 + (marker & 15u) * 8 + (data[at + 9] & 7u);  // 128..255
      }
      at += 2 + (std::size_t(data[at + 2]) << 8 | data[at + 3]);
    }
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)quorvel::engine::image_size(bytes);
  (void)quorvel::engine::guess_picture_kind(bytes);
  bool decoded_any = false;
  if (auto header = quorvel::engine::check_picture(bytes);
      header && std::uint64_t(header->width) * header->height <= FUZZ_DECODE_PIXELS) {
    auto decoded = quorvel::engine::decode_picture(bytes);
    if (decoded && decoded->rgba.size() != std::size_t(decoded->width) * decoded->height * 4) __builtin_trap();
    decoded_any = decoded.has_value();
    // The decode for a page, which may reduce a JPEG in its decoder: never below the size asked for.
    const quorvel::engine::PixelSize at_least{std::uint32_t(size % 97) + 1, std::uint32_t(size % 89) + 1};
    auto reduced = quorvel::engine::decode_picture_at_least(bytes, at_least);
    if (reduced) {
      if (reduced->rgba.size() != std::size_t(reduced->width) * reduced->height * 4) __builtin_trap();
      if ((reduced->width < at_least.width && reduced->width != header->width) ||
          (reduced->height < at_least.height && reduced->height != header->height)) {
        __builtin_trap();
      }
    }
  }
  if (const auto kind = picture_kind(data, size)) picture_kinds[*kind * 2 + (decoded_any ? 1 : 0)] = 1;
  return 0;
}
