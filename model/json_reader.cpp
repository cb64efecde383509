// Sections:
//   Errors
//   Looking ahead
//   Numbers
//   Strings
//   Skipping
//   Containers
//   Keys and enumerations

#include "model/json_reader.hpp"

#include "core/text.hpp"

#include <cerrno>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/enum_names.hpp"
#include "model/json_writer.hpp"

namespace quorvel::model {

namespace {

inline bool is_ws(unsigned char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// The offset of the first byte at or after `pos` that is not white space. The pretty layout indents
// with runs of blanks, which are passed over eight at a time.
inline std::size_t skip_ws(std::string_view text, std::size_t pos) {
  constexpr std::uint64_t BLANKS = 0x2020202020202020ULL;
  const std::size_t size = text.size();
  while (pos < size) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c > ' ') break;
    if (c == ' ' && size - pos >= 8) {
      std::uint64_t v;
      std::memcpy(&v, text.data() + pos, 8);
      // Blank bytes become zero, so the lowest set bit lies in the first byte that is not a blank.
      // The byte at pos is a blank, so each pass moves on by at least one.
      const std::uint64_t other = v ^ BLANKS;
      // Bytes are in memory order from the lowest: the first non-blank is the lowest nonzero byte.
      pos += other == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(other)) / 8;
      continue;
    }
    if (!is_ws(c)) break;
    ++pos;
  }
  return pos;
}
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_val(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string JsonError::text() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Builds the "expected" part of a message: kind "struct", type "T" and n = 1 give "struct T with 1
// element".
std::string struct_with_elements(std::string_view type, std::size_t n, std::string_view kind) {
  std::string s(kind);
  s += ' ';
  s.append(type);
  s += " with ";
  s += std::to_string(n);
  s += n == 1 ? " element" : " elements";
  return s;
}

// Returns the list's length when no name matches, so callers must compare the result with
// fields.size() before indexing.
std::size_t match_field(std::span<const FieldSpec> fields, std::string_view key) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (same_name(fields[i].name, key)) return i;
  }
  return fields.size();
}

std::optional<std::size_t> find_name(std::span<const std::string_view> names, std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (same_name(names[i], name)) return i;
  }
  return std::nullopt;
}

// ---- Errors ----

static void locate(std::string_view text, std::size_t offset, std::size_t& line, std::size_t& column) {
  if (offset > text.size()) offset = text.size();
  line = 1;
  std::size_t line_start = 0;
  const char* base = text.data();
  const char* p = base;
  const char* end = base + offset;
  while (p < end) {
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (nl == nullptr) break;
    ++line;
    p = static_cast<const char*>(nl) + 1;
    line_start = static_cast<std::size_t>(p - base);
  }
  column = offset - line_start;
}

// Places the error on the byte at `offset`: one is added so that the column counts from 1. In a
// one-line text, offset 4 is column 5. An offset at or past the end gives the text's full length.
bool JsonReader::fail_at_byte(std::size_t offset, std::string_view message) {
  // The first error wins, as later ones are mostly its consequences. The result is always false,
  // so that callers can return the call directly.
  if (failed_) return false;
  failed_ = true;
  error_.message.assign(message);
  locate(text_, offset < text_.size() ? offset + 1 : text_.size(), error_.line, error_.column);
  return false;
}

// Places the error at the bytes consumed so far, so the column names the last byte read and not
// the next one. It suits values that were read whole and then refused.
bool JsonReader::fail(std::string_view message) {
  if (failed_) return false;
  failed_ = true;
  error_.message.assign(message);
  locate(text_, pos_, error_.line, error_.column);
  return false;
}

bool JsonReader::fail_missing(std::string_view key) {
  return fail(std::string("missing field `").append(key).append("`"));
}

bool JsonReader::fail_duplicate(std::string_view key) {
  // Reported after the key and the white space that follows it.
  while (pos_ < text_.size() && is_ws(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  return fail(std::string("duplicate field `").append(key).append("`"));
}

bool JsonReader::fail_length(std::size_t n, std::string_view what) {
  return fail(std::string("invalid length ").append(std::to_string(n)).append(", expected ").append(what));
}

// The wording depends on the number of names: one gives "expected `a`", two give "expected `a` or
// `b`", more give "expected one of `a`, `b`, `c`".
bool JsonReader::fail_unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  std::string m = "unknown variant `";
  m.append(name);
  m += "`, expected ";
  if (names.size() == 1) {
    m += '`';
    m.append(names[0]);
    m += '`';
  } else if (names.size() == 2) {
    m += '`';
    m.append(names[0]);
    m += "` or `";
    m.append(names[1]);
    m += '`';
  } else {
    m += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) m += ", ";
      m += '`';
      m.append(names[i]);
      m += '`';
    }
  }
  return fail(m);
}

