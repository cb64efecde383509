#include "model/json_writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__linux__)
#endif

namespace quorvel::model {

namespace {

// Formats shortest digits (from the scientific form of to_chars) by the notation rules into `o`
// (room for 64 bytes); gives the end of the text.
char* format_digits(char* o, const char* sci, std::size_t len, int plain_lo, int plain_hi) {
  // sci: [-]d[.ddd]e[+-]xx
  std::size_t i = 0;
  if (sci[0] == '-') {
    *o++ = '-';
    i = 1;
  }
  char digits[40];
  std::size_t nd = 0;
  for (; i < len && sci[i] != 'e'; ++i) {
    if (sci[i] != '.') digits[nd++] = sci[i];
  }
  int exp = 0;
  if (i < len) {
    ++i;
    bool neg = false;
    if (sci[i] == '-' || sci[i] == '+') neg = sci[i++] == '-';
    for (; i < len; ++i) exp = exp * 10 + (sci[i] - '0');
    if (neg) exp = -exp;
  }
  while (nd > 1 && digits[nd - 1] == '0') --nd;  // to_chars gives no trailing zeros, but be safe
  auto copy = [&o](const char* p, std::size_t n) {
    std::memcpy(o, p, n);
    o += n;
  };
  auto zeros = [&o](std::size_t n) {
    std::memset(o, '0', n);
    o += n;
  };
  if (exp >= plain_lo && exp <= plain_hi) {
    if (exp >= 0) {
      const std::size_t int_digits = static_cast<std::size_t>(exp) + 1;
      if (nd <= int_digits) {
        copy(digits, nd);
        zeros(int_digits - nd);
        copy(".0", 2);
      } else {
        copy(digits, int_digits);
        *o++ = '.';
        copy(digits + int_digits, nd - int_digits);
      }
    } else {
      copy("0.", 2);
      zeros(static_cast<std::size_t>(-exp - 1));
      copy(digits, nd);
    }
    return o;
  }
  *o++ = digits[0];
  if (nd > 1) {
    *o++ = '.';
    copy(digits + 1, nd - 1);
  }
  *o++ = 'e';
  *o++ = exp < 0 ? '-' : '+';
  return std::to_chars(o, o + 8, exp < 0 ? -exp : exp).ptr;
}

// The text of a number that is not finite or is zero, into `o`; gives its end, or nullptr for any
// other number.
char* format_null_or_zero(char* o, double x) {
  if (!std::isfinite(x)) {
    std::memcpy(o, "null", 4);
    return o + 4;
  }
  if (x != 0) return nullptr;
  if (std::signbit(x)) {
    std::memcpy(o, "-0.0", 4);
    return o + 4;
  }
  std::memcpy(o, "0.0", 3);
  return o + 3;
}

// The text of append_f64 into `o` (room for 64 bytes); gives its end.
char* format_f64(char* o, double x) {
  if (char* end = format_null_or_zero(o, x)) return end;
  // Whole numbers of modest size: the digits directly.
  if (x == std::trunc(x) && std::fabs(x) < 1e15) {
    o = std::to_chars(o, o + 32, static_cast<std::int64_t>(x)).ptr;
    std::memcpy(o, ".0", 2);
    return o + 2;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  return format_digits(o, buf, static_cast<std::size_t>(r.ptr - buf), -5, 15);
}

char* format_f32(char* o, float x) {
  if (char* end = format_null_or_zero(o, x)) return end;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  return format_digits(o, buf, static_cast<std::size_t>(r.ptr - buf), -6, 12);
}

constexpr std::array<bool, 256> plain_bytes() {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return t;
}
constexpr std::array<bool, 256> PLAIN_BYTES = plain_bytes();

// The length of the start of `text` that a JSON string holds as it stands (no quote, backslash,
// control character or byte of 0x80 and above), eight bytes at a time.
std::size_t plain_prefix(std::string_view text) {
  constexpr std::uint64_t ONES = 0x0101010101010101ULL;
  constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;
  const char* t = text.data();
  const std::size_t size = text.size();
  auto special = [](std::uint64_t v) {
    const std::uint64_t quote = v ^ (ONES * '"');
    const std::uint64_t slash = v ^ (ONES * '\\');
    return (v | ((quote - ONES) & ~quote) | ((slash - ONES) & ~slash) | (v - ONES * 0x20)) & HIGHS;
  };
  if (size < 8) {
    for (std::size_t i = 0; i < size; ++i) {
      if (!PLAIN_BYTES[static_cast<unsigned char>(t[i])]) return i;
    }
    return size;
  }
  // The lowest byte flagged is exact; bytes are in memory order from the lowest.
  std::size_t i = 0;
  for (; size - i >= 8; i += 8) {
    std::uint64_t v;
    std::memcpy(&v, t + i, 8);
    if (const std::uint64_t m = special(v); m != 0) return i + static_cast<std::size_t>(__builtin_ctzll(m)) / 8;
  }
  if (i == size) return size;
  // The last few bytes, in the word that ends the text (its first bytes are known to be plain).
  std::uint64_t v;
  std::memcpy(&v, t + size - 8, 8);
  const std::uint64_t m = special(v);
  return m == 0 ? size : size - 8 + static_cast<std::size_t>(__builtin_ctzll(m)) / 8;
}

// Blanks for an indent, written eight at a time (up to seven past the end, within the room).
inline char* put_blanks(char* o, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 8) std::memcpy(o + i, "        ", 8);
  return o + n;
}

}  // namespace

void append_f64(std::string& out, double x) {
  char buf[64];
  out.append(buf, format_f64(buf, x));
}

void append_f32(std::string& out, float x) {
  char buf[64];
  out.append(buf, format_f32(buf, x));
}

std::string f64_text(double x) {
  std::string s;
  append_f64(s, x);
  return s;
}

void JsonWriter::grow(std::size_t more) {
  if (out_.capacity() - len_ < more) {
    std::size_t cap = out_.capacity() < 4096 ? 4096 : out_.capacity() * 2;
    while (cap - len_ < more) cap *= 2;
    reserve(cap - len_);
  }
  // The room is zeroed a slice at a time, so each slice is still in the cache when it is written.
  constexpr std::size_t SLICE = std::size_t{256} << 10;
  out_.resize(std::min(out_.capacity(), len_ + std::max(more, SLICE)));
}

void JsonWriter::reserve(std::size_t bytes) {
  if (out_.capacity() - len_ >= bytes) return;
  out_.reserve(len_ + bytes);
  advise_huge_pages(out_.data(), out_.capacity());
}

void JsonWriter::put_string(std::string_view text) {
  // Most texts need no escape: copy them whole.
  const std::size_t size = text.size();
  if (out_.size() - len_ < size + 2) grow(size + 2);
  const std::size_t plain = plain_prefix(text);
  char* o = out_.data() + len_;
  o[0] = '"';
  std::memcpy(o + 1, text.data(), plain);
  if (plain == size) {
    o[size + 1] = '"';
    len_ += size + 2;
    return;
  }
  len_ += plain + 1;
  core::put_json_string_body(text.substr(plain), [this](const char* data, std::size_t n) { put(data, n); });
  put('"');
}

void JsonWriter::newline_indent() {
  const std::size_t n = first_.size() * 2;
  if (out_.size() - len_ < n + 9) grow(n + 9);
  char* o = out_.data() + len_;
  *o = '\n';
  put_blanks(o + 1, n);
  len_ += n + 1;
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;
  if (!first_.back()) put(',');
  first_.back() = 0;
  newline_indent();
}

void JsonWriter::key(std::string_view name) {
  // The comma, the line, the quoted name and ": " in one piece of room.
  const std::size_t indent = first_.size() * 2;
  const std::size_t size = name.size();
  const std::size_t need = indent + size + 6 + 8;
  if (out_.size() - len_ < need) grow(need);
  char* const start = out_.data() + len_;
  char* o = start;
  if (!first_.back()) *o++ = ',';
  first_.back() = 0;
  *o++ = '\n';
  o = put_blanks(o, indent);
  after_key_ = true;
  if (plain_prefix(name) != size) {
    len_ += static_cast<std::size_t>(o - start);
    put_string(name);
    put(": ", 2);
    return;
  }
  *o++ = '"';
  std::memcpy(o, name.data(), size);
  o += size;
  std::memcpy(o, "\": ", 3);
  o += 3;
  len_ += static_cast<std::size_t>(o - start);
}

void JsonWriter::begin_object() {
  before_value();
  put('{');
  first_.push_back(1);
  if (first_.size() > max_depth_) max_depth_ = first_.size();
}

void JsonWriter::end_object() {
  const bool empty = first_.back() != 0;
  first_.pop_back();
  if (!empty) newline_indent();
  put('}');
}

void JsonWriter::begin_array() {
  before_value();
  put('[');
  first_.push_back(1);
  if (first_.size() > max_depth_) max_depth_ = first_.size();
}

void JsonWriter::end_array() {
  const bool empty = first_.back() != 0;
  first_.pop_back();
  if (!empty) newline_indent();
  put(']');
}

void JsonWriter::string(std::string_view text) {
  before_value();
  put_string(text);
}

void JsonWriter::u64(std::uint64_t n) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  put(buf, static_cast<std::size_t>(r.ptr - buf));
}

void JsonWriter::i64(std::int64_t n) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  put(buf, static_cast<std::size_t>(r.ptr - buf));
}

void JsonWriter::f64(double x) {
  before_value();
  if (out_.size() - len_ < 64) grow(64);
  char* o = out_.data() + len_;
  len_ += static_cast<std::size_t>(format_f64(o, x) - o);
}

void JsonWriter::f32(float x) {
  before_value();
  if (out_.size() - len_ < 64) grow(64);
  char* o = out_.data() + len_;
  len_ += static_cast<std::size_t>(format_f32(o, x) - o);
}

void JsonWriter::boolean(bool b) {
  before_value();
  if (b) {
    put("true", 4);
  } else {
    put("false", 5);
  }
}

void JsonWriter::null() {
  before_value();
  put("null", 4);
}

void JsonWriter::raw(std::string_view json) {
  before_value();
  put(json);
}

char* JsonWriter::raw_space(std::size_t n) {
  before_value();
  if (out_.size() - len_ < n) {
    // A value larger than the text so far takes room for itself and a little more, not a doubling.
    if (n > len_) reserve(n + n / 16 + 4096);
    grow(n);
  }
  char* p = out_.data() + len_;
  len_ += n;
  return p;
}

}  // namespace quorvel::model
