// The lookup functions against LibreOffice Calc: each case's expected value was computed by the
// peer, for VLOOKUP, HLOOKUP, LOOKUP and MATCH from the same formula, for XMATCH and XLOOKUP from a
// formula of the classic functions that asks the same question (the peer has no XLOOKUP or XMATCH
// of its own). lookup_peer_make.py writes the cases; the peer is not needed to run them. Where
// this system's rule differs from the peer, the case keeps the rule's value and
// its note names what the peer gives.

#include <gtest/gtest.h>

#include <vector>

#include "functions/tests/peer_support.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

TEST(LookupPeer, AgreesWithLibreOfficeWhereTheRulesAgree) {
  static const std::vector<PeerCase> cases = {
#include "functions/tests/lookup_peer_cases.inc"
  };
  run_peer(cases);
}

}  // namespace
}  // namespace quorvel::functions
