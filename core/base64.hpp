#pragma once
// Base64 with the standard alphabet (RFC 4648): the padded encoding, and the lenient decoding that
// every reader of base64 text uses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::core {

// Padded, without line breaks.
std::string base64_encode(std::string_view bytes);

// Space, tab, line feed, form feed, carriage return and "=" are skipped wherever they stand; each
// complete group of 8 bits is kept and left-over bits at the end are dropped. None for any other
// character.
std::optional<std::string> base64_decode(std::string_view text);
// The same decoding appended to `out`; false (with `out` partly grown) for a character outside the
// alphabet.
bool base64_decode_append(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace quorvel::core
