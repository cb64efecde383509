// Value operators: coercion, broadcasting, error precedence and the numeric edge rules.

#include "calc/operators.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "calc/context.hpp"
#include "core/coerce.hpp"
#include "core/text.hpp"
#include "core/typed_input.hpp"

namespace quorvel::calc {

namespace {

using core::Array;
using core::ValueType;
using formula::BinaryOp;
using formula::UnaryOp;

// Longest result of "&", in bytes of UTF-8.
constexpr std::size_t MAX_CONCAT_BYTES = 131'068;
// Arrays held in arrays are walked this deep by the unary operators; deeper ones give #VALUE!.
constexpr int MAX_NESTED_ARRAYS = 64;

// Both arithmetic and unary_scalar end here, so an overflow or an undefined result never leaves as
// infinity or NaN: 1e308 * 10 becomes #NUM!.
Value finish_number(double x) {
  if (!std::isfinite(x)) return Value::error(ErrorKind::Num);
  // Negative zero compares equal to 0, so it is replaced by plain 0.0; negating a blank cell, for
  // instance, computes -0.0 first.
  return Value::number(x == 0 ? 0.0 : x);
}

Value arithmetic(BinaryOp op, double a, double b) {
  switch (op) {
    case BinaryOp::Add: return finish_number(a + b);
    case BinaryOp::Sub: return finish_number(a - b);
    case BinaryOp::Mul: return finish_number(a * b);
    case BinaryOp::Div:
      // Tested before dividing, because the infinity or NaN of a division by zero would come out
      // of finish_number as #NUM! instead of #DIV/0!.
      if (b == 0) return Value::error(ErrorKind::Div0);
      return finish_number(a / b);
    case BinaryOp::Pow:
      // std::pow gives 1 for 0^0 and infinity for 0^-1, so a zero base is decided here: #NUM! for
      // the first, #DIV/0! for the second. A positive exponent goes on to std::pow.
      if (a == 0) {
        if (b == 0) return Value::error(ErrorKind::Num);
        if (b < 0) return Value::error(ErrorKind::Div0);
      }
      // A negative base with a fractional exponent, such as (-8)^0.5, makes std::pow return NaN,
      // which turns into #NUM!.
      return finish_number(std::pow(a, b));
    default: return Value::error(ErrorKind::Value);
  }
}

bool is_comparison(BinaryOp op) {
  switch (op) {
    case BinaryOp::Eq:
    case BinaryOp::Ne:
    case BinaryOp::Lt:
    case BinaryOp::Gt:
    case BinaryOp::Le:
    case BinaryOp::Ge: return true;
    default: return false;
  }
}

// All six operators read one ordering of the two values, so they cannot disagree: exactly one of
// <, = and > holds for a pair.
Value compare(BinaryOp op, const Value& left, const Value& right) {
  const std::weak_ordering order = core::compare_values(left, right);
  switch (op) {
    case BinaryOp::Eq: return Value::boolean(order == 0);
    case BinaryOp::Ne: return Value::boolean(order != 0);
    case BinaryOp::Lt: return Value::boolean(order < 0);
    case BinaryOp::Gt: return Value::boolean(order > 0);
    case BinaryOp::Le: return Value::boolean(order <= 0);
    case BinaryOp::Ge: return Value::boolean(order >= 0);
    default: return Value::error(ErrorKind::Value);
  }
}

Value concatenate(const Value& left, const Value& right) {
  auto a = core::value_to_text(left);
  if (!a) return Value::error(a.error());
  auto b = core::value_to_text(right);
  if (!b) return Value::error(b.error());
  // The sizes are added up before the texts are joined, so a result over the limit is never built;
  // one of exactly the limit still passes.
  if (a->size() + b->size() > MAX_CONCAT_BYTES) return Value::error(ErrorKind::Value);
  std::string joined = std::move(*a);
  joined += *b;
  return core::text_value_owned(std::move(joined));
}

// The element at (r, c) of a stretched operand: a one-row (one-column) array repeats its row
// (column); a position outside it is #N/A.
const Value& stretched(const Array& a, std::uint64_t r, std::uint64_t c, const Value& not_available) {
  const std::uint64_t row = a.rows == 1 ? 0 : r;
  const std::uint64_t col = a.cols == 1 ? 0 : c;
  if (row >= a.rows || col >= a.cols) return not_available;
  const std::uint64_t i = row * a.cols + col;
  // The data may hold fewer elements than rows * cols; a position past its end reads as #N/A here,
  // while apply_binary with only one array reads it as Empty.
  if (i >= a.data.size()) return not_available;
  return a.data[static_cast<std::size_t>(i)];
}

// A length of 1 stretches to the other length, even to 0. Two different longer lengths take the
// larger: 2 against 3 gives 3, and stretched fills the third position of the shorter operand with
// #N/A.
std::uint64_t broadcast_size(std::uint64_t a, std::uint64_t b) {
  if (a == 1) return b;
  if (b == 1) return a;
  return std::max(a, b);
}

bool too_many_cells(std::uint64_t rows, std::uint64_t cols) {
  std::uint64_t cells = 0;
  // Without the overflow test a huge shape could wrap to a small count and pass: 2^32 by 2^32
  // wraps to 0.
  return __builtin_mul_overflow(rows, cols, &cells) || cells > result_cell_limit();
}

Value unary_scalar(UnaryOp op, const Value& v, bool date1904) {
  double x = 0;
  switch (v.type()) {
    case ValueType::Error: return v;
    case ValueType::Text: {
      // Plus hands text back unchanged, even when it looks like a number, while a boolean or a
      // blank becomes a number below.
      if (op == UnaryOp::Plus) return v;
      const auto parsed = core::parse_number_input(core::trim_white_space(v.as_text()), date1904);
      if (!parsed) return Value::error(ErrorKind::Value);
      x = parsed->value;
      break;
    }
    case ValueType::Empty: x = 0; break;
    case ValueType::Bool: x = v.as_bool() ? 1 : 0; break;
    case ValueType::Number: x = v.as_number(); break;
    case ValueType::Array: return Value::error(ErrorKind::Value);  // handled by the caller
  }
  switch (op) {
    case UnaryOp::Neg: return finish_number(-x);
    case UnaryOp::Percent: return finish_number(x / 100);
    case UnaryOp::Plus: return finish_number(x);
    default: return Value::error(ErrorKind::Value);
  }
}

Value unary_value(UnaryOp op, const Value& v, bool date1904, int nesting) {
  if (!v.is_array()) return unary_scalar(op, v, date1904);
  // The outermost array has nesting 0, so 64 levels are walked. An array one level deeper becomes
  // a single #VALUE! element and its siblings keep their results.
  if (nesting >= MAX_NESTED_ARRAYS) return Value::error(ErrorKind::Value);
  const Array& a = v.as_array();
  if (too_many_cells(a.rows, a.cols)) return Value::error(ErrorKind::Num);
  Array out;
  out.rows = a.rows;
  out.cols = a.cols;
  out.data.reserve(a.data.size());
  for (const Value& e : a.data) out.data.push_back(unary_value(op, e, date1904, nesting + 1));
  return core::array_value(std::move(out));
}

}  // namespace

Value apply_scalar_binary(BinaryOp op, const Value& left, const Value& right, bool date1904) {
  // Errors go first, before any coercion, and the left one wins: #N/A + #DIV/0! is #N/A. The
  // arithmetic case keeps that order by converting the left operand first.
  if (left.is_error()) return left;
  if (right.is_error()) return right;
  switch (op) {
    case BinaryOp::Add:
    case BinaryOp::Sub:
    case BinaryOp::Mul:
    case BinaryOp::Div:
    case BinaryOp::Pow: {
      const auto a = core::value_to_number(left, date1904);
      if (!a) return Value::error(a.error());
      const auto b = core::value_to_number(right, date1904);
      if (!b) return Value::error(b.error());
      return arithmetic(op, *a, *b);
    }
    case BinaryOp::Concat: return concatenate(left, right);
    default:
      if (is_comparison(op)) return compare(op, left, right);
      return Value::error(ErrorKind::Value);
  }
}

// Two single values go straight to apply_scalar_binary; otherwise it runs once for each position
// of the result. A 3x1 array plus a 1x4 array gives 3x4, where position (2, 3) adds the third
// element of the first to the fourth of the second.
Value apply_binary(BinaryOp op, const Value& left, const Value& right, bool date1904) {
  const bool la = left.is_array();
  const bool ra = right.is_array();
  if (!la && !ra) return apply_scalar_binary(op, left, right, date1904);

  Array out;
  if (la && ra) {
    const Array& a = left.as_array();
    const Array& b = right.as_array();
    out.rows = broadcast_size(a.rows, b.rows);
    out.cols = broadcast_size(a.cols, b.cols);
    if (out.rows == 0 || out.cols == 0) return Value::error(ErrorKind::Value);
    // Must come before the reserve: it also guarantees that rows * cols below does not overflow.
    if (too_many_cells(out.rows, out.cols)) return Value::error(ErrorKind::Num);
    out.data.reserve(static_cast<std::size_t>(out.rows * out.cols));
    // stretched may return a reference to this value, so it has to outlive both loops.
    const Value not_available = Value::error(ErrorKind::NA);
    for (std::uint64_t r = 0; r < out.rows; ++r) {
      for (std::uint64_t c = 0; c < out.cols; ++c) {
        out.data.push_back(apply_scalar_binary(op, stretched(a, r, c, not_available),
                                               stretched(b, r, c, not_available), date1904));
      }
    }
  } else {
    const Array& a = la ? left.as_array() : right.as_array();
    if (too_many_cells(a.rows, a.cols)) return Value::error(ErrorKind::Num);
    out.rows = a.rows;
    out.cols = a.cols;
    const std::size_t n = static_cast<std::size_t>(a.rows * a.cols);
    out.data.reserve(n);
    const Value blank;
    for (std::size_t i = 0; i < n; ++i) {
      const Value& e = i < a.data.size() ? a.data[i] : blank;  // a short array reads as Empty
      // The operands keep their sides, since -, /, ^, & and the orderings depend on them: 10 -
      // {1,2} is {9,8}, not {-9,-8}.
      out.data.push_back(la ? apply_scalar_binary(op, e, right, date1904) : apply_scalar_binary(op, left, e, date1904));
    }
  }
  if (out.data.size() != out.rows * out.cols) return Value::error(ErrorKind::Value);
  return core::array_value(std::move(out));
}

Value apply_unary(UnaryOp op, const Value& operand, bool date1904) {
  // Rejected before the walk, so an unsupported operator on an array gives one #VALUE! rather than
  // an array of them.
  if (op != UnaryOp::Neg && op != UnaryOp::Plus && op != UnaryOp::Percent) {
    return operand.is_error() ? operand : Value::error(ErrorKind::Value);
  }
  return unary_value(op, operand, date1904, 0);
}

}  // namespace quorvel::calc
