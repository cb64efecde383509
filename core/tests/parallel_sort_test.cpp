#include "core/parallel_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace quorvel::core {
namespace {

// A key with many ties and the position it started at: equal keys must keep their first order.
struct Item {
  std::uint32_t key = 0;
  std::uint32_t at = 0;
  friend bool operator==(const Item&, const Item&) = default;
};

// Any length and thread count, with pieces odd in number and uneven in size, sorts exactly as
// std::stable_sort does.
TEST(ParallelStableSort, EqualsTheStableSort) {
  std::mt19937 rng(11);
  for (const std::size_t n : {0u, 1u, 7u, 100u, 1'001u, 65'537u, 300'001u}) {
    for (const unsigned threads : {1u, 2u, 3u, 5u, 8u}) {
      std::vector<Item> items(n);
      for (std::uint32_t i = 0; i < n; ++i) items[i] = Item{static_cast<std::uint32_t>(rng() % 50), i};
      std::vector<Item> expected = items;
      const auto by_key = [](const Item& a, const Item& b) { return a.key < b.key; };
      std::stable_sort(expected.begin(), expected.end(), by_key);
      parallel_stable_sort(items, by_key, threads, 1'000);
      ASSERT_EQ(items, expected) << n << " items on " << threads << " threads";
    }
  }
}

// Elements are moved, never copied: a vector of move-only values sorts.
TEST(ParallelStableSort, MovesElements) {
  std::vector<std::unique_ptr<int>> items;
  for (int i = 0; i < 10'000; ++i) items.push_back(std::make_unique<int>((i * 7919) % 10'000));
  parallel_stable_sort(items, [](const auto& a, const auto& b) { return *a < *b; }, 4, 100);
  for (int i = 0; i < 10'000; ++i) ASSERT_EQ(*items[i], i);
}

}  // namespace
}  // namespace quorvel::core
