// Read only through the test files' precompiled header (cmake/quorvel.cmake, QUORVEL_PCH_CODEGEN):
// uses of the GoogleTest and JSON templates that most test units instantiate, so that the header
// makes them, and its own object holds their code once instead of every unit generating a copy.
// Nothing calls these functions. Taken from the copies found most often in the test objects.
#pragma once

#include <gtest/gtest.h>
#include "json_pch_instances.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::test_pch {

inline void gtest_instances(std::size_t size, unsigned count, int number, bool flag, double real, float single,
                            const std::string& text, std::string_view view, const void* pointer,
                            const std::vector<std::string>& texts, const std::vector<int>& numbers,
                            unsigned char byte, std::uint32_t word, std::int64_t wide) {
  EXPECT_EQ(size, size);
  EXPECT_EQ(size, count);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(count, count);
  EXPECT_EQ(number, number);
  EXPECT_EQ(flag, flag);
  EXPECT_EQ(text, text);
  EXPECT_EQ(view, view);
  EXPECT_EQ(text, view);
  EXPECT_EQ(view, "");
  EXPECT_EQ(texts, texts);
  EXPECT_EQ(numbers, numbers);
  EXPECT_EQ(byte, byte);
  EXPECT_EQ(word, word);
  EXPECT_EQ(wide, wide);
  EXPECT_EQ(real, real);
  EXPECT_EQ(pointer, pointer);
  EXPECT_EQ(pointer, nullptr);
  EXPECT_NE(pointer, nullptr);
  EXPECT_NE(size, size);
  EXPECT_NE(number, number);
  EXPECT_NE(text, text);
  EXPECT_LT(size, size);
  EXPECT_LT(size, count);
  EXPECT_LT(number, number);
  EXPECT_LT(real, real);
  EXPECT_LE(size, size);
  EXPECT_LE(size, count);
  EXPECT_LE(number, number);
  EXPECT_LE(real, real);
  EXPECT_GT(size, size);
  EXPECT_GT(size, count);
  EXPECT_GT(number, number);
  EXPECT_GT(real, real);
  EXPECT_GE(size, size);
  EXPECT_GE(size, count);
  EXPECT_GE(number, number);
  EXPECT_GE(real, real);
  EXPECT_FLOAT_EQ(single, single);
  EXPECT_DOUBLE_EQ(real, real);
  EXPECT_NEAR(real, real, real);
  // Texts compared with literals: one instantiation for each literal's length.
  EXPECT_EQ(text, "");
  EXPECT_EQ(text, "1");
  EXPECT_EQ(text, "12");
  EXPECT_EQ(text, "123");
  EXPECT_EQ(text, "1234");
  EXPECT_EQ(text, "12345");
  EXPECT_EQ(text, "123456");
  EXPECT_EQ(text, "1234567");
  EXPECT_EQ(text, "12345678");
  EXPECT_EQ(text, "123456789");
  EXPECT_EQ(text, "1234567890");
  EXPECT_EQ(text, "12345678901");
  EXPECT_EQ(text, "123456789012");
  EXPECT_EQ(text, "1234567890123");
  EXPECT_EQ(text, "12345678901234");
  EXPECT_EQ(text, "123456789012345");
  EXPECT_EQ(text, "1234567890123456");
  ASSERT_EQ(size, size);
  ASSERT_EQ(size, count);
  ASSERT_EQ(number, number);
  ASSERT_EQ(text, text);
  ASSERT_TRUE(flag);
  EXPECT_TRUE(flag) << text << "" << "1" << "12" << "123" << number << size;
  EXPECT_FALSE(flag) << text.c_str();
  (void)::testing::PrintToString(size);
  (void)::testing::PrintToString(count);
  (void)::testing::PrintToString(number);
  (void)::testing::PrintToString(text);
  (void)::testing::PrintToString(view);
  (void)::testing::PrintToString(flag);
  (void)::testing::PrintToString(real);
  (void)::testing::PrintToString(single);
  (void)::testing::PrintToString(byte);
  (void)::testing::PrintToString(texts);
  (void)::testing::PrintToString(pointer);
  (void)::testing::PrintToString(nullptr);
}

}  // namespace quorvel::test_pch
