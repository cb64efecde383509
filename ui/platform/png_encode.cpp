#include "ui/platform/png_encode.hpp"

#include <png.h>

#include <fstream>
#include <memory>

namespace quorvel::ui::platform {

std::vector<std::uint8_t> encode_png(const std::uint8_t* rgba, int width, int height, std::string& error) {
  std::vector<std::uint8_t> out;
  if (!rgba || width <= 0 || height <= 0) {
    error = "bad image";
    return out;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGBA;
  // Speed over size: the same pixels in a larger file, written in a fraction of the time (a screenshot
  // after each step of a window script was a fifth of the script's CPU time).
  image.flags = PNG_IMAGE_FLAG_FAST;
  // One pass into room for the largest PNG the image can make (a pass that only measures would
  // compress the whole image a second time), then what was written copied out. The room is not
  // zeroed first: it is larger than the image, and a screenshot's PNG takes a small part of it.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  const std::unique_ptr<std::uint8_t[]> room(new std::uint8_t[size]);
  if (!png_image_write_to_memory(&image, room.get(), &size, 0, rgba, 0, nullptr))
    error = image.message;
  else
    out.assign(room.get(), room.get() + size);
  png_image_free(&image);
  return out;
}

bool write_png_file(const std::string& path, const std::uint8_t* rgba, int width, int height, std::string& error) {
  const auto bytes = encode_png(rgba, width, height, error);
  if (bytes.empty()) return false;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) {
    error = "cannot write " + path;
    return false;
  }
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

}  // namespace quorvel::ui::platform
