#include "pdf/encoders.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/text.hpp"

namespace quorvel::pdf {

namespace {

// "00" to "99".
constexpr std::array<char, 200> make_digit_pairs() {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}
constexpr std::array<char, 200> DIGIT_PAIRS = make_digit_pairs();

std::size_t digit_count(std::uint64_t value) {
  std::size_t count = 1;
  for (; value >= 10000; value /= 10000) count += 4;
  return count + (value >= 10) + (value >= 100) + (value >= 1000);
}

// Writes the digits of `value` at `out`; returns their count.
std::size_t write_unsigned(std::uint64_t value, char* out) {
  const std::size_t count = digit_count(value);
  char* p = out + count;
  while (value >= 100) {
    const auto pair = static_cast<std::size_t>(value % 100);
    value /= 100;
    p -= 2;
    p[0] = DIGIT_PAIRS[2 * pair];
    p[1] = DIGIT_PAIRS[2 * pair + 1];
  }
  if (value >= 10) {
    p[-2] = DIGIT_PAIRS[2 * value];
    p[-1] = DIGIT_PAIRS[2 * value + 1];
  } else {
    p[-1] = static_cast<char>('0' + value);
  }
  return count;
}

// The written fraction of each count of thousandths: "" for 0, ".5" for 500, ".125" for 125.
struct Fraction {
  char text[4];
  std::uint8_t length;
};
constexpr std::array<Fraction, 1000> make_fractions() {
  std::array<Fraction, 1000> all{};
  for (int f = 1; f < 1000; ++f) {
    Fraction& x = all[f];
    x.text[0] = '.';
    x.text[1] = static_cast<char>('0' + f / 100);
    x.text[2] = static_cast<char>('0' + f / 10 % 10);
    x.text[3] = static_cast<char>('0' + f % 10);
    x.length = f % 10 != 0 ? 4 : f % 100 != 0 ? 3 : 2;
  }
  return all;
}
constexpr std::array<Fraction, 1000> FRACTIONS = make_fractions();

// The characters Windows-1252 places at 0x80 to 0x9F, by byte; 0 where the code page has none.
constexpr std::array<char16_t, 32> CP1252_HIGH = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// Writes a count of thousandths as a decimal: "-12.5" for -12500, "3" for 3000. Four bytes of the
// fraction are always written, whatever its length.
std::size_t write_thousandths(std::int64_t thousandths, char* out) {
  std::size_t n = 0;
  if (thousandths < 0) out[n++] = '-';
  const std::uint64_t magnitude = static_cast<std::uint64_t>(thousandths < 0 ? -thousandths : thousandths);
  n += write_unsigned(magnitude / 1000, out + n);
  const Fraction& fraction = FRACTIONS[magnitude % 1000];
  std::memcpy(out + n, fraction.text, sizeof fraction.text);
  return n + fraction.length;
}

// The value rounded half away from zero; exact below 2^52, where adding the half is exact.
std::int64_t round_half_away(double value) { return static_cast<std::int64_t>(value < 0 ? value - 0.5 : value + 0.5); }

// The value rounded half to even, as "%.3f" rounds the exact value of a float.
std::int64_t round_half_even(double value) {
  const auto whole = static_cast<std::int64_t>(value);  // toward zero
  const double rest = value - static_cast<double>(whole);
  if (rest > 0.5 || (rest == 0.5 && (whole & 1))) return whole + 1;
  if (rest < -0.5 || (rest == -0.5 && (whole & 1))) return whole - 1;
  return whole;
}

}  // namespace

std::size_t format_pdf_number(float value, char* out) {
  // Page coordinates, sizes and colours: below 8192 the value rounded to thousandths in single
  // precision is written exactly as its count of thousandths (a float there lies within 0.00025 of
  // it), and that count is the product rounded half away from zero.
  if (value > -8192.0f && value < 8192.0f) {
    return write_thousandths(round_half_away(static_cast<double>(value * 1000.0f)), out);
  }
  const float v = std::isfinite(value) ? std::clamp(value, -10'000'000.0f, 10'000'000.0f) : 0.0f;
  // The product is a float below 2^34, so its rounding is a float again, and so is the quotient.
  const float rounded = static_cast<float>(round_half_away(static_cast<double>(v * 1000.0f))) / 1000.0f;
  const auto whole = static_cast<std::int64_t>(rounded);
  if (static_cast<float>(whole) == rounded) return write_thousandths(whole * 1000, out);
  // The float times 1000 is exact in double precision, so rounding it to an integer gives the
  // three decimals a "%.3f" conversion of the float would print.
  return write_thousandths(round_half_even(static_cast<double>(rounded) * 1000.0), out);
}

void append_pdf_number(std::string& out, float value) {
  char buffer[PDF_NUMBER_MAX_LENGTH];
  out.append(buffer, format_pdf_number(value, buffer));
}

std::string pdf_number(float value) {
  // Formatted in place: the room fits the string's own buffer, so nothing is allocated.
  std::string out(PDF_NUMBER_MAX_LENGTH, '\0');
  out.resize(format_pdf_number(value, out.data()));
  return out;
}

std::uint8_t win_ansi_byte(char32_t c) {
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
  if (c == U'\t') return ' ';
  if (c >= 0x0152 && c <= 0x2122) {
    for (std::size_t i = 0; i < CP1252_HIGH.size(); ++i) {
      if (CP1252_HIGH[i] == c) return static_cast<std::uint8_t>(0x80 + i);
    }
  }
  return '?';
}

namespace {

// The WinAnsi byte of the character at `pos`, which moves past it.
std::uint8_t next_byte(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead >= 0x20 && lead < 0x7F) {
    ++pos;
    return lead;
  }
  return win_ansi_byte(core::decode_utf8(text, pos));
}

constexpr std::size_t escaped_length(std::uint8_t byte) {
  return byte >= 128 ? 4 : (byte == '(' || byte == ')' || byte == '\\') ? 2 : 1;
}

// The bytes written as they are: printable ASCII but the parentheses and the backslash.
constexpr std::array<bool, 256> make_plain() {
  std::array<bool, 256> plain{};
  for (int b = 0x20; b < 0x7F; ++b) plain[b] = b != '(' && b != ')' && b != '\\';
  return plain;
}
constexpr std::array<bool, 256> PLAIN = make_plain();

// Whether any of the eight bytes of `word` is below `n` (n at most 128), above `n` (n below 128),
// or equal to `n`. Inlined into the scan in every build (the checked ones would call each of them
// for every eight bytes).
constexpr std::uint64_t ONES = 0x0101010101010101ull;
constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
[[gnu::always_inline]] constexpr std::uint64_t any_below(std::uint64_t word, std::uint64_t n) {
  return (word - ONES * n) & ~word & HIGHS;
}
[[gnu::always_inline]] constexpr std::uint64_t any_above(std::uint64_t word, std::uint64_t n) {
  return ((word + ONES * (127 - n)) | word) & HIGHS;
}
[[gnu::always_inline]] constexpr std::uint64_t any_equal(std::uint64_t word, std::uint64_t n) {
  return any_below(word ^ (ONES * n), 1);
}

// The end of the run of plain bytes from `pos`: eight at a time while all eight are plain.
std::size_t plain_end(std::string_view text, std::size_t pos) {
  while (pos + 8 <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + pos, sizeof word);
    if (any_below(word, 0x20) | any_above(word, 0x7E) | any_equal(word, '(') | any_equal(word, ')') |
        any_equal(word, '\\')) {
      break;
    }
    pos += 8;
  }
  while (pos < text.size() && PLAIN[static_cast<unsigned char>(text[pos])]) ++pos;
  return pos;
}

}  // namespace

