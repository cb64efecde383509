// text/html from other programs: UTF-16 with a byte-order mark or UTF-8; whatever is accepted is
// valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "apps/quorvel/x11_clipboard.hpp"
#include "core/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto text = quorvel::app::html_bytes_as_text(bytes)) {
    if (!quorvel::core::is_valid_utf8(*text)) __builtin_trap();
  }
  return 0;
}
