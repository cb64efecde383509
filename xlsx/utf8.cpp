/*
 * Checks and repairs UTF-8, and converts UTF-16 and code page 437 bytes to UTF-8. Validation and
 * lossy decoding share one test of a single sequence: the first returns the offset where it fails,
 * the second copies whole runs that pass and writes one U+FFFD for each piece that does not. The
 * appending functions add to the caller's string and keep what it already holds.
 */
#include "xlsx/utf8.hpp"

#include <cstdint>
#include <cstring>

#include "core/text.hpp"

namespace quorvel::xlsx {
namespace {

// Length of the well-formed sequence starting at `p`, or 0 when it is ill formed.
std::size_t sequence_length(const unsigned char* p, std::size_t left) {
  // p[0] is read before any length check, so callers must pass left >= 1.
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII; they fall
  // through to 0.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    return (left >= 2 && (p[1] & 0xC0) == 0x80) ? 2 : 0;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3) return 0;
    const unsigned char b1 = p[1];
    // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F would
    // encode a surrogate (ED A0 80 would be U+D800).
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    if (b1 < lo || b1 > hi || (p[2] & 0xC0) != 0x80) return 0;
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4) return 0;
    const unsigned char b1 = p[1];
    // 0xF0 needs at least 0x90 to avoid overlong forms, 0xF4 at most 0x8F to stay within U+10FFFF.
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
  // The bounds must match those of sequence_length. E2 82 41 gives 2, so one U+FFFD and then "A";
  // ED A0 80 gives 1 three times, so three U+FFFD.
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
  // The start byte always counts, so the result is at least 1 and the decoding loop moves on.
  std::size_t n = 1;
  if (n < left && p[n] >= lo && p[n] <= hi) {
    ++n;
    while (n <= need && n < left && (p[n] & 0xC0) == 0x80) ++n;
  }
  return n;
}

// Indexed by byte - 0x80, so the order of the entries is the mapping.
constexpr char16_t CP437_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

std::size_t utf8_invalid_offset(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // ASCII runs, eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t w;
      // memcpy allows any alignment, and the mask tests the top bit of each byte, so byte order
      // does not matter.
      std::memcpy(&w, p + i, 8);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    // The fast loop may have ended exactly at the end of the text.
    if (i >= n) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = sequence_length(p + i, n - i);
    if (len == 0) return i;
    i += len;
  }
  return std::string_view::npos;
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

void append_utf16_lossy(std::string& out, std::string_view bytes, bool big_endian) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t count = bytes.size() / 2;
  out.reserve(out.size() + count + count / 2);
  auto unit_at = [&](std::size_t i) -> char32_t {
    return big_endian ? char32_t(b[2 * i] << 8 | b[2 * i + 1]) : char32_t(b[2 * i + 1] << 8 | b[2 * i]);
  };
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t u = unit_at(i);
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
      const char32_t next = unit_at(i + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        core::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
        // The low surrogate is used up here; the loop's own ++i steps over the high one.
        ++i;
        continue;
      }
    }
    core::append_utf8(out, u);  // a lone surrogate comes out as U+FFFD
  }
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      core::append_utf8(out, CP437_HIGH[b - 0x80]);
    }
  }
  return out;
}

}  // namespace quorvel::xlsx
