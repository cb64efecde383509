// Results checked against real peers: the engineering functions called with the same formulas in
// LibreOffice Calc 7.4 and Gnumeric 1.12 (engineering_peer_make.py computed the values kept in
// engineering_peer_cases.inc; the peers are not needed to run the tests). Where a peer's value
// differs from this system's rule, the case keeps the rule's value and names what the peers give.
// Based numbers, bits and complex texts must match exactly; ERF and Bessel values within 1e-9.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "functions/tests/call_text.hpp"

namespace quorvel::functions {
namespace {

struct PeerCase {
  const char* formula;
  const char* name;
  std::vector<std::string_view> args;
  const char* expected;
  const char* source;
};

const std::vector<PeerCase>& peer_cases() {
  static const std::vector<PeerCase> cases = {
#include "functions/tests/engineering_peer_cases.inc"
  };
  return cases;
}

double tolerance_of(std::string_view name) {
  if (name.substr(0, 3) == "ERF" || name.substr(0, 6) == "BESSEL") return 1e-9;
  if (name == "CONVERT" || name.substr(0, 2) == "IM") return 1e-13;
  return 0;
}

TEST(EngineeringPeers, SameAsLibreOfficeAndGnumeric) {
  for (const PeerCase& c : peer_cases()) {
    const std::string got = testing::call_shown(c.name, c.args);
    const std::string_view want = c.expected;
    char* end = nullptr;
    const std::string want_text(want);
    const double x = std::strtod(want_text.c_str(), &end);
    const bool numeric = !want.empty() && end == want_text.c_str() + want_text.size();
    if (!numeric || got == want) {
      EXPECT_EQ(got, want) << c.formula << " gives " << got << ", want " << want << " (" << c.source << ")";
      continue;
    }
    const double y = std::strtod(got.c_str(), &end);
    if (end != got.c_str() + got.size()) {
      ADD_FAILURE() << c.formula << " gives " << got << ", want " << want << " (" << c.source << ")";
      continue;
    }
    EXPECT_LE(std::fabs(y - x), tolerance_of(c.name) * std::max(1.0, std::fabs(x)))
        << c.formula << " gives " << got << ", want " << want << " (" << c.source << ")";
  }
}

TEST(EngineeringPeers, EveryRowHasAPeerCase) {
  std::set<std::string> names;
  for (const PeerCase& c : peer_cases()) names.insert(c.name);
  for (const FunctionEntry& def : engineering_functions()) EXPECT_TRUE(names.count(std::string(def.name))) << def.name;
}

}  // namespace
}  // namespace quorvel::functions
