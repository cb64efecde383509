// The financial functions against LibreOffice Calc and Gnumeric: each case's expected value was
// computed by both peers from the same formula (financial_peer_make.py writes the cases; the peers are
// not needed to run them). Closed forms agree to 1e-12 relative; where this system's method differs
// by design, the case keeps this system's value with its tolerance and its note names the peers'.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "functions/tests/financial_test_support.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

struct PeerCase {
  const char* label;
  const char* name;
  std::vector<std::string_view> args;
  const char* expected;
  double tolerance;
  const char* source;
};

const std::vector<PeerCase>& peer_cases() {
  static const std::vector<PeerCase> cases = {
#include "functions/tests/financial_peer_cases.inc"
  };
  return cases;
}

TEST(FinancialPeer, AgreesWithLibreOfficeAndGnumeric) {
  for (const PeerCase& c : peer_cases()) {
    EXPECT_TRUE(fin_matches(call_text(c.name, c.args), c.expected, c.tolerance)) << c.label << " (" << c.source << ")";
  }
}

TEST(FinancialPeer, EveryFunctionOfTheTableHasACase) {
  std::set<std::string> covered;
  for (const PeerCase& c : peer_cases()) covered.insert(c.name);
  for (const FunctionEntry& fn : financial_functions()) {
    EXPECT_TRUE(covered.count(std::string(fn.name))) << fn.name << " has no peer case";
  }
}

}  // namespace
}  // namespace quorvel::functions
