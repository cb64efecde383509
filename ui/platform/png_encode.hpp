#pragma once
// PNG encoding of screenshots (8-bit RGBA, rows top to bottom).

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::ui::platform {

// The PNG bytes, or an empty vector with `error` set.
std::vector<std::uint8_t> encode_png(const std::uint8_t* rgba, int width, int height, std::string& error);
bool write_png_file(const std::string& path, const std::uint8_t* rgba, int width, int height, std::string& error);

}  // namespace quorvel::ui::platform
