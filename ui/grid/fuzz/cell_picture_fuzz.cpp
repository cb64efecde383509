// Any bytes through the picture gate and, when it lets them pass, the decoders.
#include <cstddef>
#include <cstdint>

#include "ui/grid/cell_pictures.hpp"

// Pictures the gate lets through may hold 16,000,000 pixels, which take seconds to decode under the
// sanitizers; past this many the decoders only run the same loops longer, so the fuzzer stops at it.
constexpr std::uint64_t FUZZ_DECODE_PIXELS = 1'048'576;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto header = quorvel::ui::grid::check_picture(bytes);
      header && std::uint64_t(header->width) * header->height <= FUZZ_DECODE_PIXELS) {
    auto decoded = quorvel::ui::grid::decode_picture(bytes);
    if (decoded && decoded->rgba.size() != std::size_t(decoded->width) * decoded->height * 4) __builtin_trap();
  }
  return 0;
}
