#pragma once
// A table of calls whose expected values were computed by the peers, and the loop that checks them.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "functions/tests/call_text.hpp"

namespace quorvel::functions::testing {

struct PeerCase {
  const char* label;
  const char* name;
  std::vector<std::string_view> args;
  const char* expected;
  const char* source;
};

inline void run_peer(const std::vector<PeerCase>& cases) {
  ASSERT_FALSE(cases.empty());
  for (const PeerCase& c : cases) {
    EXPECT_EQ(call_shown(c.name, c.args), c.expected) << c.label << " (" << c.source << ")";
  }
}

}  // namespace quorvel::functions::testing
