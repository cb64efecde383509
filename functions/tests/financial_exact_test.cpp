// The annuity functions at rates from 1E-15 to 1E-3, where the growth (1 + r)^n - 1 is a small
// difference: each case's value was computed in 60-digit decimal arithmetic from the same formula
// (financial_exact_make.py writes the cases), and the functions must keep all but the last digits.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "functions/tests/financial_test_support.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

struct ExactCase {
  const char* label;
  const char* name;
  std::vector<std::string_view> args;
  const char* expected;
  double tolerance;
};

TEST(AnnuityExact, SmallRatesKeepTheirDigits) {
  static const std::vector<ExactCase> cases = {
#include "functions/tests/financial_exact_cases.inc"
  };
  for (const ExactCase& c : cases) EXPECT_TRUE(fin_matches(call_text(c.name, c.args), c.expected, c.tolerance)) << c.label;
}

}  // namespace
}  // namespace quorvel::functions
