#pragma once
// Byte-level text helpers of the package and XML readers: UTF-16 decoding and the code page 437
// fallback for ZIP entry names (UTF-8 validation and lossy decoding are in core/text.hpp).

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::xlsx {

// Appends UTF-16 code units (two bytes each, in the given byte order) as UTF-8. An unpaired
// surrogate becomes U+FFFD; an odd last byte is ignored.
void append_utf16_lossy(std::string& out, std::string_view bytes, bool big_endian);

// Decodes bytes of code page 437 (the original ZIP name encoding) to UTF-8.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace quorvel::xlsx
