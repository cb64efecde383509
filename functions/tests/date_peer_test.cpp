// The date and time functions against LibreOffice Calc and Gnumeric, in a 1900 and a 1904 workbook:
// date_peer_make.py had both peers recalculate each formula and wrote the values into
// date_peer_cases.inc, naming per case the peer that gave it (or the rule here where both differ);
// the peers are not needed to run the cases.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "functions/tests/date_test_support.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

struct PeerCase {
  const char* label;
  bool date1904;
  const char* name;
  std::vector<std::string_view> args;
  const char* expected;
  const char* source;
};

const std::vector<PeerCase>& peer_cases() {
  static const std::vector<PeerCase> cases = {
#include "functions/tests/date_peer_cases.inc"
  };
  return cases;
}

bool is_number_text(const char* text, double& x) {
  char* end = nullptr;
  x = std::strtod(text, &end);
  return end != text && *end == '\0';
}

TEST(DatePeers, BothSystems) {
  ASSERT_GT(peer_cases().size(), 100u);
  for (const PeerCase& c : peer_cases()) {
    const Value got = call_in(c.date1904, c.name, c.args);
    double want = 0;
    const std::string where = std::string(c.label) + (c.date1904 ? " [1904]" : " [1900]") + " from " + c.source;
    if (is_number_text(c.expected, want)) {
      if (!got.is_number()) {
        ADD_FAILURE() << where << ": " << show(got);
        continue;
      }
      EXPECT_NEAR(got.as_number(), want, 1e-9 * std::max(1.0, std::fabs(want))) << where;
    } else {
      EXPECT_EQ(show(got), c.expected) << where;
    }
  }
}

}  // namespace
}  // namespace quorvel::functions
