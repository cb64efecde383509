// Stored password verifiers come from workbook files: the algorithm name, base64 digest and salt and
// the spin count are outside text. Input lines: algorithm, hash, salt, spin count, typed password.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "model/password_hash.hpp"

using namespace quorvel::model;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (parts.size() < 4) {
    const std::size_t nl = input.find('\n', start);
    if (nl == std::string_view::npos) break;
    parts.push_back(input.substr(start, nl - start));
    start = nl + 1;
  }
  const std::string_view password = input.substr(std::min(start, input.size()));

  // Any text decodes or is refused; what decodes encodes back to text that decodes the same.
  for (std::string_view part : parts) {
    if (auto bytes = base64_decode(part)) {
      const std::string text = base64_encode(*bytes);
      auto again = base64_decode(text);
      if (!again || *again != *bytes || text.size() % 4 != 0) std::abort();
    }
  }
  (void)legacy_password_hash(password);

  if (parts.size() == 4) {
    std::uint64_t spin = 0;
    for (char c : parts[3]) {
      if (c < '0' || c > '9') break;
      spin = spin * 10 + std::uint64_t(c - '0');
      if (spin > 0xFFFFFFFFull) break;
    }
    // Counts above the limit are refused before any digest runs (held at the largest count a file can
    // give, not cut to its low bits, which can fall under the limit); keep the others short.
    std::uint32_t count = spin > MAX_SPIN_COUNT ? std::uint32_t(std::min<std::uint64_t>(spin, 0xFFFFFFFFull))
                                                : std::uint32_t(spin % 64);
    PasswordHash stored{PasswordHash::Iterated{std::string(parts[0]), std::string(parts[1]), std::string(parts[2]), count}};
    auto result = verify_password_hash(password, stored);
    if (!result.ok() && result.error().empty()) std::abort();
  }
  return 0;
}
