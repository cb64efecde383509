// Font file bytes as the font set-up checks them: the first byte picks the face index.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ui/theme/fonts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  (void)quorvel::ui::theme::font_data_usable(std::span<const std::uint8_t>(data + 1, size - 1), data[0] % 4);
  return 0;
}
