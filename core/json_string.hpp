#pragma once
// Text as a JSON string: quotes, backslashes and control characters escaped, and every byte that
// does not begin a well-formed UTF-8 sequence written as U+FFFD, so that what is written always
// reads back.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::core {

// The length of the well-formed UTF-8 sequence at `p` (whose first byte is 0x80 or above), or 0.
std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end);

// Writes `text` as the inside of a JSON string (no quotes) in pieces, through
// `put(const char* data, std::size_t size)`: runs that need nothing are passed whole.
template <class Put>
void put_json_string_body(std::string_view text, Put&& put) {
  static constexpr char HEX[] = "0123456789abcdef";
  const char* p = text.data();
  const char* end = p + text.size();
  const char* run = p;
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x80) {
      const std::size_t n = utf8_sequence_length(reinterpret_cast<const unsigned char*>(p),
                                                 reinterpret_cast<const unsigned char*>(end));
      if (n > 0) {
        p += n - 1;
        continue;
      }
      put(run, static_cast<std::size_t>(p - run));
      put("\xEF\xBF\xBD", 3);
      run = p + 1;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    put(run, static_cast<std::size_t>(p - run));
    run = p + 1;
    switch (c) {
      case '"': put("\\\"", 2); break;
      case '\\': put("\\\\", 2); break;
      case '\b': put("\\b", 2); break;
      case '\t': put("\\t", 2); break;
      case '\n': put("\\n", 2); break;
      case '\f': put("\\f", 2); break;
      case '\r': put("\\r", 2); break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 15]};
        put(esc, 6);
      }
    }
  }
  put(run, static_cast<std::size_t>(end - run));
}

// The text as a JSON string, quotes included.
void append_json_string(std::string& out, std::string_view text);

}  // namespace quorvel::core
