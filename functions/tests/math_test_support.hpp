/*
 * Runs registered functions by name on hand-built arguments and compares the results with expected
 * ones. run_cases takes each row through call, which finds the function and dispatches it, and
 * then through matches, which compares the returned value with a Want. The argument builders
 * decide whether a value arrives as written in the formula or as read from a reference, and the
 * functions under test may treat the two differently. Array results go to expect_array, which
 * checks the shape first and then applies matches to the cells.
 */
#pragma once
// Calling registered functions by name and checking their results, for the math, logical,
// information and database tests.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "functions/registry.hpp"
#include "functions/tests/base_test_values.hpp"

namespace quorvel::functions::testing {

constexpr ErrorKind VALUE = ErrorKind::Value;
constexpr ErrorKind NUM = ErrorKind::Num;
constexpr ErrorKind DIV0 = ErrorKind::Div0;
constexpr ErrorKind NA = ErrorKind::NA;

inline Value empty() { return Value(); }
// An omitted argument and an empty cell carry the same empty value; only the flag tells them
// apart. CEILING.PRECISE(4.3, ) relies on it to give 5 where an empty cell gives 0.
inline EvalArg omitted() { return EvalArg{Value(), false}; }
inline EvalArg blank_cell() { return EvalArg{Value(), true}; }

// Calls the registered function through the dispatcher, as a formula would.
inline Value call(std::string_view name, std::vector<EvalArg> args) {
  const FunctionEntry* def = find_function(name);
  if (def == nullptr) {
    // An unknown name is recorded as a failure without ending the test, and the error value lets
    // the remaining cases run.
    ADD_FAILURE() << "no function " << name;
    return Value::error(ErrorKind::Name);
  }
  // Each call gets its own context, so nothing stored in it carries over to the next case.
  TestContext ctx;
  return call_function(*def, args, ctx);
}

// An expected result: a number (within a relative tolerance), a text, a boolean or an error.
struct Want {
  core::ValueType type = core::ValueType::Number;
  double number = 0;
  double tolerance = 1e-14;  // relative; 0 means bit-exact
  std::string text;
  bool boolean = false;
  ErrorKind error = ErrorKind::NA;
};

inline Want N(double x, double tolerance = 1e-14) {
  Want w;
  w.number = x;
  w.tolerance = tolerance;
  return w;
}
// Tolerance 0 leaves only the == comparison, so 0.30000000000000004 does not pass for 0.3.
inline Want EXACT(double x) { return N(x, 0); }
inline Want T(std::string_view s) {
  Want w;
  w.type = core::ValueType::Text;
  w.text = std::string(s);
  return w;
}
inline Want B(bool b) {
  Want w;
  w.type = core::ValueType::Bool;
  w.boolean = b;
  return w;
}
inline Want E(ErrorKind k) {
  Want w;
  w.type = core::ValueType::Error;
  w.error = k;
  return w;
}
inline Want EMPTY() {
  Want w;
  w.type = core::ValueType::Empty;
  return w;
}

inline std::string describe(const Value& v) {
  std::ostringstream os;
  core::PrintTo(v, &os);
  if (v.is_number()) {
    // The text printed so far is dropped and the number written with 17 digits, enough to tell any
    // two different doubles apart.
    os.str("");
    os.precision(17);
    os << "Number(" << v.as_number() << ")";
  }
  return os.str();
}

inline ::testing::AssertionResult matches(const Value& got, const Want& want) {
  // Types must agree before a value is read, so the number 1 does not match TRUE and the accessors
  // below are called on the right type.
  if (got.type() != want.type) return ::testing::AssertionFailure() << "got " << describe(got);
  switch (want.type) {
    case core::ValueType::Number: {
      const double x = got.as_number();
      // The tolerance scales with the expected number only above 1: for 1e100 the limit is 1e86,
      // but for anything smaller than 1 it stays at 1e-14. Tiny expected values therefore need
      // EXACT.
      const double limit = want.tolerance * std::max(1.0, std::fabs(want.number));
      // Equality is tested first because two equal infinities would give NaN when subtracted.
      if (x == want.number || (want.tolerance > 0 && std::fabs(x - want.number) <= limit)) {
        return ::testing::AssertionSuccess();
      }
      std::ostringstream os;
      os.precision(17);
      os << "got " << x << ", want " << want.number;
      return ::testing::AssertionFailure() << os.str();
    }
    case core::ValueType::Text:
      if (got.as_text() == want.text) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "got \"" << got.as_text() << "\", want \"" << want.text << "\"";
    case core::ValueType::Bool:
      if (got.as_bool() == want.boolean) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "got " << describe(got);
    case core::ValueType::Error:
      if (got.as_error() == want.error) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "got " << describe(got) << ", want " << core::error_literal(want.error);
    default:
      return ::testing::AssertionSuccess();
  }
}

// One call and its expected result, labelled as the formula it stands for.
struct Case {
  std::string label;
  std::string name;
  std::vector<EvalArg> args;
  Want want;
};

inline void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // A failed row is reported under its label and the loop goes on, so one run shows all failing
    // rows.
    EXPECT_TRUE(matches(call(c.name, c.args), c.want)) << c.label;
  }
}

// The cells of an array result, row-major, checked one by one.
inline void expect_array(const Value& got, std::uint64_t rows, std::uint64_t cols, const std::vector<Want>& cells,
                         const std::string& label) {
  // The assertions return from this helper before an unsuitable value is read as an array or a
  // cell index runs past the data; the calling test itself continues.
  ASSERT_TRUE(got.is_array()) << label << ": " << describe(got);
  const core::Array& a = got.as_array();
  ASSERT_EQ(a.rows, rows) << label;
  ASSERT_EQ(a.cols, cols) << label;
  ASSERT_EQ(a.data.size(), cells.size()) << label;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    EXPECT_TRUE(matches(a.data[k], cells[k])) << label << " cell " << k;
  }
}

// Shorthand arguments.
inline EvalArg n(double x) { return lit(num(x)); }
inline EvalArg s(std::string_view t) { return lit(txt(t)); }
inline EvalArg b(bool v) { return lit(boolean(v)); }
inline EvalArg e(ErrorKind k) { return lit(err(k)); }
// A range of cells (from a reference) in row-major order.
inline EvalArg range(std::uint64_t rows, std::uint64_t cols, std::vector<Value> cells) {
  return ref(arr(rows, cols, std::move(cells)));
}
// An array constant written in the formula.
inline EvalArg array(std::uint64_t rows, std::uint64_t cols, std::vector<Value> cells) {
  return lit(arr(rows, cols, std::move(cells)));
}
inline EvalArg column(std::vector<Value> cells) {
  // The count is taken before the move, since the vector may be empty afterwards.
  const std::uint64_t rows = cells.size();
  return range(rows, 1, std::move(cells));
}

}  // namespace quorvel::functions::testing
