/*
 * Decodes the text one code point at a time and returns each word as a view into it, so the text
 * must outlive the words; the position carries over between calls.
 */
#include "engine/cmd/edit/words.hpp"

#include "core/text.hpp"
#include "display/text_case.hpp"

namespace quorvel::engine {

std::optional<std::string_view> WordWalker::next_word() {
  while (pos_ < text_.size()) {
    std::size_t start = pos_;
    std::size_t end = pos_;
    bool in_word = false;
    while (pos_ < text_.size()) {
      std::size_t at = pos_;
      const char32_t c = core::decode_utf8(text_, pos_);
      if (c == U'\'' || display::is_alphanumeric(c)) {
        if (!in_word) start = at;
        in_word = true;
        // Byte offset just after the character, so multi-byte letters are kept whole.
        end = pos_;
      } else if (in_word) {
        break;
      }
    }
    if (in_word) return text_.substr(start, end - start);
  }
  return std::nullopt;
}

}  // namespace quorvel::engine
