#pragma once
// Unicode helpers shared by every layer: white space, case folding, UTF-8 validation and decoding,
// UTF-8/UTF-16 lengths.
// The character data comes from ICU.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::core {

bool is_unicode_white_space(char32_t c);
// An ASCII capital letter lowered; every other byte as it is.
constexpr char ascii_lower_char(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
// The text without Unicode white space at both ends.
std::string_view trim_white_space(std::string_view text);
// Each character replaced by its full lower-case mapping (one to three characters), no locale.
std::string fold_case(std::string_view text);
// ASCII-only case-insensitive equality, the rule for sheet, table and defined names.
bool equals_ascii_nocase(std::string_view a, std::string_view b);
std::string ascii_upper(std::string_view text);
std::string ascii_lower(std::string_view text);
std::size_t utf16_length(std::string_view utf8);
// The number of code points, each ill-formed sequence counting as one (as decode_utf8 reads them).
std::size_t code_point_count(std::string_view utf8);
// Offset of the first byte that does not start a well-formed UTF-8 sequence, or npos when the whole
// text is well formed (no overlong forms, no surrogates, nothing above U+10FFFF).
std::size_t utf8_invalid_offset(std::string_view text);
inline bool is_valid_utf8(std::string_view text) { return utf8_invalid_offset(text) == std::string_view::npos; }
// Appends `text`, each ill-formed sequence (its maximal subpart) replaced by one U+FFFD.
void append_lossy_utf8(std::string& out, std::string_view text);
std::string lossy_utf8(std::string_view text);
// Decodes one code point at `pos` (advancing it); invalid bytes decode as U+FFFD.
char32_t decode_utf8(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);

// The texts one after another, made in one allocation. Messages and small texts are built with it
// rather than with a chain of `+`, whose first step (a literal before a temporary string) inserts
// at the front of the temporary.
template <class... Parts>
std::string concat(const Parts&... parts) {
  std::string out;
  out.reserve((std::string_view(parts).size() + ...));
  (out.append(std::string_view(parts)), ...);
  return out;
}

}  // namespace quorvel::core
