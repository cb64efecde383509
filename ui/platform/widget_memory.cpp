#include "ui/platform/widget_memory.hpp"

namespace quorvel::ui::platform {

std::uint64_t Id::hash(std::uint64_t seed, std::string_view text) {
  // FNV-1a, then a final mix so that short texts spread over all bits.
  std::uint64_t h = seed;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h ? h : 1;
}

Id Id::with(std::uint64_t n) const {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = char((n >> (8 * i)) & 0xFF);
  return with(std::string_view(bytes, 8));
}

}  // namespace quorvel::ui::platform
