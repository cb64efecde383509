// A search text and a cell text (split at the first NUL byte) through the find comparison, the
// case-insensitive replacement and flash fill's program derivation: any bytes, invalid UTF-8
// included, must give an answer, never a crash.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/cmd/edit/find_replace.hpp"
#include "engine/cmd/edit/flash_fill.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel::engine;
  if (size > 4096) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = all.find('\0');
  const std::string_view what = all.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? std::string_view() : all.substr(nul + 1);
  for (bool match_case : {false, true}) {
    for (bool whole : {false, true}) (void)find_text_matches(text, what, match_case, whole);
  }
  (void)match_wildcard_pattern(text, what);
  (void)replace_ignoring_case(text, what, "x");
  const FlashFillProgram program = derive_flash_fill_program(flash_words(text), what, false);
  (void)apply_flash_fill_program(program, text);
  return 0;
}
