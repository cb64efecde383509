#pragma once
// Small builders of values and arguments for the function-library tests.

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/coerce.hpp"
#include "core/value.hpp"
#include "functions/function_entry.hpp"

namespace quorvel::core {

// Readable values in test failure messages.
inline void PrintTo(const Value& v, std::ostream* os) {
  switch (v.type()) {
    case ValueType::Empty: *os << "Empty"; break;
    case ValueType::Number: *os << "Number(" << v.as_number() << ")"; break;
    case ValueType::Text: *os << "Text(\"" << v.as_text().substr(0, 40) << "\")"; break;
    case ValueType::Bool: *os << (v.as_bool() ? "TRUE" : "FALSE"); break;
    case ValueType::Error: *os << error_literal(v.as_error()); break;
    case ValueType::Array:
      *os << "Array(" << v.as_array().rows << "x" << v.as_array().cols << ")";
      break;
  }
}

}  // namespace quorvel::core

namespace quorvel::functions::testing {

inline Value num(double x) { return Value::number(x); }
inline Value txt(std::string_view s) { return core::text_value(s); }
inline Value boolean(bool b) { return Value::boolean(b); }
inline Value err(ErrorKind k) { return Value::error(k); }

// A rows x cols array from values in row-major order; `cells` may be shorter than the shape.
inline Value arr(std::uint64_t rows, std::uint64_t cols, std::vector<Value> cells) {
  auto a = std::make_shared<core::Array>();
  a->rows = rows;
  a->cols = cols;
  a->data = std::move(cells);
  return Value::array(std::move(a));
}

// A column (rows x 1) or a row (1 x cols) of the numbers first, first + 1, ...
inline Value number_column(std::uint64_t rows, double first = 1) {
  std::vector<Value> cells;
  cells.reserve(rows);
  for (std::uint64_t i = 0; i < rows; ++i) cells.push_back(num(first + static_cast<double>(i)));
  return arr(rows, 1, std::move(cells));
}
inline Value number_row(std::uint64_t cols, double first = 1) {
  std::vector<Value> cells;
  cells.reserve(cols);
  for (std::uint64_t i = 0; i < cols; ++i) cells.push_back(num(first + static_cast<double>(i)));
  return arr(1, cols, std::move(cells));
}

inline EvalArg lit(Value v) { return EvalArg{std::move(v), false}; }
inline EvalArg ref(Value v) { return EvalArg{std::move(v), true}; }

// The evaluator's handle, reduced to fixed answers.
class TestContext : public CallContext {
 public:
  bool date_1904() const override { return false; }
  double now_serial() override { return 45000.5; }
  double next_random() override { return 0.25; }
};

// A value as short text, so that tables of cases read like formulas: numbers in general form, texts
// in quotes, booleans, error literals and arrays as {a,b;c,d}.
inline std::string show(const Value& v) {
  switch (v.type()) {
    case core::ValueType::Empty: return "<empty>";
    case core::ValueType::Number: return core::number_to_text(v.as_number());
    case core::ValueType::Text: return "\"" + v.as_text() + "\"";
    case core::ValueType::Bool: return v.as_bool() ? "TRUE" : "FALSE";
    case core::ValueType::Error: return std::string(core::error_literal(v.as_error()));
    case core::ValueType::Array: {
      const core::Array& a = v.as_array();
      std::string out = "{";
      for (std::uint64_t r = 0; r < a.rows; ++r) {
        if (r > 0) out += ";";
        for (std::uint64_t c = 0; c < a.cols; ++c) {
          if (c > 0) out += ",";
          out += show(a.at(r, c));
        }
      }
      return out + "}";
    }
  }
  return "?";
}

}  // namespace quorvel::functions::testing
