// The lookup functions against LibreOffice Calc: each case's expected value was computed by the
// peer, for VLOOKUP, HLOOKUP, LOOKUP and MATCH from the same formula, for XMATCH and XLOOKUP from a
// formula of the classic functions that asks the same question (the peer has no XLOOKUP or XMATCH
// of its own). lookup_peer_make.py writes the cases; the peer is not needed to run them. Where
// this system's rule differs from the peer, the case keeps the rule's value and
// its note names what the peer gives.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "functions/tests/call_text.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

struct PeerCase {
  const char* label;
  const char* name;
  std::vector<std::string_view> args;
  const char* expected;
  const char* source;
};

const std::vector<PeerCase>& peer_cases() {
  static const std::vector<PeerCase> cases = {
#include "functions/tests/lookup_peer_cases.inc"
  };
  return cases;
}

TEST(LookupPeer, AgreesWithLibreOfficeWhereTheRulesAgree) {
  ASSERT_FALSE(peer_cases().empty());
  for (const PeerCase& c : peer_cases()) {
    EXPECT_EQ(call_shown(c.name, c.args), c.expected) << c.label << " (" << c.source << ")";
  }
}

}  // namespace
}  // namespace quorvel::functions
