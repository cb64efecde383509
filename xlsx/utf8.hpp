#pragma once
// Byte-level text helpers of the package and XML readers: UTF-8 validation, lossy decoding and the
// code page 437 fallback for ZIP entry names.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::xlsx {

// Offset of the first byte that does not start a well-formed UTF-8 sequence, or npos when the whole
// text is well formed (no overlong forms, no surrogates, nothing above U+10FFFF).
std::size_t utf8_invalid_offset(std::string_view text);
inline bool is_valid_utf8(std::string_view text) { return utf8_invalid_offset(text) == std::string_view::npos; }

// Appends `text`, each ill-formed sequence replaced by U+FFFD.
void append_lossy_utf8(std::string& out, std::string_view text);
std::string lossy_utf8(std::string_view text);

// Appends UTF-16 code units (two bytes each, in the given byte order) as UTF-8. An unpaired
// surrogate becomes U+FFFD; an odd last byte is ignored.
void append_utf16_lossy(std::string& out, std::string_view bytes, bool big_endian);

// Decodes bytes of code page 437 (the original ZIP name encoding) to UTF-8.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace quorvel::xlsx
