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

namespace quorvel::functions {

namespace {

// Turns evaluated arguments into plain C++ values and a computed result back into a cell value.
// The typed readers take an argument index, answer a missing argument with #VALUE! or a fallback,
// and leave coercion to core/coerce.hpp. Both collect overloads go through collect_arg to
// collect_one, which decides by type, origin and flags whether a value counts. On the way out,
// array_result checks shape and size, and result_to_value normalises a scalar. The rounding
// helpers go through decimal text rather than scaling by powers of ten.
constexpr double TWO_POW_53 = 9007199254740992.0;
constexpr std::size_t MAX_TEXT_CHARS = 32767;

// One value met by collect(): `in_cells` for an array cell or a referenced argument. Returns false
// when the walk ends with `error`.
bool collect_one(const Value& v, bool in_cells, unsigned flags, std::vector<double>& out, ErrorKind& error) {
  switch (v.type()) {
    case core::ValueType::Number:
      out.push_back(v.as_number());
      return true;
    case core::ValueType::Empty:
    case core::ValueType::Array:  // an array held in an array cell
      return true;
    case core::ValueType::Error:
      if (flags & SKIP_ERRORS) return true;
      error = v.as_error();
      return false;
    case core::ValueType::Bool:
      if (!in_cells || (flags & CELL_BOOLS)) out.push_back(v.as_bool() ? 1.0 : 0.0);
      return true;
    case core::ValueType::Text:
      if (in_cells) {
        // The text is not parsed here: with CELL_TEXT_AS_ZERO a cell holding "5" counts 0, not 5.
        if (flags & CELL_TEXT_AS_ZERO) out.push_back(0.0);
        return true;
      }
      if (auto x = core::parse_number(v.as_text())) {
        out.push_back(*x);
      } else if (!(flags & SKIP_BAD_TEXT)) {
        error = ErrorKind::Value;
        return false;
      }
      return true;
  }
  return true;
}

// The from_reference flag matters for a single value only. Cells of an array count as in cells
// even when the array was written in the formula, so {TRUE,2} gives just 2 without CELL_BOOLS. On
// false, out still holds the numbers gathered before the error, and both callers discard it.
bool collect_arg(const Value& v, bool from_reference, unsigned flags, std::vector<double>& out, ErrorKind& error) {
  if (!v.is_array()) return collect_one(v, from_reference, flags, out, error);
  for (const Value& cell : v.as_array().data) {
    if (!collect_one(cell, true, flags, out, error)) return false;
  }
  return true;
}

// Reads back number text written by the rounding helpers.
std::optional<double> read_back(const char* first, const char* last) {
  double out = 0;
  auto [ptr, ec] = std::from_chars(first, last, out, std::chars_format::general);
  // Requires the whole range to be consumed, so a number followed by other characters is refused
  // rather than read in part.
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return out;
}

}  // namespace

ArgResult<double> number_arg(std::span<const EvalArg> args, std::size_t i) {
  if (i >= args.size()) return core::Err{ErrorKind::Value};
  return core::value_to_number_1900(args[i].value);
}

// The fallback serves an index past the end of the list. An argument left out between commas is
// present as an Empty value and goes through number_arg; arg_given treats that gap as absent.
ArgResult<double> number_arg_or(std::span<const EvalArg> args, std::size_t i, double fallback) {
  if (i >= args.size()) return fallback;
  return number_arg(args, i);
}

ArgResult<std::int64_t> integer_arg(std::span<const EvalArg> args, std::size_t i) {
  QUORVEL_TRY(double v, number_arg(args, i));
  // Must precede the cast, since converting a NaN, an infinity or a value outside int64 is
  // undefined behaviour. Up to 2^53 a double also holds integers exactly. Truncation goes toward
  // zero: -2.7 gives -2.
  if (!std::isfinite(v) || std::fabs(v) > TWO_POW_53) return core::Err{ErrorKind::Num};
  return static_cast<std::int64_t>(std::trunc(v));
}

ArgResult<std::string> text_arg(std::span<const EvalArg> args, std::size_t i) {
  if (i >= args.size()) return core::Err{ErrorKind::Value};
  return core::value_to_text(args[i].value);
}

ArgResult<bool> bool_arg(std::span<const EvalArg> args, std::size_t i) {
  if (i >= args.size()) return core::Err{ErrorKind::Value};
  return core::value_to_bool(args[i].value);
}

ArgResult<bool> bool_arg_or(std::span<const EvalArg> args, std::size_t i, bool fallback) {
  if (i >= args.size()) return fallback;
  return bool_arg(args, i);
}

ArgResult<std::vector<double>> collect(Args args, unsigned flags) {
  std::vector<double> out;
  ErrorKind error = ErrorKind::Value;
  for (const EvalArg& arg : args) {
    if (!collect_arg(arg.value, arg.from_reference, flags, out, error)) return core::Err{error};
  }
  return out;
}

ArgResult<std::vector<double>> collect(const Value& value, unsigned flags) {
  std::vector<double> out;
  ErrorKind error = ErrorKind::Value;
  if (value.is_array()) out.reserve(value.as_array().data.size());
  if (!collect_arg(value, false, flags, out, error)) return core::Err{error};
  return out;
}

std::vector<Value> flatten_args(std::span<const EvalArg> args) {
  std::size_t total = 0;
  for (const EvalArg& arg : args) total += arg.value.is_array() ? arg.value.as_array().data.size() : 1;
  std::vector<Value> out;
  out.reserve(total);
  for (const EvalArg& arg : args) {
    // Arrays are opened one level deep; an array held inside an array cell is copied as a single
    // value, which matches the count made above.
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
        // Text fails even when it spells a truth value, unlike in bool_arg, which leaves text to
        // the coercion rules. The first text or error in order ends the walk.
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
        auto b = core::value_to_bool(v);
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
  // The overflow test comes first because a wrapped product could look like a small valid count.
  if (__builtin_mul_overflow(rows, cols, &cells) || cells > MAX_ARRAY_RESULT_CELLS) {
    values.clear();
    values.shrink_to_fit();
    return core::Err{ErrorKind::Num};
  }
  // An empty shape, or a value count that does not fill it, gives #CALC!: 2 rows by 3 columns need
  // exactly 6 values, stored row by row.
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
    // Scalars are normalised here for every body wrapped in finish: overflow to infinity or NaN
    // becomes #NUM!, and -0.0 becomes 0. An array result passes through as it is.
    double x = v.as_number();
    if (!std::isfinite(x)) return Value::error(ErrorKind::Num);
    if (x == 0.0 && std::signbit(x)) return Value::number(0.0);
    return std::move(v);
  }
  if (v.is_text()) {
    const std::string& text = v.as_text();
    // A text never has more code points than bytes, so the cheap size test spares most texts the
    // count.
    if (text.size() > MAX_TEXT_CHARS && core::code_point_count(text) > MAX_TEXT_CHARS) {
      return Value::error(ErrorKind::Value);
    }
  }
  return std::move(v);
}

double round_to_digits(double x, std::int32_t n) {
  if (x == 0.0 || !std::isfinite(x)) return x;
  // Beyond 400 the outcome no longer changes: finite doubles have decimal exponents from -324 to
  // 308 and at most 17 shortest digits. The clamp also keeps the sum for keep small.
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
  // from_chars accepts a minus sign but no plus sign, so the plus is stepped over.
  if (p < end) std::from_chars(p[1] == '+' ? p + 2 : p + 1, end, exponent);

  // Counts the leading digits that survive. For 1234.5678 and n = -2 the exponent is 3, so keep is
  // 2: "12" stays, the next digit 3 rounds down, and the result is 0.12e4 = 1200.
  const long keep = static_cast<long>(exponent) + n + 1;
  const long m = static_cast<long>(digits.size());
  if (keep >= m) return x;
  // Below zero, |x| is under a tenth of the rounding unit, as with 0.04 and n = 0, so it cannot
  // round up.
  if (keep < 0) return 0.0;

  std::string kept = digits.substr(0, static_cast<std::size_t>(keep));
  int scale = exponent + 1;  // the number is 0.<kept> x 10^scale
  // Halves are decided on the shortest decimal digits, not the binary value: 1.005 with n = 2
  // gives 1.01 although the stored double lies slightly below 1.005.
  if (digits[static_cast<std::size_t>(keep)] >= '5') {
    long i = keep - 1;
    while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') {
      kept[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i >= 0) {
      ++kept[static_cast<std::size_t>(i)];
    } else {
      // Reached when all kept digits were 9 or none were kept. 9.995 with n = 2 turns "999" into
      // "1000" with scale 2, which is 10; 0.6 with n = 0 starts from an empty string and gives 1.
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
  // The digits came from |x|, so the sign returns here and halves round away from zero: -2.5 with
  // n = 0 gives -3.
  return std::signbit(x) ? -out : out;
}

double round_significant(double x, std::uint32_t n) {
  if (x == 0.0 || !std::isfinite(x)) return x;
  // Scientific form has one digit before the point, so n digits need precision n - 1; n = 0 is
  // treated like 1. For 1234.5 and n = 2 the text is "1.2e+03", read back as 1200.
  int precision = n == 0 ? 0 : static_cast<int>(std::min<std::uint32_t>(n - 1, 30));
  char buf[96];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, precision);
  if (ec != std::errc()) return x;
  auto back = read_back(buf, end);
  return back ? *back : x;
}

}  // namespace quorvel::functions
