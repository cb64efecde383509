#include "core/base64.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvel::core {
namespace {

TEST(Base64, EncodesWithPadding) {
  const struct {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xFF\xFE\x00", 3), "//4A"},
  };
  for (const auto& c : cases) EXPECT_EQ(base64_encode(c.bytes), c.text) << c.text;
}

TEST(Base64, DecodesLeniently) {
  const struct {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"Zm9vYg==", "foob"},
      {"Zm9vYg", "foob"},            // padding is optional
      {" Zm9v\r\n\tYg\f==", "foob"},  // blanks and "=" anywhere
      {"Zm=9v", "foo"},
      {"Zg", "f"},
      {"Z", ""},  // six bits left over are dropped
      {"", ""},
      {"Zm9v-", std::nullopt},
      {"Zm9v_", std::nullopt},
      {"Zm9v\v", std::nullopt},  // a vertical tab is not skipped
  };
  for (const auto& c : cases) EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
}

TEST(Base64, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    EXPECT_EQ(base64_decode(base64_encode(all.substr(0, n))), all.substr(0, n)) << n;
  }
}

// Large texts pass through the decoder's buffer many times, with line breaks cutting the groups of
// four at every offset; the appending form gives the same bytes after what was there.
TEST(Base64, LongTextsWithBreaksDecodeAlikeInBothForms) {
  std::string bytes;
  for (int i = 0; i < 40000; ++i) bytes.push_back(static_cast<char>((i * 7919) >> 3));
  std::string text = base64_encode(bytes);
  for (std::size_t at = 77; at < text.size(); at += 77) text.insert(at, "\r\n");
  EXPECT_EQ(base64_decode(text), bytes);
  std::vector<std::uint8_t> out = {1, 2};
  ASSERT_TRUE(base64_decode_append(text, out));
  ASSERT_EQ(out.size(), bytes.size() + 2);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin() + 2, [](char a, std::uint8_t b) {
    return static_cast<std::uint8_t>(a) == b;
  }));
  std::vector<std::uint8_t> bad;
  EXPECT_FALSE(base64_decode_append(text + "!", bad));
}

}  // namespace
}  // namespace quorvel::core
