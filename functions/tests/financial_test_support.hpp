#pragma once
// Cases of the financial functions: arguments written as formula text (call_text.hpp), results
// compared with an expected text, numbers within a relative tolerance.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/coerce.hpp"
#include "core/value.hpp"
#include "functions/tests/call_text.hpp"

namespace quorvel::functions::testing {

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
  for (const FinCase& c : cases) EXPECT_TRUE(fin_matches(call_text(name, c.args), c.expected, c.tolerance)) << c.label;
}

}  // namespace quorvel::functions::testing
