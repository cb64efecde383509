// The pool of blocks that record lists and sheets live in: its size classes, blocks that never
// overlap and keep their alignment, reuse of the block freed last, and blocks freed on another
// thread than the one that took them.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model/block_pool.hpp"
#include "model/run_list.hpp"

namespace quorvel::model {
namespace sheet_block_pool_test {

// Every request fits its class's blocks with at most an eighth (or one step of 16 bytes) to spare,
// the classes grow with the request, and each class's own size falls in that class.
TEST(BlockPool, SizeClasses) {
  struct Case {
    std::size_t bytes;
    std::size_t block;
  };
  const Case cases[] = {{0, 16},       {1, 16},       {16, 16},      {17, 32},      {500, 512},
                        {512, 512},    {513, 576},    {576, 576},    {577, 640},    {1'024, 1'024},
                        {1'025, 1'152}, {1'328, 1'408}, {4'000, 4'096}, {65'535, 65'536}, {65'536, 65'536}};
  for (const Case& c : cases) EXPECT_EQ(BlockPool::class_size(BlockPool::class_of(c.bytes)), c.block) << c.bytes;
  std::size_t last = 0;
  for (std::size_t bytes = 1; bytes <= BlockPool::LARGEST; ++bytes) {
    const std::size_t size_class = BlockPool::class_of(bytes);
    ASSERT_LT(size_class, BlockPool::CLASSES) << bytes;
    ASSERT_GE(size_class, last) << bytes;
    last = size_class;
    const std::size_t block = BlockPool::class_size(size_class);
    ASSERT_GE(block, bytes);
    ASSERT_LE(block, std::max(bytes + 15, bytes + bytes / 8)) << bytes;
  }
  EXPECT_EQ(last, BlockPool::CLASSES - 1);
  for (std::size_t c = 0; c < BlockPool::CLASSES; ++c) EXPECT_EQ(BlockPool::class_of(BlockPool::class_size(c)), c);
}

// Blocks of every kind of size, filled whole, keep what was written in them while the others are
// filled (no two overlap), are aligned for any type, and a block given back is the next one handed
// out of its class. Blocks over the largest class come from the general heap.
TEST(BlockPool, BlocksAreApartAlignedAndReused) {
  BlockPool pool;
  const std::size_t sizes[] = {1, 8, 16, 24, 100, 512, 513, 1'328, 3'000, 8'192, 40'000, 65'536, 70'000, 300'000};
  std::vector<std::pair<unsigned char*, std::size_t>> blocks;
  for (int round = 0; round < 40; ++round) {
    for (const std::size_t bytes : sizes) {
      auto* block = static_cast<unsigned char*>(pool.take(bytes));
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u) << bytes;
      std::memset(block, static_cast<int>(blocks.size() % 251), bytes);
      blocks.emplace_back(block, bytes);
    }
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto [block, bytes] = blocks[i];
    const auto expected = static_cast<unsigned char>(i % 251);
    ASSERT_TRUE(std::all_of(block, block + bytes, [&](unsigned char b) { return b == expected; })) << i;
  }
  const BlockPoolCounts counts = pool.counts();
  EXPECT_EQ(counts.taken, 40u * 12);  // the two larger than a class are not the pool's
  EXPECT_GT(counts.slab_bytes, 0u);
  for (const std::size_t bytes : {std::size_t{24}, std::size_t{1'328}, std::size_t{65'536}}) {
    void* block = pool.take(bytes);
    pool.give_back(block, bytes);
    EXPECT_EQ(pool.take(bytes), block) << bytes;
    pool.give_back(block, bytes);
  }
  for (const auto& [block, bytes] : blocks) pool.give_back(block, bytes);
  // What was given back serves the same requests again without new slabs.
  const std::uint64_t slabs = pool.counts().slab_bytes;
  for (auto& [block, bytes] : blocks) block = static_cast<unsigned char*>(pool.take(bytes));
  EXPECT_EQ(pool.counts().slab_bytes, slabs);
  for (const auto& [block, bytes] : blocks) pool.give_back(block, bytes);
}

// One thread takes blocks and hands them over, another gives them back (as old versions are freed on
// the release thread) while both also take and give back blocks of their own: no block is ever held
// by two at once, and every block handed out is accounted for.
TEST(BlockPool, BlocksFreedOnAnotherThread) {
  BlockPool pool;
  constexpr int COUNT = 20'000;
  constexpr std::size_t BYTES = 96;
  std::vector<std::atomic<std::uint64_t*>> handed(COUNT);
  std::atomic<int> clashes{0};
  // Each holder writes its mark in the block it holds and checks it is still there before letting go.
  auto hold = [&](std::uint64_t* block, std::uint64_t mark) {
    for (std::size_t k = 0; k < BYTES / sizeof(std::uint64_t); ++k) block[k] = mark;
  };
  auto intact = [&](const std::uint64_t* block, std::uint64_t mark) {
    for (std::size_t k = 0; k < BYTES / sizeof(std::uint64_t); ++k) {
      if (block[k] != mark) return false;
    }
    return true;
  };
  std::thread taker([&] {
    for (int i = 0; i < COUNT; ++i) {
      auto* own = static_cast<std::uint64_t*>(pool.take(BYTES));
      hold(own, 2 * i + 1);
      auto* given = static_cast<std::uint64_t*>(pool.take(BYTES));
      hold(given, 2 * i);
      handed[i].store(given, std::memory_order_release);
      if (!intact(own, 2 * i + 1)) ++clashes;
      pool.give_back(own, BYTES);
    }
  });
  std::thread releaser([&] {
    for (int i = 0; i < COUNT; ++i) {
      std::uint64_t* given = nullptr;
      while ((given = handed[i].load(std::memory_order_acquire)) == nullptr) std::this_thread::yield();
      auto* own = static_cast<std::uint64_t*>(pool.take(BYTES));
      hold(own, ~std::uint64_t(i));
      if (!intact(given, 2 * i)) ++clashes;
      pool.give_back(given, BYTES);
      if (!intact(own, ~std::uint64_t(i))) ++clashes;
      pool.give_back(own, BYTES);
    }
  });
  taker.join();
  releaser.join();
  EXPECT_EQ(clashes.load(), 0);
  EXPECT_EQ(pool.counts().taken, 3u * COUNT);
}

// The record lists take their blocks from the program's pool.
TEST(BlockPool, RecordListsUseTheProgramPool) {
  const BlockPoolCounts before = pooled_block_counts();
  RunList<int> list;
  for (int i = 0; i < 1'000; ++i) list.push_back(i);
  RunList<int> copy = list;
  copy.insert(copy.begin(), -1);
  const BlockPoolCounts after = pooled_block_counts();
  EXPECT_GT(after.taken, before.taken);
  EXPECT_EQ(copy.front(), -1);
  EXPECT_EQ(list.front(), 0);
  EXPECT_EQ(copy.size(), 1'001u);
}

}  // namespace sheet_block_pool_test
}  // namespace quorvel::model
