/*
 * Coerces a Value to a number, a boolean or text with one switch for each target, and writes
 * numbers as text. The three coercions agree on the special cases: an error value becomes the
 * failure itself, an empty value becomes 0, false or empty text, and an array is replaced by its
 * first element, by recursion. number_to_text chooses between fixed and scientific digits, and
 * both paths end in trim_fraction_zeros.
 */
#include "core/coerce.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/text.hpp"
#include "core/typed_input.hpp"

namespace quorvel::core {

namespace {

// Null for an empty array, which the callers treat like an empty value.
const Value* first_element(const Value& value) {
  const Array& a = value.as_array();
  return a.data.empty() ? nullptr : &a.data.front();
}

// Fixed or scientific text of x with `decimals` digits after the point, correctly rounded.
std::string to_chars_text(double x, std::chars_format fmt, int decimals) {
  // A double in fixed form has at most 309 digits before the point, so 400 characters on top of
  // the decimals also hold the sign and the point.
  std::string buf(std::size_t(decimals) + 400, '\0');
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), x, fmt, decimals);
  if (res.ec != std::errc()) return "0";
  buf.resize(std::size_t(res.ptr - buf.data()));
  return buf;
}

}  // namespace

Result<double, ErrorKind> value_to_number(const Value& value, bool date1904) {
  switch (value.type()) {
    case ValueType::Number: return value.as_number();
    case ValueType::Empty: return 0.0;
    case ValueType::Bool: return value.as_bool() ? 1.0 : 0.0;
    case ValueType::Error: return Err{value.as_error()};
    case ValueType::Text: {
      // date1904 has an effect only here, on text, whether it is the value itself or the first
      // element of an array.
      const auto parsed = parse_number_input(trim_white_space(value.as_text()), date1904);
      if (!parsed) return Err{ErrorKind::Value};
      return parsed->value;
    }
    case ValueType::Array: {
      const Value* first = first_element(value);
      return first ? value_to_number(*first, date1904) : Result<double, ErrorKind>(0.0);
    }
  }
  return Err{ErrorKind::Value};
}

Result<double, ErrorKind> value_to_number_1900(const Value& value) { return value_to_number(value, false); }

std::optional<double> parse_number(std::string_view text) {
  const auto parsed = parse_number_input(trim_white_space(text), false);
  if (!parsed) return std::nullopt;
  return parsed->value;
}

Result<bool, ErrorKind> value_to_bool(const Value& value) {
  switch (value.type()) {
    case ValueType::Empty: return false;
    case ValueType::Number: return value.as_number() != 0;
    case ValueType::Text: {
      const std::string& t = value.as_text();
      // The text is compared as it stands, without the trimming that value_to_number does, and
      // numeric text such as "1" is an error, not true.
      if (equals_ascii_nocase(t, "true")) return true;
      if (equals_ascii_nocase(t, "false")) return false;
      return Err{ErrorKind::Value};
    }
    case ValueType::Bool: return value.as_bool();
    case ValueType::Error: return Err{value.as_error()};
    case ValueType::Array: {
      const Value* first = first_element(value);
      return first ? value_to_bool(*first) : Result<bool, ErrorKind>(false);
    }
  }
  return Err{ErrorKind::Value};
}

Result<std::string, ErrorKind> value_to_text(const Value& value) {
  switch (value.type()) {
    case ValueType::Text: return value.as_text();
    case ValueType::Bool: return std::string(value.as_bool() ? "TRUE" : "FALSE");
    case ValueType::Number: return number_to_text(value.as_number());
    case ValueType::Empty: return std::string();
    case ValueType::Error: return Err{value.as_error()};
    case ValueType::Array: {
      const Value* first = first_element(value);
      return first ? value_to_text(*first) : Result<std::string, ErrorKind>(std::string());
    }
  }
  return Err{ErrorKind::Value};
}

std::string value_to_display_text(const Value& value) {
  // Errors are taken first because value_to_text reports them as a failure, which would end as
  // empty text below.
  if (value.is_error()) return std::string(error_literal(value.as_error()));
  auto text = value_to_text(value);
  return text.ok() ? std::move(text).value() : std::string();
}

std::string number_to_text(double x) {
  if (x == 0 || !std::isfinite(x)) return "0";
  const double a = std::fabs(x);
  if (a < 1e-9 || a >= 1e15) return scientific_text(x, 15);
  // e is the power of ten of the leading digit, so 14 - e decimals keep 15 significant digits: 0.1
  // + 0.2 has e = -1, is written with 15 decimals and trims to "0.3". Just below 1e15 log10 can
  // round up to 15, and the clamp then prevents a request for -1 decimals.
  const int e = int(std::floor(std::log10(a)));
  const int decimals = std::clamp(14 - e, 0, 30);
  return trim_fraction_zeros(to_chars_text(x, std::chars_format::fixed, decimals));
}

std::string scientific_text(double x, int significant_digits) {
  // The cap bounds the buffer and loses nothing, since no double has more than 767 significant
  // digits.
  const int decimals = significant_digits > 0 ? std::min(significant_digits - 1, 1100) : 0;
  const std::string s = to_chars_text(x, std::chars_format::scientific, decimals);
  const std::size_t e = s.find('e');
  std::string mantissa = trim_fraction_zeros(e == std::string::npos ? s : s.substr(0, e));
  long exponent = 0;
  if (e != std::string::npos) {
    const char* first = s.data() + e + 1;
    const char* last = s.data() + s.size();
    // from_chars accepts no leading "+", so it is stepped over. The exponent is then rebuilt with
    // a sign and at least two digits: 1500000 gives "1.5E+06".
    if (first < last && *first == '+') ++first;
    if (std::from_chars(first, last, exponent).ec != std::errc()) exponent = 0;
  }
  const long abs_exp = exponent < 0 ? -exponent : exponent;
  mantissa += 'E';
  mantissa += exponent < 0 ? '-' : '+';
  if (abs_exp < 10) mantissa += '0';
  mantissa += std::to_string(abs_exp);
  return mantissa;
}

std::string trim_fraction_zeros(std::string text) {
  // Without a point the trailing zeros belong to the integer, and "100" must stay. With one, the
  // zeros go before the point does: "10.00" becomes "10." and then "10", as the first loop stops
  // at the point.
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  while (!text.empty() && text.back() == '.') text.pop_back();
  if (text == "-0") return "0";
  return text;
}

}  // namespace quorvel::core
