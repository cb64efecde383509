/*
 * Maps case and classifies characters through ICU, whose string functions work on UTF-16. Text
 * goes from UTF-8 to UTF-16, through a mapping and back, and map_case holds that path for upper
 * and lower case alike. The character tests hand a single code point to ICU and need no
 * conversion.
 */
#include "display/text_case.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

#include "core/text.hpp"

namespace quorvel::display {

namespace {

// Converts in two passes: the first call has no buffer and only reports the length, the second
// writes. Malformed bytes become U+FFFD, and a failed conversion gives an empty string.
std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  if (text.empty()) return out;
  int32_t needed = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(nullptr, 0, &needed, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  out.resize(static_cast<std::size_t>(needed));
  // The measuring call leaves an overflow error in status, and ICU functions do nothing when they
  // are called with a failed status, so it has to be reset.
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), needed, &needed, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &status);
  if (U_FAILURE(status)) out.clear();
  return out;
}

// Works in the same two passes as to_utf16; here a lone surrogate becomes U+FFFD.
std::string to_utf8(const std::u16string& text) {
  std::string out;
  if (text.empty()) return out;
  int32_t needed = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(nullptr, 0, &needed, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  out.resize(static_cast<std::size_t>(needed));
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), needed, &needed, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                     &status);
  if (U_FAILURE(status)) out.clear();
  return out;
}

// The mapper takes target, capacity, source, length and status, and returns the length of the
// result. If the conversion to UTF-16 or the mapping fails, the text comes back unchanged.
template <class F>
std::string map_case(std::string_view text, F&& mapper) {
  const std::u16string src = to_utf16(text);
  if (src.empty()) return std::string(text);
  // A mapping can lengthen the text, so the first buffer is roomy: 5 units in give space for 19.
  std::u16string dst(src.size() * 3 + 4, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n =
      mapper(dst.data(), static_cast<int32_t>(dst.size()), src.data(), static_cast<int32_t>(src.size()), &status);
  // On overflow n already holds the full length, so a second call with exactly that much space
  // fits.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    dst.assign(static_cast<std::size_t>(n), u'\0');
    status = U_ZERO_ERROR;
    n = mapper(dst.data(), n, src.data(), static_cast<int32_t>(src.size()), &status);
  }
  if (U_FAILURE(status)) return std::string(text);
  dst.resize(static_cast<std::size_t>(n));
  return to_utf8(dst);
}

}  // namespace

bool is_upper_letter(char32_t c) { return u_isUUppercase(static_cast<UChar32>(c)); }
bool is_lower_letter(char32_t c) { return u_isULowercase(static_cast<UChar32>(c)); }
bool is_letter(char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)); }

bool is_alphanumeric(char32_t c) {
  // ASCII is settled here without a call to ICU.
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  if (u_isUAlphabetic(static_cast<UChar32>(c))) return true;
  const int8_t type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string upper_case(std::string_view text) {
  return map_case(text, [](UChar* d, int32_t dn, const UChar* s, int32_t sn, UErrorCode* st) {
    return u_strToUpper(d, dn, s, sn, "", st);
  });
}

std::string lower_case(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return core::ascii_lower(text);
  }
  return map_case(text, [](UChar* d, int32_t dn, const UChar* s, int32_t sn, UErrorCode* st) {
    return u_strToLower(d, dn, s, sn, "", st);
  });
}

}  // namespace quorvel::display
