#include "core/processors.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace quorvel::core {
namespace {

TEST(Processors, AtLeastOne) { EXPECT_GE(usable_processors(), 1u); }

// Backing the pages of a block ahead changes none of its bytes, including those of the pages it
// shares at either end with memory outside it, and the block is written as usual afterwards.
TEST(Processors, FaultingInPagesKeepsWhatTheyHold) {
  constexpr std::size_t SIZE = 9u << 20;
  std::vector<std::uint8_t> block(SIZE);
  for (std::size_t i = 0; i < SIZE; ++i) block[i] = static_cast<std::uint8_t>(i * 131 + 7);
  for (const unsigned threads : {1u, 4u}) {
    fault_in_pages(block.data() + 123, SIZE - 4567, threads);
    for (std::size_t i = 0; i < SIZE; i += 97) ASSERT_EQ(block[i], static_cast<std::uint8_t>(i * 131 + 7)) << i;
  }
  fault_in_pages(nullptr, SIZE, 4);
  fault_in_pages(block.data(), 10, 4);

  std::vector<std::uint64_t> fresh;
  fresh.reserve(SIZE / 8);
  fault_in_pages(fresh.data(), SIZE, 4);
  fresh.assign(SIZE / 8, 5);
  EXPECT_EQ(fresh.front(), 5u);
  EXPECT_EQ(fresh.back(), 5u);
}

// A balloon's features as sysfs lists them: one character a bit, the lowest first; free page
// reporting is bit 5.
TEST(Processors, BalloonFeaturesTellFreePageReporting) {
  const struct {
    const char* features;
    bool reports;
  } cases[] = {
      {"0110010100000000000000000000000010000000", true},  // statistics, deflate on OOM, reporting
      {"0110000100000000000000000000000010000000", false},
      {"000001", true},
      {"00000", false},
      {"", false},
      {"00000x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(balloon_reports_free_pages(c.features), c.reports) << c.features;
  // Found once: the answer does not change between calls.
  EXPECT_EQ(huge_pages_pay(), huge_pages_pay());
}

}  // namespace
}  // namespace quorvel::core
