#include <gtest/gtest.h>

#include <string>

#include "core/text.hpp"

namespace quorvel::core::text_utf8_test {
namespace {

// The offset of the first ill-formed sequence, wherever it falls among long ASCII runs (which are
// skipped many bytes at a time): at the start, inside or at the end of a stride, after well-formed
// multi-byte characters, or cut off by the end of the text.
TEST(Utf8Check, FirstIllFormedSequenceAmongAsciiRuns) {
  struct Case {
    const char* what;
    std::string sequence;
    bool valid;
  } cases[] = {
      {"two bytes", "\xC3\xA9", true},
      {"three bytes", "\xE6\x9D\xB1", true},
      {"four bytes", "\xF0\x9F\x98\x80", true},
      {"lone continuation", "\x80", false},
      {"overlong", "\xC0\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"start without continuation", "\xE6\x41\x41", false},
  };
  for (const Case& c : cases) {
    for (std::size_t before : {0u, 1u, 7u, 8u, 14u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 100u}) {
      for (std::size_t after : {0u, 5u, 40u}) {
        SCOPED_TRACE(std::string(c.what) + " after " + std::to_string(before) + " bytes, " + std::to_string(after) +
                     " after it");
        const std::string text = std::string(before, 'a') + c.sequence + std::string(after, 'b');
        EXPECT_EQ(utf8_invalid_offset(text), c.valid ? std::string::npos : before);
        // The same sequence cut short by the end of the text.
        if (c.valid) {
          const std::string cut = std::string(before, 'a') + c.sequence.substr(0, c.sequence.size() - 1);
          EXPECT_EQ(utf8_invalid_offset(cut), before);
        }
      }
    }
  }
  // The same after text mostly of other characters, read a character at a time, with ASCII stretches
  // between them just short of, at and past the length from which they are skipped by words.
  for (const Case& c : cases) {
    for (std::size_t ascii : {0u, 1u, 15u, 16u, 17u, 40u}) {
      std::string before;
      for (int k = 0; k < 6; ++k) before += "\xE6\x9D\xB1" + std::string(ascii, 'a') + "\xC3\xA9";
      SCOPED_TRACE(std::string(c.what) + " after characters with " + std::to_string(ascii) + " ASCII bytes between");
      EXPECT_EQ(utf8_invalid_offset(before + c.sequence + "b\xC3\xA9"), c.valid ? std::string::npos : before.size());
    }
  }
  EXPECT_EQ(utf8_invalid_offset(""), std::string::npos);
  EXPECT_EQ(utf8_invalid_offset(std::string(1000, 'x')), std::string::npos);
  // A well-formed character inside a stride, then an ill-formed byte in a later stride.
  EXPECT_EQ(utf8_invalid_offset(std::string(20, 'a') + "\xC3\xA9" + std::string(50, 'a') + "\xFF"), 72u);
}

}  // namespace
}  // namespace quorvel::core::text_utf8_test