std::string JsonReader::describe_number(const Number& n) const {
  switch (n.kind) {
    case Number::Unsigned: return "integer `" + std::to_string(n.u) + "`";
    case Number::Signed: return "integer `" + std::to_string(n.i) + "`";
    case Number::Float: break;
  }
  return "floating point `" + f64_text(n.f) + "`";
}

// Reads the scalar that was found, so the message can quote it and the position falls after it. If
// that scalar is itself malformed, its syntax error is reported instead. An array or object is
// named but not entered.
bool JsonReader::fail_invalid_type(std::string_view what) {
  const int c = peek();
  if (c == -2) return false;
  std::string found;
  switch (c) {
    case -1: return fail_at_byte(text_.size(), "EOF while parsing a value");
    case 'n':
      ++pos_;
      if (!expect_ident("ull")) return false;
      found = "null";
      break;
    case 't':
      ++pos_;
      if (!expect_ident("rue")) return false;
      found = "boolean `true`";
      break;
    case 'f':
      ++pos_;
      if (!expect_ident("alse")) return false;
      found = "boolean `false`";
      break;
    case '"': {
      std::string_view s;
      if (!scan_string(nullptr, &s)) return false;
      found = "string ";
      append_json_string(found, s);
      break;
    }
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default:
      if (c == '-' || is_digit(c)) {
        Number n;
        if (!scan_number(n, true)) return false;
        found = describe_number(n);
        break;
      }
      return fail_at_byte(pos_, "expected value");
  }
  return fail("invalid type: " + found + ", expected " + std::string(what));
}

// ---- Looking ahead ----

bool JsonReader::value_start() {
  // The colon after a key is not read with the key but here, when the value is first looked at.
  // Errors about the key itself, such as a duplicate, are thus placed before the colon.
  if (failed_) return false;
  if (!colon_pending_) return true;
  colon_pending_ = false;
  pos_ = skip_ws(text_, pos_);
  if (pos_ >= text_.size()) return fail_at_byte(pos_, "EOF while parsing an object");
  if (text_[pos_] != ':') return fail_at_byte(pos_, "expected `:`");
  ++pos_;
  return true;
}

// Gives the next byte without consuming it, -1 at the end of the text and -2 after a failure. The
// byte is returned as unsigned, so values from 0x80 up cannot be taken for either code.
int JsonReader::peek_over_blanks() {
  if (!value_start()) return -2;
  pos_ = skip_ws(text_, pos_);
  if (pos_ >= text_.size()) return -1;
  return static_cast<unsigned char>(text_[pos_]);
}

// The caller has already consumed the word's first letter. Nothing is checked after the word, so
// in "nullx" the x is left for whatever is read next.
bool JsonReader::expect_ident(std::string_view rest) {
  for (char e : rest) {
    if (pos_ >= text_.size()) return fail_at_byte(pos_, "EOF while parsing a value");
    if (text_[pos_] != e) return fail_at_byte(pos_, "expected ident");
    ++pos_;
  }
  return true;
}

// ---- Numbers ----

