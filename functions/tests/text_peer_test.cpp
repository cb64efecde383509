// The text functions against LibreOffice Calc and Gnumeric: each case's expected value was computed by
// the peers from the same call or, where they lack the function, from a formula of theirs that asks
// the same question. text_peer_make.py writes the cases; the peers are not needed to run them. Where
// this system's rule differs from a peer, the case keeps the rule's value and its note names what
// the peer gives.

#include <gtest/gtest.h>

#include <vector>

#include "functions/tests/peer_support.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

TEST(TextPeer, AgreesWithThePeersWhereTheRulesAgree) {
  static const std::vector<PeerCase> cases = {
#include "functions/tests/text_peer_cases.inc"
  };
  run_peer(cases);
}

}  // namespace
}  // namespace quorvel::functions
