#include "numfmt/general.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace quorvel::numfmt {

namespace {

// Writes the n (1..800) correctly rounded significant digits of |x| as ASCII into `out` and returns
// the decimal exponent of the first one. `out` holds at least n characters.
int exact_digits_into(double x, int n, char* out) {
  // "d.ddd...e+XXX": one digit, a point, n-1 digits, the exponent.
  char buf[832];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, n - 1);
  const char* p = buf;
  int written = 0;
  while (p < r.ptr && *p != 'e') {
    if (*p != '.') out[written++] = *p;
    ++p;
  }
  int exponent = 0;
  if (p < r.ptr) {
    ++p;  // 'e'
    if (p < r.ptr && *p == '+') ++p;
    std::from_chars(p, r.ptr, exponent);
  }
  return exponent;
}

// Adds one unit in the last of `count` ASCII digits, carrying through nines. Returns true when the
// carry ran out of the first digit (all were nines; they are now zeros).
bool increment_digits(char* digits, int count) {
  for (int i = count - 1; i >= 0; --i) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      return false;
    }
  }
  return true;
}

SignificantDigits from_chars_15(const char* digits, int exponent) {
  SignificantDigits s;
  for (int i = 0; i < 15; ++i) s.digits[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(digits[i] - '0');
  s.exponent = exponent;
  return s;
}

void append_exponent(std::string& out, int exponent) {
  out.push_back(exponent < 0 ? '-' : '+');
  int a = std::abs(exponent);
  if (a < 10) out.push_back('0');
  char buf[8];
  auto r = std::to_chars(buf, buf + sizeof buf, a);
  out.append(buf, r.ptr);
}

}  // namespace

DigitSequence exact_decimal_digits(double x, int n) {
  DigitSequence seq;
  if (n < 1 || !std::isfinite(x) || x == 0) return seq;
  n = std::min(n, 800);
  char digits[800];
  seq.exponent = exact_digits_into(x, n, digits);
  seq.digits.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) seq.digits.push_back(static_cast<std::uint8_t>(digits[i] - '0'));
  return seq;
}

std::optional<SignificantDigits> significant_digits(double x) {
  if (!std::isfinite(x) || x == 0) return std::nullopt;
  // Fast path: when the shortest text that reads back as x has at most 15 digits, x lies within
  // half an ulp of it, far closer than any 15-digit halfway point, so those digits are the answer.
  // (Subnormal numbers carry fewer bits, so the argument does not hold for them.)
  if (std::fabs(x) >= std::numeric_limits<double>::min()) {
    char buf[32];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    char digits[17];
    int count = 0;
    const char* p = buf;
    for (; p < r.ptr && *p != 'e'; ++p) {
      if (*p != '.' && count < 17) digits[count++] = *p;
    }
    if (count <= 15 && p < r.ptr) {
      int exponent = 0;
      ++p;
      if (p < r.ptr && *p == '+') ++p;
      std::from_chars(p, r.ptr, exponent);
      for (int i = count; i < 15; ++i) digits[i] = '0';
      return from_chars_15(digits, exponent);
    }
  }
  char d16[16];
  int e = exact_digits_into(x, 16, d16);
  if (d16[15] < '5') return from_chars_15(d16, e);
  if (d16[15] > '5') {
    if (increment_digits(d16, 15)) {
      d16[0] = '1';
      ++e;
    }
    return from_chars_15(d16, e);
  }
  // The 16th digit is 5: round to nearest at the 15th, an exact half toward zero.
  char d30[30];
  exact_digits_into(x, 30, d30);
  bool half = d30[15] == '5' && std::all_of(d30 + 16, d30 + 30, [](char c) { return c == '0'; });
  if (half) {
    char d800[800];
    int e800 = exact_digits_into(x, 800, d800);
    if (d800[15] == '5' && std::all_of(d800 + 16, d800 + 800, [](char c) { return c == '0'; })) {
      return from_chars_15(d800, e800);
    }
  }
  char d15[15];
  int e15 = exact_digits_into(x, 15, d15);
  return from_chars_15(d15, e15);
}