bool JsonReader::scan_number(Number& out, bool compute) {
  // Starts at a minus sign or a digit. First the shape is checked and the integer part gathered,
  // then the kind is chosen: unsigned if it fits, signed if negative and it fits, otherwise a
  // double.
  const std::size_t start = pos_;
  const std::size_t size = text_.size();
  const char* t = text_.data();
  bool neg = false;
  if (t[pos_] == '-') {
    neg = true;
    ++pos_;
  }
  if (pos_ >= size) return fail_at_byte(pos_, "invalid number");
  std::uint64_t u = 0;
  bool overflow = false;
  if (t[pos_] == '0') {
    ++pos_;
    // A leading zero must stand alone: "0" and "0.5" are read, "01" is refused at the 1.
    if (pos_ < size && is_digit(t[pos_])) return fail_at_byte(pos_, "invalid number");
  } else if (is_digit(t[pos_])) {
    while (pos_ < size && is_digit(t[pos_])) {
      const auto d = static_cast<std::uint64_t>(t[pos_] - '0');
      // Tests before multiplying whether u * 10 + d still fits. For u = 1844674407370955161 the
      // digit 5 gives exactly the largest value, while 6 sets the flag. After that u is
      // meaningless, but the flag stays set.
      if (u > (UINT64_MAX - d) / 10) overflow = true;
      u = u * 10 + d;
      ++pos_;
    }
  } else {
    return fail_at_byte(pos_, "invalid number");
  }
  bool is_float = false;
  if (pos_ < size && t[pos_] == '.') {
    is_float = true;
    ++pos_;
    if (pos_ >= size) return fail_at_byte(pos_, "EOF while parsing a value");
    if (!is_digit(t[pos_])) return fail_at_byte(pos_, "invalid number");
    while (pos_ < size && is_digit(t[pos_])) ++pos_;
  }
  if (pos_ < size && (t[pos_] == 'e' || t[pos_] == 'E')) {
    is_float = true;
    ++pos_;
    if (pos_ < size && (t[pos_] == '+' || t[pos_] == '-')) ++pos_;
    if (pos_ >= size || !is_digit(t[pos_])) return fail_at_byte(pos_, "invalid number");
    while (pos_ < size && is_digit(t[pos_])) ++pos_;
  }
  // A skipped number is checked for its form only, so 1e999 passes here although reading it as a
  // value fails.
  if (!compute) return true;
  if (!is_float && !overflow) {
    if (!neg) {
      out.kind = Number::Unsigned;
      out.u = u;
      return true;
    }
    // Minus zero becomes a double because an integer cannot keep the sign. The integer readers
    // therefore refuse "-0" as a floating point number.
    if (u == 0) {
      out.kind = Number::Float;
      out.f = -0.0;
      return true;
    }
    // The negative range reaches one further than the positive one. A magnitude of 2^63 has no
    // positive int64 form to negate, so it is mapped to INT64_MIN directly.
    if (u <= std::uint64_t{1} << 63) {
      out.kind = Number::Signed;
      out.i = u == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(u);
      return true;
    }
  }
  // A fraction, an exponent, or an integer beyond the 64-bit ranges: the nearest double.
  out.kind = Number::Float;
  double d = 0;
  const auto r = std::from_chars(t + start, t + pos_, d);
  // from_chars gives the same code for too large and too small. strtod tells them apart: 1e400
  // becomes infinite and is refused, while 1e-400 is accepted as a value at or near zero. The copy
  // supplies the terminating null that strtod needs.
  if (r.ec == std::errc::result_out_of_range) {
    const std::string copy(t + start, t + pos_);
    d = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(d)) return fail_at_byte(pos_ - 1, "number out of range");
  } else if (r.ec != std::errc()) {
    return fail_at_byte(start, "invalid number");
  }
  out.f = d;
  return true;
}

bool JsonReader::read_unsigned_max(std::uint64_t& out, std::uint64_t max, std::string_view type) {
  const int c = peek();
  if (c == '-' || is_digit(c)) {
    Number n;
    if (!scan_number(n, true)) return false;
    // A negative or too large integer is an invalid value, but a double is an invalid type, even
    // 1.0. An integer beyond 64 bits has become a double by now and is reported as one.
    switch (n.kind) {
      case Number::Unsigned:
        if (n.u > max) return fail("invalid value: " + describe_number(n) + ", expected " + std::string(type));
        out = n.u;
        return true;
      case Number::Signed: return fail("invalid value: " + describe_number(n) + ", expected " + std::string(type));
      case Number::Float: return fail("invalid type: " + describe_number(n) + ", expected " + std::string(type));
    }
  }
  if (c == -2) return false;
  return fail_invalid_type(type);
}

bool JsonReader::read_u64(std::uint64_t& out, std::string_view type) {
  return read_unsigned_max(out, UINT64_MAX, type);
}

