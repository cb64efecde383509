/*
 * Checks, measures, identifies and decodes pictures held in memory, handing PNG to libpng and JPEG
 * to libjpeg. Decoding always passes through check_picture first, so the byte, side and pixel
 * limits hold before any pixel memory is allocated. Header reading and decoding of a JPEG share
 * jpeg_read, where a library error jumps back and ends as false, which its callers turn into an
 * empty optional. guess_picture_kind and image_size look at the raw bytes without either library
 * and apply no limits, so their answer does not mean that the picture will decode.
 */
#include "engine/picture_codec.hpp"

#include <algorithm>
#include <csetjmp>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace quorvel::engine {

namespace {

constexpr std::uint8_t PNG_SIGNATURE[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint8_t JPEG_SIGNATURE[] = {0xFF, 0xD8, 0xFF};
// A progressive JPEG may not hold more scans than this (each scan is a pass over the whole image).
constexpr int JPEG_MAX_SCANS = 256;

bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> sig) {
  return bytes.size() >= sig.size() && std::memcmp(bytes.data(), sig.data(), sig.size()) == 0;
}

// The sides are tested before the product, and the limits are needed together: 8192 x 8192 has
// allowed sides but 67,108,864 pixels. 5000 x 3000 passes with 15,000,000, 5000 x 4000 fails with
// 20,000,000.
bool size_allowed(std::uint64_t w, std::uint64_t h) {
  return w >= 1 && h >= 1 && w <= PICTURE_MAX_SIDE && h <= PICTURE_MAX_SIDE && w * h <= PICTURE_MAX_PIXELS;
}

// ---- JPEG through libjpeg, its errors turned into a jump back ----

struct JpegError {
  // Must stay the first member: libjpeg hands back a pointer to this part, and jpeg_fail casts it
  // to the whole struct to reach `jump`.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return to it, hence the jump to the setjmp in
// jpeg_read.
void jpeg_fail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Swallows warnings as well as trace messages, so data that libjpeg merely warns about, such as a
// premature end, still decodes.
void jpeg_quiet(j_common_ptr, int) {}
void jpeg_no_message(j_common_ptr) {}

// Runs as the progress monitor while libjpeg works through the data. Scan 256 is still accepted;
// reaching scan 257 abandons the picture like any other error.
void jpeg_limit_scans(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->input_scan_number > JPEG_MAX_SCANS) jpeg_fail(info);
}

// Reads the header, and when `out` is given the pixels as RGBA. False on any error. No C++ object
// with a destructor lives in this frame across the jump.
// With `at_least`, the decoder reduces the picture to the smallest m/8 of its size (m from 1 to 8)
// that keeps it at least that many pixels either way; `decoded` receives the size of the pixels.
bool jpeg_read(const std::uint8_t* data, std::size_t size, PictureHeader* header, std::uint8_t* (*grow)(void*, std::size_t),
               void* out, const PixelSize* at_least = nullptr, PixelSize* decoded = nullptr) {
  jpeg_decompress_struct info;
  JpegError err;
  jpeg_progress_mgr progress;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_quiet;
  err.mgr.output_message = jpeg_no_message;
  // Reached a second time, with a nonzero value, when jpeg_fail jumps. It has to be set before the
  // first libjpeg call that can fail, and destroying the decompressor here releases whatever
  // libjpeg had allocated by then.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Creating the decompressor clears the struct except for the error manager, so `err` is set
  // before this call and the memory limit, progress monitor and source after it.
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = out ? PICTURE_MAX_DECODE_BYTES : 512ull * 1024 * 1024;
  progress.progress_monitor = jpeg_limit_scans;
  info.progress = &progress;
  // The source reads straight from `data` without copying it, so the bytes must outlive the
  // decompressor.
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  header->format = PictureFormat::Jpeg;
  header->width = info.image_width;
  header->height = info.image_height;
  // Still a success: the header is filled in, but no pixels are produced and `decoded` stays
  // untouched. This is how read_picture_header can report a size beyond the limits.
  if (!out || !size_allowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return true;
  }
  // Output settings belong between jpeg_read_header, which fills in the defaults, and
  // jpeg_start_decompress, which fixes them. JPEG has no alpha, so this format yields opaque
  // pixels.
  info.out_color_space = JCS_EXT_RGBA;
  if (at_least) {
    for (unsigned m = 1; m < 8; ++m) {
      // The division rounds up, as libjpeg does for scaled sizes. For 4000 x 3000 with at least
      // 1000 x 700 wanted, m = 1 gives 500 x 375 and is too small; m = 2 gives 1000 x 750 and is
      // taken. If no m below 8 is enough, the default full size stays.
      if ((std::uint64_t(info.image_width) * m + 7) / 8 >= at_least->width &&
          (std::uint64_t(info.image_height) * m + 7) / 8 >= at_least->height) {
        info.scale_num = m;
        info.scale_denom = 8;
        break;
      }
    }
  }
  jpeg_start_decompress(&info);
  // The output size is final once decompression has started; after a reduction it differs from the
  // header's, so the buffer and stride must be based on it.
  if (decoded) *decoded = PixelSize{info.output_width, info.output_height};
  const std::size_t stride = std::size_t(info.output_width) * 4;
  std::uint8_t* pixels = grow(out, stride * info.output_height);
  // jpeg_read_scanlines advances output_scanline itself, which both moves the row pointer and ends
  // the loop.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// The vector belongs to the caller of jpeg_read, so it survives a jump out of that function and is
// destroyed normally there.
std::uint8_t* grow_rgba(void* out, std::size_t n) {
  auto* v = static_cast<std::vector<std::uint8_t>*>(out);
  v->assign(n, 0);
  return v->data();
}

}  // namespace

std::optional<PictureHeader> check_picture(std::span<const std::uint8_t> bytes) {
  // Tested before either library sees the bytes; exactly 16 MiB is still accepted.
  if (bytes.size() > PICTURE_MAX_BYTES) return std::nullopt;
  const std::optional<PictureHeader> header = read_picture_header(bytes);
  if (!header || !size_allowed(header->width, header->height)) return std::nullopt;
  return header;
}

std::optional<PictureHeader> read_picture_header(std::span<const std::uint8_t> bytes) {
  PictureHeader header;
  if (starts_with(bytes, PNG_SIGNATURE)) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    header = PictureHeader{PictureFormat::Png, image.width, image.height};
    // No pixels are read on this path, so the state libpng opened for reading has to be released
    // here.
    png_image_free(&image);
  } else if (starts_with(bytes, JPEG_SIGNATURE)) {
    if (!jpeg_read(bytes.data(), bytes.size(), &header, nullptr, nullptr)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return header;
}

std::optional<DecodedPicture> decode_picture(std::span<const std::uint8_t> bytes) {
  return decode_picture_at_least(bytes, std::nullopt);
}

std::optional<DecodedPicture> decode_picture_at_least(std::span<const std::uint8_t> bytes,
                                                      std::optional<PixelSize> at_least) {
  const std::optional<PictureHeader> header = check_picture(bytes);
  if (!header) return std::nullopt;
  DecodedPicture out;
  if (header->format == PictureFormat::Png) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    // PNG_IMAGE_SIZE depends on `format`, which must therefore be set first. With four bytes a
    // pixel, 100 x 50 needs 20,000 bytes. `at_least` has no effect on a PNG.
    out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    // A row stride of 0 means tightly packed rows, top to bottom. On success this call also cleans
    // up `image`, so no separate free follows.
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
      png_image_free(&image);
      return std::nullopt;
    }
    return out;
  }
  PictureHeader seen;
  PixelSize size;
  if (!jpeg_read(bytes.data(), bytes.size(), &seen, grow_rgba, &out.rgba, at_least ? &*at_least : nullptr, &size)) {
    return std::nullopt;
  }
  out.width = size.width;
  out.height = size.height;
  // Keeps the rule that `rgba` holds exactly four bytes for each pixel of the reported size.
  if (out.rgba.size() != std::size_t(out.width) * out.height * 4) return std::nullopt;
  return out;
}

