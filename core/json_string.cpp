/*
 * Decides which bytes form well-formed UTF-8, and wraps the escaped body in quotes.
 * put_json_string_body asks utf8_sequence_length at each byte of 0x80 or above that it reaches.
 */
#include "core/json_string.hpp"

namespace quorvel::core {

std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return p + i < end && p[i] >= lo && p[i] <= hi;
  };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  // The narrowed second-byte ranges here and below shut out overlong forms (E0 80 80), surrogates
  // (ED A0 80) and values past U+10FFFF (F4 90 80 80).
  if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  put_json_string_body(text, [&out](const char* data, std::size_t size) { out.append(data, size); });
  out += '"';
}

}  // namespace quorvel::core