// A number without a minus sign is compared only with hi, a negative one only with lo, so the
// bounds must satisfy lo <= 0 <= hi. For i16, 40000 fails against 32767 and -40000 against -32768.
bool JsonReader::read_i64(std::int64_t& out, std::int64_t lo, std::int64_t hi, std::string_view type) {
  const int c = peek();
  if (c == '-' || is_digit(c)) {
    Number n;
    if (!scan_number(n, true)) return false;
    switch (n.kind) {
      case Number::Unsigned:
        if (n.u > static_cast<std::uint64_t>(hi)) {
          return fail("invalid value: " + describe_number(n) + ", expected " + std::string(type));
        }
        out = static_cast<std::int64_t>(n.u);
        return true;
      case Number::Signed:
        if (n.i < lo) return fail("invalid value: " + describe_number(n) + ", expected " + std::string(type));
        out = n.i;
        return true;
      case Number::Float: return fail("invalid type: " + describe_number(n) + ", expected " + std::string(type));
    }
  }
  if (c == -2) return false;
  return fail_invalid_type(type);
}

bool JsonReader::read_i16(std::int16_t& out) {
  std::int64_t v = 0;
  if (!read_i64(v, INT16_MIN, INT16_MAX, "i16")) return false;
  out = static_cast<std::int16_t>(v);
  return true;
}

