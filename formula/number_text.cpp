#include "formula/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "core/coerce.hpp"

namespace quorvel::formula {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal exponent of the leading significant digit (1 for "12", -2 for "0.012"), with the
// written exponent added; saturates far beyond any double. Used only to tell overflow from
// underflow when a reading is out of range.
std::int64_t leading_exponent(std::string_view text) {
  std::size_t i = 0;
  std::int64_t int_digits = 0;
  std::int64_t first_nonzero = INT64_MIN;  // position relative to the point: 0 = first digit before it
  std::int64_t position = 0;
  while (i < text.size() && is_digit(text[i])) {
    if (text[i] != '0' && first_nonzero == INT64_MIN) first_nonzero = position;
    ++position;
    ++int_digits;
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) {
      if (text[i] != '0' && first_nonzero == INT64_MIN) first_nonzero = position;
      ++position;
      ++i;
    }
  }
  if (first_nonzero == INT64_MIN) return 0;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    while (i < text.size() && is_digit(text[i])) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (negative) exponent = -exponent;
  }
  return int_digits - first_nonzero + exponent;
}

}  // namespace

NumberReading read_decimal_number(std::string_view text) {
  NumberReading r;
  if (text.empty()) {
    r.status = NumberReading::Bad;
    return r;
  }
  double value = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    if (leading_exponent(text) > 0) {
      r.status = NumberReading::TooLarge;
    } else {
      r.value = 0;  // below the smallest double: the nearest double is zero
    }
    return r;
  }
  if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(value)) {
    r.status = std::isinf(value) ? NumberReading::TooLarge : NumberReading::Bad;
    return r;
  }
  r.value = value;
  return r;
}

std::string formula_number_text(double x) {
  // Whole numbers below 1e15 write as their digits (the general text of a whole number in that range).
  if (x == 0) return "0";
  if (std::fabs(x) < 1e15 && std::trunc(x) == x) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(x));
    return std::string(buf, res.ptr);
  }
  std::string text = core::number_to_text(x);
  // Near the two points where the general text changes between fixed and exponent form, a value can
  // round across the boundary (999999999999999.9 writes as 1000000000000000, which reads back as
  // 1E+15 and then writes as "1E+15"). Settle on the text of the value that the text reads as.
  const double a = std::fabs(x);
  if ((a >= 9.99999999999999e14 && a < 1e15) || (a >= 9.99999999999999e-10 && a < 1e-9)) {
    double y = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), y);
    if (res.ec == std::errc() && res.ptr == text.data() + text.size()) text = core::number_to_text(y);
  }
  return text;
}

std::string debug_number_text(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  char buf[64];
  // Shortest round-trip digits in exponent form: d[.ddd]e±XX.
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  std::string sign;
  if (!sci.empty() && sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (std::size_t i = 0; i < e; ++i)
    if (sci[i] != '.') digits.push_back(sci[i]);
  const int exponent = std::atoi(sci.c_str() + e + 1);
  const double a = std::fabs(x);
  std::string out = sign;
  if (a >= 1e16 || (a > 0 && a < 1e-4)) {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1, std::string::npos);
    }
    out.push_back('e');
    out.append(std::to_string(exponent));
    return out;
  }
  if (a == 0) {
    out.append("0.0");
  } else if (exponent < 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out.append(digits);
  } else {
    const std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= int_len) {
      out.append(digits);
      out.append(int_len - digits.size(), '0');
      out.append(".0");
    } else {
      out.append(digits, 0, int_len);
      out.push_back('.');
      out.append(digits, int_len, std::string::npos);
    }
  }
  return out;
}

}  // namespace quorvel::formula
