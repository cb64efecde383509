// Any bytes through the picture gate and, when it lets them pass, the decoders.
#include <cstddef>
#include <cstdint>

#include "ui/grid/cell_pictures.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto header = quorvel::ui::grid::check_picture(bytes)) {
    auto decoded = quorvel::ui::grid::decode_picture(bytes);
    if (decoded && decoded->rgba.size() != std::size_t(decoded->width) * decoded->height * 4) __builtin_trap();
  }
  return 0;
}