bool JsonReader::read_i32(std::int32_t& out) {
  std::int64_t v = 0;
  if (!read_i64(v, INT32_MIN, INT32_MAX, "i32")) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

bool JsonReader::read_f64(double& out) {
  const int c = peek();
  if (c == '-' || is_digit(c)) {
    Number n;
    if (!scan_number(n, true)) return false;
    // Integers beyond 2^53 may be rounded here, since a double cannot hold all of them exactly.
    out = n.kind == Number::Unsigned ? static_cast<double>(n.u)
          : n.kind == Number::Signed ? static_cast<double>(n.i)
                                     : n.f;
    return true;
  }
  if (c == -2) return false;
  return fail_invalid_type("f64");
}

bool JsonReader::read_f32(float& out) {
  const int c = peek();
  if (c == '-' || is_digit(c)) {
    Number n;
    if (!scan_number(n, true)) return false;
    const double d = n.kind == Number::Unsigned ? static_cast<double>(n.u)
                     : n.kind == Number::Signed ? static_cast<double>(n.i)
                                                : n.f;
    // Values beyond the float range are held at its ends instead of refused: 1e39 reads as
    // FLT_MAX. The cut comes before the cast, which is undefined for values out of range.
    if (d > FLT_MAX) {
      out = FLT_MAX;
    } else if (d < -FLT_MAX) {
      out = -FLT_MAX;
    } else {
      out = static_cast<float>(d);
    }
    return true;
  }
  if (c == -2) return false;
  return fail_invalid_type("f32");
}

// ---- Strings ----

bool JsonReader::scan_string(std::string* out, std::string_view* view) {
  // At the opening quote.
  ++pos_;
  const std::size_t size = text_.size();
  const auto* t = reinterpret_cast<const unsigned char*>(text_.data());
  const unsigned char* end = t + size;
  // Start of the raw text that has been scanned but not copied yet. A string without escapes is
  // taken from here in one step at its closing quote.
  std::size_t run = pos_;
  bool built = false;
  // With no `out`, a string with escapes is built in scratch_, and the view given back points
  // there. The next such string overwrites it, even one that is only being skipped, so a view must
  // be used or copied before reading on.
  std::string& buf = out != nullptr ? *out : scratch_;
  for (;;) {
    // Fast scan of plain ASCII: eight bytes at a time while none of them is a quote, a backslash, a
    // control character or the start of a multi-byte sequence, then byte by byte.
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;
    // The lowest byte flagged is exact (a false flag needs a borrow from a flagged byte below it), so
    // the scan steps straight to it; bytes are in memory order from the lowest.
    while (size - pos_ >= 8) {
      std::uint64_t v;
      std::memcpy(&v, t + pos_, 8);
      const std::uint64_t quote = v ^ (ONES * '"');
      const std::uint64_t slash = v ^ (ONES * '\\');
      // Collects a high bit for each byte that ends the fast scan. Bytes from 0x80 up bring their
      // own. A quote or backslash is zero after its xor, and subtracting 1 borrows into the high
      // bit. A control character goes below zero when 0x20 is taken away: 0x0A becomes 0xEA.
      const std::uint64_t special = (v | ((quote - ONES) & ~quote) | ((slash - ONES) & ~slash) | (v - ONES * 0x20)) &
                                    HIGHS;
      if (special != 0) {
        pos_ += static_cast<std::size_t>(__builtin_ctzll(special)) / 8;
        break;
      }
      pos_ += 8;
    }
    // Handles the last bytes that do not fill eight. After the fast scan has found a special byte,
    // this loop stops on it at once.
    while (pos_ < size) {
      const unsigned char c = t[pos_];
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++pos_;
    }
    if (pos_ >= size) return fail_at_byte(size, "EOF while parsing a string");
    const unsigned char c = t[pos_];
    if (c == '"') {
      // Without an escape the view points straight into the input and nothing is copied unless the
      // caller gave a string.
      if (!built) {
        if (out != nullptr) {
          out->assign(text_.data() + run, pos_ - run);
          if (view != nullptr) *view = *out;
        } else if (view != nullptr) {
          *view = text_.substr(run, pos_ - run);
        }
      } else {
        buf.append(text_.data() + run, pos_ - run);
        if (view != nullptr) *view = buf;
      }
      ++pos_;
      return true;
    }
    if (c >= 0x80) {
      // The whole multi-byte sequence is checked and passed over but stays part of the current
      // run, so it is copied together with the text around it.
      const std::size_t n = utf8_sequence_length(t + pos_, end);
      if (n == 0) return fail_at_byte(pos_, "invalid unicode code point");
      pos_ += n;
      continue;
    }
    if (c < 0x20) return fail_at_byte(pos_, "control character (\\u0000-\\u001F) found while parsing a string");
    // A backslash escape.
    if (!built) {
      // The buffer is cleared only at the first escape, so whatever it held before is not carried
      // into this string.
      buf.clear();
      built = true;
    }
    // The raw text before the backslash goes in first; the decoded character then follows in its
    // right place.
    buf.append(text_.data() + run, pos_ - run);
    ++pos_;
    if (pos_ >= size) return fail_at_byte(size, "EOF while parsing a string");
    const unsigned char e = t[pos_++];
    switch (e) {
      case '"': buf += '"'; break;
      case '\\': buf += '\\'; break;
      case '/': buf += '/'; break;
      case 'b': buf += '\b'; break;
      case 'f': buf += '\f'; break;
      case 'n': buf += '\n'; break;
      case 'r': buf += '\r'; break;
      case 't': buf += '\t'; break;
      case 'u': {
        auto hex4 = [&](std::uint32_t& v) {
          // Checked for all four digits at once, so the loop below cannot run past the end of the
          // text.
          if (pos_ + 4 > size) return fail_at_byte(size, "EOF while parsing a string");
          v = 0;
          for (int i = 0; i < 4; ++i) {
            const int h = hex_val(t[pos_]);
            if (h < 0) return fail_at_byte(pos_, "invalid escape");
            v = v * 16 + static_cast<std::uint32_t>(h);
            ++pos_;
          }
          return true;
        };
        std::uint32_t cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone leading surrogate in hex escape");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (pos_ >= size) return fail_at_byte(size, "EOF while parsing a string");
          if (t[pos_] != '\\') return fail_at_byte(pos_, "unexpected end of hex escape");
          ++pos_;
          if (pos_ >= size) return fail_at_byte(size, "EOF while parsing a string");
          if (t[pos_] != 'u') return fail_at_byte(pos_, "unexpected end of hex escape");
          ++pos_;
          std::uint32_t lo = 0;
          if (!hex4(lo)) return false;
          if (lo < 0xDC00 || lo > 0xDFFF) return fail("lone leading surrogate in hex escape");
          // Each half carries ten bits. For D83D and DE00: 0x10000 + (0x3D << 10) + 0x200 =
          // 0x1F600.
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        }
        core::append_utf8(buf, static_cast<char32_t>(cp));
        break;
      }
      default: return fail_at_byte(pos_ - 1, "invalid escape");
    }
    // The next run starts after the escape, so its raw letters are not copied as text.
    run = pos_;
  }
}

bool JsonReader::read_string(std::string& out) {
  const int c = peek();
  if (c == '"') return scan_string(&out, nullptr);
  if (c == -2) return false;
  return fail_invalid_type("a string");
}

bool JsonReader::read_string_view(std::string_view& out) {
  const int c = peek();
  if (c == '"') return scan_string_view(out);
  if (c == -2) return false;
  return fail_invalid_type("a string");
}

