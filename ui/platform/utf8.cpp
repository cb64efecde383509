/*
 * Turns bytes into code points through one strict decoder, next_code_point, and builds the
 * counting, offset, prefix and repair functions on it, so that they agree on what one character is
 * even in malformed text. Each decoding step moves on by at least one byte, which is what ends
 * their loops.
 */
#include "ui/platform/utf8.hpp"

#include <cstring>

#include "core/text.hpp"

namespace quorvel::ui::platform {

char32_t next_code_point(std::string_view s, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of values below 0x80.
  if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; min = 0x80; }
  else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; min = 0x800; }
  else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; min = 0x10000; }
  if (len == 0 || pos + len > s.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i < len; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // E0 80 80 gives cp 0, below min 0x800: one U+FFFD here and one more for each 80 byte.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += len;
  return cp;
}

void append_code_point(std::string& out, char32_t c) { core::append_utf8(out, c); }

std::size_t count_code_points(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < s.size(); ++n) next_code_point(s, pos);
  return n;
}

std::size_t byte_offset_of(std::string_view s, std::size_t index) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < index && pos < s.size(); ++n) next_code_point(s, pos);
  return pos;
}

std::string sanitize_utf8(std::string_view s) {
  std::string out;
  // A bad byte grows into three, so the result can outgrow this.
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) append_code_point(out, next_code_point(s, pos));
  return out;
}

std::string_view prefix_chars(std::string_view s, std::size_t max_chars) {
  return s.substr(0, byte_offset_of(s, max_chars));
}

void wipe_text(std::string& s) {
  // The buffer is capacity() + 1 bytes long (its terminator included); all of it may hold bytes of
  // an earlier, longer text.
  wipe_bytes(s.data(), s.capacity() + 1);
  s.clear();
}

}  // namespace quorvel::ui::platform
