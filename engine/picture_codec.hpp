#pragma once
// Pictures as bytes: the gate that reads only a picture's signature and header, decoders for PNG and
// JPEG under fixed limits, the format a picture's first bytes name, and the pixel size read from the
// header alone. Shared by the insert commands, the grid and printing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorvel::engine {

inline constexpr std::size_t PICTURE_MAX_BYTES = 16u * 1024 * 1024;
inline constexpr std::uint32_t PICTURE_MAX_SIDE = 8192;
inline constexpr std::uint64_t PICTURE_MAX_PIXELS = 16'000'000;
// The decoders' memory, pixels included.
inline constexpr std::uint64_t PICTURE_MAX_DECODE_BYTES = 64ull * 1024 * 1024;

enum class PictureFormat : std::uint8_t { Png, Jpeg };

struct PictureHeader {
  PictureFormat format = PictureFormat::Png;
  std::uint32_t width = 0, height = 0;
};

// The picture's format and size when it may be shown, read without decoding its pixels; none for
// anything but PNG and JPEG, more than 16 MiB, a side outside 1..8,192 or more than 16,000,000 pixels.
std::optional<PictureHeader> check_picture(std::span<const std::uint8_t> bytes);
// The header's format and size as the decoders read it, whatever the size; none when it cannot be read.
std::optional<PictureHeader> read_picture_header(std::span<const std::uint8_t> bytes);

struct DecodedPicture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // straight alpha, rows top to bottom
};
// Decodes a picture that passed the gate into 8-bit RGBA; none on any decoder error.
std::optional<DecodedPicture> decode_picture(std::span<const std::uint8_t> bytes);

// What a picture's first bytes say it is.
enum class PictureKind : std::uint8_t { Png, Jpeg, Gif, Bmp, Tiff, Webp, Unknown };
PictureKind guess_picture_kind(std::span<const std::uint8_t> bytes);

struct PixelSize {
  std::uint32_t width = 0, height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};
// The pixel size a PNG's IHDR or a JPEG's first frame header gives; none for anything else. Reads
// nothing outside the bytes and never fails.
std::optional<PixelSize> image_size(std::span<const std::uint8_t> bytes);

// decode_picture for a picture that will be shown at most so large: a JPEG may come out of its
// decoder reduced (to m/8 of its size), never below `at_least` either way unless it was smaller.
std::optional<DecodedPicture> decode_picture_at_least(std::span<const std::uint8_t> bytes,
                                                      std::optional<PixelSize> at_least);

}  // namespace quorvel::engine
