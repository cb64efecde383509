#pragma once
// Calls of the financial functions written like formula arguments: numbers, "text", TRUE/FALSE,
// error literals, array constants {1,2;3,4}, "@" for a reference to an empty cell, "@{...}" for
// cells read through a reference and "_" for an argument left out between commas.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/coerce.hpp"
#include "core/value.hpp"
#include "functions/registry.hpp"
#include "functions/tests/base_test_values.hpp"

namespace quorvel::functions::testing {

inline Value fin_cell(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.empty()) return Value();
  if (t.front() == '"') return core::text_value(t.substr(1, t.size() - 2));
  if (t == "TRUE") return Value::boolean(true);
  if (t == "FALSE") return Value::boolean(false);
  if (auto kind = core::parse_error_literal(t)) return Value::error(*kind);
  const std::string s(t);
  char* end = nullptr;
  const double x = std::strtod(s.c_str(), &end);
  EXPECT_EQ(end, s.c_str() + s.size()) << "bad cell text " << s;
  return Value::number(x);
}

inline Value fin_value(std::string_view text) {
  if (text.empty() || text.front() != '{') return fin_cell(text);
  const std::string_view body = text.substr(1, text.size() - 2);
  std::vector<Value> cells;
  std::uint64_t rows = 1, cols = 0, in_row = 0;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i <= body.size(); ++i) {
    const char c = i < body.size() ? body[i] : ';';
    if (c == '"') quoted = !quoted;
    if (quoted || (c != ',' && c != ';')) continue;
    cells.push_back(fin_cell(body.substr(start, i - start)));
    start = i + 1;
    ++in_row;
    if (c == ';') {
      if (cols == 0) cols = in_row;
      if (i < body.size()) ++rows;
      in_row = 0;
    }
  }
  return arr(rows, cols, std::move(cells));
}

inline EvalArg fin_arg(std::string_view text) {
  if (text == "_") return EvalArg{Value(), false};
  if (!text.empty() && text.front() == '@') return EvalArg{fin_value(text.substr(1)), true};
  return EvalArg{fin_value(text), false};
}

// Calls a registered function through the dispatcher.
inline Value fin_call(std::string_view name, const std::vector<std::string_view>& args) {
  const FunctionSpec* def = find_function(name);
  EXPECT_NE(def, nullptr) << name;
  if (def == nullptr) return Value::error(ErrorKind::Name);
  std::vector<EvalArg> list;
  for (auto a : args) list.push_back(fin_arg(a));
  TestContext ctx;
  return call_function(*def, list, ctx);
}

// Whether a result matches an expected text: an error literal exactly, a number within a relative
// tolerance (exactly when the tolerance is 0).
inline ::testing::AssertionResult fin_matches(const Value& got, std::string_view expected, double tolerance) {
  if (!expected.empty() && expected.front() == '#') {
    if (got.is_error() && core::error_literal(got.as_error()) == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << show(got) << ", want " << expected;
  }
  const double want = std::strtod(std::string(expected).c_str(), nullptr);
  if (!got.is_number()) return ::testing::AssertionFailure() << "got " << show(got) << ", want " << expected;
  const double x = got.as_number();
  if (x == want || std::fabs(x - want) <= tolerance * std::fabs(want)) return ::testing::AssertionSuccess();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return ::testing::AssertionFailure() << "got " << buf << ", want " << expected << " within " << tolerance;
}

struct FinCase {
  const char* label;
  std::vector<std::string_view> args;
  const char* expected;
  double tolerance;
};

inline void fin_run(std::string_view name, const std::vector<FinCase>& cases) {
  for (const FinCase& c : cases) EXPECT_TRUE(fin_matches(fin_call(name, c.args), c.expected, c.tolerance)) << c.label;
}

}  // namespace quorvel::functions::testing
