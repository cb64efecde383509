/*
 * Turns short test descriptions into calls of the statistics functions and judges what comes back.
 * The builders wrap plain values as arguments, `call` finds the table row by name and runs it
 * through the dispatcher with a fixed context, and the result goes to `matches` for a single value
 * or `is_block` for a whole array. Both checks return a gtest assertion result, so a failure
 * carries the text made by `describe`. `run` drives the same path over a list of cases. The only
 * state kept between calls is the constant table inside `stat_entry`.
 */
#pragma once
// Helpers of the statistical function tests: argument builders, a call through the dispatcher by
// function name, and result checks.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "functions/registry.hpp"

namespace quorvel::functions::stat_test {

using core::ErrorKind;
using core::Value;

// The clock and the random source return constants, so a result can't change from one run to the
// next.
class TestContext final : public CallContext {
 public:
  bool date_1904() const override { return false; }
  double now_serial() override { return 45000.5; }
  double next_random() override { return 0.5; }
};

// The comparison is exact, including case, and an unknown name gives null. The table is built on
// the first call and lives until the program ends, so the returned pointers stay valid.
inline const FunctionEntry* stat_entry(std::string_view name) {
  static const std::vector<FunctionEntry> table = statistics_functions();
  for (const FunctionEntry& def : table) {
    if (def.name == name) return &def;
  }
  return nullptr;
}

// The false in these builders is `from_reference`: the value counts as written directly in the
// call, not read from cells.
inline EvalArg num(double x) { return {Value::number(x), false}; }
inline EvalArg txt(std::string_view s) { return {core::text_value(s), false}; }
inline EvalArg boolean(bool b) { return {Value::boolean(b), false}; }
inline EvalArg err(ErrorKind k) { return {Value::error(k), false}; }
inline EvalArg omitted() { return {Value(), false}; }
// The same value as read from cells.
inline EvalArg ref(EvalArg a) {
  // The argument was taken by value, so the caller's own copy keeps its flag.
  a.from_reference = true;
  return a;
}

// The cells are listed row by row, and their number must be `rows * cols`, as it is not checked
// here.
inline Value block(std::uint64_t rows, std::uint64_t cols, std::vector<Value> cells) {
  return core::array_value(core::Array{rows, cols, std::move(cells)});
}
inline EvalArg arr(std::uint64_t rows, std::uint64_t cols, std::initializer_list<double> xs) {
  std::vector<Value> cells;
  for (double x : xs) cells.push_back(Value::number(x));
  return {block(rows, cols, std::move(cells)), false};
}
// Takes ready-made values, so one block can mix numbers, text, errors and empty cells, which `arr`
// can't express.
inline EvalArg cells(std::uint64_t rows, std::uint64_t cols, std::vector<Value> values) {
  return {block(rows, cols, std::move(values)), false};
}
inline EvalArg empty_block(std::uint64_t rows, std::uint64_t cols) {
  return cells(rows, cols, std::vector<Value>(rows * cols));
}
// These short forms give bare values for use inside `cells` and `is_block`, whereas `num`, `txt`,
// `boolean` and `err` give whole arguments.
inline Value N(double x) { return Value::number(x); }
inline Value T(std::string_view s) { return core::text_value(s); }
inline Value B(bool b) { return Value::boolean(b); }
inline Value E(ErrorKind k) { return Value::error(k); }

inline Value call(std::string_view name, std::vector<EvalArg> args) {
  const FunctionEntry* def = stat_entry(name);
  if (def == nullptr) {
    // ADD_FAILURE records the failure without leaving the function, so an empty value is returned
    // to keep the null row from being used.
    ADD_FAILURE() << "no statistics row " << name;
    return Value();
  }
  TestContext ctx;
  return call_function(*def, args, ctx);
}

inline std::string describe(const Value& v) {
  switch (v.type()) {
    case core::ValueType::Empty: return "empty";
    case core::ValueType::Number: {
      char buf[64];
      // Seventeen significant digits tell any two different doubles apart, so a message shows even
      // a difference in the last bit.
      std::snprintf(buf, sizeof buf, "%.17g", v.as_number());
      return buf;
    }
    case core::ValueType::Text: return "\"" + v.as_text() + "\"";
    case core::ValueType::Bool: return v.as_bool() ? "TRUE" : "FALSE";
    case core::ValueType::Error: return std::string(core::error_literal(v.as_error()));
    case core::ValueType::Array:
      return "array " + std::to_string(v.as_array().rows) + "x" + std::to_string(v.as_array().cols);
  }
  return "?";
}

// The expected value of a case: a number within a relative tolerance, or an exact error.
struct Expect {
  bool is_error = false;
  double number = 0;
  ErrorKind error = ErrorKind::Value;
  // The tolerance is a fraction of the expected number, and 0 asks for equality. The builders
  // below fill these fields by position, so their order must not change.
  double tolerance = 1e-12;
};
inline Expect approx(double x, double tol = 1e-12) { return {false, x, ErrorKind::Value, tol}; }
inline Expect exactly(double x) { return {false, x, ErrorKind::Value, 0}; }
inline Expect fails(ErrorKind k) { return {true, 0, k, 0}; }

inline ::testing::AssertionResult matches(const Value& got, const Expect& want) {
  if (want.is_error) {
    if (got.is_error() && got.as_error() == want.error) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << describe(got) << ", want " << core::error_literal(want.error);
  }
  if (!got.is_number()) return ::testing::AssertionFailure() << "got " << describe(got) << ", want a number";
  const double x = got.as_number();
  const double diff = std::fabs(x - want.number);
  // With 0.5 expected and 1e-12 as tolerance, the difference may be at most 5e-13. The exact case
  // compares directly because the difference of two equal infinities is NaN and would fail. A NaN
  // result fails on both paths, and -0 passes for 0.
  if (want.tolerance == 0 ? x == want.number : diff <= want.tolerance * std::fmax(std::fabs(want.number), 1e-300)) {
    return ::testing::AssertionSuccess();
  }
  char buf[128];
  std::snprintf(buf, sizeof buf, "got %.17g, want %.17g", x, want.number);
  return ::testing::AssertionFailure() << buf;
}

// The cell (r, c) of an array result (a scalar result stands for a 1 × 1 array).
inline Value cell_of(const Value& v, std::uint64_t r, std::uint64_t c) {
  if (!v.is_array()) return r == 0 && c == 0 ? v : Value();
  return v.as_array().at(r, c);
}

// One call and its expected result; the note, when given, says what the case shows.
struct Case {
  const char* fn;
  std::vector<EvalArg> args;
  Expect want;
  const char* note = nullptr;
};

inline void run(const std::vector<Case>& cases) {
  // EXPECT lets the remaining cases run after a failure. A case without a note is reported by its
  // position, counted from 0.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_TRUE(matches(call(c.fn, c.args), c.want)) << c.fn << ": " << (c.note ? c.note : "case ") << (c.note ? "" : std::to_string(i));
  }
}