namespace {

// Rounds the 15-digit value to `decimals` places into two caller-owned texts (their storage is
// reused, so repeated attempts allocate nothing for short numbers).
void round_digits_into(const SignificantDigits& sd, int exponent, std::uint32_t decimals, std::string& integer,
                       std::string& fraction) {
  const long d = std::min<long>(decimals, 400);
  const long k = d + exponent + 1;
  integer.clear();
  fraction.clear();

  // The kept digits: `head` (at most 16 characters) followed by `zeros` zeros.
  char head[16];
  std::size_t head_len = 0;
  std::size_t zeros = 0;
  if (k >= 1 && k <= 14) {
    for (long i = 0; i < k; ++i) head[1 + i] = static_cast<char>('0' + sd.digits[static_cast<std::size_t>(i)]);
    head_len = static_cast<std::size_t>(k);
    if (sd.digits[static_cast<std::size_t>(k)] >= 5 && increment_digits(head + 1, static_cast<int>(k))) {
      head[0] = '1';
      ++head_len;
    } else {
      std::copy(head + 1, head + 1 + k, head);
    }
  } else if (k >= 15) {
    for (std::size_t i = 0; i < 15; ++i) head[i] = static_cast<char>('0' + sd.digits[i]);
    head_len = 15;
    zeros = static_cast<std::size_t>(k - 15);
  } else if (k == 0 && sd.digits[0] >= 5) {
    head[0] = '1';
    head_len = 1;
  }
  std::size_t lead = 0;
  while (lead < head_len && head[lead] == '0') ++lead;
  if (lead == head_len) zeros = 0;  // nothing but zeros: no digits at all
  const char* digits = head + lead;
  const std::size_t len = head_len - lead;
  const std::size_t total = len + zeros;

  const auto du = static_cast<std::size_t>(d);
  if (total >= du) {
    // The integer part takes the first total - d digits; the fraction the last d.
    const std::size_t int_len = total - du;
    const std::size_t from_head = std::min(int_len, len);
    integer.append(digits, from_head);
    integer.append(int_len - from_head, '0');
    if (from_head < len) fraction.append(digits + from_head, len - from_head);
    fraction.append(du - fraction.size(), '0');
  } else {
    fraction.append(du - total, '0');
    fraction.append(digits, len);
    fraction.append(zeros, '0');
  }
  if (decimals > 400) fraction.append(decimals - 400, '0');
}

}  // namespace

FixedDigits round_decimal_digits(const SignificantDigits& sd, int exponent, std::uint32_t decimals) {
  FixedDigits r;
  round_digits_into(sd, exponent, decimals, r.integer, r.fraction);
  return r;
}

FixedDigits fixed_point_digits(double x, std::uint32_t decimals) {
  std::optional<SignificantDigits> sd = significant_digits(std::fabs(x));
  if (!sd) {
    FixedDigits r;
    r.fraction.assign(std::min<std::uint32_t>(decimals, 1600), '0');
    return r;
  }
  return round_decimal_digits(*sd, sd->exponent, decimals);
}

std::optional<std::string> format_general_fit(double x, int width) {
  if (!std::isfinite(x)) return std::nullopt;
  if (x == 0) {
    if (width >= 1) return std::string("0");
    return std::nullopt;
  }
  if (width <= 0) return std::nullopt;
  const SignificantDigits sd = *significant_digits(std::fabs(x));
  const int e = sd.exponent;
  const bool negative = x < 0;
  const int m = std::max(e, 0) + (negative ? 1 : 0);
  const std::size_t limit = static_cast<std::size_t>(width);

  // Rounding to more decimals than the 15 digits hold changes nothing once trailing zeros go, so
  // attempts start at the last significant digit.
  int last_significant = 14;
  while (last_significant > 0 && sd.digits[static_cast<std::size_t>(last_significant)] == 0) --last_significant;

  std::string integer, fraction, text;  // short numbers stay within the strings' inline storage
  auto build_fixed = [&] {
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    text.clear();
    if (negative) text.push_back('-');
    if (integer.empty()) {
      text.push_back('0');
    } else {
      text += integer;
    }
    if (!fraction.empty()) {
      text.push_back('.');
      text += fraction;
    }
    return text.size() <= limit;
  };

  if (e >= -4 && m < width) {
    const int first = width == m + 1 ? 0 : width - m - 2;
    const int useful = std::max(last_significant - e, 0);
    for (int decimals = std::min(first, useful); decimals >= 0; --decimals) {
      round_digits_into(sd, e, static_cast<std::uint32_t>(decimals), integer, fraction);
      if (build_fixed()) return text;
    }
  }

  // Scientific notation. The mantissa rounded to f decimals is measured on the digits alone, and
  // only the attempt that fits is written out.
  for (int f = std::min({width, 14, last_significant}); f >= 0; --f) {
    char kept[15];
    const int count = f + 1;  // digits of the mantissa before trailing zeros are removed
    for (int i = 0; i < count; ++i) kept[i] = static_cast<char>('0' + sd.digits[static_cast<std::size_t>(i)]);
    int shown = e;
    int fraction_len = f;
    if (count < 15 && sd.digits[static_cast<std::size_t>(count)] >= 5 && increment_digits(kept, count)) {
      // 9.99... became 10: the mantissa is 1 and the exponent grows.
      kept[0] = '1';
      fraction_len = 0;
      shown = e + 1;
    }
    while (fraction_len > 0 && kept[fraction_len] == '0') --fraction_len;
    const int exponent_digits = std::abs(shown) >= 100 ? 3 : 2;
    const int length = (negative ? 1 : 0) + 1 + (fraction_len > 0 ? 1 + fraction_len : 0) + 2 + exponent_digits;
    if (length > width) continue;
    text.clear();
    if (negative) text.push_back('-');
    text.push_back(kept[0]);
    if (fraction_len > 0) {
      text.push_back('.');
      text.append(kept + 1, static_cast<std::size_t>(fraction_len));
    }
    text.push_back('E');
    append_exponent(text, shown);
    return text;
  }
  return std::nullopt;
}

}  // namespace quorvel::numfmt