bool JsonReader::read_bool(bool& out) {
  const int c = peek();
  if (c == 't') {
    ++pos_;
    // `out` is set before the rest of the word is checked, so it means something only when the
    // result is true.
    out = true;
    return expect_ident("rue");
  }
  if (c == 'f') {
    ++pos_;
    out = false;
    return expect_ident("alse");
  }
  if (c == -2) return false;
  return fail_invalid_type("a boolean");
}

// False has two meanings: another value stands here and is left unread, or reading has failed.
// Callers tell them apart with failed().
bool JsonReader::take_null() {
  const int c = peek();
  if (c != 'n') return false;
  ++pos_;
  return expect_ident("ull");
}

// ---- Skipping ----

bool JsonReader::skip_value() {
  // Open containers are kept as a string of brackets instead of by recursion, so deep nesting uses
  // no call stack here and does not touch depth_left_. The string is a member, so its memory is
  // reused by later calls.
  std::string& stack = skip_stack_;
  stack.clear();
  const std::size_t size = text_.size();
  int c = peek();
  for (;;) {
    // A value starts at pos_ (c is its first byte).
    switch (c) {
      case -2: return false;
      case -1: return fail_at_byte(size, "EOF while parsing a value");
      case '{': {
        ++pos_;
        colon_pending_ = false;
        int k = peek();
        // An empty object is a complete value at once and is never pushed, so the loop further
        // down can rely on every open object having had a key.
        if (k == '}') {
          ++pos_;
          break;
        }
        if (k == -1) return fail_at_byte(size, "EOF while parsing an object");
        if (k != '"') return fail_at_byte(pos_, "key must be a string");
        if (!scan_string(nullptr, nullptr)) return false;
        stack.push_back('{');
        // Makes the following peek demand the colon before it gives the value's first byte.
        colon_pending_ = true;
        c = peek();
        continue;
      }
      case '[': {
        ++pos_;
        const int k = peek();
        if (k == ']') {
          ++pos_;
          break;
        }
        if (k == -1) return fail_at_byte(size, "EOF while parsing a list");
        stack.push_back('[');
        c = k;
        continue;
      }
      case '"':
        if (!scan_string(nullptr, nullptr)) return false;
        break;
      case 't':
        ++pos_;
        if (!expect_ident("rue")) return false;
        break;
      case 'f':
        ++pos_;
        if (!expect_ident("alse")) return false;
        break;
      case 'n':
        ++pos_;
        if (!expect_ident("ull")) return false;
        break;
      default: {
        if (c == '-' || is_digit(c)) {
          Number n;
          // The number's value is not needed, so no conversion is done.
          if (!scan_number(n, false)) return false;
          break;
        }
        return fail_at_byte(pos_, "expected value");
      }
    }
    // After a complete value: close containers or move to the next element.
    for (;;) {
      // With nothing left open, the value that just ended is the one to skip. For "[1,{}]": the
      // bracket is pushed, 1 ends, the comma leads to the empty object, and the closing bracket
      // empties the stack.
      if (stack.empty()) return true;
      const int k = peek();
      if (stack.back() == '[') {
        if (k == ',') {
          ++pos_;
          c = peek();
          if (c == ']') return fail_at_byte(pos_, "trailing comma");
          if (c == -1) return fail_at_byte(size, "EOF while parsing a value");
          // Leaves only the inner loop; c already holds the next element's first byte for the
          // switch above.
          break;
        }
        if (k == ']') {
          ++pos_;
          stack.pop_back();
          // A closed container is itself a finished value of the one around it, so the same checks
          // run again for its parent.
          continue;
        }
        if (k == -1) return fail_at_byte(size, "EOF while parsing a list");
        return fail_at_byte(pos_, "expected `,` or `]`");
      }
      if (k == ',') {
        ++pos_;
        const int q = peek();
        if (q == '}') return fail_at_byte(pos_, "trailing comma");
        if (q == -1) return fail_at_byte(size, "EOF while parsing a value");
        if (q != '"') return fail_at_byte(pos_, "key must be a string");
        if (!scan_string(nullptr, nullptr)) return false;
        // The key is passed over here, and the next peek takes the colon and gives the first byte
        // of the value.
        colon_pending_ = true;
        c = peek();
        break;
      }
      if (k == '}') {
        ++pos_;
        stack.pop_back();
        continue;
      }
      if (k == -1) return fail_at_byte(size, "EOF while parsing an object");
      return fail_at_byte(pos_, "expected `,` or `}`");
    }
  }
}

