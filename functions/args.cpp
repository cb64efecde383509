// Argument readers, result builders and the decimal rounding helpers of the function library.

#include "functions/args.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <system_error>

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "core/typed_input.hpp"

namespace quorvel::functions {

namespace {

constexpr double TWO_POW_53 = 9007199254740992.0;
constexpr std::size_t MAX_TEXT_CHARS = 32767;

// The first cell of an array, descending into arrays held in first cells; Empty for an empty array.
// Any other value is returned as it is.
const Value& first_scalar(const Value& value) {
  static const Value empty_value;
  const Value* v = &value;
  while (v->is_array()) {
    const core::Array& a = v->as_array();
    if (a.data.empty()) return empty_value;
    v = &a.data.front();
  }
  return *v;
}

ArgResult<double> text_to_number(const std::string& text) {
  if (auto x = read_number_text(text)) return *x;
  return core::Err{ErrorKind::Value};
}

// A scalar (not an array) read as a number by the rule of number_arg.
ArgResult<double> scalar_to_number(const Value& v) {
  switch (v.type()) {
    case core::ValueType::Empty:
      return 0.0;
    case core::ValueType::Number:
      return v.as_number();
    case core::ValueType::Bool:
      return v.as_bool() ? 1.0 : 0.0;
    case core::ValueType::Text:
      return text_to_number(v.as_text());
    case core::ValueType::Error:
      return core::Err{v.as_error()};
    case core::ValueType::Array:
      break;
  }
  return 0.0;  // an empty array
}

// Number cells of an array in row-major order; the first error cell ends the walk.
bool append_array_numbers(const core::Array& array, std::vector<double>& out, ErrorKind& error) {
  for (const Value& cell : array.data) {
    if (cell.is_number()) {
      out.push_back(cell.as_number());
    } else if (cell.is_error()) {
      error = cell.as_error();
      return false;
    }
  }
  return true;
}

// Reads back number text written by the rounding helpers.
std::optional<double> read_back(const char* first, const char* last) {
  double out = 0;
  auto [ptr, ec] = std::from_chars(first, last, out, std::chars_format::general);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return out;
}

}  // namespace

std::optional<double> read_number_text(std::string_view text) {
  auto parsed = core::parse_number_input(core::trim_white_space(text), /*date1904=*/false);
  if (!parsed) return std::nullopt;
  return parsed->value;
}

ArgResult<double> number_arg(std::span<const EvalArg> args, std::size_t i) {
  if (i >= args.size()) return core::Err{ErrorKind::Value};
  return scalar_to_number(first_scalar(args[i].value));
}

ArgResult<double> number_arg_or(std::span<const EvalArg> args, std::size_t i, double fallback) {
  if (i >= args.size()) return fallback;
  return number_arg(args, i);
}

ArgResult<std::int64_t> integer_arg(std::span<const EvalArg> args, std::size_t i) {
  auto x = number_arg(args, i);
  if (!x) return core::Err{x.error()};
  double v = *x;
  if (!std::isfinite(v) || std::fabs(v) > TWO_POW_53) return core::Err{ErrorKind::Num};
  return static_cast<std::int64_t>(std::trunc(v));
}

ArgResult<std::string> text_arg(std::span<const EvalArg> args, std::size_t i) {
  if (i >= args.size()) return core::Err{ErrorKind::Value};
  return core::value_to_text(first_scalar(args[i].value));
}

ArgResult<bool> bool_arg(std::span<const EvalArg> args, std::size_t i) {
  if (i >= args.size()) return core::Err{ErrorKind::Value};
  return core::value_to_bool(first_scalar(args[i].value));
}

ArgResult<bool> bool_arg_or(std::span<const EvalArg> args, std::size_t i, bool fallback) {
  if (i >= args.size()) return fallback;
  return bool_arg(args, i);
}

ArgResult<std::vector<double>> numbers_of_value(const Value& value) {
  std::vector<double> out;
  switch (value.type()) {
    case core::ValueType::Empty:
      break;
    case core::ValueType::Number:
      out.push_back(value.as_number());
      break;
    case core::ValueType::Bool:
      out.push_back(value.as_bool() ? 1.0 : 0.0);
      break;
    case core::ValueType::Text: {
      auto x = text_to_number(value.as_text());
      if (!x) return core::Err{x.error()};
      out.push_back(*x);
      break;
    }
    case core::ValueType::Error:
      return core::Err{value.as_error()};
    case core::ValueType::Array: {
      ErrorKind error = ErrorKind::Value;
      out.reserve(value.as_array().data.size());
      if (!append_array_numbers(value.as_array(), out, error)) return core::Err{error};
      break;
    }
  }
  return out;
}

ArgResult<std::vector<double>> collect_numbers(std::span<const EvalArg> args) {
  std::vector<double> out;
  for (const EvalArg& arg : args) {
    const Value& v = arg.value;
    switch (v.type()) {
      case core::ValueType::Empty:
        break;
      case core::ValueType::Number:
        out.push_back(v.as_number());
        break;
      case core::ValueType::Error:
        return core::Err{v.as_error()};
      case core::ValueType::Array: {
        ErrorKind error = ErrorKind::Value;
        if (!append_array_numbers(v.as_array(), out, error)) return core::Err{error};
        break;
      }
      case core::ValueType::Bool:
        if (!arg.from_reference) out.push_back(v.as_bool() ? 1.0 : 0.0);
        break;
      case core::ValueType::Text:
        if (!arg.from_reference) {
          auto x = text_to_number(v.as_text());
          if (!x) return core::Err{x.error()};
          out.push_back(*x);
        }
        break;
    }
  }
  return out;
}

ArgResult<std::vector<double>> collect_numbers_a(std::span<const EvalArg> args) {
  std::vector<double> out;
  for (const EvalArg& arg : args) {
    const Value& v = arg.value;
    switch (v.type()) {
      case core::ValueType::Empty:
        break;
      case core::ValueType::Number:
        out.push_back(v.as_number());
        break;
      case core::ValueType::Error:
        return core::Err{v.as_error()};
      case core::ValueType::Bool:
        out.push_back(v.as_bool() ? 1.0 : 0.0);
        break;
      case core::ValueType::Text:
        if (arg.from_reference) {
          out.push_back(0.0);
        } else {
          auto x = text_to_number(v.as_text());
          if (!x) return core::Err{x.error()};
          out.push_back(*x);
        }
        break;
      case core::ValueType::Array:
        for (const Value& cell : v.as_array().data) {
          switch (cell.type()) {
            case core::ValueType::Number:
              out.push_back(cell.as_number());
              break;
            case core::ValueType::Text:
              out.push_back(0.0);
              break;
            case core::ValueType::Bool:
              out.push_back(cell.as_bool() ? 1.0 : 0.0);
              break;
            case core::ValueType::Error:
              return core::Err{cell.as_error()};
            case core::ValueType::Empty:
            case core::ValueType::Array:
              break;
          }
        }
        break;
    }
  }
  return out;
}

std::vector<Value> flatten_args(std::span<const EvalArg> args) {
  std::size_t total = 0;
  for (const EvalArg& arg : args) total += arg.value.is_array() ? arg.value.as_array().data.size() : 1;
  std::vector<Value> out;
  out.reserve(total);
  for (const EvalArg& arg : args) {
    if (arg.value.is_array()) {
      const auto& data = arg.value.as_array().data;
      out.insert(out.end(), data.begin(), data.end());
    } else {
      out.push_back(arg.value);
    }
  }
  return out;
}

ArgResult<std::vector<bool>> values_to_bools(std::span<const Value> values) {
  std::vector<bool> out;
  out.reserve(values.size());
  for (const Value& v : values) {
    switch (v.type()) {
      case core::ValueType::Empty:
        out.push_back(false);
        break;
      case core::ValueType::Text:
        return core::Err{ErrorKind::Value};
      case core::ValueType::Error:
        return core::Err{v.as_error()};
      case core::ValueType::Number:
        out.push_back(v.as_number() != 0.0);
        break;
      case core::ValueType::Bool:
        out.push_back(v.as_bool());
        break;
      case core::ValueType::Array: {
        auto b = core::value_to_bool(first_scalar(v));
        if (!b) return core::Err{b.error()};
        out.push_back(*b);
        break;
      }
    }
  }
  return out;
}

core::SharedArray value_as_array(const Value& value) {
  if (value.is_array()) return value.shared_array();
  auto single = std::make_shared<core::Array>();
  single->rows = 1;
  single->cols = 1;
  single->data.push_back(value);
  return single;
}

FnResult array_result(std::uint64_t rows, std::uint64_t cols, std::vector<Value> values) {
  std::uint64_t cells = 0;
  if (__builtin_mul_overflow(rows, cols, &cells) || cells > MAX_ARRAY_RESULT_CELLS) {
    values.clear();
    values.shrink_to_fit();
    return core::Err{ErrorKind::Num};
  }
  if (cells == 0 || values.size() != cells) return core::Err{ErrorKind::Calc};
  auto array = std::make_shared<core::Array>();
  array->rows = rows;
  array->cols = cols;
  array->data = std::move(values);
  return Value::array(std::move(array));
}

Value result_to_value(FnResult result) {
  if (!result.ok()) return Value::error(result.error());
  Value& v = result.value();
  if (v.is_number()) {
    double x = v.as_number();
    if (!std::isfinite(x)) return Value::error(ErrorKind::Num);
    if (x == 0.0 && std::signbit(x)) return Value::number(0.0);
    return std::move(v);
  }
  if (v.is_text()) {
    const std::string& text = v.as_text();
    if (text.size() > MAX_TEXT_CHARS && core::code_point_count(text) > MAX_TEXT_CHARS) {
      return Value::error(ErrorKind::Value);
    }
  }
  return std::move(v);
}

double round_to_digits(double x, std::int32_t n) {
  if (x == 0.0 || !std::isfinite(x)) return x;
  if (n < -400) n = -400;
  if (n > 400) n = 400;

  // Shortest exponential form of |x|: "d[.ddd]e[+-]xx".
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  if (ec != std::errc()) return x;
  std::string digits;
  const char* p = buf;
  for (; p < end && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  }
  int exponent = 0;
  if (p < end) std::from_chars(p[1] == '+' ? p + 2 : p + 1, end, exponent);

  const long keep = static_cast<long>(exponent) + n + 1;
  const long m = static_cast<long>(digits.size());
  if (keep >= m) return x;
  if (keep < 0) return 0.0;

  std::string kept = digits.substr(0, static_cast<std::size_t>(keep));
  int scale = exponent + 1;  // the number is 0.<kept> x 10^scale
  if (digits[static_cast<std::size_t>(keep)] >= '5') {
    long i = keep - 1;
    while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') {
      kept[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i >= 0) {
      ++kept[static_cast<std::size_t>(i)];
    } else {
      kept.insert(kept.begin(), '1');
      ++scale;
    }
  }
  if (kept.empty()) return 0.0;

  std::string text = "0." + kept + "e" + std::to_string(scale);
  double out = 0;
  auto [ptr, rc] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (rc == std::errc::result_out_of_range) {
    // Only a carry at the top of the range can leave it; the caller's result check reports it.
    out = scale > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (rc != std::errc() || ptr != text.data() + text.size()) {
    return x;
  }
  return std::signbit(x) ? -out : out;
}

double round_significant(double x, std::uint32_t n) {
  if (x == 0.0 || !std::isfinite(x)) return x;
  int precision = n == 0 ? 0 : static_cast<int>(std::min<std::uint32_t>(n - 1, 30));
  char buf[96];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, precision);
  if (ec != std::errc()) return x;
  auto back = read_back(buf, end);
  return back ? *back : x;
}

}  // namespace quorvel::functions