PictureKind guess_picture_kind(std::span<const std::uint8_t> bytes) {
  auto begins = [&](std::initializer_list<std::uint8_t> sig, std::size_t at = 0) {
    // A signature that would run past the end counts as no match, so short or empty input ends as
    // Unknown.
    if (bytes.size() < at + sig.size()) return false;
    return std::equal(sig.begin(), sig.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  };
  if (starts_with(bytes, PNG_SIGNATURE)) return PictureKind::Png;
  if (begins({0xFF, 0xD8, 0xFF})) return PictureKind::Jpeg;
  if (begins({'G', 'I', 'F', '8'})) return PictureKind::Gif;
  // Two letters alone are not enough: a "BM" start with fewer than 26 bytes falls through to
  // Unknown.
  if (begins({'B', 'M'}) && bytes.size() >= 26) return PictureKind::Bmp;
  if (begins({'I', 'I', 42, 0}) || begins({'M', 'M', 0, 42})) return PictureKind::Tiff;
  // A RIFF container can hold other things than a picture; the form name at offset 8, after the
  // four-byte length, decides.
  if (begins({'R', 'I', 'F', 'F'}) && begins({'W', 'E', 'B', 'P'}, 8)) return PictureKind::Webp;
  return PictureKind::Unknown;
}

std::optional<PixelSize> image_size(std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  if (n < 2) return std::nullopt;
  auto be32 = [&](std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
  };
  auto be16 = [&](std::size_t at) { return std::uint32_t(bytes[at]) << 8 | bytes[at + 1]; };
  if (n >= 4 && bytes[0] == 0x89 && bytes[1] == 0x50 && bytes[2] == 0x4E && bytes[3] == 0x47) {
    // The width occupies bytes 16 to 19 and the height bytes 20 to 23, behind the signature and
    // the IHDR chunk's length and type.
    if (n < 24) return std::nullopt;
    return PixelSize{be32(16), be32(20)};
  }
  if (bytes[0] == 0xFF && bytes[1] == 0xD8 && n >= 12) {
    std::size_t p = 2;
    // The bound covers the furthest read below, byte p + 8 as the low byte of the width.
    while (p + 9 < n) {
      if (bytes[p] != 0xFF) {
        ++p;
        continue;
      }
      const std::uint8_t marker = bytes[p + 1];
      // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
      // conditioning). The frame stores its height before its width, hence the swapped offsets.
      if ((marker & 0xF0) == 0xC0 && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        return PixelSize{be16(p + 7), be16(p + 5)};
      }
      // The segment length counts its own two bytes but not the marker's: a segment at 2 with
      // length 16 leads to 2 + 2 + 16 = 20. The step is at least 2, so the walk ends even on a
      // zero length.
      p += 2 + be16(p + 2);
    }
  }
  return std::nullopt;
}

}  // namespace quorvel::engine
