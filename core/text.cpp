#include "core/text.hpp"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace quorvel::core {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Length of the well-formed sequence starting at `p`, or 0 when it is ill formed. Inlined into the
// loops that check a character at a time, in the checked builds too.
[[gnu::always_inline]] inline std::size_t sequence_length(const unsigned char* p, std::size_t left) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    return (left >= 2 && (p[1] & 0xC0) == 0x80) ? 2 : 0;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3) return 0;
    const unsigned char b1 = p[1];
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    if (b1 < lo || b1 > hi || (p[2] & 0xC0) != 0x80) return 0;
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4) return 0;
    const unsigned char b1 = p[1];
    const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (b1 < lo || b1 > hi || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return 0;
    return 4;
  }
  return 0;
}

// Number of continuation bytes after an ill-formed start that belong to the same maximal subpart,
// so that one U+FFFD stands for it (the usual "maximal subpart" rule).
std::size_t maximal_subpart(const unsigned char* p, std::size_t left) {
  const unsigned char b0 = p[0];
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  std::size_t n = 1;
  if (n < left && p[n] >= lo && p[n] <= hi) {
    ++n;
    while (n <= need && n < left && (p[n] & 0xC0) == 0x80) ++n;
  }
  return n;
}


bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

char ascii_upper_char(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Appends the full lower-case mapping of one code point (no context, root locale).
void append_folded(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(ascii_lower_char(char(c)));
    return;
  }
  UChar src[2];
  int32_t src_len = 0;
  UBool error = false;
  U16_APPEND(src, src_len, 2, UChar32(c), error);
  if (error) {
    append_utf8(out, c);
    return;
  }
  UChar dest[8];
  UErrorCode status = U_ZERO_ERROR;
  // A lone character has no cased neighbours, so the conditional mappings (final sigma) never apply.
  const int32_t n = u_strToLower(dest, 8, src, src_len, "", &status);
  if (U_FAILURE(status) || n > 8) {
    append_utf8(out, c);
    return;
  }
  for (int32_t i = 0; i < n;) {
    UChar32 cp;
    U16_NEXT(dest, i, n, cp);
    append_utf8(out, char32_t(cp));
  }
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  if (c < 0x80) return is_ascii_space(static_cast<unsigned char>(c));
  return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE) != 0;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_unicode_white_space(decode_utf8(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character; a sequence that does not decode cleanly up to
    // `end` is no white space.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t next = start;
    const char32_t c = decode_utf8(text, next);
    if (next != end || !is_unicode_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string fold_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      out.push_back(ascii_lower_char(char(b)));
      ++pos;
    } else {
      append_folded(out, decode_utf8(text, pos));
    }
  }
  return out;
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
  }
  return true;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper_char(c);
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower_char(c);
  return out;
}

std::size_t code_point_count(std::string_view utf8) {
  std::size_t n = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
      ++pos;
    } else {
      decode_utf8(utf8, pos);
    }
    ++n;
  }
  return n;
}

std::size_t utf16_length(std::string_view utf8) {
  std::size_t n = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
      ++pos;
      ++n;
      continue;
    }
    n += decode_utf8(utf8, pos) >= 0x10000 ? 2 : 1;
  }
  return n;
}

char32_t decode_utf8(std::string_view text, std::size_t& pos) {
  const std::size_t size = text.size();
  if (pos >= size) return REPLACEMENT;
  const unsigned char b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int len;
  char32_t cp;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    ++pos;
    return REPLACEMENT;
  }
  std::size_t p = pos + 1;
  for (int i = 1; i < len; ++i, ++p) {
    if (p >= size) {
      pos = p;
      return REPLACEMENT;
    }
    const unsigned char b = static_cast<unsigned char>(text[p]);
    if ((b & 0xC0) != 0x80) {
      pos = p;  // the offending byte starts the next character
      return REPLACEMENT;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  pos = p;
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return REPLACEMENT;
  return cp;
}

void append_utf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = REPLACEMENT;
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

std::size_t utf8_invalid_offset(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time: the ASCII ones before the first other byte are stepped over at once,
  // so a text of ASCII with a few other characters in each line, and a text mostly of other
  // characters, both take a look at each sixteen bytes and a check of each other character.
  while (i + 16 <= n) {
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
    if (high == 0) {
      i += 16;
      continue;
    }
    i += static_cast<std::size_t>(__builtin_ctz(high));
    const std::size_t len = sequence_length(p + i, n - i);
    if (len == 0) return i;
    i += len;
  }
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = sequence_length(p + i, n - i);
    if (len == 0) return i;
    i += len;
  }
  return std::string_view::npos;
#else
  // ASCII bytes just stepped over one at a time: past a few, the rest of an ASCII run is stepped
  // over by words. A text mostly of other characters, with a little ASCII between them, is read a
  // character at a time without trying a word at every ASCII byte.
  constexpr std::size_t WORDS_AFTER = 16;
  std::size_t ascii = WORDS_AFTER;
  while (i < n) {
    if (ascii >= WORDS_AFTER) {
      // ASCII runs, 32 bytes at a time, then eight.
      while (i + 32 <= n) {
        std::uint64_t w[4];
        std::memcpy(w, p + i, sizeof w);
        if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) break;
        i += 32;
      }
      while (i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull) break;
        i += 8;
      }
      ascii = 0;
      if (i >= n) break;
    }
    if (p[i] < 0x80) {
      ++i;
      ++ascii;
      continue;
    }
    ascii = 0;
    const std::size_t len = sequence_length(p + i, n - i);
    if (len == 0) return i;
    i += len;
  }
  return std::string_view::npos;
#endif
}

void append_lossy_utf8(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t start = i;
    while (i < n) {
      const std::size_t len = sequence_length(p + i, n - i);
      if (len == 0) break;
      i += len;
    }
    out.append(text.data() + start, i - start);
    if (i < n) {
      out += "\xEF\xBF\xBD";
      i += maximal_subpart(p + i, n - i);
    }
  }
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_lossy_utf8(out, text);
  return out;
}

}  // namespace quorvel::core
