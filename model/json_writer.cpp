#include "model/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quorvel::model {

namespace {

// Formats shortest digits (from the scientific form of to_chars) by the notation rules.
void append_digits(std::string& out, const char* sci, std::size_t len, int plain_lo, int plain_hi) {
  // sci: [-]d[.ddd]e[+-]xx
  std::size_t i = 0;
  if (sci[0] == '-') {
    out += '-';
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
  if (exp >= plain_lo && exp <= plain_hi) {
    if (exp >= 0) {
      const std::size_t int_digits = static_cast<std::size_t>(exp) + 1;
      if (nd <= int_digits) {
        out.append(digits, nd);
        out.append(int_digits - nd, '0');
        out += ".0";
      } else {
        out.append(digits, int_digits);
        out += '.';
        out.append(digits + int_digits, nd - int_digits);
      }
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out.append(digits, nd);
    }
    return;
  }
  out += digits[0];
  if (nd > 1) {
    out += '.';
    out.append(digits + 1, nd - 1);
  }
  out += 'e';
  out += exp < 0 ? '-' : '+';
  char ebuf[8];
  auto r = std::to_chars(ebuf, ebuf + sizeof ebuf, exp < 0 ? -exp : exp);
  out.append(ebuf, r.ptr);
}

const char HEX[] = "0123456789abcdef";

}  // namespace

std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return p + i < end && p[i] >= lo && p[i] <= hi;
  };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

void append_f64(std::string& out, double x) {
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  if (x == 0) {
    out += std::signbit(x) ? "-0.0" : "0.0";
    return;
  }
  // Whole numbers of modest size: the digits directly.
  if (x == std::trunc(x) && std::fabs(x) < 1e15) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(x));
    out.append(buf, r.ptr);
    out += ".0";
    return;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  append_digits(out, buf, static_cast<std::size_t>(r.ptr - buf), -5, 15);
}

void append_f32(std::string& out, float x) {
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  if (x == 0) {
    out += std::signbit(x) ? "-0.0" : "0.0";
    return;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  append_digits(out, buf, static_cast<std::size_t>(r.ptr - buf), -6, 12);
}

std::string f64_text(double x) {
  std::string s;
  append_f64(s, x);
  return s;
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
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
      out.append(run, p);
      out += "\xEF\xBF\xBD";
      run = p + 1;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(run, p);
    run = p + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 15]};
        out.append(esc, 6);
      }
    }
  }
  out.append(run, end);
  out += '"';
}

// A save of a big workbook then spends far less time taking fresh pages than writing its text.
void advise_huge_pages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t HUGE = std::uintptr_t{2} << 20;
  if (size < 4 * HUGE) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + HUGE - 1) & ~(HUGE - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(HUGE - 1);
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

void JsonWriter::grow(std::size_t more) {
  std::size_t cap = out_.size() < 4096 ? 4096 : out_.size() * 2;
  while (cap - len_ < more) cap *= 2;
  reserve(cap - len_);
}

void JsonWriter::reserve(std::size_t bytes) {
  if (out_.size() - len_ >= bytes) return;
  out_.reserve(len_ + bytes);
  advise_huge_pages(out_.data(), out_.capacity());
  out_.resize(len_ + bytes);
}

void JsonWriter::put_string(std::string_view text) {
  // Most texts need no escape: copy them whole.
  const char* p = text.data();
  const char* end = p + text.size();
  put('"');
  const char* run = p;
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x80) {
      const auto* u = reinterpret_cast<const unsigned char*>(p);
      const std::size_t n = utf8_sequence_length(u, reinterpret_cast<const unsigned char*>(end));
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
  put('"');
}

void JsonWriter::newline_indent() {
  static constexpr std::string_view LINE =
      "\n                                                                                "
      "                                                                                ";
  std::size_t n = first_.size() * 2;
  if (n + 1 <= LINE.size()) {
    put(LINE.data(), n + 1);
    return;
  }
  put(LINE.data(), LINE.size());
  n -= LINE.size() - 1;
  while (n > 0) {
    const std::size_t k = n < LINE.size() - 1 ? n : LINE.size() - 1;
    put(LINE.data() + 1, k);
    n -= k;
  }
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
  if (!first_.back()) put(',');
  first_.back() = 0;
  newline_indent();
  put_string(name);
  put(": ", 2);
  after_key_ = true;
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
  thread_local std::string s;
  s.clear();
  append_f64(s, x);
  put(s);
}

void JsonWriter::f32(float x) {
  before_value();
  thread_local std::string s;
  s.clear();
  append_f32(s, x);
  put(s);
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
    if (n > len_) {
      reserve(n + n / 16 + 4096);
    } else {
      grow(n);
    }
  }
  char* p = out_.data() + len_;
  len_ += n;
  return p;
}

}  // namespace quorvel::model
