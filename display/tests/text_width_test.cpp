/*
 * Checks the width estimate against sums worked out by hand.
 */
#include "display/text_width.hpp"

#include <gtest/gtest.h>

namespace quorvel::display {
namespace {

TEST(TextWidth, Estimates) {
  struct Case {
    const char* text;
    float size;
    bool bold;
    float width;
  };
  // The width is ems x size x 96/72, times 1.07 in bold. "abc" at 11 gives 1.56 x 11 x 4/3 =
  // 22.88, and bold "Wi" at 10 gives 1.13 x 1.07 x 10 x 4/3, about 16.12.
  const Case cases[] = {
      {"", 30, false, 0.0f},
      {"abc", 11, false, 22.88f},
      {"Wi", 10, true, 16.12f},
      {"\xC3\xA9", 12, false, 16.0f},          // é: one em
      {"\xE6\xBC\xA2", 12, false, 16.0f},      // a CJK ideograph: one em
      {"\t", 12, false, 0.52f * 16.0f},        // control characters
      {"IMW", 12, false, (0.38f + 0.85f + 0.85f) * 16.0f},
      {"Aa1!", 12, false, (0.65f + 0.52f + 0.56f + 0.28f) * 16.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(estimate_text_width(c.text, c.size, c.bold), c.width, 0.01f) << c.text;
}

}  // namespace
}  // namespace quorvel::display
