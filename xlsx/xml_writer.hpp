#pragma once
// Small appenders for the part writers: the XML declaration every part starts with, decimal and
// hexadecimal integers, numbers by the one number rule, A1 cell text, and escaped attribute values.
// Everything appends to one growing text buffer, so writing a large sheet allocates little.

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

// The declaration and the one line feed that start every XML part this system writes (56 bytes).
inline constexpr std::string_view XML_DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
static_assert(XML_DECLARATION.size() == 56);

inline void append_u64(std::string& out, std::uint64_t value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

inline void append_i64(std::string& out, std::int64_t value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

// `digits` upper-case hexadecimal digits of the low bits of `value`, zero-padded.
inline void append_hex_upper(std::string& out, std::uint64_t value, int digits) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(hex[(value >> shift) & 0xF]);
}

// A fraction of a few decimals written from its digits, as the shortest digits that read back as
// the value give it; nullptr (nothing written) when that is not known here. `p` has room for 32
// bytes. The first power of ten that makes |value| whole, m = |value| * 10^k, gives those digits
// when m stays below 2^40, does not end in 0 and m / 10^k is the value again: the value's rounding
// interval is then narrower than 10^-k, so no shorter decimal and no other k-digit one reads back
// as it, and a decimal of fewer digits that did would have made an earlier power whole already.
inline char* put_short_decimal(char* p, double value) {
  static constexpr double SCALE[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
  static constexpr std::uint64_t DIVISOR[] = {1, 10, 100, 1'000, 10'000, 100'000, 1'000'000};
  const double mag = std::fabs(value);
  for (int k = 1; k <= 6; ++k) {
    const double scaled = mag * SCALE[k];
    if (scaled != std::trunc(scaled)) continue;
    if (!(scaled < 0x1p40) || scaled / SCALE[k] != mag) return nullptr;
    const auto m = static_cast<std::uint64_t>(scaled);
    if (m % 10 == 0) return nullptr;
    if (value < 0) *p++ = '-';
    p = std::to_chars(p, p + 16, m / DIVISOR[k]).ptr;
    *p++ = '.';
    std::uint64_t fraction = m % DIVISOR[k];
    for (int d = k - 1; d >= 0; --d) {
      p[d] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    return p + k;
  }
  return nullptr;
}

// A number as append_xml_number writes it, at `p` (room for 48 bytes), for the numbers of its plain
// forms; nullptr for the others (not finite, whole from 1E15 up, fractions below 1E-4 or from 1E16
// up), which format_xml_number writes.
inline char* put_plain_xml_number(char* p, double value) {
  const double mag = std::fabs(value);
  if (std::isfinite(value) && value == std::trunc(value) && mag < 1e15) {
    return std::to_chars(p, p + 24, static_cast<std::int64_t>(value)).ptr;  // -0.0 converts to 0
  }
  // A fraction from 1E-4 up to 1E16 is written in plain notation: the shortest digits that read
  // back as the value, which is what fixed notation without a precision gives.
  if (mag >= 1e-4 && mag < 1e16 && value != std::trunc(value)) {
    if (char* end = put_short_decimal(p, value)) return end;
    return std::to_chars(p, p + 48, value, std::chars_format::fixed).ptr;
  }
  return nullptr;
}

// A number as format_xml_number writes it; the plain forms take a path that builds no temporary text.
inline void append_xml_number(std::string& out, double value) {
  char buf[48];
  if (char* end = put_plain_xml_number(buf, value)) {
    out.append(buf, end);
    return;
  }
  out += format_xml_number(value);
}

// Column letters of a 0-based column ("A" .. "XFD").
inline void append_column_letters(std::string& out, std::uint32_t col) {
  char buf[8];
  int n = 0;
  std::uint32_t c = col + 1;
  while (c > 0 && n < 8) {
    const std::uint32_t rem = (c - 1) % 26;
    buf[n++] = static_cast<char>('A' + rem);
    c = (c - 1) / 26;
  }
  while (n > 0) out.push_back(buf[--n]);
}

// The A1 text of a 0-based cell position ("B7").
inline void append_cell_a1(std::string& out, std::uint32_t row, std::uint32_t col) {
  append_column_letters(out, col);
  append_u64(out, std::uint64_t(row) + 1);
}

// Whether escape_ooxml_text could change the text: it touches only control characters (all but tab
// and line feed), DEL, "_",
// and the lead bytes 0xC2 (C1 controls) and 0xEF (U+FFFE, U+FFFF).
inline bool may_need_ooxml_escape(std::string_view text) {
  static constexpr auto special = [] {
    std::array<bool, 256> t{};
    for (int b = 0; b < 0x20; ++b) t[b] = b != '\t' && b != '\n';
    t[0x7F] = t['_'] = t[0xC2] = t[0xEF] = true;
    return t;
  }();
  for (const char ch : text) {
    if (special[static_cast<unsigned char>(ch)]) return true;
  }
  return false;
}

// Element text through escape_ooxml_text and then escape_xml_text, without the intermediate copy
// when the first step would change nothing.
inline void append_ooxml_text(std::string& out, std::string_view text) {
  if (may_need_ooxml_escape(text)) {
    append_escaped_xml_text(out, escape_ooxml_text(text));
  } else {
    append_escaped_xml_text(out, text);
  }
}

// write_t_element, with the same shortcut.
inline void append_t_element(std::string& out, std::string_view text) {
  if (may_need_ooxml_escape(text)) {
    write_t_element(out, text);
    return;
  }
  const auto spacing = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
  const bool preserve =
      !text.empty() && (spacing(text.front()) || spacing(text.back()) || text.find('\n') != std::string_view::npos);
  out += preserve ? "<t xml:space=\"preserve\">" : "<t>";
  append_escaped_xml_text(out, text);
  out += "</t>";
}

// ` name="value"` with the value escaped for an attribute.
inline void append_attr(std::string& out, std::string_view name, std::string_view value) {
  out.push_back(' ');
  out += name;
  out += "=\"";
  append_escaped_xml_attr(out, value);
  out.push_back('"');
}

inline void append_attr_u64(std::string& out, std::string_view name, std::uint64_t value) {
  out.push_back(' ');
  out += name;
  out += "=\"";
  append_u64(out, value);
  out.push_back('"');
}

inline void append_attr_number(std::string& out, std::string_view name, double value) {
  out.push_back(' ');
  out += name;
  out += "=\"";
  append_xml_number(out, value);
  out.push_back('"');
}

}  // namespace quorvel::xlsx