// ---- Containers ----

bool JsonReader::enter() {
  // Must be called with pos_ on the opening bracket. With depth_left_ at 2 one more container
  // opens; at 1 the next is refused, which bounds the nesting of callers that recurse into values.
  if (depth_left_ <= 1) return fail_at_byte(pos_, "recursion limit exceeded");
  --depth_left_;
  // Set after the depth has changed, so the flag belongs to the new container and the parent's own
  // flag is kept.
  first_[depth()] = true;
  ++pos_;
  return true;
}

// Accepts either bracket and tells the caller which it was, since objects go on with next_key and
// arrays with next_element.
bool JsonReader::begin_container(std::string_view what, bool& is_array) {
  const int c = peek();
  if (c == '{' || c == '[') {
    is_array = c == '[';
    return enter();
  }
  if (c == -2) return false;
  return fail_invalid_type(what);
}

bool JsonReader::begin_record(std::string_view kind, std::string_view type, bool& is_array) {
  const int c = peek();
  if (c == '{' || c == '[') {
    is_array = c == '[';
    return enter();
  }
  if (c == -2) return false;
  return fail_invalid_type(std::string(kind).append(" ").append(type));
}

bool JsonReader::begin_object(std::string_view what) {
  const int c = peek();
  if (c == '{') return enter();
  if (c == -2) return false;
  return fail_invalid_type(what);
}

bool JsonReader::begin_array(std::string_view what) {
  const int c = peek();
  if (c == '[') return enter();
  if (c == -2) return false;
  return fail_invalid_type(what);
}

// Moves to the next member: takes the comma where one is due, then the key. At the closing brace
// it also leaves the object, so no separate closing call follows, unlike with arrays.
bool JsonReader::next_key(std::string_view& key, bool& done) {
  int c = peek();
  if (c == -2) return false;
  // The flag of the current depth. It tells whether a comma must come before the next key, and
  // keeps its state while nested containers are read.
  bool& first = first_[depth()];
  done = false;
  if (c == '}') {
    ++pos_;
    ++depth_left_;
    done = true;
    return true;
  }
  if (first) {
    if (c == -1) return fail_at_byte(pos_, "EOF while parsing an object");
    if (c != '"') return fail_at_byte(pos_, "key must be a string");
    first = false;
  } else {
    if (c == -1) return fail_at_byte(pos_, "EOF while parsing an object");
    if (c != ',') return fail_at_byte(pos_, "expected `,` or `}`");
    ++pos_;
    c = peek();
    // The brace was already tested above, so one that appears after a comma is a trailing comma
    // and not the object's end.
    if (c == '}') return fail_at_byte(pos_, "trailing comma");
    if (c == -1) return fail_at_byte(pos_, "EOF while parsing a value");
    if (c != '"') return fail_at_byte(pos_, "key must be a string");
  }
  // Offset of the key's first byte inside the quotes, recorded so that a later error can point
  // into the key.
  key_start_ = pos_ + 1;
  if (!scan_string_view(key)) return false;
  colon_pending_ = true;
  return true;
}

// Stops in front of the next element, which the caller must then read or skip. At the end it
// leaves the closing bracket unread, so close_array has to follow.
bool JsonReader::next_element(bool& more) {
  int c = peek();
  if (c == -2) return false;
  bool& first = first_[depth()];
  if (c == ']') {
    more = false;
    return true;
  }
  if (c == -1) return fail_at_byte(pos_, "EOF while parsing a list");
  if (first) {
    first = false;
    more = true;
    return true;
  }
  if (c != ',') return fail_at_byte(pos_, "expected `,` or `]`");
  ++pos_;
  c = peek();
  if (c == ']') return fail_at_byte(pos_, "trailing comma");
  if (c == -1) return fail_at_byte(pos_, "EOF while parsing a value");
  more = true;
  return true;
}

// Needs pos_ on the closing bracket: it steps over that byte without looking at it and gives the
// depth back.
void JsonReader::close_array() {
  ++pos_;
  ++depth_left_;
}

