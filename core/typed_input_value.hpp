#pragma once
// Typed input for a caller that keeps the text of a text answer itself (a file reader that shares
// repeated texts between its cells).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/typed_input.hpp"

namespace quorvel::core {

// parse_input for a caller that makes a text's value itself: where parse_input reads `text` as the
// text it is, the value is empty (and no copy of the text is made). A text led by an apostrophe still
// gives the text after it.
ParsedInput parse_input_value(std::string_view text, bool date1904);

// The commonest field of a file, a plain decimal of at most 15 digits, "-"? digits ("." digits)?:
// true and `value` set to what parse_input reads it as (a number with no implied format, -0 as 0);
// false, `value` untouched, for any other text. The digits make one whole number m, exact in a
// double: the decimal is m / 10^k, and dividing two exact doubles rounds as reading the decimal does.
inline bool plain_decimal_value(std::string_view text, double& value) {
  static constexpr double POWERS[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  const char* const digits = p;
  std::uint64_t whole = 0;  // wraps only past 15 digits, which are refused
  while (p != end && static_cast<unsigned>(*p - '0') <= 9) whole = whole * 10 + static_cast<unsigned>(*p++ - '0');
  std::size_t count = static_cast<std::size_t>(p - digits);
  if (count == 0) return false;
  std::size_t decimals = 0;
  if (p != end) {
    if (*p != '.') return false;
    const char* const fraction = ++p;
    while (p != end && static_cast<unsigned>(*p - '0') <= 9) whole = whole * 10 + static_cast<unsigned>(*p++ - '0');
    decimals = static_cast<std::size_t>(p - fraction);
    if (decimals == 0 || p != end) return false;
    count += decimals;
  }
  if (count > 15) return false;
  double v = decimals == 0 ? static_cast<double>(whole) : static_cast<double>(whole) / POWERS[decimals];
  if (negative) v = -v;
  value = v == 0 ? 0.0 : v;
  return true;
}

// Whether parse_input reads `text` as the text it is because of its first character alone: an ASCII
// letter that begins no month name and neither TRUE nor FALSE. (Such a text can be no number, date,
// time, boolean or error.)
inline bool plain_word_text(std::string_view text) {
  if (text.empty()) return false;
  const char lead = static_cast<char>(text.front() | 0x20);
  if (lead < 'a' || lead > 'z') return false;
  return std::string_view("jfmasondt").find(lead) == std::string_view::npos;
}

}  // namespace quorvel::core
