#include "core/base64.hpp"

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

}  // namespace
}  // namespace quorvel::core
