// The text functions against LibreOffice Calc and Gnumeric: each case's expected value was computed by
// the peers from the same call or, where they lack the function, from a formula of theirs that asks
// the same question. text_peer_make.py writes the cases; the peers are not needed to run them. Where
// this system's rule differs from a peer, the case keeps the rule's value and its note names what
// the peer gives.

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
#include "functions/tests/text_peer_cases.inc"
  };
  return cases;
}

TEST(TextPeer, AgreesWithThePeersWhereTheRulesAgree) {
  ASSERT_FALSE(peer_cases().empty());
  for (const PeerCase& c : peer_cases()) {
    EXPECT_EQ(call_shown(c.name, c.args), c.expected) << c.label << " (" << c.source << ")";
  }
}

}  // namespace
}  // namespace quorvel::functions