std::size_t pdf_literal_string_length(std::string_view text) {
  std::size_t length = 2;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = plain_end(text, pos);
    length += end - pos;
    pos = end;
    if (pos < text.size()) length += escaped_length(next_byte(text, pos));
  }
  return length;
}

void append_pdf_literal_string(std::string& out, std::string_view text) {
  // Measured first, so a long text takes no more room than it needs.
  append_pdf_literal_string(out, text, pdf_literal_string_length(text));
}

void append_pdf_literal_string(std::string& out, std::string_view text, std::size_t length) {
  const std::size_t start = out.size();
  out.resize(start + length);
  char* o = out.data() + start;
  *o++ = '(';
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = plain_end(text, pos);
    std::memcpy(o, text.data() + pos, end - pos);
    o += end - pos;
    pos = end;
    if (pos == text.size()) break;
    const std::uint8_t byte = next_byte(text, pos);
    if (byte == '(' || byte == ')' || byte == '\\') {
      *o++ = '\\';
      *o++ = static_cast<char>(byte);
    } else if (byte >= 128) {
      *o++ = '\\';
      *o++ = static_cast<char>('0' + (byte >> 6));
      *o++ = static_cast<char>('0' + ((byte >> 3) & 7));
      *o++ = static_cast<char>('0' + (byte & 7));
    } else {
      *o++ = static_cast<char>(byte);
    }
  }
  *o = ')';
}

std::string pdf_literal_string(std::string_view text) {
  std::string out;
  append_pdf_literal_string(out, text);
  return out;
}

std::string pdf_text_string(std::string_view text) {
  std::size_t end = 0;
  bool printable = true;
  for (std::size_t count = 0; count < PDF_TEXT_STRING_MAX_CHARACTERS && end < text.size(); ++count) {
    const char32_t c = core::decode_utf8(text, end);
    if (c < 0x20 || c > 0x7E) printable = false;
  }
  const std::string_view kept = text.substr(0, end);
  if (printable) return pdf_literal_string(kept);
  std::string out = "<FEFF";
  const auto unit = [&out](std::uint32_t u) {
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(HEX_DIGITS[(u >> shift) & 0xF]);
  };
  std::size_t pos = 0;
  while (pos < kept.size()) {
    const char32_t c = core::decode_utf8(kept, pos);
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  out.push_back('>');
  return out;
}

void append_run_length_encoded(std::string& out, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* in = bytes.data();
  const std::size_t size = bytes.size();
  // A literal block of 128 takes 129 bytes; a shorter one ends before a run that saves at least
  // its length byte, so this bounds the output.
  const std::size_t start = out.size();
  out.resize(start + size + (size + 127) / 128 + 1);
  char* o = out.data() + start;
  std::size_t i = 0;
  while (i < size) {
    const std::size_t limit = std::min(size, i + 128);
    if (i + 1 < size && in[i + 1] == in[i]) {
      std::size_t j = i + 2;
      while (j < limit && in[j] == in[i]) ++j;
      *o++ = static_cast<char>(257 - (j - i));
      *o++ = static_cast<char>(in[i]);
      i = j;
    } else {
      // Three equal bytes can begin only where two more follow.
      const std::size_t last_start = size >= 2 ? std::min(limit, size - 2) : 0;
      std::size_t j = i + 1;
      while (j < last_start && !(in[j] == in[j + 1] && in[j] == in[j + 2])) ++j;
      if (j >= last_start) j = limit;
      *o++ = static_cast<char>(j - i - 1);
      std::memcpy(o, in + i, j - i);
      o += j - i;
      i = j;
    }
  }
  *o++ = static_cast<char>(128);
  out.resize(static_cast<std::size_t>(o - out.data()));
}

std::string run_length_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  append_run_length_encoded(out, bytes);
  return out;
}

}  // namespace quorvel::pdf
