/*
 * Builds, converts and orders cell values. Sameness comes in two kinds: == wants the same type and
 * payload, while compare_values gives a spreadsheet order in which nearly equal numbers tie, text
 * ignores case and a blank stands in for 0, "" or FALSE. compare_values settles pairs of one type
 * first, then blanks, and leaves the remaining mixed pairs to their type ranks. One table supplies
 * the error literals and the codes that also order errors. Array::at answers a shared constant
 * Empty for a position without an element, and transposing relies on that to fill gaps.
 */
#include "core/value.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "core/text.hpp"

namespace quorvel::core {

namespace {

struct ErrorInfo {
  ErrorKind kind;
  std::string_view literal;
  int code;
};

// Rows must stay in the order of the ErrorKind enumerators, because info() uses the enumerator as
// the index. The code is a separate number: Calc sits at index 9 but has code 14.
constexpr std::array<ErrorInfo, 11> ERRORS{{
    {ErrorKind::Null, "#NULL!", 1},
    {ErrorKind::Div0, "#DIV/0!", 2},
    {ErrorKind::Value, "#VALUE!", 3},
    {ErrorKind::Ref, "#REF!", 4},
    {ErrorKind::Name, "#NAME?", 5},
    {ErrorKind::Num, "#NUM!", 6},
    {ErrorKind::NA, "#N/A", 7},
    {ErrorKind::GettingData, "#GETTING_DATA", 8},
    {ErrorKind::Spill, "#SPILL!", 9},
    {ErrorKind::Calc, "#CALC!", 14},
    {ErrorKind::Circ, "#CIRC!", 15},
}};

// A kind outside the table reads as #VALUE! (index 2) instead of indexing past the end.
const ErrorInfo& info(ErrorKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < ERRORS.size() ? ERRORS[i] : ERRORS[2];
}

// Array::at returns a reference, so a missing element needs an object that outlives the call.
const Value EMPTY_VALUE{};

std::weak_ordering order_of(double x, double y) {
  if (x < y) return std::weak_ordering::less;
  if (x > y) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

// Numbers equal within a relative 1e-13 that also agree in 15 significant digits are equal.
// NaN never reaches a cell, but should one be handed in it sorts after every other number and
// equals itself, so the order stays consistent.
std::weak_ordering compare_numbers(double x, double y) {
  // Settles equal infinities too, whose difference below would be NaN.
  if (x == y) return std::weak_ordering::equivalent;
  const bool xnan = std::isnan(x);
  const bool ynan = std::isnan(y);
  if (xnan || ynan) {
    if (xnan && ynan) return std::weak_ordering::equivalent;
    return xnan ? std::weak_ordering::greater : std::weak_ordering::less;
  }
  const double tolerance = 1e-13 * std::max(std::fabs(x), std::fabs(y));
  // A gap this wide always survives rounding to 15 digits, so the slower trip through text is kept
  // for close pairs. 0.1+0.2 and 0.3 both round to 0.3 and tie; 1 and 1.00000000000005 are within
  // the tolerance but differ in the 15th digit, so they stay ordered.
  if (std::fabs(x - y) > tolerance) return order_of(x, y);
  return order_of(round_to_15_digits(x), round_to_15_digits(y));
}

// Ranks are spelled out because the enumerators run in another order: Empty is the first ValueType
// but ranks after errors.
int type_rank(ValueType t) {
  switch (t) {
    case ValueType::Number: return 0;
    case ValueType::Text: return 1;
    case ValueType::Bool: return 2;
    case ValueType::Error: return 3;
    case ValueType::Empty: return 4;
    case ValueType::Array: return 5;
  }
  return 5;
}

std::weak_ordering flip(std::weak_ordering o) {
  if (o < 0) return std::weak_ordering::greater;
  if (o > 0) return std::weak_ordering::less;
  return o;
}

// Empty against a value of another variant.
std::weak_ordering compare_empty_with(const Value& other) {
  switch (other.type()) {
    case ValueType::Number: return compare_numbers(0.0, other.as_number());
    case ValueType::Text:
      return other.as_text().empty() ? std::weak_ordering::equivalent : std::weak_ordering::less;
    case ValueType::Bool:
      return other.as_bool() ? std::weak_ordering::less : std::weak_ordering::equivalent;
    // Only errors and arrays get here: a blank (4) sorts after an error (3) and before an array
    // (5).
    default: return order_of(type_rank(ValueType::Empty), type_rank(other.type()));
  }
}

}  // namespace

int error_code(ErrorKind kind) { return info(kind).code; }

std::string_view error_literal(ErrorKind kind) { return info(kind).literal; }

std::optional<ErrorKind> parse_error_literal(std::string_view text) {
  // The shortest literal, #N/A, has four characters.
  if (text.size() < 4 || text[0] != '#') return std::nullopt;
  for (const ErrorInfo& e : ERRORS) {
    if (equals_ascii_nocase(text, e.literal)) return e.kind;
  }
  return std::nullopt;
}

bool operator==(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case ValueType::Empty: return true;
    case ValueType::Number: return a.as_number() == b.as_number();
    case ValueType::Text:
      // One shared string needs no character comparison. Unlike in compare_values, case counts
      // here.
      return a.shared_text() == b.shared_text() || a.as_text() == b.as_text();
    case ValueType::Bool: return a.as_bool() == b.as_bool();
    case ValueType::Error: return a.as_error() == b.as_error();
    case ValueType::Array: return a.shared_array() == b.shared_array();
  }
  return false;
}

const Value& Array::at(std::uint64_t r, std::uint64_t c) const {
  // The column needs its own check: in a 2x3 array, (0, 3) would otherwise give index 3, the first
  // element of row 1.
  if (r >= rows || c >= cols) return EMPTY_VALUE;
  std::uint64_t index = 0;
  if (__builtin_mul_overflow(r, cols, &index) || __builtin_add_overflow(index, c, &index)) {
    return EMPTY_VALUE;
  }
  // data may hold fewer than rows*cols elements.
  return index < data.size() ? data[index] : EMPTY_VALUE;
}

Value text_value(std::string_view text) {
  return Value::text(std::make_shared<const std::string>(text));
}

Value text_value_owned(std::string&& text) {
  return Value::text(std::make_shared<const std::string>(std::move(text)));
}

Value array_value(Array array) { return Value::array(std::make_shared<const Array>(std::move(array))); }

std::optional<Array> array_from_values(std::uint64_t rows, std::uint64_t cols, std::vector<Value> values) {
  if (rows == 0 || cols == 0) return std::nullopt;
  std::uint64_t count = 0;
  // Without this check 2^32 by 2^32 would wrap to 0 and match an empty list.
  if (__builtin_mul_overflow(rows, cols, &count)) return std::nullopt;
  if (count != values.size()) return std::nullopt;
  return Array{rows, cols, std::move(values)};
}

namespace {
// Stands in for an empty list, so that row_array and column_array never give a zero dimension.
Array one_by_one_calc() { return Array{1, 1, {Value::error(ErrorKind::Calc)}}; }
}  // namespace

Array row_array(std::vector<Value> values) {
  if (values.empty()) return one_by_one_calc();
  const std::uint64_t n = values.size();
  return Array{1, n, std::move(values)};
}

Array column_array(std::vector<Value> values) {
  if (values.empty()) return one_by_one_calc();
  const std::uint64_t n = values.size();
  return Array{n, 1, std::move(values)};
}

// Element (i, j) of the result is (j, i) of the source: 2x3 holding 1..6 becomes 3x2 holding 1, 4,
// 2, 5, 3, 6. Positions missing from a short source are written out as Empty.
Array transpose_array(const Array& array) {
  Array out;
  out.rows = array.cols;
  out.cols = array.rows;
  std::uint64_t count = 0;
  if (__builtin_mul_overflow(out.rows, out.cols, &count) || count > out.data.max_size()) {
    // A shape this large cannot be held; keep the exchanged shape with the elements that exist.
    count = 0;
  }
  out.data.reserve(count);
  // The size test ends the loop at once when count is 0, however large the shape.
  for (std::uint64_t i = 0; i < out.rows && out.data.size() < count; ++i) {
    for (std::uint64_t j = 0; j < out.cols; ++j) out.data.push_back(array.at(j, i));
  }
  return out;
}

// Unwraps one level only: a first element that is itself an array is returned as it is.
Value value_to_scalar(const Value& value) {
  if (!value.is_array()) return value;
  const Array& a = value.as_array();
  return a.data.empty() ? Value() : a.data.front();
}

std::weak_ordering compare_text_nocase(std::string_view a, std::string_view b) {
  // ASCII fast path: compare lower-cased bytes until a non-ASCII byte shows up in either text.
  std::size_t i = 0;
  const std::size_t n = std::min(a.size(), b.size());
  for (; i < n; ++i) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and hide them from
    // the test below.
    const unsigned char ca = static_cast<unsigned char>(a[i]);
    const unsigned char cb = static_cast<unsigned char>(b[i]);
    // Everything before i is ASCII and equal but for case, so i starts a character in both texts
    // and only the rest needs folding.
    if (ca >= 0x80 || cb >= 0x80) break;
    const unsigned char la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
    const unsigned char lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
    if (la != lb) return la < lb ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  if (i == n) {
    if (a.size() == b.size()) return std::weak_ordering::equivalent;
    // One text is a prefix of the other; every character folds to at least one character, so
    // the longer one stays longer after folding.
    return a.size() < b.size() ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  // Fold the remainders; UTF-8 byte order equals code point order.
  const std::string fa = fold_case(a.substr(i));
  const std::string fb = fold_case(b.substr(i));
  const int c = fa.compare(fb);
  if (c < 0) return std::weak_ordering::less;
  if (c > 0) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

double round_to_15_digits(double x) {
  if (x == 0 || !std::isfinite(x)) return x;
  char buf[64];
  // Precision 14 means one digit before the point and 14 after, 15 in all: 0.30000000000000004 is
  // written as 3.00000000000000e-01 and read back as 0.3.
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  if (res.ec != std::errc()) return x;
  double out = x;
  const auto back = std::from_chars(buf, res.ptr, out);
  // Rounding up can leave the range of a double: the largest one becomes 1.79769313486232e308,
  // which cannot be read back, so x is returned unrounded.
  if (back.ec != std::errc()) return x;
  return out;
}

std::weak_ordering compare_values(const Value& a, const Value& b) {
  const ValueType ta = a.type();
  const ValueType tb = b.type();
  if (ta == tb) {
    switch (ta) {
      case ValueType::Number: return compare_numbers(a.as_number(), b.as_number());
      case ValueType::Text:
        if (a.shared_text() == b.shared_text()) return std::weak_ordering::equivalent;
        return compare_text_nocase(a.as_text(), b.as_text());
      case ValueType::Bool: return order_of(a.as_bool(), b.as_bool());
      case ValueType::Error: return order_of(error_code(a.as_error()), error_code(b.as_error()));
      case ValueType::Empty:
      // Any two arrays tie whatever they hold; == tells them apart by pointer.
      case ValueType::Array: return std::weak_ordering::equivalent;
    }
  }
  // Blanks must be handled before the ranks, or a blank would sort after every number instead of
  // comparing as 0.
  if (ta == ValueType::Empty) return compare_empty_with(b);
  // The helper takes the blank as its left side, so its answer is reversed: for a = 5 and a blank
  // b, 0 against 5 gives less, flipped to greater.
  if (tb == ValueType::Empty) return flip(compare_empty_with(a));
  return order_of(type_rank(ta), type_rank(tb));
}

}  // namespace quorvel::core
