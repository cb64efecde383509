// The reference information forms and INDIRECT against LibreOffice Calc and Gnumeric: each case's
// expected value was computed by the peers from the same formula in the same cell of the same
// workbook. reference_info_peer_make.py writes the cases; the peers are not needed to run them.
// Where this system's rule differs from a peer, the case keeps the rule's value and its note names
// what the peer gives.

#include <gtest/gtest.h>

#include <vector>

#include "calc/tests/reference_info_book.hpp"

namespace quorvel::calc::testing {
namespace {

struct PeerCase {
  const char* formula;
  const char* where;
  const char* expected;
  const char* source;
};

const std::vector<PeerCase>& peer_cases() {
  static const std::vector<PeerCase> cases = {
#include "calc/tests/reference_info_peer_cases.inc"
  };
  return cases;
}

// The workbook reference_info_peer_make.py gives the peers.
TestBook peer_book() {
  TestBook book = reference_info_book();
  book.recalc();
  return book;
}

TEST(ReferenceInfoPeer, AgreesWithThePeersWhereTheRulesAgree) {
  const TestBook book = peer_book();
  ASSERT_FALSE(peer_cases().empty());
  for (const PeerCase& c : peer_cases()) {
    EXPECT_EQ(book.show_eval(c.formula, c.where), c.expected) << c.formula << " in " << c.where << " (" << c.source << ")";
  }
}

}  // namespace
}  // namespace quorvel::calc::testing
