#pragma once
// The cell value: what a cell holds, what formulas and functions produce, what files carry.
// Text and arrays are shared and immutable; copying a Value never copies characters or elements.

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvel::core {

enum class ErrorKind : std::uint8_t { Null, Div0, Value, Ref, Name, Num, NA, GettingData, Spill, Calc, Circ };

// The numeric code by which errors are ordered (1..9, 14, 15).
int error_code(ErrorKind kind);
// "#NULL!", "#DIV/0!", ... ; the display text and the text formulas and typed input use.
std::string_view error_literal(ErrorKind kind);
// The kind whose literal equals the text, ASCII case ignored; the text is not trimmed.
std::optional<ErrorKind> parse_error_literal(std::string_view text);

enum class ValueType : std::uint8_t { Empty, Number, Text, Bool, Error, Array };

struct Array;
using SharedText = std::shared_ptr<const std::string>;
using SharedArray = std::shared_ptr<const Array>;

class Value {
 public:
  Value() = default;  // Empty
  static Value empty() { return Value(); }
  static Value number(double x) { return Value(Storage(std::in_place_index<1>, x)); }
  static Value text(SharedText t) { return Value(Storage(std::in_place_index<2>, std::move(t))); }
  static Value boolean(bool b) { return Value(Storage(std::in_place_index<3>, b)); }
  static Value error(ErrorKind k) { return Value(Storage(std::in_place_index<4>, k)); }
  static Value array(SharedArray a) { return Value(Storage(std::in_place_index<5>, std::move(a))); }

  ValueType type() const { return static_cast<ValueType>(v_.index()); }
  bool is_empty() const { return v_.index() == 0; }
  bool is_number() const { return v_.index() == 1; }
  bool is_text() const { return v_.index() == 2; }
  bool is_bool() const { return v_.index() == 3; }
  bool is_error() const { return v_.index() == 4; }
  bool is_array() const { return v_.index() == 5; }

  // Accessors; calling one for another variant is a programming error.
  double as_number() const { return std::get<1>(v_); }
  const std::string& as_text() const { return *std::get<2>(v_); }
  const SharedText& shared_text() const { return std::get<2>(v_); }
  bool as_bool() const { return std::get<3>(v_); }
  ErrorKind as_error() const { return std::get<4>(v_); }
  const Array& as_array() const { return *std::get<5>(v_); }
  const SharedArray& shared_array() const { return std::get<5>(v_); }

  // Structural identity (same variant, same payload; shared text compared by content, arrays by
  // pointer). Not the spreadsheet comparison: use compare_values for that.
  friend bool operator==(const Value& a, const Value& b);

 private:
  using Storage = std::variant<std::monostate, double, SharedText, bool, ErrorKind, SharedArray>;
  explicit Value(Storage s) : v_(std::move(s)) {}
  Storage v_;
};

// A rectangular block of values in row-major order. Arrays built here always have rows, cols >= 1
// and rows*cols elements; readers tolerate fewer elements (a missing position reads as Empty).
struct Array {
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
  std::vector<Value> data;

  // The element at (r, c), or an Empty value where the array has no element there.
  const Value& at(std::uint64_t r, std::uint64_t c) const;
};

// Constructors.
Value text_value(std::string_view text);
Value text_value_owned(std::string&& text);
Value array_value(Array array);
std::optional<Array> array_from_values(std::uint64_t rows, std::uint64_t cols, std::vector<Value> values);
Array row_array(std::vector<Value> values);     // empty list: 1x1 #CALC!
Array column_array(std::vector<Value> values);  // empty list: 1x1 #CALC!
Array transpose_array(const Array& array);

// Conversions.
Value value_to_scalar(const Value& value);  // an array gives its first element (Empty when none)

// Order: numbers < text < booleans < errors < blanks < arrays, with the tolerant number rule and
// case-folded text.
std::weak_ordering compare_values(const Value& a, const Value& b);
std::weak_ordering compare_text_nocase(std::string_view a, std::string_view b);
double round_to_15_digits(double x);

}  // namespace quorvel::core