// A whole array result compared cell by cell with exact numbers or errors.
inline ::testing::AssertionResult is_block(const Value& got, std::uint64_t rows, std::uint64_t cols,
                                           const std::vector<Value>& want) {
  if (!got.is_array()) return ::testing::AssertionFailure() << "got " << describe(got) << ", want an array";
  const core::Array& a = got.as_array();
  // The shape is settled before any cell is read, so the loop stays inside the result. `want` must
  // hold `rows * cols` values. A scalar is refused even for a 1 × 1 block, unlike in `cell_of`.
  if (a.rows != rows || a.cols != cols) {
    return ::testing::AssertionFailure() << "got " << a.rows << "x" << a.cols << ", want " << rows << "x" << cols;
  }
  for (std::uint64_t i = 0; i < rows * cols; ++i) {
    const Value& g = a.at(i / cols, i % cols);
    const Value& w = want[i];
    // The tolerance is absolute up to a magnitude of 1 and relative above it: 1e-12 for an
    // expected 0, 2.1e-11 for 21. Rounding noise around 0 therefore passes here, while `matches`
    // would refuse it.
    const bool same = w.is_number() ? (g.is_number() && std::fabs(g.as_number() - w.as_number()) <=
                                                             1e-12 * std::fmax(1.0, std::fabs(w.as_number())))
                                    : g == w;
    if (!same) return ::testing::AssertionFailure() << "cell " << i << ": got " << describe(g) << ", want " << describe(w);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace quorvel::functions::stat_test