// Ends an array from which a fixed number of elements was taken. Only a closing bracket is
// accepted; further elements are an error, whose form depends on buffered_.
bool JsonReader::end_array(std::size_t taken) {
  int c = peek();
  if (c == -2) return false;
  if (c == ']') {
    close_array();
    return true;
  }
  if (buffered_ && c == ',') {
    // Reads the rest to learn the true length. After two taken elements of [1,2,3,4], n reaches 4
    // and the message is "invalid length 4, expected 2 elements in sequence".
    std::size_t n = taken;
    for (;;) {
      bool more = false;
      if (!next_element(more)) return false;
      if (!more) break;
      if (!skip_value()) return false;
      ++n;
    }
    // Closed before the failure, so that the error's position falls after the bracket.
    close_array();
    return fail_length(n, std::to_string(taken) + " elements in sequence");
  }
  if (c == -1) return fail_at_byte(pos_, "EOF while parsing a list");
  if (c == ',') {
    ++pos_;
    c = peek();
    if (c == ']') return fail_at_byte(pos_, "trailing comma");
  }
  return fail_at_byte(pos_, "trailing characters");
}

// Call it after the outermost value: only white space may be left.
bool JsonReader::finish() {
  const int c = peek();
  if (c == -2) return false;
  if (c != -1) return fail_at_byte(pos_, "trailing characters");
  return true;
}

// ---- Keys and enumerations ----

bool JsonReader::read_variant_key(std::string_view& name) {
  // Reads the key of an object that names a variant. No comma is handled, as such an object has
  // just one member; the colon is left for the value's first peek.
  const int c = peek();
  if (c == '"') {
    if (!scan_string_view(name)) return false;
    colon_pending_ = true;
    return true;
  }
  if (c == -2) return false;
  return fail_invalid_type("variant identifier");
}

// Anything but the closing brace is refused, so a second member after the variant is an error.
bool JsonReader::end_variant() {
  const int c = peek();
  if (c == '}') {
    ++pos_;
    ++depth_left_;
    return true;
  }
  if (c == -2) return false;
  if (c == -1) return fail_at_byte(pos_, "EOF while parsing an object");
  return fail("expected value");
}

bool parse_index_key(JsonReader& r, std::string_view key, std::uint64_t max, std::string_view type,
                     std::uint64_t& out) {
  const std::size_t base = r.key_offset();
  // The first byte is checked here because the inner reader would pass over leading white space
  // and accept a key such as " 5".
  if (key.empty() || !(key[0] == '-' || (key[0] >= '0' && key[0] <= '9'))) {
    return r.fail_at_byte(base, "invalid value: expected key to be a number in quotes");
  }
  // The key's text read as a number on its own; errors are placed inside the key.
  JsonReader sub(key);
  std::uint64_t v = 0;
  const bool ok = sub.read_unsigned_max(v, max, type);
  // The number must use up the whole key. "12x" reads 12 but stops at position 2, and the error is
  // placed on the x.
  if (ok && sub.position() == key.size()) {
    out = v;
    return true;
  }
  if (ok) return r.fail_at_byte(base + sub.position(), "expected `\"`");
  // The inner error is copied over, as it is not recorded in `r`. Its column counts from 1, so one
  // is taken off to get an offset in the key: "300" with a maximum of 255 fails at column 3, which
  // is base + 2. Column 0 is kept from wrapping.
  return r.fail_at_byte(base + (sub.error().column > 0 ? sub.error().column - 1 : 0), sub.error().message);
}

// A variant without data may be written as "name" or as {"name": null}; both give the name's index
// in `names`.
bool read_unit_enum(JsonReader& r, std::span<const std::string_view> names, std::size_t& out) {
  const int c = r.peek();
  if (c == -2) return false;
  if (c == '"') {
    std::string_view name;
    if (!r.read_string_view(name)) return false;
    if (auto i = find_name(names, name)) {
      out = *i;
      return true;
    }
    return r.fail_unknown_variant(name, names);
  }
  if (c != '{') return r.fail_at_byte(r.position(), "expected value");
  if (!r.begin_object("")) return false;
  std::string_view name;
  if (!r.read_variant_key(name)) return false;
  // Looked up before the value is read, since the name may be a view that the next string
  // overwrites.
  const auto i = find_name(names, name);
  if (!i) return r.fail_unknown_variant(name, names);
  if (!r.take_null()) {
    // Separates a failure inside the word null from a value of another type, which still needs its
    // own message.
    if (r.failed()) return false;
    return r.fail_invalid_type("unit");
  }
  out = *i;
  return r.end_variant();
}

}  // namespace quorvel::model
